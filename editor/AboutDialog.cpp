/*
 * Builds and lays out an about box with a picture on the left half. The right half holds a title
 * line, a notice line and a web link. An acknowledgements button appears only when that document
 * is found in the bundle folder. A press anywhere on the box sends a change message to its
 * listeners. Clicking the button looks the document up again before opening it.
 */
#include "editor/AboutDialog.h"
#include "editor/QuorvelLookAndFeel.h"

namespace tessaline
{

namespace
{
// Gives a label centred, non-editable 15-point text and sets its editor text and background
// colours.
void setUpTextLine (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}
} // namespace

AboutDialog::AboutDialog (const juce::String& titleText, const juce::String& notice,
                          const juce::String& link, const juce::URL& address,
                          const juce::File& bundleFolder)
    : webLink (link, address), bundle (bundleFolder)
{
    setAlwaysOnTop (true);

    setUpTextLine (titleLabel, titleText);
    addAndMakeVisible (titleLabel);

    setUpTextLine (noticeLabel, notice);
    addAndMakeVisible (noticeLabel);

    webLink.setFont (juce::Font (15.0f, juce::Font::plain), false, juce::Justification::centred);
    addAndMakeVisible (webLink);

    acknowledgementsButton.setButtonText ("Acknowledgements");
    acknowledgementsButton.setTooltip ("Show acknowledgements");
    acknowledgementsButton.addListener (this);
    addChildComponent (acknowledgementsButton);
    // The button is added hidden and shown only if the acknowledgements file exists when the box
    // is built.
    acknowledgementsButton.setVisible (findAcknowledgements() != juce::File());

    picture = EmbeddedImages::load (EmbeddedImages::pictureTable()[EmbeddedImages::aboutPicture]);

    setSize (640, 282);
}

AboutDialog::~AboutDialog()
{
    acknowledgementsButton.removeListener (this);
}

// Joins the plug-in name, version and wrapper type description with fixed platform words.
juce::String AboutDialog::titleFor (juce::AudioProcessor::WrapperType wrapperType)
{
    return juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString + " "
           + juce::AudioProcessor::getWrapperTypeDescription (wrapperType) + " Intel" + " 64bit";
}

void AboutDialog::mouseDown (const juce::MouseEvent&)
{
    // Any press on the box's own area notifies change listeners; the box itself does nothing else
    // with it.
    sendChangeMessage();
}

void AboutDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffffffff));
    // The picture sits 24 pixels from the left, centred vertically: its top is (height - picture
    // height) / 2.
    g.drawImageAt (picture, 24, (getHeight() - picture.getHeight()) / 2);
}

void AboutDialog::resized()
{
    // The text column starts 12 pixels right of the middle and is halfWidth - 24 wide. At the
    // built-in 640 width that is x 332 and width 296, ending 12 pixels from the right edge.
    const auto halfWidth = getWidth() / 2;
    const auto lineWidth = halfWidth - 24;

    titleLabel.setBounds (halfWidth + 12, 88, lineWidth, 24);
    noticeLabel.setBounds (halfWidth + 12, 120, lineWidth, 24);
    webLink.setBounds (halfWidth + 12, 152, lineWidth, 24);
    // The button's x comes from the picture's width, so it sits under the picture rather than
    // under the text.
    acknowledgementsButton.setBounds (picture.getWidth() / 2 - 51, 232, 150, 24);
}

juce::File AboutDialog::findAcknowledgements() const
{
    return BundleResources::findDocument (bundle, BundleResources::acknowledgementsName);
}

void AboutDialog::openAcknowledgements (const juce::File& page)
{
    BundleResources::openFile (page);
}

void AboutDialog::buttonClicked (juce::Button* button)
{
    // Only the acknowledgements button is handled; clicks from any other button are ignored.
    if (button != &acknowledgementsButton)
        return;

    // The page may have gone since the box was built.
    const auto page = findAcknowledgements();

    // A default File means the document was not found, so nothing is opened.
    if (page != juce::File())
        openAcknowledgements (page);
}

} // namespace tessaline
