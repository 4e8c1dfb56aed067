/*
 * Joins one or more audio files into a single input whose channels are numbered through the files
 * in order. Opening checks the files against each other, then divides the channels among mics,
 * then turns the detection choice into a bit mask; each step relies on the one before. Reading
 * lays the files' channels side by side in that same order. A copy reopens the files with its own
 * readers and takes over the settled layout, so that two threads need not share a reader.
 */
#include "MicSession.h"

#include "AutosampleInput.h"
#include "BaseName.h"

namespace
{
juce::String channelCount (int n)
{
    return juce::String (n) + (n == 1 ? " channel" : " channels");
}

// Takes one to three digits and nothing else, so a sign or a space fails and the conversion cannot
// overflow. Zero passes: callers check the range. On failure `value` is left as it was.
bool parseCount (const juce::String& text, int& value)
{
    if (text.isEmpty() || text.length() > 3 || !text.containsOnly ("0123456789"))
        return false;
    value = text.getIntValue();
    return true;
}
} // namespace

// Meant for a new object: files, readers and the channel count are added to what is there, and a
// failure leaves those added so far in place.
bool MicSession::open (const juce::StringArray& paths, const juce::File& workingFolder,
                       const MicOptions& options, int blockFrames, juce::String& error)
{
    for (const auto& path : paths)
    {
        const auto file = workingFolder.getChildFile (path);
        juce::String reason;
        auto reader = openAutosampleInput (file, reason);
        if (reader == nullptr)
        {
            error = path + ": " + reason;
            return false;
        }
        files.add (file);
        readers.add (reader.release());
    }

    // The first file is the reference for the sample rate and length of the others, so `paths`
    // must hold at least one entry.
    auto* first = readers.getFirst();
    sampleRate = first->sampleRate;
    juce::StringArray counts;
    for (int i = 0; i < readers.size(); ++i)
    {
        const auto* r = readers[i];
        if (r->sampleRate != sampleRate)
        {
            error = "the files of a session must share their sample rate: " + paths[0] + " is at " +
                    juce::String (sampleRate) + " Hz, " + paths[i] + " at " + juce::String (r->sampleRate) +
                    " Hz";
            return false;
        }
        if (std::abs (r->lengthInSamples - first->lengthInSamples) > blockFrames)
        {
            error = "the files of a session must have the same length (within a block of " +
                    juce::String (blockFrames) + " frames): " + paths[0] + " has " +
                    juce::String (first->lengthInSamples) + " frames, " + paths[i] + " " +
                    juce::String (r->lengthInSamples);
            return false;
        }
        length = std::max (length, r->lengthInSamples);
        numChannels += (int)r->numChannels;
        counts.add (paths[i] + " " + juce::String ((int)r->numChannels));
    }
    // Checked before mics and detection are worked out, because the detection mask has one bit per
    // channel and just 32 bits.
    if (numChannels > maxChannels)
    {
        error = "the session has " + juce::String (numChannels) + " channels" +
                (readers.size() > 1 ? " (" + counts.joinIntoString (", ") + ")" : juce::String()) +
                "; at most " + juce::String (maxChannels) + " can be sampled";
        return false;
    }
    multiMic = readers.size() > 1 || numChannels > 2 || options.any();
    channelPointers.allocate ((size_t)numChannels, true);
    // The mics come first: chooseDetection looks up mic names in the list assignMics fills.
    return assignMics (options, error) && chooseDetection (options.detect, error);
}

// Appends -2, -3 and so on until the name is free: a second "oh" becomes "oh-2", or "oh-3" if a
// mic is already called "oh-2".
juce::String MicSession::unusedName (const juce::String& name) const
{
    // Two files of one name from two folders would write the same per-mic files.
    auto taken = [this] (const juce::String& n)
    { return std::any_of (mics.begin(), mics.end(), [&] (const Mic& m) { return m.name == n; }); };
    auto result = name;
    for (int k = 2; taken (result); ++k)
        result = name + "-" + juce::String (k);
    return result;
}

