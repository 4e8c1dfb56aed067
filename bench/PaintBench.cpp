// A full paint of the editor (children included) into a 700 x 304 image with the software renderer,
// in its busiest state: 11 of 12 cells filled while listening (a full grid stops listening), the meter
// near the top and one audition flash running; and the same with every filled cell flashing at once.
// "Cached" paints from the once-drawn background layer and the kept glow masks; "PerPaint" draws the
// background picture and blurs the glows on every paint.
//
//   VantreelPaintBench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "PluginEditor.h"
#include "ProcessorDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
juce::MouseEvent leftButtonEvent (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &c,
            &c,
            now,
            position,
            now,
            1,
            false};
}

struct BusyEditor
{
    explicit BusyEditor (bool flashEveryCell)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<TolmarautosamplerAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ProcessorDriver driver (*processor);
        editor = std::make_unique<TolmarautosamplerAudioProcessorEditor> (*processor);
        editor->setVisible (true);

        processor->getEngine().setListening (true);
        for (int i = 0; i < 11; ++i)
            driver.hit (0.03f * std::pow (1.4f, (float)i));

        // Audition one cell, or every filled cell with a left-button drag along each line of cells;
        // then a loud block for the meter and one timer refresh.
        const float pitch = (552.0f - 5.0f * (552.0f / 532.0f * 4.0f)) / 6.0f + 552.0f / 532.0f * 4.0f;
        if (flashEveryCell)
        {
            for (float y : {120.0f, 220.0f})
            {
                editor->mouseDown (leftButtonEvent (*editor, {185.0f, y}));
                for (int layer = 1; layer < 6; ++layer)
                    editor->mouseDrag (leftButtonEvent (*editor, {185.0f + layer * pitch, y}));
                editor->mouseUp (leftButtonEvent (*editor, {600.0f, y}));
            }
        }
        else
        {
            editor->mouseDown (leftButtonEvent (*editor, {185.0f + 2 * pitch, 120.0f}));
            editor->mouseUp (leftButtonEvent (*editor, {185.0f + 2 * pitch, 120.0f}));
        }
        driver.blockWithPeak (0.9f);
        editor->timerCallback();
    }

    ~BusyEditor()
    {
        editor.reset();
        processor.reset();
    }

    std::unique_ptr<TolmarautosamplerAudioProcessor> processor;
    std::unique_ptr<TolmarautosamplerAudioProcessorEditor> editor;
};

BusyEditor* busy = nullptr;
BusyEditor* busyAllFlashing = nullptr;

void paintLoop (benchmark::State& state, BusyEditor& busyEditor, bool cached)
{
    auto& editor = *busyEditor.editor;
    editor.setPaintCachingEnabled (cached);
    juce::Image target (juce::Image::ARGB, 700, 304, true, juce::SoftwareImageType());
    {
        juce::Graphics g (target); // warm-up: builds the caches and the glyph cache
        editor.paintEntireComponent (g, true);
    }

    for (auto _ : state)
    {
        juce::Graphics g (target);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

void BM_PaintBusy_Cached (benchmark::State& state)
{
    paintLoop (state, *busy, true);
}
void BM_PaintBusy_PerPaint (benchmark::State& state)
{
    paintLoop (state, *busy, false);
}
void BM_PaintAllFlashing_Cached (benchmark::State& state)
{
    paintLoop (state, *busyAllFlashing, true);
}
void BM_PaintAllFlashing_PerPaint (benchmark::State& state)
{
    paintLoop (state, *busyAllFlashing, false);
}

// What an idle 33 ms tick costs when it finds nothing new to paint (once the flash and the meter
// have settled, which the first iterations do).
void BM_TimerTickNothingChanged (benchmark::State& state)
{
    auto& editor = *busy->editor;
    for (auto _ : state)
        editor.timerCallback();
}

BENCHMARK (BM_PaintBusy_Cached)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintBusy_PerPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintAllFlashing_Cached)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintAllFlashing_PerPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TimerTickNothingChanged)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    {
        BusyEditor oneFlash (false), allFlashing (true);
        busy = &oneFlash;
        busyAllFlashing = &allFlashing;
        benchmark::RunSpecifiedBenchmarks();
        busy = busyAllFlashing = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
