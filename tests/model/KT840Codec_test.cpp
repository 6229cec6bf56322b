// New-card defaults, the configuration file and the card codec.
#include "CardSamples.hpp"
#include "fixtures/EventLog.hpp"
#include "fixtures/ScopedLocale.hpp"
#include "fixtures/TempDir.hpp"
#include "fuzz/CardFormat.hpp"
#include "fuzz/CardSnapshot.hpp"

#include <model/AdCtrl.hpp>
#include <model/CardDefaults.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/NameObject.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using M = KT840TypeLogic;

// Two lists of ids equal, or where they part: the first index that differs
// and a few items either side of it in each list (gtest's own print stops at
// 32 items and hides a late difference).
::testing::AssertionResult sameList(const char* seenExpr, const char* expectedExpr,
                                    const std::vector<std::string>& seen,
                                    const std::vector<std::string>& expected)
{
    if (seen == expected)
        return ::testing::AssertionSuccess();
    // The four-iterator std::mismatch stops at the end of the shorter list. So when one list is a
    // prefix of the other, at is the shorter size: with 5 seen items equal to the first 5 of 7
    // expected, at is 5.
    const auto at = static_cast<std::size_t>(
        std::mismatch(seen.begin(), seen.end(), expected.begin(), expected.end()).first -
        seen.begin());
    // Prints a window from three items before at to three after, clipped to the list. For at = 10
    // it shows indices 7 to 13, and for at = 1 it shows 0 to 4.
    auto around = [at](const std::vector<std::string>& list)
    {
        std::ostringstream s;
        const std::size_t from = at < 3 ? 0 : at - 3;
        for (std::size_t i = from; i < std::min(list.size(), at + 4); ++i)
            s << "\n    [" << i << "]" << (i == at ? " > " : "   ") << list[i];
        // The list ran out at or before the first difference, so a marker row shows where it
        // ended.
        if (at >= list.size())
            s << "\n    [" << at << "] > (end)";
        return s.str();
    };
    return ::testing::AssertionFailure()
           << seenExpr << " (" << seen.size() << " items) and " << expectedExpr << " ("
           << expected.size() << " items) differ first at index " << at << ":\n  " << seenExpr
           << around(seen) << "\n  " << expectedExpr << around(expected);
}

// A model with its AdCtrl part in a temporary current folder.
class Codec : public ::testing::Test
{
protected:
    // here is built from dir.path(), which only works because fields are initialised in
    // declaration order and dir is declared before here.
    Codec() : here(dir.path())
    {
        m.enableNotification();
        ad.enableNotification();
        m.initializePart();
        // m is declared after ad, so it is destroyed first and never holds a pointer to a
        // destroyed AdCtrl.
        m.setAdCtrl(&ad);
    }
    // The configuration text goes into the temporary folder under the file name the model reads
    // during init.
    void writeConfig(const std::string& text) { dir.write("Kt840cfg.dll", text); }
    // Decodes `image` as if it had been read.
    void decode(const CardImage& image)
    {
        // Exactly 2048 bytes of the sealed image are written. Setting the read file is what makes
        // the model decode the card, and the tests below check attributes right after this call.
        dir.write("card.crd",
                  std::string(reinterpret_cast<const char*>(samples::sealed(image).data()), 2048));
        m.setReadFile(dir.file("card.crd"));
    }

    fixtures::TempDir dir;
    fixtures::CurrentDir here;
    AdCtrl ad;
    KT840TypeLogic m;
};

// The image of a new card without a configuration file, as the encoder
// writes it.
CardImage newCardImage()
{
    // Each offset matches a key of kKeys below. For example, 2 is port_count, 28 is cal_pw, 30 is
    // Pos360 of axis 1, 52 is Pos90 of axis 2, and 82 to 88 are the mast centimetre positions.
    CardImage c;
    c.put16(0, 499);
    c.put16(2, 4);
    c.put16(4, 2);
    c.put16(6, 1);
    c.put16(8, 2);
    c.put16(10, 1);
    // Before encoding, the records hold 0x30E2 here (checked in the first test), so the built-in
    // image differs from the defaults at this word only by 0x0200.
    c.put32(12, 0x30E2 | 0x0200); // the encoder adds "ant2 off"
    // 5827 is the calibration password the last test ties to the build setting.
    c.put16(28, 5827);
    c.put16(30, 2748);
    c.put16(52, 2048);
    c.put16(82, 1000);
    c.put16(84, 300);
    c.put16(86, 250);
    c.put16(88, 200);
    // Per port, the antenna count is at 120, 122, 124 and 126. Only the four slots below that
    // count get a mask word, a long name of up to 16 characters and a short name of up to 6
    // characters 17 bytes further on. The two-character title sits at 320 plus 3 per port.
    for (int p = 1; p <= 4; ++p)
    {
        c.put16(120 + 2 * std::size_t(p - 1), 4);
        for (int nr = 0; nr < 4; ++nr)
        {
            c.put16(128 + 2 * samples::maskIndex(p, nr), 0xFFFF);
            c.putText(samples::nameSlot(p, nr), 16, std::to_string(nr + 1));
            c.putText(samples::nameSlot(p, nr) + 17, 6, std::to_string(nr + 1));
        }
        c.putText(320 + 3 * std::size_t(p - 1), 2, "A" + std::to_string(p));
    }
    // Each axis takes 22 bytes from 356: ten 16-bit control values, then the left/right or up/down
    // delay word. So axis 2 starts at 378 (its smd in kKeys), and the delays fall at 376, 398 and
    // 420.
    const uint16_t control[10] = {90, 10, 30, 15, 15, 3, 0, 0, 2000, 100};
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 10; ++i)
            c.put16(356 + 22 * std::size_t(axis) + 2 * std::size_t(i), control[i]);
    c.put16(376, 500);
    c.put16(398, 500);
    c.put16(420, 500);
    // Both I2C clock bytes are 24, which the model shows in hex as "18".
    c.putU8(444, 24);
    c.putU8(445, 24);
    c.put16(446, 250);
    c.put16(448, 100);
    samples::putFixedWords(c);
    return c;
}

