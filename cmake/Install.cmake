# `cmake --install` puts the program where a Linux desktop finds it: the executable in bin/, a desktop
# entry in share/applications/ and the icon in the hicolor theme.
include(GNUInstallDirs)

install(TARGETS VantreelSamplerRado_Standalone
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    # The desktop entry starts the installed executable by its full path (its name has spaces).
    get_target_property(VANTREEL_APP_FILE_NAME VantreelSamplerRado JUCE_PRODUCT_NAME)
    configure_file("${PROJECT_SOURCE_DIR}/assets/vantreel-sampler-rado.desktop.in"
        "${PROJECT_BINARY_DIR}/vantreel-sampler-rado.desktop" @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/vantreel-sampler-rado.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES "${PROJECT_SOURCE_DIR}/assets/app-icon-256.png"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME vantreel-sampler-rado.png)
    install(FILES "${PROJECT_SOURCE_DIR}/assets/app-icon.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME vantreel-sampler-rado.svg)
endif()
