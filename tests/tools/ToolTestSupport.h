#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <vector>

// Helpers for the autosample tests: fixture recordings, running the built tool, and reading its output
// back with programs that share no code with JUCE.
namespace ToolTest
{
// A test with a fresh folder of its own, removed with everything in it afterwards.
class FolderTest : public ::testing::Test
{
protected:
    juce::TemporaryFile tempFolder;
    juce::File folder;

    void SetUp() override
    {
        folder = tempFolder.getFile();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }
};

struct Hit
{
    double startSeconds;
    float level;
};

// A decaying 180 Hz tone with a 1 ms attack per hit, silence elsewhere. The right channel of a stereo
// fixture is slightly quieter, so the channels are not identical.
juce::AudioBuffer<float> makeHits (const std::vector<Hit>& hits, double sampleRate, int channels,
                                   double seconds);

// Where a drum is heard in a multi-mic recording: on `channel`, at `gain`, `delayMs` after it is struck.
struct MicPlacement
{
    int channel;
    float gain;
    double delayMs;
};

// Adds `sample` (its first channel) struck at `atSeconds` at `gain` to every placement's channel of
// `session`.
void placeOnMics (juce::AudioBuffer<float>& session, const juce::AudioBuffer<float>& sample, double atSeconds,
                  float gain, const std::vector<MicPlacement>& places, double sampleRate);

// Writes `audio` with JUCE's writer for the file's extension (.wav, .aif, .flac, .ogg).
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate);

struct ToolResult
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

// Runs the built autosample in `workingFolder` without a display; output is captured outside that folder.
ToolResult runTool (const juce::StringArray& args, const juce::File& workingFolder);
// The same with another build of the tool: `toolCommand` is the program and any arguments before the
// tool's own (such as a Windows build run by Wine).
ToolResult runTool (const juce::StringArray& toolCommand, const juce::StringArray& args,
                    const juce::File& workingFolder);

// Runs a shell command and returns what it printed on stdout and stderr together.
juce::String runCommand (const juce::String& command);
juce::String quoted (const juce::String& arg);

// "Key : value" lines of sndfile-info's or soxi's report, first occurrence of each key.
std::map<juce::String, juce::String> parseKeyValues (const juce::String& text);

struct ExternalView
{
    int sndfileRate = 0, sndfileChannels = 0, sndfileBits = 0;
    juce::int64 sndfileFrames = -1;
    int soxiRate = 0, soxiChannels = 0, soxiPrecision = 0;
    juce::int64 soxiFrames = -1;
    double soxPeak = 0.0; // largest absolute sample as sox measures it
    double soxRms = 0.0;
};
ExternalView inspectWithExternalTools (const juce::File& file);

// Every file and folder under `folder`, hidden ones included, as paths relative to it.
juce::StringArray listTree (const juce::File& folder);

double toDb (double gain);
} // namespace ToolTest

namespace juce
{
// Readable failure messages for lists of names.
inline void PrintTo (const StringArray& names, std::ostream* os)
{
    *os << "{ " << names.joinIntoString (", ") << " }";
}
} // namespace juce
