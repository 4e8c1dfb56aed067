// The app's recovery folder as it finds it at start: a manifest of any bytes beside a take file of its
// own, read as the app reads it. Whatever the manifest says, only whole takes of the folder that match
// their entries come back, no more than the grid holds, with settings in their ranges.
#include "FuzzSupport.h"
#include "RecoveryFolder.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::setUpJuce();
    static const auto folder = []
    {
        const auto f = fuzz::scratchFolder().getChildFile ("takes");
        f.createDirectory();
        // One real take for the manifests that name it ("take-1.wav").
        Take take;
        take.audio.setSize (2, 64);
        for (int i = 0; i < 64; ++i)
            take.audio.setSample (i % 2, i, 0.01f * (float)i);
        take.peak = 0.63f;
        take.rms = 0.2f;
        take.sampleRate = 48000.0;
        RecoveryFolder::Entry entry;
        fuzz::check (RecoveryFolder::writeTake (f, "take-1.wav", take, entry), "the seed take is written");
        return f;
    }();
    folder.getChildFile (RecoveryFolder::manifestFileName).replaceWithData (data, size);

    const auto manifest = RecoveryFolder::readManifest (folder);
    if (!manifest)
        return 0;
    const auto& s = manifest->settings;
    fuzz::check (s.layers >= 1 && s.layers <= GridLimits::maxLayers && s.variants >= 1 &&
                     s.variants <= GridLimits::maxVariants && s.retriggerMs >= GridLimits::minRetriggerMs &&
                     s.retriggerMs <= GridLimits::maxRetriggerMs,
                 "settings in range");
    fuzz::check (manifest->takes.size() <= (size_t)GridLimits::maxTakes, "no more takes than the grid holds");
    const auto loaded = RecoveryFolder::loadTakes (folder, *manifest);
    fuzz::check (loaded.takes.size() == loaded.entries.size(), "a take for each entry read");
    for (size_t k = 0; k < loaded.takes.size(); ++k)
    {
        fuzz::check (loaded.entries[k].fileName == "take-1.wav", "only a file of the folder is read");
        fuzz::check (loaded.takes[k].audio.getNumSamples() == 64 &&
                         loaded.takes[k].audio.getNumChannels() == 2,
                     "a take read whole");
    }
    return 0;
}