// Lists every differing byte offset over the whole image. An empty result means equal images, and
// a failure prints only the offsets instead of two full images.
std::vector<std::size_t> differences(const CardImage& a, const CardImage& b)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < CardImage::size(); ++i)
        if (a.data()[i] != b.data()[i])
            out.push_back(i);
    return out;
}

TEST_F(Codec, NewCardWithoutConfigurationFileEncodesToTheBuiltInImage)
{
    EventLog events(m);
    // There is no configuration file in the folder, so init works from the built-in defaults and
    // must signal ready and finished once each without going busy.
    m.init();
    EXPECT_EQ(events.count(M::ioReadyId), 1u);
    EXPECT_EQ(events.count(M::ioFinishedId), 1u);
    EXPECT_EQ(events.count(M::ioBusyId), 0u);
    // With no com_port key, the port name falls back to "com1".
    EXPECT_EQ(m.comPort(), "com1");
    EXPECT_EQ(m.records().getU32(12), 0x30E2u); // the defaults' own flag word

    // The attributes the decode gave.
    EXPECT_EQ(m.portCount(), 4);
    EXPECT_TRUE(m.isAxis1Used() && m.isAxis2Used() && !m.isAxis3Used());
    EXPECT_TRUE(m.isAxis1DC() && !m.isAxis1AC() && m.isAxis2AC() && !m.isAxis2DC());
    EXPECT_TRUE(m.isAxisI2cLocal() && !m.isAxisI2cRemote());
    EXPECT_EQ(m.antTitle3(), "A3");
    EXPECT_EQ(m.antAdr1l(), "0");
    EXPECT_EQ(ad.i2c_clk1(), "18");
    EXPECT_EQ(ad.cal_pw(), 5827);
    for (int p = 1; p <= 4; ++p)
    {
        // The base list holds twelve entries numbered 0 to 11 named "1" to "12", although the
        // image names only four slots. The entries past the count therefore come from the
        // defaults, not from the card.
        ASSERT_EQ(m.baseAntList(p)->size(), 12u);
        for (int i = 0; i < 12; ++i)
        {
            const NameObject& e = *(*m.baseAntList(p))[std::size_t(i)];
            EXPECT_EQ(e.nr(), i);
            EXPECT_EQ(e.longName(), std::to_string(i + 1));
            EXPECT_EQ(e.shortName(), std::to_string(i + 1));
            EXPECT_EQ(e.andMask1(), 0xff);
            EXPECT_EQ(e.andMask2(), 0xff);
            EXPECT_EQ(e.orMask1(), 0);
            EXPECT_EQ(e.orMask2(), 0);
        }
        // The shown list is cut to the card's count of 4.
        ASSERT_EQ(m.antList(p)->size(), 4u);
        EXPECT_EQ((*m.antList(p))[3]->shortName(), "4");
    }

    // The encoded image must equal the built-in one byte for byte. A second encode must then
    // change nothing, so encoding depends only on the attributes and not on the previous image.
    m.encodeImage();
    EXPECT_EQ(differences(m.records(), newCardImage()), std::vector<std::size_t>{});
    const CardImage once = m.records();
    m.encodeImage();
    EXPECT_EQ(m.records(), once);
}

// Every key the reader knows, with its field.
struct Key
{
    const char* section;
    const char* key;
    const char* value;
    std::size_t offset;
    // For 32 the field is a float. The expected value is a double so that 8-bit, 16-bit and float
    // fields compare the same way.
    int width; // 8, 16 or 32 (float)
    double expected;
    bool survivesCodec; // false where the encoder writes values of its own
};

