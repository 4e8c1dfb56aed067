target_sources(VantreelSamplerRado PRIVATE
    editor/PluginEditor.cpp
    editor/EditorPaint.cpp
    editor/EditorMouse.cpp
    editor/EditorKeys.cpp
    editor/StepperAndMeter.cpp
    editor/HeaderControlLookAndFeel.cpp
    editor/AboutOverlayComponent.cpp
    editor/EditorFonts.cpp
    editor/EditorPaintCache.cpp
    editor/BackgroundPicture.cpp
    editor/GlowShadow.cpp
    editor/DbFormat.cpp
    editor/SaveReport.cpp)
