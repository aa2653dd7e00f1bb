# What the instrument installs on Linux, under the install prefix: the VST3 and LV2 bundles
# in lib/vst3 and lib/lv2, where hosts look for them; the standalone app as
# bin/nightmoor-sway with its manual page, menu entry and icons; the offline renderer with
# its manual page (tools/nightmoor-render). Included after the tools, so that --strip below
# also reaches the renderer. scripts/package packs `cmake --install --strip` into /usr of a
# Debian package, and scripts/install copies the same files into a user's own folders.
get_target_property(_vst3_bundle NightmoorSway_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(_lv2_bundle NightmoorSway_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${_vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${_lv2_bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS $<TARGET_FILE:NightmoorSway_Standalone>
    DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME nightmoor-sway)

configure_file(packaging/nightmoor-sway.1 nightmoor-sway.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nightmoor-sway.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/nightmoor-sway.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY packaging/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES src/resources/artwork/nightmoor_sway_icon.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME nightmoor-sway.svg)

# CMake strips installed targets itself, but leaves the compiler's notes in them; the bundles
# and the renamed app are copied as files. --strip takes all of ours down to what runs, and
# nothing else that lives under the same prefix.
get_filename_component(_vst3_name "${_vst3_bundle}" NAME)
get_filename_component(_lv2_name "${_lv2_bundle}" NAME)
install(CODE "
    set(_strip \"${CMAKE_STRIP}\")
    set(_bundles \"lib/vst3/${_vst3_name}\" \"lib/lv2/${_lv2_name}\")
    set(_programs ${CMAKE_INSTALL_BINDIR}/nightmoor-sway ${CMAKE_INSTALL_BINDIR}/nightmoor-render)")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        set(_binaries)
        foreach(_bundle IN LISTS _bundles)
            file(GLOB_RECURSE _found "${_root}/${_bundle}/*.so")
            list(APPEND _binaries ${_found})
        endforeach()
        foreach(_program IN LISTS _programs)
            if(EXISTS "${_root}/${_program}")
                list(APPEND _binaries "${_root}/${_program}")
            endif()
        endforeach()
        foreach(_binary IN LISTS _binaries)
            execute_process(COMMAND "${_strip}" --strip-unneeded
                --remove-section=.comment --remove-section=.note "${_binary}"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
]])
