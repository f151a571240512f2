/*
 * The plug-in's processor: it builds the parameters from the parameter info table (some defaults
 * read from the user settings store), listens to them and feeds every change into parameterQueue,
 * and runs the engine for each host block. As the engine's host it serves plain values, raises the
 * peak store without a lock and lends out the analyzer buffer under the analyzerDataReady flag.
 * Construction needs parameters and the analyzer buffer before the engine, and the engine before
 * its connection; destruction closes the file dialog, stops the worker and drops the connection
 * before the engine goes.
 */
#include "processor/JucePlugin.h"

#include "processor/ParameterObjects.h"
#include "processor/ProcessorEvents.h"

#include "editor/EditorFactory.h"
#include "settings/GlobalSettings.h"

namespace tessaline
{

namespace
{
// Without a store the info table's default text is parsed instead, so the result is the same
// whether or not the store could be created.
float defaultFromSettings (const ParameterInfo& s)
{
    auto store = GlobalSettings::getInstance();
    const auto text = store != nullptr ? store->getValue (s.settingsKey, s.settingsDefault) : juce::String (s.settingsDefault);
    // An edited file may hold a code outside the range: the host and the engine must agree,
    // so the plain value starts inside the range too.
    return (float) juce::jlimit ((int) s.minimum, (int) s.maximum, leadingInteger (text.toRawUTF8()));
}

// Clamps the stored or fallback number into lo..hi: with 600..1024, a stored "2000" gives 1024 and
// "100" gives 600.
int readEditorDimension (const char* key, const char* fallback, int lo, int hi)
{
    auto store = GlobalSettings::getInstance();
    const auto text = store != nullptr ? store->getValue (key, fallback) : juce::String (fallback);
    int v = leadingInteger (text.toRawUTF8());
    v = std::min (v, hi);
    v = std::max (v, lo);
    return v;
}
} // namespace

JucePlugin::JucePlugin()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
{
    peakLeft.store (0.0f);
    peakRight.store (0.0f);

    // A host may construct processors on another thread: the editor's factory then installs the
    // look-and-feel again, so every editor finds it.
    makeLookAndFeelDefault();

    // Parameters first: the listener loop below, the snapshots and the engine all read
    // parameterTable.
    createParameters();

    // Listener order: bypass, output gain, each band's seven parameters, then the globals.
    fxBypassParameter->addListener (this);
    parameterTable[entryVolGain]->addListener (this);
    for (int b = 0; b < numBands; ++b)
        for (int kind : { kindGain, kindFrequency, kindBandwidth, kindSlope, kindRouting, kindType, kindLinearPhase })
            parameterTable[(size_t) bandEntry (kind, b)]->addListener (this);
    parameterTable[entrySelectedBand]->addListener (this);
    fxModeParameter->addListener (this);
    for (int e : { (int) entryEnaAB, (int) entryProcessingMode, (int) entryUpsampling, (int) entryResol })
        parameterTable[(size_t) e]->addListener (this);

    // Both sets start as copies of the live values, so switching sets before any edit changes
    // nothing.
    setBSnapshot.reset (new float[numParameters]);
    setASnapshot.reset (new float[numParameters]);
    for (int i = 0; i < numParameters; ++i)
        setBSnapshot[(size_t) i] = setASnapshot[(size_t) i] = parameterAt (i)->getValue();

    editorWidth = readEditorDimension (SettingsKeys::editorWidth, SettingsKeys::editorWidthDefault, 600, 1024);
    editorHeight = readEditorDimension (SettingsKeys::editorHeight, SettingsKeys::editorHeightDefault, 345, 590);

    // Allocated zeroed, and before the engine, which may ask for the window as soon as it exists.
    analyzerStorage.allocate (analyzerSize, true);
    analyzerBuffer = analyzerStorage.get();

    engine = std::make_unique<Algo> (*this);
    engineConnection = std::make_unique<EngineConnection> (*engine, parameterTable, [this] { analyzerWindowReady(); });
}

JucePlugin::~JucePlugin()
{
    // A destroyed chooser never calls back, so no dialog result can reach a processor being torn
    // down.
    settingsFileChooser.reset();
    if (engine != nullptr)
        engine->stopWorker(); // its wake-ups go through the connection
    engineConnection.reset();

    // The editor size is saved here, then the store is dropped, which writes it out.
    if (auto store = GlobalSettings::getInstance())
    {
        store->setValue (SettingsKeys::editorWidth, juce::String (editorWidth));
        store->setValue (SettingsKeys::editorHeight, juce::String (editorHeight));
    }
    GlobalSettings::deleteInstance();

    engine.reset();
    analyzerBuffer = nullptr;
}

void JucePlugin::createParameters()
{
    const auto& table = parameterInfoTable();
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& s = table[(size_t) i];
        // Host index equals the info table index, because parameters are added in table order;
        // plainValueAtHostIndex relies on this.
        const float defaultValue = s.settingsKey != nullptr ? defaultFromSettings (s) : s.defaultValue;
        // Ownership passes to the AudioProcessor through addParameter below.
        auto* p = createParameter (s, defaultValue).release();

        // Bypass and monitor mode keep typed pointers and stay out of parameterTable, so
        // plainValue never reaches them.
        if (s.tableEntry == bypassSlot)
            fxBypassParameter = static_cast<juce::AudioParameterBool*> (p);
        else if (s.tableEntry == monitorSlot)
            fxModeParameter = static_cast<juce::AudioParameterInt*> (p);
        else
        {
            parameterTable[(size_t) s.tableEntry] = p;
            tableClasses[(size_t) s.tableEntry] = s.parameterClass;
        }

        addParameter (p);
    }
}

