// The grid's dealing on its own: which take lands in which place for a given set of takes and grid size.
#include "TakeDealing.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
struct Loudness
{
    float peak, rms;
};

// The takes in arrival order (sequence = place in the list), dealt into a layers x variants grid of the
// window's shape; returns, layer by layer, the arrival index of the take in each place, or -1.
std::vector<int> dealt (const std::vector<Loudness>& arrivals, int layers, int variants,
                        std::vector<int> entryOfArrival = {})
{
    if (entryOfArrival.empty())
    {
        entryOfArrival.resize (arrivals.size());
        std::iota (entryOfArrival.begin(), entryOfArrival.end(), 0);
    }
    std::vector<Take> takes (GridLimits::maxTakes);
    std::vector<int> arrivalOfEntry (takes.size(), -1);
    for (size_t k = 0; k < arrivals.size(); ++k)
    {
        auto& take = takes[(size_t)entryOfArrival[k]];
        take.peak = arrivals[k].peak;
        take.rms = arrivals[k].rms;
        take.sequence = (int)k;
        arrivalOfEntry[(size_t)entryOfArrival[k]] = (int)k;
    }
    std::vector<int> order (takes.size(), -2), slots (takes.size(), -2);
    TakeDealing::deal (takes, entryOfArrival.data(), (int)arrivals.size(), layers, variants,
                       GridLimits::window, order.data(), slots.data());

    std::vector<int> places;
    for (int layer = 0; layer < layers; ++layer)
        for (int variant = 0; variant < variants; ++variant)
        {
            const int entry = slots[(size_t)GridLimits::slotIndex (layer, variant)];
            places.push_back (entry < 0 ? entry : arrivalOfEntry[(size_t)entry]);
        }
    // Places outside the grid's size stay empty.
    int outside = 0;
    for (int s = 0; s < GridLimits::maxTakes; ++s)
        outside += slots[(size_t)s] >= 0 ? 1 : 0;
    EXPECT_EQ (outside, std::min ((int)arrivals.size(), layers * variants)) << "takes dealt outside the grid";
    return places;
}
} // namespace

TEST (TakeDealing, QuietestFirstLayerByLayer)
{
    struct Case
    {
        const char* what;
        std::vector<Loudness> arrivals;
        int layers, variants;
        std::vector<int> expected; // arrival index per place, layer by layer
        std::vector<int> entries{};
    };
    const Case cases[] = {
        {"a layer's variants before the next layer",
         {{0.9f, 0.3f}, {0.1f, 0.03f}, {0.5f, 0.2f}, {0.3f, 0.1f}},
         2,
         2,
         {1, 3, 2, 0}},
        {"equal scores in arrival order, whatever entries hold them",
         {{0.4f, 0.1f}, {0.2f, 0.1f}, {0.4f, 0.1f}, {0.4f, 0.1f}},
         2,
         2,
         {1, 0, 2, 3},
         {5, 2, 9, 0}},
        {"more takes than places: the loudest are not shown",
         {{0.8f, 0.2f}, {0.2f, 0.1f}, {0.6f, 0.2f}, {0.4f, 0.1f}},
         3,
         1,
         {1, 3, 2}},
        {"fewer takes than places: the rest stay empty", {{0.6f, 0.2f}, {0.3f, 0.1f}}, 2, 2, {1, 0, -1, -1}},
        // 0.72 x peak + 0.28 x RMS: 0.408 against 0.388, and 0.388 against 0.372.
        {"the RMS counts too", {{0.45f, 0.3f}, {0.5f, 0.1f}}, 1, 2, {1, 0}},
        {"the peak counts most", {{0.5f, 0.1f}, {0.4f, 0.3f}}, 1, 2, {1, 0}},
        {"no takes", {}, 6, 2, std::vector<int> (12, -1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ (dealt (c.arrivals, c.layers, c.variants, c.entries), c.expected) << c.what;
}
