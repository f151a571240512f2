/*
 * Tests the about box: its title, its layout at the default size and at the 680-wide size the
 * editor uses, label fonts against their boxes, and the rendered picture and colours. It also
 * checks when the acknowledgements button shows, what clicking it opens, and that a mouse press
 * broadcasts a change. Each fixture lays out a bundle in a fresh temporary folder and deletes it
 * afterwards. The box under test records the pages it would open instead of launching a browser.
 */
#include "ControlTestSupport.h"
#include "MessageLoop.h"
#include "TestHelpers.h"
#include "editor/AboutDialog.h"
#include "editor/QuorvelLookAndFeel.h"

namespace tessaline
{
namespace
{

/** The about box with the browser replaced by a log of the pages it would open. */
struct TestAbout : AboutDialog
{
    using AboutDialog::AboutDialog;
    // Keeps the full path of each page the box asks to open, so tests can count the attempts.
    void openAcknowledgements (const juce::File& page) override { opened.add (page.getFullPathName()); }
    juce::StringArray opened;
};

/** A bundle laid out in a temporary folder: Tessaline.vst3/Contents/Resources. */
struct AboutFixture : ::testing::Test
{
    AboutFixture()
    {
        // A unique folder keeps test processes that run side by side from sharing a bundle.
        root = test::uniqueTemporaryFolder ("about-bundle");
        bundle = root.getChildFile ("Tessaline.vst3");
        resources = bundle.getChildFile ("Contents/Resources");
        // JUCE creates the missing parent folders too, so the whole Contents/Resources chain
        // exists after this call.
        resources.createDirectory();
    }

    ~AboutFixture() override { root.deleteRecursively(); }

    // Each call builds a new box, so it sees the files in the folder as they are at that moment.
    std::unique_ptr<TestAbout> makeBox()
    {
        return std::make_unique<TestAbout> (AboutDialog::titleFor (juce::AudioProcessor::wrapperType_VST3),
                                            AboutDialog::noticeText, AboutDialog::linkText,
                                            juce::URL (AboutDialog::linkAddress), bundle);
    }

    // The page exists only in the tests that write it.
    juce::File page() const { return resources.getChildFile ("Acknowledgements.html"); }

