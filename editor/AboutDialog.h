#pragma once

#include "editor/BundleResources.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaline
{

/** The about box: a panel inside the editor with the about picture, the product's title line,
    the maker's notice, a web link and, when the bundle carries it, a button that opens the
    acknowledgements page. A press on the picture or the background asks the editor (through
    the change message) to close it. */
class AboutDialog : public juce::Component,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener
{
public:
    /** Creates the box at 640 x 282 with its texts and link; the acknowledgements button shows
        only when the page lies in the Contents/Resources folder of the bundle (by default the
        bundle of the running plug-in). */
    AboutDialog (const juce::String& titleText, const juce::String& noticeText,
                 const juce::String& linkText, const juce::URL& linkAddress,
                 const juce::File& bundle = BundleResources::currentBundle());
    ~AboutDialog() override;

    /** The title line for a plug-in format: "Quorvel Tessaline 1.2 VST3 Intel 64bit" for VST3. */
    static juce::String titleFor (juce::AudioProcessor::WrapperType);

    static constexpr const char* noticeText = "Copyright 2026 Quorvel. GNU GPL v3 or later.";
    static constexpr const char* linkText = "quorvel.example";
    static constexpr const char* linkAddress = "https://quorvel.example";

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getNoticeLabel() noexcept { return noticeLabel; }
    juce::HyperlinkButton& getWebLink() noexcept { return webLink; }
    juce::TextButton& getAcknowledgementsButton() noexcept { return acknowledgementsButton; }

    /** The about picture, 300 x 200. */
    const juce::Image& getPicture() const noexcept { return picture; }

protected:
    /** Opens the acknowledgements page in the system's browser (its file URL given to xdg-open,
        without a shell). */
    virtual void openAcknowledgements (const juce::File& page);

private:
    /** The acknowledgements page if it is a regular file in the bundle's resources, else File(). */
    juce::File findAcknowledgements() const;

    juce::Label titleLabel;
    juce::Label noticeLabel;
    juce::HyperlinkButton webLink;
    juce::TextButton acknowledgementsButton;
    juce::File bundle;
    juce::Image picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialog)
};

} // namespace tessaline
