// autosample's input reading: a file of any of the four formats (the first byte picks the extension, by
// which the reader is chosen), opened and checked as the tool does, then read to the end as the tool
// reads it. A file the check lets through must read to its end without fault or read error.
#include "AutosampleInput.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    if (size < 1)
        return 0;

    static const char* const extensions[] = {".wav", ".aiff", ".flac", ".ogg"};
    const auto file =
        fuzz::scratchFolder().getChildFile ("input").withFileExtension (extensions[data[0] % 4]);
    file.replaceWithData (data + 1, size - 1);

    juce::String reason;
    auto reader = openAutosampleInput (file, reason);
    fuzz::check ((reader == nullptr) != reason.isEmpty(),
                 "a refused input says why, an accepted one does not");
    if (reader == nullptr)
    {
        fuzz::check (!reason.containsAnyOf ("\r\n"), "the reason is one line");
        return 0;
    }

    fuzz::check (reader->numChannels >= 1 && reader->numChannels <= 32, "1 to 32 channels");
    juce::AudioBuffer<float> block ((int)reader->numChannels, 4096);
    // A valid header can promise hours of audio in a few bytes of FLAC; what matters is the reading, not
    // how long it goes on.
    const auto frames = std::min<juce::int64> (reader->lengthInSamples, 1 << 20);
    for (juce::int64 pos = 0; pos < frames; pos += block.getNumSamples())
    {
        const auto n = (int)std::min<juce::int64> (block.getNumSamples(), frames - pos);
        // The tool stops with a read error on a false here: a file it accepted must never get that far.
        fuzz::check (reader->read (&block, 0, n, pos, true, true), "an accepted file reads to its end");
    }
    return 0;
}
