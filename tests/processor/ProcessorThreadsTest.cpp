#include "MessageLoop.h"
#include "TestHelpers.h"
#include "editor/QuorvelLookAndFeel.h"
#include "processor/JucePlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessaline
{
namespace
{
/** Processors constructed on a thread of their own, as a host thread does while JUCE's message
    thread is elsewhere; destroyed on the message thread. */
class ProcessorThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // JUCE's own default, so that the plug-in's can be seen to arrive.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void TearDown() override
    {
        processors.clear();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Starts a thread that constructs `count` processors; `done` turns true when it has. */
    std::thread constructElsewhere (int count)
    {
        return std::thread ([this, count]
        {
            for (int i = 0; i < count; ++i)
                made.push_back (std::make_unique<JucePlugin>());
            done = true;
        });
    }

    static bool pluginLookIsDefault()
    {
        auto* ours = QuorvelLookAndFeel::getInstanceWithoutCreating();
        return ours != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == ours;
    }

    test::ScopedTemporaryHome home;
    std::vector<std::unique_ptr<JucePlugin>> made; // written by the constructing thread until done
    std::vector<std::unique_ptr<JucePlugin>> processors;
    std::atomic<bool> done { false };
};

TEST_F (ProcessorThreads, TheLookAndFeelIsInstalledOnTheMessageThreadOnly)
{
    // The message thread is busy elsewhere (here: waiting) while the processor is constructed.
    auto thread = constructElsewhere (1);
    thread.join();
    processors = std::move (made);
    EXPECT_FALSE (pluginLookIsDefault()) << "the default look-and-feel was changed off the message thread";

    EXPECT_TRUE (test::runMessageLoopUntil (pluginLookIsDefault));
}

TEST_F (ProcessorThreads, AnEditorFindsTheLookAndFeelBeforeTheMessageThreadHasRun)
{
    auto thread = constructElsewhere (1);
    thread.join();
    processors = std::move (made);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processors.front()->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->getLookAndFeel(), QuorvelLookAndFeel::getInstanceWithoutCreating());
    EXPECT_TRUE (pluginLookIsDefault());

    processors.front()->editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_TRUE (test::deliverPostedMessages()); // the posted installation finds it done
    EXPECT_TRUE (pluginLookIsDefault());
}

TEST_F (ProcessorThreads, ConstructionElsewhereRunsBesideTheMessageLoop)
{
    auto thread = constructElsewhere (8);
    // Meanwhile the message thread does what painting does: it looks up the default look-and-feel.
    const bool finished = test::runMessageLoopUntil ([this]
    {
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId);
        return done.load();
    });
    thread.join();
    processors = std::move (made);
    ASSERT_TRUE (finished);
    EXPECT_TRUE (test::runMessageLoopUntil (pluginLookIsDefault));

    // Every processor works once the host prepares it on the message thread.
    for (auto& p : processors)
    {
        p->prepareToPlay (48000.0, 512);
        EXPECT_EQ (p->getLatencySamples(), 4); // Minimum Phase, Auto picks x8 at 48 kHz
        p->releaseResources();
    }
}

} // namespace
} // namespace tessaline
