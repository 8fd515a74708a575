# Translations: whatever builds .qm files appends them to the global property
# CANBENCH_QM_FILES (for example from qt_add_translations(... QM_FILES_OUTPUT_VARIABLE));
# each layout installs them into the translations folder that InstallLayout names.
function(canbench_install_translations destination)
    get_property(qm_files GLOBAL PROPERTY CANBENCH_QM_FILES)
    if(qm_files)
        install(FILES ${qm_files} DESTINATION "${destination}")
    endif()
endfunction()

if(CANBENCH_SYSTEM_INSTALL)
    include(cmake/systeminstall.cmake)
    return()
endif()

# The folder installation: one folder that holds everything where the programs look for it,
# relative to their working directory (the folder itself):
#
#   canbench, libtvusbcan.so (tvusbcan.dll)   the workbench and its adapter library
#   libtvusbcan_emulator.so,                  off Windows: the emulated adapter behind the
#   libcanbench_busbridge.so                  driver, and the bridge to the Qt CAN bus
#   image/downarrow.png                       named by the combo-box style
#   dbc/demo.dbc                              the traffic generator's demo vehicle, to load
#                                             in the DBC window
#   translations/                             the translations, when the build makes any
#   license2.vex                              the local manifest: version, tool, addresses
#   install/Upgraderv3(.exe)                  the updater
#   canbench.desktop, canbench.png            desktop entry and icon (not on Windows)
#
# The folder is relocatable except for the desktop entry, whose paths are absolute and are
# written for the prefix given at install time.

if(APPLE)
    set(canbench_origin "@loader_path")
else()
    set(canbench_origin "$ORIGIN")
endif()
# The workbench finds tvusbcan beside itself; a Qt outside the system's folders is found
# where it was linked from.
set_target_properties(canbench PROPERTIES
    INSTALL_RPATH "${canbench_origin}" INSTALL_RPATH_USE_LINK_PATH TRUE)
if(NOT WIN32)
    # Off Windows the driver and the workbench share the bus bridge, and the driver's USB
    # side is the emulated adapter: both libraries sit beside them.
    set_target_properties(tvusbcan tvusbcan_emulator canbench_busbridge PROPERTIES
        INSTALL_RPATH "${canbench_origin}" INSTALL_RPATH_USE_LINK_PATH TRUE)
    install(TARGETS tvusbcan_emulator canbench_busbridge LIBRARY DESTINATION .)
endif()
set_target_properties(Upgraderv3 PROPERTIES INSTALL_RPATH_USE_LINK_PATH TRUE)

install(TARGETS canbench RUNTIME DESTINATION .)
install(TARGETS tvusbcan
    RUNTIME DESTINATION . LIBRARY DESTINATION .
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
install(TARGETS Upgraderv3 RUNTIME DESTINATION install)
install(FILES canbench/look/resources/image/downarrow.png DESTINATION image)
install(FILES tools/traffic/demo.dbc DESTINATION dbc)
canbench_install_translations(translations)

string(REPLACE ";" "\" --url \"" canbench_url_arguments "${CANBENCH_MANIFEST_URLS}")
install(CODE "
    set(canbench_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    message(STATUS \"Writing: \${canbench_prefix}/license2.vex\")
    execute_process(
        COMMAND \"$<TARGET_FILE:canbench-install-helper>\" manifest \"\${canbench_prefix}/license2.vex\"
            --version \"${PROJECT_VERSION}\" --author \"${CANBENCH_AUTHOR}\" --tool-name canbench
            --url \"${canbench_url_arguments}\"
        RESULT_VARIABLE canbench_result)
    if(NOT canbench_result EQUAL 0)
        message(FATAL_ERROR \"writing license2.vex failed: \${canbench_result}\")
    endif()
")

if(NOT WIN32)
    install(FILES canbench/look/resources/logo.png DESTINATION . RENAME canbench.png)
    # The entry names the final prefix, also when the files are staged below DESTDIR.
    install(CODE "
        set(canbench_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        message(STATUS \"Writing: \${canbench_prefix}/canbench.desktop\")
        execute_process(
            COMMAND \"$<TARGET_FILE:canbench-install-helper>\" desktop-entry \"\${canbench_prefix}/canbench.desktop\"
                --install-dir \"\${CMAKE_INSTALL_PREFIX}\"
            RESULT_VARIABLE canbench_result)
        if(NOT canbench_result EQUAL 0)
            message(FATAL_ERROR \"writing canbench.desktop failed: \${canbench_result}\")
        endif()
        if(${CANBENCH_REGISTER_DESKTOP_ENTRY})
            if(DEFINED ENV{XDG_DATA_HOME} AND NOT \"\$ENV{XDG_DATA_HOME}\" STREQUAL \"\")
                set(canbench_applications \"\$ENV{XDG_DATA_HOME}/applications\")
            else()
                set(canbench_applications \"\$ENV{HOME}/.local/share/applications\")
            endif()
            message(STATUS \"Registering: \${canbench_applications}/canbench.desktop\")
            file(COPY \"\${canbench_prefix}/canbench.desktop\" DESTINATION \"\${canbench_applications}\")
        endif()
    ")
endif()
