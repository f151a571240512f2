#pragma once

namespace tessaline
{

class Graph;
class JucePlugin;

/** Whether the user setting switches the analyzer on (its text reads "1"). */
bool analyzerSettingOn();

/**
    Takes the processor's analyzer window when one is ready: while the analyzer is on it turns
    the window into the display's spectrum (analyzeWindow); in every case it hands the buffer
    back to the engine. Message thread; neither rebuilds the path nor repaints.
*/
void updateAnalyzerSpectrum (JucePlugin& processor, Graph& graph);

/**
    Turns a window of 2048 samples into the display's current spectrum in dB and smooths it
    into the smoothed spectrum with the rise and fall factors. The window is used as working
    space: its contents are not the samples afterwards. Allocates nothing.
*/
void analyzeWindow (Graph& graph, double* window) noexcept;

} // namespace tessaline