// Values show the reader's conversions. An 8-bit field keeps the low byte, so "300" gives 44. Hex
// fields read hex with or without 0x, as with "4e" and "1c" for 28. I2C_16Bit gives 1 for any
// non-zero value, as with 5 and -3. "mot" 70000 keeps its low 16 bits, 4464. "abc" gives 0.
// "-3.25e1xyz" reads its leading number, -32.5. " +77" allows a space and a sign. pw840 "1" stores
// 0. Each port's I2C block is 6 bytes from 332.
const Key kKeys[] = {
    {"Port1Cfg", "I2C_Cha_l", "17", 332, 8, 17, true},
    {"Port1Cfg", "I2C_Cha_h", "300", 333, 8, 300 & 0xFF, true},
    {"Port1Cfg", "I2C_Adr_l", "4e", 334, 8, 0x4E, true},
    {"Port1Cfg", "I2C_Adr_h", "0x21", 335, 8, 0x21, true},
    {"Port1Cfg", "I2C_16Bit", "5", 336, 16, 1, true},
    {"Port3Cfg", "I2C_Cha_h", "9", 345, 8, 9, true},
    {"Port4Cfg", "I2C_Adr_l", "7F", 352, 8, 0x7F, true},
    {"Port4Cfg", "I2C_16Bit", "-3", 354, 16, 1, true},
    {"CalibrationAxis1", "Pos0", "-5", 32, 16, -5, true},
    {"CalibrationAxis1", "Pos360", "2700", 30, 16, 2700, true},
    // beyond the float range: the largest float of the sign
    {"CalibrationAxis1", "PosPark", "-1e39", 34, 32, std::numeric_limits<float>::lowest(), true},
    {"CalibrationAxis2", "Pos0", "7", 54, 16, 7, true},
    {"CalibrationAxis2", "Pos90", "1024", 52, 16, 1024, true},
    {"CalibrationAxis2", "PosPark", "-3.25e1xyz", 56, 32, -32.5, true},
    {"CalibrationAxis3", "PosMin", "11", 76, 16, 11, true},
    {"CalibrationAxis3", "PosMax", "900", 74, 16, 900, true},
    {"CalibrationAxis3", "PosMinCM", "210", 88, 16, 210, true},
    {"CalibrationAxis3", "PosMaxCM", "1100", 82, 16, 1100, true},
    {"CalibrationAxis3", "PosMonCM", "310", 84, 16, 310, true},
    {"CalibrationAxis3", "PosWMiCM", "260", 86, 16, 260, true},
    {"ControlAxis1", "smd", "101", 356, 16, 101, true},
    {"ControlAxis1", "mhd", "102", 358, 16, 102, true},
    {"ControlAxis1", "nd", "103", 360, 16, 103, true},
    {"ControlAxis1", "sd", "104", 362, 16, 104, true},
    {"ControlAxis1", "ss", "105", 364, 16, 105, true},
    {"ControlAxis1", "od", "106", 366, 16, 106, true},
    {"ControlAxis1", "ors", "107", 368, 16, 107, true},
    {"ControlAxis1", "ols", "108", 370, 16, 108, true},
    {"ControlAxis1", "mot", "70000", 372, 16, int16_t(70000 & 0xFFFF), true},
    {"ControlAxis1", "mmhl", "110", 374, 16, 110, true},
    {"ControlAxis2", "smd", "201", 378, 16, 201, true},
    {"ControlAxis2", "mhd", "202", 380, 16, 202, true},
    {"ControlAxis2", "nd", "203", 382, 16, 203, true},
    {"ControlAxis2", "sd", "204", 384, 16, 204, true},
    {"ControlAxis2", "ss", "205", 386, 16, 205, true},
    {"ControlAxis2", "od", "206", 388, 16, 206, true},
    {"ControlAxis2", "ors", "207", 390, 16, 207, true},
    {"ControlAxis2", "ols", "208", 392, 16, 208, true},
    {"ControlAxis2", "mot", "209", 394, 16, 209, true},
    {"ControlAxis2", "mmhl", "abc", 396, 16, 0, true},
    {"Config", "pw840", "1", 10, 16, 0, true},
    {"Config", "port_count", "3", 2, 16, 3, true},
    {"Config", "cal_pw", "1234", 28, 16, 1234, true},
    {"Config", "i2c_cfg1_8584_clock", "1c", 444, 8, 28, true},
    {"Config", "i2c_cfg2_8584_clock", "0x2A", 445, 8, 42, true},
    {"Config", "lcd_update_freq", "333", 446, 16, 333, true},
    {"Config", "crd_eject_delay", " +77", 448, 16, 77, true},
    {"Config", "rot_azim_left_right_delay", "501", 376, 16, 501, true},
    {"Config", "rot_pola_left_right_delay", "502", 398, 16, 502, true},
    {"Config", "rot_mast_up_down_delay", "503", 420, 16, 503, true},
    {"Config", "i2c_max_put_tries", "9", 450, 16, 9, false},
    {"Config", "i2c_failed_put_delay", "8", 452, 16, 8, false},
    {"Config", "poll_sleep_time", "7", 454, 16, 7, false},
    {"Config", "poll_work_time", "6", 456, 16, 6, false},
};

// 16-bit fields read as signed, so a Pos0 of -5 compares as -5 rather than 65531.
double fieldValue(const CardImage& c, std::size_t offset, int width)
{
    return width == 8    ? double(c.getU8(offset))
           : width == 16 ? double(c.getS16(offset))
                         : double(c.getF32(offset));
}

