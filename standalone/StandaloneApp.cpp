// The application object and main window of the standalone program. JUCE's plug-in client builds the
// entry point; with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP it asks juce_CreateApplication below for the
// application instead of using its own default one.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

#include "AppSettings.h"
#include "AudioSettingsPanel.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "QuitSignals.h"
#include "RecoveryKeeper.h"

namespace
{
const char* const applicationName = "Vantreel Sampler Rado";

//==============================================================================
// JUCE's standalone window with the operating system's title bar. The framework's "Options" menu is
// replaced by the editor's own settings panel, so its button must stay hidden through every layout.
class NativeStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    NativeStandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                            juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title, backgroundColour, settings, false, {}, nullptr, {}, false)
    {
        // The framework's holder starts with its input muted (or as the settings file says); a sampler
        // needs it open. Told to the window at once, not on a later message, so that the window is sized
        // without the muted-input bar instead of showing it and shrinking after it has been mapped.
        pluginHolder->getMuteInputValue().setValue (false);
        pluginHolder->getMuteInputValue().getValueSource().sendChangeMessage (true);

        // Switching to the native title bar changes the frame; keep the content (the editor) at the
        // size it has now. The native window is created once, at its final size: a window created at
        // the old size and shrunk before it is shown is sometimes mapped at the old size by the window
        // manager, which then stretches the content.
        auto* content = getContentComponent();
        const auto contentWidth = content != nullptr ? content->getWidth() : 0;
        const auto contentHeight = content != nullptr ? content->getHeight() : 0;

        removeFromDesktop();
        setUsingNativeTitleBar (true);

        if (contentWidth > 0 && contentHeight > 0)
        {
            const auto border = getContentComponentBorder();
            setSize (contentWidth + border.getLeftAndRight(), contentHeight + border.getTopAndBottom());
        }

        addToDesktop();
        hideOptionsButton();

        keepPlacementOnceFramed (getPosition(), 40);
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        hideOptionsButton();
    }

private:
    // An X11 window manager puts its frame, not the client area, at the position a window asks for
    // before it is shown, and the frame's size is only known afterwards; so a remembered position
    // would drift down by a title bar each run. Once the frame is known, put the client area back
    // where the framework placed it.
    void keepPlacementOnceFramed (juce::Point<int> wanted, int triesLeft)
    {
        juce::Component::SafePointer<NativeStandaloneWindow> safeThis (this);
        juce::Timer::callAfterDelay (50,
                                     [safeThis, wanted, triesLeft]
                                     {
                                         if (safeThis == nullptr)
                                             return;

                                         auto* peer = safeThis->getPeer();
                                         if (peer != nullptr && peer->getFrameSizeIfPresent())
                                         {
                                             if (safeThis->getPosition() != wanted)
                                                 safeThis->setTopLeftPosition (wanted);
                                         }
                                         else if (triesLeft > 0)
                                         {
                                             safeThis->keepPlacementOnceFramed (wanted, triesLeft - 1);
                                         }
                                     });
    }

    void hideOptionsButton()
    {
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == "Options")
                    button->setVisible (false);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeStandaloneWindow)
};

//==============================================================================
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        const auto options = appSettingsOptions();
        setAsideUnreadableSettings (options.getDefaultFile());
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return VANTREEL_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // As command-line programs do: a package test, a bug report or a user can ask which build this
        // is without opening a window.
        if (commandLine.trim() == "--version")
        {
            std::cout << getApplicationName() << " " << getApplicationVersion() << std::endl;
            quit();
            return;
        }

        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

        TolmarautosamplerAudioProcessorEditor::setSettingsPanelFactory (
            [] (std::function<void()> onClose) -> std::unique_ptr<juce::Component>
            {
                auto* holder = juce::StandalonePluginHolder::getInstance();
                if (holder == nullptr)
                    return nullptr;
                return createMinimalAudioSettingsPanel (*holder, std::move (onClose));
            });
        mainWindow = createWindow();

        if (mainWindow != nullptr)
            mainWindow->setVisible (true);
        else
            pluginHolder = createPluginHolder(); // no display: audio runs without a user interface

        keepTakes();
    }

    void shutdown() override
    {
        // First: its last write needs the processor.
        recoveryKeeper = nullptr;
        quitSignals = nullptr;
        pluginHolder = nullptr;
        mainWindow = nullptr; // stores the window position, then deletes editor, holder and processor
        appProperties.saveIfNeeded();
    }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();

        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Give dismissed dialogs a turn of the message loop to finish before asking again.
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    // The grid is brought back as it was left, and kept from now on, in a folder beside the settings.
    void keepTakes()
    {
        auto* holder = mainWindow != nullptr ? mainWindow->pluginHolder.get() : pluginHolder.get();
        auto* processor = holder != nullptr
                              ? dynamic_cast<TolmarautosamplerAudioProcessor*> (holder->processor.get())
                              : nullptr;
        if (processor == nullptr)
            return;
        const bool windowShown = mainWindow != nullptr;
        recoveryKeeper = std::make_unique<RecoveryKeeper> (
            processor->getEngine(), RecoveryKeeper::folderBeside (appSettingsOptions().getDefaultFile()),
            [windowShown] (const juce::String& message)
            {
                if (!windowShown)
                    return;
                juce::MessageManager::callAsync (
                    [message] {
                        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                "Takes", message);
                    });
            });
        recoveryKeeper->restore();
        recoveryKeeper->start();
    }

    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder> (
            appProperties.getUserSettings(), false, juce::String(), nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
    }

    // The window builds its holder with the same arguments as createPluginHolder. JUCE's default app
    // crashes when it builds a window on a desktop without any display, so that case gets no window.
    std::unique_ptr<juce::StandaloneFilterWindow> createWindow()
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return nullptr;

        const auto background =
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        return std::make_unique<NativeStandaloneWindow> (getApplicationName(), background,
                                                         appProperties.getUserSettings());
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<RecoveryKeeper> recoveryKeeper;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
