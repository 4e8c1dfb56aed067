# The standalone program supplies its own application object (juce_CreateApplication); JUCE's
# Standalone wrapper target links it from the shared code.
target_sources(VantreelSamplerRado PRIVATE
    standalone/AppSettings.cpp
    standalone/StandaloneApp.cpp
    standalone/QuitSignals.cpp)
target_compile_definitions(VantreelSamplerRado PUBLIC
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

include(cmake/Install.cmake)
