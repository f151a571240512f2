#include "editor/JuceEditor.h"

#include "editor/BundleResources.h"
#include "editor/MeterUpdate.h"
#include "editor/QuorvelLookAndFeel.h"
#include "processor/JucePlugin.h"
#include "processor/StateElement.h"
#include "settings/GlobalSettings.h"

#include <cmath>

namespace tessaline
{

namespace
{
// Band columns as fractions of the display's width, and the Lin Phase button's.
constexpr std::array<float, numBands> bandColumnFractions { 0.0954f, 0.222f, 0.3485f, 0.4772f, 0.6017f, 0.7282f, 0.8548f };
constexpr float linPhaseColumnFraction = 0.805f;

// Filter type codes and the type button (position on screen) that shows each.
enum TypeButtonPosition
{
    highpassButton = 0,
    lowShelfButton,
    peakingButton,
    highShelfButton,
    lowpassButton
};

int typeButtonForCode (int typeCode) noexcept
{
    switch (typeCode)
    {
        case 0:  return peakingButton;
        case 1:  return lowpassButton;
        case 2:  return highpassButton;
        case 3:  return lowShelfButton;
        default: return highShelfButton;
    }
}

constexpr std::array<int, 5> typeCodeOfButton { 2, 3, 0, 4, 1 };

const char* const typeButtonTooltips[] = {
    "This button switches highpass mode on for this filter.",
    "This button switches lowshelf mode on for this filter.",
    "This button switches peaking mode on for this filter.",
    "This button switches highshelf mode on for this filter.",
    "This button switches lowpass mode on for this filter."
};

const char* const nudgeTooltips[] = {
    "The up/down switches adjusts the gain in small increments.",
    "The up/down switches adjusts the frequency in small increments.",
    "The up/down switches adjusts the bandwidth in small increments.",
    "The up/down switches adjusts the slope in small increments."
};

const char* const monitorTexts[] = { "Monitor All", "Monitor LR", "Monitor L", "Monitor R", "Monitor M", "Monitor S" };
const char* const monitorItems[] = { "All", "LR", "L", "R", "M", "S" };
const char* const bandSwitchItems[] = { "Off", "LR", "L", "R", "M", "S" };
const char* const processingModeItems[] = { "Linear Phase Best", "Linear Phase Good", "Linear Phase Medium",
                                            "Linear Phase Low", "Linear Phase Auto", "Minimum Phase" };
const char* const upsamplingItems[] = { "Off", "2x", "4x", "8x", "Auto" };

// Settings menu result ids.
enum SettingsMenuId
{
    loadItem = 1,
    saveItem = 2,
    analyzerItem = 3,
    saveDefaultItem = 4,
    helpItem = 5,
    aboutItem = 6,
    tooltipsItem = 7,
    firstModeItem = 101,
    firstUpsamplingItem = 201
};

constexpr int lastProcessingMode = 5;

/** The nearest integer of a single-precision product, halves to even (the default rounding). */
int roundProduct (int length, float fraction) noexcept
{
    return (int) std::lrintf ((float) length * fraction);
}

std::unique_ptr<juce::Label> makeLabel (const char* text)
{
    return std::make_unique<juce::Label> ("new label", juce::translate (text));
}

std::unique_ptr<juce::TextButton> makeButton()
{
    return std::make_unique<juce::TextButton> ("new button");
}
} // namespace

//==============================================================================
JuceEditor::JuceEditor (JucePlugin& p)
    : juce::AudioProcessorEditor (p), plugin (p), analyzer (p.getSampleRate())
{
    bandOfParameter.fill (-1);
    for (int b = 0; b < numBands; ++b)
        for (int kind = kindGain; kind <= kindLinearPhase; ++kind)
            if (auto* param = plugin.parameterTable[(size_t) bandEntry (kind, b)])
                if (juce::isPositiveAndBelow (param->getParameterIndex(), numParameters))
                    bandOfParameter[(size_t) param->getParameterIndex()] = b;

    createChildren();

    aboutBox = std::make_unique<AboutDialog> (AboutDialog::titleFor (plugin.wrapperType),
                                              AboutDialog::noticeText, AboutDialog::linkText,
                                              juce::URL (AboutDialog::linkAddress));
    addChildComponent (*aboutBox);

    setTooltipDelay (tooltipsOn() ? tooltipDelayMs
                                                                                         : noTooltipDelayMs);
    configureChildren();
    aboutBox->addChangeListener (this);

    parameterCache.fill (plugin);
    changeBuffer.assign ((size_t) plugin.getParameters().size(), -1.0f);

    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &sizeConstrainer);
    addAndMakeVisible (*resizeCorner);
    sizeConstrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // The cache is complete before the first layout: the display draws from it when it is sized.
    setSize (plugin.editorWidth, plugin.editorHeight);

    graph->addChangeListener (this);
    graph->addActionListener (this);
    graph->designPrototypes (-1);
    graph->updateCurves (-1);

    meterIdleTicks = 0;
    updateControls();
    updateMeters();
    refreshAnalyzerState();

    startTimer (0, 33);
}

