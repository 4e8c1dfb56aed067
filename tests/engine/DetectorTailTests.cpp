// Sounds whose single stroke holds more than one event, or that ring longer than a take may last: a
// rattle in a kick's decay, a ride still washing at the 5 s limit, and open hi-hats whose quiet ring
// runs on into the next stroke.
#include "EngineRig.h"
#include "KitRecordings.h"
#include "MissingFixture.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
float dbToGain (double db)
{
    return (float)std::pow (10.0, db / 20.0);
}

float peakOver (const Signal& sig, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (0, from); i < std::min (to, sig.size()); ++i)
        m = std::max (m, std::abs (sig.samples[(size_t)i]));
    return m;
}

// One of the kit's kicks, damped like a muffled kick (about -30 dB 130 ms after its stroke), placed at `at`
// and scaled by `gain`. Returns the frame of its stroke, the first at the start threshold.
int addDampedKick (Signal& sig, const char* layer, int at, float gain)
{
    const auto recording = drumKit::read (juce::String ("Kick-") + layer);
    if (recording.isEmpty() || recording.sampleRate != rate)
        return -1;
    const auto& kick = recording.audio;
    const int n = recording.size();
    const int stroke = drumKit::firstAtLeast (kick.getReadPointer (0), n, 0.02f);
    sig.extendTo (at + n);
    for (int i = 0; i < n; ++i)
    {
        const double damping = std::exp (-std::max (0, i - stroke) / (0.055 * rate));
        sig.samples[(size_t)(at + i)] += gain * (float)(kick.getSample (0, i) * damping);
    }
    return at + stroke;
}

// One of the kit's recordings (channel 0), from its first sample at a tenth of its peak on; empty when
// it cannot be read at the rate the tests run at.
std::vector<float> kitStroke (const juce::String& name)
{
    const auto recording = drumKit::read (name);
    if (recording.isEmpty() || recording.sampleRate != rate)
        return {};
    const int n = recording.size();
    const auto* channel = recording.audio.getReadPointer (0);
    const int first = drumKit::firstAtLeast (channel, n, 0.1f * recording.audio.getMagnitude (0, 0, n));
    return {channel + first, channel + n};
}

void addAt (Signal& sig, int at, const std::vector<float>& sound, float gain)
{
    sig.extendTo (at + (int)sound.size());
    for (size_t i = 0; i < sound.size(); ++i)
        sig.samples[(size_t)at + i] += gain * sound[i];
}

double meanLevel (const Signal& sig, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += std::abs (sig.samples[(size_t)i]);
    return sum / (to - from);
}

// A cymbal's wash: noise decaying from `level` with time constant `tauMs`, its level swelling and
// sinking by `swell` (a fraction) twice a second or so, as a ride's wash does.
void addWash (Signal& sig, int at, float level, double tauMs, double lengthMs, double swell, unsigned seed)
{
    const int n = ms (lengthMs);
    sig.extendTo (at + n);
    std::mt19937 gen (seed);
    std::normal_distribution<float> dist (0.0f, level / 3.5f);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double env = std::exp (-t * 1000.0 / tauMs) * (1.0 + swell * std::sin (2.0 * M_PI * 1.7 * t));
        sig.samples[(size_t)(at + i)] += juce::jlimit (-1.0f, 1.0f, (float)(dist (gen) * env));
    }
}
} // namespace

