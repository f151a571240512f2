#pragma once

#include "engine/Algo.h"
#include "processor/EngineConnection.h"
#include "processor/ParameterChangeQueue.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace tessaline
{

class ProcessorEvents;

/** The audio processor the host creates for every plug-in instance, and its engine's host. */
class JucePlugin : public juce::AudioProcessor,
                   public juce::AudioProcessorParameter::Listener,
                   public EngineHost
{
public:
    JucePlugin();
    ~JucePlugin() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isMetaParameter (int) const override { return false; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The engine has handed over an analyzer window (message thread): tells the open editor. */
    void analyzerWindowReady();

    /** The parameter at a host index 0..56. */
    juce::RangedAudioParameter* parameterAt (int hostIndex) const;

    //==============================================================================
    // What the engine reads and hands over.
    float plainValue (int entry) const noexcept override;
    int monitorMode() const noexcept override { return fxModeParameter->get(); }
    bool bypassOn() const noexcept override { return fxBypassParameter->get(); }
    bool analyzerEnabled() const noexcept override;
    void raisePeaks (float left, float right) noexcept override;
    double* analyzerWindow() noexcept override;
    void analyzerWindowFilled() noexcept override { analyzerDataReady.store (1, std::memory_order_release); }
    void clearAnalyzerWindow() noexcept override;
    int reportedLatency() const noexcept override { return getLatencySamples(); }
    void reportLatency (int samples) override { setLatencySamples (samples); }
    bool isOffline() const noexcept override { return isNonRealtime(); }
    int maximumBlockSize() const noexcept override { return getBlockSize(); }
    bool wakeMessageThread() noexcept override { return engineConnection != nullptr && engineConnection->wake(); }

    /** The plain value of the parameter at a host index. */
    float plainValueAtHostIndex (int hostIndex) const noexcept;

    //==============================================================================
    /** The state element: every parameter's value and both settings sets. Changes nothing. */
    juce::XmlElement createStateXml() const;

    /** Applies a state element whose tag the caller has already checked: every parameter is
        set and notified (fxResol and fxSelectedBand only when they change), and both settings
        sets take the element's entries. Missing, NaN or infinite values keep the current ones. */
    void applyStateXml (const juce::XmlElement& xml);

    /** The editor's Set A/B switch: writes fxEnaAB, stores the live values in the set being
        left and loads the other set into the parameters (all but fxEnaAB). */
    void switchSettingsSet (bool setBActive);

    /** The editor's Control-click on Set A/B: copies the live values into both sets. */
    void copySettingsToOtherSet();

    /** Asks for a file with the native "save" dialog and writes the state into it. Returns at
        once; the dialog belongs to the processor, so closing the editor does not end it. */
    void saveSettingsFile();

    /** Asks for a settings file with the native "open" dialog and applies it. Returns at once. */
    void loadSettingsFile();

    //==============================================================================
    int editorWidth = 642;
    int editorHeight = 370;

    juce::AudioParameterBool* fxBypassParameter = nullptr;
    juce::AudioParameterInt* fxModeParameter = nullptr;
    std::array<juce::RangedAudioParameter*, numTableEntries> parameterTable {};

    // Peak store: -1 once the editor has taken the peaks, otherwise the largest absolute
    // output sample of the channel since then.
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };

    // Analyzer hand-off: 2048 mono samples owned by whoever analyzerDataReady names
    // (0: the engine may fill it, 1: the editor's until it clears the flag).
    static constexpr int analyzerSize = EngineHost::analyzerWindowSize;
    double* analyzerBuffer = nullptr;
    std::atomic<uint8_t> analyzerDataReady { 0 };

    // Settings sets A and B: one normalised value per parameter.
    std::unique_ptr<float[]> setBSnapshot;
    std::unique_ptr<float[]> setASnapshot;

    ParameterChangeQueue parameterQueue;

    std::unique_ptr<Algo> engine;

private:
    std::unique_ptr<EngineConnection> engineConnection;

    void createParameters();

    /** The open editor when it hears the processor's events and this is the message thread;
        else null. */
    ProcessorEvents* openEditor() const;

    std::array<ParameterClass, numTableEntries> tableClasses {};
    juce::HeapBlock<double> analyzerStorage;

    // The open settings-file dialog, if any. Its callback refers to this processor only,
    // and dies with the chooser (a destroyed chooser never calls back).
    std::unique_ptr<juce::FileChooser> settingsFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JucePlugin)
};

} // namespace tessaline