JuceEditor::~JuceEditor()
{
    stopTimer (0);

    // Children go in creation order, then the about box.
    meterLeft.reset();
    meterRight.reset();
    for (auto* label : { &scaleLabel60, &scaleLabel0, &scaleLabel40, &scaleLabel20, &gainCaption, &outCaption,
                         &typeRowLabel, &onOffRowLabel, &selectRowLabel })
        label->reset();
    outputSlider.reset();
    bypassButton.reset();
    graph.reset();
    settingsButton.reset();
    setABButton.reset();
    monitorButton.reset();
    for (auto& b : typeButtons)
        b.reset();
    linPhaseButton.reset();
    gainRowLabel.reset();
    freqRowLabel.reset();
    bwRowLabel.reset();
    freqSlider.reset();
    gainSlider.reset();
    bwSlider.reset();
    slopeSlider.reset();
    clipLeft.reset();
    clipRight.reset();
    for (auto& b : nudgeButtons)
        b.reset();
    for (auto& b : bandSwitches)
        b.reset();
    for (int b = 0; b < numBands; ++b)
    {
        selectToggles[(size_t) b].reset();
        bandNumberLabels[(size_t) b].reset();
    }
    aboutBox.reset();
    resizeCorner.reset();
}

//==============================================================================
void JuceEditor::createChildren()
{
    const auto lit = EmbeddedImages::load (EmbeddedImages::brightMeterStrip());
    const auto unlit = EmbeddedImages::load (EmbeddedImages::darkMeterStrip());
    const auto lampLit = EmbeddedImages::load (EmbeddedImages::litLamp());
    const auto lampUnlit = EmbeddedImages::load (EmbeddedImages::unlitLamp());

    auto addChild = [this] (juce::Component& c) { addAndMakeVisible (c); };

    auto addLabel = [this] (std::unique_ptr<juce::Label>& label, const char* text, juce::Justification justification)
    {
        label = makeLabel (text);
        addAndMakeVisible (*label);
        label->setFont (juce::Font (11.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
        label->setJustificationType (justification);
        label->setEditable (false, false, false);
        label->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    };

    auto addCaptionButton = [this] (std::unique_ptr<juce::TextButton>& button, const char* text)
    {
        button = makeButton();
        addAndMakeVisible (*button);
        button->setButtonText (juce::translate (text));
        button->addListener (this);
    };

    const auto right = juce::Justification::centredRight;
    const auto centred = juce::Justification::centred;

    meterLeft = std::make_unique<LevelMeter> (lit, unlit);
    addChild (*meterLeft);
    meterLeft->setName ("new component");
    meterRight = std::make_unique<LevelMeter> (lit, unlit);
    addChild (*meterRight);
    meterRight->setName ("new component");

    addLabel (scaleLabel60, "-60", right);
    addLabel (scaleLabel0, "0", right);
    addLabel (scaleLabel40, "-40", right);
    addLabel (scaleLabel20, "-20", right);
    addLabel (gainCaption, "Gain", centred);
    addLabel (outCaption, "Out", centred);
    addLabel (typeRowLabel, "Type", right);
    addLabel (onOffRowLabel, "On/Off", right);
    addLabel (selectRowLabel, "Select", right);

    outputSlider = std::make_unique<GainSlider> ("Output");
    addChild (*outputSlider);

    addCaptionButton (bypassButton, "Bypass");

    graph = std::make_unique<Graph> (parameterCache, plugin, analyzer);
    addChild (*graph);
    graph->setName ("new component");

    addCaptionButton (settingsButton, "Settings");
    addCaptionButton (setABButton, "Set A");
    addCaptionButton (monitorButton, "Monitor All");

    for (size_t t = 0; t < typeButtons.size(); ++t)
    {
        typeButtons[t] = std::make_unique<FilterButton> ("new button", (int) t + 1);
        addChild (*typeButtons[t]);
        typeButtons[t]->setName ("new component");
    }
    linPhaseButton = std::make_unique<FilterButton> ("new button", FilterButton::textIcon);
    addChild (*linPhaseButton);
    linPhaseButton->setName ("new component");

    addLabel (gainRowLabel, "Gain", right);
    addLabel (freqRowLabel, "Freq", right);
    addLabel (bwRowLabel, "BW", right);

    freqSlider = std::make_unique<FreqSlider> ("Freq");
    addChild (*freqSlider);
    gainSlider = std::make_unique<GainSlider> ("Gain");
    addChild (*gainSlider);
    bwSlider = std::make_unique<BWSlider> ("BW");
    addChild (*bwSlider);
    slopeSlider = std::make_unique<SlopeSlider> ("Slope");
    addChild (*slopeSlider);

    clipLeft = std::make_unique<PeakMeter> (lampLit, lampUnlit);
    addChild (*clipLeft);
    clipLeft->setName ("new component");
    clipRight = std::make_unique<PeakMeter> (lampLit, lampUnlit);
    addChild (*clipRight);
    clipRight->setName ("new component");

    for (auto& nudge : nudgeButtons)
    {
        nudge = makeButton();
        addChild (*nudge);
        nudge->addListener (this);
    }

    for (auto& bandSwitch : bandSwitches)
    {
        bandSwitch = std::make_unique<DropDownTextButton> ("new button");
        addChild (*bandSwitch);
        bandSwitch->setName ("new component");
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& toggle = selectToggles[(size_t) b];
        toggle = std::make_unique<juce::ToggleButton> (QuorvelLookAndFeel::bandToggleName);
        addChild (*toggle);
        toggle->setButtonText ({});
        toggle->setRadioGroupId (3);
        toggle->addListener (this);

        addLabel (bandNumberLabels[(size_t) b], juce::String (b + 1).toRawUTF8(), centred);
    }
    selectToggles[0]->setToggleState (true, juce::dontSendNotification);
}

void JuceEditor::configureChildren()
{
    bypassButton->setTooltip ("The bypass button switches bypass on or off. The bypass is a soft bypass, disabling the plugin, the volume stage and the monitor setting.");
    settingsButton->setTooltip ("The settings button opens the plugin settings menu.");
    setABButton->setTooltip ("The set A/B button switches between settings A and B for comparison. All adjustments are automatically saved to the current set. Copying from one set to another is possible by pressing the Control key and the set A/B key at the same time.");
    monitorButton->setTooltip ("The monitor button controls what signal will be heard: All: displays all curves and monitoring is stereo output (all colors), LR: displays LR curves and monitoring is stereo output (red), L: displays L curves and monitoring is left channel output (blue), R: displays R curves and monitoring is right channel output (cyan), M: displays M curves and monitoring is mid channel output (yellow), S: displays S curves and monitoring is side channel output (green).");
    graph->setTooltip ("This display shows the transfer curve of the equalizer. You can see the effect of the gain, frequency and BW. If enabled the spectrum analyzer is shown.");
    for (auto& bandSwitch : bandSwitches)
        bandSwitch->setTooltip ("This switch toggles this filter on or off. Right clicking opens the filter mode menu.");
    for (auto& toggle : selectToggles)
        toggle->setTooltip ("This switch selects the controls for this filter.");
    outputSlider->setTooltip ("The gain slider controls the output gain of the equalizer. The gain ranges from -18 dB to +18 dB.");
    for (size_t t = 0; t < typeButtons.size(); ++t)
        typeButtons[t]->setTooltip (typeButtonTooltips[t]);
    linPhaseButton->setTooltip ("This button switches linear phase mode on for this filter. This button is greyed out if the equalizer is in minimum phase mode.");
    freqSlider->setTooltip ("The frequency slider controls the resonance or cut-off frequency for this filter. The frequency ranges from 16Hz to 20KHz.");
    gainSlider->setTooltip ("The gain slider controls the gain for this filter. The gain ranges from -18 dB to +18 dB.");
    bwSlider->setTooltip ("The BW slider controls the bandwidth for this filter. The bandwidth is scaled in octaves ranging from 0.1 to 4.0.");
    slopeSlider->setTooltip ("The slope slider controls the slope for the shelving and LP/HP filters. For the LP/HP filters the slope is measured in dB/octave. For the shelving filters the slope is a Q-factor. The slope ranges from 0.1 and 4.0 too.");
    for (auto* meter : { meterLeft.get(), meterRight.get() })
        meter->setTooltip ("The level meters show the peak level of the output signal.");
    for (auto* lamp : { clipLeft.get(), clipRight.get() })
        lamp->setTooltip ("The clip indicator lights up if the output signal exceeds the maximum level. You can reset this indicator by clicking on it.");
    for (size_t n = 0; n < nudgeButtons.size(); ++n)
        nudgeButtons[n]->setTooltip (nudgeTooltips[n / 2]);

    // Band sliders: gain, frequency, bandwidth, slope.
    auto setUpBandSlider = [this] (juce::Slider& s, double interval)
    {
        s.setRange (0.0, 1.0, interval);
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 16);
        s.addListener (this);
    };
    setUpBandSlider (*gainSlider, 1.0 / 360.0);
    gainSlider->setDoubleClickReturnValue (true, 0.5);
    setUpBandSlider (*freqSlider, 0.0);
    setUpBandSlider (*bwSlider, 1.0 / 39.0);
    setUpBandSlider (*slopeSlider, 1.0 / 3.0);

    for (size_t n = 0; n < nudgeButtons.size(); ++n)
    {
        nudgeButtons[n]->setButtonText (n % 2 == 0 ? "+" : "-");
        if (n / 2 != slopeRow)
            nudgeButtons[n]->setRepeatSpeed (250, 50, 15);
    }

    outputSlider->setRange (0.0, 1.0, 1.0 / 360.0);
    outputSlider->setSliderStyle (juce::Slider::LinearVertical);
    outputSlider->setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 16);
    outputSlider->setDoubleClickReturnValue (true, 0.5);
    outputSlider->addListener (this);

    for (auto& bandSwitch : bandSwitches)
    {
        bandSwitch->setClickingTogglesState (true);
        for (auto* item : bandSwitchItems)
            bandSwitch->addItem (item);
        bandSwitch->addListener (this);
    }

    bypassButton->setClickingTogglesState (true);
    setABButton->setClickingTogglesState (true);
    // Set A and set B look the same: the caption tells them apart.
    setABButton->setColour (juce::TextButton::buttonOnColourId, setABButton->findColour (juce::TextButton::buttonColourId));
    setABButton->setColour (juce::TextButton::textColourOnId, setABButton->findColour (juce::TextButton::textColourOffId));

    settingsButton->setTriggeredOnMouseDown (true);
    monitorButton->setTriggeredOnMouseDown (true);
    for (auto& bandSwitch : bandSwitches)
        bandSwitch->setTriggeredOnMouseDown (true);

    for (auto* meter : { meterLeft.get(), meterRight.get() })
        meter->setDecay (meterDecayPerUpdate);
    meterLeft->reset();
    meterRight->reset();

    for (auto& typeButton : typeButtons)
    {
        typeButton->setRadioGroupId (2);
        typeButton->setClickingTogglesState (true);
        typeButton->addListener (this);
    }
    linPhaseButton->setButtonText ("Lin Phase");
    linPhaseButton->setClickingTogglesState (true);
    linPhaseButton->addListener (this);
}

