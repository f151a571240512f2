#include "TestHelpers.h"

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

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The tests never touch the real user's settings: HOME is a temporary folder.
    static tessaline::test::ScopedTemporaryHome home;

    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
