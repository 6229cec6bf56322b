// Card files: opening through setReadFile, saving through setWriteFile.
#include "CardSamples.hpp"
#include "fixtures/EventLog.hpp"
#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/CardFile.hpp>
#include <model/KT840TypeLogic.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

using M = KT840TypeLogic;
namespace fs = std::filesystem;

std::string bytesOf(const CardImage& image)
{
    return {reinterpret_cast<const char*>(image.data()), image.size()};
}

class CardFile : public ::testing::Test
{
protected:
    CardFile() : here(dir.path())
    {
        m.enableNotification();
        ad.enableNotification();
        m.setAdCtrl(&ad);
        m.init();
        events.clear();
    }
    CardImage attributes()
    {
        m.encodeImage();
        return m.records();
    }

    fixtures::TempDir dir;
    fixtures::CurrentDir here;
    AdCtrl ad;
    M m;
    EventLog events{m};
};

TEST_F(CardFile, OnlyAWholeCardWithMatchingCrcsLoads)
{
    const std::string card = bytesOf(samples::sealed(samples::distinctCard()));
    const CardImage before = attributes();
    std::string changed = card;
    changed[1000] ^= 0x01;
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"2047 bytes", card.substr(0, 2047), false},
        {"empty", "", false},
        {"2048 bytes, one changed", changed, false},
        {"3000 bytes, valid head", card + std::string(952, 'x'), true},
        {"2048 bytes", card, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m.init();
        events.clear();
        const std::string name = dir.file(std::string(c.name) + ".crd");
        dir.write(std::string(c.name) + ".crd", c.bytes);
        m.setReadFile(name);
        EXPECT_EQ(m.readFile(), name); // stored whatever the outcome
        EXPECT_EQ(events.count(M::readFileId), 1u);
        EXPECT_EQ(events.count(M::errorPopUpId), c.loads ? 0u : 1u);
        if (c.loads)
        {
            EXPECT_EQ(m.portCount(), 3);
        }
        else
        {
            EXPECT_EQ(attributes(), before);
            EXPECT_EQ(m.errorText(), "Open FAILED can't read " + name);
        }
    }
    // A missing file, a folder and a FIFO load nothing, never block, and say so.
    m.init();
    const CardImage fresh = attributes();
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& name : {dir.file("missing.crd"), dir.path().string(), dir.file("fifo")})
    {
        events.clear();
        m.setReadFile(name);
        EXPECT_EQ(m.errorText(), "Open FAILED can't read " + name);
        EXPECT_EQ(events.count(M::errorPopUpId), 1u);
    }
    EXPECT_EQ(attributes(), fresh);
}

TEST_F(CardFile, OpeningTheSameNameTwiceLoadsTwiceButSignalsTheNameOnce)
{
    dir.write("a.crd", bytesOf(samples::sealed(samples::distinctCard())));
    m.setReadFile(dir.file("a.crd"));
    m.setPortCount(1);
    events.clear();
    m.setReadFile(dir.file("a.crd"));
    EXPECT_EQ(m.portCount(), 3);
    EXPECT_EQ(events.count(M::readFileId), 0u);
}

