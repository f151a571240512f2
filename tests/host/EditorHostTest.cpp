#include "host/HostFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaline
{
namespace
{
using test::HostedPlugin;

/** Runs the message loop for a moment, so the view and its timers get going. */
void dispatchFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

TEST (HostEditor, OpensAtTheStoredSizeAndCloses)
{
    test::ScopedTemporaryHome home; // fresh user settings: the default size
    auto instance = HostedPlugin::load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    const bool haveDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        EXPECT_EQ (editor->getWidth(), 642);
        EXPECT_EQ (editor->getHeight(), 370);

        if (haveDisplay)
        {
            // A window attaches the plug-in's view: its editor is built inside the bundle and
            // its refresh timer runs while the host processes audio.
            editor->addToDesktop (0);
            editor->setVisible (true);
            dispatchFor (100);

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            instance->prepareToPlay (48000.0, 512);
            for (int block = 0; block < 20; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (i + block * 512)));
                instance->processBlock (buffer, midi);
                dispatchFor (5);
            }
            instance->releaseResources();
            dispatchFor (100);
            EXPECT_EQ (editor->getWidth(), 642);
        }

        instance->editorBeingDeleted (editor.get());
        editor.reset();
        dispatchFor (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    instance.reset();
    dispatchFor (50);
}

} // namespace
} // namespace tessaline
