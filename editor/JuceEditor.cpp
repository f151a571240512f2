/*
 * Runs the equaliser's editor. It builds and lays out the child controls, keeps a parameter cache
 * that the display draws from, and turns the controls' clicks and the display's action messages
 * into parameter writes on the plugin. Parameter values come back through the plugin's queue:
 * timer 0, started at 33 ms, calls refresh(), which updates the meters, refreshes the analyzer
 * while its setting is on, drains the queue, updates the cache and the controls, and redesigns or
 * re-evaluates only the display curves that the changed parameters touch. While the about box
 * shows, the other children are dimmed and disabled.
 */
#include "editor/JuceEditor.h"

#include "editor/BundleResources.h"
#include "editor/MeterUpdate.h"
#include "editor/QuorvelLookAndFeel.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <cmath>
#include <iterator>

namespace tessaline
{

namespace
{
// Button captions, indexed by the cache's monitor mode; updateControls() leaves the caption as it
// is for any mode outside 0..5.
const char* const monitorTexts[] = { "Monitor All", "Monitor LR", "Monitor L", "Monitor R", "Monitor M", "Monitor S" };
// Menu texts; menu item id n stands for monitor mode n - 1, because a popup menu result of 0 means
// nothing was chosen.
const char* const monitorItems[] = { "All", "LR", "L", "R", "M", "S" };
} // namespace

//==============================================================================
JuceEditor::JuceEditor (JucePlugin& p)
    : juce::AudioProcessorEditor (p), plugin (p), analyzer (p.getSampleRate())
{
    // Maps a parameter index to its band, -1 for parameters that belong to no band; null table
    // entries and indices outside 0..numParameters-1 are skipped. applyParameterChanges() uses it
    // to tell band changes from the others.
    bandOfParameter.fill (-1);
    for (int b = 0; b < numBands; ++b)
        for (int kind = kindGain; kind <= kindLinearPhase; ++kind)
            if (auto* param = plugin.parameterTable[(size_t) bandEntry (kind, b)])
                if (juce::isPositiveAndBelow (param->getParameterIndex(), numParameters))
                    bandOfParameter[(size_t) param->getParameterIndex()] = b;

    // The band controls must exist before createChildren(), which asks them to add their row
    // labels, selected-band controls and selectors.
    bandControls = std::make_unique<BandControls> (plugin, sliderValues);
    createChildren();

    // Added after the controls, so it lies above them in z-order; it stays hidden until
    // showAbout().
    aboutBox = std::make_unique<AboutDialog> (AboutDialog::titleFor (plugin.wrapperType),
                                              AboutDialog::noticeText, AboutDialog::linkText,
                                              juce::URL (AboutDialog::linkAddress));
    addChildComponent (*aboutBox);

    setTooltipDelay (tooltipsSettingOn() ? tooltipDelayMs : noTooltipDelayMs);
    configureChildren();
    // A change message from the about box closes it (changeListenerCallback).
    aboutBox->addChangeListener (this);

    // The change buffer gets one slot per parameter; -1 marks a slot with no pending change.
    parameterCache.fill (plugin);
    changeBuffer.assign ((size_t) plugin.getParameters().size(), -1.0f);

    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (this, &sizeConstrainer);
    addAndMakeVisible (*resizeCorner);
    // The corner reads these limits from the constrainer while it is dragged.
    sizeConstrainer.setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // The cache is complete before the first layout: the display draws from it when it is sized.
    setSize (plugin.editorWidth, plugin.editorHeight);

    // Listening starts only after sizing; then every band's prototype is designed and every curve
    // evaluated (-1), so the first paint shows the current response.
    graph->addChangeListener (this);
    graph->addActionListener (this);
    graph->designPrototypes (-1);
    graph->updateCurves (-1);

    // The idle count is handed to updateMeters() on each tick.
    meterIdleTicks = 0;
    updateControls();
    updateMeters();
    refreshAnalyzerState();

    // Timer 0 drives refresh(); timerCallback() ignores any other id.
    startTimer (0, 33);
}

JuceEditor::~JuceEditor()
{
    // Stopped first so that no refresh() reaches children that are already gone.
    stopTimer (0);

    // The editor's own children go in creation order, then the band controls, then the about box.
    meterLeft.reset();
    meterRight.reset();
    for (auto* label : { &scaleLabel60, &scaleLabel0, &scaleLabel40, &scaleLabel20, &gainCaption, &outCaption })
        label->reset();
    outputSlider.reset();
    bypassButton.reset();
    graph.reset();
    settingsButton.reset();
    setABButton.reset();
    monitorButton.reset();
    clipLeft.reset();
    clipRight.reset();
    bandControls.reset();
    aboutBox.reset();
    resizeCorner.reset();
}

//==============================================================================
void JuceEditor::createChildren()
{
    // Loaded once; both meters share one pair of strips and both lamps one pair of lamp images.
    const auto lit = EmbeddedImages::load (EmbeddedImages::brightMeterStrip());
    const auto unlit = EmbeddedImages::load (EmbeddedImages::darkMeterStrip());
    const auto lampLit = EmbeddedImages::load (EmbeddedImages::litLamp());
    const auto lampUnlit = EmbeddedImages::load (EmbeddedImages::unlitLamp());

    auto addNamedChild = [this] (juce::Component& c)
    {
        addAndMakeVisible (c);
        c.setName ("new component");
    };

    // Makes the button through makeEditorButton(), shows it with its translated caption and routes
    // its clicks to buttonClicked().
    auto addCaptionButton = [this] (std::unique_ptr<juce::TextButton>& button, const char* text)
    {
        button = makeEditorButton();
        addAndMakeVisible (*button);
        button->setButtonText (juce::translate (text));
        button->addListener (this);
    };

    const auto right = juce::Justification::centredRight;
    const auto centred = juce::Justification::centred;

    // The order of addition sets the z-order, with later children drawn over earlier ones; the
    // destructor resets them in this same order.
    meterLeft = std::make_unique<LevelMeter> (lit, unlit);
    addNamedChild (*meterLeft);
    meterRight = std::make_unique<LevelMeter> (lit, unlit);
    addNamedChild (*meterRight);

    addEditorLabel (*this, scaleLabel60, "-60", right);
    addEditorLabel (*this, scaleLabel0, "0", right);
    addEditorLabel (*this, scaleLabel40, "-40", right);
    addEditorLabel (*this, scaleLabel20, "-20", right);
    addEditorLabel (*this, gainCaption, "Gain", centred);
    addEditorLabel (*this, outCaption, "Out", centred);
    bandControls->addRowLabels (*this);

    outputSlider = std::make_unique<GainSlider> ("Output");
    addAndMakeVisible (*outputSlider);

    addCaptionButton (bypassButton, "Bypass");

    // The display keeps references to the cache and the analyzer, both members of this editor; the
    // destructor resets it in its body, before those members are destroyed.
    graph = std::make_unique<Graph> (parameterCache, plugin, analyzer);
    addNamedChild (*graph);

    addCaptionButton (settingsButton, "Settings");
    addCaptionButton (setABButton, "Set A");
    // Starts at mode 0's caption; updateControls() replaces it from the cache.
    addCaptionButton (monitorButton, "Monitor All");

    bandControls->addSelectedBandControls (*this);

    clipLeft = std::make_unique<PeakMeter> (lampLit, lampUnlit);
    addNamedChild (*clipLeft);
    clipRight = std::make_unique<PeakMeter> (lampLit, lampUnlit);
    addNamedChild (*clipRight);

    bandControls->addBandSelectors (*this);
}

void JuceEditor::configureChildren()
{
    bypassButton->setTooltip ("The bypass button switches bypass on or off. The bypass is a soft bypass, disabling the plugin, the volume stage and the monitor setting.");
    settingsButton->setTooltip ("The settings button opens the plugin settings menu.");
    setABButton->setTooltip ("The set A/B button switches between settings A and B for comparison. All adjustments are automatically saved to the current set. Copying from one set to another is possible by pressing the Control key and the set A/B key at the same time.");
    monitorButton->setTooltip ("The monitor button controls what signal will be heard: All: displays all curves and monitoring is stereo output (all colors), LR: displays LR curves and monitoring is stereo output (red), L: displays L curves and monitoring is left channel output (blue), R: displays R curves and monitoring is right channel output (cyan), M: displays M curves and monitoring is mid channel output (yellow), S: displays S curves and monitoring is side channel output (green).");
    graph->setTooltip ("This display shows the transfer curve of the equalizer. You can see the effect of the gain, frequency and BW. If enabled the spectrum analyzer is shown.");
    outputSlider->setTooltip ("The gain slider controls the output gain of the equalizer. The gain ranges from -18 dB to +18 dB.");
    for (auto* meter : { meterLeft.get(), meterRight.get() })
        meter->setTooltip ("The level meters show the peak level of the output signal.");
    for (auto* lamp : { clipLeft.get(), clipRight.get() })
        lamp->setTooltip ("The clip indicator lights up if the output signal exceeds the maximum level. You can reset this indicator by clicking on it.");

    bandControls->configure (*this, *this);

    // The output gain is held as a normalised 0..1 value in 360 steps; a double-click returns it
    // to the normalised middle, 0.5.
    outputSlider->setRange (0.0, 1.0, 1.0 / 360.0);
    outputSlider->setSliderStyle (juce::Slider::LinearVertical);
    outputSlider->setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 16);
    outputSlider->setDoubleClickReturnValue (true, 0.5);
    outputSlider->addListener (this);

