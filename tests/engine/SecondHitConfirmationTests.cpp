// Whether a weak candidate for a second hit is one, from the frames around it in a ring of its own: a
// lasting rise of energy is, a lone noise peak is not; over a bright ring that has held its level (a
// cymbal's wash) the level must rise with the brightness; a swell that only makes the same sound louder is
// no hit, unless the take is too young to tell. And when a candidate is due.
#include "CaptureRing.h"
#include "DetectorTuning.h"
#include "SecondHitConfirmation.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr double rate = 44100.0;
const double pi = juce::MathConstants<double>::pi;

int ms (double milliseconds)
{
    return (int)std::lround (milliseconds * rate / 1000.0);
}

int splitSearchFrames()
{
    return juce::roundToInt (rate * DetectorTuning::splitSearchSeconds);
}

int confirmFrames()
{
    return juce::roundToInt (rate * DetectorTuning::confirmSeconds);
}

struct Settled
{
    bool confirmed = false, wasSettled = false;
    int settledAt = -1; // frames recorded when it came due
    SecondHitConfirmation::Figures figures;
};

// Records `s` as one take from ring position 0 frame by frame, in the detector's order: a due candidate is
// settled before the frame is looked at, a candidate is marked at the frame about to be recorded, and is
// followed after every frame recorded while it waits.
Settled settle (const std::vector<float>& s, int candidate)
{
    CaptureRing ring;
    ring.prepare (1, (int)s.size() + 1);
    SecondHitConfirmation confirmation;
    confirmation.prepare (rate, splitSearchFrames(), confirmFrames());
    Settled result;
    for (int i = 0; i < (int)s.size(); ++i)
    {
        if (confirmation.isDue (i))
        {
            result.wasSettled = true;
            result.settledAt = i;
            result.confirmed = confirmation.settle (ring, 0);
            EXPECT_FALSE (confirmation.isWaiting());
            result.figures = confirmation.getLastFigures();
            return result;
        }
        if (i == candidate)
        {
            confirmation.mark (ring, 0, i);
            EXPECT_EQ (confirmation.getCandidate(), i);
        }
        *ring.sampleToWrite (0) = s[(size_t)i];
        ring.commitFrame (std::abs (s[(size_t)i]));
        if (confirmation.isWaiting())
            confirmation.follow (ring, 0, i + 1);
    }
    return result;
}

// A sine of `hz` from frame `from` on, its amplitude `level (frame)`, continuous in phase.
template<typename Level>
void addSine (std::vector<float>& s, int from, double hz, Level level)
{
    for (int i = from; i < (int)s.size(); ++i)
        s[(size_t)i] += (float)(level (i) * std::sin (2.0 * pi * hz * i / rate));
}

// Noise low-passed at 800 Hz (bright enough for a cymbal's wash, far duller than white) or white, of RMS `rms
// (frame)`.
template<typename Level>
void addNoise (std::vector<float>& s, int from, bool lowPassed, Level rms, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> normal;
    const double a = std::exp (-2.0 * pi * 800.0 / rate), gain = std::sqrt ((1.0 + a) / (1.0 - a));
    double y = 0.0;
    for (int i = from; i < (int)s.size(); ++i)
    {
        const double x = normal (rng);
        y = a * y + (1.0 - a) * x;
        s[(size_t)i] += (float)(rms (i) * (lowPassed ? y * gain : x));
    }
}

const int washCandidate = ms (300);

// A cymbal's held wash doubling in level at the candidate. It swelled once before, 150 ms back, so its
// last 30 ms are no longer its loudest and the swell's rule stays out of it: the wash's rule decides.
std::vector<float> washDoubling()
{
    std::vector<float> s ((size_t)(washCandidate + ms (20)), 0.0f);
    const int burst = ms (150);
    addNoise (
        s, 0, true,
        [burst] (int i)
        { return i >= washCandidate ? 0.06 : (i >= burst && i < burst + ms (5) ? 0.1 : 0.03); },
        1);
    return s;
}

// A held dull tone doubling at `candidate`: the same sound louder, its level held to the end.
std::vector<float> dullDoubling (int candidate)
{
    std::vector<float> s ((size_t)(candidate + ms (20)), 0.0f);
    addSine (s, 0, 150.0, [candidate] (int i) { return i < candidate ? 0.05 : 0.1; });
    return s;
}
} // namespace

