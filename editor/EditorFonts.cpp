// Registers the embedded Inter faces so that all editor text is drawn in Inter.
#include "EditorStyle.h"

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Keeps the two typefaces alive until JUCE shuts down.
struct EmbeddedTypefaces : private juce::DeletedAtShutdown
{
    juce::Typeface::Ptr regular, bold;
};

juce::Typeface::Ptr typefaceFromResource (const char* name)
{
    int size = 0;
    if (auto* data = BinaryData::getNamedResource (name, size))
        return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
    return nullptr;
}

#if JUCE_LINUX || JUCE_BSD
// JUCE finds Linux fonts by family name only among font files, not among typefaces made from memory;
// without an installed Inter the faces are written to a private folder that is then scanned.
void makeFindableByName()
{
    if (juce::Font::findAllTypefaceNames().contains ("Inter"))
        return;

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantreel-fonts");
    if (!folder.createDirectory())
        return;
    for (auto* name : {"InterRegular_otf", "InterBold_otf"})
    {
        int size = 0;
        if (auto* data = BinaryData::getNamedResource (name, size))
        {
            const auto file = folder.getChildFile (BinaryData::getNamedResourceOriginalFilename (name));
            if (file.getSize() != size)
                file.replaceWithData (data, (size_t)size);
        }
    }
    juce::Typeface::scanFolderForFonts (folder);
}
#endif
} // namespace

void EditorStyle::registerEmbeddedFonts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    auto* faces = new EmbeddedTypefaces();
    faces->regular = typefaceFromResource ("InterRegular_otf");
    faces->bold = typefaceFromResource ("InterBold_otf");
    if (faces->regular == nullptr || faces->bold == nullptr || faces->regular->getName().isEmpty() ||
        faces->bold->getName().isEmpty())
        return;

#if JUCE_LINUX || JUCE_BSD
    makeFindableByName();
#endif
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("Inter");
}
