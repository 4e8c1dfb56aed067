// A host's multichannel track: the VST3 takes a bus of 1 to 16 channels, the output the input's, passes
// every channel through, keeps every channel of its takes in the host's project, plays a take clicked in
// its editor on the channels it was recorded on and saves it through the editor as one multichannel WAV.
// The LV2's ports are fixed (JUCE's wrapper makes them from the default layout): it stays stereo.
#include "HostedPlugin.h"
#include "../SavedWav.h"
#include "OpenEditor.h"
#include "HitsAndNoise.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// The first `n` VST3 speakers, in their bit order, as JUCE names them: what a host with a track of n
// channels that are no surround format offers (a discrete JUCE layout has no VST3 arrangement).
juce::AudioChannelSet hostTrack (int n)
{
    using S = juce::AudioChannelSet;
    const S::ChannelType speakers[] = {S::left,
                                       S::right,
                                       S::centre,
                                       S::LFE,
                                       S::leftSurround,
                                       S::rightSurround,
                                       S::leftCentre,
                                       S::rightCentre,
                                       S::centreSurround,
                                       S::leftSurroundSide,
                                       S::rightSurroundSide,
                                       S::topMiddle,
                                       S::topFrontLeft,
                                       S::topFrontCentre,
                                       S::topFrontRight,
                                       S::topRearLeft,
                                       S::topRearCentre,
                                       S::topRearRight};
    if (n == 1)
        return S::mono();
    juce::AudioChannelSet set;
    for (int i = 0; i < n; ++i)
        set.addChannel (speakers[i]);
    return set;
}

Layout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

bool isVst3()
{
    return HostedPlugin::formatName() == "VST3";
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// A take's audio, written by this test as the plug-in's state keeps takes: FLAC at 24 bits, one stream
// up to 8 channels, above that one stream per 8 channels, each after its size.
juce::MemoryBlock flacStream (const juce::AudioBuffer<float>& audio, double rate)
{
    juce::MemoryBlock data;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (data, false), rate,
                                  (unsigned int)audio.getNumChannels(), 24, {}, 5));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    return data;
}

juce::MemoryBlock takeAudio (const juce::AudioBuffer<float>& audio, double rate)
{
    if (audio.getNumChannels() <= 8)
        return flacStream (audio, rate);
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    for (int first = 0; first < audio.getNumChannels(); first += 8)
    {
        const int count = std::min (8, audio.getNumChannels() - first);
        juce::AudioBuffer<float> part (count, audio.getNumSamples());
        for (int c = 0; c < count; ++c)
            part.copyFrom (c, 0, audio, first + c, 0, audio.getNumSamples());
        const auto stream = flacStream (part, rate);
        out.writeInt ((int)stream.getSize());
        out.write (stream.getData(), stream.getSize());
    }
    out.flush();
    return data;
}

juce::int64 fnv1a (const juce::MemoryBlock& data)
{
    juce::uint64 h = 14695981039346656037ull;
    for (size_t i = 0; i < data.getSize(); ++i)
        h = (h ^ static_cast<const juce::uint8*> (data.getData())[i]) * 1099511628211ull;
    return (juce::int64)h;
}

struct StateWithTakes
{
    juce::MemoryBlock block;
    std::vector<juce::AudioBuffer<float>> takes;
};

// The plug-in's block: its settings as it saved them, then two takes of `channels` channels, each channel
// a hit of its own level and delay over a noise of its own.
StateWithTakes blockWithTakes (const juce::MemoryBlock& settings, int channels, double rate)
{
    StateWithTakes result;
    auto& block = result.block;
    block = settings;
    juce::MemoryOutputStream out (block, true);
    out.write ("VSRT", 4);
    out.writeInt (1); // version
    out.writeInt (2);
    juce::Random random (channels);
    for (int take = 0; take < 2; ++take)
    {
        const int frames = 2000 + 300 * take;
        juce::AudioBuffer<float> audio (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const int since = std::max (0, i - 3 * c);
                const auto hit = (0.9f - 0.05f * (float)c - 0.3f * (float)take) * std::exp (-since / 300.0f) *
                                 std::sin (0.05f * (float)since);
                audio.setSample (c, i, hit + 0.001f * (random.nextFloat() - 0.5f));
            }
        const auto flac = takeAudio (audio, rate);
        out.writeInt (take); // sequence
        out.writeFloat (0.9f - 0.3f * (float)take);
        out.writeFloat (0.2f - 0.05f * (float)take);
        out.writeDouble (rate);
        out.writeInt (channels);
        out.writeInt (frames);
        out.writeInt ((int)flac.getSize());
        out.writeInt64 (fnv1a (flac));
        out.write (flac.getData(), flac.getSize());
        result.takes.push_back (audio);
    }
    out.flush();
    return result;
}

