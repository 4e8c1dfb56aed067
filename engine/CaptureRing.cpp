#include "CaptureRing.h"

namespace
{
constexpr juce::int64 fineSize = juce::int64 (1) << CaptureRing::fineShift;
constexpr juce::int64 coarseSize = juce::int64 (1) << CaptureRing::coarseShift;
constexpr juce::int64 broadSize = juce::int64 (1) << CaptureRing::broadShift;
} // namespace

void CaptureRing::prepare (int newNumChannels, int minimumFrames, juce::uint32 newLevelMask)
{
    newNumChannels = juce::jlimit (1, maxChannels, newNumChannels);
    const auto ringMask =
        newNumChannels == maxChannels ? ~juce::uint32 (0) : (juce::uint32 (1) << newNumChannels) - 1;
    levelMask = (newLevelMask & ringMask) == 0 ? ringMask : newLevelMask & ringMask;
    numLevelChannels = 0;
    for (int c = 0; c < newNumChannels; ++c)
        if ((levelMask >> c) & 1)
            levelChannels[(size_t)numLevelChannels++] = c;

    juce::int64 size = broadSize;
    while (size < minimumFrames)
        size *= 2;

    writePosition = 0;
    if (const auto reach = size / 32; keepsFrameEnergies() && energiesMask != reach - 1)
    {
        // Written, not calloc'ed: a page the system has not handed over yet would fault on the audio thread.
        energies.allocate ((size_t)reach, false);
        differenceEnergies.allocate ((size_t)reach, false);
        std::fill (energies.get(), energies.get() + reach, 0.0f);
        std::fill (differenceEnergies.get(), differenceEnergies.get() + reach, 0.0f);
        energiesMask = reach - 1;
    }
    if (size == capacity && newNumChannels == numChannels)
        return; // block maxima start afresh with each block, so nothing needs clearing

    numChannels = newNumChannels;
    capacity = size;
    mask = size - 1;
    fineMask = (size >> fineShift) - 1;
    coarseMask = (size >> coarseShift) - 1;
    broadMask = (size >> broadShift) - 1;

    // Everything is written once here, so that the audio thread never meets a page the system has not
    // given it yet (a fresh allocation is only reserved, and each first touch costs a page fault).
    // A frame is written to every channel at once. Channels a power of two apart would all fall into the
    // same cache set, and with many mics each frame would evict the one before (32 channels cost five
    // times 16); a line of padding per channel spreads them.
    constexpr int channelPadding = 16;
    audio.setSize (numChannels, (int)size + channelPadding);
    channelData.allocate ((size_t)numChannels, false);
    for (int c = 0; c < numChannels; ++c)
    {
        channelData[c] = audio.getWritePointer (c);
        juce::FloatVectorOperations::clear (channelData[c], (int)size);
    }
    levels.allocate ((size_t)size, false);
    fine.allocate ((size_t)(size >> fineShift), false);
    coarse.allocate ((size_t)(size >> coarseShift), false);
    broad.allocate ((size_t)(size >> broadShift), false);
    std::fill (broad.get(), broad.get() + (size >> broadShift), 0.0f);
    std::fill (levels.get(), levels.get() + size, 0.0f);
    std::fill (fine.get(), fine.get() + (size >> fineShift), 0.0f);
    std::fill (coarse.get(), coarse.get() + (size >> coarseShift), 0.0f);
}

namespace
{
// The share of `K` level channels (the next in sumEnergies' order) of each frame's energies over `n` frames
// whose samples are `now[k]` (the frame before the first being `before[k]`): the first level channel starts
// the sums, each next one adds to them, in the order sumEnergies (position) takes them. A few channels a
// pass: each sum is read and written once per pass, not once per channel, and comes out to the bit as
// channel by channel.
template<int K, bool firstChannels>
void addEnergies (const float* const* now, const float* before, float* __restrict squares,
                  float* __restrict differences, int n) noexcept
{
    if (n <= 0)
        return;
    {
        float s = firstChannels ? 0.0f : squares[0], d = firstChannels ? 0.0f : differences[0];
        for (int k = 0; k < K; ++k)
        {
            const float v = now[k][0], e = v - before[k];
            s += v * v;
            d += e * e;
        }
        squares[0] = s;
        differences[0] = d;
    }
    const float* __restrict in[(size_t)K];
    for (int k = 0; k < K; ++k)
        in[k] = now[k];
    for (int i = 1; i < n; ++i)
    {
        float s = firstChannels ? 0.0f : squares[i], d = firstChannels ? 0.0f : differences[i];
        for (int k = 0; k < K; ++k)
        {
            const float v = in[k][i], e = v - in[k][i - 1];
            s += v * v;
            d += e * e;
        }
        squares[i] = s;
        differences[i] = d;
    }
}

template<bool firstChannels>
void addEnergiesOf (int k, const float* const* now, const float* before, float* squares, float* differences,
                    int n) noexcept
{
    switch (k)
    {
        case 1:
            addEnergies<1, firstChannels> (now, before, squares, differences, n);
            break;
        case 2:
            addEnergies<2, firstChannels> (now, before, squares, differences, n);
            break;
        case 3:
            addEnergies<3, firstChannels> (now, before, squares, differences, n);
            break;
        default:
            addEnergies<4, firstChannels> (now, before, squares, differences, n);
            break;
    }
}
} // namespace

