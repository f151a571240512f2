/*
 * Supplies the editor's drawing style as one shared look-and-feel object, and gives access to the
 * images embedded in the binary. getInstance creates the object lazily. A double-checked read of
 * an atomic pointer lets later calls skip the lock, and the destructor clears that pointer only
 * while it still names the dying object. The constructor fills the colour table and builds four
 * typefaces from embedded font data. getTypefaceForFont hands those faces to any font in the
 * embedded family. The drawing overrides share four helpers: disabledFade halves alpha on disabled
 * controls, stateTint shifts saturation on hover or press, and drawFilledCircle and drawPointer
 * draw the slider and tick-box shapes.
 */
#include "editor/QuorvelLookAndFeel.h"

#include <TessalineBinary.h>

namespace tessaline
{

//==============================================================================
namespace EmbeddedImages
{
// Each accessor only pairs a resource pointer with its byte size; nothing is decoded until the
// pair is passed to load.
EmbeddedData brightMeterStrip() { return { TessalineBinary::meter_bright_png, TessalineBinary::meter_bright_pngSize }; }
EmbeddedData darkMeterStrip()   { return { TessalineBinary::meter_dark_png, TessalineBinary::meter_dark_pngSize }; }
EmbeddedData litLamp()          { return { TessalineBinary::lamp_lit_png, TessalineBinary::lamp_lit_pngSize }; }
EmbeddedData unlitLamp()        { return { TessalineBinary::lamp_unlit_png, TessalineBinary::lamp_unlit_pngSize }; }

// Built once on the first call as a function-local static and returned by reference. drawAlertBox
// indexes it with EmbeddedImages::questionIcon, infoIcon and warningIcon, so the order of the
// entries must match those constants.
const std::array<EmbeddedData, 4>& pictureTable()
{
    static const std::array<EmbeddedData, 4> table { {
        { TessalineBinary::about_png, TessalineBinary::about_pngSize },
        { TessalineBinary::icon_info_png, TessalineBinary::icon_info_pngSize },
        { TessalineBinary::icon_question_png, TessalineBinary::icon_question_pngSize },
        { TessalineBinary::icon_warning_png, TessalineBinary::icon_warning_pngSize },
    } };
    return table;
}

// A null pointer or a size of zero or less yields an invalid Image, which callers detect with
// isValid. Otherwise ImageCache::getFromMemory decodes the data, and it reuses an already decoded
// image for the same data, so drawing the same alert icon again does not decode it again.
juce::Image load (EmbeddedData d)
{
    if (d.data == nullptr || d.size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (d.data, d.size);
}
} // namespace EmbeddedImages

//==============================================================================
namespace
{
// Set up during static initialisation; the destructor of the instance only touches the atomic.
juce::CriticalSection holderLock;
// Read without a lock on the fast path of getInstance and by getInstanceWithoutCreating. It is
// written only under holderLock when an instance is created, and by the destructor's
// compare-exchange.
std::atomic<QuorvelLookAndFeel*> instancePointer { nullptr };
// Guarded by holderLock and true only while the constructor runs. juce::CriticalSection is
// re-entrant, so a getInstance call made from inside the constructor on the same thread passes the
// lock; this flag makes that call return nullptr instead of building a second instance.
bool creatingLookAndFeel = false;

// Diameter of the slider thumb disc and side of the pointer's square; discRadius must stay half of
// it, because both are used to centre the shapes on the slider position.
constexpr float discSize = 9.8f;
constexpr float discRadius = 4.9f;

// Uses QuorvelLookAndFeel::familyName, so getTypefaceForFont resolves the font to an embedded face
// when that name matches the regular face's name.
juce::Font sourceSans (float height)
{
    return juce::Font (QuorvelLookAndFeel::familyName, height, juce::Font::plain);
}

// Only the four horizontal linear styles return true. Every other style, including the vertical,
// bar, rotary and inc-dec styles, gets the vertical track in drawLinearSliderBackground.
bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}
} // namespace

// The first load returns the published instance without taking the lock. The second load, under
// the lock, catches an instance that another thread finished creating while this one waited, so
// two threads racing here still end up with one object.
QuorvelLookAndFeel* QuorvelLookAndFeel::getInstance()
{
    if (auto* existing = instancePointer.load (std::memory_order_acquire))
        return existing;

    const juce::ScopedLock sl (holderLock);

    if (auto* existing = instancePointer.load (std::memory_order_acquire))
        return existing;

    // Only reached on a re-entrant call from inside the constructor; callers must cope with a null
    // result in that case.
    if (creatingLookAndFeel)
        return nullptr;

    // The flag is reset by a destructor, so it is cleared even if construction throws, and a later
    // call can try again.
    struct CreationFlag
    {
        CreationFlag()  { creatingLookAndFeel = true; }
        ~CreationFlag() { creatingLookAndFeel = false; }
    } flag;

    // The pointer is published only after the constructor returns, and with acq_rel ordering, so a
    // thread that reads it with acquire sees a fully built object.
    auto* created = new QuorvelLookAndFeel();
    instancePointer.exchange (created, std::memory_order_acq_rel);
    return created;
}

// Never creates an instance; returns null before the first getInstance and after the shared
// instance is destroyed.
QuorvelLookAndFeel* QuorvelLookAndFeel::getInstanceWithoutCreating() noexcept
{
    return instancePointer.load (std::memory_order_acquire);
}

// The colour table is written first; after that, each of the four typefaces is built from its
// embedded font bytes.
QuorvelLookAndFeel::QuorvelLookAndFeel()
{
    writeColourTable();

    // fontData is called twice per face, once for the pointer and once for the size; each call is
    // a plain switch that returns the same pair.
    regularFace    = juce::Typeface::createSystemTypefaceFor (fontData (regular).data, (size_t) fontData (regular).size);
    italicFace     = juce::Typeface::createSystemTypefaceFor (fontData (italic).data, (size_t) fontData (italic).size);
    boldFace       = juce::Typeface::createSystemTypefaceFor (fontData (bold).data, (size_t) fontData (bold).size);
    boldItalicFace = juce::Typeface::createSystemTypefaceFor (fontData (boldItalic).data, (size_t) fontData (boldItalic).size);

    // A "Source Sans Pro" font resolved before this instance existed would stay cached with
    // the platform's fallback face.
    juce::Typeface::clearTypefaceCache();
}

// The compare-exchange clears the shared pointer only if it still holds this object. Destroying
// some other instance therefore leaves the published one in place, and after this runs getInstance
// will build a new object.
QuorvelLookAndFeel::~QuorvelLookAndFeel()
{
    auto* self = this;
    instancePointer.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);

