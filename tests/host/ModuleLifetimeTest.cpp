#include "MessageLoop.h"
#include "Sanitizers.h"
#include "host/HostFixture.h"
#include "processor/Parameters.h"

#include <atomic>
#include <thread>

#ifdef TESSALINE_TEST_ASAN
 #include <sanitizer/lsan_interface.h>
#endif

namespace tessaline
{
namespace
{
using test::OpenedModule;

/** Hosts open and close a bundle many times in one process (scanning, then every project that
    uses it). Each round makes and destroys a processor, so the settings store and the
    look-and-feel come and go with the module. */
TEST (ModuleLifetime, LoadingAndUnloadingTheBundleLosesNoMemory)
{
    if (OpenedModule::isLoaded())
        GTEST_SKIP() << "an earlier test of this process holds the bundle; run this test on its own";

    test::ScopedTemporaryHome home;
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round)
    {
        {
            OpenedModule module;
            ASSERT_NE (module.factory, nullptr) << "round " << round;
            ASSERT_TRUE (module.createAndReleaseProcessor()) << "round " << round;
        }
        // Otherwise its static objects would never be destroyed and nothing here would count.
        ASSERT_FALSE (OpenedModule::isLoaded()) << "the bundle stays in memory after round " << round;
    }
    EXPECT_TRUE (home.settingsFile().existsAsFile());

   #ifdef TESSALINE_TEST_ASAN
    // Memory the unloaded bundle still owned is now unreachable; LeakSanitizer prints it.
    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0) << "loading and unloading the bundle leaks (report above)";
   #endif
}

/** Hosts construct processors on a thread of their own, while the bundle's JUCE runs its own
    message thread and the host's message loop runs too. Under ThreadSanitizer any access of
    both to the same state without order is reported and fails the test. */
TEST (ModuleLifetime, ProcessorsAreConstructedOnAHostThreadWhileTheMessageThreadsRun)
{
    test::ScopedTemporaryHome home;
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    constexpr int processors = 12;
    std::atomic<int> made { 0 };
    std::atomic<bool> failed { false };
    std::thread host ([&]
    {
        for (int i = 0; i < processors; ++i)
        {
            if (! module.createAndReleaseProcessor())
                failed = true;
            ++made;
        }
    });

    const bool finished = test::runMessageLoopUntil ([&] { return made.load() == processors; });
    host.join();
    EXPECT_TRUE (finished);
    EXPECT_FALSE (failed.load());
}


/** The plug-in's own message thread (the host runs no loop for it) answers the wake-ups that
    set-up changes automated inside processing send. One instance keeps that thread busy with
    long rebuilds; meanwhile another instance's change signals and the host destroys that
    instance at once, so its answer is gathered together with the destruction's message-thread
    lock and comes after it (where the busy thread took up its rebuild before, which a short
    pause makes likely; whatever the order, nothing may be reached after its destruction). */
TEST (ModuleLifetime, InstancesDestroyedWhileTheirRebuildIsAnsweredLeaveNothingBehind)
{
    test::ScopedTemporaryHome home;
    constexpr int rounds = 12, blockSize = 64;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();

    // Hosts that process on the thread that also destroys instances (the validators do).
    auto busy = test::HostedPlugin::load (44100.0, blockSize);
    ASSERT_NE (busy, nullptr);
    busy->prepareToPlay (44100.0, blockSize);
    busy->processBlock (buffer, midi);

    for (int round = 0; round < rounds; ++round)
    {
        auto plugin = test::HostedPlugin::load (44100.0, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, blockSize);
        plugin->processBlock (buffer, midi);

        // "Linear Phase Best" and "Linear Phase Good" in turn: each builds a long list.
        busy->getParameters()[hostProcessingMode]->setValue (round % 2 == 0 ? 0.0f : 0.2f);
        busy->processBlock (buffer, midi);
        juce::Thread::sleep (5); // the plug-in's message thread takes up that rebuild meanwhile

        plugin->getParameters()[hostUpsampling]->setValue (round % 2 == 0 ? 0.0f : 0.25f); // Auto (x8) to off or x2
        plugin->processBlock (buffer, midi);
        plugin.reset();
    }
}

} // namespace
} // namespace tessaline
