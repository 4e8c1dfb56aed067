// The smallest useful standalone plug-in: stereo in, stereo out, input passed through, one parameter
// so that JUCE's generic editor has something to show.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class MinimalProcessor final : public juce::AudioProcessor
{
public:
    MinimalProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter() hands ownership to the processor, so gain stays valid as long as the
        // processor does. The 1 beside the ID is the parameter's version hint, and the default of
        // 1.0 leaves the input unchanged.
        addParameter (gain = new juce::AudioParameterFloat ({"gain", 1}, "Gain", 0.0f, 1.0f, 1.0f));
    }

    const juce::String getName() const override { return "Minimal App"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The parameter is read once per block and applied in place to all channels, so a change
        // takes effect as a step at the next block, without a ramp.
        buffer.applyGain (gain->get());
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override
    {
        // The caller owns the editor, which builds its controls from the registered parameters.
        return new juce::GenericAudioProcessorEditor (*this);
    }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::AudioParameterFloat* gain = nullptr;
};
} // namespace

// JUCE's plug-in wrapper calls this to create the processor and owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MinimalProcessor();
}