    // Nulling the faces releases this object's references to them, and it makes getTypefaceForFont
    // fall back to the default lookup if it is called during teardown.
    boldItalicFace = nullptr;
    boldFace = nullptr;
    italicFace = nullptr;
    regularFace = nullptr;
}

// Order matters here. Several entries copy earlier ones through findColour: the highlighted menu
// background feeds the button, text highlight, slider thumb, progress and combo-box button
// colours. The text-editor entries feed the slider text-box colours, and the label text colour
// feeds the toggle-button text. Moving one of those lines above its source would copy the
// inherited default instead.
void QuorvelLookAndFeel::writeColourTable()
{
    using namespace juce;
    const Colour accent (accentBlue);

    setColour (PopupMenu::textColourId, Colour (0xff000000));
    setColour (PopupMenu::backgroundColourId, Colour (0xffffffff));
    setColour (PopupMenu::highlightedTextColourId, Colour (0xffffffff));
    setColour (PopupMenu::highlightedBackgroundColourId, accent);
    setColour (TextButton::textColourOnId, Colour (0xfff2f0ee));
    setColour (TextButton::textColourOffId, Colour (0xfff2f0ee));
    setColour (TextButton::buttonColourId, findColour (PopupMenu::highlightedBackgroundColourId));
    setColour (TextButton::buttonOnColourId, Colour (0xffe03931));
    setColour (TextEditor::textColourId, Colour (0xff545454));
    setColour (TextEditor::outlineColourId, Colour (0x00000000));
    setColour (TextEditor::shadowColourId, Colour (0x00000000));
    setColour (TextEditor::backgroundColourId, Colour (0xffffffff));
    setColour (TextEditor::focusedOutlineColourId, Colour (0x00000000));
    setColour (TextEditor::highlightedTextColourId, Colour (0xffffffff));
    setColour (TextEditor::highlightColourId, findColour (PopupMenu::highlightedBackgroundColourId));
    setColour (AlertWindow::backgroundColourId, Colour (0xfff8f9fa));
    setColour (AlertWindow::textColourId, Colour (0xff000000));
    setColour (AlertWindow::outlineColourId, Colour (0xff666666));
    setColour (Slider::thumbColourId, findColour (PopupMenu::highlightedBackgroundColourId));
    setColour (Slider::trackColourId, Colour (0xffffffff));
    setColour (Slider::textBoxTextColourId, findColour (TextEditor::textColourId));
    setColour (Slider::textBoxOutlineColourId, findColour (TextEditor::outlineColourId));
    setColour (Slider::textBoxBackgroundColourId, Colour (0xffffffff));
    setColour (Slider::textBoxHighlightColourId, findColour (TextEditor::highlightColourId));
    setColour (Slider::rotarySliderFillColourId, Colour (0xffffffff));
    setColour (ProgressBar::backgroundColourId, Colour (0xffd0d0d0));
    setColour (ProgressBar::foregroundColourId, findColour (PopupMenu::highlightedBackgroundColourId));
    setColour (ComboBox::backgroundColourId, Colour (0xffffffff));
    setColour (ComboBox::buttonColourId, findColour (PopupMenu::highlightedBackgroundColourId));
    setColour (ComboBox::outlineColourId, Colour (0x00000000));
    setColour (ComboBox::arrowColourId, Colour (0xffffffff));
    setColour (Label::textColourId, Colour (0xff545454));
    setColour (Label::backgroundColourId, Colour (0x00000000));
    setColour (ListBox::backgroundColourId, Colour (0x00ffffff));
    setColour (ListBox::outlineColourId, Colour (0xb2808080));
    setColour (ListBox::textColourId, Colour (0xff000000));
    setColour (ScrollBar::backgroundColourId, Colour (0x00000000));
    setColour (ScrollBar::thumbColourId, Colour (0xffe9ebee));
    setColour (ScrollBar::trackColourId, Colour (0xffffffff));
    setColour (ToggleButton::textColourId, findColour (Label::textColourId));
}

