#pragma once

// Temporary stand-ins for the parameter cache and the transfer-curve display until their
// own headers land; the editor includes the real ones as soon as they exist.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tessaline
{

class JuceEditor;

#if ! __has_include("editor/ParameterCache.h")
struct ParameterCache
{
    bool bypass = false;
    int monitorMode = 0;
    std::array<double, 7> gain {}, freq {}, bw {};
    std::array<int, 7> slope {}, ena {}, type {};
    std::array<bool, 7> linP {};
    float volGain = 0.0f;
    bool enaAB = false;
    float resol = 1.0f;
    int processingMode = 0;
    int upsampling = 0;
    int selectedBand = 0;
};
#endif

#if ! __has_include("editor/Graph.h")
class Graph : public juce::Component,
              public juce::SettableTooltipClient,
              public juce::ChangeBroadcaster,
              public juce::ActionBroadcaster
{
public:
    explicit Graph (JuceEditor&) {}
    void designPrototypes (int) {}
    void updateCurves (int) {}
    void renderBackground() {}
    void updateAnalyzerPath() {}
    void resetAnalyzer() {}
    void takeAnalyzerWindow (double*) {}
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff555555)); }

    double analyzerRiseCoefficient = 0.0;
    double analyzerFallCoefficient = 0.0;
    float analyzerBinWidth = 0.0f;
};
#endif

} // namespace tessaline
