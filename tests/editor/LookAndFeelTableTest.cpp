/*
 * Checks the look-and-feel's tables and resources: every colour id against a fixed table, the four
 * embedded font faces and how fonts resolve to them, the fonts handed to individual components,
 * and the embedded images. The last group checks the shared instance's lifetime. These tests use
 * plain TEST rather than the fixture; they construct JucePlugin objects, delete the shared
 * instance and replace the global default look-and-feel. Each of them ends with an instance
 * installed as the default.
 */
#include "LookAndFeelTestSupport.h"

#include "processor/JucePlugin.h"

#include <thread>

namespace tessaline::test
{
namespace
{

//==============================================================================
struct ColourCase
{
    // Colour id as used by findColour.
    int id;
    // The full expected ARGB, so an alpha difference fails just like a colour difference.
    juce::uint32 argb;
    const char* what;
};

constexpr juce::uint32 accent = 0xff0d6efd;

// Entries with zero alpha are outlines, shadows and backgrounds that must draw nothing.
const ColourCase colourTable[] = {
    { juce::PopupMenu::textColourId, 0xff000000, "popup text" },
    { juce::PopupMenu::backgroundColourId, 0xffffffff, "popup background" },
    { juce::PopupMenu::highlightedTextColourId, 0xffffffff, "popup highlighted text" },
    { juce::PopupMenu::highlightedBackgroundColourId, accent, "popup highlighted background" },
    { juce::TextButton::textColourOnId, 0xfff2f0ee, "button text on" },
    { juce::TextButton::textColourOffId, 0xfff2f0ee, "button text off" },
    { juce::TextButton::buttonColourId, accent, "button" },
    { juce::TextButton::buttonOnColourId, 0xffe03931, "button on" },
    { juce::TextEditor::textColourId, 0xff545454, "editor text" },
    { juce::TextEditor::outlineColourId, 0x00000000, "editor outline" },
    { juce::TextEditor::shadowColourId, 0x00000000, "editor shadow" },
    { juce::TextEditor::backgroundColourId, 0xffffffff, "editor background" },
    { juce::TextEditor::focusedOutlineColourId, 0x00000000, "editor focused outline" },
    { juce::TextEditor::highlightedTextColourId, 0xffffffff, "editor highlighted text" },
    { juce::TextEditor::highlightColourId, accent, "editor highlight" },
    { juce::AlertWindow::backgroundColourId, 0xfff8f9fa, "alert background" },
    { juce::AlertWindow::textColourId, 0xff000000, "alert text" },
    { juce::AlertWindow::outlineColourId, 0xff666666, "alert outline" },
    { juce::Slider::thumbColourId, accent, "slider thumb" },
    { juce::Slider::trackColourId, 0xffffffff, "slider track" },
    { juce::Slider::textBoxTextColourId, 0xff545454, "slider box text" },
    { juce::Slider::textBoxOutlineColourId, 0x00000000, "slider box outline" },
    { juce::Slider::textBoxBackgroundColourId, 0xffffffff, "slider box background" },
    { juce::Slider::textBoxHighlightColourId, accent, "slider box highlight" },
    { juce::Slider::rotarySliderFillColourId, 0xffffffff, "rotary fill" },
    { juce::ProgressBar::backgroundColourId, 0xffd0d0d0, "progress background" },
    { juce::ProgressBar::foregroundColourId, accent, "progress foreground" },
    { juce::ComboBox::backgroundColourId, 0xffffffff, "combo background" },
    { juce::ComboBox::buttonColourId, accent, "combo button" },
    { juce::ComboBox::outlineColourId, 0x00000000, "combo outline" },
    { juce::ComboBox::arrowColourId, 0xffffffff, "combo arrow" },
    { juce::Label::textColourId, 0xff545454, "label text" },
    { juce::Label::backgroundColourId, 0x00000000, "label background" },
    { juce::ListBox::backgroundColourId, 0x00ffffff, "list background" },
    { juce::ListBox::outlineColourId, 0xb2808080, "list outline" },
    { juce::ListBox::textColourId, 0xff000000, "list text" },
    { juce::ScrollBar::backgroundColourId, 0x00000000, "scroll bar background" },
    { juce::ScrollBar::thumbColourId, 0xffe9ebee, "scroll bar thumb" },
    { juce::ScrollBar::trackColourId, 0xffffffff, "scroll bar track" },
    { juce::ToggleButton::textColourId, 0xff545454, "toggle text" },
    // Defaults of the base look-and-feel that the drawing relies on.
    { juce::TooltipWindow::backgroundColourId, 0xffeeeebb, "tooltip background" },
    { juce::TooltipWindow::textColourId, 0xff000000, "tooltip text" },
    { juce::Slider::backgroundColourId, 0x00000000, "slider background" },
    { juce::Label::outlineColourId, 0x00000000, "label outline" },
};

using LookAndFeelColours = LookAndFeelTest;

// Compares full 32-bit ARGB values, so 0x00000000 and 0x00ffffff count as different.
TEST_F (LookAndFeelColours, TableHoldsEveryEntry)
{
    for (const auto& c : colourTable)
        EXPECT_EQ (lf->findColour (c.id).getARGB(), c.argb) << c.what;
}

// A label with no colour of its own falls back to the default look-and-feel. The first check
// therefore only holds while the default carries the table's grey, and setColour on the label must
// then take precedence.
TEST_F (LookAndFeelColours, ComponentColourWinsOverTable)
{
    juce::Label label;
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xff545454u);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xff000000u);
}

