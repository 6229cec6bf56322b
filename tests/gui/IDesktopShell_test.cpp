/*
 * Tests the opener that IDesktopShell uses for documents, and the argument list that IApplication
 * stores.
 */
#include <gui/IApplication.hpp>
#include <gui/IDesktopShell.hpp>

#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace
{

TEST(IDesktopShell, OpenerGetsTheDocumentOfTheCurrentFolder)
{
    fixtures::TempDir dir;
    fixtures::CurrentDir here(dir.path());
    std::vector<std::string> opened;
    IDesktopShell::Opener previous =
        IDesktopShell::setOpener([&](const std::string& p) { opened.push_back(p); });
    IDesktopShell::openDocument("Kt840Crd.pdf");
    // The opener is restored before the assertions run, so a failing ASSERT cannot leave this
    // lambda installed.
    IDesktopShell::setOpener(std::move(previous));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]), std::filesystem::current_path() / "Kt840Crd.pdf");
}

TEST(IApplication, KeepsTheArgumentsAsGiven)
{
    const char* argv[] = {"/usr/bin/kt840crd", "/Maint=granted", "-platform", nullptr};
    // The count of 3 leaves out the trailing nullptr.
    IApplication::setArgs(3, argv);
    EXPECT_EQ(IApplication::args(),
              (std::vector<std::string>{"/usr/bin/kt840crd", "/Maint=granted", "-platform"}));
}

} // namespace
