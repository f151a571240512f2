#include "editor/JuceEditor.h"
#include "processor/JucePlugin.h"

namespace tessaline
{

JuceEditor::JuceEditor (JucePlugin& p) : juce::AudioProcessorEditor (p), plugin (p)
{
    setSize (plugin.editorWidth, plugin.editorHeight);
}

JuceEditor::~JuceEditor() = default;

void JuceEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}

void JuceEditor::resized()
{
    plugin.editorWidth = getWidth();
    plugin.editorHeight = getHeight();
}

} // namespace tessaline