TEST (SecondHitConfirmation, DecidesByTheEnergyAfterAndWhatTheRingBeforeWas)
{
    struct Case
    {
        const char* name;
        int candidate;
        std::vector<float> signal;
        bool confirmed;
    };
    const int c = ms (300), young = ms (30);
    const auto length = (size_t)(c + ms (20));
    const auto decaying = [] (int i) { return 0.3 * std::exp (-i / (rate * 0.030)); };

    std::vector<Case> cases;
    {
        // A tom's ring decaying, and a second stroke on it: lasting energy.
        std::vector<float> s (length, 0.0f);
        addSine (s, 0, 150.0, decaying);
        addSine (s, ms (100), 150.0, [] (int i) { return i < ms (100) ? 0.0 : 0.1; });
        cases.push_back ({"stroke on a decay", ms (100), s, true});
    }
    {
        // The same ring with one noise peak: no lasting energy.
        std::vector<float> s (length, 0.0f);
        addSine (s, 0, 150.0, decaying);
        s[(size_t)ms (100)] += 0.1f;
        cases.push_back ({"noise peak on a decay", ms (100), s, false});
    }
    // A swell: a held dull tone doubling, no louder peak before it; the same in a take too young to hold
    // the past that tells a swell.
    cases.push_back ({"swell", c, dullDoubling (c), false});
    cases.push_back ({"swell in a young take", young, dullDoubling (young), true});
    // A wash doubling: twice the energy, but level times brightness rises under what the wash's test asks.
    cases.push_back ({"wash doubling", washCandidate, washDoubling(), false});
    {
        // A stroke on a wash brings white noise: far brighter and louder.
        std::vector<float> t (length, 0.0f);
        addNoise (
            t, 0, true, [] (int) { return 0.03; }, 1);
        addNoise (
            t, c, false, [] (int) { return 0.1; }, 2);
        cases.push_back ({"stroke on a wash", c, t, true});
    }

    for (const auto& k : cases)
    {
        const auto r = settle (k.signal, k.candidate);
        ASSERT_TRUE (r.wasSettled) << k.name;
        EXPECT_EQ (r.settledAt, k.candidate + confirmFrames()) << k.name;
        EXPECT_EQ (r.confirmed, k.confirmed) << k.name;
        EXPECT_EQ (r.figures.confirmed, k.confirmed) << k.name;
        EXPECT_EQ (r.figures.settled, 1) << k.name;
    }
}

// Which rule turned a candidate down shows in its figures, which the tools that measure the margins read.
TEST (SecondHitConfirmation, FiguresTellWhichRuleDecided)
{
    const auto w = settle (washDoubling(), washCandidate).figures;
    EXPECT_TRUE (w.bright);
    EXPECT_TRUE (w.overAWash);
    EXPECT_GT (w.heldRatio, DetectorTuning::washHeldRatio);
    EXPECT_GT (w.rise, 3.0);
    EXPECT_LT (w.rise, DetectorTuning::washRiseRatio);
    EXPECT_GT (w.energyRatio, DetectorTuning::confirmEnergyRatio);
    EXPECT_FALSE (w.swell);

    const int c = ms (300);
    const auto s = settle (dullDoubling (c), c).figures;
    EXPECT_FALSE (s.bright);
    EXPECT_FALSE (s.overAWash);
    EXPECT_EQ (s.rise, -1.0);
    EXPECT_TRUE (s.swell);
    EXPECT_GE (s.heldAtPeak, DetectorTuning::swellHeldRatio);
    EXPECT_LT (s.brightening, DetectorTuning::swellBrightnessRatio);
    EXPECT_GT (s.energyRatio, DetectorTuning::confirmEnergyRatio);
}

// A candidate at the take's first frame has nothing before it to be measured against: it is no hit, and
// counts as nothing settled.
TEST (SecondHitConfirmation, ACandidateWithNothingBeforeItIsNoHit)
{
    std::vector<float> s ((size_t)ms (20), 0.0f);
    addSine (s, 0, 150.0, [] (int) { return 0.3; });
    const auto r = settle (s, 0);
    ASSERT_TRUE (r.wasSettled);
    EXPECT_FALSE (r.confirmed);
    EXPECT_EQ (r.figures.settled, 0);
}
