# The system installation, below the prefix (/usr for the Debian package that cpack -G DEB
# makes from it, cmake/package.cmake):
#
#   bin/canbench                               the workbench
#   bin/canbench-traffic                       traffic on the virtual bus, to try the
#                                              workbench without an adapter
#   lib/<multiarch>/canbench/libtvusbcan.so,   the adapter library, the emulated adapter and
#     libtvusbcan_emulator.so,                 the bridge to the Qt CAN bus: private to the
#     libcanbench_busbridge.so                 workbench, found through its RUNPATH
#   share/canbench/license2.vex.template       the manifest that each user's copy starts
#                                              from; it marks the system installation
#   share/canbench/image/downarrow.png         named by the combo-box style
#   share/canbench/dbc/demo.dbc                the traffic generator's demo vehicle
#   share/canbench/translations/               the translations, when the build makes any
#   share/applications/canbench.desktop        desktop entry and icon
#   share/icons/hicolor/64x64/apps/canbench.png
#   share/man/man1/canbench.1.gz, canbench-traffic.1.gz
#   share/doc/canbench/copyright, changelog.gz
#
# The updater is not installed: these files belong to the package manager, and the workbench
# leaves a new version to it. Each user's manifest and update-log page live in the user's
# data folder (~/.local/share/canbench).

include(GNUInstallDirs)
set(canbench_private_dir "${CMAKE_INSTALL_LIBDIR}/canbench")
set(canbench_data_dir "${CMAKE_INSTALL_DATADIR}/canbench")
file(RELATIVE_PATH canbench_bin_to_private "/${CMAKE_INSTALL_BINDIR}" "/${canbench_private_dir}")

set_target_properties(canbench PROPERTIES INSTALL_RPATH "$ORIGIN/${canbench_bin_to_private}")
set_target_properties(tvusbcan tvusbcan_emulator canbench_busbridge PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS canbench canbench-traffic RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tvusbcan tvusbcan_emulator canbench_busbridge LIBRARY DESTINATION "${canbench_private_dir}")
install(FILES canbench/look/resources/image/downarrow.png DESTINATION "${canbench_data_dir}/image")
install(FILES tools/traffic/demo.dbc DESTINATION "${canbench_data_dir}/dbc")
canbench_install_translations("${canbench_data_dir}/translations")
install(FILES canbench/look/resources/logo.png
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps" RENAME canbench.png)
install(FILES packaging/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Files written at build time: the manifest template and the desktop entry by the install
# helper, the compressed manual pages and changelog.
set(canbench_generated "${PROJECT_BINARY_DIR}/system-install")
set(canbench_template "${canbench_generated}/${CMAKE_INSTALL_DATADIR}/canbench/license2.vex.template")
set(canbench_desktop_entry "${canbench_generated}/canbench.desktop")
set(canbench_url_arguments "")
foreach(url IN LISTS CANBENCH_MANIFEST_URLS)
    list(APPEND canbench_url_arguments --url "${url}")
endforeach()
# The helper keeps the keys of a manifest it writes over: start from nothing.
add_custom_command(OUTPUT "${canbench_template}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${canbench_generated}/${CMAKE_INSTALL_DATADIR}/canbench"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${canbench_template}"
    COMMAND canbench-install-helper manifest "${canbench_template}" --version "${PROJECT_VERSION}"
        --author "${CANBENCH_AUTHOR}" --tool-name canbench ${canbench_url_arguments}
    DEPENDS canbench-install-helper VERBATIM)
add_custom_command(OUTPUT "${canbench_desktop_entry}"
    COMMAND canbench-install-helper desktop-entry "${canbench_desktop_entry}" --system
    DEPENDS canbench-install-helper VERBATIM)

string(TIMESTAMP CANBENCH_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.in "${canbench_generated}/changelog" @ONLY)
find_program(CANBENCH_GZIP gzip REQUIRED)
set(canbench_compressed "")
# -n: no name or time in the header, so that the same text always gives the same bytes.
foreach(source IN ITEMS "${PROJECT_SOURCE_DIR}/packaging/canbench.1"
                        "${PROJECT_SOURCE_DIR}/packaging/canbench-traffic.1" "${canbench_generated}/changelog")
    get_filename_component(name "${source}" NAME)
    set(output "${canbench_generated}/${name}.gz")
    add_custom_command(OUTPUT "${output}"
        COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" "${CANBENCH_GZIP}" "${source}" "${output}"
        DEPENDS "${source}" VERBATIM)
    list(APPEND canbench_compressed "${output}")
endforeach()
add_custom_target(canbench-system-files ALL
    DEPENDS "${canbench_template}" "${canbench_desktop_entry}" ${canbench_compressed})

install(FILES "${canbench_template}" DESTINATION "${canbench_data_dir}")
install(FILES "${canbench_desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${canbench_generated}/canbench.1.gz" "${canbench_generated}/canbench-traffic.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${canbench_generated}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

include(cmake/package.cmake)
