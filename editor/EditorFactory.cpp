/*
 * Installs the plug-in's look-and-feel as JUCE's default, passing the change to the message thread
 * when called from another thread, and creates the editor only after that install.
 */
#include "editor/EditorFactory.h"
#include "editor/JuceEditor.h"
#include "editor/QuorvelLookAndFeel.h"

namespace tessaline
{

void makeLookAndFeelDefault()
{
    // With no message manager there is no message thread to hand the change to, so it is made
    // right here on the calling thread.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
    {
        if (! (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager()))
        {
            juce::MessageManager::callAsync (makeLookAndFeelDefault);
            return;
        }
    }

    auto* lookAndFeel = QuorvelLookAndFeel::getInstance();
    if (lookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() != lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
}

juce::AudioProcessorEditor* createPluginEditor (JucePlugin& processor)
{
    makeLookAndFeelDefault(); // the processor's construction may have only posted it
    return new JuceEditor (processor);
}

} // namespace tessaline
