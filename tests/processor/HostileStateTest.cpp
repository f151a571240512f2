// Hostile state chunks and settings files. The suites' names start with "Hostile": CTest runs
// them with a short timeout, so a hang fails the test instead of stalling the run.
#include "HostileInputs.h"
#include "processor/SettingsFiles.h"
#include "processor/StateElement.h"
#include "processor/StateTestHelpers.h"

#include <chrono>
#include <cmath>

using namespace tessaline;
using test::FreshProcessor;
using test::ValueSnapshot;

namespace
{
/** Checks the parameters a chunk that is applied names; the rest is not looked at. */
void expectApplied (JucePlugin& plugin, const ValueSnapshot& before, const test::HostileChunk& c)
{
    // Each pair in expected names a parameter index and its wanted normalised value; an empty
    // optional means the chunk names the parameter but must leave it at the value captured in
    // before. Parameters the chunk does not name are not checked.
    for (const auto& [index, value] : c.expected)
        EXPECT_NEAR (plugin.parameterAt (index)->getValue(), value.value_or (before.parameters[(size_t) index]), 1e-6f)
            << "parameter " << index;
}

/** Applies a chunk through the host's path or a settings file, and reports how long it took. */
double applyAndTime (const std::function<void()>& apply)
{
    const auto start = std::chrono::steady_clock::now();
    apply();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// Each hostile chunk runs twice, once through setStateInformation and once through a file read by
// readSettingsFile, each time on a new processor with random values. A refused chunk must leave
// both the value snapshot and the saved state bytes unchanged; an accepted one must set what it
// names.
TEST (HostileState, ChunksAndSettingsFilesChangeNothingOrOnlyWhatTheyName)
{
    const auto folder = test::uniqueTemporaryFolder ("tessaline-hostile");
    folder.createDirectory();
    // A fixed seed makes the random starting values repeat on every run, and the single shared
    // generator still gives each processor different values.
    juce::Random random (31);
    double slowest = 0.0;
    std::string slowestName;

    for (const auto& c : test::hostileChunks())
    {
        SCOPED_TRACE (c.name);
        const auto bytes = c.make();
        const auto file = folder.getChildFile ("case.qtl");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        for (const bool asSettingsFile : { false, true })
        {
            SCOPED_TRACE (asSettingsFile ? "settings file" : "host chunk");
            FreshProcessor plugin;
            // Random values differ from the defaults, so a refused chunk that reset the processor
            // would show up in the comparison below.
            test::randomise (*plugin, random);
            const ValueSnapshot before (*plugin);
            // Captured alongside the value snapshot, so a refusal is checked against the whole
            // saved state and not only the parameter values.
            const auto beforeBytes = test::stateBytes (*plugin);

            const double seconds = applyAndTime ([&]
            {
                // A settings file is expected to load only when the chunk is not refused and fits
                // within maxSettingsFileBytes; the host path returns nothing, so only its effect
                // is checked.
                if (asSettingsFile)
                    EXPECT_EQ (readSettingsFile (*plugin, file), ! c.refused && bytes.getSize() <= (size_t) maxSettingsFileBytes);
                else
                    plugin->setStateInformation (bytes.getData(), (int) bytes.getSize());
            });
            // Only the slowest case is recorded and printed at the end; no time limit is asserted
            // here.
            if (seconds > slowest)
            {
                slowest = seconds;
                slowestName = c.name;
            }

            if (c.refused)
            {
                EXPECT_TRUE (ValueSnapshot (*plugin) == before);
                EXPECT_EQ (test::stateBytes (*plugin), beforeBytes);
            }
            else
            {
                expectApplied (*plugin, before, c);
            }
        }
    }
    folder.deleteRecursively();
    std::cout << "[ slowest  ] " << slowestName << ": " << slowest * 1000.0 << " ms\n";
}

// A valid state that is zero-filled up to exactly maxStateBytes must still be applied, setting the
// first gain to a plain value of 6.0.
TEST (HostileState, AValidStatePaddedUpToTheBoundIsApplied)
{
    // One byte more is refused (the table above).
    FreshProcessor plugin;
    auto atTheBound = test::stateWith (" fxGain0=\"6.0\"/>");
    atTheBound.setSize ((size_t) maxStateBytes, true);
    plugin->setStateInformation (atTheBound.getData(), (int) atTheBound.getSize());
    EXPECT_EQ (plugin->plainValueAtHostIndex (hostFirstGain), 6.0f);
}

//==============================================================================
TEST (StateNumbers, DoublesAreReadAsTheFormatSaysForAnyText)
{
    // Each text is read from its start: leading spaces and a sign are accepted, the longest valid
    // prefix counts ("1e" gives 1, "2E2x" gives 200), text without digits gives 0, and underflow
    // gives 0. Long inputs stay exact: 5000 zeros after the point followed by "15e5001" is 15 ×
    // 10^-5002 × 10^5001 = 1.5.
    const std::pair<std::string, double> cases[] = {
        { "1.5", 1.5 },          { "  -2.5e1", -25.0 },   { "+3", 3.0 },           { ".5", 0.5 },
        { "5.", 5.0 },           { "1e", 1.0 },           { "1.5e+", 1.5 },        { "2E2x", 200.0 },
        { "0.000123", 0.000123 }, { "abc", 0.0 },         { "", 0.0 },             { "-", 0.0 },
        { ".", 0.0 },            { "e5", 0.0 },           { "-0", -0.0 },          { "0e999999999999", 0.0 },
        { "1e-400", 0.0 },       { "1e-99999999999999999999", 0.0 }, { "4.9e-324", 4.9e-324 },
        { "1.7976931348623157e308", 1.7976931348623157e308 },
        { "123456789012345678901234567890", 123456789012345678901234567890.0 },
        { "0." + std::string (5000, '0') + "15e5001", 1.5 },
        { std::string (5000, '0') + "7", 7.0 },
        { "1" + std::string (400, '0') + "e-400", 1.0 },
        { "3e" + std::string (100, '0') + "2", 300.0 },
    };
    for (const auto& [text, value] : cases)
    {
        SCOPED_TRACE (text.substr (0, 40));
        const double v = readStateDouble (juce::String (text));
        // Exact equality is intended. The signbit check is needed because -0.0 == 0.0, so only it
        // shows that "-0" keeps its sign.
        EXPECT_EQ (v, value);
        EXPECT_EQ (std::signbit (v), std::signbit (value));
    }

    // Magnitudes beyond the double range, including a 1 followed by 400 zeros, become infinity
    // with the text's sign, and the words inf and Infinity are accepted as well.
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [text, value] : std::initializer_list<std::pair<std::string, double>> {
             { "1e309", inf }, { "-1e99999999999999999999", -inf }, { "1" + std::string (400, '0'), inf },
             { "inf", inf }, { "-Infinity", -inf } })
        EXPECT_EQ (readStateDouble (juce::String (text)), value) << text.substr (0, 40);
    EXPECT_TRUE (std::isnan (readStateDouble ("nan")));
    EXPECT_TRUE (std::isnan (readStateDouble (" NaN")));
}

TEST (StateNumbers, IntegersSaturateAtTheIntRange)
{
    // Values past the int range saturate instead of wrapping: "4294967297" gives 2147483647, and
    // "-4294967296" gives the minimum, written as -2147483647 - 1 because 2147483648 is not an int
    // literal. A space between sign and digits ("- 4") gives 0, and 10000 nines still saturate.
    const std::pair<std::string, int> cases[] = {
        { "7", 7 },
        { "  -3", -3 },
        { "+5", 5 },
        { "12ab", 12 },
        { "x9", 0 },
        { "- 4", 0 },
        { "", 0 },
        { "2147483647", 2147483647 },
        { "2147483648", 2147483647 },
        { "4294967297", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "-4294967296", -2147483647 - 1 },
        { std::string (10000, '9'), 2147483647 },
        { std::string (10000, '0') + "3", 3 },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (readStateInt (juce::String (text)), value) << text.substr (0, 40);
}