// kKeys is grouped by section, so a header is emitted only when the section changes and each
// section appears once.
TEST_F(Codec, EveryKeyOfTheConfigurationFileReachesItsFieldAndSurvivesTheCodec)
{
    std::string text;
    std::string section;
    for (const Key& k : kKeys)
    {
        if (section != k.section)
            text += std::string("[") + k.section + "]\n";
        section = k.section;
        text += std::string(k.key) + "=" + k.value + "\n";
    }
    text += "com_port=/dev/ttyKT\n"; // in [Config]
    text += "[AntTitle]\nTitle1=Antenna\nTitle2=X\n";
    // The lowercase "longname2" key is still read, as the "Beam" check shows. LongName12 names
    // slot 11, which lies beyond the port's count.
    text += "[AntNamesPort2]\nLongName1=A name of more than sixteen\nShortName1=Shorty7\n"
            "AndMask1l=0x0f\nAndMask1h=0xf0\nOrMask1l=1\nOrMask1h=2\nlongname2=Beam\n"
            "LongName12=Twelfth antenna name\n";
    writeConfig(text);
    m.init();

    const CardImage defaults = m.records();
    for (const Key& k : kKeys)
    {
        SCOPED_TRACE(std::string(k.section) + "/" + k.key);
        EXPECT_EQ(fieldValue(defaults, k.offset, k.width), k.expected);
    }
    EXPECT_EQ(defaults.getU32(12), 0x30E2u); // until the card is encoded
    EXPECT_EQ(m.comPort(), "/dev/ttyKT");
    // Title1 "Antenna" is cut to the two characters of its 3-byte slot. Title3 keeps its built-in
    // "A3".
    EXPECT_EQ(defaults.getText(320, 3), "An");
    EXPECT_EQ(defaults.getU8(324), 0); // "X" and a zero byte
    EXPECT_EQ(defaults.getText(323, 3), "X");
    EXPECT_EQ(defaults.getText(326, 3), "A3");
    // A long name is cut to 16 characters and a short name to 6, so "Shorty7" becomes "Shorty".
    EXPECT_EQ(defaults.getText(samples::nameSlot(2, 0), 17), "A name of more t");
    EXPECT_EQ(defaults.getText(samples::nameSlot(2, 0) + 17, 7), "Shorty");
    // The low and high mask keys make one word: AndMask1l 0x0f and AndMask1h 0xf0 give 0xF00F, and
    // OrMask1l 1 and OrMask1h 2 give 0x0201 in the block at 224.
    EXPECT_EQ(defaults.getU16(128 + 2 * samples::maskIndex(2, 0)), 0xF00Fu);
    EXPECT_EQ(defaults.getU16(224 + 2 * samples::maskIndex(2, 0)), 0x0201u);
    EXPECT_EQ(defaults.getText(samples::nameSlot(2, 1), 17), "Beam");
    EXPECT_EQ(defaults.getText(samples::nameSlot(2, 11), 17), ""); // beyond the count

    // The base lists keep full names beyond the count; the decode merged the
    // cut names of the first four back.
    EXPECT_EQ((*m.baseAntList2())[11]->longName(), "Twelfth antenna name");
    EXPECT_EQ((*m.baseAntList2())[0]->longName(), "A name of more t");
    EXPECT_EQ((*m.antList2())[0]->andMask2(), 0xf0);
    // pw840=1 stored 0 at offset 10, which decodes as remote I2C.
    EXPECT_TRUE(m.isAxisI2cRemote());
    EXPECT_EQ(m.antAdr1l(), "4e");
    EXPECT_EQ(m.calRot2Park(), -32.5f);

    // Decode and encode give the same fields back.
    m.encodeImage();
    const CardImage encoded = m.records();
    for (const Key& k : kKeys)
    {
        SCOPED_TRACE(std::string(k.section) + "/" + k.key);
        if (k.survivesCodec)
            EXPECT_EQ(fieldValue(encoded, k.offset, k.width), k.expected);
        else
            EXPECT_NE(fieldValue(encoded, k.offset, k.width), k.expected);
    }
    // The encoder rebuilds the flag word from the decoded attributes instead of copying 0x30E2.
    // Here that gives 0x32D2.
    EXPECT_EQ(encoded.getU32(12), 0x0010u | 0x0200 | 0x0042 | 0x1000 | 0x0082 | 0x2000);
    EXPECT_EQ(encoded.getText(323, 3), "X "); // padded to two characters
    // Names and masks of the first four slots of each port come back unchanged after encoding.
    for (int p = 1; p <= 4; ++p)
        for (int nr = 0; nr < 4; ++nr)
        {
            EXPECT_EQ(encoded.getText(samples::nameSlot(p, nr), 24),
                      defaults.getText(samples::nameSlot(p, nr), 24));
            EXPECT_EQ(encoded.getU16(128 + 2 * samples::maskIndex(p, nr)),
                      defaults.getU16(128 + 2 * samples::maskIndex(p, nr)));
        }

    // And a second round is stable to the byte.
    decode(encoded);
    m.encodeImage();
    EXPECT_EQ(differences(m.records(), encoded), std::vector<std::size_t>{});
}

