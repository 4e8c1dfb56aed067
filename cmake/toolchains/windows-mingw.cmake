# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which std::thread
# needs). JUCE's build-time helper (juceaide) stays the Linux one from Debian's JUCE package.
#   VANTREEL_WINDOWS_PREFIX   folder with the static codec and image libraries built for Windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Try-compiles see the same prefix as the build itself.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREEL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(VANTREEL_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VANTREEL_WINDOWS_PREFIX}")
    list(PREPEND CMAKE_PREFIX_PATH "${VANTREEL_WINDOWS_PREFIX}")
    # pkg-config must see only libraries built for Windows, never the build machine's.
    set(ENV{PKG_CONFIG_LIBDIR}
        "${VANTREEL_WINDOWS_PREFIX}/lib/pkgconfig:${VANTREEL_WINDOWS_PREFIX}/share/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages are searched both ways: the codecs under the roots above, JUCE's own CMake package (and with it
# juceaide) on the build machine, in its multiarch folder, which a search for Windows does not look in.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
if(NOT JUCE_DIR)
    file(GLOB vantreel_juce_dirs LIST_DIRECTORIES true /usr/lib/*-linux-gnu/cmake/JUCE-*)
    if(vantreel_juce_dirs)
        list(GET vantreel_juce_dirs 0 vantreel_juce_dir)
        set(JUCE_DIR "${vantreel_juce_dir}" CACHE PATH "JUCE's CMake package of the build machine")
    endif()
endif()

# Windows programs that need no MinGW runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
