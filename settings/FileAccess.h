#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tessaline
{

/** What reading a file whole found. */
enum class FileReadStatus
{
    read,           ///< a regular file within the bound: its bytes are there
    missing,        ///< nothing at that path
    directory,      ///< a folder at that path
    notRegularFile, ///< a pipe, socket or device: never read
    tooLarge,       ///< a regular file above the bound: not read
    unreadable      ///< there, but it could not be opened or read
};

struct FileContents
{
    FileReadStatus status = FileReadStatus::unreadable;
    juce::MemoryBlock bytes;
};

/** Reads a regular file whole through one descriptor. The file is opened without waiting (a
    pipe would wait for a writer), and only then its type and size are checked, on that same
    descriptor, so a file swapped in after any earlier look is never what gets read. At most one
    byte past maxBytes is read, whatever size the file claims. */
FileContents readRegularFile (const juce::File& file, size_t maxBytes);

/** Moves a file that was refused out of the way under "<name>.refused", keeping earlier
    refused files: the one there moves on to "<name>.refused.1", that one to ".2" and so on;
    of keep files the oldest goes. No move ever replaces a file. Returns false when the file
    could not be moved (it then stays where it is). */
bool moveAsideRefused (const juce::File& file, int keep = 5);

} // namespace tessaline
