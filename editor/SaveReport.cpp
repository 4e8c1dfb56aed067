/*
 * A failed save opens a warning box without waiting for it; success returns silently.
 */
#include "SaveReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

void reportSaveOutcome (bool saved, const juce::String& message)
{
    if (saved)
        return;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save", message);
}
