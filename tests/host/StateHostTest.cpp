#include "host/HostFixture.h"
#include "processor/Parameters.h"

using namespace tessaline;
using tessaline::test::HostedPlugin;

using test::componentState;
using test::hostState;
using test::parameterValues;
using test::withComponentState;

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

namespace
{
/** The VST2-compatible header in front of the plug-in's bytes in a component state: the "VstW"
    header, then the bank record whose chunk holds our bytes. */
constexpr size_t bankHeaderBytes = 176;
constexpr size_t chunkSizeOffset = 172;

enum class FieldRole
{
    identifies, // names the layout or sits in the way of the bytes: any other value is refused
    unused,     // written but never read back: the state stays valid
    chunkSize   // valid while the chunk it declares holds the whole element and fits the data
};

struct HeaderField
{
    const char* name;
    size_t offset;
    size_t length;
    FieldRole role;
};

constexpr HeaderField headerFields[] = {
    { "VstW magic", 0, 4, FieldRole::identifies },
    { "VstW header size", 4, 4, FieldRole::identifies },
    { "VstW version", 8, 4, FieldRole::unused },
    { "VstW bypass", 12, 4, FieldRole::unused },
    { "CcnK magic", 16, 4, FieldRole::identifies },
    { "bank byte size", 20, 4, FieldRole::unused },
    { "FBCh magic", 24, 4, FieldRole::identifies },
    { "bank version", 28, 4, FieldRole::unused },
    { "plug-in ID", 32, 4, FieldRole::identifies },
    { "plug-in version", 36, 4, FieldRole::unused },
    { "program count", 40, 4, FieldRole::unused },
    { "current program", 44, 4, FieldRole::unused },
    { "reserved", 48, 124, FieldRole::unused },
    { "chunk size", chunkSizeOffset, 4, FieldRole::chunkSize },
};

/** A hosted instance with its fresh state, and the component state of another instance whose
    values differ from it. */
class HostStateBounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto source = HostedPlugin::load();
        target = HostedPlugin::load();
        ASSERT_NE (source, nullptr);
        ASSERT_NE (target, nullptr);

        for (int i : std::initializer_list<int> { hostFirstGain, hostFirstFreq + 3, hostFirstType + 2, hostResol, hostSelectedBand, hostVolGain })
            source->getParameters()[i]->setValueNotifyingHost (0.25f);
        sourceBytes = hostState (*source);
        component = componentState (sourceBytes);
        ASSERT_GT (component.getSize(), bankHeaderBytes + 8);

        // What the whole state gives (the host reads the values back from the plug-in).
        {
            auto reference = HostedPlugin::load();
            ASSERT_NE (reference, nullptr);
            reference->setStateInformation (sourceBytes.getData(), (int) sourceBytes.getSize());
            restoredValues = parameterValues (*reference);
        }

        // Settle the target's float values once through a state of their own, so reloading
        // its state gives the same bytes.
        targetBytes = hostState (*target);
        resetTarget();
        targetBytes = hostState (*target);
        targetComponent = componentState (targetBytes);
        targetValues = parameterValues (*target);
        ASSERT_NE (restoredValues, targetValues);
    }

    /** Loads the source's state with its component part replaced into the target. */
    std::vector<float> load (const juce::MemoryBlock& replacement)
    {
        const auto state = withComponentState (sourceBytes, replacement);
        target->setStateInformation (state.getData(), (int) state.getSize());
        return parameterValues (*target);
    }

    void resetTarget() { target->setStateInformation (targetBytes.getData(), (int) targetBytes.getSize()); }

    /** Bytes of the plug-in's own element at the start of the chunk. */
    size_t elementBytes() const
    {
        return (size_t) juce::ByteOrder::littleEndianInt (bytesOf (component) + bankHeaderBytes + 4) + 8;
    }

    /** Loads the component state with each bit of bytes [first, first + count) flipped in turn:
        the whole state's values when isValid (flipped bytes) says so, else no value changes. */
    template <typename Validity>
    void loadEveryBitFlip (size_t first, size_t count, Validity isValid)
    {
        for (size_t byte = first; byte < first + count; ++byte)
        {
            for (int bit = 0; bit < 8; ++bit)
            {
                SCOPED_TRACE ("byte " + juce::String ((int) byte) + ", bit " + juce::String (bit));
                auto flipped = component;
                static_cast<uint8_t*> (flipped.getData())[byte] ^= (uint8_t) (1 << bit);

                const bool valid = isValid (bytesOf (flipped));
                ASSERT_EQ (load (flipped), valid ? restoredValues : targetValues);
                if (valid)
                    resetTarget();
            }
        }
    }

    static const char* bytesOf (const juce::MemoryBlock& block) { return static_cast<const char*> (block.getData()); }

    std::unique_ptr<juce::AudioPluginInstance> target;
    juce::MemoryBlock sourceBytes, component, targetBytes, targetComponent;
    std::vector<float> restoredValues, targetValues;
};
} // namespace

