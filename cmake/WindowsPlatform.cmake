# What a Windows build (cross-compiled with cmake/toolchains/windows-mingw.cmake) does differently:
# the app and the VST3 only (JUCE's LV2 build step would run a Windows program on the build machine),
# the program icon in the executables, and the Windows audio device types.

set(vantreel_formats Standalone VST3)
set(vantreel_platform_plugin_options
    ICON_BIG "${PROJECT_SOURCE_DIR}/assets/app-icon-256.png")

# The codec and image libraries are static archives; the MinGW import library of a DLL must not be
# picked up in their place, or the programs would need that DLL beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

function(vantreel_windows_platform_definitions target)
    target_compile_definitions(${target} PUBLIC
        # "Windows Audio", "Windows Audio (Exclusive Mode)", "Windows Audio (Low Latency Mode)" and
        # "DirectSound"; no ASIO (its SDK is not free) and no JACK or ALSA.
        JUCE_WASAPI=1
        JUCE_DIRECTSOUND=1
        JUCE_ASIO=0
        JUCE_ALSA=0
        JUCE_JACK=0
        # FLAC's headers declare DLL imports unless told that the library is linked statically.
        FLAC__NO_DLL)
endfunction()

# FLAC is built with the stack protector, whose runtime MinGW keeps in a library of its own; it goes
# last on every link line, after the static libraries that need it.
string(APPEND CMAKE_C_STANDARD_LIBRARIES " -lssp")
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lssp")
