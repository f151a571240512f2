#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace tessaline
{

/** The bytes and byte size of one file compiled into the plug-in. */
struct EmbeddedData
{
    const char* data = nullptr;
    int size = 0;
};

/** The images compiled into the plug-in. Every user decodes them through
    juce::ImageCache::getFromMemory, so each is decoded once and shared. */
namespace EmbeddedImages
{
/** Lit image of the level meters: 30 x 645, red at the top (0 dB) through yellow to green (-60 dB). */
EmbeddedData brightMeterStrip();
/** Unlit image of the level meters: the same strip darker. */
EmbeddedData darkMeterStrip();
/** Lit image of the clip indicators: 30 x 70, one colour. */
EmbeddedData litLamp();
/** Unlit image of the clip indicators: 30 x 70, one colour. */
EmbeddedData unlitLamp();

/** Positions in pictureTable(). */
enum PictureIndex
{
    aboutPicture = 0,   ///< 300 x 200, opaque: the about box's logo
    infoIcon,           ///< 70 x 70: alert boxes of the info type
    questionIcon,       ///< 70 x 70: alert boxes of the question type
    warningIcon         ///< 70 x 70: alert boxes of the warning type
};

/** The about picture and the three alert icons, in the order of PictureIndex. */
const std::array<EmbeddedData, 4>& pictureTable();

/** Decodes (once, through the image cache) the given embedded image. */
juce::Image load (EmbeddedData);
} // namespace EmbeddedImages

/** The plug-in's look-and-feel: colours, the embedded "Source Sans Pro" faces and the drawing
    of the framework's standard controls. One instance per process, made the default
    look-and-feel by every processor construction and deleted when JUCE shuts its GUI support down. */
class QuorvelLookAndFeel : public juce::LookAndFeel_V2,
                           public juce::DeletedAtShutdown
{
public:
    /** Returns the process-wide instance, creating it on first use (thread-safe). Returns null
        only when called again from inside the instance's own construction. */
    static QuorvelLookAndFeel* getInstance();

    /** The instance if it exists, without creating it. */
    static QuorvelLookAndFeel* getInstanceWithoutCreating() noexcept;

    ~QuorvelLookAndFeel() override;

    /** The text box of a slider: a label that drops mouse-wheel events, so a wheel over the
        text box never moves the slider. */
    class SliderLabelComp : public juce::Label
    {
    public:
        SliderLabelComp() : juce::Label ({}, {}) {}

        /** Drops the event (the label would otherwise pass it on to the slider). */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLabelComp)
    };

    /** The embedded font faces, in the order Regular, Italic, Bold, Bold Italic. */
    enum FaceIndex
    {
        regular = 0,
        italic,
        bold,
        boldItalic
    };

    /** The bytes of one embedded TrueType face. */
    static EmbeddedData fontData (FaceIndex);

    /** The typeface created from the embedded face (null if it failed to load). */
    juce::Typeface::Ptr getFace (FaceIndex) const;

    /** The family name that selects the embedded faces. */
    static constexpr const char* familyName = "Source Sans Pro";

    /** The accent colour that buttons, thumbs, highlights and progress bars share. */
    static constexpr juce::uint32 accentBlue = 0xff0d6efd;

    /** The component name of the editor's band-select toggles, drawn as a plain dot. */
    static constexpr const char* bandToggleName = "new toggle button";

    //==============================================================================
    bool areScrollbarButtonsVisible() override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    juce::ImageEffectFilter* getScrollbarEffect() override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex,
                          const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                          bool isMouseOverBar, juce::MenuBarComponent&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isMouseButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;

    //==============================================================================
    /** Fills a disc whose bounding square starts at (x, y) with side diameter, only when the
        diameter exceeds the threshold. */
    static void drawFilledCircle (juce::Graphics&, float x, float y, float diameter,
                                  float threshold, juce::Colour);

    /** Fills a 9.8-unit pointer (a square drawn up into a point) at (x, y), turned by
        direction * 90 degrees clockwise (0 and 4 up, 1 right, 2 down, 3 left); nothing when
        the threshold is 9.8 or more. */
    static void drawPointer (juce::Graphics&, float x, float y, float threshold,
                             juce::Colour, int direction);

    /** Halves the colour's alpha when the component (or an ancestor) is disabled. */
    static juce::Colour disabledFade (juce::Colour, bool isEnabled);

    /** Saturation x0.9 when down, else x1.3 when highlighted; unchanged otherwise. */
    static juce::Colour stateTint (juce::Colour, bool highlighted, bool down);

private:
    QuorvelLookAndFeel();
    void writeColourTable();

    juce::Typeface::Ptr regularFace, italicFace, boldFace, boldItalicFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelLookAndFeel)
};

} // namespace tessaline