// Maps a face index to its embedded TrueType bytes; a value outside the four cases falls through
// to an empty pair.
EmbeddedData QuorvelLookAndFeel::fontData (FaceIndex face)
{
    switch (face)
    {
        case regular:    return { TessalineBinary::SourceSansProRegular_ttf, TessalineBinary::SourceSansProRegular_ttfSize };
        case italic:     return { TessalineBinary::SourceSansProIt_ttf, TessalineBinary::SourceSansProIt_ttfSize };
        case bold:       return { TessalineBinary::SourceSansProBold_ttf, TessalineBinary::SourceSansProBold_ttfSize };
        case boldItalic: return { TessalineBinary::SourceSansProBoldIt_ttf, TessalineBinary::SourceSansProBoldIt_ttfSize };
    }
    return {};
}

// Returns the face built in the constructor; a value outside the four cases, or any call made
// after the destructor has run, returns null.
juce::Typeface::Ptr QuorvelLookAndFeel::getFace (FaceIndex face) const
{
    switch (face)
    {
        case regular:    return regularFace;
        case italic:     return italicFace;
        case bold:       return boldFace;
        case boldItalic: return boldItalicFace;
    }
    return {};
}

//==============================================================================
juce::Colour QuorvelLookAndFeel::disabledFade (juce::Colour c, bool isEnabled)
{
    // A disabled colour keeps its RGB and gets half its alpha, so an opaque colour becomes alpha
    // 0.5; an enabled colour is returned unchanged.
    return isEnabled ? c : c.withMultipliedAlpha (0.5f);
}

// Pressing takes precedence over hovering: down gives saturation ×0.9, hover alone gives ×1.3, and
// neither returns the colour unchanged.
juce::Colour QuorvelLookAndFeel::stateTint (juce::Colour c, bool highlighted, bool down)
{
    if (highlighted || down)
        return c.withMultipliedSaturation (down ? 0.9f : 1.3f);
    return c;
}

void QuorvelLookAndFeel::drawFilledCircle (juce::Graphics& g, float x, float y, float diameter,
                                           float threshold, juce::Colour colour)
{
    // The circle is drawn only when the diameter is strictly greater than the threshold. A tick
    // box 1 px wide, for example, has a diameter of 0.7: it is drawn at the normal threshold of
    // 0.5, but not at the hover threshold of 1.1.
    if (diameter > threshold)
    {
        g.setColour (colour);
        g.fillEllipse (x, y, diameter, diameter);
    }
}

