/*
 * Loads the built bundle with fresh user settings and opens its editor twice, checking each opens
 * at 642 by 370 and is no longer the active editor once deleted. With a display, the window is
 * also shown and twenty blocks of a sine are processed while it is up, with posted messages
 * delivered after each block, and the width must hold after resources are released.
 */
#include "Display.h"
#include "MessageLoop.h"
#include "host/HostFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaline
{
namespace
{
using test::HostedPlugin;

TEST (HostEditor, OpensAtTheStoredSizeAndCloses)
{
    test::ScopedTemporaryHome home; // fresh user settings: the default size
    auto instance = HostedPlugin::load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    const bool haveDisplay = test::haveDisplay();

    // The second round checks that an editor opened after the first was closed comes up at the
    // same size.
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
            ASSERT_TRUE (test::runMessageLoopUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));
            EXPECT_TRUE (test::deliverPostedMessages());

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            instance->prepareToPlay (48000.0, 512);
            for (int block = 0; block < 20; ++block)
            {
                // The phase runs on across blocks: block 1, sample 0 takes sin(25.6).
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (i + block * 512)));
                instance->processBlock (buffer, midi);
                EXPECT_TRUE (test::deliverPostedMessages (1));
            }
            instance->releaseResources();
            EXPECT_TRUE (test::deliverPostedMessages());
            EXPECT_EQ (editor->getWidth(), 642);
        }

        // The processor is told before the editor is destroyed, as a host does, so the pointer it
        // clears is still valid.
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_TRUE (test::deliverPostedMessages());
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    // Posted messages are delivered after unloading, so that anything the teardown queued still
    // runs.
    instance.reset();
    EXPECT_TRUE (test::deliverPostedMessages());
}

} // namespace
} // namespace tessaline
