#pragma once

// An .sfz read back the way a sampler reads it: a header starts a section, `sample=` takes the rest of
// its line, every other opcode ends at a space.

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace SfzReader
{
struct SfzSection
{
    juce::String header;
    std::map<juce::String, juce::String> opcodes;
};

inline std::vector<SfzSection> parseSfz (const juce::String& text)
{
    std::vector<SfzSection> sections;
    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();
        if (line.isEmpty() || line.startsWith ("//"))
            continue;
        juce::String sample;
        if (line.contains ("sample="))
        {
            sample = line.fromFirstOccurrenceOf ("sample=", false, false);
            line = line.upToFirstOccurrenceOf ("sample=", false, false);
        }
        for (const auto& token : juce::StringArray::fromTokens (line, " ", ""))
        {
            if (token.startsWith ("<"))
                sections.push_back ({token, {}});
            else if (token.isNotEmpty() && !sections.empty())
                sections.back().opcodes[token.upToFirstOccurrenceOf ("=", false, false)] =
                    token.fromFirstOccurrenceOf ("=", false, false);
        }
        if (sample.isNotEmpty() && !sections.empty())
            sections.back().opcodes["sample"] = sample;
    }
    return sections;
}

inline juce::String opcode (const SfzSection& section, const juce::String& key)
{
    const auto it = section.opcodes.find (key);
    return it == section.opcodes.end() ? juce::String ("(missing)") : it->second;
}
} // namespace SfzReader