//==============================================================================
void JuceEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfff8f9fa));

    const auto display = graph->getBounds();
    const int x = display.getX(), y = display.getY(), gw = display.getWidth(), gh = display.getHeight();

    g.setColour (findColour (juce::TextEditor::outlineColourId));
    g.drawRect (x - 1, y - 1, juce::jmax (0, gw + 2), juce::jmax (0, gh + 2), 1);

    g.setColour (findColour (juce::TextEditor::shadowColourId));
    g.drawRect (x, y + gh, juce::jmax (0, gw + 1), 1, 1);
    g.drawRect (x + gw, y, 1, juce::jmax (0, gh + 1), 1);

    g.setColour (juce::Colour (0xfff6f6f6));
    g.fillRect (x, y, gw, gh);

    g.setFont (juce::Font (QuorvelLookAndFeel::familyName, 16.0f, juce::Font::plain));
    g.setColour (findColour (juce::Label::textColourId));
    g.drawFittedText ("Quorvel Tessaline", 0, 0, getWidth(), y, juce::Justification::centredTop, 2);
}

void JuceEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    auto column = [w] (float fraction) { return roundProduct (w - 160, fraction); };

    graph->setBounds (10, 18, w - 160, h - 229);
    setABButton->setBounds (w - 71, 18, 61, 18);
    monitorButton->setBounds (w - 133, 18, 61, 18);
    bypassButton->setBounds (w - 71, 43, 61, 18);
    settingsButton->setBounds (w - 133, 43, 61, 18);
    outputSlider->setBounds (w - 106, 88, 42, h - 120);
    clipLeft->setBounds (w - 42, 88, 6, 20);
    clipRight->setBounds (w - 33, 88, 6, 20);
    meterLeft->setBounds (w - 42, 112, 6, h - 147);
    meterRight->setBounds (w - 33, 112, 6, h - 147);
    scaleLabel0->setBounds (w - 66, 105, 24, 16);
    scaleLabel20->setBounds (w - 66, roundProduct (h - 147, 0.3004f) + 112, 24, 16);
    scaleLabel40->setBounds (w - 66, roundProduct (h - 147, 0.6323f) + 112, 24, 16);
    scaleLabel60->setBounds (w - 66, h - 45, 24, 16);
    gainCaption->setBounds (w - 100, h - 34, 32, 16);
    outCaption->setBounds (w - 50, h - 34, 32, 16);
    onOffRowLabel->setBounds (2, h - 197, 46, 16);
    selectRowLabel->setBounds (2, h - 171, 46, 16);
    gainRowLabel->setBounds (2, h - 130, 46, 16);
    freqRowLabel->setBounds (2, h - 106, 46, 16);
    bwRowLabel->setBounds (2, h - 82, 46, 16);
    typeRowLabel->setBounds (2, h - 46, 46, 16);

    for (int b = 0; b < numBands; ++b)
    {
        const int x = column (bandColumnFractions[(size_t) b]);
        bandSwitches[(size_t) b]->setBounds (x + 10, h - 197, 32, 18);
        selectToggles[(size_t) b]->setBounds (x + 16, h - 177, 20, 20);
        bandNumberLabels[(size_t) b]->setBounds (x + 17, h - 160, 17, 16);
    }

    gainSlider->setBounds (56, h - 130, w - 284, 20);
    freqSlider->setBounds (56, h - 106, w - 284, 20);
    bwSlider->setBounds (56, h - 82, w - 284, 20);
    slopeSlider->setBounds (56, h - 82, w - 284, 20);

    const int rowY[] = { h - 130, h - 106, h - 82, h - 82 };
    for (size_t n = 0; n < nudgeButtons.size(); ++n)
        nudgeButtons[n]->setBounds (n % 2 == 0 ? w - 206 : w - 223, rowY[n / 2], 16, 20);

    for (size_t t = 0; t < typeButtons.size(); ++t)
        typeButtons[t]->setBounds (column (bandColumnFractions[t]) + 10, h - 46, 32, 18);
    linPhaseButton->setBounds (column (linPhaseColumnFraction) + 10, h - 46, 56, 18);

    if (aboutBox != nullptr)
        aboutBox->setBounds ((w - aboutBoxWidth) / 2, (h - aboutBoxHeight) / 2, aboutBoxWidth, aboutBoxHeight);
    if (resizeCorner != nullptr)
        resizeCorner->setBounds (w - 16, h - 16, 16, 16);

    plugin.editorWidth = w;
    plugin.editorHeight = h;
}

