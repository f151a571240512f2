/*
 * Builds, lays out and drives the per-band controls, which all become children of the editor. The
 * editor calls the three add functions, then configure(), which needs every control to exist, and
 * then calls layOut() and update() as it needs them. A user action arrives through buttonClicked()
 * or sliderValueChanged(), which find the band whose select toggle is on and write that band's
 * parameter through the plugin's parameter table. update() later shows the parameters again,
 * without notifications. The sliders work in the 0..1 range, and each parameter converts between
 * that range and its real value.
 */
#include "editor/BandControls.h"
#include "editor/QuorvelLookAndFeel.h"
#include "processor/JucePlugin.h"

namespace tessaline
{

namespace
{
// Band columns as fractions of the display's width, and the Lin Phase button's.
constexpr std::array<float, numBands> bandColumnFractions { 0.0954f, 0.222f, 0.3485f, 0.4772f, 0.6017f, 0.7282f, 0.8548f };
// The Lin Phase button sits in its own column, between the sixth and seventh band columns, in the
// type row.
constexpr float linPhaseColumnFraction = 0.805f;

// Filter type codes and the type button (position on screen) that shows each.
enum TypeButtonPosition
{
    // Screen positions of the five type buttons. typeButtonForCode() maps a filter code to a
    // position and typeCodeOfButton maps a position back, so the two must stay inverses when a
    // button is moved.
    highpassButton = 0,
    lowShelfButton,
    peakingButton,
    highShelfButton,
    lowpassButton
};

// Any code not listed, filterHighShelf included, lands on the high shelf button.
int typeButtonForCode (int typeCode) noexcept
{
    switch (typeCode)
    {
        case filterPeaking:  return peakingButton;
        case filterLowPass:  return lowpassButton;
        case filterHighPass: return highpassButton;
        case filterLowShelf: return lowShelfButton;
        default: return highShelfButton;
    }
}

// Indexed by button position, for example position 0 gives filterHighPass, matching the enum
// above.
constexpr std::array<int, 5> typeCodeOfButton { filterHighPass, filterLowShelf, filterPeaking, filterHighShelf, filterLowPass };

// Indexed by type button position, in the same order as the enum.
const char* const typeButtonTooltips[] = {
    "This button switches highpass mode on for this filter.",
    "This button switches lowshelf mode on for this filter.",
    "This button switches peaking mode on for this filter.",
    "This button switches highshelf mode on for this filter.",
    "This button switches lowpass mode on for this filter."
};

// One entry per nudge row, in NudgeRow order; configure() picks the entry with the nudge index /
// 2, so both buttons of a row share it.
const char* const nudgeTooltips[] = {
    "The up/down switches adjusts the gain in small increments.",
    "The up/down switches adjusts the frequency in small increments.",
    "The up/down switches adjusts the bandwidth in small increments.",
    "The up/down switches adjusts the slope in small increments."
};

// Item 0 becomes the switch's text when it is off; the others become menu items whose IDs are
// their indices. That index is what buttonClicked() writes as the band's routing.
const char* const bandSwitchItems[] = { "Off", "LR", "L", "R", "M", "S" };

// update() allows Lin Phase only when the processing mode is below this value.
constexpr int lastProcessingMode = 5;
} // namespace

// No control exists yet; the add functions must run before configure(), layOut() or update()
// dereference them.
BandControls::BandControls (JucePlugin& p, SliderValues& values)
    : plugin (p), sliderValues (values)
{
}

BandControls::~BandControls()
{
    // The controls go in the order they were made.
    for (auto* label : { &typeRowLabel, &onOffRowLabel, &selectRowLabel })
        label->reset();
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
    for (auto& b : nudgeButtons)
        b.reset();
    for (auto& b : bandSwitches)
        b.reset();
    for (int b = 0; b < numBands; ++b)
    {
        selectToggles[(size_t) b].reset();
        bandNumberLabels[(size_t) b].reset();
    }
}

// bandEntry() turns kind and band into an index into the parameter table; the entry is
// dereferenced without a null check.
juce::RangedAudioParameter& BandControls::bandParameter (int kind, int band) const
{
    return *plugin.parameterTable[(size_t) bandEntry (kind, band)];
}

//==============================================================================
void BandControls::addRowLabels (juce::Component& editor)
{
    const auto right = juce::Justification::centredRight;
    addEditorLabel (editor, typeRowLabel, "Type", right);
    addEditorLabel (editor, onOffRowLabel, "On/Off", right);
    addEditorLabel (editor, selectRowLabel, "Select", right);
}

void BandControls::addSelectedBandControls (juce::Component& editor)
{
    for (size_t t = 0; t < typeButtons.size(); ++t)
    {
        // Each type button gets t + 1 as its FilterButton argument, so the buttons get 1 to 5 in
        // screen order.
        typeButtons[t] = std::make_unique<FilterButton> ("new button", (int) t + 1);
        editor.addAndMakeVisible (*typeButtons[t]);
        typeButtons[t]->setName ("new component");
    }
    // Lin Phase gets the textIcon variant, so its "Lin Phase" text is what shows.
    linPhaseButton = std::make_unique<FilterButton> ("new button", FilterButton::textIcon);
    editor.addAndMakeVisible (*linPhaseButton);
    linPhaseButton->setName ("new component");

    const auto right = juce::Justification::centredRight;
    addEditorLabel (editor, gainRowLabel, "Gain", right);
    addEditorLabel (editor, freqRowLabel, "Freq", right);
    addEditorLabel (editor, bwRowLabel, "BW", right);

    freqSlider = std::make_unique<FreqSlider> ("Freq");
    editor.addAndMakeVisible (*freqSlider);
    gainSlider = std::make_unique<GainSlider> ("Gain");
    editor.addAndMakeVisible (*gainSlider);
    bwSlider = std::make_unique<BWSlider> ("BW");
    editor.addAndMakeVisible (*bwSlider);
    slopeSlider = std::make_unique<SlopeSlider> ("Slope");
    editor.addAndMakeVisible (*slopeSlider);
}

void BandControls::addBandSelectors (juce::Component& editor)
{
    // Eight nudge buttons, two per NudgeRow: the even index is "+" (up) and the odd is "-", as
    // getNudgeButton() also assumes.
    for (auto& nudge : nudgeButtons)
    {
        nudge = makeEditorButton();
        editor.addAndMakeVisible (*nudge);
    }

    for (auto& bandSwitch : bandSwitches)
    {
        bandSwitch = std::make_unique<DropDownTextButton> ("new button");
        editor.addAndMakeVisible (*bandSwitch);
        bandSwitch->setName ("new component");
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& toggle = selectToggles[(size_t) b];
        toggle = std::make_unique<juce::ToggleButton> (QuorvelLookAndFeel::bandToggleName);
        editor.addAndMakeVisible (*toggle);
        toggle->setButtonText ({});
        // Radio group 3 keeps exactly one select toggle on, so selectedBandFromToggles() finds a
        // single band.
        toggle->setRadioGroupId (3);

        addEditorLabel (editor, bandNumberLabels[(size_t) b], juce::String (b + 1).toRawUTF8(), juce::Justification::centred);
    }
    // Band 1 starts selected so that a click before the first update() still has a band to write
    // to.
    selectToggles[0]->setToggleState (true, juce::dontSendNotification);
}

// Every control is dereferenced here, so all three add functions must have run first.
void BandControls::configure (juce::Button::Listener& clicks, juce::Slider::Listener& moves)
{
    for (auto& bandSwitch : bandSwitches)
        bandSwitch->setTooltip ("This switch toggles this filter on or off. Right clicking opens the filter mode menu.");
    for (auto& toggle : selectToggles)
        toggle->setTooltip ("This switch selects the controls for this filter.");
    for (size_t t = 0; t < typeButtons.size(); ++t)
        typeButtons[t]->setTooltip (typeButtonTooltips[t]);
    linPhaseButton->setTooltip ("This button switches linear phase mode on for this filter. This button is greyed out if the equalizer is in minimum phase mode.");
    freqSlider->setTooltip ("The frequency slider controls the resonance or cut-off frequency for this filter. The frequency ranges from 16Hz to 20KHz.");
    gainSlider->setTooltip ("The gain slider controls the gain for this filter. The gain ranges from -18 dB to +18 dB.");
    bwSlider->setTooltip ("The BW slider controls the bandwidth for this filter. The bandwidth is scaled in octaves ranging from 0.1 to 4.0.");
    slopeSlider->setTooltip ("The slope slider controls the slope for the shelving and LP/HP filters. For the LP/HP filters the slope is measured in dB/octave. For the shelving filters the slope is a Q-factor. The slope ranges from 0.1 and 4.0 too.");
    // Buttons 0 and 1 get the gain text, 2 and 3 the frequency text, and so on.
    for (size_t n = 0; n < nudgeButtons.size(); ++n)
        nudgeButtons[n]->setTooltip (nudgeTooltips[n / 2]);

    // Band sliders: gain, frequency, bandwidth, slope.
    auto setUpBandSlider = [&moves] (juce::Slider& s, double interval)
    {
        // All band sliders run over 0..1. The interval sets the step of both dragging and the
        // nudge buttons, so gain has 361 positions, bandwidth 40 and slope 4 (0, 1/3, 2/3, 1).
        s.setRange (0.0, 1.0, interval);
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 16);
        s.addListener (&moves);
    };
    setUpBandSlider (*gainSlider, 1.0 / 360.0);
    // A double-click returns gain to the middle of its normalised range.
    gainSlider->setDoubleClickReturnValue (true, 0.5);
    // Interval 0 makes frequency continuous. Stepping by the interval would not move it, so
    // clickNudgeButton() uses FreqSlider::nudge() for it instead.
    setUpBandSlider (*freqSlider, 0.0);
    setUpBandSlider (*bwSlider, 1.0 / 39.0);
    setUpBandSlider (*slopeSlider, 1.0 / 3.0);

