/*
 * Tests BitSelector, which keeps an AND mask and an OR mask, each with a text form, plus a use
 * flag and a bit flag for each of positions 0 to 7. The fixture enables notification and logs
 * signalled ids. setMasks sets both masks and then clears the log, so a test sees only the events
 * of the step under test. In the shown expectations, once val2Bits has run or a flag has been set,
 * use n is on when AND bit n is clear and bit n is on when OR bit n is clear.
 */
#include <model/BitSelector.hpp>

#include "fixtures/EventLog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Ids = std::vector<std::string>;

struct BitSelectorTest : ::testing::Test
{
    BitSelector b;
    EventLog log{b};
    BitSelectorTest() { b.enableNotification(); }

    void setMasks(int32_t andMask, int32_t orMask)
    {
        b.setAndMask(andMask).setOrMask(orMask);
        log.clear();
    }
    // The flags of positions 0 to 7 are collected as ints in position order, for comparison with a
    // whole vector.
    std::vector<int> uses() const
    {
        std::vector<int> v;
        for (int n = 0; n < 8; ++n)
            v.push_back(b.isUse(n));
        return v;
    }
    std::vector<int> bits() const
    {
        std::vector<int> v;
        for (int n = 0; n < 8; ++n)
            v.push_back(b.isBit(n));
        return v;
    }
};

TEST_F(BitSelectorTest, IdTextsAndANewPartAgreeingWithItsMasks)
{
    for (int n = 0; n < 8; ++n)
    {
        EXPECT_EQ(BitSelector::bitIds[n], "BitSelector::bit" + std::to_string(n));
        EXPECT_EQ(BitSelector::useIds[n], "BitSelector::use" + std::to_string(n));
    }
    EXPECT_EQ(BitSelector::andMaskTextId, "BitSelector::andMaskText");
    EXPECT_EQ(b.andMask(), 0);
    EXPECT_EQ(b.orMask(), 0);
    EXPECT_EQ(b.andMaskText(), "0x0");
    EXPECT_EQ(b.orMaskText(), "0x0");
    EXPECT_EQ(uses(), std::vector<int>(8, 0));
    EXPECT_EQ(bits(), std::vector<int>(8, 0));
}

// The editor's sequence with a mask equal to the start value: the texts
// already show it.
TEST_F(BitSelectorTest, EditorSequenceWithZeroMasksLeavesTextsRight)
{
    // Masks equal to the start value change nothing and leave the texts at "0x0". val2Bits still
    // turns all sixteen flags on, since neither mask has any bit set.
    b.setAndMask(0).setOrMask(0).val2Bits();
    EXPECT_EQ(b.andMaskText(), "0x0");
    EXPECT_EQ(b.andMask(), 0);
    EXPECT_EQ(b.orMask(), 0);
    EXPECT_EQ(uses(), std::vector<int>(8, 1));
    EXPECT_EQ(bits(), std::vector<int>(8, 1));
}

TEST_F(BitSelectorTest, MaskSetterSignalsTextThenMaskAndNothingForTheSameValue)
{
    b.setAndMask(0x3c);
    EXPECT_EQ(log.ids, (Ids{"BitSelector::andMaskText", "BitSelector::andMask"}));
    EXPECT_EQ(b.andMaskText(), "0x3c");
    log.clear();
    b.setAndMask(0x3c);
    EXPECT_TRUE(log.ids.empty());
    // Setting the text form alone leaves the numeric mask at 0 and signals only the text's id.
    b.setOrMaskText("junk"); // never parsed
    EXPECT_EQ(b.orMask(), 0);
    EXPECT_EQ(log.ids, Ids{"BitSelector::orMaskText"});
}