TEST_F(CardFile, SavedFileLoadsBackAndCarriesTheTailOfALongerFile)
{
    m.setAntTitle1("Xy");
    m.setCalRot2Park(7.25f);
    const std::string name = dir.file("card.crd");
    dir.write("card.crd", std::string(3000, 'z'));
    m.setWriteFile(name);
    EXPECT_EQ(m.writeFile(), name);
    EXPECT_EQ(events.count(M::writeFileId), 1u);
    EXPECT_EQ(events.count(M::errorPopUpId), 0u);

    const std::string saved = dir.read("card.crd");
    ASSERT_EQ(saved.size(), 3000u);
    EXPECT_EQ(saved.substr(2048), std::string(952, 'z'));
    EXPECT_EQ(saved.substr(0, 2048), bytesOf(m.sealedImage()));

    m.init();
    m.setReadFile(name);
    EXPECT_EQ(m.antTitle1(), "Xy");
    EXPECT_EQ(m.calRot2Park(), 7.25f);

    // A new file holds the image alone, for its owner only.
    m.setWriteFile(dir.file("new.crd"));
    EXPECT_EQ(dir.read("new.crd").size(), 2048u);
    EXPECT_EQ(fs::status(dir.file("new.crd")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // No temporary file is left beside them.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.path()))
        files += e.path().filename().string().front() == '.' ? 100 : 1;
    EXPECT_EQ(files, 2);
}

TEST_F(CardFile, SavingThroughASymbolicLinkReplacesTheFileItNames)
{
    dir.write("real.crd", std::string(100, 'q'));
    fs::create_symlink(dir.file("real.crd"), dir.file("link.crd"));
    m.setWriteFile(dir.file("link.crd"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.crd")));
    EXPECT_EQ(dir.read("real.crd"), bytesOf(m.sealedImage()));
}

// The second user of the tests below: root turns into nobody in a child.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs `body` in a child process, as nobody when `asNobody`; its result is
// the child's exit code (90 and up: the child could not be set up).
int inChild(const std::function<int()>& body, bool asNobody = true)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

int unprivileged(const std::function<bool()>& body)
{
    return inChild([&] { return body() ? 0 : 1; }, ::geteuid() == 0);
}

TEST_F(CardFile, AFailedSaveIsReportedAndLeavesTheOldFileWhole)
{
    const fs::path folder = dir.path() / "readonly";
    fs::create_directory(folder);
    const std::string name = (folder / "card.crd").string();
    const std::string old(3000, 'o');
    dir.write("readonly/card.crd", old);
    // Not writable for its owner either, when the tests run without root.
    ::chmod(dir.file("readonly/card.crd").c_str(), 0444);
    ::chmod(folder.c_str(), 0555);
    ::chmod(dir.path().c_str(), 0755);

    for (const std::string& target : {name, (folder / "fresh.crd").string()})
    {
        SCOPED_TRACE(target);
        const int rc = unprivileged(
            [&]
            {
                m.setWriteFile(target);
                return m.errorText() == "Save FAILED can't write " + target &&
                       events.count(M::errorPopUpId) == 1 && m.writeFile() == target;
            });
        EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(dir.read("readonly/card.crd"), old);
    EXPECT_FALSE(fs::exists(folder / "fresh.crd"));
    ::chmod(folder.c_str(), 0755);

    // Into a folder that does not exist: reported too.
    m.setWriteFile(dir.file("nowhere/card.crd"));
    EXPECT_EQ(m.errorText(), "Save FAILED can't write " + dir.file("nowhere/card.crd"));
    EXPECT_EQ(events.count(M::errorPopUpId), 1u);
}

// What a save did, as the saving process saw it.
enum Outcome
{
    saved = 0,   // no error reported
    refused = 1, // "Save FAILED can't write " + the name, with the pop-up
    other = 2,
};

int outcomeOf(M& m, EventLog& events, const std::string& name)
{
    events.clear();
    m.setErrorText("");
    m.setWriteFile(name);
    if (m.errorText().empty() && events.count(M::errorPopUpId) == 0)
        return saved;
    if (m.errorText() == "Save FAILED can't write " + name && events.count(M::errorPopUpId) == 1)
        return refused;
    return other;
}

struct stat statOf(const std::string& name)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st;
}

// Names in `folder` that are not in `expected`: left-over temporary files.
std::vector<std::string> strays(const fs::path& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(folder))
        if (std::find(expected.begin(), expected.end(), e.path().filename().string()) ==
            expected.end())
            out.push_back(e.path().filename().string());
    return out;
}

// An old time for a file's modification time: still there after a save
// shows that nothing was written.
constexpr time_t kPinnedTime = 1'000'000'000;

void pinTime(const std::string& name)
{
    const timespec times[2] = {{kPinnedTime, 0}, {kPinnedTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
}

// Gives files and folders made by root to nobody, who saves in the child.
void giveToNobody(const std::string& name)
{
    if (::geteuid() == 0)
    {
        ASSERT_EQ(::lchown(name.c_str(), kNobody, kNogroup), 0) << name;
    }
}

// Runs `body` in a child and gives back the text it returns: "" when all
// went well, else what did not.
std::string inChildSays(const std::function<std::string()>& body, bool asNobody)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const int rc = inChild(
        [&]
        {
            ::close(pipeFds[0]);
            const std::string text = body();
            return ::write(pipeFds[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1;
        },
        asNobody);
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    return rc == 0 ? text : text + " (child exit " + std::to_string(rc) + ")";
}

// A save as another user: what it may not write stays as it was; what it
// may write keeps its owner, group, mode, links and tail.
TEST_F(CardFile, ASaveNeverReplacesWhatTheUserMayNotWriteAndKeepsTheFilesIdentity)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user (nobody) and own files of both";
    // "mine": nobody may write the folder; "theirs": root's, nobody may not.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* folder : {"mine", "theirs"})
        fs::create_directory(dir.path() / folder);
    ASSERT_EQ(::chown(dir.file("mine").c_str(), kNobody, kNogroup), 0);

    struct Case
    {
        const char* name;
        const char* folder;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool secondLink;
        Outcome outcome;
        bool sameInode; // written in place
    };
    const Case cases[] = {
        {"own read-only file", "mine", kNobody, kNogroup, 0444, false, refused, true},
        {"root's file, 0644", "mine", 0, 0, 0644, false, refused, true},
        {"root's file in root's folder", "theirs", 0, 0, 0644, false, refused, true},
        {"root's file that nobody may write", "mine", 0, 0, 0666, false, saved, true},
        {"own file with a second link", "mine", kNobody, kNogroup, 0644, true, saved, true},
        {"own file in root's folder", "theirs", kNobody, kNogroup, 0644, false, saved, true},
        {"own write-only file", "mine", kNobody, kNogroup, 0200, false, refused, true},
        {"own file with its own mode", "mine", kNobody, kNogroup, 0640, false, saved, false},
    };
    m.encodeImage();
    const std::string card = bytesOf(m.sealedImage());
    const std::string old = std::string(2048, 'o') + std::string(952, 't');
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / c.folder;
        const std::string name = (folder / "card.crd").string();
        const std::string link = (folder / "link.crd").string();
        fs::remove(name);
        fs::remove(link);
        dir.write(std::string(c.folder) + "/card.crd", old);
        ASSERT_EQ(::chown(name.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
        if (c.secondLink)
        {
            ASSERT_EQ(::link(name.c_str(), link.c_str()), 0);
        }
        const bool tagged = ::setxattr(name.c_str(), "user.kt840", "tag", 3, 0) == 0;
        pinTime(name);
        const struct stat before = statOf(name);

        EXPECT_EQ(inChild([&] { return outcomeOf(m, events, name); }), c.outcome);

        const struct stat after = statOf(name);
        const std::string bytes = dir.read(std::string(c.folder) + "/card.crd");
        EXPECT_EQ(bytes, c.outcome == saved ? card + old.substr(2048) : old);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (c.outcome == refused)
        {
            EXPECT_EQ(after.st_mtim.tv_sec, kPinnedTime) << "written before it was refused";
        }
        if (c.sameInode)
        {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        if (c.secondLink)
        {
            EXPECT_EQ(dir.read(std::string(c.folder) + "/link.crd"), bytes);
        }
        char tag[8] = {};
        if (tagged)
        {
            EXPECT_EQ(::getxattr(name.c_str(), "user.kt840", tag, sizeof tag), 3);
        }
        std::vector<std::string> expected = {"card.crd"};
        if (c.secondLink)
            expected.push_back("link.crd");
        EXPECT_EQ(strays(folder, expected), std::vector<std::string>{});
    }

    // A new file where nobody may not create one is refused and not made.
    const std::string fresh = dir.file("theirs/fresh.crd");
    EXPECT_EQ(inChild([&] { return outcomeOf(m, events, fresh); }), refused);
    EXPECT_FALSE(fs::exists(fresh));
}

// Root may write anything but an immutable file.
TEST_F(CardFile, AnImmutableFileIsRefusedEvenForRoot)
{
    const std::string name = dir.file("card.crd");
    dir.write("card.crd", "old");
    const int fd = ::open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!set)
    {
        ::close(fd);
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }
    const int outcome = outcomeOf(m, events, name);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(outcome, refused);
    EXPECT_EQ(dir.read("card.crd"), "old");
}

// The temporary name never grows with the file's name.
TEST_F(CardFile, NamesUpToTheLongestTheFolderTakesAreSavedAndReplaced)
{
    m.setPortCount(2);
    m.encodeImage();
    const std::string card = bytesOf(m.sealedImage());
    for (std::size_t length : {248u, 255u})
    {
        SCOPED_TRACE(length);
        const std::string base = std::string(length - 4, 'n') + ".crd";
        const std::string name = dir.file(base);
        EXPECT_EQ(outcomeOf(m, events, name), saved); // created
        dir.write(base, std::string(2100, 'x'));
        const ino_t old = statOf(name).st_ino;
        EXPECT_EQ(outcomeOf(m, events, name), saved);
        EXPECT_NE(statOf(name).st_ino, old); // replaced whole, not written in place
        EXPECT_EQ(dir.read(base), card + std::string(52, 'x'));
        EXPECT_EQ(strays(dir.path(), {base}), std::vector<std::string>{});
        fs::remove(name);
    }
    EXPECT_EQ(outcomeOf(m, events, dir.file(std::string(256, 'n'))), refused);
}

// Under a file size limit below the image every save would stop part-way,
// and a write in place might not put the old bytes back: it is refused
// before anything is written, and so is a file that cannot be read. A limit
// inside the tail stops the replacement's temporary file; the old file stays.
TEST_F(CardFile, ASaveThatCouldNotBeUndoneIsRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* name;
        std::string old; // empty: no old file
        bool secondLink; // in place
        mode_t mode;
        rlim_t limit;
        Outcome outcome;
    };
    const std::string longer = std::string(2048, 'o') + std::string(952, 't');
    const Case cases[] = {
        {"replaced, limit inside the tail", longer, false, 0644, 2500, refused},
        {"replaced, limit inside the image", longer, false, 0644, 1000, refused},
        {"in place, short file", std::string(100, 'o'), true, 0644, 1024, refused},
        {"in place, limit a byte short", longer, true, 0644, 2047, refused},
        {"in place, write-only file", longer, false, 0200, 1024, refused},
        {"in place, limit at the image", longer, true, 0644, 2048, saved},
        {"new file", "", false, 0600, 1024, refused},
    };
    m.encodeImage();
    const std::string card = bytesOf(m.sealedImage());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    giveToNobody(dir.path().string());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = dir.file("card.crd");
        fs::remove(name);
        fs::remove(dir.file("link.crd"));
        std::vector<std::string> expected;
        if (!c.old.empty())
        {
            dir.write("card.crd", c.old);
            giveToNobody(name);
            ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
            pinTime(name);
            expected.push_back("card.crd");
        }
        if (c.secondLink)
        {
            ASSERT_EQ(::link(name.c_str(), dir.file("link.crd").c_str()), 0);
            expected.push_back("link.crd");
        }
        const int outcome = inChild(
            [&]
            {
                std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
                const rlimit limit{c.limit, c.limit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 92;
                return outcomeOf(m, events, name);
            },
            ::geteuid() == 0);
        EXPECT_EQ(outcome, c.outcome);
        if (!c.old.empty())
        {
            EXPECT_EQ(::chmod(name.c_str(), 0600), 0); // readable here also without root
        }
        EXPECT_EQ(dir.read("card.crd"), c.outcome == saved ? card + c.old.substr(2048) : c.old);
        if (c.outcome == refused && !c.old.empty())
        {
            EXPECT_EQ(statOf(name).st_mtim.tv_sec, kPinnedTime) << "written before it was refused";
        }
        EXPECT_EQ(strays(dir.path(), expected), std::vector<std::string>{});
    }
}

// Runs a program quietly; true when it exits with 0.
bool runQuietly(const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// In a child: a 512 KiB ext4 file system with 1 KiB blocks and no blocks
// kept for root, on a loop device, mounted at `at` in a mount namespace of
// the child's own (gone with it, and the loop device with the mount).
// False where the machine does not allow it.
bool mountSmallExt4(const fs::path& image, const fs::path& at)
{
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    std::string mkfs;
    for (const char* candidate : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"})
        if (::access(candidate, X_OK) == 0)
            mkfs = candidate;
    {
        const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, 512 * 1024) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!sized || mkfs.empty() ||
            !runQuietly({mkfs, "-q", "-F", "-b", "1024", "-m", "0", image.string()}))
            return false;
    }
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    bool done = false;
    for (int attempt = 0; attempt < 8 && control >= 0 && backing >= 0 && !done; ++attempt)
    {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0)
            break;
        const std::string device = "/dev/loop" + std::to_string(number);
        const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        loop_config config{};
        config.fd = unsigned(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (loop >= 0 && ::ioctl(loop, LOOP_CONFIGURE, &config) == 0) // else taken meanwhile
            done = ::mount(device.c_str(), at.c_str(), "ext4", 0, nullptr) == 0;
        if (loop >= 0)
            ::close(loop);
    }
    if (control >= 0)
        ::close(control);
    if (backing >= 0)
        ::close(backing);
    return done;
}

// Fills a file system up: a file that grows until no byte more fits.
void fillUp(const fs::path& name)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string block(1024, 'f');
    while (::write(fd, block.data(), block.size()) == ssize_t(block.size()))
    {
    }
    while (::write(fd, "f", 1) == 1)
    {
    }
    ::fsync(fd);
    ::close(fd);
}

// On a nearly full file system a save finds no room: the old file keeps its
// bytes and its size, whether it was to be written in place (in a folder the
// user may not write) or replaced. With 1 KiB blocks a file of 1,000 bytes
// cannot grow to the image.
TEST_F(CardFile, ASaveOnAFullFileSystemLeavesTheOldFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system (and nobody to save on it)";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path mount = dir.path() / "fs";
    fs::create_directory(mount);
    constexpr const char* kUnmountable = "unmountable";
    const std::string says = inChildSays(
        [&]() -> std::string
        {
            if (!mountSmallExt4(dir.path() / "fs.img", mount))
                return kUnmountable;
            const std::string old(1000, 'o');
            for (const char* folder : {"theirs", "mine"}) // in place, replaced
            {
                fs::create_directory(mount / folder);
                dir.write(std::string("fs/") + folder + "/card.crd", old);
                giveToNobody((mount / folder / "card.crd").string());
            }
            giveToNobody((mount / "mine").string());
            fillUp(mount / "filler");
            std::string wrong;
            for (const char* folder : {"theirs", "mine"})
            {
                const std::string name = (mount / folder / "card.crd").string();
                if (inChild([&] { return outcomeOf(m, events, name); }) != refused)
                    wrong += std::string(folder) + ": not refused; ";
                const std::string now = dir.read(std::string("fs/") + folder + "/card.crd");
                if (now != old)
                    wrong += std::string(folder) + ": " + std::to_string(now.size()) +
                             " bytes, not the old ones; ";
                if (!strays(mount / folder, {"card.crd"}).empty())
                    wrong += std::string(folder) + ": a temporary file left; ";
            }
            return wrong;
        },
        false);
    if (says == kUnmountable)
        GTEST_SKIP() << "this machine does not let a test mount a small ext4 file system "
                        "(mkfs.ext4, a loop device, a mount namespace)";
    EXPECT_EQ(says, "");
}

// `count` links, the first named first: each names the next, the last
// cards/<stem>.crd.
std::vector<std::pair<std::string, std::string>> chain(const std::string& stem, int count)
{
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 1; i <= count; ++i)
        links.push_back({stem + std::to_string(i),
                         i < count ? stem + std::to_string(i + 1) : "cards/" + stem + ".crd"});
    return links;
}

// A dangling link is saved through as a link to an existing file is: the
// file it names is created (for its owner only), the link stays, when the
// folder for it exists. A loop, or more links than the kernel's 40, is
// refused.
TEST_F(CardFile, ADanglingLinkOfTheUserGetsTheFileItNames)
{
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(dir.path() / "cards");
    giveToNobody(dir.path().string());
    giveToNobody(dir.file("cards"));
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // name, what it names
        const char* created;                                    // "" when refused
    };
    const Case cases[] = {
        {"relative", {{"a.crd", "cards/a.crd"}}, "cards/a.crd"},
        {"chain, absolute",
         {{"b.crd", "c.crd"}, {"c.crd", dir.file("cards/b.crd")}},
         "cards/b.crd"},
        {"into a missing folder", {{"lost.crd", "missing/lost.crd"}}, ""},
        {"loop", {{"loop1.crd", "loop2.crd"}, {"loop2.crd", "loop1.crd"}}, ""},
        {"40 links, as many as the kernel follows", chain("forty", 40), "cards/forty.crd"},
        {"41 links", chain("more", 41), ""},
    };
    m.encodeImage();
    const std::string card = bytesOf(m.sealedImage());
    std::vector<std::string> expected = {"cards"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& [link, to] : c.links)
        {
            fs::create_symlink(to, dir.file(link));
            giveToNobody(dir.file(link));
            expected.push_back(link);
        }
        const std::string name = dir.file(c.links.front().first);
        EXPECT_EQ(inChild([&] { return outcomeOf(m, events, name); }, ::geteuid() == 0),
                  *c.created ? saved : refused);
        for (const auto& [link, to] : c.links)
        {
            EXPECT_EQ(fs::read_symlink(dir.file(link)).string(), to);
        }
        if (*c.created)
        {
            EXPECT_EQ(dir.read(c.created), card);
            EXPECT_EQ(statOf(dir.file(c.created)).st_mode & 07777, 0600u);
        }
    }
    EXPECT_EQ(strays(dir.path(), expected), std::vector<std::string>{});
    EXPECT_EQ(strays(dir.path() / "cards", {"a.crd", "b.crd", "forty.crd"}),
              std::vector<std::string>{});
}

// A third user, for files and links of someone else than root and nobody.
constexpr uid_t kOther = 4242;

// Folders in `dir` of the given owners (group nogroup) and modes.
struct Folder
{
    const char* name;
    uid_t owner;
    mode_t mode;
};
void makeFolders(const fixtures::TempDir& dir, const std::vector<Folder>& folders)
{
    for (const Folder& f : folders)
    {
        fs::create_directory(dir.path() / f.name);
        ASSERT_EQ(::chown(dir.file(f.name).c_str(), f.owner, kNogroup), 0);
        ASSERT_EQ(::chmod(dir.file(f.name).c_str(), f.mode), 0);
    }
}

// A new file is made wherever the walk was allowed to lead, as the kernel's
// O_CREAT would make it there: through root's link to the user's folder,
// root's link to a sticky folder (as /var/lock -> /run/lock), another user's
// dangling link outside sticky folders. Another user's dangling link in a
// shared sticky folder is not followed and nothing is made; the kernel
// refuses it too. Such a link to a folder on the way, which the kernel
// follows, is refused as well (ALinkInASharedStickyFolderIsFollowedOnly...).
TEST_F(CardFile, ANewFileIsMadeThroughEveryLinkTheWalkFollows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make links of three users (root, nobody, 4242)";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directories(dir.path() / "run" / "lock");
    ASSERT_EQ(::chmod(dir.file("run/lock").c_str(), 01777), 0);
    fs::create_directory(dir.path() / "home");
    giveToNobody(dir.file("home"));
    struct Link
    {
        const char* name;
        std::string target;
        uid_t owner;
    };
    struct Case
    {
        const char* name;
        std::vector<Link> links;
        const char* saved;   // the name saved
        const char* created; // "" when refused
    };
    const Case cases[] = {
        {"root's link to the user's folder", {{"link", "home", 0}}, "link/new.crd", "home/new.crd"},
        {"root's link to a sticky folder",
         {{"lock", "run/lock", 0}},
         "lock/x.crd",
         "run/lock/x.crd"},
        {"root's dangling link in the user's folder",
         {{"home/theirs.crd", "planted.crd", 0}},
         "home/theirs.crd",
         "home/planted.crd"},
        {"the user's link to root's dangling one",
         {{"home/mine.crd", "theirs2.crd", kNobody}, {"home/theirs2.crd", "planted2.crd", 0}},
         "home/mine.crd",
         "home/planted2.crd"},
        {"the folder owner's dangling link, sticky folder",
         {{"run/lock/root.crd", "rooted.crd", 0}},
         "run/lock/root.crd",
         "run/lock/rooted.crd"},
        {"another user's dangling link, sticky folder",
         {{"run/lock/other.crd", dir.file("home/lured.crd"), kOther}},
         "run/lock/other.crd",
         ""},
    };
    m.encodeImage();
    const std::string card = bytesOf(m.sealedImage());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const Link& l : c.links)
        {
            fs::create_symlink(l.target, dir.file(l.name));
            ASSERT_EQ(::lchown(dir.file(l.name).c_str(), l.owner, kNogroup), 0);
        }
        const std::string name = dir.file(c.saved);
        EXPECT_EQ(inChild([&] { return outcomeOf(m, events, name); }),
                  *c.created ? saved : refused);
        for (const Link& l : c.links)
        {
            EXPECT_EQ(fs::read_symlink(dir.file(l.name)).string(), l.target);
        }
        if (*c.created)
        {
            EXPECT_EQ(dir.read(c.created), card);
            const struct stat st = statOf(dir.file(c.created));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, kNobody);
        }
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("home/lured.crd"))));
    EXPECT_EQ(strays(dir.path() / "home", {"new.crd", "theirs.crd", "planted.crd", "mine.crd",
                                           "theirs2.crd", "planted2.crd"}),
              std::vector<std::string>{});
}