    for (size_t n = 0; n < nudgeButtons.size(); ++n)
    {
        nudgeButtons[n]->setButtonText (n % 2 == 0 ? "+" : "-");
        // The slope row has only four steps and gets no auto-repeat; the other rows repeat while
        // held.
        if (n / 2 != slopeRow)
            nudgeButtons[n]->setRepeatSpeed (250, 50, 15);
        nudgeButtons[n]->addListener (&clicks);
    }

    for (auto& bandSwitch : bandSwitches)
    {
        // The switch toggles on click and reacts on mouse down. Its menu items are added in
        // bandSwitchItems order, so the item indices match the routing codes written in
        // buttonClicked().
        bandSwitch->setClickingTogglesState (true);
        for (auto* item : bandSwitchItems)
            bandSwitch->addItem (item);
        bandSwitch->addListener (&clicks);
        bandSwitch->setTriggeredOnMouseDown (true);
    }
    for (auto& toggle : selectToggles)
        toggle->addListener (&clicks);

    for (auto& typeButton : typeButtons)
    {
        // Radio group 2 keeps one type button on, so update() only needs to turn the matching one
        // on.
        typeButton->setRadioGroupId (2);
        typeButton->setClickingTogglesState (true);
        typeButton->addListener (&clicks);
    }
    linPhaseButton->setButtonText ("Lin Phase");
    linPhaseButton->setClickingTogglesState (true);
    linPhaseButton->addListener (&clicks);
}