// Builds a five-point pointer in a discSize square with its corner at (x, y), its apex at the top
// centre and its sides sloping from 60% of the height. The shape is turned by direction quarter
// turns (clockwise on screen) about the square's centre, so direction 2 points down and direction
// 4 points up again.
void QuorvelLookAndFeel::drawPointer (juce::Graphics& g, float x, float y, float threshold,
                                      juce::Colour colour, int direction)
{
    // The thresholds passed by drawLinearSliderThumb (0.8 or 0.3) are below discSize, so pointers
    // are always drawn there.
    if (threshold >= discSize)
        return;

    juce::Path p;
    p.startNewSubPath (x + discRadius, y);
    p.lineTo (x + discSize, y + discSize * 0.6f);
    p.lineTo (x + discSize, y + discSize);
    p.lineTo (x, y + discSize);
    p.lineTo (x, y + discSize * 0.6f);
    p.closeSubPath();
    p.applyTransform (juce::AffineTransform::rotation ((float) direction * juce::MathConstants<float>::halfPi,
                                                      x + discRadius, y + discRadius));
    g.setColour (colour);
    g.fillPath (p);
}

//==============================================================================
bool QuorvelLookAndFeel::areScrollbarButtonsVisible()
{
    // With no arrow buttons, the track fills the whole bar.
    return false;
}

void QuorvelLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool /*isMouseOver*/, bool /*isMouseDown*/)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    // The margin is 3 px when the bar's narrower side is over 15 px, and 2 px otherwise. It is
    // computed before the empty-thumb check, but only the thumb uses it.
    const int margin = juce::jmin (width, height) > 15 ? 3 : 2;
    if (thumbSize <= 0)
        return;

    juce::Rectangle<float> thumb;
    float corner;
    // The thumb is inset by the margin on every side, and its corner radius is half its thickness
    // so the ends are round. For example, a vertical bar 12 px wide gives margin 2, a thumb 8 px
    // wide and a corner radius of 4.
    if (isScrollbarVertical)
    {
        thumb = { (float) (x + margin), (float) (thumbStartPosition + margin),
                  (float) (width - 2 * margin), (float) (thumbSize - 2 * margin) };
        corner = (float) (width - 2 * margin) / 2.0f;
    }
    else
    {
        thumb = { (float) (thumbStartPosition + margin), (float) (y + margin),
                  (float) (thumbSize - 2 * margin), (float) (height - 2 * margin) };
        corner = (float) (height - 2 * margin) / 2.0f;
    }

    juce::Path p;
    p.addRoundedRectangle (thumb, corner);
    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (p);
}

juce::ImageEffectFilter* QuorvelLookAndFeel::getScrollbarEffect()
{
    return nullptr;
}

int QuorvelLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // The minimum thumb length is twice the bar's thickness, so a 12-px bar keeps its thumb at
    // least 24 px long.
    return 2 * juce::jmin (bar.getWidth(), bar.getHeight());
}

int QuorvelLookAndFeel::getDefaultScrollbarWidth()
{
    return 12;
}

//==============================================================================
juce::Typeface::Ptr QuorvelLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // If any embedded face failed to load, every font goes through the default lookup, so the bold
    // or italic variants are never mixed with fallback faces.
    if (regularFace == nullptr || italicFace == nullptr || boldFace == nullptr || boldItalicFace == nullptr)
        return juce::LookAndFeel::getTypefaceForFont (font);

    const auto name = font.getTypefaceName();
    // Fonts with no name, or with a name other than the embedded regular face's, also use the
    // default lookup; only fonts in the embedded family are swapped here.
    if (name.isEmpty() || name != regularFace->getName())
        return juce::LookAndFeel::getTypefaceForFont (font);

    // The bold and italic flags together choose one of the four faces.
    if (font.isBold())
        return font.isItalic() ? boldItalicFace : boldFace;
    return font.isItalic() ? italicFace : regularFace;
}

//==============================================================================
void QuorvelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The colour is tinted for hover or press first and then faded if the button is disabled; the
    // body is filled as a rectangle with 4-px rounded corners.
    g.setColour (disabledFade (stateTint (backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown),
                               button.isEnabled()));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 4.0f);
}

