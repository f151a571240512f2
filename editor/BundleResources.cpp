/*
 * Finds the running module's .vst3 bundle by walking up from its file, and resolves a document
 * name to a regular file directly inside that bundle's Contents/Resources folder. It opens the
 * file by starting an external opener on its file URL as a child process, without a shell. The
 * Openers singleton keeps each started process and drops the ones that have finished each time a
 * new one starts.
 */
#include "editor/BundleResources.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace tessaline
{
namespace BundleResources
{

namespace
{
bool isRegularFileNoFollow (const juce::File& file)
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a file does not count as a regular file.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** Keeps the started openers until they have exited, so each is reaped instead of lingering as
    a zombie; isRunning() collects the ones that are done. Deleted when JUCE shuts down. */
class Openers : public juce::DeletedAtShutdown
{
public:
    ~Openers() override { clearSingletonInstance(); }

    bool start (const juce::StringArray& arguments)
    {
        // Finished openers are pruned before each start, so the list holds only those still
        // running.
        processes.erase (std::remove_if (processes.begin(), processes.end(),
                                         [] (const auto& p) { return ! p->isRunning(); }),
                         processes.end());

        auto process = std::make_unique<juce::ChildProcess>();
        // A stream flag of 0 leaves the opener's output uncaptured.
        if (! process->start (arguments, 0))
            return false;

        processes.push_back (std::move (process));
        return true;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Openers)

private:
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
};

JUCE_IMPLEMENT_SINGLETON (Openers)
} // namespace

juce::File bundleContaining (const juce::File& file)
{
    // The walk stops at the root or at an empty File, so a module outside any bundle gives File().
    for (auto f = file; f != juce::File() && ! f.isRoot(); f = f.getParentDirectory())
        if (f.getFileName().endsWithIgnoreCase (".vst3"))
            return f;
    return {};
}

juce::File currentBundle()
{
    return bundleContaining (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

juce::File resourcesFolder (const juce::File& bundle)
{
    if (bundle == juce::File())
        return {};
    return bundle.getChildFile ("Contents").getChildFile ("Resources");
}

bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".."
        && ! name.containsAnyOf ("/\\") && ! name.containsChar (0);
}

juce::File findDocument (const juce::File& bundle, const juce::String& name)
{
    const auto folder = resourcesFolder (bundle);
    if (folder == juce::File() || ! isPlainFileName (name))
        return {};

    const auto document = folder.getChildFile (name);
    // Checks that the name resolved to a file directly inside Resources under that exact name.
    if (document.getParentDirectory() != folder || document.getFileName() != name
        || ! isRegularFileNoFollow (document))
        return {};

    return document;
}

juce::String fileUrl (const juce::File& file)
{
    return juce::URL (file).toString (false);
}

bool openFile (const juce::File& document, const juce::String& opener)
{
    if (document == juce::File() || ! isRegularFileNoFollow (document))
        return false;

    return Openers::getInstance()->start ({ opener, fileUrl (document) });
}

bool openDocument (const juce::String& name)
{
    const auto document = findDocument (currentBundle(), name);
    return document != juce::File() && openFile (document);
}

} // namespace BundleResources
} // namespace tessaline