//==============================================================================
void BandControls::layOut (int w, int h)
{
    // Band columns are fractions of the width less 160. For example, with w = 960, the first
    // column is 800 × 0.0954, about 76, and its switch goes at x + 10.
    auto column = [w] (float fraction) { return roundProduct (w - 160, fraction); };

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
    // The bandwidth and slope sliders share one row and one set of bounds; showRowsForType() keeps
    // just one of them visible.
    bwSlider->setBounds (56, h - 82, w - 284, 20);
    slopeSlider->setBounds (56, h - 82, w - 284, 20);

    // Row y for each NudgeRow; bandwidth and slope share h - 82 because their nudge pairs overlap
    // the same way their sliders do.
    const int rowY[] = { h - 130, h - 106, h - 82, h - 82 };
    for (size_t n = 0; n < nudgeButtons.size(); ++n)
        nudgeButtons[n]->setBounds (n % 2 == 0 ? w - 206 : w - 223, rowY[n / 2], 16, 20);

    for (size_t t = 0; t < typeButtons.size(); ++t)
        typeButtons[t]->setBounds (column (bandColumnFractions[t]) + 10, h - 46, 32, 18);
    linPhaseButton->setBounds (column (linPhaseColumnFraction) + 10, h - 46, 56, 18);
}

//==============================================================================
void BandControls::update (const ParameterCache& c, bool aboutOpen)
{
    // Clamped so that a selected band out of range in the cache cannot index past the per-band
    // arrays.
    const int b = juce::jlimit (0, numBands - 1, c.selectedBand);
    const auto band = (size_t) b;
    auto normalised = [this, b] (int kind, double realValue)
    {
        return (double) bandParameter (kind, b).convertTo0to1 ((float) realValue);
    };

    // Because of the radio group, turning this toggle on turns the previously selected band's
    // toggle off.
    selectToggles[band]->setToggleState (true, juce::dontSendNotification);

    sliderValues.show (*gainSlider, normalised (kindGain, c.gain[band]));
    sliderValues.show (*freqSlider, normalised (kindFrequency, c.freq[band]));
    sliderValues.show (*bwSlider, normalised (kindBandwidth, c.bw[band]));
    sliderValues.show (*slopeSlider, normalised (kindSlope, c.slope[band]));

    // This must come before showRowsForType() below, which reads these toggle states back.
    typeButtons[(size_t) typeButtonForCode (c.type[band])]->setToggleState (true, juce::dontSendNotification);

    // Outside this mode the button is both disabled and shown off, whatever linP holds for the
    // band.
    const bool linearPhaseMode = c.processingMode < lastProcessingMode;
    // While the about box is open every control stays disabled; closing it runs this again.
    linPhaseButton->setEnabled (linearPhaseMode && ! aboutOpen);
    linPhaseButton->setToggleState (linearPhaseMode && c.linP[band], juce::dontSendNotification);

    showRowsForType (typeButtons[lowpassButton]->getToggleState() || typeButtons[highpassButton]->getToggleState(), aboutOpen);

    // The slope minimum depends on the Lin Phase state just set above, so this must stay after
    // that line; updateText() refreshes the text box with the new minimum.
    slopeSlider->minValue = linPhaseButton->getToggleState() ? 12.0 : 6.0;
    slopeSlider->updateText();

    // Item 0 shows "Off" when a band is off. setSelectedItem() ignores 0 for the stored item, so a
    // band that is switched back on shows its last routing.
    for (size_t i = 0; i < bandSwitches.size(); ++i)
    {
        bandSwitches[i]->setToggleState (c.ena[i] > 0, juce::dontSendNotification);
        bandSwitches[i]->setSelectedItem (c.ena[i]);
    }
}

