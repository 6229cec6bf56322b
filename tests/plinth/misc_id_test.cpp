/*
 * Checks CpuId, which reads processor identification leaves through a reader function, and
 * HardDiskId. GivenLeaves supplies fixed register values per leaf and records which leaves were
 * asked for. This shows that the constructor reads the leaves it needs at once. It also shows how
 * the vendor text, stepping, model, family, type, feature word and serial number come from those
 * leaves. One test compares against the real cpuid instruction on x86.
 */
#include <plinth/misc_id.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace
{
struct GivenLeaves
{
    // Register values per leaf in the order EAX, EBX, ECX, EDX, as the feature and serial number
    // checks bear out.
    std::map<uint32_t, CPUID_RES> leaves;
    std::vector<uint32_t> asked;

    CpuId::Reader reader()
    {
        // Captures this, so the GivenLeaves must outlive every use of the reader; a leaf not given
        // reads as all zeros.
        return [this](uint32_t leaf)
        {
            asked.push_back(leaf);
            return leaves.count(leaf) ? leaves[leaf] : CPUID_RES{0, 0, 0, 0};
        };
    }
};
} // namespace

TEST(CpuId, FromGivenLeaves)
{
    GivenLeaves g;
    // "GenuineIntel": EBX "Genu", EDX "ineI", ECX "ntel", low byte first.
    g.leaves[0] = {1, 0x756E6547, 0x6C65746E, 0x49656E69};
    g.leaves[1] = {0x683, 0, 0, 1u << 18 | 1};
    CpuId id(g.reader());
    // The constructor asks for leaf 0, which gives the highest leaf, and then leaf 1, and no more
    // when the highest is 1.
    EXPECT_EQ(g.asked, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(id.levels(), 2);
    EXPECT_EQ(id.maxLevel(), 1);
    EXPECT_STREQ(id.vendorId().text(), "GenuineIntel");
    // 0x683 splits into stepping 3 (bits 0-3), model 8 (bits 4-7), family 6 (bits 8-11) and type 0
    // (bits 12-13).
    EXPECT_EQ(id.stepping(), 3);
    EXPECT_EQ(id.model(), 8);
    EXPECT_EQ(id.family(), 6);
    EXPECT_EQ(id.type(), 0);
    // familyModel is the whole of leaf 1 EAX as eight upper-case hex digits.
    EXPECT_STREQ(id.familyModel().text(), "00000683");
    EXPECT_EQ(id.feature(), int(1u << 18 | 1));
    // Bit 18 of the feature word is the processor serial number flag, set here.
    EXPECT_TRUE(id.featurePsn());
    // Leaf 3 was not read because the highest leaf is 1, so the serial number text is empty.
    EXPECT_STREQ(id.serialNr().text(), "");
}

TEST(CpuId, LeafCountAndSerialNumber)
{
    struct Case
    {
        uint32_t max;
        int levels;
    };
    // levels is the highest leaf plus one, capped at 4: 0 gives 1, 2 gives 3, and 3, 20 or
    // 0xFFFFFFFF all give 4.
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{3, 4}, Case{20, 4}, Case{0xFFFFFFFF, 4}})
    {
        GivenLeaves g;
        g.leaves[0] = {c.max, 0, 0, 0};
        g.leaves[1] = {0x3123, 0, 0, 0};
        g.leaves[3] = {0, 0, 0xCAFEBABE, 0x12AB};
        CpuId id(g.reader());
        EXPECT_EQ(id.levels(), c.levels) << c.max;
        // Exactly levels leaves are read, so no leaf above the cap is asked for.
        EXPECT_EQ(g.asked.size(), size_t(c.levels));
        // When leaf 3 is read, the serial number is its EDX then its ECX, each as eight hex
        // digits, so 0x12AB becomes 000012AB.
        EXPECT_STREQ(id.serialNr().text(), c.levels == 4 ? "000012ABCAFEBABE" : "") << c.max;
    }
    GivenLeaves g;
    g.leaves[0] = {1, 0, 0, 0};
    // 0x3FFF sets all of bits 0-13, giving type 3 and family 15; bit 18 of the feature word is
    // clear.
    g.leaves[1] = {0x3FFF, 0, 0, 0};
    CpuId id(g.reader());
    EXPECT_EQ(id.type(), 3);
    EXPECT_EQ(id.family(), 15);
    EXPECT_FALSE(id.featurePsn());
}

TEST(CpuId, MachinesOwnProcessor)
{
    CpuId id;
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    EXPECT_EQ(id.maxLevel(), int(a));
    // The vendor text is EBX, EDX, ECX of leaf 0, in that order.
    const std::string vendor = std::string(reinterpret_cast<const char*>(&b), 4) +
                               std::string(reinterpret_cast<const char*>(&d), 4) +
                               std::string(reinterpret_cast<const char*>(&c), 4);
    EXPECT_EQ(std::string(id.vendorId().text()), vendor);
    __cpuid(1, a, b, c, d);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", a);
    EXPECT_STREQ(id.familyModel().text(), hex);
    EXPECT_EQ(id.feature(), int(d));
    // The real processor is expected to report at least leaf 3, which gives the capped 4 levels.
    EXPECT_EQ(id.levels(), 4);
#else
    EXPECT_GE(id.levels(), 1);
#endif
}

TEST(HardDiskId, SerialNumberTextIsEmpty)
{
    HardDiskId disk;
    // serialNr gives an empty text of length 0.
    EXPECT_STREQ(disk.serialNr().text(), "");
    EXPECT_EQ(disk.serialNr().length(), 0u);
}