TEST (DetectorTail, RattleInALoudKicksDecayIsNoSecondHit)
{
    if (!drumKit::folder().isDirectory())
        VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");

    struct Case
    {
        const char* name;
        const char* layer;
        double afterMs; // after the stroke
        double belowDb; // below the stroke's peak
        bool isStroke;  // a second damped kick rather than a click
        int takes;
    };
    const Case cases[] = {
        {"rattle over the ringing kick", "Hardest", 130.0, 25.0, false, 1},
        // The soft kick has fallen below the quiet level for more than 10 ms by then.
        {"rattle out of a quiet gap", "Softest", 130.0, 25.0, false, 1},
        {"softer second stroke", "Hardest", 200.0, 12.0, true, 2},
    };
    for (const auto& c : cases)
    {
        Signal sig (ms (100));
        const int stroke = addDampedKick (sig, c.layer, ms (100), 1.0f);
        ASSERT_GE (stroke, 0) << c.layer << " kick unreadable or not at 44.1 kHz";
        const float strokePeak = peakOver (sig, 0, sig.size());
        const int second = stroke + ms (c.afterMs);
        if (c.isStroke)
        {
            addDampedKick (sig, c.layer, second - (stroke - ms (100)), dbToGain (-c.belowDb));
        }
        else
        {
            // A 3.5 kHz click dying within a millisecond, about twice the level of the kick's last few
            // milliseconds before it.
            const float clickPeak = strokePeak * dbToGain (-c.belowDb);
            const float before = peakOver (sig, second - ms (5), second);
            ASSERT_GT (clickPeak / before, 1.6f);
            ASSERT_LT (clickPeak / before, 2.6f);
            for (int i = 0; i < ms (3); ++i)
                sig.samples[(size_t)(second + i)] +=
                    clickPeak *
                    (float)(std::exp (-i / (0.0004 * rate)) * std::cos (2.0 * M_PI * 3500.0 * i / rate));
        }
        sig.extendTo (sig.size() + ms (600));

        Rig rig (1);
        rig.play (sig);
        ASSERT_EQ (rig.takeCount(), c.takes) << c.name;
        juce::int64 lastOnset = -1;
        for (int r = 0; r < c.takes; ++r)
            lastOnset = std::max (lastOnset, rig.engine.getSlotOnsetFrame (r / 2, r % 2));
        EXPECT_GE (lastOnset, (c.takes == 1 ? stroke : second) - ms (12)) << c.name;
        EXPECT_LE (lastOnset, c.takes == 1 ? stroke : second) << c.name;
    }
}

TEST (DetectorTail, CymbalRingingPastTheLimitGivesNoTakeOfItsTail)
{
    // A loud ride whose wash is still swelling around the start threshold when the take is cut at 5 s.
    // Another stroke over that wash is a new hit all the same, even right after the cut.
    const int stroke = ms (100), cut = stroke - ms (5) + ms (5000);
    for (const double strokeAfterCutMs : {-1.0, 20.0, 800.0})
    {
        Signal sig (ms (100));
        addWash (sig, stroke, 0.95f, 1400.0, 9000.0, 0.4, 3);
        ASSERT_GT (peakOver (sig, cut, cut + ms (500)), 0.02f) << "the wash must still start takes";
        const bool secondStroke = strokeAfterCutMs >= 0.0;
        const int second = cut + ms (strokeAfterCutMs);
        if (secondStroke)
            sig.noiseHit (second, 0.7f, 300.0, 2500.0, 4);
        sig.extendTo (sig.size() + ms (600));

        Rig rig (1);
        rig.play (sig);
        ASSERT_EQ (rig.takeCount(), secondStroke ? 2 : 1) << strokeAfterCutMs;
        EXPECT_EQ (rig.engine.getSlotOnsetFrame (0, secondStroke ? 1 : 0), stroke - ms (4));
        if (secondStroke)
        {
            const auto onset = rig.engine.getSlotOnsetFrame (0, 0);
            EXPECT_GE (onset, second - ms (12)) << strokeAfterCutMs;
            EXPECT_LE (onset, second) << strokeAfterCutMs;
        }

        // Nothing of the wash was kept back either: a hit after it is taken.
        const int takesBefore = rig.takeCount();
        Signal hit (ms (10));
        hit.sineHit (ms (10), 0.5f, 180.0, 20.0, 300.0);
        hit.extendTo (ms (900));
        rig.play (hit);
        EXPECT_EQ (rig.takeCount(), takesBefore + 1) << strokeAfterCutMs;
    }
}