//==============================================================================
void JuceEditor::updateParameterCache (int parameterIndex, float normalisedValue)
{
    parameterCache.update (plugin, parameterIndex, normalisedValue);
}

void JuceEditor::updateControls()
{
    const auto& c = parameterCache;
    const int b = juce::jlimit (0, numBands - 1, c.selectedBand);
    const auto band = (size_t) b;
    const bool aboutOpen = aboutBox != nullptr && aboutBox->isVisible();
    auto normalised = [this, b] (int kind, double realValue)
    {
        return (double) plugin.parameterTable[(size_t) bandEntry (kind, b)]->convertTo0to1 ((float) realValue);
    };

    selectToggles[band]->setToggleState (true, juce::dontSendNotification);

    showValue (*gainSlider, normalised (kindGain, c.gain[band]));
    showValue (*freqSlider, normalised (kindFrequency, c.freq[band]));
    showValue (*bwSlider, normalised (kindBandwidth, c.bw[band]));
    showValue (*slopeSlider, normalised (kindSlope, c.slope[band]));

    typeButtons[(size_t) typeButtonForCode (c.type[band])]->setToggleState (true, juce::dontSendNotification);

    const bool linearPhaseMode = c.processingMode < lastProcessingMode;
    // While the about box is open every control stays disabled; closing it runs this again.
    linPhaseButton->setEnabled (linearPhaseMode && ! aboutOpen);
    linPhaseButton->setToggleState (linearPhaseMode && c.linP[band], juce::dontSendNotification);

    const bool slopeMode = typeButtons[lowpassButton]->getToggleState() || typeButtons[highpassButton]->getToggleState();
    bwRowLabel->setText (juce::translate (slopeMode ? "Slope" : "BW"), juce::dontSendNotification);
    for (juce::Component* comp : { (juce::Component*) bwSlider.get(), (juce::Component*) nudgeButtons[bandwidthRow * 2].get(),
                                   (juce::Component*) nudgeButtons[bandwidthRow * 2 + 1].get() })
        comp->setVisible (! slopeMode);
    for (juce::Component* comp : { (juce::Component*) slopeSlider.get(), (juce::Component*) nudgeButtons[slopeRow * 2].get(),
                                   (juce::Component*) nudgeButtons[slopeRow * 2 + 1].get() })
        comp->setVisible (slopeMode);
    for (juce::Component* comp : { (juce::Component*) gainRowLabel.get(), (juce::Component*) gainSlider.get(),
                                   (juce::Component*) nudgeButtons[gainRow * 2].get(), (juce::Component*) nudgeButtons[gainRow * 2 + 1].get() })
        comp->setEnabled (! slopeMode && ! aboutOpen);

    slopeSlider->minValue = linPhaseButton->getToggleState() ? 12.0 : 6.0;
    slopeSlider->updateText();

    for (size_t i = 0; i < bandSwitches.size(); ++i)
    {
        bandSwitches[i]->setToggleState (c.ena[i] > 0, juce::dontSendNotification);
        bandSwitches[i]->setSelectedItem (c.ena[i]);
    }

    bypassButton->setToggleState (c.bypass, juce::dontSendNotification);

    setABButton->setToggleState (c.enaAB, juce::dontSendNotification);
    setABButton->setButtonText (juce::translate (c.enaAB ? "Set B" : "Set A"));

    if (juce::isPositiveAndBelow (c.monitorMode, (int) std::size (monitorTexts)))
        monitorButton->setButtonText (juce::translate (monitorTexts[c.monitorMode]));

    showValue (*outputSlider, plugin.parameterTable[entryVolGain]->convertTo0to1 (c.volGain));
}

