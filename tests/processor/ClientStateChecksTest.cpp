/*
 * Tests isPlainPrivateData, which must accept only private data written by the framework as a tree
 * of plain values. Its inputs are the client's own data, a hand-built tree with each plain
 * property type, the hostile trailers, and every truncation of valid data.
 */
#include "HostileInputs.h"
#include "processor/ClientStateChecks.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace
{
bool isPlain (const juce::MemoryBlock& b) { return isPlainPrivateData (b.getData(), b.getSize()); }

// Serialises with the framework's own writer, so the accepted bytes are exactly what the client
// would produce.
juce::MemoryBlock written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

TEST (PrivateDataCheck, PassesTreesOfPlainValuesAsTheFrameworkWritesThem)
{
    EXPECT_TRUE (isPlain (test::clientPrivateData (false)));
    EXPECT_TRUE (isPlain (test::clientPrivateData (true)));

    juce::ValueTree tree ("JUCEPrivateData");
    tree.setProperty ("Bypass", true, nullptr);
    tree.setProperty ("int", -123456, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.25, nullptr);
    // The non-ASCII text checks that multi-byte UTF-8 strings still pass.
    tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")), nullptr);
    tree.setProperty ("void", juce::var(), nullptr);
    EXPECT_TRUE (isPlain (written (tree)));
    // A tree with no properties and no children also passes.
    EXPECT_TRUE (isPlain (written (juce::ValueTree ("Empty"))));
}

TEST (PrivateDataCheck, RefusesWhatTheRecursiveReadersWouldTrust)
{
    for (const auto& t : test::hostileTrailers())
        EXPECT_FALSE (isPlain (t.make())) << t.name;

    // Every cut of the client's own data.
    const auto valid = test::clientPrivateData (true);
    // Every strict prefix is refused, including the empty one at n = 0.
    for (size_t n = 0; n < valid.getSize(); ++n)
        EXPECT_FALSE (isPlainPrivateData (valid.getData(), n)) << n;
    // A null pointer with a nonzero size is refused.
    EXPECT_FALSE (isPlainPrivateData (nullptr, 10));
}
