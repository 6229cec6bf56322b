#include <model/CardFile.hpp>

#include <posix/Descriptor.hpp>
#include <posix/PosixFile.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace card
{
namespace
{

namespace fs = std::filesystem;

// ---- POSIX helpers ------------------------------------------------------------

using kt_posix::Descriptor;
using kt_posix::openRegular;
using kt_posix::readUpTo;
using kt_posix::writeAll;

// The reads and writes that follow go on from `offset`.
bool seekTo(int fd, off_t offset)
{
    return ::lseek(fd, offset, SEEK_SET) == offset;
}

bool syncAndClose(Descriptor& file)
{
    const bool synced = ::fsync(file.fd) == 0;
    return file.close() && synced;
}

// ---- Extended attributes ----------------------------------------------------------

// The names of a file's extended attributes, or false on an error; a file
// system without them has none.
bool attributeNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> list(std::size_t(size) + 1);
        const ssize_t n = ::flistxattr(fd, list.data(), std::size_t(size));
        if (n < 0 && errno == ERANGE)
            continue; // grew in the meantime
        if (n < 0)
            return false;
        for (std::size_t i = 0; i < std::size_t(n);)
        {
            const std::string name(list.data() + i);
            i += name.size() + 1;
            if (!name.empty())
                names.push_back(name);
        }
        return true;
    }
    return false;
}

bool attributeValue(int fd, const std::string& name, std::vector<char>& value)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(std::size_t(size));
        const ssize_t n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            return false;
        value.resize(std::size_t(n));
        return true;
    }
    return false;
}

// Gives `to` exactly the extended attributes (ACLs among them) of `from`:
// false when one cannot be copied or an inherited one cannot be removed.
bool carryAttributes(int from, int to)
{
    std::vector<std::string> wanted, present;
    if (!attributeNames(from, wanted) || !attributeNames(to, present))
        return false;
    for (const std::string& name : present)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    std::vector<char> value;
    for (const std::string& name : wanted)
        if (!attributeValue(from, name, value) ||
            ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    return true;
}

// The temporary file takes the old file's owner, group, attributes and mode
// bits; false when any of them cannot be carried.
bool keepIdentity(int old, const struct stat& was, int temp)
{
    struct stat now
    {
    };
    if (::fstat(temp, &now) != 0)
        return false;
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) &&
        ::fchown(temp, was.st_uid, was.st_gid) != 0)
        return false;
    if (!carryAttributes(old, temp) || ::fchmod(temp, was.st_mode & 07777) != 0 ||
        ::fstat(temp, &now) != 0)
        return false;
    return now.st_uid == was.st_uid && now.st_gid == was.st_gid &&
           (now.st_mode & 07777) == (was.st_mode & 07777);
}

// ---- Saving -----------------------------------------------------------------------

enum class Replace
{
    done,
    inPlace, // a replacement would not keep what the file has
    failed,  // the old file is as it was
};

// The image, then the old file's bytes beyond it, into a temporary file that
// is renamed over `target`.
Replace replaceFile(int old, const struct stat& was, const fs::path& target, const CardImage& image)
{
    if (was.st_nlink != 1)
        return Replace::inPlace;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ".crdXXXXXX").string();
    Descriptor file(::mkostemp(temp.data(), O_CLOEXEC));
    if (!file.ok())
        return Replace::inPlace; // e.g. a folder that may not be written
    auto drop = [&](Replace result)
    {
        file.close();
        ::unlink(temp.c_str());
        return result;
    };
    if (!keepIdentity(old, was, file.fd))
        return drop(Replace::inPlace);

    if (!writeAll(file.fd, image.data(), image.size()) || !seekTo(old, off_t(image.size())))
        return drop(Replace::failed);
    unsigned char buffer[65536];
    for (ssize_t n = 1; n > 0;)
    {
        n = readUpTo(old, buffer, sizeof buffer);
        if (n < 0 || !writeAll(file.fd, buffer, std::size_t(n)))
            return drop(Replace::failed);
    }
    if (!syncAndClose(file))
        return drop(Replace::failed);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return drop(Replace::inPlace);

    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok())
        ::fsync(dir.fd);
    return Replace::done;
}

