// The background the editor draws: the editor-sized copy serves a display of scale 1 and must hold
// exactly the pixels that drawing the full picture gives there, so that the editor looks the same
// whichever of the two it draws; every other size gets the full picture.
#include "BackgroundPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

TEST (BackgroundPicture, EditorSizedCopyIsTheFullPictureAsDrawnAtScaleOne)
{
    BackgroundPicture background;
    const auto editorSized = background.forPixelSize (700, 304);
    const auto full = background.forPixelSize (1400, 608);
    ASSERT_EQ (editorSized.getBounds(), juce::Rectangle<int> (700, 304));
    ASSERT_EQ (full.getBounds(), juce::Rectangle<int> (2800, 1216));

    // What the editor drew before it had the copy: the full picture scaled down with high quality.
    juce::Image drawn (juce::Image::ARGB, 700, 304, true, juce::SoftwareImageType());
    {
        juce::Graphics g (drawn);
        g.fillAll (juce::Colours::black);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (full, juce::AffineTransform::scale (0.25f));
    }

    // JUCE shades the right-hand column of the scaled picture as the edge of its rectangle, one level
    // darker at most; everything else must be identical.
    int differing = 0, largest = 0;
    for (int y = 0; y < 304; ++y)
        for (int x = 0; x < 700; ++x)
        {
            const auto a = drawn.getPixelAt (x, y), b = editorSized.getPixelAt (x, y);
            const int d =
                std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue())});
            differing += d > 0 ? 1 : 0;
            largest = std::max (largest, d);
        }
    EXPECT_LE (largest, 1) << "run scripts/draw_background.py to make both pictures again";
    EXPECT_LE (differing, 304);
}

TEST (BackgroundPicture, OtherSizesGetTheFullPictureAndADroppedPictureNone)
{
    BackgroundPicture background;
    EXPECT_EQ (background.forPixelSize (1050, 456).getWidth(), 2800); // a display of scale 1.5
    EXPECT_EQ (background.forPixelSize (700, 304).getWidth(), 700);
    background.drop();
    EXPECT_FALSE (background.forPixelSize (700, 304).isValid());
    EXPECT_FALSE (background.forPixelSize (1400, 608).isValid());
}