// Every field of the record that has a built-in value can be given by the
// configuration file, as a key of kKeys (which the test above reads through
// the file), but for those the file never gives.
TEST_F(Codec, EveryBuiltInValueHasItsFileKey)
{
    struct Span
    {
        std::size_t from, to; // bytes from to to - 1
    };
    const Span withoutKey[] = {
        {4, 10},    // used axes, axis drives (10 is "pw840")
        {12, 16},   // the flag word
        {50, 52},   // calibrated flags
        {72, 74},   //
        {94, 96},   //
        {120, 128}, // antenna counts
        {320, 332}, // titles: the keys "Title1" to "Title4", read above
        {400, 420}, // control 3: no section
    };
    std::set<std::size_t> written;
    // Two fills with different bits catch every byte the defaults write, even one whose default
    // happens to equal one of the fills.
    for (const uint8_t fill : {0xA5, 0x5A})
    {
        CardImage filled;
        // Only the first 499 bytes are checked, the record length the image stores at offset 0.
        std::fill_n(filled.data(), 499, fill);
        const CardImage defaults = card::withCardDefaults(filled, nullptr, {});
        for (std::size_t i = 0; i < 499; ++i)
            if (defaults.data()[i] != fill)
                written.insert(i);
    }
    for (const std::size_t i : written)
    {
        // A 32-bit key spans width / 8 = 4 bytes, so each byte of a float field counts as keyed.
        const bool keyed =
            std::any_of(std::begin(kKeys), std::end(kKeys),
                        [i](const Key& k) { return i >= k.offset && i < k.offset + k.width / 8; });
        const bool none = std::any_of(std::begin(withoutKey), std::end(withoutKey),
                                      [i](const Span& s) { return i >= s.from && i < s.to; });
        EXPECT_TRUE(keyed || none) << "byte " << i << " has a built-in value and no file key";
    }
}

// The card oracle of the fuzz harnesses checks every attribute at its own
// table's offsets (fuzz/CardFormat.hpp): each byte of the configuration
// record that a decode reads into an attribute is a field of that table,
// for that attribute.
TEST_F(Codec, TheCardOracleHasARowForEveryFieldTheDecodeReads)
{
    m.init();
    // Attributes that follow another one, which has its row.
    const std::set<std::string> follow = {"axis1DC",      "axis2DC",      "axisI2cLocal",
                                          "axis1Enabled", "axis2Enabled", "axis3Enabled"};
    // The flag word is 32 bits wide, so a flagBit row covers all four of its bytes, and a text row
    // covers its own length.
    const auto width = [](const fuzz::format::Field& f) -> std::size_t
    {
        using As = fuzz::format::As;
        switch (f.as)
        {
        case As::u8:
        case As::hex8:
            return 1;
        case As::f32:
        case As::flagBit:
            return 4;
        case As::text:
            return f.arg;
        default:
            return 2;
        }
    };
    const std::vector<fuzz::format::Field> fields = fuzz::format::attributeFields();
    CardImage base;
    samples::putFixedWords(base);
    // A card with only the fixed words is the baseline. Each probe below changes one byte of it.
    decode(base);
    const fuzz::Snapshot before = fuzz::snapshot(m);
    // Each byte from 2 to 496 is set to two values with different bits. A change one value leaves
    // invisible in an attribute can then still show with the other.
    for (std::size_t offset = 2; offset < 497; ++offset)
        for (const uint8_t value : {0x02, 0xFF})
        {
            CardImage c = base;
            c.putU8(offset, value);
            decode(c);
            const fuzz::Snapshot after = fuzz::snapshot(m);
            // Only port-independent attributes (port 0) are checked, and only up to the shorter
            // snapshot.
            for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
            {
                const fuzz::Item& item = after[i];
                if (item.port != 0 || item == before[i] || follow.count(item.name))
                    continue;
                const bool known = std::any_of(fields.begin(), fields.end(),
                                               [&](const fuzz::format::Field& f) {
                                                   return f.attribute == item.name &&
                                                          offset >= f.offset &&
                                                          offset < f.offset + width(f);
                                               });
                EXPECT_TRUE(known) << item.name << " read from byte " << offset
                                   << ", which the oracle's table does not give it";
            }
        }
}

// A number wider than its field keeps its lower bits, whatever its size; a
// flag is set by any number but 0, even one whose lower bits are all 0.
TEST_F(Codec, ConfigurationNumbersBeyond32BitsAreCutToTheirField)
{
    writeConfig("[Config]\nport_count=4294967297\ncal_pw=100000000000000000000\n"
                "pw840=4294967296\n"
                "[CalibrationAxis1]\nPos0=-4294967291\n"
                "[Port1Cfg]\nI2C_Cha_l=4294967553\nI2C_16Bit=4294967296\n");
    m.init();
    const CardImage r = m.records();
    // 4294967297 is 2^32 + 1 and keeps 1. 10^20 is a multiple of 2^20, so its low 16 bits are 0.
    // 2^32 stored as pw840 gives 0. -4294967291 is 5 - 2^32 and keeps 5.
    EXPECT_EQ(r.getS16(2), 1);
    EXPECT_EQ(r.getS16(28), 0);
    EXPECT_EQ(r.getS16(10), 0); // remote
    EXPECT_EQ(r.getS16(32), 5);
    // 4294967553 is 2^32 + 257, whose low byte is 1. I2C_16Bit=2^32 is still a flag, so it gives 1
    // although its low bits are 0.
    EXPECT_EQ(r.getU8(332), 1);
    EXPECT_EQ(r.getS16(336), 1);
}

