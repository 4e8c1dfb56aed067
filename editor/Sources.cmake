target_sources(VantreelSamplerRado PRIVATE
    editor/PluginEditor.cpp
    editor/AudioSettingsPanel.cpp)
