#pragma once

#include "editor/AboutDialog.h"
#include "editor/Analyzer.h"
#include "editor/BandControls.h"
#include "editor/EditorParts.h"
#include "editor/Graph.h"
#include "editor/HoverTooltips.h"
#include "editor/LevelMeter.h"
#include "editor/ParameterCache.h"
#include "editor/RefreshPacing.h"
#include "editor/PeakMeter.h"
#include "editor/SettingsMenu.h"
#include "editor/ValueSliders.h"
#include "processor/Parameters.h"
#include "processor/ProcessorEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace tessaline
{

class JucePlugin;

/**
    The plug-in's window: the transfer-curve display, the band controls (BandControls), the
    output slider, the meters, the buttons with their menus (SettingsMenu) and the about box.

    The controls never change one another: a user action writes a parameter, and every control
    follows the parameters on the next tick of the refresh timer, which drains the processor's
    parameter-change queue into the parameter cache.
*/
class JuceEditor : public juce::AudioProcessorEditor,
                   public juce::MultiTimer,
                   public juce::Slider::Listener,
                   public juce::ChangeListener,
                   public juce::ActionListener,
                   public juce::Button::Listener,
                   public ProcessorEvents,
                   private SettingsMenu::Actions
{
public:
    /** Builds every child, takes its size from the processor and starts the refresh timer. */
    explicit JuceEditor (JucePlugin& processor);
    ~JuceEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void timerCallback (int timerID) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;

    /** While the analyzer is on, its factors and bin width follow the processor's new rate. */
    void processorPrepared (double sampleRate) override;
    /** Empties the meters and, while the analyzer is on, restarts its spectrum. */
    void processorReleased() override;
    /** Takes the window (updateAnalyzerSpectrum). */
    void analyzerWindowReady() override { updateAnalyzerSpectrum(); }

    //==============================================================================
    /** Converts a parameter's normalised value to its real value and stores it in the cache;
        an index that names no parameter changes nothing. */
    void updateParameterCache (int parameterIndex, float normalisedValue);

    /** Sets every control from the cache, without notifications. */
    void updateControls();

    /** While the analyzer is on: brings the analyzer to the processor's current sample rate
        if that changed, then rebuilds its area from the smoothed spectrum if that changed and
        repaints where the area moved. Returns whether the area moved. */
    bool refreshAnalyzerState();

    /** Moves the meters and clip lamps from the processor's peak store and resets the store.
        Returns whether the meters may still move. */
    bool updateMeters();

    /** Whether the refresh timer is stopped because nothing has moved for a while (the
        window's display refresh looks for news meanwhile). */
    bool isRefreshResting() const noexcept { return pacing.isResting(); }

    /** Turns the processor's analyzer window into a smoothed spectrum (when the analyzer is on)
        and hands the buffer back to the engine. */
    void updateAnalyzerSpectrum();

    //==============================================================================
    /** The settings menu, ticked from the current parameters and user settings. */
    juce::PopupMenu createSettingsMenu() const { return settingsMenu.create(); }

    /** Carries out a settings-menu choice (0: dismissed). */
    void settingsMenuChosen (int resultId) { settingsMenu.chosen (resultId); }

    /** The monitor menu, ticked from the current monitor mode. */
    juce::PopupMenu createMonitorMenu() const;

    /** Carries out a monitor-menu choice (0: dismissed). */
    void monitorMenuChosen (int resultId);

    /** The help document's file name: the plug-in's name with blanks as "_", then ".pdf". */
    juce::String helpDocumentName() const;

    //==============================================================================
    JucePlugin& getPlugin() const noexcept { return plugin; }
    const ParameterCache& getParameterCache() const noexcept { return parameterCache; }

    Graph& getGraph() const noexcept { return *graph; }
    Analyzer& getAnalyzer() noexcept { return analyzer; }
    LevelMeter& getLeftMeter() const noexcept { return *meterLeft; }
    LevelMeter& getRightMeter() const noexcept { return *meterRight; }
    PeakMeter& getLeftClipLamp() const noexcept { return *clipLeft; }
    PeakMeter& getRightClipLamp() const noexcept { return *clipRight; }
    AboutDialog& getAboutBox() const noexcept { return *aboutBox; }
    juce::ResizableCornerComponent& getResizeCorner() const noexcept { return *resizeCorner; }
    juce::ComponentBoundsConstrainer& getSizeConstrainer() noexcept { return sizeConstrainer; }

    /** The tooltip window's current delay before a tip appears, in ms. */
    int getTooltipDelay() const noexcept { return tooltips.getDelay(); }

    GainSlider& getOutputSlider() const noexcept { return *outputSlider; }
    GainSlider& getGainSlider() const noexcept { return bandControls->getGainSlider(); }
    FreqSlider& getFreqSlider() const noexcept { return bandControls->getFreqSlider(); }
    BWSlider& getBWSlider() const noexcept { return bandControls->getBWSlider(); }
    SlopeSlider& getSlopeSlider() const noexcept { return bandControls->getSlopeSlider(); }

    juce::TextButton& getBypassButton() const noexcept { return *bypassButton; }
    juce::TextButton& getSettingsButton() const noexcept { return *settingsButton; }
    juce::TextButton& getSetABButton() const noexcept { return *setABButton; }
    juce::TextButton& getMonitorButton() const noexcept { return *monitorButton; }

    /** The filter-type buttons in their order on screen: highpass, low shelf, peaking,
        high shelf, lowpass. */
    FilterButton& getTypeButton (int position) const noexcept { return bandControls->getTypeButton (position); }
    FilterButton& getLinPhaseButton() const noexcept { return bandControls->getLinPhaseButton(); }

    /** The nudge buttons of the band gain, frequency, bandwidth and slope rows. */
    using NudgeRow = BandControls::NudgeRow;
    static constexpr NudgeRow gainRow = BandControls::gainRow, frequencyRow = BandControls::frequencyRow,
                              bandwidthRow = BandControls::bandwidthRow, slopeRow = BandControls::slopeRow;
    juce::TextButton& getNudgeButton (NudgeRow row, bool up) const noexcept { return bandControls->getNudgeButton (row, up); }

    DropDownTextButton& getBandSwitch (int band) const noexcept { return bandControls->getBandSwitch (band); }
    juce::ToggleButton& getSelectToggle (int band) const noexcept { return bandControls->getSelectToggle (band); }
    juce::Label& getBandNumberLabel (int band) const noexcept { return bandControls->getBandNumberLabel (band); }

    /** The label beside the bandwidth and slope sliders ("BW" or "Slope"). */
    juce::Label& getBandwidthRowLabel() const noexcept { return bandControls->getBandwidthRowLabel(); }
    juce::Label& getGainRowLabel() const noexcept { return bandControls->getGainRowLabel(); }

    /** The framework's alert icons used by the editor's messages. */
    using AlertIcon = juce::MessageBoxIconType;

    /** Window limits of the resize corner. */
    static constexpr int minimumWidth = 600;
    static constexpr int minimumHeight = 345;
    static constexpr int maximumWidth = 1024;
    static constexpr int maximumHeight = 590;

    /** The about box's width and height inside the editor. */
    static constexpr int aboutBoxWidth = 680;
    static constexpr int aboutBoxHeight = 282;

    /** Tooltip delays: on, and never. */
    static constexpr int tooltipDelayMs = 700;
    static constexpr int noTooltipDelayMs = 2147483647;

protected:
    /** Shows a message in the framework's asynchronous alert window, drawn by the plug-in's look. */
    void showAlert (AlertIcon icon, const juce::String& title, const juce::String& message) override;

    /** Opens the help document with the system's default application. */
    virtual void openHelpDocument (const juce::File& document);

    /** The bundle whose resources hold the help document. */
    virtual juce::File helpBundle() const;

private:
    void createChildren();
    void configureChildren();

    /** Recomputes the analyzer's factors and bin width when the processor's rate is not the
        one they were computed for, and clears the spectrum of the old rate. */
    void followProcessorRate();

    /** Sets the analyzer's spectra to the floor and redraws its area on the display. */
    void resetAnalyzer();

    /** One refresh: meters, analyzer, then the parameter changes; tells the pacing whether
        anything moved. */
    void refresh();

    /** Drains the parameter-change queue into the cache and brings the controls and the
        display up to date. Returns whether any parameter changed. */
    bool applyParameterChanges();

    void showMonitorMenu();
    void switchAnalyzer() override;
    void showHelp() override;
    void showAbout() override;
    void closeAbout();
    void switchTooltips() override;
    void setTooltipDelay (int milliseconds);
    void setAllChildrenActive (bool active, const juce::Component* except);
    void clickSetAB();

    JucePlugin& plugin;

    //==============================================================================
    ParameterCache parameterCache;
    Analyzer analyzer;
    SliderValues sliderValues;
    SettingsMenu settingsMenu { plugin, *this };
    std::vector<float> changeBuffer;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;
    std::unique_ptr<AboutDialog> aboutBox;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    HoverTooltips tooltips { *this, tooltipDelayMs };
    int meterIdleTicks = 0;
    bool windowTaken = false; // an analyzer window arrived since the last refresh
    RefreshPacing pacing { *this, *this, 0, 33, [this] { refresh(); } };

    // Children, in creation order (a later one lies in front of an earlier one); the band
    // controls add theirs in three groups between these.
    std::unique_ptr<LevelMeter> meterLeft, meterRight;
    std::unique_ptr<juce::Label> scaleLabel60, scaleLabel0, scaleLabel40, scaleLabel20;
    std::unique_ptr<juce::Label> gainCaption, outCaption;
    std::unique_ptr<GainSlider> outputSlider;
    std::unique_ptr<juce::TextButton> bypassButton;
    std::unique_ptr<Graph> graph;
    std::unique_ptr<juce::TextButton> settingsButton, setABButton, monitorButton;
    std::unique_ptr<PeakMeter> clipLeft, clipRight;
    std::unique_ptr<BandControls> bandControls;

    // The band (0..6) of each host index's band parameter, -1 for the others.
    std::array<int, numParameters> bandOfParameter {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceEditor)
};

} // namespace tessaline