// Fills `mics` so that they cover the channels from the first to the last without gaps or overlap,
// each one or two channels wide.
bool MicSession::assignMics (const MicOptions& options, juce::String& error)
{
    if (options.mics.isEmpty())
    {
        // Without names: a mono or stereo file of a session is one mic named after it; otherwise each
        // channel is a mic of its own.
        int channel = 0;
        // For files of 1, 2 and 4 channels, the first two become mics at channels 0 and 1-2, and
        // the third gives ch4 to ch7: the number counts through the session, not the file. A lone
        // stereo file gives ch1 and ch2.
        for (int i = 0; i < readers.size(); ++i)
        {
            const int n = (int)readers[i]->numChannels;
            if (readers.size() > 1 && n <= 2)
                mics.add (
                    {unusedName (makeLegalBaseName (files[i].getFileNameWithoutExtension())), channel, n});
            else
                for (int c = 0; c < n; ++c)
                    mics.add ({"ch" + juce::String (channel + c + 1), channel + c, 1});
            channel += n;
        }
        return true;
    }

    juce::StringArray items;
    items.addTokens (options.mics, ",", {});
    int channel = 0;
    for (auto item : items)
    {
        item = item.trim();
        int width = 1;
        // Without '=' this is the whole item, and the width stays 1. An empty item, as between two
        // commas, gives an empty name and is refused below.
        auto name = item.upToFirstOccurrenceOf ("=", false, false).trim();
        if (item.containsChar ('=') &&
            (!parseCount (item.fromFirstOccurrenceOf ("=", false, false).trim(), width) || width < 1 ||
             width > 2))
        {
            error = "--mics: '" + item + "' must be NAME or NAME=1 or NAME=2 (a mono mic or a stereo pair)";
            return false;
        }
        // A name makeLegalBaseName would alter is refused rather than changed, so the mic keeps
        // the name that was typed.
        if (name.isEmpty() || makeLegalBaseName (name) != name)
        {
            error = "--mics: '" + name + "' cannot name a mic (it must be usable in a file name)";
            return false;
        }
        // Typed duplicates are an error, where names taken from files get a suffix instead.
        for (const auto& mic : mics)
            if (mic.name == name)
            {
                error = "--mics names '" + name + "' twice";
                return false;
            }
        mics.add ({name, channel, width});
        channel += width;
    }
    // The widths must add up exactly: "kick,snare,oh=2" fits a session of 4 channels and no other.
    if (channel != numChannels)
    {
        error =
            "--mics names " + channelCount (channel) + " but the session has " + channelCount (numChannels);
        return false;
    }
    return true;
}

bool MicSession::chooseDetection (const juce::String& list, juce::String& error)
{
    if (list.isEmpty())
    {
        // Shifting a 32-bit value by 32 is undefined, so a full session gets its mask directly; 4
        // channels give (1 << 4) - 1 = 15.
        detectionMask = numChannels == 32 ? ~juce::uint32 (0) : (juce::uint32 (1) << numChannels) - 1;
        return true;
    }

    juce::StringArray items;
    items.addTokens (list, ",", {});
    juce::uint32 mask = 0;
    for (auto item : items)
    {
        item = item.trim();
        int from = 0, to = 0;
        // "3-4" is a range, while "kick-in" fails the digit test and goes on to the name lookup.
        // An item that reads as a number or range means channels, even if a mic has that name.
        const bool range = item.containsChar ('-') &&
                           parseCount (item.upToFirstOccurrenceOf ("-", false, false), from) &&
                           parseCount (item.fromFirstOccurrenceOf ("-", false, false), to);
        if (range || parseCount (item, from))
        {
            if (!range)
                to = from;
            // Refuses 0, a reversed range such as "4-3" and channels past the last, which also
            // keeps the shifts below within 32 bits.
            if (from < 1 || to < from || to > numChannels)
            {
                error = "--detect names channel" + (from == to ? " " + juce::String (to) : "s " + item) +
                        " but the session has " + channelCount (numChannels);
                return false;
            }
            // Channels are typed from 1 but bits count from 0, so "3-4" sets bits 2 and 3. Naming
            // a channel twice changes nothing.
            for (int c = from; c <= to; ++c)
                mask |= juce::uint32 (1) << (c - 1);
            continue;
        }

        const Mic* found = nullptr;
        for (const auto& mic : mics)
            if (mic.name == item)
                found = &mic;
        if (found == nullptr)
        {
            juce::StringArray names;
            for (const auto& mic : mics)
                names.add (mic.name);
            error = "--detect: the session has no mic '" + item + "' (mics: " + names.joinIntoString (", ") +
                    "; or channel numbers 1-" + juce::String (numChannels) + ")";
            return false;
        }
        // A stereo mic brings both its channels into the detection.
        for (int c = 0; c < found->numChannels; ++c)
            mask |= juce::uint32 (1) << (found->firstChannel + c);
    }
    // Stored only once the whole list has been understood.
    detectionMask = mask;
    return true;
}

