// Inputs and options the tool must refuse, each with its exit status and the reason it prints. The
// tool tests run them against the Linux build, the Windows tests against both builds.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

struct ErrorCase
{
    const char* name;
    std::function<void (const juce::File& folder)> prepare;
    juce::StringArray args;
    int exitCode;
    const char* stderrContains;
};

const std::vector<ErrorCase>& autosampleErrorCases();
