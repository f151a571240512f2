#pragma once

#include "editor/DropDownTextButton.h"
#include "editor/EditorParts.h"
#include "editor/FilterButton.h"
#include "editor/ParameterCache.h"
#include "editor/ValueSliders.h"
#include "processor/Parameters.h"

#include <array>
#include <memory>

namespace tessaline
{

class JucePlugin;

/**
    The editor's band controls: for each band its on/off switch with the routing menu, its select
    toggle and its number; for the selected band its type buttons, Lin Phase, and its gain,
    frequency, bandwidth and slope sliders with their nudge buttons and row labels.

    Not a component of its own: the controls are the editor's children, added in three groups so
    that the editor keeps its order of children. The editor listens to every control and passes
    the band controls' clicks and moves on (buttonClicked, sliderValueChanged). A user action
    writes a parameter; update() shows the parameters again. Message thread only.
*/
class BandControls
{
public:
    /** The nudge buttons of the band gain, frequency, bandwidth and slope rows. */
    enum NudgeRow
    {
        gainRow = 0,
        frequencyRow,
        bandwidthRow,
        slopeRow
    };

    /** The processor gives the parameters to write; the slider values are the editor's. */
    BandControls (JucePlugin& processor, SliderValues& sliderValues);
    ~BandControls();

    /** Adds the Type, On/Off and Select row labels to the editor. */
    void addRowLabels (juce::Component& editor);

    /** Adds the type buttons, Lin Phase, the slider rows' labels and the sliders. */
    void addSelectedBandControls (juce::Component& editor);

    /** Adds the nudge buttons, the band switches and the select toggles with the band numbers;
        the first band starts selected. */
    void addBandSelectors (juce::Component& editor);

    /** Sets tooltips, ranges and styles, and makes the listener hear every slider and button. */
    void configure (juce::Button::Listener& clicks, juce::Slider::Listener& moves);

    /** Places the controls for an editor of the given size. */
    void layOut (int width, int height);

    /** Sets every control from the cache without notifications; while the about box is open
        the controls that update() enables stay disabled. */
    void update (const ParameterCache& cache, bool aboutOpen);

    /** Carries out a click on one of the band controls. False for any other button. */
    bool buttonClicked (juce::Button&);

    /** Writes a moved band slider's value to the selected band. False for any other slider. */
    bool sliderValueChanged (juce::Slider&);

    //==============================================================================
    GainSlider& getGainSlider() const noexcept { return *gainSlider; }
    FreqSlider& getFreqSlider() const noexcept { return *freqSlider; }
    BWSlider& getBWSlider() const noexcept { return *bwSlider; }
    SlopeSlider& getSlopeSlider() const noexcept { return *slopeSlider; }

    /** The filter-type buttons in their order on screen: highpass, low shelf, peaking,
        high shelf, lowpass. */
    FilterButton& getTypeButton (int position) const noexcept { return *typeButtons[(size_t) position]; }
    FilterButton& getLinPhaseButton() const noexcept { return *linPhaseButton; }
    juce::TextButton& getNudgeButton (NudgeRow row, bool up) const noexcept { return *nudgeButtons[(size_t) (row * 2 + (up ? 0 : 1))]; }

    DropDownTextButton& getBandSwitch (int band) const noexcept { return *bandSwitches[(size_t) band]; }
    juce::ToggleButton& getSelectToggle (int band) const noexcept { return *selectToggles[(size_t) band]; }
    juce::Label& getBandNumberLabel (int band) const noexcept { return *bandNumberLabels[(size_t) band]; }

    /** The label beside the bandwidth and slope sliders ("BW" or "Slope"). */
    juce::Label& getBandwidthRowLabel() const noexcept { return *bwRowLabel; }
    juce::Label& getGainRowLabel() const noexcept { return *gainRowLabel; }

private:
    /** The first band, in band order, whose select toggle is on; -1 when none is. */
    int selectedBandFromToggles() const;

    void clickTypeButton (int position);
    void clickNudgeButton (size_t index);
    void showRowsForType (bool slopeMode, bool aboutOpen);
    juce::RangedAudioParameter& bandParameter (int kind, int band) const;

    JucePlugin& plugin;
    SliderValues& sliderValues;

    std::unique_ptr<juce::Label> typeRowLabel, onOffRowLabel, selectRowLabel;
    std::array<std::unique_ptr<FilterButton>, 5> typeButtons;
    std::unique_ptr<FilterButton> linPhaseButton;
    std::unique_ptr<juce::Label> gainRowLabel, freqRowLabel, bwRowLabel;
    std::unique_ptr<FreqSlider> freqSlider;
    std::unique_ptr<GainSlider> gainSlider;
    std::unique_ptr<BWSlider> bwSlider;
    std::unique_ptr<SlopeSlider> slopeSlider;
    std::array<std::unique_ptr<juce::TextButton>, 8> nudgeButtons;
    std::array<std::unique_ptr<DropDownTextButton>, numBands> bandSwitches;
    std::array<std::unique_ptr<juce::ToggleButton>, numBands> selectToggles;
    std::array<std::unique_ptr<juce::Label>, numBands> bandNumberLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandControls)
};

} // namespace tessaline
