// Configuration text, as "Kt840cfg.dll" brings it, through the INI reader and
// the new-card defaults of `init`.
//
// Oracle: the reader's sections and entries equal those of a reference
// reading written from the file format's rules (with the title flag 1 and 0);
// after `init` every field of the new card that the file can give holds the
// file's value converted as its key says, or its built-in value when the key
// is missing; the port device fields without a key keep the previous card's
// bytes; the base antenna lists hold the file's names and masks; the serial
// port is the file's or "com1"; nothing lies outside the two records.
#include "fuzz/CardSnapshot.hpp"
#include "fuzz/FuzzCheck.hpp"
#include "fuzz/NumberReferences.hpp"
#include "fuzz/ScratchDir.hpp"

#include "fixtures/TempDir.hpp"

#include <model/AdCtrl.hpp>
#include <model/CardImage.hpp>
#include <model/KT840TypeLogic.hpp>
#include <model/NameObject.hpp>
#include <text/IStringConv.hpp>
#include <vrtools/VrIniFile.hpp>

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using namespace card;

// ---- Reference reading ------------------------------------------------------

struct RefSection
{
    std::string title;
    std::vector<std::pair<std::string, std::string>> entries;
};
using RefFile = std::vector<RefSection>;

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

bool same(const std::string& a, const std::string& b, bool foldCase)
{
    return foldCase ? IStringConv::equalsIgnoreCase(a, b) : a == b;
}

RefSection* find(RefFile& file, const std::string& title, bool foldCase)
{
    for (RefSection& s : file)
        if (same(s.title, title, foldCase))
            return &s;
    return nullptr;
}