void JuceEditor::showValue (juce::Slider& slider, double normalisedValue)
{
    // A wheel step or a nudge sets the slider at once and writes its parameter only with the
    // slider's asynchronous notification. Until then the slider holds another value than the
    // one it last showed or wrote, and the user's step wins over the cache.
    // A slider seen for the first time holds nothing of the user's yet.
    auto& settled = settledSliderValues.try_emplace (&slider, slider.getValue()).first->second;
    if (slider.getValue() != settled)
        return;

    slider.setValue (normalisedValue, juce::dontSendNotification);
    settled = slider.getValue();
}

void JuceEditor::refreshAnalyzerState()
{
    if (analyzerSettingOn())
    {
        followProcessorRate();
        graph->refreshAnalyzer();
    }
}

void JuceEditor::followProcessorRate()
{
    // The processor's prepare step updates the display only while the analyzer is on and
    // only on the message thread; a rate set at any other time reaches the display here.
    // The spectrum of the old rate belongs to other frequencies: it starts again.
    const double rate = plugin.getSampleRate();
    if (analyzer.getSampleRate() != rate)
    {
        analyzer.followSampleRate (rate);
        resetAnalyzer();
    }
}

void JuceEditor::resetAnalyzer()
{
    analyzer.reset();
    graph->redrawAnalyzer();
}

void JuceEditor::updateMeters()
{
    tessaline::updateMeters (plugin.peakLeft, plugin.peakRight, plugin.getSampleRate(), plugin.getBlockSize(),
                             { *meterLeft, *meterRight, *clipLeft, *clipRight }, meterIdleTicks);
}

void JuceEditor::processorPrepared (double sampleRate)
{
    if (analyzerSettingOn())
        analyzer.followSampleRate (sampleRate);
}

void JuceEditor::processorReleased()
{
    meterLeft->reset();
    meterRight->reset();
    if (analyzerSettingOn())
        resetAnalyzer();
}

void JuceEditor::updateAnalyzerSpectrum()
{
    if (analyzerSettingOn())
        followProcessorRate();
    analyzer.takeWindow (plugin);
}