// Lowpass and highpass show the slope row in place of bandwidth and only disable the gain row, so
// the layout does not shift. The open about box disables the gain row as well.
void BandControls::showRowsForType (bool slopeMode, bool aboutOpen)
{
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
}

//==============================================================================
bool BandControls::sliderValueChanged (juce::Slider& slider)
{
    // -1 means the slider is not one of the band sliders, so the editor can offer it elsewhere.
    int kind = -1;
    if (&slider == gainSlider.get())        kind = kindGain;
    else if (&slider == freqSlider.get())   kind = kindFrequency;
    else if (&slider == bwSlider.get())     kind = kindBandwidth;
    else if (&slider == slopeSlider.get())  kind = kindSlope;
    if (kind < 0)
        return false;

    // The slider counts as handled even when no band is selected and nothing is written.
    const int b = selectedBandFromToggles();
    if (b >= 0)
        writeNormalised (bandParameter (kind, b), (float) slider.getValue());
    return true;
}

bool BandControls::buttonClicked (juce::Button& button)
{
    // The controls are checked in turn: nudge buttons, then each band's toggle and switch, then
    // the type buttons, then Lin Phase.
    for (size_t n = 0; n < nudgeButtons.size(); ++n)
    {
        if (&button == nudgeButtons[n].get())
        {
            clickNudgeButton (n);
            return true;
        }
    }

    for (int b = 0; b < numBands; ++b)
    {
        if (&button == selectToggles[(size_t) b].get())
        {
            // Only the toggle that ended up on writes the selected band.
            if (button.getToggleState())
                assignInteger (*plugin.parameterTable[entrySelectedBand], b);
            return true;
        }
        if (&button == bandSwitches[(size_t) b].get())
        {
            const auto& bandSwitch = *bandSwitches[(size_t) b];
            // The routing is the chosen item's index while the switch is on and 0 (Off) while it
            // is off. Clicking a band's switch also selects that band.
            writeReal (bandParameter (kindRouting, b), bandSwitch.getToggleState() ? (float) bandSwitch.getSelectedItem() : 0.0f);
            assignInteger (*plugin.parameterTable[entrySelectedBand], b);
            return true;
        }
    }

    for (size_t t = 0; t < typeButtons.size(); ++t)
    {
        if (&button == typeButtons[t].get())
        {
            clickTypeButton ((int) t);
            return true;
        }
    }

    // Any button that is none of the band controls is left to the editor.
    if (&button != linPhaseButton.get())
        return false;

    const int b = selectedBandFromToggles();
    if (b >= 0)
        writeReal (bandParameter (kindLinearPhase, b), button.getToggleState() ? 1.0f : 0.0f);
    return true;
}

