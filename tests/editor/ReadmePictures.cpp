// Paints the editor the way the editor tests render it, with a full grid, into a PNG for the README:
//   VantreelReadmePictures <window.png>
// scripts/readme-pictures.sh runs it, so the picture follows the editor whenever it changes.
#include "EditorTestSupport.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: VantreelReadmePictures <window.png>" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Twelve hits from soft to loud fill the standalone editor's default 6 x 2 grid; listening stops by
    // itself then, and the timer runs until the new cells' flashes have faded.
    EditorFixture f (true);
    f.record ({0.03f, 0.045f, 0.07f, 0.1f, 0.14f, 0.2f, 0.28f, 0.38f, 0.5f, 0.64f, 0.8f, 0.97f});
    f.tick (60);
    const auto image = f.paint();

    const juce::File file (
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
