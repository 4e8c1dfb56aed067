#include "CaptureEngine.h"

namespace
{
inline void raiseAtomicMax (std::atomic<float>& target, float value) noexcept
{
    float current = target.load();
    while (value > current && !target.compare_exchange_weak (current, value))
    {
    }
}

// Copying and measuring a take costs about 1.3 ns per sample of one channel whatever the rate (the RMS sum
// is one long chain of additions). At 44.1 kHz this share is about 6 % of the device period: a 5 s stereo
// take is ready at the end of the 512-frame block in which it ends. The share shrinks with the square of
// the rate, since at high rates a block's period is short against the fixed costs of detecting hits in it:
// at 192 kHz it is under 2 %, and a 5 s take is ready about 0.2 s after it ends. It is counted per frame of
// the device's block, not of each call: hosts that split a period into shorter calls still make them within
// that period.
juce::int64 measureBudgetPerBlock (double rate, int maximumBlockFrames)
{
    const double perFrame = 4.6e7 / rate * (44100.0 / rate);
    return (juce::int64)std::max (1, maximumBlockFrames) * std::max (8, juce::roundToInt (perFrame));
}
} // namespace

// Looks for a take to move often enough that the next take rarely waits for the spare (the ring would keep
// it for seconds), and rarely enough to cost nothing worth measuring while idle.
class CaptureEngine::BackgroundMover : private juce::Thread
{
public:
    explicit BackgroundMover (TakeStore& s)
        : juce::Thread ("take mover")
        , store (s)
    {
        startThread (juce::Thread::Priority::normal);
    }
    ~BackgroundMover() override { stopThread (5000); }

private:
    static constexpr int pollMs = 5;

    void run() override
    {
        while (!threadShouldExit())
        {
            store.moveShownTakes();
            wait (pollMs);
        }
    }

    TakeStore& store;
};

CaptureEngine::CaptureEngine (GridLimits::Shape shape, TakeMoving moving)
    : store (listening, shape)
{
    // Whether or not a window is open: the next take needs the spare back.
    if (moving == TakeMoving::byWorker)
        backgroundMover = std::make_unique<BackgroundMover> (store);
}

// The mover goes first: it uses the store.
CaptureEngine::~CaptureEngine()
{
    backgroundMover.reset();
}

void CaptureEngine::settleTakesBetweenBlocks()
{
    if (prepared)
        store.settlePending (detector.getRing());
}

//==============================================================================
void CaptureEngine::prepare (double newSampleRate, int numInputChannels, int maximumBlockFrames)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // Takes that ended before the restart are still in the capture ring, which is about to be made again:
    // finish them now so that none is lost. They are shown at the next block.
    if (prepared)
        store.finishPendingNow (detector.getRing());

    sampleRate = rate;
    const int channels = juce::jlimit (1, HitDetector::maxChannels, numInputChannels);
    updateRetriggerFrames (rate);
    detector.prepare (rate, channels, retriggerFrames.load(), detectionChannels.load());
    inputFramePosition = 0;
    copyPace.samplesPerBlock = (int)std::min<juce::int64> (std::numeric_limits<int>::max(),
                                                           measureBudgetPerBlock (rate, maximumBlockFrames));
    copyPace.blockFrames = std::max (1, maximumBlockFrames);
    copyPace.preRollFrames = detector.getPreRollSamples();
    // Takes start no closer than the shortest retrigger time (see the ring's reach below).
    copyPace.startSpacingFrames = std::max (1, juce::roundToInt (GridLimits::minRetriggerMs * rate / 1000.0));
    store.prepare (channels, detector.getMaxTakeSamples());

    resetRequested = false;
    recordingFlag = false;
    prepared = true;
}

void CaptureEngine::release()
{
    detector.reset();
    recordingFlag = false;
}

void CaptureEngine::updateRetriggerFrames (double rate) noexcept
{
    const int ms = GridLimits::clampRetriggerMs (retriggerMs.load());
    retriggerFrames = std::max (1, juce::roundToInt (ms * rate / 1000.0));
}

//==============================================================================
void CaptureEngine::process (juce::AudioBuffer<float>& buffer, int numInputs,
                             int numOutputs) noexcept VANTREEL_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    if (prepared)
    {
        serveResetRequest();
        store.dropStalePending();
        store.publishPending();

        // A block records at most its frames plus a pre-roll per 20 ms of them. The ring holds two take
        // lengths and pending takes are measured far faster than real time, so only a take that waited
        // for the spare until it could no longer be copied in time is refused; this is what makes
        // overwriting a take that is still being copied impossible rather than merely unlikely.
        const auto& ring = detector.getRing();
        store.keepPendingBefore (
            ring, ring.getWritePosition() + 2 * (juce::int64)numSamples + detector.getPreRollSamples(),
            copyPace);

        float blockPeak = 0.0f;
        if (listening.load())
            detector.processListening (buffer, numInputs, numSamples, inputFramePosition, blockPeak);
        else
            detector.processNotListening (buffer, numInputs, numSamples, blockPeak);
        raiseAtomicMax (inputPeak, blockPeak);

        // A share of every block goes to copying and measuring finished takes, so a long take costs the
        // same small fraction of each period until it is ready.
        store.measurePending (ring, copyPace.samplesPerBlock);
        store.publishPending();
    }

    inputFramePosition += numSamples;
    recordingFlag = detector.isRecording();

    player.mixInto (buffer, numOutputs, numSamples);
}