//==============================================================================
// Reads big-endian fields of the TrueType tables directly: JUCE does not expose the weight.
struct TrueTypeInfo
{
    // Both fields stay 0 when the matching table is absent or out of range.
    int unitsPerEm = 0;
    int weightClass = 0;
};

// Uses the standard sfnt layout. The table count is a big-endian 16-bit value at byte 4, and
// 16-byte table records start at byte 12: tag, checksum, offset, length.
TrueTypeInfo readTrueType (const EmbeddedData& d)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (d.data);
    // Big-endian read: bytes 0x03 and 0xE8 give 1000.
    auto u16 = [&] (size_t at) { return (int) ((p[at] << 8) | p[at + 1]); };
    auto u32 = [&] (size_t at) { return (size_t) ((juce::uint32) u16 (at) << 16 | (juce::uint32) u16 (at + 2)); };

    TrueTypeInfo info;
    const int numTables = u16 (4);
    for (int i = 0; i < numTables; ++i)
    {
        // With three tables, the records sit at bytes 12, 28 and 44.
        const size_t record = 12 + 16 * (size_t) i;
        const juce::String tag (reinterpret_cast<const char*> (p + record), 4);
        // The table offset is the third 4-byte field of the record.
        const size_t offset = u32 (record + 8);
        // Skips a table when its first 20 bytes would run past the data; 20 bytes cover the
        // unitsPerEm field at offset 18.
        if (offset + 20 > (size_t) d.size)
            continue;
        // In 'head', unitsPerEm is at byte 18. In 'OS/2', the weight class is at byte 4.
        if (tag == "head")
            info.unitsPerEm = u16 (offset + 18);
        else if (tag == "OS/2")
            info.weightClass = u16 (offset + 4);
    }
    return info;
}

struct FaceCase
{
    QuorvelLookAndFeel::FaceIndex face;
    const char* style;
    int weight;
};

// The four styles of the embedded family, with the weight class each face's OS/2 table must
// declare.
const FaceCase faces[] = {
    { QuorvelLookAndFeel::regular, "Regular", 400 },
    { QuorvelLookAndFeel::italic, "Italic", 400 },
    { QuorvelLookAndFeel::bold, "Bold", 700 },
    { QuorvelLookAndFeel::boldItalic, "Bold Italic", 700 },
};

using LookAndFeelFonts = LookAndFeelTest;

// For each face, the loaded typeface must report the family and style, and the raw font bytes must
// agree on weight and units per em.
TEST_F (LookAndFeelFonts, EmbeddedFacesAreTheFamilysFourStyles)
{
    for (const auto& f : faces)
    {
        SCOPED_TRACE (f.style);
        auto face = lf->getFace (f.face);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), "Source Sans Pro");
        EXPECT_EQ (face->getStyle(), f.style);

        const auto info = readTrueType (QuorvelLookAndFeel::fontData (f.face));
        EXPECT_EQ (info.weightClass, f.weight);
        EXPECT_EQ (info.unitsPerEm, 1000);
    }
}

