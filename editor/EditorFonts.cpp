// Makes the embedded Inter faces the default sans-serif face, so that all editor text is drawn in Inter.
//
// The faces are handed out from memory by the default look-and-feel: nothing is written to disk and no
// folder is scanned for them. (JUCE on Linux finds a family by name only among font files, and a
// folder that other users can write to, such as the temporary one, may hold anybody's files.) When
// the faces do not load as Inter, or text would still not come out in them, the platform's sans-serif
// face stays in use, so labels are never left without a face.
#include "EditorStyle.h"

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const juce::String interFamily ("Inter");

// The default look-and-feel of the process: JUCE asks it for the typeface of every font, whichever
// look-and-feel draws the text. Kept until JUCE shuts down.
class InterLookAndFeel final : public juce::LookAndFeel_V4, private juce::DeletedAtShutdown
{
public:
    InterLookAndFeel (juce::Typeface::Ptr regularFace, juce::Typeface::Ptr boldFace)
        : regular (std::move (regularFace))
        , bold (std::move (boldFace))
    {
    }

    ~InterLookAndFeel() override
    {
        auto& desktop = juce::Desktop::getInstance();
        if (&desktop.getDefaultLookAndFeel() == this)
            desktop.setDefaultLookAndFeel (nullptr);
    }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        const auto name = font.getTypefaceName();
        if (name == juce::Font::getDefaultSansSerifFontName() || name == interFamily)
            return font.isBold() ? bold : regular;
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }

private:
    juce::Typeface::Ptr regular, bold;
};

bool isInter (const juce::Typeface::Ptr& face, const char* style)
{
    return face != nullptr && face->getName() == interFamily && face->getStyle() == style;
}

juce::Typeface::Ptr typefaceFromResource (const char* name)
{
    int size = 0;
    if (auto* data = BinaryData::getNamedResource (name, size))
        return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
    return nullptr;
}
} // namespace

bool EditorStyle::useInterFaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold)
{
    if (!isInter (regular, "Regular") || !isInter (bold, "Bold"))
        return false;

    // The desktop is made first so that it is deleted after the look-and-feel at shut-down.
    auto& desktop = juce::Desktop::getInstance();
    auto* lookAndFeel = new InterLookAndFeel (regular, bold);
    desktop.setDefaultLookAndFeel (lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    // A framework that does not ask the default look-and-feel for the face would leave the text in
    // some other face; then the platform's own is the better choice.
    if (isInter (makeFont (12.0f).getTypefacePtr(), "Regular") &&
        isInter (makeFont (12.0f, true).getTypefacePtr(), "Bold"))
        return true;

    delete lookAndFeel; // also puts the framework's default look-and-feel back
    juce::Typeface::clearTypefaceCache();
    return false;
}

void EditorStyle::registerEmbeddedFonts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    auto regular = typefaceFromResource ("InterRegular_otf");
    auto bold = typefaceFromResource ("InterBold_otf");
#if JUCE_WINDOWS
    // On Windows a face made from memory has no style of its own, and GDI would draw both in the regular
    // weight. Making it registers the family for this process, though; asked for by family and style,
    // GDI then gives each face its own weight. The faces from memory are kept, as dropping one
    // unregisters its data.
    static const juce::Typeface::Ptr registeredFaces[] = {regular, bold};
    juce::ignoreUnused (registeredFaces);
    regular = juce::Typeface::createSystemTypefaceFor (juce::Font (interFamily, "Regular", 12.0f));
    bold = juce::Typeface::createSystemTypefaceFor (juce::Font (interFamily, "Bold", 12.0f));
#endif
    useInterFaces (regular, bold);
}
