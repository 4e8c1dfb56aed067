/*
 * Makes test recordings, runs the tool and reads results back, keeping no state between calls.
 * Everything that reaches a shell passes its paths through quoted. The tool's two output streams
 * go to separate temporary files, whereas the outside audio programs run through a pipe that
 * merges both. Their reports are then split into key and value pairs, from which the fields of an
 * ExternalView are picked.
 */
#include "ToolTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace ToolTest
{
void placeOnMics (juce::AudioBuffer<float>& session, const juce::AudioBuffer<float>& sample, double atSeconds,
                  float gain, const std::vector<MicPlacement>& places, double sampleRate)
{
    for (const auto& p : places)
    {
        // Rounded to the nearest frame: struck at 0.5 s with a 3 ms delay at 48000 Hz, the sample
        // starts at frame 24144.
        const int start = juce::roundToInt ((atSeconds + p.delayMs / 1000.0) * sampleRate);
        // Drops the tail that would run past the session's end: from frame 900 of 1000, at most
        // 100 frames are added.
        const int n = std::min (sample.getNumSamples(), session.getNumSamples() - start);
        // Mixes into what the channel already holds, so overlapping hits sum.
        session.addFrom (p.channel, start, sample, 0, 0, n, gain * p.gain);
    }
}

juce::AudioBuffer<float> makeHits (const std::vector<Hit>& hits, double sampleRate, int channels,
                                   double seconds)
{
    juce::AudioBuffer<float> audio (channels, (int)std::ceil (seconds * sampleRate));
    // A new AudioBuffer's samples are uninitialised, and the loop below writes only the frames
    // hits cover.
    audio.clear();
    const int attack = (int)(sampleRate * 0.001);
    // After half a second the decay has reached exp(-10), about 0.00005 of the level, so the cut
    // makes no audible step.
    const int length = (int)(sampleRate * 0.5);

    for (const auto& hit : hits)
    {
        const int start = (int)std::round (hit.startSeconds * sampleRate);
        for (int i = 0; i < length && start + i < audio.getNumSamples(); ++i)
        {
            const double t = i / sampleRate;
            // At 44100 Hz the attack is 44 frames, so frame 22 is scaled by 0.5. An attack of 0
            // frames never reaches the division.
            const double ramp = i < attack ? (double)i / attack : 1.0;
            const double v = hit.level * ramp * std::exp (-t / 0.05) *
                             std::sin (juce::MathConstants<double>::twoPi * 180.0 * t);
            // Replaces rather than adds: where two hits overlap, the one later in the list wins.
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, start + i, (float)(v * (c == 0 ? 1.0 : 0.9)));
        }
    }
    return audio;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    jassert (format != nullptr);

    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    const int quality = file.hasFileExtension ("ogg") ? 8 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        throw std::runtime_error ("no writer for " + file.getFullPathName().toStdString());
    // A writer that was created owns the stream; on failure it still belongs to the unique_ptr.
    // Releasing it only after the null check avoids both a leak and a double delete.
    stream.release();
    // The file is complete only once the writer is destroyed on return.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());
    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return audio;
}

juce::String quoted (const juce::String& arg)
{
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    return "'" + arg.replace ("'", "'\\''") + "'";
}

namespace
{
int statusOf (int raw)
{
    if (raw == -1)
        return -1;
    if (WIFEXITED (raw))
        return WEXITSTATUS (raw);
    // The shell's own convention: a process killed by signal 11 gives 139.
    return 128 + (WIFSIGNALED (raw) ? WTERMSIG (raw) : 0);
}
} // namespace

ToolResult runTool (const juce::StringArray& args, const juce::File& workingFolder)
{
    return runTool (juce::StringArray (AUTOSAMPLE_TOOL_PATH), args, workingFolder);
}