TEST_F (LookAndFeelFonts, SourceSansProResolvesToTheEmbeddedFaceByStyle)
{
    struct Case
    {
        int styleFlags;
        QuorvelLookAndFeel::FaceIndex expected;
    };
    const Case cases[] = {
        { juce::Font::plain, QuorvelLookAndFeel::regular },
        { juce::Font::italic, QuorvelLookAndFeel::italic },
        { juce::Font::bold, QuorvelLookAndFeel::bold },
        { juce::Font::bold | juce::Font::italic, QuorvelLookAndFeel::boldItalic },
    };
    for (const auto& c : cases)
    {
        // Each combination of style flags on the embedded family name must resolve to the face at
        // the matching index.
        const juce::Font font ("Source Sans Pro", 20.0f, c.styleFlags);
        EXPECT_EQ (lf->getTypefaceForFont (font), lf->getFace (c.expected)) << c.styleFlags;
        // The framework's own resolution goes through the default look-and-feel.
        EXPECT_EQ (font.getTypefacePtr(), lf->getFace (c.expected)) << c.styleFlags;
    }

    // A font built with an explicit style name resolves the same way as one built with style
    // flags.
    juce::Font withStyleName ("Source Sans Pro", "Regular", 12.0f);
    EXPECT_EQ (lf->getTypefaceForFont (withStyleName), lf->getFace (QuorvelLookAndFeel::regular));
}

// The lowercase spelling is included, so the family match must be case-sensitive. Each of these
// names must resolve to something other than all four embedded faces.
TEST_F (LookAndFeelFonts, OtherNamesUseThePlatformFonts)
{
    for (auto name : { juce::String ("source sans pro"), juce::String ("DejaVu Sans"),
                       juce::Font::getDefaultSansSerifFontName() })
    {
        const juce::Font font (name, 12.0f, juce::Font::plain);
        const auto face = lf->getTypefaceForFont (font);
        for (const auto& f : faces)
            EXPECT_NE (face, lf->getFace (f.face)) << name;
    }
}

struct FontCase
{
    const char* what;
    juce::Font font;
    const char* typeface;
    float height;
    bool bold;
};

// Builds each font the look-and-feel hands out, then checks its typeface name, height and bold
// flag. None of them may be italic.
TEST_F (LookAndFeelFonts, FontsHandedOut)
{
    juce::TextButton button;
    juce::ComboBox box;
    box.setSize (100, 20);
    juce::ComboBox tallBox;
    tallBox.setSize (100, 40);
    juce::MenuBarComponent menuBar;
    juce::Slider slider;

    auto label = [] (int height, juce::Font font)
    {
        auto l = std::make_unique<juce::Label>();
        l->setSize (60, height);
        l->setFont (font);
        return l;
    };
    // Labels 16 and 30 high with the same requested font show that the height comes from the
    // label. The 40-high bold label shows that a bold 30 font passes through unchanged.
    auto l16 = label (16, juce::Font (11.0f));
    auto l30 = label (30, juce::Font (11.0f));
    auto l40 = label (40, juce::Font (30.0f, juce::Font::bold));
    auto l4 = label (2, juce::Font (11.0f));

    const juce::String sans = "Source Sans Pro";
    const juce::String platform = juce::Font::getDefaultSansSerifFontName();
    // The text-button cases pin the height steps: 24 gives 18, 23 and 18 give 15, and 17 gives 11.
    // Combo boxes 20 and 40 high both get 14, while a 10-high box gets 8.5.
    const FontCase cases[] = {
        { "text button 24", lf->getTextButtonFont (button, 24), "Source Sans Pro", 18.0f, false },
        { "text button 23", lf->getTextButtonFont (button, 23), "Source Sans Pro", 15.0f, false },
        { "text button 18", lf->getTextButtonFont (button, 18), "Source Sans Pro", 15.0f, false },
        { "text button 17", lf->getTextButtonFont (button, 17), "Source Sans Pro", 11.0f, false },
        { "alert message", lf->getAlertWindowMessageFont(), "Source Sans Pro", 18.0f, false },
        { "alert title", lf->getAlertWindowTitleFont(), "Source Sans Pro", 19.8f, true },
        { "alert fields", lf->getAlertWindowFont(), "Source Sans Pro", 16.0f, false },
        { "popup menu", lf->getPopupMenuFont(), "<Sans-Serif>", 15.0f, false },
        { "menu bar", lf->getMenuBarFont (menuBar, 0, "File"), "Source Sans Pro", 18.0f, false },
        { "combo 20", lf->getComboBoxFont (box), "Source Sans Pro", 14.0f, false },
        { "combo 40", lf->getComboBoxFont (tallBox), "Source Sans Pro", 14.0f, false },
        { "label 16", lf->getLabelFont (*l16), "Source Sans Pro", 14.0f, false },
        { "label 30", lf->getLabelFont (*l30), "Source Sans Pro", 18.0f, false },
        { "label 40 bold", lf->getLabelFont (*l40), "Source Sans Pro", 30.0f, true },
        { "label 2", lf->getLabelFont (*l4), "Source Sans Pro", 0.1f, false },
        { "slider popup", lf->getSliderPopupFont (slider), "Source Sans Pro", 18.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.font.getTypefaceName(), juce::String (c.typeface));
        EXPECT_NEAR (c.font.getHeight(), c.height, 1.0e-4f);
        EXPECT_EQ (c.font.isBold(), c.bold);
        EXPECT_FALSE (c.font.isItalic());
    }

    juce::ComboBox smallBox;
    smallBox.setSize (100, 10);
    EXPECT_NEAR (lf->getComboBoxFont (smallBox).getHeight(), 8.5f, 1.0e-4f);
    EXPECT_EQ (lf->getAlertWindowButtonHeight(), 24);
}