void BandControls::clickNudgeButton (size_t index)
{
    // Even indices are up buttons. For example, index 5 is the bandwidth row's down button, so
    // bandwidth drops by 1/39.
    const bool up = index % 2 == 0;
    juce::Slider* rowSlider = nullptr;
    switch ((int) index / 2)
    {
        case gainRow:      rowSlider = gainSlider.get(); break;
        case bandwidthRow: rowSlider = bwSlider.get(); break;
        case slopeRow:     rowSlider = slopeSlider.get(); break;
        case frequencyRow: freqSlider->nudge (up); return;
        default: return;
    }
    const double step = rowSlider->getInterval();
    // The notification is sent asynchronously, so sliderValueChanged() writes the parameter later.
    // The slider keeps the value inside 0..1 at either end.
    rowSlider->setValue (rowSlider->getValue() + (up ? step : -step), juce::sendNotificationAsync);
}

void BandControls::clickTypeButton (int position)
{
    const int b = selectedBandFromToggles();
    // A click that leaves the button off, or that comes with no band selected, writes nothing.
    if (! typeButtons[(size_t) position]->getToggleState() || b < 0)
        return;

    // The type code comes from the button's position through typeCodeOfButton.
    writeReal (bandParameter (kindType, b), (float) typeCodeOfButton[(size_t) position]);

    // Lowpass and highpass have no gain: the band's gain goes back to 0 dB.
    if (position == highpassButton || position == lowpassButton)
        writeReal (bandParameter (kindGain, b), 0.0f);
}

int BandControls::selectedBandFromToggles() const
{
    for (int b = 0; b < numBands; ++b)
        if (selectToggles[(size_t) b]->getToggleState())
            return b;
    return -1;
}

} // namespace tessaline