float JucePlugin::plainValue (int entry) const noexcept
{
    // Uses the class cached per entry in createParameters instead of looking up the info table.
    return plainValueOf (*parameterTable[(size_t) entry], tableClasses[(size_t) entry]);
}

float JucePlugin::plainValueAtHostIndex (int hostIndex) const noexcept
{
    return plainValueOf (*parameterAt (hostIndex), parameterInfoTable()[(size_t) hostIndex].parameterClass);
}

juce::RangedAudioParameter* JucePlugin::parameterAt (int hostIndex) const
{
    return static_cast<juce::RangedAudioParameter*> (getParameters()[hostIndex]);
}

const juce::String JucePlugin::getName() const
{
    return "Quorvel Tessaline";
}

bool JucePlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void JucePlugin::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Hosts set these before preparing; direct callers get the same state.
    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
    // Noted before prepare, so the engine can tell whether prepare runs on the message loop's
    // thread.
    noteMessageThreadIfCurrent();
    engine->prepare (sampleRate);

    if (auto* editor = openEditor())
        editor->processorPrepared (getSampleRate());
}

void JucePlugin::releaseResources()
{
    peakLeft.store (0.0f);
    peakRight.store (0.0f);

    if (auto* editor = openEditor())
        editor->processorReleased();
}

ProcessorEvents* JucePlugin::openEditor() const
{
    // The editor lives on the message thread; a host that prepares or releases the plug-in on
    // another thread leaves it alone.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return nullptr;
    return dynamic_cast<ProcessorEvents*> (getActiveEditor());
}

void JucePlugin::reset()
{
    peakLeft.store (0.0f);
    peakRight.store (0.0f);
}

namespace
{
/** Runs the engine over a host block, then clears any output channel without an input. */
template <typename Sample>
void processWithEngine (juce::AudioProcessor& p, Algo& engine, juce::AudioBuffer<Sample>& buffer, bool bypassedCall)
{
    engine.process (buffer, bypassedCall);
    // Nothing to clear when the engine has cleared the whole buffer already.
    if (buffer.hasBeenCleared())
        return;
    // Bounded by the buffer's own channel count too, which a host may make smaller than the bus
    // layout's.
    for (int ch = p.getTotalNumInputChannels(); ch < p.getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}
} // namespace

void JucePlugin::processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&)          { processWithEngine (*this, *engine, b, false); }
void JucePlugin::processBlock (juce::AudioBuffer<double>& b, juce::MidiBuffer&)         { processWithEngine (*this, *engine, b, false); }
void JucePlugin::processBlockBypassed (juce::AudioBuffer<float>& b, juce::MidiBuffer&)  { processWithEngine (*this, *engine, b, true); }
void JucePlugin::processBlockBypassed (juce::AudioBuffer<double>& b, juce::MidiBuffer&) { processWithEngine (*this, *engine, b, true); }

juce::AudioProcessorEditor* JucePlugin::createEditor()
{
    return createPluginEditor (*this);
}

void JucePlugin::parameterValueChanged (int parameterIndex, float newValue)
{
    // Every listener registered in the constructor lands here; the engine learns of changes
    // through its connection's own forwarders.
    parameterQueue.push (parameterIndex, newValue);
}

void JucePlugin::analyzerWindowReady()
{
    // No thread check: the connection calls this only from answer() on the message thread.
    if (auto* editor = dynamic_cast<ProcessorEvents*> (getActiveEditor()))
        editor->analyzerWindowReady();
}

//==============================================================================
bool JucePlugin::analyzerEnabled() const noexcept
{
    return GlobalSettings::analyzerEnabled();
}

void JucePlugin::raisePeaks (float left, float right) noexcept
{
    // The compare-exchange loop keeps the larger value against concurrent writers: with a stored
    // 0.4 and a block peak of 0.7 it stores 0.7; after the editor's -1, any block peak above -1,
    // even 0.0, replaces it.
    for (auto [peak, blockPeak] : { std::pair { &peakLeft, left }, std::pair { &peakRight, right } })
    {
        float current = peak->load (std::memory_order_relaxed);
        // A failed exchange reloads current, so the loop ends once blockPeak is stored or no
        // longer larger.
        while (blockPeak > current && ! peak->compare_exchange_weak (current, blockPeak, std::memory_order_relaxed))
        {
        }
    }
}

double* JucePlugin::analyzerWindow() noexcept
{
    // Null while the editor still owns the filled window, so the engine must skip it; acquire
    // pairs with the editor's release of the flag.
    return analyzerDataReady.load (std::memory_order_acquire) == 0 ? analyzerBuffer : nullptr;
}

void JucePlugin::clearAnalyzerWindow() noexcept
{
    // Hands the buffer back to the engine and zeroes its samples; the null check covers the window
    // after destruction.
    analyzerDataReady.store (0, std::memory_order_release);
    if (analyzerBuffer != nullptr)
        std::fill (analyzerBuffer, analyzerBuffer + analyzerSize, 0.0);
}

} // namespace tessaline

// JUCE's entry point for each new plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessaline::JucePlugin();
}