void CaptureRing::storeSamples (juce::int64 from, int count, const juce::AudioBuffer<float>& buffer,
                                int numInputs, int startSample) noexcept
{
    jassert (from + count <= writePosition);
    const bool withEnergies = keepsFrameEnergies();
    // Stretches where neither the samples nor the energies wrap; in each, every channel's samples are
    // stored, then the level channels' energies summed a few channels at a time.
    for (int done = 0; done < count;)
    {
        const auto position = from + done;
        const auto s = position & mask, e = position & energiesMask;
        int n = (int)std::min<juce::int64> (count - done, capacity - s);
        if (withEnergies)
            n = (int)std::min<juce::int64> (n, energiesMask + 1 - e);
        for (int c = 0; c < numChannels; ++c)
        {
            float* const out = channelData[c] + s;
            if (c >= numInputs)
                std::fill (out, out + n, 0.0f);
            else
            {
                // The same as std::isfinite, in a form the compiler turns into vector code.
                const float* const in = buffer.getReadPointer (c, startSample + done);
                for (int i = 0; i < n; ++i)
                    out[i] = std::abs (in[i]) <= std::numeric_limits<float>::max() ? in[i] : 0.0f;
            }
        }
        if (withEnergies)
            for (int k = 0; k < numLevelChannels; k += 4)
            {
                const int group = std::min (4, numLevelChannels - k);
                const float* now[4];
                float before[4];
                for (int j = 0; j < group; ++j)
                {
                    const int c = levelChannels[(size_t)(k + j)];
                    now[j] = channelData[c] + s;
                    before[j] = channelData[c][(position - 1) & mask];
                }
                auto* const squares = energies.get() + e;
                auto* const differences = differenceEnergies.get() + e;
                if (k == 0)
                    addEnergiesOf<true> (group, now, before, squares, differences, n);
                else
                    addEnergiesOf<false> (group, now, before, squares, differences, n);
            }
        done += n;
    }
}

void CaptureRing::commitLevelsAhead (const float* frameLevels, int count) noexcept
{
    if (count <= 0)
        return;
    const auto from = writePosition, to = from + count;
    const auto start = from & mask;
    const int first = (int)std::min<juce::int64> (count, capacity - start);
    std::copy (frameLevels, frameLevels + first, levels.get() + start);
    std::copy (frameLevels + first, frameLevels + count, levels.get());

    // Each block's maximum over its frames so far: afresh if the block starts in the run, else with what
    // it had. A block's frames so far are those of the blocks below it in it, each of them as far as written.
    auto update =
        [] (float* maxima, juce::int64 maximaMask, int shift, juce::int64 a, juce::int64 b, auto&& maxOver)
    {
        const juce::int64 size = juce::int64 (1) << shift;
        for (auto p = a; p < b;)
        {
            const auto blockEnd = std::min (b, (p & ~(size - 1)) + size);
            const float m = maxOver (p, blockEnd);
            float& slot = maxima[(size_t)((p >> shift) & maximaMask)];
            slot = (p & (size - 1)) == 0 ? m : std::max (slot, m);
            p = blockEnd;
        }
    };
    update (fine.get(), fineMask, fineShift, from, to,
            [&] (juce::int64 a, juce::int64 b)
            {
                float m = frameLevels[a - from];
                for (auto p = a + 1; p < b; ++p)
                    m = std::max (m, frameLevels[p - from]);
                return m;
            });
    update (coarse.get(), coarseMask, coarseShift, from, to,
            [&] (juce::int64 a, juce::int64 b)
            {
                float m = fineMax (a >> fineShift);
                for (auto block = (a >> fineShift) + 1; block <= (b - 1) >> fineShift; ++block)
                    m = std::max (m, fineMax (block));
                return m;
            });
    update (broad.get(), broadMask, broadShift, from, to,
            [&] (juce::int64 a, juce::int64 b)
            {
                float m = coarseMax (a >> coarseShift);
                for (auto block = (a >> coarseShift) + 1; block <= (b - 1) >> coarseShift; ++block)
                    m = std::max (m, coarseMax (block));
                return m;
            });
    writePosition = to;
}

