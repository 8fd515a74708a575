# The Debian package of the system installation: cpack -G DEB in the build folder (./dev
# package). Its dependencies on Qt, OpenSSL and the C++ runtime come from dpkg-shlibdeps, so
# that a build on a distribution depends on that distribution's own library packages. The
# plugins that the workbench loads at run time come with those: the platform plugins (xcb,
# offscreen) with libqt6gui6, the CAN bus plugins (virtualcan, socketcan) with
# libqt6serialbus6.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME canbench)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${CANBENCH_AUTHOR}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for CAN and CAN FD buses")
# The extended description, in lines of the width Debian's tools show.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A desktop workbench for the CAN and CAN FD buses of vehicles, made for\n"
    "vehicle and ECU engineers: open a two-channel adapter, watch every frame,\n"
    "send frames by hand or from tables, decode and encode DBC signals, filter,\n"
    "record and save traces.\n"
    "\n"
    "The adapter is stood in for by a Qt CAN bus: the virtual bus by default,\n"
    "SocketCAN or another Qt CAN bus plugin through CANBENCH_CANBUS.\n"
    "canbench-traffic puts traffic on the virtual bus, to try the workbench\n"
    "without an adapter.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CANBENCH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps finds the private libraries through the workbench's RUNPATH ($ORIGIN, which
# CPack resolves in the package's folder); they come with the package, so they add no
# dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface is Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
include(CPack)
