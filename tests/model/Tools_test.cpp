#include <model/Tools.hpp>

#include <parts/IStandardNotifier.hpp>
#include <parts/IVBMiscellaneousIds.hpp>

#include "fixtures/EventLog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Rect = Tools::Rect;

TEST(Tools, CenterFrameTruncatesEachCentreTowardZero)
{
    struct Case
    {
        Rect frame, reference, expected;
    } cases[] = {
        // centres (210, 85) and (512, 384)
        {{10, 20, 410, 150}, {0, 0, 1024, 768}, {312, 319, 712, 449}},
        // odd frame sums 5 and 7: centres 2 and 3
        {{0, 0, 5, 7}, {0, 0, 10, 10}, {3, 2, 8, 9}},
        // negative sums: -3 gives -1, not -2
        {{-3, -3, 0, 0}, {0, 0, 0, 0}, {-2, -2, 1, 1}},
        {{0, 0, 100, 50}, {-101, -51, 0, 0}, {-100, -50, 0, 0}},
        // reference larger than the screen, frame ends off it
        {{0, 0, 200, 100}, {-4000, -3000, 4000, 3000}, {-100, -50, 100, 50}},
        // extreme coordinates do not overflow the sums
        {{0, 0, 2, 2},
         {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX},
         {INT32_MAX - 2, INT32_MAX - 2, INT32_MAX, INT32_MAX}},
    };
    Tools t;
    for (const auto& c : cases)
    {
        Rect moved = t.centerFrame(c.frame, c.reference);
        EXPECT_EQ(moved, c.expected) << c.frame.left << "," << c.frame.top << " over "
                                     << c.reference.left << "," << c.reference.top;
        EXPECT_EQ(moved.width(), c.frame.width());
        EXPECT_EQ(moved.height(), c.frame.height());
    }
}

struct ToolsArgs : ::testing::Test
{
    std::vector<std::string> saved = Tools::arguments();
    ~ToolsArgs() override { Tools::setArguments(saved); }
};

TEST_F(ToolsArgs, ArgAvailComparesWholeArgumentsByteForByte)
{
    const char* argv[] = {"./kt840crd", "-platform", "offscreen", "/Maint=granted", ""};
    Tools::setArguments(5, argv);
    Tools t;
    EXPECT_EQ(t.argAvail("./kt840crd"), 1); // the program path counts
    EXPECT_EQ(t.argAvail("/Maint=granted"), 1);
    EXPECT_EQ(t.argAvail("-platform"), 1);       // copied before a toolkit strips it
    EXPECT_EQ(t.argAvail("/maint=granted"), 0);  // case counts
    EXPECT_EQ(t.argAvail("/Maint"), 0);          // a prefix is no match
    EXPECT_EQ(t.argAvail("/Maint=granted "), 0); // no trimming
    EXPECT_EQ(t.argAvail(""), 1);                // there is an empty argument

    Tools::setArguments(std::vector<std::string>{"kt840crd"});
    EXPECT_EQ(t.argAvail(""), 0);
    Tools::setArguments(0, nullptr);
    EXPECT_EQ(t.argAvail("kt840crd"), 0);
}

TEST_F(ToolsArgs, ArgumentsAreACopy)
{
    char arg[] = "/Maint=granted";
    char* argv[] = {arg};
    Tools::setArguments(1, argv);
    arg[0] = 'X'; // what a toolkit might do to argv
    EXPECT_EQ(Tools().argAvail("/Maint=granted"), 1);
}

TEST(Tools, DesktopComesFromTheInstalledProvider)
{
    Tools t;
    EXPECT_EQ(t.desktop(), Rect{});
    Tools::setDesktopProvider([] { return Rect{0, 0, 1280, 1024}; });
    EXPECT_EQ(t.desktop(), (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(t.centerFrame({0, 0, 830, 520}, t.desktop()), (Rect{225, 252, 1055, 772}));
    Tools::setDesktopProvider({});
}

TEST(Tools, ReadyGoesThroughTheImplementationNotifier)
{
    Tools t;
    EventLog log(t.notifier());
    t.initializePart(); // notification never enabled: nothing
    EXPECT_TRUE(log.ids.empty());
    t.notifier().enableNotification();
    t.initializePart();
    EXPECT_EQ(log.ids, std::vector<std::string>{std::string(IVBMiscellaneousIds::readyId)});
}

} // namespace
