# Debian's JUCE is built without its bundled codec and image libraries, so the system ones are linked.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTREEL_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