juce::Font QuorvelLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Three size steps: heights above 23 get 18, heights from 18 to 23 get 15, and anything up to
    // 17 gets 11. So a 24-px button uses 18 and a 20-px button uses 15.
    return sourceSans (buttonHeight > 23 ? 18.0f : buttonHeight > 17 ? 15.0f : 11.0f);
}

void QuorvelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                         bool /*shouldDrawButtonAsHighlighted*/, bool /*shouldDrawButtonAsDown*/)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (disabledFade (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                            : juce::TextButton::textColourOffId),
                               button.isEnabled()));

    const int width = button.getWidth();
    const int height = button.getHeight();
    // yIndent reaches 2 from a height of 7 up, which puts the text's top at 0. Smaller buttons
    // start the text slightly above the top edge.
    const int yIndent = juce::jmin (2, juce::roundToInt (0.3 * height));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (0.6 * font.getHeight());
    // A side joined to another button leaves a quarter of the corner size instead of half, and
    // each indent is capped at 60% of the font height. Example: an 80×24 button with an 18-px font
    // gives fontHeight 11 and cornerSize 12, so each free side gets min(11, 2 + 6) = 8 and the
    // text is 64 px wide.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    // Nothing is drawn when the indents use up the whole width; the text may wrap onto at most two
    // lines.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent - 2, textWidth, height - (yIndent - 2),
                          juce::Justification::centred, 2);
}

void QuorvelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();

    // The focus outline uses focusedOutlineColourId, which writeColourTable sets fully
    // transparent, so it shows only if a component overrides that colour.
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 1);
    }

    // The box side is 1.1 × min(0.75 × height, 15). For example, a 16-px button gets a side of
    // 13.2 at x 4 and y 1.4, and its text starts at x 18, that is round(13.2) + 5.
    const float tickWidth = juce::jmin (0.75f * (float) height, 15.0f) * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) height - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const int textX = juce::roundToInt (tickWidth) + 5;
    // jmax keeps the text width from going negative on very narrow buttons; the label can wrap
    // onto up to ten lines.
    g.drawFittedText (button.getButtonText(), textX, 0, juce::jmax (0, width - textX - 2), height,
                      juce::Justification::centredLeft, 10);
}

void QuorvelLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                      float x, float y, float w, float h,
                                      bool ticked, bool isEnabled,
                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The disc is 70% of the box width, placed at the box's left edge and centred vertically. The
    // threshold is 0.3 when disabled, 1.1 on hover or press and 0.5 otherwise, so tiny boxes draw
    // no disc when hovered.
    const float diameter = 0.7f * w;
    const float discY = y + (h - diameter) * 0.5f;
    const float threshold = ! isEnabled ? 0.3f
                          : (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? 1.1f : 0.5f;
    const auto buttonColour = disabledFade (component.findColour (juce::TextButton::buttonColourId), isEnabled);

    // Toggles whose component name equals bandToggleName get a plain disc with no tick mark: red
    // when ticked, the faded button colour otherwise.
    if (component.getName() == bandToggleName)
    {
        auto colour = ticked ? juce::Colour (0xffff0000) : buttonColour;
        // The saturation is ×0.9 when not pressed and ×1.3 when pressed while hovered; when
        // pressed without hover the colour is left as it is.
        if (! shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
            colour = colour.withMultipliedSaturation (shouldDrawButtonAsDown ? 1.3f : 0.9f);
        drawFilledCircle (g, x, discY, diameter, threshold, colour);
        return;
    }

    drawFilledCircle (g, x, discY, diameter, threshold,
                      stateTint (buttonColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));

    // The tick is drawn in a 9×9 unit grid scaled to the box and moved to (x, y); a 13.2-px box
    // scales it by about 1.47. It is stroked twice, a 3-px light grey line under a 1-px white one
    // (light grey when disabled), which gives it an outline.
    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);
        tick.applyTransform (juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y));

        g.setColour (juce::Colour (0xffd0d0d0));
        g.strokePath (tick, juce::PathStrokeType (3.0f));
        g.setColour (isEnabled ? juce::Colour (0xffffffff) : juce::Colour (0xffd3d3d3));
        g.strokePath (tick, juce::PathStrokeType (1.0f));
    }
}

