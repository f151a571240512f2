#include "Sanitizers.h"
#include "TestHelpers.h"
#include "XErrors.h"

#include <gtest/gtest.h>

namespace
{
/** One JUCE GUI initialiser (message manager, timers) for the whole test run. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

#ifdef TESSALINE_TEST_TSAN
/** Races inside JUCE 7.0.5 itself that ThreadSanitizer reports in a plug-in that runs JUCE's own
    message thread; ThreadSanitizer reads this list at start-up.
    - AudioProcessor::updateHostDisplay reads the size of its listener list without the
      listener lock (each entry is then read under the lock and range-checked): a latency change
      made on the plug-in's message thread meets the host removing its listener
      (AudioProcessor::removeListener).
    - MessageManagerLock, which JUCE's VST3 client takes on the host's thread to release a
      component: the message thread may still be inside signalling the lock's event when the
      waiting thread, already woken by the flag set just before, has moved on and destroyed it.
    - The edit controller's links to the host and to the processor: JUCE's VST3 client passes a
      latency change on from the plug-in's own message thread (audioProcessorChanged reads the
      controller's processor pointer, restartComponentOnMessageThread its component handler),
      while a host tearing the instance down clears both on its own thread (setComponentHandler,
      then terminate), neither under a lock. */
extern "C" const char* __tsan_default_suppressions()
{
    return "race:juce::AudioProcessor::removeListener\n"
           "race:juce::MessageManager::Lock::BlockingMessage::messageCallback\n"
           "race:Steinberg::Vst::EditController::setComponentHandler\n"
           "race:juce::JuceVST3EditController::terminate\n";
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    tessaline::test::ignoreXErrors();

    // The tests never touch the real user's settings: HOME is a temporary folder.
    static tessaline::test::ScopedTemporaryHome home;

    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