// A prepared instance on a bus of `channels`; none in the LV2, after checking that it refuses the bus.
std::unique_ptr<juce::AudioPluginInstance> onTrackOf (int channels, double rate, int blockSize)
{
    auto plugin = HostedPlugin::create (rate, blockSize);
    if (plugin == nullptr)
        return nullptr;
    plugin->releaseResources();
    const auto track = hostTrack (channels);
    if (!isVst3())
    {
        EXPECT_FALSE (plugin->setBusesLayout (layout (track, track))) << channels << " channels";
        return nullptr;
    }
    EXPECT_TRUE (plugin->setBusesLayout (layout (track, track))) << channels << " channels";
    EXPECT_EQ (plugin->getTotalNumInputChannels(), channels);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), channels);
    plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

// The plug-in's settings alone in a host's state: a wrapper may keep its own data after the plug-in's
// block (JUCE's VST3 wrapper does).
juce::MemoryBlock settingsIn (const juce::MemoryBlock& hostState)
{
    auto settings = HostedPlugin::pluginBlockIn (hostState);
    EXPECT_GT (settings.getSize(), 8u);
    if (settings.getSize() > 8)
        settings.setSize (9 +
                          juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (settings.getData(), 4)));
    return settings;
}

// A click of the left button at a point of the screen, as a user's (xdotool sends it through XTEST).
bool clickAt (juce::Point<int> onScreen)
{
    juce::ChildProcess xdotool;
    return xdotool.start (juce::StringArray{"xdotool", "mousemove", juce::String (onScreen.x),
                                            juce::String (onScreen.y), "click", "1"}) &&
           xdotool.waitForProcessToFinish (10000) && xdotool.getExitCode() == 0;
}

// A host with its state holding two takes of `channels` channels, and the editor open on it.
struct EditorWithTakes
{
    EditorWithTakes (int channels, double rate, int blockSize)
        : plugin (onTrackOf (channels, rate, blockSize))
    {
        if (plugin == nullptr)
            return;
        const auto initial = stateOf (*plugin);
        state = blockWithTakes (settingsIn (initial), channels, rate);
        const auto hostState = HostedPlugin::withPluginBlock (initial, state.block);
        plugin->setStateInformation (hostState.getData(), (int)hostState.getSize());
        open = std::make_unique<OpenEditor> (*plugin);
        pumpMessages (1500); // until the plug-in's window is mapped and shows the takes
    }

    // A point of the plug-in's window, on the screen.
    juce::Point<int> onScreen (int x, int y) const
    {
        return open->editor->getScreenPosition() + juce::Point<int> (x, y);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    StateWithTakes state;
    std::unique_ptr<OpenEditor> open;
};

class HostedMultiMic : public ::testing::TestWithParam<int>
{
};
} // namespace

// What a host may ask for: any bus of 1 to 16 channels with the output the input's in a VST3; 17
// channels, or an output other than the input, never; in the LV2 the stereo it has.
TEST (HostedMultiMicLayouts, OneToSixteenChannelsWithTheOutputTheInputs)
{
    auto plugin = HostedPlugin::create();
    ASSERT_NE (plugin, nullptr);
    plugin->releaseResources();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool vst3, lv2;
    };
    const Case cases[] = {
        {stereo, stereo, true, true},
        {hostTrack (1), hostTrack (1), true, false},
        {hostTrack (3), hostTrack (3), true, false},
        {hostTrack (8), hostTrack (8), true, false},
        {juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true, false},
        {hostTrack (16), hostTrack (16), true, false},
        {hostTrack (17), hostTrack (17), false, false},
        {stereo, hostTrack (1), false, false},
        {hostTrack (8), stereo, false, false},
        {hostTrack (16), hostTrack (8), false, false},
        {hostTrack (8), hostTrack (16), false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (c.in, c.out)), isVst3() ? c.vst3 : c.lv2)
            << c.in.size() << " in, " << c.out.size() << " out";

    // A refused layout leaves the stereo a host gets first.
    EXPECT_FALSE (plugin->setBusesLayout (layout (hostTrack (17), hostTrack (17))));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