//==============================================================================
void QuorvelLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    juce::Image icon;
    // NoIcon, and any embedded picture that fails to load, leave icon invalid, so no icon is drawn
    // and the text keeps the full area.
    switch (alert.getAlertType())
    {
        case juce::MessageBoxIconType::QuestionIcon: icon = EmbeddedImages::load (EmbeddedImages::pictureTable()[EmbeddedImages::questionIcon]); break;
        case juce::MessageBoxIconType::InfoIcon:     icon = EmbeddedImages::load (EmbeddedImages::pictureTable()[EmbeddedImages::infoIcon]); break;
        case juce::MessageBoxIconType::WarningIcon:  icon = EmbeddedImages::load (EmbeddedImages::pictureTable()[EmbeddedImages::warningIcon]); break;
        case juce::MessageBoxIconType::NoIcon:       break;
    }

    int iconWidth = 0;
    if (icon.isValid())
    {
        // The icon's top-left corner sits at (5, 5), and the text area is moved right by the
        // icon's full width; the icon's height is not reserved.
        g.drawImageAt (icon, 5, 5);
        iconWidth = icon.getWidth();
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconWidth, textArea.getY(),
                                              textArea.getWidth() - iconWidth, textArea.getHeight()).toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

int QuorvelLookAndFeel::getAlertWindowButtonHeight()
{
    return 24;
}

juce::Font QuorvelLookAndFeel::getAlertWindowMessageFont()
{
    return sourceSans (18.0f);
}

juce::Font QuorvelLookAndFeel::getAlertWindowFont()
{
    return sourceSans (16.0f);
}

//==============================================================================
void QuorvelLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                          double progress, const juce::String& textToShow)
{
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId));

    // A negative progress, used for an indeterminate bar, draws only the background. Otherwise the
    // fill width is cut down to whole pixels: 200 px at 0.333 fills 66 px.
    if (progress >= 0.0)
    {
        g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
        g.fillRect (0, 0, (int) (width * progress), height);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffffffff));
        // Any label text is white and sized at 60% of the bar height, starting from the current
        // font.
        g.setFont (g.getCurrentFont().withHeight (0.6f * (float) height));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void QuorvelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
}

void QuorvelLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Disabled editors get no outline at all.
    if (! editor.isEnabled())
        return;

    // The 2-px focus outline is drawn only for a focused, editable editor not named "tableeditor";
    // all other enabled editors get the 1-px outline. Both colours are transparent in the table
    // unless a component sets its own.
    if (editor.getName() != "tableeditor" && editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);
        return;
    }

    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void QuorvelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font QuorvelLookAndFeel::getPopupMenuFont()
{
    // Unlike the other fonts in this file, the popup menu font does not name the embedded family,
    // so getTypefaceForFont leaves it to the default lookup.
    return juce::Font (15.0f);
}

void QuorvelLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll (juce::Colour (0xff5d5d5d));
}

juce::Font QuorvelLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return sourceSans (18.0f);
}

void QuorvelLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
                                          const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                                          bool /*isMouseOverBar*/, juce::MenuBarComponent& menuBar)
{
    // The hover or open highlight uses the same grey as the bar background, and it is skipped when
    // the whole menu bar is disabled.
    if (menuBar.isEnabled() && (isMouseOverItem || isMenuOpen))
        g.fillAll (juce::Colour (0xff5d5d5d));

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

void QuorvelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isMouseButtonDown,
                                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    // The body is filled from x 2 to just left of the button, width minus buttonW minus 2 px wide,
    // and the 1-px outline then goes around the whole box.
    g.fillRoundedRectangle (2.0f, 0.0f, (float) (width - buttonW - 2), (float) height, 4.0f);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    auto buttonColour = box.findColour (juce::ComboBox::buttonColourId);
    // Pressing lowers the button's saturation by 10%, and a disabled box then has its alpha
    // halved.
    if (isMouseButtonDown)
        buttonColour = buttonColour.withMultipliedSaturation (0.9f);
    g.setColour (disabledFade (buttonColour, box.isEnabled()));
    g.fillRoundedRectangle ((float) buttonX, (float) buttonY, (float) buttonW, (float) buttonH, 4.0f);

    const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrows;
    // The two triangles share a centre line: the up arrow runs from its apex at 25% of the button
    // height to its base at 45%, and the down arrow from its base at 55% to its apex at 75%,
    // across the middle 40% of the button width.
    arrows.addTriangle (bx + bw * 0.5f, by + bh * (0.45f - 0.2f),
                        bx + bw * 0.7f, by + bh * 0.45f,
                        bx + bw * 0.3f, by + bh * 0.45f);
    arrows.addTriangle (bx + bw * 0.5f, by + bh * (0.55f + 0.2f),
                        bx + bw * 0.7f, by + bh * 0.55f,
                        bx + bw * 0.3f, by + bh * 0.55f);

    auto arrowColour = box.findColour (juce::ComboBox::arrowColourId);
    // Disabled arrows keep 30% of their alpha, which fades them more than disabledFade's 50%.
    g.setColour (box.isEnabled() ? arrowColour : arrowColour.withMultipliedAlpha (0.3f));
    g.fillPath (arrows);
}