TEST (DetectorTail, CleanDecayIsNotCutShortByThePreviousRing)
{
    // Open hi-hats 4.5 s apart on a clean recording: a noisy wash and a slowly dying 3.1 kHz ring 42 dB
    // below it. Each ring is still sounding, below -50 dBFS, when the next stroke comes; it is no noise
    // floor, and every take must last until its stroke has stayed below -50 dBFS for 350 ms.
    Rig rig (1);
    Signal sig (ms (200));
    std::vector<int> strokes;
    const float levels[] = {0.6f, 0.5f, 0.7f};
    unsigned seed = 1;
    for (float level : levels)
    {
        const int at = sig.size();
        strokes.push_back (at);
        sig.noiseHit (at, level, 150.0, 1500.0, seed++);
        sig.sineHit (at, level * dbToGain (-42.0), 3100.0, 5000.0, 4500.0);
        sig.extendTo (at + ms (4500));
    }
    strokes.push_back (sig.size());
    sig.extendTo (sig.size() + ms (1000));

    rig.blockSize = 32;
    const auto ends = rig.playNotingEnds (sig);
    ASSERT_EQ (rig.takeCount(), 3);
    ASSERT_EQ (ends.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        int lastLoud = strokes[k];
        for (int i = strokes[k]; i < strokes[k + 1]; ++i)
            if (std::abs (sig.samples[(size_t)i]) >= 0.0032f)
                lastLoud = i;
        ASSERT_LT (lastLoud + ms (350), strokes[k + 1]) << "the stroke must fall silent before the next";
        EXPECT_GE (ends[k], lastLoud + ms (350))
            << "stroke " << k << " ended " << (lastLoud + ms (350) - ends[k]) / rate << " s early";
    }
}

TEST (DetectorTail, StrokeOverAHeldWashSplitsWhenItsLevelAndBrightnessRiseEnough)
{
    if (!drumKit::folder().isDirectory())
        VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");

    // A crash's wash 1.5 s after its stroke, where it has held its level for far longer than 200 ms, and on
    // it a soft splash: no single frame jumps to twice what came just before, so the stroke's rise decides,
    // measured from the frame where it first stands out of the wash (35% above the wash's loudest in the
    // 60 ms before): its mean level times the RMS of its first differences over the next 5 ms, against the
    // wash's own from 50 to 3 ms before. A tenth below 4.4 times is taken for the wash swelling, a tenth
    // above for a stroke, though neither brings three times the energy of the 12 ms before it. (Over a
    // drum's decay a stroke needs only 1.3 times that energy, so the first case also fails if the wash is
    // not recognised as one.)
    const auto wash = kitStroke ("Crash-Med");
    const auto stroke = kitStroke ("Splash-Med");
    ASSERT_FALSE (wash.empty() || stroke.empty());

    const int washAt = ms (200), strokeAt = washAt + ms (1500);
    const auto withStroke = [&] (float gain)
    {
        Signal sig (washAt);
        addAt (sig, washAt, wash, 1.0f);
        addAt (sig, strokeAt, stroke, gain);
        return sig;
    };
    const auto standsOut = [&] (const Signal& sig)
    {
        for (int from = strokeAt; from < strokeAt + ms (4); ++from)
        {
            const float level = std::abs (sig.samples[(size_t)from]);
            const float washPeak = peakOver (sig, from - ms (60), from - ms (3));
            if (level >= 1.35f * washPeak && level - washPeak >= 0.006f)
                return from;
        }
        return -1;
    };
    const auto differenceSquares = [] (const Signal& sig, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += juce::square ((double)sig.samples[(size_t)i] - sig.samples[(size_t)i - 1]);
        return sum / (to - from);
    };
    const auto rise = [&] (const Signal& sig)
    {
        const int from = standsOut (sig);
        if (from < 0)
            return 0.0;
        const int after = from + ms (5), washFrom = from - ms (50), washTo = from - ms (3);
        return meanLevel (sig, from, after) / meanLevel (sig, washFrom, washTo) *
               std::sqrt (differenceSquares (sig, from, after) / differenceSquares (sig, washFrom, washTo));
    };

    for (const auto& [ratio, takes] : {std::pair (4.0, 1), std::pair (4.8, 2)})
    {
        // The stroke's gain for this rise, by bisection (the rise grows with the gain).
        float lo = 0.05f, hi = 0.5f;
        for (int k = 0; k < 30; ++k)
            (rise (withStroke (0.5f * (lo + hi))) < ratio ? lo : hi) = 0.5f * (lo + hi);
        auto sig = withStroke (hi);
        ASSERT_NEAR (rise (sig), ratio, 0.05);
        const int from = standsOut (sig);
        const double energy = meanLevel (sig, from, from + ms (5)) / meanLevel (sig, from - ms (12), from);
        ASSERT_GT (energy, 1.5) << "the plain rule would not take the stroke";
        ASSERT_LT (energy, 3.0) << "three times the energy would take the stroke";
        sig.extendTo (sig.size() + ms (600));

        Rig rig (1);
        rig.play (sig);
        EXPECT_EQ (rig.takeCount(), takes)
            << "a stroke raising level and brightness " << juce::String (ratio, 1) << " times the wash's";
    }
}

