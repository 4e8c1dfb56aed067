# `cmake --install` puts the program where a Linux desktop finds it: the executable in bin/, a desktop
# entry in share/applications/ and the icon in the hicolor theme.
include(GNUInstallDirs)

install(TARGETS VantreelSamplerRado_Standalone
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    # The desktop entry starts the installed executable by its full path (its name has spaces), so it
    # is written at install time, when the prefix (`cmake --install --prefix ...`) is known.
    get_target_property(app_file_name VantreelSamplerRado JUCE_PRODUCT_NAME)
    install(CODE "
        set(VANTREEL_APP_FILE_NAME \"${app_file_name}\")
        set(VANTREEL_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        configure_file(\"${PROJECT_SOURCE_DIR}/assets/vantreel-sampler-rado.desktop.in\"
                       \"${PROJECT_BINARY_DIR}/vantreel-sampler-rado.desktop\" @ONLY)")
    install(FILES "${PROJECT_BINARY_DIR}/vantreel-sampler-rado.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES "${PROJECT_SOURCE_DIR}/assets/app-icon-256.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME vantreel-sampler-rado.png)
    install(FILES "${PROJECT_SOURCE_DIR}/assets/app-icon.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME vantreel-sampler-rado.svg)
endif()