    // These buttons show on/off states; the state after a click is what buttonClicked() and
    // clickSetAB() read.
    bypassButton->setClickingTogglesState (true);
    setABButton->setClickingTogglesState (true);
    // Set A and set B look the same: the caption tells them apart.
    setABButton->setColour (juce::TextButton::buttonOnColourId, setABButton->findColour (juce::TextButton::buttonColourId));
    setABButton->setColour (juce::TextButton::textColourOnId, setABButton->findColour (juce::TextButton::textColourOffId));

    // Both open a menu on mouse-down rather than on release.
    settingsButton->setTriggeredOnMouseDown (true);
    monitorButton->setTriggeredOnMouseDown (true);

    for (auto* meter : { meterLeft.get(), meterRight.get() })
        meter->setDecay (meterDecayPerUpdate);
    meterLeft->reset();
    meterRight->reset();
}

//==============================================================================
void JuceEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xfff8f9fa));

    const auto display = graph->getBounds();
    const int x = display.getX(), y = display.getY(), gw = display.getWidth(), gh = display.getHeight();

    // A one-pixel frame just outside the display, then a shadow line along its bottom and right
    // edges; jmax keeps the sizes at 0 or above should the display's width or height be negative.
    g.setColour (findColour (juce::TextEditor::outlineColourId));
    g.drawRect (x - 1, y - 1, juce::jmax (0, gw + 2), juce::jmax (0, gh + 2), 1);

    g.setColour (findColour (juce::TextEditor::shadowColourId));
    g.drawRect (x, y + gh, juce::jmax (0, gw + 1), 1, 1);
    g.drawRect (x + gw, y, 1, juce::jmax (0, gh + 1), 1);

    g.setColour (juce::Colour (0xfff6f6f6));
    g.fillRect (x, y, gw, gh);

    g.setFont (juce::Font (QuorvelLookAndFeel::familyName, 16.0f, juce::Font::plain));
    g.setColour (findColour (juce::Label::textColourId));
    // The title fills the strip above the display, from the top edge down to the display's y (18),
    // on up to 2 lines.
    g.drawFittedText ("Quorvel Tessaline", 0, 0, getWidth(), y, juce::Justification::centredTop, 2);
}

void JuceEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // A fixed layout: the display keeps 160 px of width and 229 px of height for the other
    // controls; e.g. an 800 x 500 editor gives a 640 x 271 display at (10, 18).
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
    // The -20 and -40 labels sit at 0.3004 and 0.6323 of the meter height below the meter's top at
    // 112; at h = 500 the meter is 353 px high and -20 lands about 106 px below that top.
    scaleLabel20->setBounds (w - 66, roundProduct (h - 147, 0.3004f) + 112, 24, 16);
    scaleLabel40->setBounds (w - 66, roundProduct (h - 147, 0.6323f) + 112, 24, 16);
    scaleLabel60->setBounds (w - 66, h - 45, 24, 16);
    gainCaption->setBounds (w - 100, h - 34, 32, 16);
    outCaption->setBounds (w - 50, h - 34, 32, 16);
    bandControls->layOut (w, h);

    if (aboutBox != nullptr)
        aboutBox->setBounds ((w - aboutBoxWidth) / 2, (h - aboutBoxHeight) / 2, aboutBoxWidth, aboutBoxHeight);
    if (resizeCorner != nullptr)
        resizeCorner->setBounds (w - 16, h - 16, 16, 16);

    // The size is stored on the plugin, and the constructor's setSize() reads it back, so an
    // editor opens at the last size.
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
    // The band controls also learn whether the about box is showing.
    bandControls->update (c, aboutBox != nullptr && aboutBox->isVisible());

    // dontSendNotification keeps values shown from the cache from coming back through
    // buttonClicked() as parameter writes.
    bypassButton->setToggleState (c.bypass, juce::dontSendNotification);

    setABButton->setToggleState (c.enaAB, juce::dontSendNotification);
    setABButton->setButtonText (juce::translate (c.enaAB ? "Set B" : "Set A"));

    if (juce::isPositiveAndBelow (c.monitorMode, (int) std::size (monitorTexts)))
        monitorButton->setButtonText (juce::translate (monitorTexts[c.monitorMode]));

    // The slider shows the volume gain converted from its plain value to the normalised 0..1 form
    // the slider works in.
    sliderValues.show (*outputSlider, plugin.parameterTable[entryVolGain]->convertTo0to1 (c.volGain));
}

