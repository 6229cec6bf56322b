// Card files: opening through setReadFile, saving through setWriteFile.
#include "CardSamples.hpp"
#include "fixtures/EventLog.hpp"
#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/KT840TypeLogic.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    ::chmod(dir.file("readonly/card.crd").c_str(), 0644);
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
        {"own write-only file", "mine", kNobody, kNogroup, 0200, false, saved, true},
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
        const struct stat before = statOf(name);

        EXPECT_EQ(inChild([&] { return outcomeOf(m, events, name); }), c.outcome);

        const struct stat after = statOf(name);
        const std::string bytes = dir.read(std::string(c.folder) + "/card.crd");
        EXPECT_EQ(bytes, c.outcome == saved ? card + old.substr(2048) : old);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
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

// A write that stops half-way (here at a file size limit) is reported and
// leaves the old file as it was, whether it was being replaced or written
// in place, and a new file is not left half-made.
TEST_F(CardFile, AWriteThatFailsHalfWayIsReportedAndLeavesTheOldFile)
{
    struct Case
    {
        const char* name;
        std::string old; // empty: no old file
        bool secondLink; // in place
        rlim_t limit;
    };
    const Case cases[] = {
        {"replaced, limit inside the tail", std::string(3000, 'o'), false, 2500},
        {"replaced, limit inside the image", std::string(3000, 'o'), false, 1000},
        {"in place, short file", std::string(100, 'o'), true, 1024},
        {"new file", "", false, 1024},
    };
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
            false);
        EXPECT_EQ(outcome, refused);
        EXPECT_EQ(dir.read("card.crd"), c.old);
        EXPECT_EQ(strays(dir.path(), expected), std::vector<std::string>{});
    }
}

} // namespace