    juce::File root, bundle, resources;
};

TEST (AboutTitleTest, NamesProductVersionAndFormat)
{
    EXPECT_EQ (AboutDialog::titleFor (juce::AudioProcessor::wrapperType_VST3), "Quorvel Tessaline 1.2 VST3 Intel 64bit");
}

TEST_F (AboutFixture, LayoutAtItsSize)
{
    page().replaceWithText ("<html></html>");
    auto box = makeBox();

    // Default size is 640 by 282, with a 300 by 200 picture on the left.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (0, 0, 640, 282));
    EXPECT_TRUE (box->isAlwaysOnTop());
    EXPECT_EQ (box->getPicture().getWidth(), 300);
    EXPECT_EQ (box->getPicture().getHeight(), 200);

    // The text column starts at x 332, with rows 24 high placed 32 apart from y 88.
    EXPECT_EQ (box->getTitleLabel().getBounds(), juce::Rectangle<int> (332, 88, 296, 24));
    EXPECT_EQ (box->getNoticeLabel().getBounds(), juce::Rectangle<int> (332, 120, 296, 24));
    EXPECT_EQ (box->getWebLink().getBounds(), juce::Rectangle<int> (332, 152, 296, 24));
    EXPECT_EQ (box->getAcknowledgementsButton().getBounds(), juce::Rectangle<int> (99, 232, 150, 24));

    EXPECT_EQ (box->getTitleLabel().getText(), "Quorvel Tessaline 1.2 VST3 Intel 64bit");
    EXPECT_EQ (box->getTitleLabel().getFont().getHeight(), 15.0f);
    EXPECT_EQ (box->getTitleLabel().getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FALSE (box->getTitleLabel().isEditable());
    EXPECT_EQ (box->getWebLink().getURL().toString (false), "https://quorvel.example");
    EXPECT_TRUE (box->getAcknowledgementsButton().isVisible());
    EXPECT_EQ (box->getAcknowledgementsButton().getButtonText(), "Acknowledgements");
    EXPECT_EQ (box->getAcknowledgementsButton().getTooltip(), "Show acknowledgements");

    // The editor places the box 680 wide; the right-hand column follows.
    box->setSize (680, 282);
    // At 680 wide the column moves 20 to the right and grows by the same 20.
    EXPECT_EQ (box->getTitleLabel().getBounds(), juce::Rectangle<int> (352, 88, 316, 24));
}

TEST_F (AboutFixture, TheTextLinesFitTheirBoxesAtTheFontTheyAreDrawnWith)
{
    // Labels draw with the look-and-feel's label font inside their border; a line wider than
    // that is squeezed.
    test::ScopedPluginLook look;
    auto box = makeBox();
    box->setSize (680, 282);

    for (auto* label : { &box->getTitleLabel(), &box->getNoticeLabel() })
    {
        SCOPED_TRACE (label->getText());
        auto& lf = label->getLookAndFeel();
        const auto font = lf.getLabelFont (*label);
        // The usable width is the label's bounds minus the look-and-feel's border, which is the
        // width the text is drawn into.
        const auto area = lf.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
        EXPECT_EQ (font.getTypefaceName(), QuorvelLookAndFeel::familyName);
        EXPECT_EQ (font.getHeight(), 18.0f);
        EXPECT_LE (font.getStringWidthFloat (label->getText()), (float) area.getWidth());
    }
}

TEST_F (AboutFixture, DrawsThePictureOnWhite)
{
    page().replaceWithText ("ok");
    test::ScopedPluginLook look;
    auto box = makeBox();
    const auto image = test::render (*box, "about-box");

    const auto& picture = box->getPicture();
    // The picture is centred vertically: (282 - 200) / 2 = 41.
    const int top = (282 - picture.getHeight()) / 2;

    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (12, 140), juce::Point<int> (639, 281), juce::Point<int> (330, 20),
                          juce::Point<int> (12, 255) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colours::white) << p.toString();

    // The button, at y 232, covers the picture's last rows.
    for (int y = 0; y < 232 - top; y += 13)
        for (int x = 0; x < picture.getWidth(); x += 17)
            ASSERT_LE (test::colourDistance (image.getPixelAt (24 + x, top + y), picture.getPixelAt (x, y)), 1)
                << x << ", " << y;

    // The title line is drawn: some dark text pixels in its row.
    int inked = 0;
    // These rows and columns match the title label's bounds of 332, 88, 296, 24.
    for (int y = 88; y < 112; ++y)
        for (int x = 332; x < 628; ++x)
            inked += image.getPixelAt (x, y).getBrightness() < 0.6f ? 1 : 0;
    EXPECT_GT (inked, 50);

    // The acknowledgements button under the picture, in the button colour.
    EXPECT_LE (test::colourDistance (image.getPixelAt (104, 236), juce::Colour (0xff0d6efd)), 1);
}

TEST_F (AboutFixture, ButtonOnlyForARegularPageOfThatName)
{
    struct Case
    {
        const char* what;
        std::function<void (AboutFixture&)> prepare;
        bool visible;
    };

    // Only a regular file with exactly that name, inside the bundle's resources, shows the button;
    // a folder, a name in another case, or a symbolic link all hide it.
    for (const auto& c : std::initializer_list<Case> {
             { "no page", [] (AboutFixture&) {}, false },
             { "the page", [] (AboutFixture& f) { f.page().replaceWithText ("ok"); }, true },
             { "a folder of that name", [] (AboutFixture& f) { f.page().createDirectory(); }, false },
             { "another case", [] (AboutFixture& f) { f.resources.getChildFile ("acknowledgements.HTML").replaceWithText ("x"); }, false },
             { "a link to a file elsewhere",
               [] (AboutFixture& f)
               {
                   const auto outside = f.root.getChildFile ("elsewhere.html");
                   outside.replaceWithText ("x");
                   // Makes the page's name a symbolic link to a file outside the bundle.
                   outside.createSymbolicLink (f.page(), true);
               },
               false } })
    {
        SCOPED_TRACE (c.what);
        // The resources folder is rebuilt for each case so that files from an earlier case cannot
        // affect a later one.
        resources.deleteRecursively();
        resources.createDirectory();
        c.prepare (*this);
        EXPECT_EQ (makeBox()->getAcknowledgementsButton().isVisible(), c.visible);
    }

    // Not running from a bundle at all.
    TestAbout outside ("t", "n", "l", juce::URL ("https://quorvel.example"), juce::File());
    // An empty bundle path means there is no resources folder to look in, so the button is hidden.
    EXPECT_FALSE (outside.getAcknowledgementsButton().isVisible());
}

TEST_F (AboutFixture, ButtonOpensThePageWhileItExists)
{
    page().replaceWithText ("ok");
    auto box = makeBox();

    box->buttonClicked (&box->getAcknowledgementsButton());
    EXPECT_EQ (box->opened, juce::StringArray (page().getFullPathName()));

    // A click on the web link must not go through the acknowledgements log.
    box->buttonClicked (&box->getWebLink());
    EXPECT_EQ (box->opened.size(), 1);

    page().deleteFile();
    // The page's existence is checked again at click time, so a page deleted after construction
    // opens nothing.
    box->buttonClicked (&box->getAcknowledgementsButton());
    EXPECT_EQ (box->opened.size(), 1);
}

TEST_F (AboutFixture, PressOnTheBoxAsksToClose)
{
    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;

    auto box = makeBox();
    box->addChangeListener (&listener);
    box->mouseDown (test::mouseEventOn (*box, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    // The change message is posted rather than sent at once, so the loop has to run before the
    // count can rise.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls > 0; }));
    // Delivering what is still queued, and then expecting exactly one call, shows that a single
    // press does not broadcast twice.
    EXPECT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (listener.calls, 1);
    box->removeChangeListener (&listener);
}

} // namespace
} // namespace tessaline