//==============================================================================
void JuceEditor::timerCallback (int timerID)
{
    if (timerID != 0)
        return;

    updateMeters();
    refreshAnalyzerState();

    std::fill (changeBuffer.begin(), changeBuffer.end(), -1.0f);
    plugin.parameterQueue.drain ([this] (int index, float value)
    {
        if (juce::isPositiveAndBelow (index, (int) changeBuffer.size()))
            changeBuffer[(size_t) index] = value;
    });

    bool anyChange = false, bandChange = false, curvesChange = false, zoomChange = false;
    int bandMarker = 255;

    const int modeIndex = plugin.fxModeParameter->getParameterIndex();
    const int resolIndex = plugin.parameterTable[entryResol]->getParameterIndex();

    for (int i = 0; i < (int) changeBuffer.size(); ++i)
    {
        if (! (changeBuffer[(size_t) i] > -1.0f))
            continue;

        updateParameterCache (i, changeBuffer[(size_t) i]);
        anyChange = true;

        const int band = i < numParameters ? bandOfParameter[(size_t) i] : -1;
        if (band >= 0)
        {
            bandChange = curvesChange = true;
            bandMarker = (bandMarker == 255 || bandMarker == band) ? band : -1;
        }
        else if (i == modeIndex)
        {
            curvesChange = true;
            bandMarker = -1;
        }
        else if (i == resolIndex)
        {
            curvesChange = zoomChange = true;
        }
    }

    if (anyChange)
        updateControls();
    if (zoomChange)
        graph->renderBackground();
    if (bandChange)
    {
        graph->designPrototypes (bandMarker);
        graph->updateCurves (bandMarker);
    }
    else if (curvesChange)
    {
        graph->updateCurves (bandMarker);
    }

    // The analyzer has repainted what it moved (refreshAnalyzerState).
    if (bandChange || curvesChange || zoomChange)
        graph->repaint();
}

//==============================================================================
void JuceEditor::sliderValueChanged (juce::Slider* slider)
{
    const auto value = (float) slider->getValue();
    settledSliderValues[slider] = slider->getValue();

    if (slider == outputSlider.get())
    {
        writeNormalised (*plugin.parameterTable[entryVolGain], value);
        return;
    }

    int kind = -1;
    if (slider == gainSlider.get())        kind = kindGain;
    else if (slider == freqSlider.get())   kind = kindFrequency;
    else if (slider == bwSlider.get())     kind = kindBandwidth;
    else if (slider == slopeSlider.get())  kind = kindSlope;

    const int b = selectedBandFromToggles();
    if (kind >= 0 && b >= 0)
        writeNormalised (*plugin.parameterTable[(size_t) bandEntry (kind, b)], value);
}

void JuceEditor::actionListenerCallback (const juce::String& message)
{
    enum { selectBand, setFrequency, setGain, setSlope, none } what = none;
    if (message.startsWith ("select band"))        what = selectBand;
    else if (message.startsWith ("set frequency")) what = setFrequency;
    else if (message.startsWith ("set gain"))      what = setGain;
    else if (message.startsWith ("set slope"))     what = setSlope;

    if (what == none)
        return;

    const int b = message.fromFirstOccurrenceOf ("#", false, false).getIntValue();
    const auto value = (float) message.fromLastOccurrenceOf ("#", false, false).getDoubleValue();

    // The display sends band positions 0..6 only; anything else names no band.
    if (! juce::isPositiveAndBelow (b, numBands))
        return;

    auto& table = plugin.parameterTable;
    switch (what)
    {
        case selectBand:
            assignInteger (*table[entrySelectedBand], b);
            break;
        case setFrequency:
            writeReal (*table[(size_t) bandEntry (kindFrequency, b)], value);
            break;
        case setGain:
            writeReal (*table[(size_t) bandEntry (kindGain, b)], value);
            break;
        case setSlope:
        {
            const int type = (int) std::lround (plugin.plainValue (bandEntry (kindType, b)));
            const int kind = (type == 1 || type == 2) ? kindSlope : kindBandwidth;
            writeNormalised (*table[(size_t) bandEntry (kind, b)], value);
            break;
        }
        case none:
            break;
    }
}

void JuceEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == graph.get())
    {
        auto& resol = *plugin.parameterTable[entryResol];
        switch (integerValue (resol))
        {
            case 1: assignInteger (resol, 2); break;
            case 2: assignInteger (resol, 4); break;
            case 4: assignInteger (resol, 1); break;
            default: break;
        }
    }
    else if (source == aboutBox.get())
    {
        closeAbout();
    }
}

void JuceEditor::buttonClicked (juce::Button* button)
{
    auto& table = plugin.parameterTable;

    if (button == bypassButton.get())
    {
        writeReal (*plugin.fxBypassParameter, button->getToggleState() ? 1.0f : 0.0f);
        return;
    }
    if (button == settingsButton.get())
    {
        showSettingsMenu();
        return;
    }
    if (button == setABButton.get())
    {
        clickSetAB();
        return;
    }
    if (button == monitorButton.get())
    {
        showMonitorMenu();
        return;
    }

    for (size_t n = 0; n < nudgeButtons.size(); ++n)
    {
        if (button != nudgeButtons[n].get())
            continue;

        const bool up = n % 2 == 0;
        juce::Slider* rowSlider = nullptr;
        switch ((int) n / 2)
        {
            case gainRow:      rowSlider = gainSlider.get(); break;
            case bandwidthRow: rowSlider = bwSlider.get(); break;
            case slopeRow:     rowSlider = slopeSlider.get(); break;
            case frequencyRow: freqSlider->nudge (up); return;
            default: return;
        }
        const double step = rowSlider->getInterval();
        rowSlider->setValue (rowSlider->getValue() + (up ? step : -step), juce::sendNotificationAsync);
        return;
    }

    for (int b = 0; b < numBands; ++b)
    {
        if (button == selectToggles[(size_t) b].get())
        {
            if (button->getToggleState())
                assignInteger (*table[entrySelectedBand], b);
            return;
        }
        if (button == bandSwitches[(size_t) b].get())
        {
            const auto& bandSwitch = *bandSwitches[(size_t) b];
            writeReal (*table[(size_t) bandEntry (kindRouting, b)],
                       bandSwitch.getToggleState() ? (float) bandSwitch.getSelectedItem() : 0.0f);
            assignInteger (*table[entrySelectedBand], b);
            return;
        }
    }

    for (size_t t = 0; t < typeButtons.size(); ++t)
    {
        if (button == typeButtons[t].get())
        {
            clickTypeButton ((int) t);
            return;
        }
    }

    if (button == linPhaseButton.get())
    {
        const int b = selectedBandFromToggles();
        if (b >= 0)
            writeReal (*table[(size_t) bandEntry (kindLinearPhase, b)], button->getToggleState() ? 1.0f : 0.0f);
    }
}

