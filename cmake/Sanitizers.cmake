# VANTREEL_SANITIZE selects one sanitizer build for the whole tree:
#   address   AddressSanitizer + UndefinedBehaviorSanitizer
#   thread    ThreadSanitizer
#   realtime  clang's RealtimeSanitizer (needs clang 20 or later)
set(VANTREEL_SANITIZE "" CACHE STRING "address | thread | realtime, or empty")

if(VANTREEL_SANITIZE STREQUAL "address")
    # JUCE's FLAC decoder left-shifts negative samples (well defined since C++20, and by every compiler we
    # use), so that one check is left out.
    set(_flags -fsanitize=address,undefined -fno-sanitize=shift-base -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # With clang the same build also gives the fuzz targets (tests/fuzz): the whole tree carries the
        # fuzzer's coverage instrumentation, and only the fuzz targets link the fuzzer itself.
        list(APPEND _flags -fsanitize=fuzzer-no-link)
        set(VANTREEL_FUZZERS ON)
        # Three checks that JUCE itself trips, none of them a fault of ours to find: calls through
        # function pointers of another type (the C code of the LV2 SDK inside JUCE calls its callbacks
        # that way throughout), memcpy or memcmp of zero bytes from a null pointer (every copy or
        # comparison of an empty juce::MemoryBlock) and enum values outside the declared ones (a WAV
        # file's channel mask becomes AudioChannelSet channel types bit by bit).
        list(APPEND _flags -fno-sanitize=function,nonnull-attribute,enum)
    endif()
elseif(VANTREEL_SANITIZE STREQUAL "thread")
    set(_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(VANTREEL_SANITIZE STREQUAL "realtime")
    set(_flags -fsanitize=realtime -fno-omit-frame-pointer)
    # Calls into JUCE from nonblocking functions are checked at run time; the static effect analysis
    # would only list every JUCE inline that lacks the attribute.
    add_compile_options(-Wno-function-effects -Wno-perf-constraint-implies-noexcept)
elseif(NOT VANTREEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "Unknown VANTREEL_SANITIZE value: ${VANTREEL_SANITIZE}")
endif()

if(_flags)
    add_compile_options(${_flags})
    add_link_options(${_flags})
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 19)
    # JUCE 7.0.5 has a template constructor that newer clang rejects at definition time although it is
    # never instantiated; parsing templates on use accepts it.
    add_compile_options(-fdelayed-template-parsing)
endif()