void CaptureEngine::serveResetRequest() noexcept
{
    if (!resetRequested.exchange (false))
        return;

    // CLEAR (or STOP and LISTEN again) while a take records and the input goes on: the sound being taken
    // is not taken, and its remains are no new hit.
    if (listening.load() && detector.isRecording())
        detector.followAsTail();
    else
        detector.reset();
}

void CaptureEngine::recordingEnded (juce::int64 ringStart, int length, juce::int64 firstInputFrame,
                                    int token) noexcept
{
    // A reset (STOP, CLEAR) since the recording began: it belongs to nobody, even if it ended before the
    // audio thread got round to the reset.
    if (token != resetCount.load())
        return;
    if (length <= detector.getMinTakeSamples())
        return;

    TakeFinisher::Cut cut;
    const auto& ring = detector.getRing();
    if (!TakeFinisher::decide (ring, ringStart, length, detector.getSampleRate(), cut))
        return;

    store.addPending (cut, ring.getNumChannels(), firstInputFrame + (cut.from - ringStart),
                      detector.getSampleRate());
}

//==============================================================================
void CaptureEngine::setListening (bool on)
{
    if (!store.armListening (on))
        resetDetector();
}

int CaptureEngine::setRetriggerMs (int ms)
{
    const int clamped = GridLimits::clampRetriggerMs (ms);
    retriggerMs = clamped;
    updateRetriggerFrames (sampleRate.load());
    detector.setRetriggerFrames (retriggerFrames.load());
    return clamped;
}

void CaptureEngine::setGridSize (int layers, int variants)
{
    const std::lock_guard<std::mutex> messageSide (messageSideLock);
    store.setGridSize (layers, variants);
}

void CaptureEngine::clearAllTakes()
{
    const std::lock_guard<std::mutex> messageSide (messageSideLock);
    store.clear();
    lastAuditionedSequence = -1;
    player.stop();
    resetDetector();
}

void CaptureEngine::resetDetector()
{
    ++resetCount;
    resetRequested = true;
}

std::vector<Take> CaptureEngine::listShownTakes()
{
    // Whoever looks at the takes frees the spare at once rather than at the worker's next look.
    store.moveShownTakes();
    return store.listShownTakes();
}

CaptureEngine::CaptureStatus CaptureEngine::getStatus()
{
    store.moveShownTakes(); // as in listShownTakes
    CaptureStatus s;
    const auto counts = store.getCounts();
    s.takeCount = counts.takeCount;
    s.filledSlots = counts.filledSlots;
    s.full = counts.full;
    s.droppedTakes = counts.droppedTakes;
    s.lateTakes = counts.lateTakes;
    s.layers = store.getLayers();
    s.variants = store.getVariants();
    s.capacity = s.layers * s.variants;
    s.listening = listening.load();

    const float peak = inputPeak.exchange (0.0f);
    s.inputLevelDb = peak > 1.0e-9f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return s;
}

CaptureEngine::SlotInfo CaptureEngine::getSlotInfo (int layer, int variant)
{
    SlotInfo info;
    if (layer < 0 || variant < 0 || layer >= store.getLayers() || variant >= store.getVariants())
        return info;

    info.valid = true;
    const auto summary = store.getSlotSummary (layer, variant);
    if (!summary.hasTake)
        return info;

    info.hasTake = true;
    info.peak = summary.peak;
    info.rms = summary.rms;
    info.sampleRate = summary.sampleRate;
    info.numSamples = summary.numSamples;
    info.lengthSeconds = summary.sampleRate > 0.0 ? summary.numSamples / summary.sampleRate : 0.0;
    return info;
}

void CaptureEngine::auditionSlot (int layer, int variant)
{
    const std::lock_guard<std::mutex> messageSide (messageSideLock);
    store.readShownTake (layer, variant,
                         [this] (const Take& take)
                         {
                             player.play (take.audio);
                             lastAuditionedSequence = take.sequence;
                         });
}

bool CaptureEngine::deleteLastAuditionedTake()
{
    const std::lock_guard<std::mutex> messageSide (messageSideLock);
    if (lastAuditionedSequence < 0 || !store.deleteTake (lastAuditionedSequence))
        return false;
    // Once gone it stays gone: a second press must not delete whatever took its cell.
    lastAuditionedSequence = -1;
    player.stop();
    return true;
}

void CaptureEngine::replaceTakes (std::vector<Take>&& takes)
{
    const std::lock_guard<std::mutex> messageSide (messageSideLock);
    store.replaceTakes (std::move (takes));
    lastAuditionedSequence = -1;
    player.stop();
    resetDetector();
}

bool CaptureEngine::undoDelete()
{
    const std::lock_guard<std::mutex> messageSide (messageSideLock);
    return store.restoreDeletedTake();
}

TakeExporter::Result CaptureEngine::saveTakes (const juce::File& folder, const juce::String& baseName,
                                               const KitFormats::Options& mapping,
                                               const juce::Array<TakeExporter::ChannelGroup>& splitByMic,
                                               int writers)
{
    const std::lock_guard<std::mutex> messageSide (messageSideLock);
    return TakeExporter::save (store, folder, baseName, sampleRate.load(), mapping, splitByMic, writers);
}
