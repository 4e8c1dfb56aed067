// Keys of the editor: deleting the take heard last and bringing deleted takes back, and in the app Space
// for LISTEN. A plug-in's host gets every other key, Space included: it is the host's transport key.
#include "PluginEditor.h"

using Editor = TolmarautosamplerAudioProcessorEditor;

bool Editor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        if (engine.deleteLastAuditionedTake())
            refreshStatus();
        return true;
    }
    if (key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))
    {
        if (engine.undoDelete())
            refreshStatus();
        return true;
    }
    if (key == juce::KeyPress::spaceKey &&
        processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        // What a click on LISTEN does; the engine decides whether it really arms.
        engine.setListening (!engine.isListening());
        refreshStatus();
        return true;
    }
    return false;
}
