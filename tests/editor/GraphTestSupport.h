#pragma once

#include "editor/Graph.h"
#include "editor/ParameterCache.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessaline::test
{

/** Sets the user's analyzer switch for the lifetime of the object. */
class ScopedAnalyzerSetting
{
public:
    explicit ScopedAnalyzerSetting (bool on) : store (GlobalSettings::getInstance())
    {
        previous = store->getValue (SettingsKeys::analyzer, SettingsKeys::analyzerDefault);
        store->setValue (SettingsKeys::analyzer, on ? "1" : "0");
    }

    ~ScopedAnalyzerSetting() { store->setValue (SettingsKeys::analyzer, previous); }

private:
    GlobalSettings::Ptr store;
    juce::String previous;
};

/** One band's values as the user sets them. */
struct BandValues
{
    int type = 0;
    double frequencyHz = 1000.0;
    double gainDb = 0.0;
    double bandwidthOctaves = 1.0;
    int slope = 0;
    int routing = 1;
    bool linearPhase = false;
};

/**
    A processor, the editor's cache filled from it and a display of the editor's default size
    laid out and computed as the editor does it. All bands start off, at zoom 1, monitor all.
*/
struct GraphFixture : ::testing::Test
{
    static constexpr int width = 482;
    static constexpr int height = 141;

    GraphFixture()
    {
        for (int b = 0; b < numBands; ++b)
            setEntry (bandEntry (kindRouting, b), 0.0f);
        setEntry (entryResol, 1.0f);
        setParameter (*plugin.fxModeParameter, 0.0f);

        cache.fill (plugin);
        graph = std::make_unique<Graph> (cache, plugin, analyzer);
        graph->setSize (width, height);
        graph->designPrototypes (-1);
        graph->updateCurves (-1);
    }

    /** Writes a plain value to a parameter and passes it on to the cache, as the editor's tick does. */
    void setParameter (juce::RangedAudioParameter& p, float plain)
    {
        const float normalised = p.convertTo0to1 (plain);
        p.setValueNotifyingHost (normalised);
        cache.update (plugin, p.getParameterIndex(), normalised);
    }

    void setEntry (int entry, float plain) { setParameter (*plugin.parameterTable[(size_t) entry], plain); }

    /** Sets all of a band's values, then designs and evaluates that band. */
    void setBand (int band, const BandValues& v)
    {
        setEntry (bandEntry (kindType, band), (float) v.type);
        setEntry (bandEntry (kindFrequency, band), (float) v.frequencyHz);
        setEntry (bandEntry (kindGain, band), (float) v.gainDb);
        setEntry (bandEntry (kindBandwidth, band), (float) v.bandwidthOctaves);
        setEntry (bandEntry (kindSlope, band), (float) v.slope);
        setEntry (bandEntry (kindRouting, band), (float) v.routing);
        setEntry (bandEntry (kindLinearPhase, band), v.linearPhase ? 1.0f : 0.0f);
        graph->designPrototypes (band);
        graph->updateCurves (band);
    }

    /** Restarts the analyzer's spectrum and redraws it, as the editor does. */
    void resetAnalyzer()
    {
        analyzer.reset();
        graph->redrawAnalyzer();
    }

    /** The column whose frequency lies nearest below the given one. */
    int columnBelow (double frequencyHz) const
    {
        int column = 0;
        while (column + 1 < graph->getNumColumns() && graph->columnFrequency (column + 1) <= frequencyHz)
            ++column;
        return column;
    }

    /** A band's curve at a frequency, interpolated in log frequency between two columns. */
    double curveAt (int band, double frequencyHz) const
    {
        const int c = columnBelow (frequencyHz);
        const double f0 = graph->columnFrequency (c), f1 = graph->columnFrequency (c + 1);
        const double t = std::log10 (frequencyHz / f0) / std::log10 (f1 / f0);
        return graph->getBandCurve (band, c) + t * (graph->getBandCurve (band, c + 1) - graph->getBandCurve (band, c));
    }

    JucePlugin plugin;
    ParameterCache cache;
    Analyzer analyzer { plugin.getSampleRate() };
    std::unique_ptr<Graph> graph;
};

/** The points a path passes through, in order (the end points of its segments). */
inline std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo:       points.push_back ({ it.x1, it.y1 }); break;
            case juce::Path::Iterator::quadraticTo:  points.push_back ({ it.x2, it.y2 }); break;
            case juce::Path::Iterator::cubicTo:      points.push_back ({ it.x3, it.y3 }); break;
            case juce::Path::Iterator::closePath:    break;
        }
    }
    return points;
}

} // namespace tessaline::test