// In a sticky folder that others may write (everyone, or its group) an
// existing file that is neither the user's nor the folder owner's is not
// written, by a save nor by the raw copy, as the kernel's protected regular
// files (fs.protected_regular=2) refuse it, whether or not those are on.
TEST_F(CardFile, AnotherUsersFileInASharedStickyFolderIsNeverWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make folders and files of three users (root, nobody, 4242)";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    makeFolders(dir, {{"shared", 0, 01777},
                      {"group", 0, 01770},
                      {"others", kOther, 01777},
                      {"open", 0, 0777},
                      {"closed", 0, 01755}});
    struct Case
    {
        const char* name;
        const char* folder;
        uid_t owner; // of the files, 0666
        Outcome outcome;
    };
    const Case cases[] = {
        {"another user's, sticky for everyone", "shared", kOther, refused},
        {"another user's, sticky for the group", "group", kOther, refused},
        {"the user's own, sticky", "shared", kNobody, saved},
        {"the folder owner's, sticky", "shared", 0, saved},
        {"the folder owner's, sticky, of a user", "others", kOther, saved},
        {"another user's, not sticky", "open", kOther, saved},
        {"another user's, sticky, only its owner writes", "closed", kOther, saved},
    };
    m.encodeImage();
    const std::string card = bytesOf(m.sealedImage());
    const std::string old(3000, 'o');
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const char* file : {"card.crd", M::kTmpFileName})
        {
            SCOPED_TRACE(file);
            const std::string name = dir.file(std::string(c.folder) + "/" + file);
            dir.write(std::string(c.folder) + "/" + file, old);
            ASSERT_EQ(::chown(name.c_str(), c.owner, kNogroup), 0);
            ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
            pinTime(name);
            const int outcome = inChild(
                [&]
                {
                    if (file == std::string("card.crd"))
                        return outcomeOf(m, events, name);
                    return card::writeRawCopy(name, m.sealedImage()) ? int(saved) : int(refused);
                });
            EXPECT_EQ(outcome, c.outcome);
            EXPECT_EQ(dir.read(std::string(c.folder) + "/" + file),
                      c.outcome == saved ? card + old.substr(card.size()) : old);
            if (c.outcome == refused)
            {
                EXPECT_EQ(statOf(name).st_mtim.tv_sec, kPinnedTime) << "opened for writing";
            }
            EXPECT_EQ(statOf(name).st_uid, c.owner);
        }
        EXPECT_EQ(strays(dir.path() / c.folder, {"card.crd", M::kTmpFileName}),
                  std::vector<std::string>{});
    }
}

