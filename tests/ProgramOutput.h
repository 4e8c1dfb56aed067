// What another program prints, for the tests that read a tool's report (sndfile-info, soxi, ...).
#pragma once

#include <juce_core/juce_core.h>

// Its standard output and error, or nothing when it cannot be run.
inline juce::String outputOf (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start (command))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return output;
}