juce::Array<int> MicSession::getDetectionChannels() const
{
    juce::Array<int> channels;
    for (int c = 0; c < numChannels; ++c)
        if ((detectionMask >> c) & 1)
            channels.add (c + 1);
    return channels;
}

juce::Array<SamplerMapping::Mic> MicSession::kitMics() const
{
    juce::Array<SamplerMapping::Mic> kit;
    if (!multiMic)
        return kit;
    for (const auto& mic : mics)
    {
        // One detection channel is enough to mark a stereo mic. A pair at channels 2 and 3 has
        // bits 3 << 2 = 12, so a mask of 4 marks it.
        const auto bits = ((juce::uint64{1} << mic.numChannels) - 1) << mic.firstChannel;
        kit.add ({mic.name, mic.firstChannel, mic.numChannels, (detectionMask & bits) != 0});
    }
    return kit;
}

// Needs a buffer with at least getNumChannels() channels. The readers and channelPointers are
// reused by each call, so one session must not be read from two threads at once.
bool MicSession::read (juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
{
    // A mono or stereo recording is read exactly as it always was.
    if (readers.size() == 1 && numChannels <= 2)
        return readers[0]->read (&buffer, 0, count, position, true, numChannels > 1);

    int channel = 0;
    for (auto* reader : readers)
    {
        const int n = (int)reader->numChannels;
        for (int c = 0; c < n; ++c)
            channelPointers[c] = buffer.getWritePointer (channel + c);
        // Stops at the first file that fails, leaving the channels of later files unwritten.
        if (!reader->read (channelPointers.get(), n, position, count))
            return false;
        channel += n;
    }
    return true;
}

// Goes by the readers' format names; one file of another format makes the whole session answer
// false, as does having no files.
bool MicSession::readsAlikeAtAnyPosition() const
{
    const juce::StringArray exact{juce::WavAudioFormat().getFormatName(),
                                  juce::AiffAudioFormat().getFormatName()};
    return !readers.isEmpty() && std::all_of (readers.begin(), readers.end(),
                                              [&] (const juce::AudioFormatReader* r)
                                              { return exact.contains (r->getFormatName()); });
}

// Meant for an empty session. After a false return it may hold some of the readers and is of no
// use; ReadAhead drops it and goes on with fewer readers.
bool MicSession::openCopyOf (const MicSession& other)
{
    for (int i = 0; i < other.readers.size(); ++i)
    {
        juce::String reason;
        auto reader = openAutosampleInput (other.files[i], reason);
        const auto* original = other.readers[i];
        // The file changed since it was opened: the copy would not read what the session reads.
        if (reader == nullptr || reader->numChannels != original->numChannels ||
            reader->lengthInSamples != original->lengthInSamples ||
            reader->bitsPerSample != original->bitsPerSample ||
            reader->usesFloatingPointData != original->usesFloatingPointData)
            return false;
        files.add (other.files[i]);
        readers.add (reader.release());
    }
    // The layout is copied, not worked out again, so both sessions agree on mics and detection.
    // Only the pointer array is allocated anew, since read() writes to it.
    numChannels = other.numChannels;
    sampleRate = other.sampleRate;
    length = other.length;
    mics = other.mics;
    detectionMask = other.detectionMask;
    multiMic = other.multiMic;
    channelPointers.allocate ((size_t)numChannels, true);
    return !readers.isEmpty();
}
