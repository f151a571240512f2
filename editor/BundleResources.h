#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaline
{

/** Finds and opens the documents that lie in the plug-in bundle's Contents/Resources folder
    (the help document and the acknowledgements page). Message thread only. */
namespace BundleResources
{
/** The help document's file name. */
constexpr const char* helpDocumentName = "Quorvel_Tessaline.pdf";

/** The acknowledgements page's file name. */
constexpr const char* acknowledgementsName = "Acknowledgements.html";

/** The nearest folder at or above the given file whose name ends in ".vst3"; File() if none. */
juce::File bundleContaining (const juce::File& file);

/** The bundle of the running module (on Linux the module is the .so inside the bundle);
    File() when the code does not run from a bundle. */
juce::File currentBundle();

/** The bundle's Contents/Resources folder (File() for File()). */
juce::File resourcesFolder (const juce::File& bundle);

/** True for a bare file name: not empty, not "." or "..", no path separator, no NUL. */
bool isPlainFileName (const juce::String& name);

/** The document of exactly that name in the bundle's Resources folder when it is a regular
    file there (a symbolic link, a folder or anything else does not count); File() otherwise. */
juce::File findDocument (const juce::File& bundle, const juce::String& name);

/** A correct file URL for the file ("file:///..." with each path segment escaped). */
juce::String fileUrl (const juce::File& file);

/** Starts the opener (xdg-open) with the document's file URL as its one argument, without a
    shell. Returns false when the document is not a regular file or the opener cannot start. */
bool openFile (const juce::File& document, const juce::String& opener = "xdg-open");

/** Opens the named document from the running module's bundle; false when it is not there. */
bool openDocument (const juce::String& name);
} // namespace BundleResources

} // namespace tessaline
