#include "engine/Algo.h"
#include "processor/JucePlugin.h"

namespace tessaline
{

Algo::Algo (JucePlugin& owner) : plugin (owner)
{
    plugin.analyzerDataReady.store (0, std::memory_order_release);
}

Algo::~Algo() = default;

void Algo::prepare (double)
{
    plugin.analyzerDataReady.store (0, std::memory_order_release);
    plugin.setLatencySamples (0);
}

void Algo::process (juce::AudioBuffer<float>&, bool) {}
void Algo::process (juce::AudioBuffer<double>&, bool) {}

} // namespace tessaline
