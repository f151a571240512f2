// A file that another process swaps for a pipe while the plug-in opens it. The suite's name
// starts with "Hostile": CTest runs it with a short timeout, so a hang fails it.
#include "processor/SettingsFiles.h"
#include "processor/StateTestHelpers.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace tessaline;

namespace
{
/** Puts a regular file and a named pipe at one path in turn, as fast as it can, from a thread
    of its own, until it is destroyed. Whatever takes the file away (a move aside) is made anew. */
class FileSwapper
{
public:
    FileSwapper (const juce::File& target, juce::MemoryBlock regularBytes)
        : path (target), bytes (std::move (regularBytes)),
          regular (target.getSiblingFile ("swap-regular")), pipe (target.getSiblingFile ("swap-pipe"))
    {
        swapper = std::thread ([this]
        {
            while (! stop.load())
            {
                if (! regular.existsAsFile())
                    regular.replaceWithData (bytes.getData(), bytes.getSize());
                std::rename (regular.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
                ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
                std::rename (pipe.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
                ++swaps;
            }
        });
    }

    ~FileSwapper()
    {
        stop = true;
        swapper.join();
    }

    std::atomic<int> swaps { 0 };

private:
    const juce::File path;
    const juce::MemoryBlock bytes;
    const juce::File regular, pipe;
    std::atomic<bool> stop { false };
    std::thread swapper;
};

/** Runs the load at least the given number of times while the file is swapped, and on until
    the swapper has swapped a few times and a load has met the regular file: how soon that
    happens is up to the scheduler, so the loop waits for it rather than count on it. A load
    that waits for a pipe hangs the loop, and the suite's timeout fails it. */
void loadWhileSwapping (const juce::File& target, const juce::MemoryBlock& bytes, int loads, const std::function<bool()>& load)
{
    FileSwapper swapper (target, bytes);
    int regularLoads = 0;
    for (int i = 0; i < loads || swapper.swaps.load() <= 10 || regularLoads == 0; ++i)
        regularLoads += load() ? 1 : 0;
}
} // namespace

TEST (HostileSwappedFile, ASettingsFileSwappedForAPipeAsItIsOpenedIsNeverWaitedFor)
{
    const auto folder = test::uniqueTemporaryFolder ("tessaline-swap");
    folder.createDirectory();
    const auto target = folder.getChildFile ("swapped.qtl");

    test::FreshProcessor source;
    const auto bytes = test::stateBytes (*source);
    test::FreshProcessor plugin;
    loadWhileSwapping (target, bytes, 20000, [&] { return readSettingsFile (*plugin, target); });
    folder.deleteRecursively();
}

TEST (HostileSwappedFile, AUserSettingsFileSwappedForAPipeAsItIsOpenedIsNeverWaitedFor)
{
    test::ScopedTemporaryHome home;
    home.settingsFile().getParentDirectory().createDirectory();
    const juce::String text = "<PROPERTIES><VALUE name=\"P3V5hnjusfk\" val=\"700\"/></PROPERTIES>";
    loadWhileSwapping (home.settingsFile(), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), 3000, [&]
    {
        GlobalSettings::deleteInstance();
        auto store = GlobalSettings::getInstance();
        return store != nullptr && store->getValue ("P3V5hnjusfk", "642") == "700";
    });
    GlobalSettings::deleteInstance();
}
