#include "engine/OpenRegularFile.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
using Refusal = OpenedRegularFile::Refusal;

OpenedRegularFile refused (Refusal why)
{
    OpenedRegularFile r;
    r.refusal = why;
    return r;
}

void runTestHook (const juce::File& file)
{
    if (auto hook = openRegularFileTesting::betweenCheckAndOpen.load (std::memory_order_acquire))
        hook (file);
}

std::unique_ptr<juce::InputStream> wrappedForTests (std::unique_ptr<juce::InputStream> stream, const juce::File& file)
{
    if (auto wrap = openRegularFileTesting::wrapOpened.load (std::memory_order_acquire))
        return wrap (std::move (stream), file);
    return stream;
}
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD

namespace
{
// Reads through a descriptor it owns. Unbuffered, as juce::FileInputStream is; the length is the
// size the handle had when it was opened. A file can shrink after that, or its device fail: a
// read that comes back short says the stream is exhausted (until it is moved elsewhere), so a
// reader that asks before reading again stops asking.
class DescriptorInputStream final : public juce::InputStream
{
public:
    DescriptorInputStream (int fd, juce::int64 length) : descriptor (fd), totalLength (length) {}
    ~DescriptorInputStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength || cameUpShort; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        newPosition = std::max ((juce::int64) 0, newPosition);
        if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        cameUpShort = false;
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        while (done < maxBytesToRead)
        {
            const auto n = ::read (descriptor, dest + done, (size_t) (maxBytesToRead - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += (int) n;
        }
        position += done;
        cameUpShort = cameUpShort || done < maxBytesToRead;
        return done;
    }

private:
    const int descriptor;
    const juce::int64 totalLength;
    juce::int64 position = 0;
    bool cameUpShort = false;
};

juce::uint64 identityOf (const struct stat& info)
{
   #if JUCE_MAC || JUCE_BSD
    const auto& modified = info.st_mtimespec;
    const auto& changed = info.st_ctimespec;
   #else
    const auto& modified = info.st_mtim;
    const auto& changed = info.st_ctim;
   #endif
    const juce::uint64 parts[] = { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::uint64) info.st_size,
                                   (juce::uint64) modified.tv_sec, (juce::uint64) modified.tv_nsec,
                                   (juce::uint64) changed.tv_sec, (juce::uint64) changed.tv_nsec };
    // FNV-1a over the parts; 0 stays free to mean "nothing opened".
    juce::uint64 h = 14695981039346656037ull;
    for (auto part : parts)
        for (int byte = 0; byte < 8; ++byte)
            h = (h ^ ((part >> (8 * byte)) & 0xff)) * 1099511628211ull;
    return h != 0 ? h : 1;
}
}

OpenedRegularFile openRegularFileForReading (const juce::File& file, LinkPolicy links, const juce::File& folder)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return refused (Refusal::missing);

    // The file is looked up from `base`: the working directory for an absolute path, or the open
    // folder for a name inside it.
    int base = AT_FDCWD;
    juce::String name = path;
    struct FolderHandle
    {
        int fd = -1;
        ~FolderHandle() { if (fd >= 0) ::close (fd); }
    } openFolder;

    if (folder != juce::File())
    {
        if (file.getParentDirectory() != folder)
            return refused (Refusal::outsideFolder);
        links = LinkPolicy::refuse;
        openFolder.fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (openFolder.fd < 0)
            return refused (errno == ENOENT ? Refusal::missing : Refusal::outsideFolder);
        base = openFolder.fd;
        name = file.getFileName();
    }
    const char* const cname = name.toRawUTF8();

    // The path first, without opening anything.
    struct stat atPath {};
    if (::fstatat (base, cname, &atPath, AT_SYMLINK_NOFOLLOW) != 0)
        return refused (Refusal::missing);
    if (S_ISLNK (atPath.st_mode))
    {
        if (links == LinkPolicy::refuse)
            return refused (Refusal::link);
        if (::fstatat (base, cname, &atPath, 0) != 0)
            return refused (Refusal::missing);
    }
    if (! S_ISREG (atPath.st_mode))
        return refused (Refusal::notRegularFile);

    runTestHook (file);

    // O_NONBLOCK: a pipe or device swapped in after the check must not hold the open. It changes
    // nothing for a regular file, whose reads never wait.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == LinkPolicy::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::openat (base, cname, flags);
    if (fd < 0)
    {
        if (errno == ELOOP && links == LinkPolicy::refuse)
            return refused (Refusal::link);
        return refused (errno == ENOENT ? Refusal::missing : Refusal::openFailed);
    }

    // What was opened is what is read: it must still be a regular file.
    struct stat opened {};
    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        ::close (fd);
        return refused (Refusal::notRegularFile);
    }

    OpenedRegularFile r;
    r.refusal = Refusal::none;
    r.size = (juce::int64) opened.st_size;
    r.identity = identityOf (opened);
    r.stream = wrappedForTests (std::make_unique<DescriptorInputStream> (fd, r.size), file);
    return r;
}

#else

// Without POSIX calls the check stays on the path: JUCE's own file checks, then its stream.
OpenedRegularFile openRegularFileForReading (const juce::File& file, LinkPolicy links, const juce::File& folder)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! file.exists())
        return refused (Refusal::missing);
    if (folder != juce::File())
    {
        if (file.getParentDirectory() != folder)
            return refused (Refusal::outsideFolder);
        links = LinkPolicy::refuse;
    }
    if (links == LinkPolicy::refuse && file.isSymbolicLink())
        return refused (Refusal::link);
    if (! file.existsAsFile())
        return refused (Refusal::notRegularFile);

    runTestHook (file);

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return refused (Refusal::openFailed);

    OpenedRegularFile r;
    r.refusal = Refusal::none;
    r.size = stream->getTotalLength();
    r.identity = (juce::uint64) (path + "|" + juce::String (r.size) + "|"
                                 + juce::String (file.getLastModificationTime().toMilliseconds())).hashCode64();
    r.stream = wrappedForTests (std::move (stream), file);
    return r;
}

#endif