//==============================================================================
struct ImageCase
{
    // The expected size for each embedded image, and the data to decode it from.
    const char* what;
    EmbeddedData data;
    int width, height;
};

using LookAndFeelImages = LookAndFeelTest;

// Loads every embedded image, checks its size, and checks that a second load returns the same
// pixel data.
TEST_F (LookAndFeelImages, SizesAndRoles)
{
    const auto& pictures = EmbeddedImages::pictureTable();
    const ImageCase cases[] = {
        { "bright strip", EmbeddedImages::brightMeterStrip(), 30, 645 },
        { "dark strip", EmbeddedImages::darkMeterStrip(), 30, 645 },
        { "lit lamp", EmbeddedImages::litLamp(), 30, 70 },
        { "unlit lamp", EmbeddedImages::unlitLamp(), 30, 70 },
        { "about", pictures[EmbeddedImages::aboutPicture], 300, 200 },
        { "info", pictures[EmbeddedImages::infoIcon], 70, 70 },
        { "question", pictures[EmbeddedImages::questionIcon], 70, 70 },
        { "warning", pictures[EmbeddedImages::warningIcon], 70, 70 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = EmbeddedImages::load (c.data);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        // Decoded once and shared.
        EXPECT_EQ (EmbeddedImages::load (c.data).getPixelData(), image.getPixelData());
    }
}

TEST_F (LookAndFeelImages, MeterStripsRunFromRedAtTheTopToGreenAtTheBottom)
{
    struct Row
    {
        int y;
        juce::uint32 bright, dark;
    };
    // Exact colours, with tolerance 0, at rows inside three plateaus. The dark strip holds a
    // darker version of each bright colour.
    const Row rows[] = {
        { 0, 0xffd72929, 0xff7b1717 },   { 13, 0xffd72929, 0xff7b1717 },
        { 86, 0xffd7d129, 0xff7b7817 },  { 129, 0xffd7d129, 0xff7b7817 },
        { 230, 0xff29d729, 0xff177b17 }, { 644, 0xff29d729, 0xff177b17 },
    };
    const auto bright = EmbeddedImages::load (EmbeddedImages::brightMeterStrip());
    const auto dark = EmbeddedImages::load (EmbeddedImages::darkMeterStrip());
    for (const auto& r : rows)
        for (int x : { 0, 15, 29 })
        {
            EXPECT_TRUE (pixelIs (bright, x, r.y, juce::Colour (r.bright), 0));
            EXPECT_TRUE (pixelIs (dark, x, r.y, juce::Colour (r.dark), 0));
        }

    // The blends lie between their ends.
    const auto mid = bright.getPixelAt (10, 50);
    EXPECT_EQ (mid.getRed(), 215);
    EXPECT_GT (mid.getGreen(), 41);
    EXPECT_LT (mid.getGreen(), 209);
    // Row 227 of the dark strip is already the plain bottom colour, before the bright strip's next
    // listed row at 230.
    EXPECT_TRUE (pixelIs (dark, 0, 227, juce::Colour (0xff177b17), 0));
}

TEST_F (LookAndFeelImages, LampsAreOneColourAndIconsTransparentAround)
{
    const auto lit = EmbeddedImages::load (EmbeddedImages::litLamp());
    const auto unlit = EmbeddedImages::load (EmbeddedImages::unlitLamp());
    // Samples every 7th row and every 3rd column: 10 × 10 points per lamp. The lamps match the top
    // plateau colours of the two strips.
    for (int y = 0; y < 70; y += 7)
        for (int x = 0; x < 30; x += 3)
        {
            EXPECT_TRUE (pixelIs (lit, x, y, juce::Colour (0xffd72929), 0));
            EXPECT_TRUE (pixelIs (unlit, x, y, juce::Colour (0xff7b1717), 0));
        }

    // The corners of each icon are transparent and pixel (35, 45) is opaque.
    for (int i : { EmbeddedImages::infoIcon, EmbeddedImages::questionIcon, EmbeddedImages::warningIcon })
    {
        const auto icon = EmbeddedImages::load (EmbeddedImages::pictureTable()[(size_t) i]);
        EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0) << i;
        EXPECT_EQ (icon.getPixelAt (69, 0).getAlpha(), 0) << i;
        EXPECT_EQ (icon.getPixelAt (35, 45).getAlpha(), 255) << i;
    }

    const auto about = EmbeddedImages::load (EmbeddedImages::pictureTable()[EmbeddedImages::aboutPicture]);
    for (int y = 0; y < about.getHeight(); ++y)
        for (int x = 0; x < about.getWidth(); ++x)
            ASSERT_EQ (about.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
    EXPECT_TRUE (pixelIs (about, 2, 2, juce::Colours::white, 0));
}

//==============================================================================
TEST (LookAndFeelSingleton, OneInstanceMadeDefaultByEveryProcessor)
{
    // getInstance returns the same pointer on every call.
    auto* first = QuorvelLookAndFeel::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (QuorvelLookAndFeel::getInstance(), first);

    juce::LookAndFeel_V4 other;
    // Installs a different default, so that constructing a processor must visibly switch back to
    // the shared instance.
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    {
        JucePlugin a;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first);
        // The default is reset again between the two processors, so the second one must also
        // install the shared instance.
        juce::LookAndFeel::setDefaultLookAndFeel (&other);
        JucePlugin b;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first);
        EXPECT_EQ (QuorvelLookAndFeel::getInstanceWithoutCreating(), first);
    }
    // Destroying the processors leaves it in place.
    EXPECT_EQ (QuorvelLookAndFeel::getInstanceWithoutCreating(), first);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first);
}

