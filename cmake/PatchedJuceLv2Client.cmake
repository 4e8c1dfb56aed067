# JUCE's LV2 wrapper is compiled into our LV2 plug-in, so its faults are ours: the patches in
# cmake/patches/ mend it. The wrapper's sources are copied into the build tree (with Unix line endings,
# which the patches have), patched there with `patch`, and compiled in place of the installed module's
# own, which stays untouched. A patch that does not apply exactly (another JUCE) stops the configure.
set(vantreel_lv2_client_patches
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-lv2-client-checked-state.patch")

function(vantreel_patch_juce_lv2_client)
    set(wrapper juce_audio_plugin_client_LV2)
    get_target_property(sources ${wrapper} INTERFACE_SOURCES)
    set(entry ${sources})
    list(FILTER entry INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
    list(LENGTH entry found)
    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE's LV2 wrapper target lists no single juce_audio_plugin_client_LV2.cpp: ${sources}")
    endif()
    get_filename_component(module "${entry}" DIRECTORY)

    find_program(VANTREEL_PATCH patch REQUIRED)
    # Patched afresh at each configure in a scratch folder; the compiled copy changes only when its text
    # does, so that a configure alone rebuilds nothing. The entry file includes the client by its relative
    # path, so the copy includes the patched client.
    set(scratch "${CMAKE_BINARY_DIR}/juce-patched/scratch")
    set(patched "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")
    set(files juce_audio_plugin_client_LV2.cpp LV2/juce_LV2_Client.cpp)
    file(REMOVE_RECURSE "${scratch}")
    foreach(file IN LISTS files)
        file(READ "${module}/${file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${scratch}/${file}" "${text}")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${module}/${file}")
    endforeach()
    foreach(patch IN LISTS vantreel_lv2_client_patches)
        execute_process(
            COMMAND "${VANTREEL_PATCH}" --batch --forward --fuzz=0 --reject-file=- --no-backup-if-mismatch -p1
                -d "${scratch}" -i "${patch}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch} does not apply to JUCE's LV2 wrapper in ${module}:\n${output}")
        endif()
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
    endforeach()
    foreach(file IN LISTS files)
        configure_file("${scratch}/${file}" "${patched}/${file}" COPYONLY)
    endforeach()

    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_LV2\\.cpp$"
        "${patched}/juce_audio_plugin_client_LV2.cpp")
    set_property(TARGET ${wrapper} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()
