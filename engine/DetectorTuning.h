#pragma once

// Every tuning constant of the hit detector, its followers and the take finisher, in one place. Levels are
// linear frame levels (the largest absolute sample of a frame, 1.0 = full scale); times are in seconds or
// milliseconds and become frame counts at the device's rate. The figures were measured on synthetic hits,
// on the velocity layers of Debian's drum kits (clean and over -55 dBFS noise), on long cymbals slowed down
// and on busy drumming; a change to any of them must leave `bench/identity/compare.sh` at 0 differences or
// explain every file it changes.
namespace DetectorTuning
{
//==============================================================================
// Starting and ending a take.

// A frame this loud starts a take (-34 dBFS): above every noise floor measured, below the softest stroke.
constexpr float startThreshold = 0.02f;
// The frames kept before the one that started a take, so that its attack is whole.
constexpr double preRollSeconds = 0.005;
// The longest take; a sound still going on is cut there and followed as a tail.
constexpr double maxTakeSeconds = 5.0;
// A take ends after this long below the silence level (or sunk into the noise floor).
constexpr double endSilenceSeconds = 0.35;
// Recordings this short or shorter are clicks, not takes.
constexpr double minTakeSeconds = 0.03;
// Below it a frame counts as silent (about -50 dBFS).
constexpr float silenceLevel = 0.0032f;

//==============================================================================
// A second hit inside a take.

// Below it a frame counts as quiet; this long a quiet gap re-arms a plain start-threshold split there.
constexpr float quietThreshold = 0.012f;
constexpr double rearmQuietSeconds = 0.01;
// A jump is a frame this many times the envelope (or the level 3 to 60 ms back) and this much above it.
constexpr float jumpRatio = 1.35f;
constexpr float jumpMinRise = 0.006f;
// The envelope a jump is measured against falls with this time constant.
constexpr double envelopeSeconds = 0.012;
// The level "a few milliseconds back": whole chunks of this length, from `earlierFromChunks` up to
// `earlierToChunks` chunks ago.
constexpr double chunkSeconds = 0.001;
constexpr int earlierFromChunks = 60;
constexpr int earlierToChunks = 3;
// A candidate this far above everything in the last `splitSearchSeconds` is taken at once; noise peaks in
// a ringing decay never get there. Weaker candidates must show a lasting rise in level.
constexpr float strongJumpRatio = 2.0f;
// How far back the cut before a second hit is searched for, and how far the mean level before a weak
// candidate reaches.
constexpr double splitSearchSeconds = 0.012;
// A weak candidate waits this long; the mean level after it must then be this many times the mean before.
constexpr double confirmSeconds = 0.005;
constexpr float confirmEnergyRatio = 1.3f;
// The cut goes to the frame whose neighbourhood (the loudest level within this much either side) is
// quietest.
constexpr double quietNeighbourhoodSeconds = 0.00035;
// A hit whose take has counted every frame as silent (the end rule's verdict) for this long before its
// pre-roll lands on nothing audible: it gets the whole pre-roll, as out of silence, and the old take ends
// just before it. Half a period of 25 Hz, so that a low ring still above -50 dBFS is not taken for faded
// near a zero crossing (measured on Debian's kits: such stretches last 5 ms in the median sample, 16 ms
// at the 90th percentile of 834; longer ones are beats dipping below -50 dBFS, faded at that moment).
constexpr double fadedRingSeconds = 0.02;

// A loud hit's own rattle or buzz can rise above everything in its last few milliseconds: a kick's beater
// rattling 130 ms after the stroke, 25 dB below it, is still twice what the drum did just before. So a
// second hit must also come within 6 dB (`peakDecayRatio`) of the take's own peak, falling at a fixed
// `peakDecayDbPerSecond` since it was made (19 dB down 130 ms on, 26 dB down 200 ms on).
constexpr float peakDecayRatio = 0.5f;
constexpr double peakDecayDbPerSecond = 100.0;
// Frames of the take's decaying peak caught up per recorded frame after a split, whose first frames were
// recorded before it: enough to be caught up well before the retrigger time lets a second hit count.
constexpr int peakCatchUpPerFrame = 8;

//==============================================================================
// The wash of a cymbal swells by itself: over a few milliseconds its level wanders up by as much as three
// times what it was, while a soft stroke landing on it may bring less. What the stroke brings and the swell
// mostly lacks is brightness along with the level. Over a ring as bright as a wash (the RMS of its first
// differences at least what a sine of `washBrightnessHz` has against its RMS; a tom's ring is far below)
// that has held its level like one (its last milliseconds within 3 dB, `washHeldRatio`, of its level
// `washHeldMs` before, where a drum's hissy decay has long fallen away) a candidate must raise its mean
// level times the RMS of its first differences over the 5 ms after it `washRiseRatio` times above the
// ring's own. Measured with research/wash-margin.py on every cymbal, bell and open hi-hat of Debian's kits,
// at their own speed and slowed to half, clean and over noise, with soft strokes dropped onto their wash
// and onto snares' and hi-hats' decays. The held ratios overlap (swells 0.45-3.5, soft strokes over a decay
// from 0.03 up) and no threshold of them has a margin: 0.7 only says where the rise is asked for.
constexpr double washBrightnessHz = 280.0;
constexpr float washHeldRatio = 0.7f;
constexpr double washHeldMs = 200.0;
// The ring's own level and brightness: from 50 ms up to 3 ms before the candidate, where a stroke's rise
// may already begin (40 to 60 ms measured about as well; 100 ms reaches back into a decay's louder past).
// The rise is measured over the same 5 ms as the energy: 10 ms did no better once the threshold clears
// every swell.
constexpr double washReferenceSeconds = 0.050;
constexpr double washReferenceGapSeconds = 0.003;
// Swells rose 4.23 times at most (GMRockKit's 24Ride slowed to half), soft strokes dropped onto a wash 2.29
// times at least and strokes over a held decay 3.58. Just above every swell measured, 4.4 takes 867 of 1176
// strokes dropped onto a wash at 1.5 to 8 times its level, where 3 times the energy took 587.
constexpr double washRiseRatio = 4.4;

//==============================================================================
// A soft mallet roll swells a cymbal's wash by 40 dB and more within a fraction of a second: its level
// rises faster than any wash wanders, so a weak candidate in that rise brings the energy a stroke does,
// while its take is too young for the wash's test. What the swell lacks is an attack: its take has been
// rising all along. A candidate is taken for a swell when the loudest of the take from 30 up to 10 ms
// before it is at least `swellHeldRatio` of the take's loudest before that (it has not fallen from a
// peak of its own, as every ring after a stroke has), and its 5 ms brighten less than
// `swellBrightnessRatio` times against the 50 to 3 ms before it (the RMS of the first differences against
// the RMS): a swell only makes the same sound louder. Measured with research/swell-margin.py on every cymbal's
// wash of Debian's kits under crescendos of 40 and 45 dB over 0.25 to 0.8 s, at their own speed and
// slowed to half, against strokes over a held wash, a hissy decay, a tom's ring and flams: swells held
// 0.77 at least, strokes 0.70 at most but for one (a tom whose loudest comes 40 ms after its onset,
// struck again 75 ms on, 0.89), and that one brightened 3.72 times where no swell brightened more than
// 1.43 times. A take younger than `swellFromSeconds` plus `swellToSeconds` holds no past to tell from.
constexpr double swellFromSeconds = 0.030;
constexpr double swellToSeconds = 0.010;
constexpr float swellHeldRatio = 0.74f;
constexpr double swellBrightnessRatio = 2.3;

//==============================================================================
// The noise floor between takes, so that a take on a noisy input ends once its decay has sunk into it.

// A smoothed frame level of noise at about -64 dBFS RMS: below it the input counts as clean.
constexpr float noisyFloor = 0.0005f;
// A decay within 6 dB of the floor counts as sunk into it.
constexpr float floorMargin = 2.0f;
// Time constants of the smoothed level, and of the floor falling towards it (rising a quarter as fast, so
// that the floor settles near a low percentile of the level rather than its minimum).
constexpr double floorSmoothSeconds = 0.005;
constexpr double floorFallSeconds = 0.05;
constexpr float floorRiseShare = 0.25f;
// The background heard before the floor counts.
constexpr double floorWarmupSeconds = 0.02;

//==============================================================================
// Cutting a finished recording into a take.

// The take starts `leadInSeconds` before its first frame at `startShare` of its peak (at least
// `startFloor`), and ends `tailSeconds` after its last frame at `endShare` of its peak (at least
// `endFloor`), faded out over its last `fadeSeconds`.
constexpr float startShare = 0.018f;
constexpr float startFloor = 0.0018f;
constexpr float endShare = 0.006f;
constexpr float endFloor = 0.001f;
constexpr double leadInSeconds = 0.004;
constexpr double tailSeconds = 0.08;
constexpr double fadeSeconds = 0.002;
// A take whose faded peak stays below this (-44 dBFS) is no hit.
constexpr float minTakePeak = 0.006f;
} // namespace DetectorTuning
