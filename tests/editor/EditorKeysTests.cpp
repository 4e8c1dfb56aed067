// The editor's keys: Delete or Backspace drops the take heard last, Ctrl+Z (Cmd+Z) brings deleted takes
// back, Space is LISTEN in the app and the host's everywhere else.
#include "EditorTestSupport.h"

using Access = EditorTestAccess;
using Mods = juce::ModifierKeys;

namespace
{
const juce::KeyPress deleteKey (juce::KeyPress::deleteKey), backspaceKey (juce::KeyPress::backspaceKey);
const juce::KeyPress undoKey ('z', Mods::commandModifier, 0), spaceKey (juce::KeyPress::spaceKey);

void audition (EditorFixture& f, int layer, int variant)
{
    const auto centre = Access::cellBounds (*f.editor, layer, variant).getCentre();
    press (*f.editor, centre, Mods::leftButtonModifier);
    release (*f.editor, centre);
}

// Peaks of the takes in the cells, quietest layer first (0 for an empty cell).
std::vector<float> cells (EditorFixture& f)
{
    std::vector<float> peaks;
    for (int layer = 0; layer < f.engine().getLayers(); ++layer)
        for (int variant = 0; variant < f.engine().getVariants(); ++variant)
        {
            const auto info = f.engine().getSlotInfo (layer, variant);
            peaks.push_back (info.hasTake ? std::round (info.peak * 10.0f) / 10.0f : 0.0f);
        }
    return peaks;
}
} // namespace

TEST (EditorKeys, DeleteDropsTheTakeHeardLastAndUndoBringsDeletedTakesBackNewestFirst)
{
    EditorFixture f;
    f.engine().setGridSize (2, 2);
    f.record ({0.8f, 0.2f, 0.5f, 0.3f});
    ASSERT_EQ (cells (f), (std::vector<float>{0.2f, 0.3f, 0.5f, 0.8f}));
    EXPECT_FALSE (f.engine().isListening()); // the grid is full

    // Nothing heard yet: nothing to delete.
    EXPECT_TRUE (f.editor->keyPressed (deleteKey));
    EXPECT_EQ (f.engine().getStatus().takeCount, 4);

    audition (f, 0, 1); // the 0.3 take
    EXPECT_TRUE (f.editor->keyPressed (deleteKey));
    EXPECT_EQ (cells (f), (std::vector<float>{0.2f, 0.5f, 0.8f, 0.0f}));
    EXPECT_FALSE (f.engine().getStatus().full);
    // A second press does not take the take that moved into the cell.
    EXPECT_TRUE (f.editor->keyPressed (deleteKey));
    EXPECT_EQ (f.engine().getStatus().takeCount, 3);

    // The take heard last, wherever dealing has moved it since it was heard.
    audition (f, 1, 0); // the 0.8 take
    audition (f, 0, 0); // the 0.2 take, heard last
    EXPECT_TRUE (f.editor->keyPressed (backspaceKey));
    EXPECT_EQ (cells (f), (std::vector<float>{0.5f, 0.8f, 0.0f, 0.0f}));

    EXPECT_TRUE (f.editor->keyPressed (undoKey));
    EXPECT_EQ (cells (f), (std::vector<float>{0.2f, 0.5f, 0.8f, 0.0f}));
    EXPECT_TRUE (f.editor->keyPressed (undoKey));
    EXPECT_EQ (cells (f), (std::vector<float>{0.2f, 0.3f, 0.5f, 0.8f}));
    EXPECT_TRUE (f.engine().getStatus().full);
    EXPECT_TRUE (f.editor->keyPressed (undoKey)); // nothing left to bring back
    EXPECT_EQ (f.engine().getStatus().takeCount, 4);

    // A deleted take's place is the next hit's, as if the deleted one had never been recorded.
    audition (f, 1, 1);
    EXPECT_TRUE (f.editor->keyPressed (deleteKey));
    f.record ({0.6f});
    EXPECT_EQ (cells (f), (std::vector<float>{0.2f, 0.3f, 0.5f, 0.6f}));
    EXPECT_FALSE (f.engine().isListening());

    // CLEAR forgets what was deleted.
    audition (f, 0, 0);
    EXPECT_TRUE (f.editor->keyPressed (deleteKey));
    clickButton (Access::clear (*f.editor));
    EXPECT_TRUE (f.editor->keyPressed (undoKey));
    EXPECT_EQ (f.engine().getStatus().takeCount, 0);
}

TEST (EditorKeys, SpaceIsListenInTheAppAndEveryOtherKeyGoesOnToTheHost)
{
    const struct
    {
        bool standalone;
        juce::KeyPress key;
        bool used, listeningAfter;
    } cases[] = {
        {true, spaceKey, true, true},
        {false, spaceKey, false, false},
        {true, juce::KeyPress ('a'), false, false},
        {false, juce::KeyPress ('a'), false, false},
        {false, juce::KeyPress ('z'), false, false}, // no command key: not undo
        {false, deleteKey, true, false},
        {false, undoKey, true, false},
    };
    for (const auto& c : cases)
    {
        EditorFixture f (c.standalone);
        const auto what = (c.standalone ? "app, " : "plug-in, ") + c.key.getTextDescription();
        EXPECT_EQ (f.editor->keyPressed (c.key), c.used) << what;
        EXPECT_EQ (f.engine().isListening(), c.listeningAfter) << what;
        if (c.standalone && c.key == spaceKey)
        {
            EXPECT_EQ (Access::listen (*f.editor).getButtonText(), "STOP");
            EXPECT_TRUE (f.editor->keyPressed (spaceKey));
            EXPECT_FALSE (f.engine().isListening()) << what;
        }
    }
}