bool JuceEditor::refreshAnalyzerState()
{
    // With the analyzer off this returns false, so the analyzer never makes refresh() busy.
    if (! analyzerSettingOn())
        return false;
    followProcessorRate();
    // The rate is followed first, so a changed rate restarts the spectrum before any area is built
    // from it.
    return graph->refreshAnalyzer();
}

void JuceEditor::followProcessorRate()
{
    // The processor tells the editor of a prepare only on the message thread, and the editor
    // follows it only while the analyzer is on; a rate set at any other time reaches the
    // analyzer here.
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
    // Clears the spectrum, then makes the display rebuild its analyzer area at once and repaint
    // whole.
    analyzer.reset();
    graph->redrawAnalyzer();
}

bool JuceEditor::updateMeters()
{
    // Its result counts toward refresh()'s busy flag.
    return tessaline::updateMeters (plugin.peakLeft, plugin.peakRight, plugin.getSampleRate(), plugin.getBlockSize(),
                             { *meterLeft, *meterRight, *clipLeft, *clipRight }, meterIdleTicks);
}

void JuceEditor::processorPrepared (double sampleRate)
{
    // Followed only while the analyzer setting is on; when it is switched on,
    // followProcessorRate() catches up with the rate.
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
    // The rate is followed before the window is taken, so a window is never added to a spectrum of
    // another rate.
    if (analyzerSettingOn())
        followProcessorRate();
    analyzer.takeWindow (plugin);
    // windowTaken makes the next refresh() count as busy even when nothing else changed.
    windowTaken = true;
    pacing.wake();
}

//==============================================================================
void JuceEditor::timerCallback (int timerID)
{
    if (timerID == 0)
        refresh();
}

void JuceEditor::refresh()
{
    // Each step runs on every tick: the calls stand left of || so that short-circuiting never
    // skips them.
    bool busy = updateMeters();
    busy = refreshAnalyzerState() || busy;
    busy = applyParameterChanges() || busy || windowTaken;
    // Cleared here, once this tick has counted it.
    windowTaken = false;
    tooltips.dropIfResting();
    pacing.tickDone (busy);
}