// Every channel of a multichannel track comes back as it went in, through buffer size changes.
TEST_P (HostedMultiMic, EveryChannelPassesThrough)
{
    const int channels = GetParam();
    const double rate = 48000.0;
    auto plugin = onTrackOf (channels, rate, 512);
    if (!isVst3())
        return;
    ASSERT_NE (plugin, nullptr);

    HitsAndNoise signal (rate);
    juce::AudioBuffer<float> input (channels, 1024);
    juce::MidiBuffer midi;
    for (const int size : {512, 1, 0, 333, 512, 64})
    {
        signal.fill (input, size);
        // Each channel its own: scaled and offset, so that two channels swapped or one copied shows.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < size; ++i)
                input.setSample (c, i,
                                 input.getSample (c, i) * (1.0f - 0.05f * (float)c) + 0.001f * (float)c);
        juce::AudioBuffer<float> block (channels, size);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, c, 0, size);
        plugin->processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ (block.getSample (c, i), input.getSample (c, i))
                    << "block of " << size << ", channel " << c << ", sample " << i;
    }
}

// Takes of every channel in the host's project come back bit for bit: the state saved back holds the
// same FLAC data, which the plug-in encodes again from the audio it decoded, so a channel lost, moved or
// changed by a single step fails it.
TEST_P (HostedMultiMic, TakesInTheStateKeepEveryChannel)
{
    const int channels = GetParam();
    const double rate = 48000.0;
    auto first = onTrackOf (channels, rate, 512);
    if (!isVst3())
        return;
    ASSERT_NE (first, nullptr);
    const auto initial = stateOf (*first);
    const auto withTakes = blockWithTakes (settingsIn (initial), channels, rate).block;

    auto holdsTheTakes = [&] (const juce::MemoryBlock& hostState)
    {
        const auto block = HostedPlugin::pluginBlockIn (hostState);
        return block.getSize() >= withTakes.getSize() &&
               std::memcmp (block.getData(), withTakes.getData(), withTakes.getSize()) == 0;
    };

    const auto hostState = HostedPlugin::withPluginBlock (initial, withTakes);
    first->setStateInformation (hostState.getData(), (int)hostState.getSize());
    const auto saved = stateOf (*first);
    EXPECT_TRUE (holdsTheTakes (saved)) << "saved " << HostedPlugin::pluginBlockIn (saved).getSize()
                                        << " bytes for the " << withTakes.getSize() << " restored";

    // The project reopened: a new instance, on the same track.
    first.reset();
    auto second = onTrackOf (channels, rate, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_TRUE (holdsTheTakes (stateOf (*second)));
}

// A take clicked in the hosted editor plays each channel on the output it was recorded on: every output
// is the take's own channel at the audition's gain, to within the 24-bit step the state keeps.
TEST_P (HostedMultiMic, AuditionPlaysEveryChannelOnItsOwnOutput)
{
    REQUIRE_DISPLAY();
    const int channels = GetParam();
    const double rate = 48000.0;
    const int blockSize = 256;
    EditorWithTakes host (channels, rate, blockSize);
    if (!isVst3())
        return;
    ASSERT_NE (host.plugin, nullptr);
    ASSERT_NE (host.open->editor, nullptr);
    auto& plugin = host.plugin;
    const auto& state = host.state;
    // The first cell of the grid (its layout: the grid from (141, 76), cells about 88 x 93), which holds
    // the quieter take; clicked again while nothing sounds, as a slow (sanitized) build may not be
    // showing its window yet.
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<juce::AudioBuffer<float>> heard;
    // Up to a minute for the click to be heard (a loaded machine under a sanitizer), clicking again every
    // half second until it is.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    for (int round = 0;
         heard.size() < 40 && (!heard.empty() || juce::Time::getMillisecondCounter() < deadline); ++round)
    {
        if (heard.empty() && round % 100 == 0)
            ASSERT_TRUE (clickAt (host.onScreen (185, 120)))
                << "xdotool (Debian's xdotool) is needed to click the editor";
        pumpMessages (5);
        block.clear();
        plugin->processBlock (block, midi);
        if (!heard.empty() || block.getMagnitude (0, blockSize) > 0.0f)
            heard.push_back (block);
    }
    ASSERT_FALSE (heard.empty()) << "the click auditioned nothing";

    const auto& take = state.takes[1];
    ASSERT_GE ((int)heard.size() * blockSize, take.getNumSamples());
    const float step = 1.0f / (float)(1 << 23);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < take.getNumSamples(); ++i)
            ASSERT_NEAR (heard[(size_t)(i / blockSize)].getSample (c, i % blockSize),
                         0.85f * take.getSample (c, i), step)
                << "output " << c << ", frame " << i;
}

