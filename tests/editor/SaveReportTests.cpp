// SAVE's completion: the takes are written, and a save that did not write them all says so.
#include "EditorTestSupport.h"
#include "MissingFixture.h"

#include <cstdlib>

#if VANTREEL_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace
{
std::vector<juce::AlertWindow*> openAlertWindows()
{
    std::vector<juce::AlertWindow*> found;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            found.push_back (alert);
    return found;
}

#if VANTREEL_HAVE_X11
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}
#endif

// The text the box shows under its title (its accessible label reads "title. message").
juce::String messageOf (juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return {};
}

void closeAll (const std::vector<juce::AlertWindow*>& alerts)
{
    for (auto* alert : alerts)
        delete alert;
}

class EditorSaveReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The box is a real desktop window, which needs a display (run the tests under xvfb-run).
        if (std::getenv ("DISPLAY") == nullptr)
            VANTREEL_MISSING_FIXTURE ("no display for the warning box");
#if VANTREEL_HAVE_X11
        // A standalone app gets JUCE's X error handler, which ignores errors such as a window-manager
        // property missing on a bare X server; a test process is not one and would abort instead.
        XSetErrorHandler (ignoreXErrors);
#endif
        ASSERT_TRUE (openAlertWindows().empty());
    }

    void TearDown() override
    {
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::createTempFile ("vantreel-save");
};
} // namespace

TEST_F (EditorSaveReport, SaveWithNoTakesShowsAWarningBox)
{
    EditorFixture f;
    EditorTestAccess::saveToFile (*f.editor, folder.getChildFile ("kick.wav"));

    const auto alerts = openAlertWindows();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0]->getName(), "Save");
    EXPECT_EQ (alerts[0]->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (messageOf (*alerts[0]).endsWith ("No samples to save")) << messageOf (*alerts[0]);
    EXPECT_TRUE (alerts[0]->isCurrentlyModal (false));
    closeAll (alerts);
}

TEST_F (EditorSaveReport, UnwritableFolderShowsTheExportersMessage)
{
    EditorFixture f;
    f.record ({0.2f, 0.4f});
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));

    EditorTestAccess::saveToFile (*f.editor, folder.getChildFile ("drums").getChildFile ("kick.wav"));

    const auto alerts = openAlertWindows();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_TRUE (messageOf (*alerts[0]).endsWith ("Cannot create output folder")) << messageOf (*alerts[0]);
    closeAll (alerts);
}

TEST_F (EditorSaveReport, CompleteSaveWritesTheFilesSilently)
{
    EditorFixture f;
    f.record ({0.2f, 0.4f, 0.3f});
    EditorTestAccess::saveToFile (*f.editor, folder.getChildFile ("drums.wav"));

    EXPECT_TRUE (openAlertWindows().empty());
    for (auto* name : {"drums_v01_rr01.wav", "drums_v01_rr02.wav", "drums_v02_rr01.wav"})
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_FALSE (folder.getChildFile ("drums_v02_rr02.wav").exists());
}
