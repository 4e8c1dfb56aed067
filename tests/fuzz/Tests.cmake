# libFuzzer targets (scripts/run-fuzzers.sh runs them). They exist in the clang address-sanitizer build,
# which compiles the whole tree with the fuzzer's coverage instrumentation: the unit tests and the
# fuzzers share one build. Each target's seed corpus is also replayed as a test of that build.
if(NOT VANTREEL_FUZZERS)
    return()
endif()

set(vantreel_fuzzers)
function(vantreel_add_fuzzer name)
    add_executable(${name} fuzz/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_include_directories(${name} PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/fuzz" "${PROJECT_SOURCE_DIR}/standalone")
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    add_test(NAME fuzz_corpus_${name}
        COMMAND ${name} -runs=0 "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}")
    set_tests_properties(fuzz_corpus_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
    set(vantreel_fuzzers ${vantreel_fuzzers} ${name} PARENT_SCOPE)
endfunction()

vantreel_add_fuzzer(FuzzState VantreelEngine)
vantreel_add_fuzzer(FuzzSettingsFile VantreelPlugin VantreelAppShell)
vantreel_add_fuzzer(FuzzBaseName VantreelEngine)
vantreel_add_fuzzer(FuzzRecoveryFolder VantreelEngine)
if(TARGET AutosampleCore)
    vantreel_add_fuzzer(FuzzAutosampleInput AutosampleCore)
endif()
add_custom_target(VantreelFuzzers DEPENDS ${vantreel_fuzzers})
