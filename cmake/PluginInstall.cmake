# `cmake --install` puts the VST3 and LV2 bundles where Linux hosts look for them:
#   user     ~/.vst3 and ~/.lv2
#   system   <prefix>/lib/vst3 and <prefix>/lib/lv2 (literally `lib`: hosts do not search multiarch
#            folders)
#   auto     user when the install prefix lies inside $HOME, system otherwise
# The choice is made at install time, because `cmake --install --prefix ...` can change the prefix
# after configuring. DESTDIR is honoured in every mode.
set(VANTREEL_PLUGIN_INSTALL "auto" CACHE STRING "Where the plug-in bundles go: auto | user | system")
set_property(CACHE VANTREEL_PLUGIN_INSTALL PROPERTY STRINGS auto user system)
if(NOT VANTREEL_PLUGIN_INSTALL MATCHES "^(auto|user|system)$")
    message(FATAL_ERROR "VANTREEL_PLUGIN_INSTALL must be auto, user or system, not '${VANTREEL_PLUGIN_INSTALL}'")
endif()

# Defined in the install script, then called once per bundle.
install(CODE [[
    function(vantreel_install_plugin_bundle mode bundle folder)
        file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" prefix)
        if(mode STREQUAL "auto")
            set(mode system)
            if(NOT "$ENV{HOME}" STREQUAL "")
                file(REAL_PATH "$ENV{HOME}" home)
                string(FIND "${prefix}/" "${home}/" at)
                if(at EQUAL 0)
                    set(mode user)
                endif()
            endif()
        endif()
        if(mode STREQUAL "user")
            set(destination "$ENV{HOME}/.${folder}")
        else()
            set(destination "${CMAKE_INSTALL_PREFIX}/lib/${folder}")
        endif()
        file(INSTALL DESTINATION "${destination}" TYPE DIRECTORY FILES "${bundle}" USE_SOURCE_PERMISSIONS)
        # `cmake --install --strip` and CPack strip what install(TARGETS) installs; the bundles' libraries
        # are copied as files, so they are stripped here, as a Debian package must ship them.
        if(CMAKE_INSTALL_DO_STRIP AND VANTREEL_STRIP)
            get_filename_component(bundle_name "${bundle}" NAME)
            file(GLOB_RECURSE libraries "$ENV{DESTDIR}${destination}/${bundle_name}/*.so")
            foreach(library IN LISTS libraries)
                execute_process(COMMAND "${VANTREEL_STRIP}" --strip-unneeded --remove-section=.comment
                                    --remove-section=.note "${library}" COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        endif()
    endfunction()
]])
install(CODE "set(VANTREEL_STRIP \"${CMAKE_STRIP}\")")

foreach(format VST3 LV2)
    if(TARGET VantreelSamplerRado_${format})
        get_target_property(bundle VantreelSamplerRado_${format} JUCE_PLUGIN_ARTEFACT_FILE)
        string(TOLOWER "${format}" folder)
        install(CODE "vantreel_install_plugin_bundle(\"${VANTREEL_PLUGIN_INSTALL}\" \"${bundle}\" ${folder})")
    endif()
endforeach()
