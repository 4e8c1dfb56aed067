# One version for every artefact: the project's. JUCE takes it from juce_add_plugin's VERSION for the
# plug-ins' metadata and the Windows version resources; the app, its about card and `autosample
# --version` take it from this definition, which every target of the build sees.
add_compile_definitions(VANTREEL_VERSION_STRING="${PROJECT_VERSION}")