namespace
{
// The swells of a soft mallet roll on a cymbal: its sustained wash (two of the kit's ride strokes from 0.3 s
// on, one a channel, resampled to `sampleRate`, their own decay evened out under the rise) under a
// crescendo of `depthDb` over `riseSeconds`, even in dB or quickening towards its peak, then ringing out
// for 1.2 s. Scaled to `peak` over both channels.
struct Swell
{
    double riseSeconds, depthDb;
    bool quickening;
    float peak;
};

std::vector<float> kitWash (const juce::String& name, double sampleRate, int length)
{
    const auto recording = drumKit::read (name);
    if (recording.isEmpty())
        return {};
    const int n = recording.size();
    const auto* channel = recording.audio.getReadPointer (0);
    const int from = drumKit::firstAtLeast (channel, n, 0.02f) + (int)(0.3 * recording.sampleRate);
    const double ratio = recording.sampleRate / sampleRate;
    if (from + (int)(length * ratio) + 8 >= n)
        return {};
    std::vector<float> out ((size_t)length);
    juce::LagrangeInterpolator resampler;
    resampler.process (ratio, channel + from, out.data(), length);
    return out;
}

// Puts the swell at `at` on both channels; returns its peak frame (-1: the kit's rides are too short).
int addSwell (Signal& left, Signal& right, int at, const Swell& swell, double sampleRate)
{
    const int rise = ms (1000.0 * swell.riseSeconds, sampleRate), length = rise + ms (1200.0, sampleRate);
    const int fade = ms (50.0, sampleRate), window = ms (100.0, sampleRate);
    std::vector<float> channels[] = {kitWash ("24Ride-3", sampleRate, length),
                                     kitWash ("24Ride-4", sampleRate, length)};
    float loudest = 0.0f;
    for (auto& wash : channels)
    {
        if (wash.empty())
            return -1;
        // The wash's RMS over 100 ms around each frame of the rise, so that the crescendo is all the rise.
        const auto rmsAround = [&] (int i)
        {
            double sum = 0.0;
            for (int k = std::max (0, i - window / 2); k < std::min (length, i + window / 2); k += 8)
                sum += juce::square ((double)wash[(size_t)k]);
            return std::sqrt (sum / (window / 8));
        };
        const double atPeak = rmsAround (rise);
        for (int i = 0; i < length; ++i)
        {
            double gain = i < length - fade ? 1.0 : (double)(length - i) / fade;
            if (i < rise)
            {
                const double u = (double)i / rise, curve = swell.quickening ? u * u : u;
                gain *= std::pow (10.0, swell.depthDb * (curve - 1.0) / 20.0) * atPeak / rmsAround (i);
            }
            wash[(size_t)i] *= (float)gain;
            loudest = std::max (loudest, std::abs (wash[(size_t)i]));
        }
    }
    for (auto* sig : {&left, &right})
        sig->extendTo (at + length);
    for (int i = 0; i < length; ++i)
    {
        left.samples[(size_t)(at + i)] = channels[0][(size_t)i] * swell.peak / loudest;
        right.samples[(size_t)(at + i)] = channels[1][(size_t)i] * swell.peak / loudest;
    }
    return at + rise;
}
} // namespace