// Without /proc no file can be opened again through its descriptor: nothing
// is opened, nor created where it could not be opened afterwards, and each
// refusal is said on standard error; the configuration file is not read and
// the editor says so. The serial port's open says the same (its own test).
TEST_F(CardFile, WithoutProcNothingIsOpenedNorCreatedAndEachRefusalIsSaid)
{
    dir.write("old.crd", std::string(2048, 'o'));
    dir.write(M::kConfigFileName, "[Config]\ncom_port=/dev/ttyS9\n");
    const std::string said = dir.file("stderr");
    constexpr int kNoMountSpace = 200;
    const int rc = inChild(
        [&]
        {
            const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err < 0 || ::dup2(err, STDERR_FILENO) < 0)
                return kNoMountSpace;
            // A mount space of our own (a user space too, without root) with
            // an empty folder over /proc.
            if ((::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                return kNoMountSpace;
            m.init();
            int wrong = m.comPort() == "com1" ? 0 : 1;
            CardImage image;
            errno = 0;
            wrong |= card::readCardFile("old.crd", image) || errno != ENOSYS ? 2 : 0;
            errno = 0;
            wrong |= card::writeRawCopy(M::kTmpFileName, image) || errno != ENOSYS ? 4 : 0;
            wrong |= outcomeOf(m, events, "new.crd") != refused ? 8 : 0;
            wrong |= outcomeOf(m, events, "old.crd") != refused ? 16 : 0;
            return wrong;
        },
        false);
    if (rc == kNoMountSpace)
        GTEST_SKIP() << "no mount namespace of our own";
    EXPECT_EQ(rc, 0);
    const std::string none = "open: /proc/self/fd is not there to open ";
    EXPECT_EQ(dir.read("stderr"),
              none + "Kt840cfg.dll through\n" +
                  "Kt840cfg.dll could not be read (Function not implemented): the built-in "
                  "values are used\n" +
                  none + "old.crd through\n" + none + "tmp.dat through\n" + none +
                  "new.crd through\n" + none + "old.crd through\n");
    EXPECT_EQ(dir.read("old.crd"), std::string(2048, 'o'));
    EXPECT_EQ(strays(dir.path(), {"old.crd", M::kConfigFileName, "stderr"}),
              std::vector<std::string>{});
}

// Another user's link in a sticky folder that everyone may write (as /tmp
// is) is not followed for a save, unless it is the folder owner's, wherever
// it stands in the name (the kernel follows one to a folder on the way); in
// any other folder it is. The saving user is the one file access is checked
// for: nobody by all ids, or by the file system ids alone.
TEST_F(CardFile, ALinkInASharedStickyFolderIsFollowedOnlyForTheUserOrTheFolderOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make links and folders of three users (root, nobody, 4242)";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    makeFolders(dir, {{"shared", 0, 01777},
                      {"others", kOther, 01777},
                      {"open", 0, 0777},
                      {"mine", kNobody, 0755}});
    struct Case
    {
        const char* name;
        const char* folder; // of the link to the notes
        uid_t owner;        // of that link
        bool byOwnLink;     // saved through a relative link of nobody's in "mine" to it
        bool fsuidOnly;     // nobody by the file system ids, root otherwise
        bool toFolder;      // the link names the notes' folder, the save goes inside it
        Outcome outcome;
    };
    const Case cases[] = {
        {"another user's link", "shared", kOther, false, false, false, refused},
        {"another user's link, behind an own one", "shared", kOther, true, false, false, refused},
        {"another user's link to a folder", "shared", kOther, false, false, true, refused},
        {"the user's own link", "shared", kNobody, false, false, false, saved},
        {"the user's own link, behind an own one", "shared", kNobody, true, false, false, saved},
        {"the user's own link to a folder", "shared", kNobody, false, false, true, saved},
        {"the folder owner's link", "shared", 0, false, false, false, saved},
        {"the folder owner's link, other folder", "others", kOther, false, false, false, saved},
        {"another user's link, folder not sticky", "open", kOther, false, false, false, saved},
        {"fsuid: the user's own link", "others", kNobody, false, true, false, saved},
        {"fsuid: root's link", "others", 0, false, true, false, refused},
    };
    m.encodeImage();
    const std::string card = bytesOf(m.sealedImage());
    const std::string notes(4200, 'n');
    const std::string own = dir.file("mine/own.crd");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = dir.file("mine/notes.txt");
        const std::string link = dir.file(std::string(c.folder) + "/card.crd");
        fs::remove(link);
        fs::remove(own);
        dir.write("mine/notes.txt", notes);
        giveToNobody(target);
        pinTime(target);
        fs::create_symlink(c.toFolder ? dir.file("mine") : target, link);
        ASSERT_EQ(::lchown(link.c_str(), c.owner, kNogroup), 0);
        if (c.byOwnLink)
        {
            fs::create_symlink(std::string("../") + c.folder + "/card.crd", own);
            giveToNobody(own);
        }
        const std::string name = c.byOwnLink ? own : c.toFolder ? link + "/notes.txt" : link;
        const int outcome = inChild(
            [&]
            {
                if (c.fsuidOnly)
                {
                    ::setfsgid(kNogroup);
                    ::setfsuid(kNobody);
                    if (uid_t(::setfsuid(uid_t(-1))) != kNobody || ::geteuid() != 0)
                        return 93;
                }
                return outcomeOf(m, events, name);
            },
            !c.fsuidOnly);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_TRUE(fs::is_symlink(link));
        const std::string now = dir.read("mine/notes.txt");
        EXPECT_TRUE(now == (c.outcome == saved ? card + notes.substr(card.size()) : notes))
            << "notes.txt " << (now == notes ? "untouched" : "overwritten");
        if (c.outcome == refused)
        {
            EXPECT_EQ(statOf(target).st_mtim.tv_sec, kPinnedTime)
                << "written before it was refused";
        }
        EXPECT_EQ(strays(dir.path() / "mine", {"notes.txt", "own.crd"}),
                  std::vector<std::string>{});
    }
}