juce::Font QuorvelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The font is 85% of the box height, up to 14: a 20-px box uses 14, a 12-px box uses 10.2.
    return sourceSans (juce::jmin (14.0f, (float) box.getHeight() * 0.85f));
}

void QuorvelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited, its text editor draws the text, so only the outline is
    // drawn here, and only when the label is enabled.
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
            g.drawRect (0, 0, label.getWidth(), label.getHeight(), 1);
        }
        return;
    }

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;

    auto font = getLabelFont (label);
    // Labels named "small" use 80% of the font height that getLabelFont gives.
    if (label.getName() == "small")
        font.setHeight (font.getHeight() * 0.8f);
    g.setFont (font);

    // Editable labels get the rounded text-editor background, so they look like input fields;
    // other labels fill with their own background colour.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        g.setColour (label.findColour (juce::TextEditor::backgroundColourId));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) label.getWidth(), (float) label.getHeight(), 4.0f);
    }
    else
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));
    }

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    // The number of lines is how many font heights fit in the area, at least one: a 36-px area
    // with an 18-px font allows two lines.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (0, 0, label.getWidth(), label.getHeight(), 1);
}

juce::Font QuorvelLookAndFeel::getLabelFont (juce::Label& label)
{
    // The family is always forced to the embedded one, and the height is first raised to at least
    // 18. It is then capped at the label height minus its top and bottom border: with 4 px of
    // border, a 16-px label gets a 12-px font.
    auto font = label.getFont();
    font.setTypefaceName (familyName);
    font.setHeight (juce::jmax (font.getHeight(), 18.0f));

    const auto border = getLabelBorderSize (label);
    font.setHeight (juce::jmin (font.getHeight(), (float) (label.getHeight() - border.getTopAndBottom())));
    return font;
}

//==============================================================================
void QuorvelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    // Bar styles are drawn as a filled rectangle, with no track or thumb. A horizontal bar fills
    // from x up to sliderPos; a vertical bar fills downward from sliderPos.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        auto colour = slider.findColour (juce::Slider::thumbColourId);
        // Disabled bars lose half their saturation, and a further ×0.9 applies on enabled hover or
        // while pressed. The two can combine when a disabled bar is pressed.
        if (! slider.isEnabled())
            colour = colour.withMultipliedSaturation (0.5f);
        if ((slider.isMouseOver() && slider.isEnabled()) || slider.isMouseButtonDown())
            colour = colour.withMultipliedSaturation (0.9f);

        g.setColour (colour);
        if (style == juce::Slider::LinearBar)
            g.fillRect ((float) x, (float) y, sliderPos - (float) x, (float) height);
        else
            g.fillRect ((float) x, sliderPos, (float) width, (float) height - sliderPos);
        return;
    }

    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void QuorvelLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                     float, float, float,
                                                     juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The track is r px thick, where r is the thumb radius minus 2, and it runs r/2 past each end
    // so the rounded ends sit under the thumb. A thumb radius of 7 gives a horizontal track 5 px
    // tall and width + 5 px long.
    const float r = (float) (getSliderThumbRadius (slider) - 2);
    const juce::Rectangle<float> track = isHorizontalStyle (slider.getSliderStyle())
        ? juce::Rectangle<float> ((float) x - r / 2, (float) y + (float) height / 2 - r / 2, (float) width + r, r)
        : juce::Rectangle<float> ((float) x + (float) width / 2 - r / 2, (float) y - r / 2, r, (float) height + r);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (track, 2.5f);
}

void QuorvelLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    // Hover and press tinting apply only while the slider is enabled; a disabled thumb keeps its
    // base colour with half the alpha.
    const auto colour = disabledFade (stateTint (slider.findColour (juce::Slider::thumbColourId),
                                                 slider.isMouseOver() && enabled,
                                                 slider.isMouseButtonDown() && enabled),
                                      enabled);
    // Both thresholds are far below discSize, so the thumb disc and pointers are always drawn; the
    // value only matters to the shared helpers.
    const float threshold = enabled ? 0.8f : 0.3f;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    auto verticalPointers = [&]
    {
        // sr shrinks the offset on narrow tracks: 40% of the width, capped at discRadius. A
        // 10-px-wide track uses 4.
        const float sr = juce::jmin (0.4f * fw, discRadius);
        // The minimum pointer uses direction 1 and the maximum direction 3 on vertical sliders;
        // horizontal sliders use 2 and 4. This places each pointer at the slider's min and max
        // positions.
        drawPointer (g, juce::jmax (0.0f, fx + fw / 2 - discSize), minSliderPos - discRadius, threshold, colour, 1);
        drawPointer (g, juce::jmin (fx + fw / 2, fx + fw - discSize), maxSliderPos - sr, threshold, colour, 3);
    };
    auto horizontalPointers = [&]
    {
        const float sr = juce::jmin (0.4f * fh, discRadius);
        drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + fh / 2 - discSize), threshold, colour, 2);
        drawPointer (g, maxSliderPos - discRadius, juce::jmin (fy + fh / 2, fy + fh - discSize), threshold, colour, 4);
    };
    auto horizontalDisc = [&] { drawFilledCircle (g, sliderPos - discRadius, fy + fh / 2 - discRadius, discSize, threshold, colour); };
    auto verticalDisc = [&] { drawFilledCircle (g, fx + fw / 2 - discRadius, sliderPos - discRadius, discSize, threshold, colour); };

    // Three-value styles draw the centre disc and both range pointers; two-value styles draw only
    // the pointers. Bar styles are drawn by drawLinearSlider, and the rotary and inc-dec styles
    // draw nothing here.
    switch (style)
    {
        case juce::Slider::LinearHorizontal:     horizontalDisc(); break;
        case juce::Slider::LinearVertical:       verticalDisc(); break;
        case juce::Slider::ThreeValueVertical:   verticalDisc(); verticalPointers(); break;
        case juce::Slider::ThreeValueHorizontal: horizontalDisc(); horizontalPointers(); break;
        case juce::Slider::TwoValueVertical:     verticalPointers(); break;
        case juce::Slider::TwoValueHorizontal:   horizontalPointers(); break;
        case juce::Slider::LinearBar:
        case juce::Slider::LinearBarVertical:
        case juce::Slider::Rotary:
        case juce::Slider::RotaryHorizontalDrag:
        case juce::Slider::RotaryVerticalDrag:
        case juce::Slider::RotaryHorizontalVerticalDrag:
        case juce::Slider::IncDecButtons:
            break;
    }
}

juce::Label* QuorvelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The Slider takes ownership of the returned label. It starts transparent and centred, and
    // shows a decimal keypad on touch devices.
    auto* box = new SliderLabelComp();
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    for (auto id : { juce::Label::textColourId, juce::Label::backgroundColourId, juce::Label::outlineColourId })
        box->setColour (id, slider.findColour (id));

    // The slider's text-box colours are copied onto TextEditor colour ids, so the editor the label
    // opens when edited uses the slider's colours rather than the table defaults.
    box->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::TextEditor::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    box->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));

    box->setOpaque (false);
    return box;
}

juce::Font QuorvelLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return sourceSans (18.0f);
}

//==============================================================================
void QuorvelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));

    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    // Tooltip text is bold at 13 px. Lines are balanced up to 400 px wide, then the layout is
    // drawn 5 px inside the window on each side.
    s.append (text, juce::Font (13.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, { 5.0f, 5.0f, (float) width - 10.0f, (float) height - 10.0f });
}

void QuorvelLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    // After the white fill, a 1-px outline of a 2-px-high strip is drawn along the header's bottom
    // edge, placed from the header's own x and y.
    g.fillAll (juce::Colour (0xffffffff));
    g.setColour (juce::Colour (0xffeff1f3));
    g.drawRect (header.getX(), header.getY() + header.getHeight() - 2, header.getWidth(), 2, 1);
}

} // namespace tessaline