TEST (DetectorTail, CymbalSwellIsOneTakeWithItsLeadInInLoudnessOrder)
{
    if (!drumKit::folder().isDirectory())
        VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");

    // Soft mallet rolls on a ride, rising 40 to 45 dB over 0.25 to 0.8 s with no transient in them, then
    // ringing out, out of loudness order, in stereo at 44.1 and 96 kHz. The fastest rise far faster than a
    // wash wanders by itself, in takes too young for the wash's test: each swell is one take, starting a
    // pre-roll before its first frame at the start threshold, and the grid deals them quietest first.
    const Swell swells[] = {{0.3, 45.0, false, 0.41f}, {0.25, 45.0, true, 0.6f}, {0.5, 40.0, true, 0.2f},
                            {0.8, 45.0, true, 0.3f},   {0.3, 40.0, true, 0.8f},  {0.25, 42.0, false, 0.5f}};
    for (const double sampleRate : {44100.0, 96000.0})
    {
        Signal left (ms (300.0, sampleRate)), right (left.size());
        std::vector<std::pair<float, int>> expected; // each swell's peak and first frame at the threshold
        for (const auto& swell : swells)
        {
            const int at = left.size();
            ASSERT_GT (addSwell (left, right, at, swell, sampleRate), 0);
            int first = at;
            while (std::max (std::abs (left.samples[(size_t)first]),
                             std::abs (right.samples[(size_t)first])) < 0.02f)
                ++first;
            expected.emplace_back (swell.peak, first);
            left.extendTo (left.size() + ms (700.0, sampleRate));
            right.extendTo (left.size());
        }
        std::sort (expected.begin(), expected.end());

        Rig rig (2, sampleRate);
        rig.play (left, right);
        EXPECT_EQ (rig.takeCount(), (int)std::size (swells)) << sampleRate << " Hz";
        if (rig.takeCount() != (int)std::size (swells))
            continue;

        size_t k = 0;
        for (int r = 0; r < rig.engine.getLayers(); ++r)
            for (int c = 0; c < rig.engine.getVariants(); ++c)
            {
                const auto info = rig.engine.getSlotInfo (r, c);
                if (!info.hasTake)
                    continue;
                ASSERT_LT (k, expected.size());
                const auto [peak, first] = expected[k++];
                EXPECT_NEAR (info.peak, peak, 0.01f) << "take " << k << " at " << sampleRate << " Hz";
                const auto leadIn = first - rig.engine.getSlotOnsetFrame (r, c);
                EXPECT_GE (leadIn, ms (4.0, sampleRate) - 1) << "take " << k << " at " << sampleRate << " Hz";
                EXPECT_LE (leadIn, ms (5.0, sampleRate) + 1) << "take " << k << " at " << sampleRate << " Hz";
            }
    }
}

TEST (DetectorTail, RidePatternGivesOneTakePerStroke)
{
    if (!drumKit::folder().isDirectory())
        VANTREEL_MISSING_FIXTURE ("hydrogen-data is not installed");

    // A ride played as in a groove: strokes of every layer 0.3 to 0.6 s apart, each landing on the wash
    // of those before it, which rings on for seconds and swells by itself. Every stroke is a take, and
    // nothing of the wash is.
    std::vector<std::vector<float>> layers;
    for (int layer = 1; layer <= 5; ++layer)
    {
        layers.push_back (kitStroke ("24Ride-" + juce::String (layer)));
        ASSERT_FALSE (layers.back().empty());
    }
    const int order[] = {2, 0, 4, 1, 3, 0, 2, 4, 1, 3};
    const double gapsMs[] = {450, 300, 600, 380, 520, 330, 560, 410, 480};
    Signal sig (ms (200));
    int at = ms (200);
    for (size_t k = 0; k < std::size (order); ++k)
    {
        addAt (sig, at, layers[(size_t)order[k]], 1.0f);
        if (k < std::size (gapsMs))
            at += ms (gapsMs[k]);
    }
    sig.extendTo (sig.size() + ms (600));

    Rig rig (1);
    rig.play (sig);
    EXPECT_EQ (rig.takeCount(), (int)std::size (order));
}