TEST_F (HostStateBounds, EveryCutOfTheComponentStateChangesNothing)
{
    // The bank declares its chunk's size, so a state cut anywhere, also behind the plug-in's
    // element, is refused whole.
    for (size_t n = 0; n < component.getSize(); ++n)
    {
        SCOPED_TRACE (n);
        ASSERT_EQ (load (juce::MemoryBlock (component.getData(), n)), targetValues);
    }
    EXPECT_EQ (componentState (hostState (*target)), targetComponent);

    EXPECT_EQ (load (component), restoredValues);
}

TEST_F (HostStateBounds, AFlippedBitInTheBankHeaderIsRefusedUnlessTheFieldIsUnread)
{
    const auto chunkBytes = (int64_t) (component.getSize() - bankHeaderBytes);
    size_t covered = 0;

    for (const auto& field : headerFields)
    {
        SCOPED_TRACE (field.name);
        ASSERT_EQ (field.offset, covered);
        covered += field.length;

        loadEveryBitFlip (field.offset, field.length, [&] (const char* flipped)
        {
            if (field.role != FieldRole::chunkSize)
                return field.role == FieldRole::unused;

            const auto declared = (int32_t) juce::ByteOrder::bigEndianInt (flipped + chunkSizeOffset);
            return declared >= (int64_t) elementBytes() && declared <= chunkBytes;
        });
    }
    EXPECT_EQ (covered, bankHeaderBytes);
    EXPECT_EQ (componentState (hostState (*target)), targetComponent);
}

TEST_F (HostStateBounds, AFlippedBitInThePrivateDataSizeIsRefusedUnlessTheDataFits)
{
    // The framework's client ends the chunk with its private data, that data's size as a
    // 64-bit integer and a magic string. A size that leaves the plug-in's element whole and
    // frames private data as the client writes it (a shorter window of the same tree only
    // shortens its type name) is read; any other size is refused whole.
    const auto magicBytes = std::strlen ("JUCEPrivateData");
    const auto sizeOffset = component.getSize() - magicBytes - 8;
    ASSERT_EQ (memcmp (bytesOf (component) + sizeOffset + 8, "JUCEPrivateData", magicBytes), 0);
    const auto largestValid = component.getSize() - bankHeaderBytes - elementBytes() - magicBytes - 16;

    // The framework's own writer is the reference: the client writes a tree of plain values.
    auto isWrittenTree = [] (const char* data, size_t size)
    {
        const auto tree = juce::ValueTree::readFromData (data, size);
        juce::MemoryOutputStream rewritten;
        tree.writeToStream (rewritten);
        bool plain = tree.getNumChildren() == 0;
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto& v = tree.getProperty (tree.getPropertyName (i));
            plain = plain && (v.isVoid() || v.isBool() || v.isInt() || v.isInt64() || v.isDouble() || v.isString());
        }
        return plain && rewritten.getMemoryBlock() == juce::MemoryBlock (data, size);
    };

    int read = 0;
    loadEveryBitFlip (sizeOffset, 8, [&] (const char* flipped)
    {
        const auto size = (uint64_t) juce::ByteOrder::littleEndianInt64 (flipped + sizeOffset);
        const bool valid = size <= largestValid && isWrittenTree (flipped + sizeOffset - size, (size_t) size);
        read += valid ? 1 : 0;
        return valid;
    });
    EXPECT_GT (read, 0);
    EXPECT_EQ (componentState (hostState (*target)), targetComponent);
}