float CaptureRing::maxLevel (juce::int64 from, juce::int64 to) const noexcept
{
    float m = 0.0f;
    auto p = from;
    for (; p < to && (p & (fineSize - 1)) != 0; ++p)
        m = std::max (m, levelAt (p));
    for (; p + fineSize <= to && (p & (coarseSize - 1)) != 0; p += fineSize)
        m = std::max (m, fineMax (p >> fineShift));
    for (; p + coarseSize <= to && (p & (broadSize - 1)) != 0; p += coarseSize)
        m = std::max (m, coarseMax (p >> coarseShift));
    for (; p + broadSize <= to; p += broadSize)
        m = std::max (m, broadMax (p >> broadShift));
    for (; p + coarseSize <= to; p += coarseSize)
        m = std::max (m, coarseMax (p >> coarseShift));
    for (; p + fineSize <= to; p += fineSize)
        m = std::max (m, fineMax (p >> fineShift));
    for (; p < to; ++p)
        m = std::max (m, levelAt (p));
    return m;
}

juce::int64 CaptureRing::firstAtLeast (juce::int64 from, juce::int64 to, float threshold) const noexcept
{
    // Frames one by one up to a block boundary, then whole blocks, going down a scale only inside the
    // block that holds the answer.
    auto scanFrames = [&] (juce::int64 a, juce::int64 b) -> juce::int64
    {
        for (auto p = a; p < b; ++p)
            if (levelAt (p) >= threshold)
                return p;
        return -1;
    };
    auto scanFine = [&] (juce::int64 a, juce::int64 b) -> juce::int64
    {
        for (auto p = a; p < b; p += fineSize)
            if (fineMax (p >> fineShift) >= threshold)
                return scanFrames (p, p + fineSize);
        return -1;
    };

    auto p = from;
    const auto firstFine = std::min (to, (from + fineSize - 1) & ~(fineSize - 1));
    if (auto hit = scanFrames (p, firstFine); hit >= 0)
        return hit;
    p = firstFine;

    const auto firstCoarse =
        std::max (p, std::min (to & ~(fineSize - 1), (p + coarseSize - 1) & ~(coarseSize - 1)));
    if (auto hit = scanFine (p, firstCoarse); hit >= 0)
        return hit;
    p = firstCoarse;

    for (; p + coarseSize <= to; p += coarseSize)
        if (coarseMax (p >> coarseShift) >= threshold)
            return scanFine (p, p + coarseSize);

    const auto lastFine = std::max (p, to & ~(fineSize - 1));
    if (auto hit = scanFine (p, lastFine); hit >= 0)
        return hit;
    return scanFrames (lastFine, to);
}

juce::int64 CaptureRing::lastAtLeast (juce::int64 from, juce::int64 to, float threshold) const noexcept
{
    auto scanFrames = [&] (juce::int64 a, juce::int64 b) -> juce::int64
    {
        for (auto p = b - 1; p >= a; --p)
            if (levelAt (p) >= threshold)
                return p;
        return -1;
    };
    auto scanFine = [&] (juce::int64 a, juce::int64 b) -> juce::int64
    {
        for (auto p = b - fineSize; p >= a; p -= fineSize)
            if (fineMax (p >> fineShift) >= threshold)
                return scanFrames (p, p + fineSize);
        return -1;
    };

    if (to <= from)
        return -1;

    auto p = to;
    const auto lastFine = std::max (from, to & ~(fineSize - 1));
    if (auto hit = scanFrames (lastFine, p); hit >= 0)
        return hit;
    p = lastFine;

    const auto fineFloor = (from + fineSize - 1) & ~(fineSize - 1);
    const auto lastCoarse = std::min (p, std::max (fineFloor, p & ~(coarseSize - 1)));
    if (auto hit = scanFine (lastCoarse, p); hit >= 0)
        return hit;
    p = lastCoarse;

    for (; p - coarseSize >= from; p -= coarseSize)
        if (coarseMax ((p - coarseSize) >> coarseShift) >= threshold)
            return scanFine (p - coarseSize, p);

    const auto firstFine = std::min (p, fineFloor);
    if (auto hit = scanFine (firstFine, p); hit >= 0)
        return hit;
    return scanFrames (from, firstFine);
}