TEST_F(BitSelectorTest, UseOffWhileBitClearEventOrder)
{
    setMasks(0x00, 0x08);
    b.enableUse3(1); // stored use3 is 0 on a new part: make it true first
    b.enableBit3(0);
    // The masks are applied again, which clears the log, so only the events of enableUse3(0) are
    // checked below.
    setMasks(0x00, 0x08);
    ASSERT_EQ(b.isUse3(), 1);
    ASSERT_EQ(b.isBit3(), 0);
    b.enableUse3(0);
    // Turning use 3 off moves bit 3 from the OR mask (0x08) to the AND mask, and bit flag 3
    // becomes 1. Each mask signals its text before its value, and each mask's events come before
    // the flag tied to it.
    EXPECT_EQ(log.ids,
              (Ids{"BitSelector::andMaskText", "BitSelector::andMask", "BitSelector::use3",
                   "BitSelector::orMaskText", "BitSelector::orMask", "BitSelector::bit3"}));
    EXPECT_EQ(b.andMask(), 0x08);
    EXPECT_EQ(b.orMask(), 0x00);
}

TEST_F(BitSelectorTest, Val2BitsFromAllFalseWithFullAndMask)
{
    setMasks(0xff, 0x00);
    // A new part's use flags are already 0, which suits a full AND mask, so only the eight bit
    // flags change and signal, in position order.
    b.val2Bits();
    Ids expected;
    for (int n = 0; n < 8; ++n)
        expected.push_back("BitSelector::bit" + std::to_string(n));
    EXPECT_EQ(log.ids, expected);
    EXPECT_EQ(uses(), std::vector<int>(8, 0));
    EXPECT_EQ(bits(), std::vector<int>(8, 1));
    EXPECT_EQ(b.andMask(), 0xff);
    EXPECT_EQ(b.orMask(), 0x00);
}

TEST_F(BitSelectorTest, Val2BitsKeepsOrBitsOfUnusedPositions)
{
    // AND 0x0f leaves uses off at positions 0 to 3 and on at 4 to 7. OR 0x05 sets positions 0 and
    // 2, so bit flags 0 and 2 are 0 and every other bit flag is 1.
    setMasks(0x0f, 0x05);
    b.val2Bits();
    EXPECT_EQ(uses(), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(bits(), (std::vector<int>{0, 1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(b.andMask(), 0x0f);
    EXPECT_EQ(b.orMask(), 0x05);
    // Flags that agree already: a second run signals nothing.
    log.clear();
    b.val2Bits();
    EXPECT_TRUE(log.ids.empty());
}

TEST_F(BitSelectorTest, FlagRules)
{
    // With use 5 on, clearing bit 5 puts 0x20 into the OR mask and leaves the AND mask at 0.
    b.enableUse5(1).enableBit5(1).enableBit5(0);
    EXPECT_EQ(b.andMask(), 0x00);
    EXPECT_EQ(b.orMask(), 0x20);
    // Turning use 5 off moves 0x20 from the OR mask to the AND mask and turns bit flag 5 on.
    b.enableUse5(0);
    EXPECT_EQ(b.isBit5(), 1);
    EXPECT_EQ(b.andMask(), 0x20);
    EXPECT_EQ(b.orMask(), 0x00);

    log.clear();
    b.enableBit2(1);
    b.enableBit2(1);
    EXPECT_EQ(log.count(BitSelector::bit2Id), 1u);

    b.enableBit0(1);
    log.clear();
    // The flag stores the int it is given, so moving from 1 to 2 is a change and signals.
    b.enableBit0(2); // another true value counts as a change
    EXPECT_EQ(b.isBit0(), 2);
    EXPECT_EQ(log.ids, Ids{"BitSelector::bit0"});
}

TEST_F(BitSelectorTest, BitsAboveSevenStayAndShow)
{
    // Positions above 7 have no flags. Turning use 0 on clears only bit 0, taking the AND mask
    // from 0x1ff to 0x1fe, and OR bits 8 and 9 stay set.
    setMasks(0x1ff, 0x300);
    b.val2Bits();
    b.enableUse0(1);
    EXPECT_EQ(b.andMask(), 0x1fe);
    EXPECT_EQ(b.andMaskText(), "0x1fe");
    EXPECT_EQ(b.orMask() & 0x300, 0x300);
}

} // namespace
