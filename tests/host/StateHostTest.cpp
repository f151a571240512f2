#include "host/HostFixture.h"
#include "processor/Parameters.h"

using namespace tessaline;
using tessaline::test::HostedPlugin;

namespace
{
juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}

/** The plug-in's own component state inside the host's state (the VST3 envelope included). */
juce::MemoryBlock componentState (const juce::MemoryBlock& hostBytes)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

/** A host state whose component part is replaced. */
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBytes, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize());
    if (xml == nullptr)
        return {};
    if (auto* child = xml->getChildByName ("IComponent"))
    {
        child->deleteAllChildElements();
        child->addTextElement (component.toBase64Encoding());
    }
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}
} // namespace

TEST (HostState, TheHostRestoresOneInstancesStateIntoAnother)
{
    auto source = HostedPlugin::load();
    auto target = HostedPlugin::load();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // Values a host can set exactly: the parameters' own steps and plain values that are
    // whole numbers of their unit survive the trip through the state's plain values.
    const auto& params = source->getParameters();
    juce::Random random (17);
    for (int i = 0; i < numParameters; ++i)
    {
        auto* p = params[i];
        const int steps = p->getNumSteps();
        const float v = steps < 100 ? (float) random.nextInt (steps) / (float) (steps - 1) : random.nextFloat();
        p->setValueNotifyingHost (v);
    }
    // Settle the float values once through a state of their own.
    source->setStateInformation (hostState (*source).getData(), (int) hostState (*source).getSize());

    const auto bytes = hostState (*source);
    const auto component = componentState (bytes);
    ASSERT_GT (component.getSize(), 176u);
    EXPECT_EQ (memcmp (component.getData(), "VstW", 4), 0);
    EXPECT_EQ (memcmp (static_cast<const char*> (component.getData()) + 16, "CcnK", 4), 0);
    EXPECT_EQ (memcmp (static_cast<const char*> (component.getData()) + 176, "VC2!", 4), 0);

    target->setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (parameterValues (*target), parameterValues (*source));
    EXPECT_EQ (componentState (hostState (*target)), component);
}

TEST (HostState, ACutOffStateChangesNothingUnlessTheElementIsWhole)
{
    auto source = HostedPlugin::load();
    auto target = HostedPlugin::load();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    for (int i : std::initializer_list<int> { hostFirstGain, hostFirstFreq + 3, hostFirstType + 2, hostResol, hostSelectedBand, hostVolGain })
        source->getParameters()[i]->setValueNotifyingHost (0.25f);
    const auto bytes = hostState (*source);
    const auto component = componentState (bytes);
    const auto targetValues = parameterValues (*target);

    // What the whole state gives (the host reads the values back from the plug-in).
    std::vector<float> restoredValues;
    {
        auto reference = HostedPlugin::load();
        ASSERT_NE (reference, nullptr);
        reference->setStateInformation (bytes.getData(), (int) bytes.getSize());
        restoredValues = parameterValues (*reference);
    }
    ASSERT_NE (restoredValues, targetValues);

    const auto elementBytes = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 176 + 4) + 8;

    // The framework's VST3 client reads its 176-byte bank header without checking the length
    // (a component state cut inside it can crash the client), so the cuts start behind it.
    constexpr size_t envelope = 176;
    for (size_t n = envelope; n < component.getSize(); n += 7)
    {
        SCOPED_TRACE (n);
        const auto state = withComponentState (bytes, juce::MemoryBlock (component.getData(), n));
        target->setStateInformation (state.getData(), (int) state.getSize());

        // Only a chunk that holds the whole element is applied; the client's private data
        // behind it may be cut.
        ASSERT_EQ (parameterValues (*target), n < envelope + elementBytes ? targetValues : restoredValues);
    }

    target->setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (parameterValues (*target), restoredValues);
}