ToolResult runTool (const juce::StringArray& toolCommand, const juce::StringArray& args,
                    const juce::File& workingFolder)
{
    const juce::TemporaryFile out (".out"), err (".err");
    // If cd fails the tool is not run, and the exit code is that of cd.
    juce::String command = "cd " + quoted (workingFolder.getFullPathName()) + " && env -u DISPLAY";
    for (const auto& a : toolCommand)
        command << " " << quoted (a);
    for (const auto& a : args)
        command << " " << quoted (a);
    command << " </dev/null >" << quoted (out.getFile().getFullPathName()) << " 2>"
            << quoted (err.getFile().getFullPathName());

    ToolResult result;
    // Blocks until the command ends, so both files are complete when loaded; they are deleted on
    // return.
    result.exitCode = statusOf (std::system (command.toRawUTF8()));
    result.out = out.getFile().loadFileAsString();
    result.err = err.getFile().loadFileAsString();
    return result;
}

juce::String runCommand (const juce::String& command)
{
    juce::String output;
    if (auto* pipe = popen ((command + " 2>&1").toRawUTF8(), "r"))
    {
        char chunk[4096];
        size_t n;
        while ((n = fread (chunk, 1, sizeof (chunk), pipe)) > 0)
            output += juce::String::fromUTF8 (chunk, (int)n);
        pclose (pipe);
    }
    return output;
}

std::map<juce::String, juce::String> parseKeyValues (const juce::String& text)
{
    std::map<juce::String, juce::String> values;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (!line.containsChar (':'))
            continue;
        const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        // Only the first colon splits, so a value such as 00:00:00.41 stays whole.
        if (key.isNotEmpty() && values.count (key) == 0)
            values[key] = line.fromFirstOccurrenceOf (":", false, false).trim();
    }
    return values;
}

ExternalView inspectWithExternalTools (const juce::File& file)
{
    const auto path = quoted (file.getFullPathName());
    ExternalView view;

    auto sndfile = parseKeyValues (runCommand ("sndfile-info " + path));
    view.sndfileRate = sndfile["Sample Rate"].getIntValue();
    view.sndfileChannels = sndfile["Channels"].getIntValue();
    view.sndfileBits = sndfile["Bit Width"].getIntValue();
    // A missing key reads as 0 in the fields above; here count tells a missing frame count, -1,
    // from a real 0.
    view.sndfileFrames = sndfile.count ("Frames") ? sndfile["Frames"].getLargeIntValue() : -1;

    auto soxi = parseKeyValues (runCommand ("soxi " + path));
    view.soxiRate = soxi["Sample Rate"].getIntValue();
    view.soxiChannels = soxi["Channels"].getIntValue();
    view.soxiPrecision = soxi["Precision"].upToFirstOccurrenceOf ("-bit", false, false).getIntValue();
    // "Duration : 00:00:00.41 = 18173 samples ~ 30.9 CDDA sectors"
    const auto duration = soxi["Duration"];
    view.soxiFrames = duration.contains ("=") ? duration.fromFirstOccurrenceOf ("=", false, false)
                                                    .trim()
                                                    .upToFirstOccurrenceOf (" ", false, false)
                                                    .getLargeIntValue()
                                              : -1;

    // sox prints these statistics on stderr, which runCommand merges into its result.
    auto stat = parseKeyValues (runCommand ("sox " + path + " -n stat"));
    view.soxPeak = std::max (std::abs (stat["Maximum amplitude"].getDoubleValue()),
                             std::abs (stat["Minimum amplitude"].getDoubleValue()));
    // Only the ends of keys are trimmed, so the inner run of spaces must match sox's output
    // exactly.
    view.soxRms = stat["RMS     amplitude"].getDoubleValue();
    return view;
}

juce::StringArray listTree (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    // Directory order is unspecified; sorting lets two listings be compared directly.
    names.sort (false);
    return names;
}

double toDb (double gain)
{
    // The floor turns silence into -180 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (gain, 1.0e-9));
}
} // namespace ToolTest