void JuceEditor::clickTypeButton (int position)
{
    const int b = selectedBandFromToggles();
    if (! typeButtons[(size_t) position]->getToggleState() || b < 0)
        return;

    auto& table = plugin.parameterTable;
    writeReal (*table[(size_t) bandEntry (kindType, b)], (float) typeCodeOfButton[(size_t) position]);

    // Lowpass and highpass have no gain: the band's gain goes back to 0 dB.
    if (position == highpassButton || position == lowpassButton)
        writeReal (*table[(size_t) bandEntry (kindGain, b)], 0.0f);
}

void JuceEditor::clickSetAB()
{
    if (juce::ModifierKeys::currentModifiers.isCtrlDown())
    {
        plugin.copySettingsToOtherSet();
        setABButton->setToggleState (! setABButton->getToggleState(), juce::dontSendNotification);
        return;
    }

    plugin.switchSettingsSet (setABButton->getToggleState());
}

//==============================================================================
juce::PopupMenu JuceEditor::createMonitorMenu() const
{
    juce::PopupMenu menu;
    const int mode = integerValue (*plugin.fxModeParameter);
    for (int id = 1; id <= (int) std::size (monitorItems); ++id)
        menu.addItem (id, monitorItems[id - 1], true, mode == id - 1);
    return menu;
}

void JuceEditor::monitorMenuChosen (int resultId)
{
    if (resultId >= 1 && resultId <= (int) std::size (monitorItems))
        writeReal (*plugin.fxModeParameter, (float) (resultId - 1));
}

juce::PopupMenu JuceEditor::createSettingsMenu() const
{
    const int mode = integerValue (*plugin.parameterTable[entryProcessingMode]);
    const int upsampling = integerValue (*plugin.parameterTable[entryUpsampling]);

    juce::PopupMenu modeMenu, upsamplingMenu;
    for (int i = 0; i < (int) std::size (processingModeItems); ++i)
        modeMenu.addItem (firstModeItem + i, processingModeItems[i], true, mode == i);
    for (int i = 0; i < (int) std::size (upsamplingItems); ++i)
        upsamplingMenu.addItem (firstUpsamplingItem + i, upsamplingItems[i], true, upsampling == i);

    juce::PopupMenu menu;
    menu.addItem (loadItem, "Load", true, false);
    menu.addItem (saveItem, "Save", true, false);
    menu.addSeparator();
    menu.addItem (analyzerItem, "Analyzer", true, analyzerSettingOn());
    menu.addSeparator();
    menu.addSubMenu ("Mode", modeMenu, true);
    menu.addSubMenu ("Upsampling", upsamplingMenu, true);
    menu.addItem (saveDefaultItem, "Save as Default", true, false);
    menu.addSeparator();
    menu.addItem (helpItem, "Help", true, false);
    menu.addItem (aboutItem, "About", true, false);
    menu.addSeparator();
    menu.addItem (tooltipsItem, "Show tooltips", true, tooltipsOn());
    return menu;
}

void JuceEditor::settingsMenuChosen (int resultId)
{
    auto& table = plugin.parameterTable;

    if (resultId >= firstModeItem && resultId < firstModeItem + (int) std::size (processingModeItems))
    {
        writeReal (*table[entryProcessingMode], (float) (resultId - firstModeItem));
        return;
    }
    if (resultId >= firstUpsamplingItem && resultId < firstUpsamplingItem + (int) std::size (upsamplingItems))
    {
        writeReal (*table[entryUpsampling], (float) (resultId - firstUpsamplingItem));
        return;
    }

    switch (resultId)
    {
        case loadItem:        plugin.loadSettingsFile(); break;
        case saveItem:        plugin.saveSettingsFile(); break;
        case analyzerItem:    switchAnalyzer(); break;
        case saveDefaultItem: saveDefaults(); break;
        case helpItem:        showHelp(); break;
        case aboutItem:       showAbout(); break;
        case tooltipsItem:    switchTooltips(); break;
        default: break;
    }
}

void JuceEditor::showSettingsMenu()
{
    // The menu runs without a modal loop: a host may close the editor while it is open.
    createSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (settingsButton.get()),
                                        [safe = juce::Component::SafePointer<JuceEditor> (this)] (int result)
                                        {
                                            if (safe != nullptr)
                                                safe->settingsMenuChosen (result);
                                        });
}

