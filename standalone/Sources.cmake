# What only the standalone app has: its application object and window, its settings file and the audio
# settings panel. None of it is compiled into the plug-ins' shared code: the app's entry point is part of
# the app's own target, and the rest is a library the app and its tests link.
add_library(VantreelAppShell STATIC
    standalone/AppSettings.cpp
    standalone/AudioSettingsPanel.cpp
    standalone/QuitSignals.cpp
    standalone/RecoveryKeeper.cpp)
# Privately: the app's wrapper target has its own plug-in format definitions, which the shared code's
# would contradict.
target_link_libraries(VantreelAppShell PRIVATE VantreelPlugin)
target_include_directories(VantreelAppShell PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/standalone")

if(TARGET VantreelSamplerRado_Standalone)
    target_sources(VantreelSamplerRado_Standalone PRIVATE standalone/StandaloneApp.cpp)
    target_link_libraries(VantreelSamplerRado_Standalone PRIVATE VantreelAppShell)
endif()

# The standalone wrapper asks juce_CreateApplication (standalone/StandaloneApp.cpp) for its application
# instead of using JUCE's default one.
target_compile_definitions(VantreelSamplerRado PUBLIC
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

include(cmake/Install.cmake)