// A comma-decimal locale must not change how the file's numbers are read.
TEST_F(Codec, NumbersOfTheConfigurationFileIgnoreACommaLocale)
{
    fixtures::ScopedLocale comma(LC_ALL);
    // The test is skipped, not failed, where no comma-decimal locale is installed.
    if (!comma.active())
        GTEST_SKIP() << comma.missing();
    writeConfig("[CalibrationAxis1]\nPosPark=12.5\n[CalibrationAxis2]\nPosPark=-3.25e1\n"
                "[Config]\ncrd_eject_delay= +77\ni2c_cfg1_8584_clock=1c\n");
    m.init();
    const CardImage defaults = m.records();
    EXPECT_EQ(defaults.getF32(34), 12.5f);
    EXPECT_EQ(defaults.getF32(56), -32.5f);
    EXPECT_EQ(defaults.getS16(448), 77);
    EXPECT_EQ(defaults.getU8(444), 0x1C);
    EXPECT_EQ(m.calRot1Park(), 12.5f);
}

TEST_F(Codec, DecodeSignalsInTheOrderOfTheCodec)
{
    // No init: no base lists, every value at its construction state, so
    // every setter of the decode signals.
    EventLog events(m);
    ad.addObserverForAll(events);
    // axis2AC appears twice in the expected order, so the decode sets it twice on a fresh model.
    const std::string T = "KT840TypeLogic::", A = "AdCtrl::";
    std::vector<std::string> expected = {T + "portCount",    T + "axis1Used",    T + "axis2Enabled",
                                         T + "axis3Enabled", T + "axis2Used",    T + "axis3Used",
                                         T + "axis1AC",      T + "axis2AC",      T + "axis2DC",
                                         T + "axis2AC",      T + "axisI2cRemote"};
    for (int p = 1; p <= 4; ++p)
        expected.insert(expected.end(),
                        {T + "antList" + std::to_string(p), T + "antCount" + std::to_string(p)});
    for (int p = 1; p <= 4; ++p)
        expected.push_back(T + "antList" + std::to_string(p));
    for (int p = 1; p <= 4; ++p)
        expected.push_back(T + "antTitle" + std::to_string(p));
    for (int p = 1; p <= 4; ++p)
    {
        const std::string n = std::to_string(p);
        expected.insert(expected.end(),
                        {T + "antCh" + n + "l", T + "antCh" + n + "h", T + "antAdr" + n + "l",
                         T + "antAdr" + n + "h", T + "ant2Byte" + n});
    }
    expected.insert(expected.end(),
                    {T + "calRot1Pos0", T + "calRot1Pos360", T + "calRot1Park",
                     T + "calRot1Calibrated", T + "calRot2Pos0", T + "calRot2Pos360",
                     T + "calRot2Park", T + "calRot2Calibrated", T + "calRot3Pos0",
                     T + "calRot3Pos360", A + "mas_MaxCM", A + "mas_MinCM", A + "mas_MonCM",
                     A + "mas_WMiCM", T + "calRot3Calibrated"});
    for (int axis = 1; axis <= 3; ++axis)
        for (const char* c : {"smd", "mhd", "nd", "sd", "ss", "od", "ors", "ols", "mot", "mmhl"})
            expected.push_back(A + c + std::to_string(axis));
    expected.insert(expected.end(), {A + "cal_pw", A + "i2c_clk1", A + "i2c_clk2", A + "crd_delay",
                                     A + "lcd_time", A + "azi_lr", A + "pol_lr", A + "mas_lr"});
    // Every field of the card oracle's table is among them: the distinct
    // card gives each a value of its own.
    for (const fuzz::format::Field& f : fuzz::format::attributeFields())
    {
        // Attributes prefixed "ad." belong to AdCtrl and are matched under its id prefix.
        const std::string id =
            f.attribute.starts_with("ad.") ? A + f.attribute.substr(3) : T + f.attribute;
        EXPECT_NE(std::find(expected.begin(), expected.end(), id), expected.end()) << id;
    }
    events.clear();

    decode(samples::distinctCard());
    std::vector<std::string> seen = events.ids;
    // The read file's own signal is dropped, so only decoded attributes are compared.
    std::erase(seen, T + "readFile");
    // sameList reports the first differing index with its neighbours, because a late difference in
    // this long list would otherwise be hidden.
    EXPECT_PRED_FORMAT2(sameList, seen, expected);

    // The values themselves.
    EXPECT_EQ(m.portCount(), 3);
    EXPECT_EQ(m.antCount4(), 5);
    ASSERT_EQ(m.antList4()->size(), 5u);
    const NameObject& e = *(*m.antList4())[4];
    EXPECT_EQ(e.nr(), 4);
    EXPECT_EQ(e.longName(), "Long 4.4");
    EXPECT_EQ(e.shortName(), "S4.4");
    EXPECT_EQ(e.andMask1(), 0x44);
    EXPECT_EQ(e.andMask2(), 0xF0);
    EXPECT_EQ(e.orMask1(), 5);
    EXPECT_EQ(e.orMask2(), 4);
    EXPECT_EQ(m.antAdr2h(), "a2");
    EXPECT_EQ(m.antCh3h(), 23);
    EXPECT_EQ(m.calRot1Pos0(), -12);
    EXPECT_EQ(m.calRot1Park(), 12.5f);
    EXPECT_EQ(ad.i2c_clk2(), "ff");
    EXPECT_EQ(ad.mmhl3(), 310);
    EXPECT_EQ(ad.mas_lr(), 603);

    // The same card again signals only the leading sides of the pairs and
    // the new lists.
    events.clear();
    decode(samples::distinctCard());
    std::vector<std::string> again = events.ids;
    // Each decode builds new lists, so their signals repeat and are removed before comparing.
    std::erase(again, T + "antList1");
    std::erase(again, T + "antList2");
    std::erase(again, T + "antList3");
    std::erase(again, T + "antList4");
    EXPECT_EQ(again, (std::vector<std::string>{T + "axis1AC", T + "axis2AC", T + "axisI2cRemote"}));
}

