// What every fuzz target shares: JUCE set up once per process, and a check that stops the run (so that
// libFuzzer keeps the input that broke it) with a line saying what broke.
#pragma once

// A target that links the engine alone has no message manager to set up.
#if JUCE_MODULE_AVAILABLE_juce_events
#include <juce_events/juce_events.h>
#else
#include <juce_core/juce_core.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace fuzz
{
inline void setUpJuce()
{
    // Never deleted: the fuzzer ends the process from inside a run, and the objects that JUCE's
    // singletons hold may not outlive it.
#if JUCE_MODULE_AVAILABLE_juce_events
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
#endif
}

inline void check (bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A file of the process's own to hand the input to code that reads files, in a fresh folder in the
// temporary directory (removed by the fuzz script with the run's other output).
inline juce::File scratchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::createTempFile ("fuzz");
        f.createDirectory();
        return f;
    }();
    return folder;
}
} // namespace fuzz