TEST (LookAndFeelSingleton, DeletionClearsThePointerAndTheNextProcessorCreatesItAgain)
{
    // What JUCE's shutdown does: delete the instance while it is the default.
    auto* old = QuorvelLookAndFeel::getInstance();
    // The instance is deleted while it is the default, the case the framework's shutdown produces.
    juce::LookAndFeel::setDefaultLookAndFeel (old);
    delete old;

    // Deletion clears the stored pointer, so getInstanceWithoutCreating reports nothing instead of
    // a freed object.
    EXPECT_EQ (QuorvelLookAndFeel::getInstanceWithoutCreating(), nullptr);
    // The framework holds the default weakly: nothing dangles.
    EXPECT_EQ (dynamic_cast<QuorvelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    {
        // A new processor must create a fresh instance with the colour table and embedded faces
        // rebuilt. Font resolution must reach the fresh instance too.
        JucePlugin plugin;
        auto* fresh = QuorvelLookAndFeel::getInstanceWithoutCreating();
        ASSERT_NE (fresh, nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), fresh);
        EXPECT_EQ (fresh->findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffe03931u);
        EXPECT_EQ (fresh->getFace (QuorvelLookAndFeel::bold)->getStyle(), "Bold");
        EXPECT_EQ (juce::Font ("Source Sans Pro", 10.0f, juce::Font::bold).getTypefacePtr()->getStyle(), "Bold");
    }
}

TEST (LookAndFeelSingleton, ConcurrentFirstRequestsShareOneInstance)
{
    // Clears the default before deleting any existing instance, so that the threads below start
    // with no instance at all.
    if (auto* old = QuorvelLookAndFeel::getInstanceWithoutCreating())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        delete old;
    }

    constexpr int numThreads = 6;
    // Each thread writes only its own slot, so the array needs no locking; join makes the writes
    // visible before they are read.
    std::array<QuorvelLookAndFeel*, numThreads> seen {};
    std::vector<std::thread> threads;
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&seen, i] { seen[(size_t) i] = QuorvelLookAndFeel::getInstance(); });
    for (auto& t : threads)
        t.join();

    ASSERT_NE (seen[0], nullptr);
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
    // Leaves the shared instance installed as the default for any test that runs afterwards.
    juce::LookAndFeel::setDefaultLookAndFeel (seen[0]);
}

} // namespace
} // namespace tessaline::test
