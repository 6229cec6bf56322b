// Card files: opening through setReadFile, saving through setWriteFile.
#include "CardSamples.hpp"
#include "fixtures/EventLog.hpp"
#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/KT840TypeLogic.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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
        EXPECT_EQ(events.count(M::errorPopUpId), 0u);
        if (c.loads)
            EXPECT_EQ(m.portCount(), 3);
        else
            EXPECT_EQ(attributes(), before);
    }
    // A missing file, a folder and a FIFO load nothing and never block.
    m.init();
    const CardImage fresh = attributes();
    m.setReadFile(dir.file("missing.crd"));
    m.setReadFile(dir.path().string());
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    m.setReadFile(dir.file("fifo"));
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

// Runs `body` in a child process that cannot write where its owner can
// (root loses its privilege by turning into nobody); its result is the
// child's exit code.
int unprivileged(const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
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

} // namespace