// SAVE in the hosted editor, its file chooser answered with the name it offers, writes one 24-bit WAV per
// take holding every channel, in the extensible format, as Debian's libsndfile and sox read it.
TEST_P (HostedMultiMic, SaveWritesMultichannelWavsOtherToolsRead)
{
    REQUIRE_DISPLAY();
    const int channels = GetParam();
    const double rate = 48000.0;
    // The chooser starts in the user's documents folder: a home of the test's own, while it runs.
    struct OwnHome
    {
        juce::File dir = juce::File::createTempFile ("multi-mic-home");
        juce::String real = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        OwnHome() { setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1); }
        ~OwnHome()
        {
            setenv ("HOME", real.toRawUTF8(), 1);
            dir.deleteRecursively();
        }
    } home;
    ASSERT_TRUE (home.dir.getChildFile ("Documents").createDirectory());
    {
        EditorWithTakes host (channels, rate, 512);
        if (!isVst3())
            return;
        ASSERT_NE (host.plugin, nullptr);
        ASSERT_NE (host.open->editor, nullptr);
        // SAVE, at the right of the header (again while no chooser shows); then Return in the chooser.
        juce::String chooser;
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        for (int round = 0; chooser.isEmpty() && juce::Time::getMillisecondCounter() < deadline; ++round)
        {
            if (round % 20 == 0)
                ASSERT_TRUE (clickAt (host.onScreen (644, 37))) << "xdotool (Debian's xdotool) is needed";
            pumpMessages (50);
            chooser = outputOf ({"xdotool", "search", "--name", "Save autosamples as"}).trim();
        }
        ASSERT_FALSE (chooser.isEmpty()) << "no file chooser after SAVE";
        // Return in the chooser, again while it still shows (a key can land before it takes the focus).
        // The mapping files come after every take's file; a save of 16 channels under a sanitizer takes
        // seconds.
        const auto saved = home.dir.getChildFile ("Documents");
        for (int round = 0; round < 1200 && !saved.getChildFile ("autosample.sfz").existsAsFile(); ++round)
        {
            if (round % 100 == 0 &&
                outputOf ({"xdotool", "search", "--onlyvisible", "--name", "Save autosamples as"})
                    .trim()
                    .isNotEmpty())
            {
                juce::ChildProcess key;
                ASSERT_TRUE (key.start (juce::StringArray{"xdotool", "windowfocus", "--sync",
                                                          chooser.upToFirstOccurrenceOf ("\n", false, false),
                                                          "key", "Return"}));
                for (int wait = 0; wait < 100 && key.isRunning(); ++wait)
                    pumpMessages (20);
            }
            pumpMessages (50);
        }
        ASSERT_TRUE (saved.getChildFile ("autosample.sfz").existsAsFile()) << "SAVE wrote no mapping file";

        // Two takes fill the first layer's two variants, the quieter first.
        for (int i = 0; i < 2; ++i)
        {
            const auto& take = host.state.takes[(size_t)(1 - i)];
            const auto file = saved.getChildFile ("autosample_v01_rr0" + juce::String (i + 1) + ".wav");
            ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
            expectToolsReadMultichannelWav (file, channels, take.getNumSamples());
            ASSERT_NO_FATAL_FAILURE (expectWavHolds (file, take));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Channels, HostedMultiMic, ::testing::Values (8, 16),
                          [] (const auto& p) { return std::to_string (p.param); });