void JuceEditor::showMonitorMenu()
{
    createMonitorMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (monitorButton.get()),
                                       [safe = juce::Component::SafePointer<JuceEditor> (this)] (int result)
                                       {
                                           if (safe != nullptr)
                                               safe->monitorMenuChosen (result);
                                       });
}

void JuceEditor::switchAnalyzer()
{
    if (analyzerSettingOn())
    {
        // The setting still reads on here, so the path is rebuilt from the cleared spectrum.
        resetAnalyzer();
        refreshAnalyzerState();
        storeSetting (SettingsKeys::analyzer, "0");
    }
    else
    {
        storeSetting (SettingsKeys::analyzer, "1");
        resetAnalyzer();
        refreshAnalyzerState();
    }

    // The analyzer's scale is part of the pre-rendered background.
    graph->renderBackground();
    graph->repaint();
}

void JuceEditor::saveDefaults()
{
    storeSetting (SettingsKeys::processingMode, juce::String (integerValue (*plugin.parameterTable[entryProcessingMode])));
    storeSetting (SettingsKeys::upsampling, juce::String (integerValue (*plugin.parameterTable[entryUpsampling])));
    showAlert (juce::MessageBoxIconType::InfoIcon, plugin.getName(),
               "Upsampling and Mode settings have been saved as default.");
}

juce::String JuceEditor::helpDocumentName() const
{
    return plugin.getName().replaceCharacter (' ', '_') + ".pdf";
}

void JuceEditor::showHelp()
{
    const auto name = helpDocumentName();
    const auto document = BundleResources::isPlainFileName (name) ? BundleResources::findDocument (helpBundle(), name)
                                                                  : juce::File();
    if (document != juce::File())
    {
        openHelpDocument (document);
        return;
    }

    showAlert (juce::MessageBoxIconType::WarningIcon, "Error!",
               "Help file " + name + " not found. Please re-install the software.");
}

void JuceEditor::showAbout()
{
    if (getWidth() < aboutBoxWidth)
    {
        const double proportion = (double) getHeight() / (double) getWidth();
        const int width = juce::jmin (aboutBoxWidth, sizeConstrainer.getMaximumWidth());
        const int height = juce::jmin ((int) (aboutBoxWidth * proportion), sizeConstrainer.getMaximumHeight());
        setBounds (getX(), getY(), width, height);
    }

    aboutBox->setVisible (true);
    setAllChildrenActive (false, aboutBox.get());
    setTooltipDelay (noTooltipDelayMs);
}

void JuceEditor::closeAbout()
{
    aboutBox->setVisible (false);
    setAllChildrenActive (true, nullptr);
    if (tooltipsOn())
        setTooltipDelay (tooltipDelayMs);
    updateControls();
}

void JuceEditor::setAllChildrenActive (bool active, const juce::Component* except)
{
    for (auto* child : getChildren())
    {
        if (child == except)
            continue;
        child->setAlpha (active ? 1.0f : 0.5f);
        child->setEnabled (active);
    }
}

void JuceEditor::switchTooltips()
{
    if (tooltipsOn())
    {
        setTooltipDelay (noTooltipDelayMs);
        storeSetting (SettingsKeys::tooltips, "0");
    }
    else
    {
        setTooltipDelay (tooltipDelayMs);
        storeSetting (SettingsKeys::tooltips, "1");
    }
}

void JuceEditor::setTooltipDelay (int milliseconds)
{
    tooltipDelay = milliseconds;
    tooltipWindow.setMillisecondsBeforeTipAppears (milliseconds);
}

//==============================================================================
void JuceEditor::showAlert (AlertIcon icon, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (icon, title, message, "OK", nullptr);
}

void JuceEditor::openHelpDocument (const juce::File& document)
{
    BundleResources::openFile (document);
}

juce::File JuceEditor::helpBundle() const
{
    return BundleResources::currentBundle();
}

//==============================================================================
int JuceEditor::selectedBandFromToggles() const
{
    for (int b = 0; b < numBands; ++b)
        if (selectToggles[(size_t) b]->getToggleState())
            return b;
    return -1;
}

void JuceEditor::writeNormalised (juce::RangedAudioParameter& p, float normalisedValue)
{
    setParameterNotifying (p, normalisedValue);
}

void JuceEditor::writeReal (juce::RangedAudioParameter& p, float realValue)
{
    setParameterNotifying (p, p.convertTo0to1 (realValue));
}

void JuceEditor::assignInteger (juce::RangedAudioParameter& p, int value)
{
    if (auto* intParameter = dynamic_cast<juce::AudioParameterInt*> (&p))
        *intParameter = value;
}

int JuceEditor::integerValue (const juce::RangedAudioParameter& p)
{
    if (auto* intParameter = dynamic_cast<const juce::AudioParameterInt*> (&p))
        return intParameter->get();
    return juce::roundToInt (p.convertFrom0to1 (p.getValue()));
}

bool JuceEditor::tooltipsOn()
{
    auto store = GlobalSettings::getInstance();
    const auto fallback = juce::String (SettingsKeys::tooltipsDefault);
    return (store != nullptr ? store->getValue (SettingsKeys::tooltips, fallback) : fallback) == "1";
}

void JuceEditor::storeSetting (const char* key, const juce::String& value)
{
    if (auto store = GlobalSettings::getInstance())
        store->setValue (key, value);
}

} // namespace tessaline
