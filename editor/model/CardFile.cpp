#include <model/CardFile.hpp>

#include <posix/Descriptor.hpp>
#include <posix/PosixFile.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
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

// ---- POSIX helpers ------------------------------------------------------------

using kt_posix::Descriptor;
using kt_posix::fileUser;
using kt_posix::openRegular;
using kt_posix::openRegularAt;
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

// A new file for its owner only in `folder` (".crd" and six random
// characters), made by mkostemp through the folder's descriptor.
int makeTempFile(int folder, std::string& temp)
{
    std::string path = kt_posix::ownFd(folder) + "/.crdXXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0)
        temp = path.substr(path.rfind('/') + 1);
    return fd;
}

// The image, then the old file's bytes beyond it, into a temporary file that
// is renamed over `leaf` in `folder`.
Replace replaceFile(int old, const struct stat& was, int folder, const std::string& leaf,
                    const CardImage& image)
{
    if (was.st_nlink != 1)
        return Replace::inPlace;
    std::string temp;
    Descriptor file(makeTempFile(folder, temp));
    if (!file.ok())
        return Replace::inPlace; // e.g. a folder that may not be written
    auto drop = [&](Replace result)
    {
        file.close();
        ::unlinkat(folder, temp.c_str(), 0);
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
    if (::renameat(folder, temp.c_str(), folder, leaf.c_str()) != 0)
        return drop(Replace::inPlace);

    Descriptor dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

// A link in a sticky folder that everyone may write (as /tmp is) is followed
// only when it belongs to the user or to the folder's owner, wherever it
// stands in the name and whether or not the kernel's protected links are
// switched on: anyone could otherwise point a save there at any file or
// folder of the user's. The kernel (fs.protected_symlinks=1) checks only a
// name's last link and follows such a link to a folder on the way.
bool mayFollow(const struct stat& link, const struct stat& folder, uid_t user)
{
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == user || link.st_uid == folder.st_uid;
}

// Where a save goes: a name in a folder.
struct Place
{
    Descriptor folder;
    std::string leaf;
};

// Adds the parts of `path` to the parts still to walk (the next one last); a
// path that ends in '/' ends in ".", the folder itself.
void pushParts(const std::string& path, std::vector<std::string>& parts)
{
    std::vector<std::string> mine;
    for (std::size_t at = 0; at <= path.size();)
    {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            mine.push_back(path.substr(at, end - at));
        else if (end == path.size() && !mine.empty())
            mine.push_back(".");
        at = end + 1;
    }
    parts.insert(parts.end(), mine.rbegin(), mine.rend());
}

// Where a save of `name` goes, walked one part at a time as the kernel walks
// it, each folder and link held by a descriptor: a link is followed from the
// folder that holds it, up to 40 in all, and only where `mayFollow` allows.
// The end need not exist, and may be created wherever the walk led, as the
// kernel's O_CREAT would. False for a loop, a link that cannot be read or
// may not be followed, or a folder on the way that cannot be walked.
bool resolve(const std::string& name, Place& place)
{
    constexpr int kMaxLinks = 40; // as the kernel follows
    const uid_t user = fileUser();
    const auto step = [](int from, const char* part)
    { return ::openat(from, part, O_PATH | O_NOFOLLOW | O_CLOEXEC); };
    Descriptor at(step(AT_FDCWD, name.front() == '/' ? "/" : "."));
    std::vector<std::string> parts;
    pushParts(name, parts);
    std::vector<char> text(PATH_MAX);
    for (int links = 0; at.ok() && !parts.empty();)
    {
        const std::string part = parts.back();
        parts.pop_back();
        Descriptor next(step(at.fd, part.c_str()));
        struct stat st
        {
        };
        if (!next.ok() || ::fstat(next.fd, &st) != 0)
        {
            if (!parts.empty() || errno != ENOENT)
                return false;
        }
        else if (S_ISLNK(st.st_mode))
        {
            struct stat folder
            {
            };
            if (++links > kMaxLinks || ::fstat(at.fd, &folder) != 0 || !mayFollow(st, folder, user))
                return false;
            const ssize_t n = ::readlinkat(next.fd, "", text.data(), text.size());
            if (n <= 0 || std::size_t(n) >= text.size())
                return false;
            if (text[0] == '/')
                at.reset(step(AT_FDCWD, "/"));
            pushParts(std::string(text.data(), std::size_t(n)), parts);
            continue;
        }
        if (parts.empty())
        {
            place.folder.reset(at.release());
            place.leaf = part;
            return true; // the open says what it is
        }
        if (!S_ISDIR(st.st_mode))
            return false;
        at.reset(next.release());
    }
    return false; // a name of no file: a folder, or one that cannot be walked
}

// The image into the file just created as `place`; a failure removes it.
bool fillNewFile(Descriptor& file, const Place& place, const std::function<CardImage()>& makeImage)
{
    const CardImage image = makeImage();
    if (writeAll(file.fd, image.data(), image.size()) && syncAndClose(file))
        return true;
    file.close();
    ::unlinkat(place.folder.fd, place.leaf.c_str(), 0);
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
    Place place;
    if (!resolve(name, place))
        return false;

    // The file itself must be readable and writable: opened, never truncated;
    // another user's file in a shared sticky folder is refused.
    struct stat st
    {
    };
    bool created = false;
    Descriptor file(openRegularAt(place.folder.fd, place.leaf, O_RDWR | O_CREAT, &st, &created));
    if (!file.ok())
        return false;
    if (created)
        return fillNewFile(file, place, makeImage);

    const CardImage image = makeImage();
    const Replace replaced = replaceFile(file.fd, st, place.folder.fd, place.leaf, image);
    if (replaced == Replace::inPlace)
        return writeInPlace(file.fd, st, image) && file.close();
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
