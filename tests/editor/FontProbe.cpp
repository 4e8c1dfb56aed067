// Sets up the editor's fonts in a process of its own and reports the faces that labels are drawn in,
// so that a test can choose what this process finds: the fonts JUCE scans (JUCE_FONT_PATH), the
// temporary folder (TMPDIR) and the home folder.
//
//   VantreelFontProbe                 the editor's own set-up with the embedded faces
//   VantreelFontProbe REGULAR BOLD    the same set-up handed the faces in these two files (none for a
//                                     file that does not exist)
//
// Prints one line per label, "plain FAMILY/STYLE INK" and "bold FAMILY/STYLE INK", where INK is the
// number of pixels the label's text covers.
#include "EditorStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// No face for a missing file, as for a missing resource. (JUCE 7 crashes on data that FreeType
// rejects, so that case cannot be shown.)
juce::Typeface::Ptr typefaceFromFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

void report (const char* kind, bool bold)
{
    juce::Label label ({}, "Input channel: 48000 Hz");
    label.setFont (EditorStyle::makeFont (11.5f, bold));
    label.setBounds (0, 0, 200, 18);

    juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
    }
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    const auto face = label.getFont().getTypefacePtr();
    std::cout << kind << " " << face->getName() << "/" << face->getStyle() << " " << ink << std::endl;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    if (argc == 3)
        EditorStyle::useInterFaces (typefaceFromFile (juce::File (argv[1])),
                                    typefaceFromFile (juce::File (argv[2])));
    else
        EditorStyle::registerEmbeddedFonts();

    report ("plain", false);
    report ("bold", true);
    return 0;
}
