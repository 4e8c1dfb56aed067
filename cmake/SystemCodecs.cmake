# Debian's JUCE is built without its bundled codec and image libraries, so the system ones are linked.
# Each library comes before those it uses, as linking the static ones of a Windows build needs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTREEL_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbisenc vorbisfile vorbis ogg libpng libjpeg zlib)