// Lines end at LF; the unnamed section comes first; a repeated header
// continues its section and a repeated name replaces the first value.
RefFile referenceRead(std::string_view text, bool foldTitles)
{
    // The reference list starts with the unnamed section, titled "", and `current` starts as "",
    // so entries before any header land there; a header "[]" also trims to "" and leads back to
    // it.
    RefFile file{{"", {}}};
    std::string current;
    std::size_t at = 0;
    while (at < text.size())
    {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        // Each line is trimmed before any test, so blanks before ';' or '[' change nothing, and a
        // CR before the LF is dropped like any other blank.
        const std::string line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[')
        {
            // A header needs at least two characters and a closing ']': "[" or "[abc" is skipped
            // whole, and the entries after it still go to the section before it.
            if (line.size() < 2 || line.back() != ']')
                continue;
            current = trimmed(std::string_view(line).substr(1, line.size() - 2));
            // A repeated header adds no section: with folded titles "[Ports]" after "[PORTS]"
            // continues that section, but without folding it opens a second one.
            if (!find(file, current, foldTitles))
                file.push_back({current, {}});
            continue;
        }
        // The first '=' splits the line, so "a=b=c" gives name "a" and value "b=c", and "=5" gives
        // an entry with an empty name.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = trimmed(std::string_view(line).substr(0, eq));
        const std::string value = trimmed(std::string_view(line).substr(eq + 1));
        RefSection* s = find(file, current, foldTitles);
        if (!s)
            continue;
        // Names always match without case, whatever the title flag: "Key=1" then "KEY=2" leaves
        // one entry, spelled "Key", at its first place, holding "2".
        bool replaced = false;
        for (auto& [n, v] : s->entries)
            if (same(n, name, true))
            {
                v = value;
                replaced = true;
                break;
            }
        if (!replaced)
            s->entries.emplace_back(name, value);
    }
    return file;
}

// Reads the file with the reader's title flag and requires the same sections in the same order as
// the reference, each found again by its title, and the same entries, each found again by its
// upper-cased name.
void checkReader(const std::string& fileName, std::string_view text, int flag)
{
    VrIniFile ini(fileName, flag);
    // The reader must report success for every input, empty or binary included.
    FUZZ_CHECK(ini.read() == 1, fileName);
    const RefFile ref = referenceRead(text, flag != 0);
    const VrIniFile::SectionList& got = ini.getSectionList();
    FUZZ_CHECK(got.size() == ref.size(), "section count " + std::to_string(got.size()) + " not " +
                                             std::to_string(ref.size()));
    for (std::size_t i = 0; i < ref.size(); ++i)
    {
        const VrIniFile::Section& s = *got[i];
        FUZZ_CHECK(s.title() == ref[i].title, "title '" + s.title() + "'");
        FUZZ_CHECK(ini.getSection(ref[i].title) == &s, "lookup of '" + s.title() + "'");
        const VrIniFile::EntryList& entries = s.getEntryList();
        FUZZ_CHECK(entries.size() == ref[i].entries.size(), "entries of '" + s.title() + "'");
        for (std::size_t j = 0; j < entries.size(); ++j)
        {
            const auto& [name, value] = ref[i].entries[j];
            FUZZ_CHECK(entries[j]->name() == name && entries[j]->value() == value,
                       "entry '" + entries[j]->name() + "' of '" + s.title() + "'");
            FUZZ_CHECK(s.getEntry(IStringConv::upperCase(name)) == entries[j].get(),
                       "lookup of '" + name + "'");
        }
    }
}

// ---- New-card defaults --------------------------------------------------------

enum class Conv
{
    decimal16,
    decimal8,
    hex8,
    real,
    flag16
};

// One file key, the byte offset of its card field and how its text is converted; without a
// built-in value a missing key must leave the field's bytes as they were.
struct Key
{
    const char* section;
    const char* key;
    Conv conv;
    std::size_t offset;
    std::optional<double> builtIn; // none: keeps the previous card's bytes
};

// When a key is missing its built-in value is expected: with no Pos360 under CalibrationAxis1,
// offset 30 must hold 2748 as 16 bits; cal_pw's built-in value is the password text as a number.
const Key kKeys[] = {
    {"CalibrationAxis1", "Pos0", Conv::decimal16, 32, 0},
    {"CalibrationAxis1", "Pos360", Conv::decimal16, 30, 2748},
    {"CalibrationAxis1", "PosPark", Conv::real, 34, 0.0},
    {"CalibrationAxis2", "Pos0", Conv::decimal16, 54, 0},
    {"CalibrationAxis2", "Pos90", Conv::decimal16, 52, 2048},
    {"CalibrationAxis2", "PosPark", Conv::real, 56, 0.0},
    {"CalibrationAxis3", "PosMin", Conv::decimal16, 76, 0},
    {"CalibrationAxis3", "PosMax", Conv::decimal16, 74, 0},
    {"CalibrationAxis3", "PosMinCM", Conv::decimal16, 88, 200},
    {"CalibrationAxis3", "PosMaxCM", Conv::decimal16, 82, 1000},
    {"CalibrationAxis3", "PosMonCM", Conv::decimal16, 84, 300},
    {"CalibrationAxis3", "PosWMiCM", Conv::decimal16, 86, 250},
    {"Config", "port_count", Conv::decimal16, 2, 4},
    {"Config", "cal_pw", Conv::decimal16, 28,
     double(IStringConv::asInt32(KT_CALIBRATION_PASSWORD))},
    {"Config", "i2c_cfg1_8584_clock", Conv::hex8, 444, 24},
    {"Config", "i2c_cfg2_8584_clock", Conv::hex8, 445, 24},
    {"Config", "lcd_update_freq", Conv::decimal16, 446, 250},
    {"Config", "crd_eject_delay", Conv::decimal16, 448, 100},
    {"Config", "rot_azim_left_right_delay", Conv::decimal16, 376, 500},
    {"Config", "rot_pola_left_right_delay", Conv::decimal16, 398, 500},
    {"Config", "rot_mast_up_down_delay", Conv::decimal16, 420, 500},
    {"Config", "i2c_max_put_tries", Conv::decimal16, 450, 3},
    {"Config", "i2c_failed_put_delay", Conv::decimal16, 452, 10},
    {"Config", "poll_sleep_time", Conv::decimal16, 454, 400},
    {"Config", "poll_work_time", Conv::decimal16, 456, 200},
};

// Paired by index with kControlBuiltIn, and the index is also the Control whose offset is checked:
// "smd" defaults to 90, "mot" to 2000.
const char* const kControlKeys[] = {"smd", "mhd", "nd",  "sd",  "ss",
                                    "od",  "ors", "ols", "mot", "mmhl"};
constexpr int32_t kControlBuiltIn[] = {90, 10, 30, 15, 15, 3, 0, 0, 2000, 100};

// Both the section title and the key match without case; the first matching section is searched.
std::optional<std::string> lookup(RefFile& ref, const std::string& section, const std::string& key)
{
    RefSection* s = find(ref, section, true);
    if (!s)
        return std::nullopt;
    for (const auto& [n, v] : s->entries)
        if (same(n, key, true))
            return v;
    return std::nullopt;
}

// Checks one field against its key's value or built-in value; in the shown tables every decimal8
// and flag16 key lacks a built-in value, so those cases are only reached with a value present.
void expectField(const CardImage& r, const CardImage& before, const Key& k,
                 const std::optional<std::string>& value)
{
    const std::string where = std::string(k.section) + "." + k.key;
    if (!value && !k.builtIn)
    {
        // Kept bytes are compared at the conversion's width: one byte for the 8-bit kinds, two for
        // the rest.
        const std::size_t width = k.conv == Conv::decimal8 || k.conv == Conv::hex8 ? 1 : 2;
        for (std::size_t i = 0; i < width; ++i)
            FUZZ_CHECK(r.getU8(k.offset + i) == before.getU8(k.offset + i), where + " kept");
        return;
    }
    switch (k.conv)
    {
    case Conv::decimal16:
    {
        const int32_t v = value ? fuzz::refDecimalBits(*value) : int32_t(*k.builtIn);
        // Only the low 16 bits are compared, so a decimal result of 70000 must appear as 4464.
        FUZZ_CHECK(r.getU16(k.offset) == uint16_t(uint32_t(v)), where);
        break;
    }
    case Conv::flag16:
        // Any non-zero integer stores 1, zero or text that converts to 0 stores 0.
        FUZZ_CHECK(r.getU16(k.offset) == (IStringConv::asInt32(*value) != 0 ? 1 : 0), where);
        break;
    case Conv::decimal8:
        FUZZ_CHECK(r.getU8(k.offset) == uint8_t(uint32_t(fuzz::refDecimalBits(*value))), where);
        break;
    case Conv::hex8:
    {
        const uint32_t v = value ? IStringConv::x2d(*value) : uint32_t(*k.builtIn);
        // Only the low byte of the hexadecimal value counts: 0x1FF must appear as 0xFF.
        FUZZ_CHECK(r.getU8(k.offset) == uint8_t(v), where);
        break;
    }
    case Conv::real:
    {
        const float v = value ? fuzz::refFloat(IStringConv::asDouble(*value)) : float(*k.builtIn);
        // The float is compared by its bits, so -0.0 and 0.0 differ, and each built-in 0.0 means
        // four zero bytes.
        FUZZ_CHECK(r.getU32(k.offset) == std::bit_cast<uint32_t>(v), where);
        break;
    }
    }
}

// A text as a field of `width` bytes gives it back: cut, up to its first zero.
std::string cutText(const std::string& text, std::size_t width)
{
    // For example "abc\0de" at width 5 becomes "abc\0d" and then "abc"; "abcdef" at width 4
    // becomes "abcd".
    const std::string cut = text.substr(0, width);
    return cut.substr(0, cut.find('\0'));
}

std::string valueOr(RefFile& ref, const std::string& section, const std::string& key,
                    const std::string& fallback)
{
    return lookup(ref, section, key).value_or(fallback);
}

// Walks every field the file can set, and the record bytes outside them, and compares the card
// `init` built with what the reference reading of the file implies.
void checkDefaults(const KT840TypeLogic& model, const CardImage& before, RefFile& ref)
{
    const CardImage& r = model.records();
    // Any byte outside the two records that differs is reported with fuzz::strayBytes' own text.
    FUZZ_CHECK(fuzz::strayBytes(r).empty(), fuzz::strayBytes(r));

    for (const Key& k : kKeys)
        expectField(r, before, k, lookup(ref, k.section, k.key));
    for (int axis = 1; axis <= 3; ++axis)
        for (int c = 0; c < kControlCount; ++c)
        {
            const std::size_t offset = controlOffset(axis, Control(c));
            const std::string section = "ControlAxis" + std::to_string(axis);
            // Axis 3 takes nothing from the file: even with a ControlAxis3 section its controls
            // must hold the built-in values.
            const std::optional<std::string> v =
                axis == 3 ? std::nullopt : lookup(ref, section, kControlKeys[c]);
            // The section here only names the field in messages; the value was already looked up
            // under `section`.
            const Key k{"ControlAxis", kControlKeys[c], Conv::decimal16, offset,
                        double(kControlBuiltIn[c])};
            expectField(r, before, k, v);
        }

    // Port devices: no built-in value.
    for (int p = 1; p <= kPortCount; ++p)
    {
        const std::string s = "Port" + std::to_string(p) + "Cfg";
        // The empty section is never searched: these keys are looked up under `s`, as in
        // "Port2Cfg".
        const Key keys[] = {{"", "I2C_Cha_l", Conv::decimal8, portChannelLowOffset(p), {}},
                            {"", "I2C_Cha_h", Conv::decimal8, portChannelHighOffset(p), {}},
                            {"", "I2C_Adr_l", Conv::hex8, portAddressLowOffset(p), {}},
                            {"", "I2C_Adr_h", Conv::hex8, portAddressHighOffset(p), {}},
                            {"", "I2C_16Bit", Conv::flag16, port2ByteOffset(p), {}}};
        for (const Key& k : keys)
            expectField(r, before, k, lookup(ref, s, k.key));
    }

    // Local control unless pw840 names a non-zero number.
    const std::optional<std::string> pw840 = lookup(ref, "Config", "pw840");
    // A missing pw840, or one that converts to 0, means local control and the field holds 1; "5"
    // gives 0.
    FUZZ_CHECK(r.getU16(kCfgAxisI2cLocal) == (pw840 && IStringConv::asInt32(*pw840) != 0 ? 0 : 1),
               "pw840");

    // Titles: two characters at most, then zero.
    for (int p = 1; p <= kPortCount; ++p)
    {
        // A missing title becomes "A1", "A2", ...; a title present but empty stays empty, giving
        // three zero bytes; "XYZ" gives 'X', 'Y', 0.
        const std::string title =
            valueOr(ref, "AntTitle", "Title" + std::to_string(p), "A" + std::to_string(p))
                .substr(0, 2);
        std::string field(3, '\0');
        field.replace(0, title.size(), title);
        for (std::size_t i = 0; i < 3; ++i)
            FUZZ_CHECK(r.getU8(portTitleOffset(p) + i) == uint8_t(field[i]),
                       "title " + std::to_string(p));
    }

    // Names and masks of the four antennas a new card counts, and the base lists.
    for (int p = 1; p <= kPortCount; ++p)
    {
        const std::string s = "AntNamesPort" + std::to_string(p);
        const AntListPtr base = model.baseAntList(p);
        // The base list must hold exactly kAntennaSlots entries, each numbered by its index.
        FUZZ_CHECK(base && base->size() == std::size_t(kAntennaSlots), "base list size");
        for (int n = 0; n < kAntennaSlots; ++n)
        {
            const std::string k = std::to_string(n + 1);
            const std::string longName = valueOr(ref, s, "LongName" + k, k);
            const std::string shortName = valueOr(ref, s, "ShortName" + k, k);
            // Missing masks default to all ones for AND and all zeros for OR, both through x2d
            // like file values.
            const uint32_t andLow = IStringConv::x2d(valueOr(ref, s, "AndMask" + k + "l", "0xff"));
            const uint32_t andHigh = IStringConv::x2d(valueOr(ref, s, "AndMask" + k + "h", "0xff"));
            const uint32_t orLow = IStringConv::x2d(valueOr(ref, s, "OrMask" + k + "l", "0x00"));
            const uint32_t orHigh = IStringConv::x2d(valueOr(ref, s, "OrMask" + k + "h", "0x00"));
            // Slots 0 to 3 are on the card: its fields hold the names cut to
            // their widths and the mask words; decoding merged them back into
            // the base entries.
            const NameObject& e = *(*base)[std::size_t(n)];
            FUZZ_CHECK(e.nr() == n, "base nr");
            // Slots from 4 on are not on the card: their base entries must hold the names whole
            // and the masks as x2d gave them.
            if (n >= 4)
            {
                FUZZ_CHECK(e.longName() == longName && e.shortName() == shortName,
                           s + " names " + k);
                FUZZ_CHECK(uint32_t(e.andMask1()) == andLow && uint32_t(e.andMask2()) == andHigh &&
                               uint32_t(e.orMask1()) == orLow && uint32_t(e.orMask2()) == orHigh,
                           s + " masks " + k);
                continue;
            }
            const std::string longCut = cutText(longName, kNameLongWidth);
            const std::string shortCut = cutText(shortName, kNameShortWidth);
            // The high value times 256 plus the low one, cut to 16 bits: low 0x34 and high 0x12
            // give 0x1234, but a low value of 0x1FF carries, and high 0x12 then gives 0x13FF.
            const uint16_t andWord = uint16_t(andHigh * 256u + andLow);
            const uint16_t orWord = uint16_t(orHigh * 256u + orLow);
            // The text fits its width and the byte after it must be zero.
            FUZZ_CHECK(r.getText(longNameOffset(p, n), kNameLongWidth) == longCut &&
                           r.getU8(longNameOffset(p, n) + kNameLongWidth) == 0,
                       s + " long name field " + k);
            FUZZ_CHECK(r.getText(shortNameOffset(p, n), kNameShortWidth) == shortCut &&
                           r.getU8(shortNameOffset(p, n) + kNameShortWidth) == 0,
                       s + " short name field " + k);
            FUZZ_CHECK(r.getU16(andMaskOffset(p, n)) == andWord, s + " AND word " + k);
            FUZZ_CHECK(r.getU16(orMaskOffset(p, n)) == orWord, s + " OR word " + k);
            FUZZ_CHECK(e.longName() == longCut && e.shortName() == shortCut,
                       s + " merged names " + k);
            // The merged masks are split back from the card words, so after a carry the base entry
            // shows the carried bytes, not the file's.
            FUZZ_CHECK(e.andMask1() == (andWord & 0xFF) && e.andMask2() == (andWord >> 8) &&
                           e.orMask1() == (orWord & 0xFF) && e.orMask2() == (orWord >> 8),
                       s + " merged masks " + k);
        }
    }

    // The serial port is the file's com_port text whole, or "com1" when the key is missing.
    FUZZ_CHECK(model.comPort() == valueOr(ref, "Config", "com_port", "com1"), "com_port");
}

struct Model
{
    // Members are built in declaration order: the scratch folder exists and is the current
    // directory before the controller and the model are created.
    Model()
    {
        ad.enableNotification();
        model.enableNotification();
        model.setAdCtrl(&ad);
    }
    fuzz::ScratchDir dir;
    fixtures::CurrentDir here{dir.path()}; // init reads "Kt840cfg.dll" here
    AdCtrl ad;
    KT840TypeLogic model;
};

Model& model()
{
    // One model serves every input, so each `init` starts from the card the previous input left;
    // `before` captures that.
    static Model m;
    return m;
}

void writeConfig(const uint8_t* data, std::size_t size)
{
    // Truncation makes each input replace the previous file whole; an empty input leaves an empty
    // file.
    const int fd =
        ::open(KT840TypeLogic::kConfigFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "config file");
    // Writes until every byte is taken, since a write may take fewer bytes than asked.
    for (std::size_t done = 0; done < size;)
    {
        const ssize_t n = ::write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0, "config file");
        done += std::size_t(n);
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Model& m = model();
    writeConfig(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same text is read once with folded titles and once without, as the reference does for
    // each flag.
    checkReader(KT840TypeLogic::kConfigFileName, text, 1);
    checkReader(KT840TypeLogic::kConfigFileName, text, 0);

    // Copied before `init`, since fields without a key or built-in value must still hold these
    // bytes afterwards.
    const CardImage before = m.model.records();
    m.model.init();
    RefFile ref = referenceRead(text, true);
    checkDefaults(m.model, before, ref);
    return 0;
}
