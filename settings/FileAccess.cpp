#include "settings/FileAccess.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline
{

namespace
{
/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int d) noexcept : fd (d) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    const int fd;
};

/** Renames without replacing what is at the target; false when the target exists or the
    rename fails otherwise. */
bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without that flag: a hard link fails on an existing target as well.
    if (::link (source, target) != 0)
        return false;
    ::unlink (source);
    return true;
}
} // namespace

FileContents readRegularFile (const juce::File& file, size_t maxBytes)
{
    FileContents contents;
    const Descriptor d (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (d.fd < 0)
    {
        contents.status = errno == ENOENT || errno == ENOTDIR ? FileReadStatus::missing : FileReadStatus::unreadable;
        return contents;
    }

    struct stat info {};
    if (::fstat (d.fd, &info) != 0)
        return contents;
    if (S_ISDIR (info.st_mode))
    {
        contents.status = FileReadStatus::directory;
        return contents;
    }
    if (! S_ISREG (info.st_mode))
    {
        contents.status = FileReadStatus::notRegularFile;
        return contents;
    }
    if (info.st_size < 0 || (unsigned long long) info.st_size > maxBytes)
    {
        contents.status = FileReadStatus::tooLarge;
        return contents;
    }

    // The file may grow meanwhile: read until its end, but never more than one byte past the bound.
    contents.bytes.setSize (maxBytes + 1);
    size_t total = 0;
    while (total <= maxBytes)
    {
        const auto n = ::read (d.fd, static_cast<char*> (contents.bytes.getData()) + total, maxBytes + 1 - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            contents.bytes.reset();
            return contents;
        }
        if (n == 0)
            break;
        total += (size_t) n;
    }

    if (total > maxBytes)
    {
        contents.bytes.reset();
        contents.status = FileReadStatus::tooLarge;
        return contents;
    }
    contents.bytes.setSize (total);
    contents.status = FileReadStatus::read;
    return contents;
}

bool moveAsideRefused (const juce::File& file, int keep)
{
    jassert (keep >= 1);
    const auto refusedName = [&file] (int age)
    {
        return juce::File (file.getFullPathName() + ".refused" + (age == 0 ? juce::String() : "." + juce::String (age)));
    };

    // The oldest kept goes, and every other moves one place on, from the oldest down, so each
    // move finds its target free.
    const auto oldest = refusedName (keep - 1);
    if (oldest.exists() || oldest.isSymbolicLink())
        if (! (oldest.isDirectory() ? oldest.deleteRecursively() : oldest.deleteFile()))
            return false;

    for (int age = keep - 2; age >= 0; --age)
    {
        const auto from = refusedName (age);
        if ((from.exists() || from.isSymbolicLink()) && ! renameWithoutReplacing (from, refusedName (age + 1)))
            return false;
    }
    return renameWithoutReplacing (file, refusedName (0));
}

} // namespace tessaline