// Inotify's view of a file: whether anything opened it since the watch began.
class OpenWatch
{
public:
    explicit OpenWatch(const std::string& name) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, name.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE) < 0)
        {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool opened() const
    {
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

// Opening, saving and the raw copy never open a FIFO or device, neither by
// its name nor through a link; each is refused with its text. `node` is
// "tmp.dat" of the current folder, so the raw copy meets it too.
void expectNeverOpened(M& m, EventLog& events, fixtures::TempDir& dir)
{
    const std::string node = dir.file(M::kTmpFileName);
    const std::string link = dir.file("link.crd");
    fs::create_symlink(node, link);
    OpenWatch watch(node);
    ASSERT_TRUE(watch.ok());
    for (const std::string& name : {node, link})
    {
        SCOPED_TRACE(name);
        events.clear();
        m.setReadFile(name);
        EXPECT_EQ(m.errorText(), "Open FAILED can't read " + name);
        EXPECT_EQ(events.count(M::errorPopUpId), 1u);
        EXPECT_EQ(outcomeOf(m, events, name), refused);
    }
    EXPECT_FALSE(card::writeRawCopy(M::kTmpFileName, m.sealedImage()));
    EXPECT_FALSE(watch.opened()) << "opened";
    EXPECT_EQ(strays(dir.path(), {M::kTmpFileName, "link.crd"}), std::vector<std::string>{});

    // The watch does see an open (where the node may be opened at all).
    const int fd = ::open(node.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
    {
        ::close(fd);
        EXPECT_TRUE(watch.opened());
    }
}

// A reader waits on the FIFO, so an open for writing would succeed and wake it.
TEST_F(CardFile, AFifoIsNeverOpened)
{
    ASSERT_EQ(::mkfifo(dir.file(M::kTmpFileName).c_str(), 0600), 0);
    const int reader = ::open(dir.file(M::kTmpFileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    expectNeverOpened(m, events, dir);
    ::close(reader);
}

TEST_F(CardFile, ADeviceIsNeverOpened)
{
    if (::mknod(dir.file(M::kTmpFileName).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node: " << std::strerror(errno);
    expectNeverOpened(m, events, dir);
    EXPECT_EQ(outcomeOf(m, events, "/dev/null"), refused);
}

} // namespace