// The image over the first bytes of the open file, the rest kept. The old
// bytes are read first and room for the whole image is made (without
// changing the size), so a full disk fails before a byte changes; a write
// that fails later puts the old bytes back and the old size.
bool writeInPlace(int fd, const struct stat& was, const CardImage& image)
{
    CardImage old;
    const ssize_t oldSize = seekTo(fd, 0) ? readUpTo(fd, old.data(), old.size()) : -1;
    if (oldSize < 0)
        return false;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(image.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return false;
    if (seekTo(fd, 0) && writeAll(fd, image.data(), image.size()) && ::fsync(fd) == 0)
        return true;
    if (seekTo(fd, 0) && writeAll(fd, old.data(), std::size_t(oldSize)))
    {
        if (was.st_size < off_t(image.size()) && ::ftruncate(fd, was.st_size) != 0)
            return false;
        ::fsync(fd);
    }
    return false;
}

// A process whose file size limit is below the image fails every save
// part-way; it is refused before anything is written.
bool imageFitsSizeLimit()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           limit.rlim_cur >= rlim_t(CardImage::size());
}

// The user whose rights the kernel checks for file access (an invalid id
// changes nothing and gives back the current one).
uid_t fileUser()
{
    return uid_t(::setfsuid(uid_t(-1)));
}

// A link in a sticky folder that everyone may write (as /tmp is) is followed
// only when it belongs to the user or to the folder's owner, as the kernel's
// protected links are, whether or not those are switched on: anyone could
// otherwise point a save there at any file of the user's.
bool mayFollow(const struct stat& link, const struct stat& folder, uid_t user)
{
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == user || link.st_uid == folder.st_uid;
}

// Where a save of `name` goes: the end of its chain of symbolic links, a
// relative one read from the folder that holds the link. Each link is seen
// through one descriptor (its owner and its text) in its folder's own.
// `mayCreate` says whether a missing end may be created: not when a link on
// the way belongs to another user, who could otherwise choose where our file
// appears. False for a loop, a link that cannot be read or that may not be
// followed.
bool followLinks(const std::string& name, std::string& path, bool& mayCreate)
{
    constexpr int kMaxLinks = 40; // as the kernel follows
    const uid_t user = fileUser();
    path = name;
    mayCreate = true;
    std::vector<char> text(PATH_MAX);
    for (int links = 0; links <= kMaxLinks; ++links)
    {
        const fs::path at(path);
        const fs::path folderName = at.has_parent_path() ? at.parent_path() : fs::path(".");
        Descriptor folder(::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Descriptor link(folder.ok() ? ::openat(folder.fd, at.filename().c_str(),
                                               O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                    : -1);
        struct stat st
        {
        };
        struct stat in
        {
        };
        if (!link.ok() || ::fstat(link.fd, &st) != 0 || !S_ISLNK(st.st_mode))
            return true; // the open says what it is
        if (::fstat(folder.fd, &in) != 0 || !mayFollow(st, in, user))
            return false;
        mayCreate = mayCreate && st.st_uid == user;
        const ssize_t n = ::readlinkat(link.fd, "", text.data(), text.size());
        if (n <= 0 || std::size_t(n) >= text.size())
            return false;
        const fs::path to(std::string(text.data(), std::size_t(n)));
        path = to.is_absolute() ? to.string() : (at.parent_path() / to).string();
    }
    return false;
}

bool createFile(const std::string& name, const std::function<CardImage()>& makeImage)
{
    Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file.ok())
        return false;
    const CardImage image = makeImage();
    if (writeAll(file.fd, image.data(), image.size()) && syncAndClose(file))
        return true;
    file.close();
    ::unlink(name.c_str());
    return false;
}

} // namespace

bool readCardFile(const std::string& name, CardImage& image)
{
    struct stat st
    {
    };
    Descriptor file(openRegular(name, O_RDONLY, &st));
    return file.ok() && readUpTo(file.fd, image.data(), image.size()) == ssize_t(image.size());
}

bool saveCardFile(const std::string& name, const std::function<CardImage()>& makeImage)
{
    if (name.empty() || name.find('\0') != std::string::npos || !imageFitsSizeLimit())
        return false;
    std::string path;
    bool mayCreate = false;
    if (!followLinks(name, path, mayCreate))
        return false;

    // The file itself must be readable and writable: opened, never truncated.
    struct stat st
    {
    };
    Descriptor old(openRegular(path, O_RDWR | O_NOFOLLOW, &st));
    if (!old.ok())
        return errno == ENOENT && mayCreate && createFile(path, makeImage);

    const CardImage image = makeImage();
    const Replace replaced = replaceFile(old.fd, st, path, image);
    if (replaced == Replace::inPlace)
        return writeInPlace(old.fd, st, image) && old.close();
    return replaced == Replace::done;
}

bool writeRawCopy(const std::string& name, const CardImage& image)
{
    struct stat st
    {
    };
    Descriptor file(openRegular(name, O_WRONLY | O_CREAT | O_NOFOLLOW, &st));
    return file.ok() && writeAll(file.fd, image.data(), image.size()) && file.close();
}

} // namespace card