// Counts outside 0 to 12 and texts without their zero bytes.
TEST_F(Codec, HostileCountsAndTextsStayInsideTheirFieldsAndRoundTrip)
{
    m.init();
    CardImage c = samples::distinctCard();
    // 0xFFFF is read back as the signed count -1, and 0x7FFF as 32767.
    c.put16(120, 13);
    c.put16(122, uint16_t(-1));
    c.put16(124, 0);
    c.put16(126, 0x7FFF);
    // Every name byte of every slot, titles and their zero bytes: letters.
    for (std::size_t i = 770; i < 1922; ++i)
        c.putU8(i, uint8_t('a' + i % 26));
    for (std::size_t i = 320; i < 332; ++i)
        c.putU8(i, 'T');
    decode(c);

    EXPECT_EQ(m.antCount1(), 13);
    EXPECT_EQ(m.antCount2(), -1);
    EXPECT_EQ(m.antCount4(), 0x7FFF);
    // Lists are clipped to twelve entries, and a count of 0 or -1 gives an empty list.
    EXPECT_EQ(m.antList1()->size(), 12u);
    EXPECT_TRUE(m.antList2()->empty());
    EXPECT_TRUE(m.antList3()->empty());
    EXPECT_EQ(m.antList4()->size(), 12u);
    EXPECT_EQ(m.antTitle1(), "TT");
    for (const AntEntryPtr& e : *m.antList1())
    {
        // Without zero bytes, a name is still cut to its field: 16 characters long and 6 short.
        EXPECT_EQ(e->longName().size(), 16u);
        EXPECT_EQ(e->shortName().size(), 6u);
    }
    EXPECT_EQ((*m.antList1())[0]->longName(), c.getText(770, 16));

    m.encodeImage();
    const CardImage e = m.records();
    // Counts are written back exactly as decoded, out-of-range ones included.
    EXPECT_EQ(e.getS16(120), 13);
    EXPECT_EQ(e.getS16(122), -1);
    EXPECT_EQ(e.getS16(124), 0);
    EXPECT_EQ(e.getS16(126), 0x7FFF);
    for (int nr = 0; nr < 12; ++nr)
    {
        EXPECT_EQ(e.getText(samples::nameSlot(1, nr), 16), c.getText(samples::nameSlot(1, nr), 16));
        // The encoder puts the zero bytes back after the 16-character long name and after the
        // short name.
        EXPECT_EQ(e.getU8(samples::nameSlot(1, nr) + 16), 0);
        EXPECT_EQ(e.getU8(samples::nameSlot(1, nr) + 23), 0);
        EXPECT_EQ(e.getText(samples::nameSlot(2, nr), 24), ""); // count -1: nothing
    }
    // The title of port 1 gets its terminating zero back after its two characters.
    EXPECT_EQ(e.getU8(322), 0);
    EXPECT_EQ(e.getU16(1927), 1);
    // Bytes between the records and after them stay zero.
    for (std::size_t i = 499; i < 768; ++i)
        ASSERT_EQ(e.getU8(i), 0) << i;
    for (std::size_t i = 1931; i < 2048; ++i)
        ASSERT_EQ(e.getU8(i), 0) << i;

    // A round through a card file keeps everything.
    decode(e);
    m.encodeImage();
    EXPECT_EQ(differences(m.records(), e), std::vector<std::size_t>{});
}