bool JuceEditor::applyParameterChanges()
{
    // Every slot is reset to -1, then the queue is drained; a later value for the same index
    // overwrites an earlier one, so only the last is applied, and indices outside the buffer are
    // dropped.
    std::fill (changeBuffer.begin(), changeBuffer.end(), -1.0f);
    plugin.parameterQueue.drain ([this] (int index, float value)
    {
        if (juce::isPositiveAndBelow (index, (int) changeBuffer.size()))
            changeBuffer[(size_t) index] = value;
    });

    // bandMarker starts at 255 (no band). One changed band sets it to that band, and a second,
    // different band or a monitor change sets -1 (all bands); e.g. band 2's gain and frequency
    // leave 2, while bands 2 and 5 give -1.
    bool anyChange = false, bandChange = false, curvesChange = false, zoomChange = false;
    int bandMarker = 255;

    const int monitorIndex = plugin.fxModeParameter->getParameterIndex();
    const int resolIndex = plugin.parameterTable[entryResol]->getParameterIndex();

    for (int i = 0; i < (int) changeBuffer.size(); ++i)
    {
        // Normalised values are at least 0, so any value above -1 is a pending change; NaN fails
        // this test and is skipped.
        if (! (changeBuffer[(size_t) i] > -1.0f))
            continue;

        updateParameterCache (i, changeBuffer[(size_t) i]);
        anyChange = true;

        // Indices at or above numParameters have no entry in bandOfParameter and count as non-band
        // parameters.
        const int band = i < numParameters ? bandOfParameter[(size_t) i] : -1;
        if (band >= 0)
        {
            bandChange = curvesChange = true;
            bandMarker = (bandMarker == 255 || bandMarker == band) ? band : -1;
        }
        else if (i == monitorIndex)
        {
            curvesChange = true;
            // A monitor change sets -1, so every band is evaluated again.
            bandMarker = -1;
        }
        else if (i == resolIndex)
        {
            // The resolution is the display's zoom: the grid is rendered again and the paths
            // rebuilt, but bandMarker is left alone, so with no band change 255 evaluates no band.
            curvesChange = zoomChange = true;
        }
    }

    if (anyChange)
        updateControls();
    if (zoomChange)
        graph->renderBackground();
    if (bandChange)
    {
        // Prototypes must be designed before the curves are evaluated from them; without a band
        // change, updateCurves() rebuilds the paths from the stored columns, evaluating only the
        // bands bandMarker names.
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
    // Any applied change counts as busy for refresh().
    return anyChange;
}

//==============================================================================
void JuceEditor::sliderValueChanged (juce::Slider* slider)
{
    // The written value is noted before the write is passed on.
    sliderValues.noteWritten (*slider);

    // The output slider's value is already normalised and is written as it is; every other slider
    // belongs to the band controls.
    if (slider == outputSlider.get())
        writeNormalised (*plugin.parameterTable[entryVolGain], (float) slider->getValue());
    else
        bandControls->sliderValueChanged (*slider);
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

    // The band is the number after the first '#' and the value the text after the last; "set
    // gain#2#-6.5" gives band 2 and -6.5, and "select band#3" gives 3 for both.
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
            // Frequency (Hz) and gain (dB) arrive as plain values and are written with writeReal.
            writeReal (*table[(size_t) bandEntry (kindFrequency, b)], value);
            break;
        case setGain:
            writeReal (*table[(size_t) bandEntry (kindGain, b)], value);
            break;
        case setSlope:
        {
            // A slope message carries a normalised 0..1 value; the band's type, read as its plain
            // value and rounded, decides whether it sets the slope (pass types) or the bandwidth.
            const int type = (int) std::lround (plugin.plainValue (bandEntry (kindType, b)));
            const int kind = isPass (type) ? kindSlope : kindBandwidth;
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
        // A click away from the handles cycles the resolution 1, 2, 4, 1; any other value is left
        // alone. The new value comes back through the queue and renders the grid again.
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
    // The click has already toggled the button, so its new state is the bypass value written.
    if (button == bypassButton.get())
        writeReal (*plugin.fxBypassParameter, button->getToggleState() ? 1.0f : 0.0f);
    else if (button == settingsButton.get())
        settingsMenu.show (*settingsButton);
    else if (button == setABButton.get())
        clickSetAB();
    else if (button == monitorButton.get())
        showMonitorMenu();
    else
        bandControls->buttonClicked (*button);
}

void JuceEditor::clickSetAB()
{
    // With Ctrl held the settings are copied to the other set instead of switching; the click has
    // already toggled the button, so it is toggled back to keep showing the current set.
    if (juce::ModifierKeys::currentModifiers.isCtrlDown())
    {
        plugin.copySettingsToOtherSet();
        setABButton->setToggleState (! setABButton->getToggleState(), juce::dontSendNotification);
        return;
    }

    // The state after the click names the set to switch to: on for B, matching the "Set B"
    // caption.
    plugin.switchSettingsSet (setABButton->getToggleState());
}

//==============================================================================
juce::PopupMenu JuceEditor::createMonitorMenu() const
{
    juce::PopupMenu menu;
    // The current mode's item is ticked.
    const int mode = integerValue (*plugin.fxModeParameter);
    for (int id = 1; id <= (int) std::size (monitorItems); ++id)
        menu.addItem (id, monitorItems[id - 1], true, mode == id - 1);
    return menu;
}

void JuceEditor::monitorMenuChosen (int resultId)
{
    // A result of 0 (menu dismissed) or any id outside 1..6 writes nothing.
    if (resultId >= 1 && resultId <= (int) std::size (monitorItems))
        writeReal (*plugin.fxModeParameter, (float) (resultId - 1));
}

void JuceEditor::showMonitorMenu()
{
    // The menu is asynchronous; the safe pointer stops the callback from reaching an editor that
    // closed while the menu was open.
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
        storeUserSetting (SettingsKeys::analyzer, "0");
    }
    else
    {
        // The setting is stored first, so refreshAnalyzerState() reads it as on, follows the rate
        // and builds the area.
        storeUserSetting (SettingsKeys::analyzer, "1");
        resetAnalyzer();
        refreshAnalyzerState();
    }

    // The analyzer's scale is part of the pre-rendered background.
    graph->renderBackground();
    graph->repaint();
}

juce::String JuceEditor::helpDocumentName() const
{
    // A plugin named "My Eq" looks for "My_Eq.pdf".
    return plugin.getName().replaceCharacter (' ', '_') + ".pdf";
}

void JuceEditor::showHelp()
{
    const auto name = helpDocumentName();
    // Only a plain file name is searched for; an empty juce::File() means no document was found
    // and leads to the alert.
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
    // An editor narrower than the about box grows to the box's width, within the maximum, keeping
    // its height-to-width proportion; if the box were 500 wide, a 400 x 300 editor would become
    // 500 x 375.
    if (getWidth() < aboutBoxWidth)
    {
        const double proportion = (double) getHeight() / (double) getWidth();
        const int width = juce::jmin (aboutBoxWidth, sizeConstrainer.getMaximumWidth());
        const int height = juce::jmin ((int) (aboutBoxWidth * proportion), sizeConstrainer.getMaximumHeight());
        setBounds (getX(), getY(), width, height);
    }

    aboutBox->setVisible (true);
    // The other children are dimmed and disabled, and tooltips are held back while the box shows.
    setAllChildrenActive (false, aboutBox.get());
    setTooltipDelay (noTooltipDelayMs);
}

void JuceEditor::closeAbout()
{
    aboutBox->setVisible (false);
    setAllChildrenActive (true, nullptr);
    // The delay is restored only if the tooltip setting is on; updateControls() then gives the
    // band controls the box's hidden state.
    if (tooltipsSettingOn())
        setTooltipDelay (tooltipDelayMs);
    updateControls();
}

void JuceEditor::setAllChildrenActive (bool active, const juce::Component* except)
{
    for (auto* child : getChildren())
    {
        if (child == except)
            continue;
        // 0.5 alpha dims a child while it is disabled.
        child->setAlpha (active ? 1.0f : 0.5f);
        child->setEnabled (active);
    }
}

void JuceEditor::switchTooltips()
{
    // The tooltip setting is flipped: the new delay takes effect now, and the stored value holds
    // it for later editors.
    if (tooltipsSettingOn())
    {
        setTooltipDelay (noTooltipDelayMs);
        storeUserSetting (SettingsKeys::tooltips, "0");
    }
    else
    {
        setTooltipDelay (tooltipDelayMs);
        storeUserSetting (SettingsKeys::tooltips, "1");
    }
}

void JuceEditor::setTooltipDelay (int milliseconds)
{
    tooltips.setDelay (milliseconds);
}

//==============================================================================
void JuceEditor::showAlert (AlertIcon icon, const juce::String& title, const juce::String& message)
{
    // An asynchronous box with no callback: the caller goes on at once.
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

} // namespace tessaline
