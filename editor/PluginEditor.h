#pragma once

#include "BackgroundPicture.h"
#include "GlowShadow.h"
#include "PluginProcessor.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The whole window: header buttons, painted steppers, input meter, slot grid and the about card. The
// editor polls the engine on a 33 ms timer and never receives callbacks from it.
class TolmarautosamplerAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // The audio settings panel exists only in the standalone app, which hands the editor a factory for it
    // before its window opens; the plug-ins never see the app's code. `onClose` runs once OK or Cancel
    // has been handled.
    using SettingsPanelFactory =
        std::function<std::unique_ptr<juce::Component> (std::function<void()> onClose)>;
    static void setSettingsPanelFactory (SettingsPanelFactory factory);

    explicit TolmarautosamplerAudioProcessorEditor (TolmarautosamplerAudioProcessor&);
    ~TolmarautosamplerAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The background is scaled once per display scale and blitted afterwards, and the blurred masks
    // of the audition glow are kept, which gives the same pixels as drawing the picture and blurring
    // on every paint at a fraction of the cost. Switching this off restores the per-paint
    // work, which the paint benchmark measures side by side.
    void setPaintCachingEnabled (bool shouldCache);

    // Colour of a meter segment whose midpoint is at `db`.
    static juce::Colour meterColourForDb (float db);

    //==============================================================================
    // Draws the buttons of the header and the panel from per-button properties, so one class serves
    // the solid, toggled and outline-only buttons.
    class HeaderControlLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    // The about card: lies over the whole editor while shown, fades with the editor's timer and
    // closes on any click.
    class AboutOverlayComponent : public juce::Component
    {
    public:
        explicit AboutOverlayComponent (TolmarautosamplerAudioProcessorEditor& ownerEditor);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        void drawAboutCard (juce::Graphics&);

        TolmarautosamplerAudioProcessorEditor& owner;
    };

private:
    friend struct EditorTestAccess;

    // Everything the paint pass shows that can change after construction; the timer compares it with
    // what was last painted and skips the repaint when nothing differs.
    struct ShownState
    {
        struct Cell
        {
            bool hasTake = false;
            float peak = 0.0f;
            float flash = 0.0f; // only when the glow is drawn, else 0

            bool operator== (const Cell& o) const
            {
                return hasTake == o.hasTake && peak == o.peak && flash == o.flash;
            }
        };

        int layersStepper = 0, variantsStepper = 0, retrigger = 0;
        bool layersHovered = false, variantsHovered = false, retriggerHovered = false;
        float meterDb = 0.0f;
        bool listening = false;
        int layers = 0, variants = 0;
        std::array<Cell, GridLimits::maxTakes> cells;

        bool operator== (const ShownState& o) const;
        bool operator!= (const ShownState& o) const { return !operator== (o); }
    };

    // Actions
    void launchSaveChooser();
    static void handleSaveResult (juce::Component::SafePointer<TolmarautosamplerAudioProcessorEditor> editor,
                                  const juce::File& result);
    void saveToFile (const juce::File& chosenFile);
    void openSettingsPanel();
    void styleHeaderButton (juce::TextButton&);
    void styleOutlineButton (juce::TextButton&);
    void setUpStepper (juce::Slider&, double minimum, double maximum, double interval, double value);

    // Polling
    void refreshStatus();
    void stepAboutFade();
    void setAboutOpen (bool open);

    // Mouse
    void updateStepperHover (juce::Point<float> position);
    void clearStepperHover();
    void repaintSteppers();
    bool clickStepper (juce::Point<float> position, juce::Rectangle<int> area, juce::Slider& slider);
    juce::Rectangle<float> cellBounds (int layer, int variant) const;
    std::optional<std::pair<int, int>> cellAt (juce::Point<float> position) const;
    bool auditionCellAt (juce::Point<float> position, bool press);

    // Painting
    enum class CellParts
    {
        all,
        bases,   // fill and outline
        overlays // audition glow and peak text
    };

    // What the cached layer holds; it is redrawn when any of this changes.
    struct StaticLayerKey
    {
        float scale = 0.0f;
        int layersStepper = 0, variantsStepper = 0, retrigger = 0;
        bool layersHovered = false, variantsHovered = false, retriggerHovered = false;
        int layers = 0, variants = 0;
        std::array<bool, GridLimits::maxTakes> hasTake{};

        bool operator== (const StaticLayerKey& o) const;
    };

    ShownState captureShownState();
    bool shownStateChangedSincePaint();
    void drawBackground (juce::Graphics&);
    void drawLogo (juce::Graphics&);
    void drawSteppers (juce::Graphics&, const ShownState&);
    void drawStepper (juce::Graphics&, juce::Rectangle<int> box, const juce::String& caption, int value,
                      bool hovered);
    void drawInputMeter (juce::Graphics&, juce::Rectangle<int> box);
    void drawSlotGrid (juce::Graphics&, juce::Rectangle<int> area, const ShownState& shown, CellParts parts);
    bool drawCachedStaticLayer (juce::Graphics&, const ShownState&);

    //==============================================================================
    TolmarautosamplerAudioProcessor& processor; // for the host's side: which wrapper runs it
    CaptureEngine& engine;                      // everything the window shows and does
    AboutOverlayComponent aboutOverlay;
    juce::TextButton listenButton, clearButton, saveButton, settingsButton;
    juce::Slider layersSlider, variantsSlider, retriggerSlider;
    juce::Rectangle<int> gridArea, panelArea, meterArea, logoArea;
    juce::Rectangle<int> layersStepperArea, variantsStepperArea, retriggerStepperArea;
    HeaderControlLookAndFeel headerLookAndFeel;
    BackgroundPicture background;
    std::unique_ptr<juce::Drawable> logoDrawable;
    std::unique_ptr<juce::FileChooser> saveChooser;
    std::unique_ptr<juce::Component> settingsPanel;
    float displayedInputDb = -60.0f;
    float aboutOpacity = 0.0f;
    int meterHoldTicks = 0;
    int lastAuditionLayer = -1, lastAuditionVariant = -1;
    bool aboutOpen = false;
    bool layersStepperHovered = false, variantsStepperHovered = false, retriggerStepperHovered = false;
    std::array<float, GridLimits::maxTakes> slotFlash{};

    bool paintCachingEnabled = true;
    bool focusTakenOnce = false;
    // Layers, variants and retrigger time as the engine had them when the steppers last followed it.
    std::array<int, 3> followedSettings{};
    GlowShadow glowShadow;
    juce::Image scaledBackground; // black base and background at the display scale `scaledBackgroundScale`
    float scaledBackgroundScale = 0.0f;
    juce::Image staticLayer; // everything up to the grid's overlays, except the meter
    std::optional<StaticLayerKey> staticLayerKey;
    std::optional<ShownState> lastPaintedState; // empty until a paint covered the whole editor

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolmarautosamplerAudioProcessorEditor)
};