TEST_F(Codec, EncoderWritesOnlySlotsBelowTheCountAndOnlySlots0To11)
{
    m.init();
    // The count, not the length of the shown list, limits which slots the encoder writes.
    m.setAntCount1(2);
    // A shown list of three entries for a count of 2: slot 2 stays zero.
    auto three = std::make_shared<AntList>(*m.makeAntList(3, m.baseAntList1()));
    m.setAntList1(three);
    // A list that numbers entries outside the slots.
    auto odd = std::make_shared<AntList>(*m.makeAntList(3, m.baseAntList2()));
    (*odd)[0]->setNr(-4);
    (*odd)[1]->setNr(12);
    (*odd)[2]->setLongName("kept");
    m.setAntCount2(13);
    m.setAntList2(odd);

    m.encodeImage();
    const CardImage e = m.records();
    EXPECT_EQ(e.getText(samples::nameSlot(1, 1), 16), "2");
    EXPECT_EQ(e.getText(samples::nameSlot(1, 2), 24), "");
    EXPECT_EQ(e.getU16(128 + 2 * samples::maskIndex(1, 2)), 0);
    EXPECT_EQ(e.getText(samples::nameSlot(2, 2), 16), "kept");
    // Slot 0 of port 2 stays empty because its entry was renumbered to -4.
    EXPECT_EQ(e.getText(samples::nameSlot(2, 0), 24), "");
    EXPECT_EQ(e.getText(samples::nameSlot(3, 0), 16),
              "1"); // slot 12 of port 2 is not slot 0 of port 3
}

TEST_F(Codec, FieldConversionsOfTheEncoder)
{
    m.init();
    (*m.antList1())[0]->setLongName("twenty characters..");
    m.setAntAdr1l("4e");
    m.setAntAdr1h("0x4F");
    m.setAntTitle1("X");
    m.setPortCount(0);
    m.setAntCh2l(0x1FF);
    m.setCalRot1Pos0(-2);
    ad.setI2c_clk1("zz");
    m.encodeImage();
    const CardImage e = m.records();
    // The 19-character long name is cut to 16.
    EXPECT_EQ(e.getText(samples::nameSlot(1, 0), 17), "twenty character");
    // Address texts are read as hex with or without 0x.
    EXPECT_EQ(e.getU8(334), 0x4E);
    EXPECT_EQ(e.getU8(335), 0x4F);
    EXPECT_EQ(e.getText(320, 3), "X ");
    EXPECT_EQ(e.getS16(2), 0);
    EXPECT_EQ(e.getU32(12) & 0x3C, 0x20u);
    // A channel of 0x1FF in an 8-bit field is written as 0xFF.
    EXPECT_EQ(e.getU8(338), 0xFF);
    // -2 is stored as its 16-bit two's complement, 0xFFFE.
    EXPECT_EQ(e.getU16(32), 0xFFFEu);
    // The clock text "zz" is not hex and is written as 0.
    EXPECT_EQ(e.getU8(444), 0);

    decode(e);
    EXPECT_EQ(m.antAdr1l(), "4e");
    // The padded title comes back with its space, "X ".
    EXPECT_EQ(m.antTitle1(), "X ");
    EXPECT_EQ((*m.antList1())[0]->longName(), "twenty character");
    EXPECT_EQ(m.portCount(), 0);
}

TEST_F(Codec, DecodeMaskWordFFFFGivesUnsignedBytes)
{
    m.init();
    CardImage c = samples::distinctCard();
    // A mask word of 0xFFFF decodes as two bytes of 255, not as -1. An or-word of 0x8000 gives
    // 0x80 in its high byte and 0 in its low byte.
    c.put16(128, 0xFFFF);
    c.put16(224, 0x8000);
    c.put32(12, 0x0040); // axis 2 bit clear
    // The flag word of the decoded card overrides the axis 2 use set just before.
    m.enableAxis2Used(1);
    decode(c);
    EXPECT_EQ((*m.antList1())[0]->andMask1(), 255);
    EXPECT_EQ((*m.antList1())[0]->andMask2(), 255);
    EXPECT_EQ((*m.antList1())[0]->orMask2(), 0x80);
    EXPECT_FALSE(m.isAxis2Used());
}

TEST_F(Codec, CodecWithoutAdCtrlAndBeforeInitDoesNotFail)
{
    // This model has no AdCtrl and was never initialised, so nothing writes cal_pw and offset 28
    // stays 0 after encoding.
    KT840TypeLogic bare;
    bare.enableNotification();
    bare.encodeImage();
    EXPECT_EQ(bare.records().getU16(0), 499);
    EXPECT_EQ(bare.records().getU16(28), 0);
    bare.decodeImage();
    bare.loadCardDefaults(); // no configuration read yet: built-in values
    // After the built-in defaults are loaded, decoding gives the count of 4. With no base list
    // yet, the shown list is taken from the card alone.
    bare.decodeImage();
    EXPECT_EQ(bare.antCount1(), 4);
    ASSERT_EQ(bare.antList1()->size(), 4u); // from the card; no base list to merge into
    EXPECT_EQ(bare.baseAntList1(), nullptr);
    // init then adds base lists but keeps the shown list at the count.
    bare.init();
    EXPECT_EQ(bare.antList1()->size(), 4u);
}

TEST_F(Codec, CalibrationPasswordIsTheBuildSetting)
{
    m.init();
    // The build setting is a string, compared both as the AdCtrl value and as the 5827 the
    // built-in image stores.
    EXPECT_EQ(ad.cal_pw(), std::stoi(KT_CALIBRATION_PASSWORD));
    EXPECT_EQ(std::string(KT_CALIBRATION_PASSWORD), "5827");
}

} // namespace
