#include "AppSettings.h"
#include "Base64Block.h"
#include "StoredNames.h"
#include "XmlInputCheck.h"

#include <algorithm>

juce::PropertiesFile::Options appSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantreel Sampler Rado";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // Linux has no per-user application-data folder of JUCE's own; keep the file where desktop
    // programs keep their settings.
    options.folderName = "~/.config";
#else
    options.folderName = {};
#endif
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

namespace
{
// JUCE's settings reader turns each value's XML back into text on one line, and its writer then
// dereferences a null line break for an element that follows text inside another (found by fuzzing).
// The app never writes text beside elements.
bool holdsTextBesideElements (const juce::XmlElement& element)
{
    bool text = false, elements = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            text = true;
        else if (holdsTextBesideElements (*child))
            return true;
        else
            elements = true;
    }
    return text && elements;
}
} // namespace

bool settingsFileIsReadable (const juce::File& file)
{
    // The app writes a few kilobytes; anything past a megabyte is not its file.
    constexpr juce::int64 largestSettingsFile = 1 << 20;
    if (file.getSize() > largestSettingsFile)
        return false;

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return true; // nothing to read: JUCE starts empty
    // A NUL would end the check early, where JUCE's reader would not stop; none belongs in the file.
    const auto* bytes = static_cast<const char*> (data.getData());
    if (std::find (bytes, bytes + data.getSize(), '\0') != bytes + data.getSize() ||
        !isXmlJuceCanRead (bytes, data.getSize()))
        return false;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes, (int)data.getSize()));
    if (xml != nullptr && holdsTextBesideElements (*xml))
        return false;

    // The values as the holder will read them, through the same reader.
    auto options = appSettingsOptions();
    options.doNotSave = true;
    const juce::PropertiesFile settings (file, options);
    // JUCE's holder decodes the plug-in's state without looking at its size first; a value with no dot
    // it refuses without decoding.
    const auto state = settings.getValue (StoredNames::AppSettingsKeys::pluginState);
    if (state.containsChar ('.') && !isJuceBase64Block (state))
        return false;
    // The one figure of the audio setup that JUCE reads as a double.
    const auto setup = settings.getXmlValue (StoredNames::AppSettingsKeys::audioSetup);
    const auto* rate = StoredNames::AppSettingsKeys::audioDeviceRate;
    return setup == nullptr || !setup->hasAttribute (rate) ||
           isNumberJuceCanRead (setup->getStringAttribute (rate).toRawUTF8());
}

juce::File setAsideUnreadableSettings (const juce::File& file)
{
    if (!file.existsAsFile() || settingsFileIsReadable (file))
        return {};
    const auto aside = file.withFileExtension (file.getFileExtension() + ".unreadable");
    aside.deleteFile();
    return file.moveFileTo (aside) ? aside : juce::File();
}
