/*
 * Builds the image of a new card in three passes over a copy of the given records: built-in values
 * from the builtIns() table, then the port titles and the antennas each port counts, then every
 * key the configuration file has, from the fileValues() table. A later pass overwrites an earlier
 * one at the same offset, so file values win over built-ins and over the default titles. Each
 * table row names a first offset, a width or conversion, and a count and stride that repeat it
 * over ports or axes. Both tables are static and are built once, on first use.
 */
#include <model/CardDefaults.hpp>

#include <text/IStringConv.hpp>

#include <algorithm>
#include <iterator>

using namespace card;

namespace
{

// ---- Built-in values --------------------------------------------------------

constexpr int32_t kControlDefaults[kControlCount] = {90, 10, 30, 15, 15, 3, 0, 0, 2000, 100};
constexpr int32_t kDelayDefault = 500; // each axis' left/right or up/down delay
constexpr int32_t kI2cClockDefault = 24;
constexpr int32_t kLcdTimeDefault = 250;
constexpr int32_t kCrdDelayDefault = 100;
constexpr int32_t kPortCountDefault = 4;
constexpr int32_t kAxesUsedDefault = 2;
constexpr int32_t kAntCountDefault = 4;
constexpr int32_t kI2cLocalDefault = 1; // the rotator control on the local bus
// Ports 4, axis 1 used and DC, axis 2 used and AC, axis 3 not used.
constexpr uint32_t kFlagsDefault = 0x30E2;
constexpr int32_t kRot1Pos360Default = 2748;
constexpr int32_t kRot2Pos360Default = 2048;
constexpr int32_t kMastMaxCMDefault = 1000;
constexpr int32_t kMastMinCMDefault = 200;
constexpr int32_t kMastMonCMDefault = 300;
constexpr int32_t kMastWMiCMDefault = 250;
constexpr int32_t kPositionDefault = 0; // rotor positions without a value of their own
constexpr int32_t kNotCalibrated = 0;
constexpr double kParkDefault = 0.0;
constexpr const char* kTitleStem = "A"; // "A1" to "A4"
constexpr const char* kAndMaskDefault = "0xff";
constexpr const char* kOrMaskDefault = "0x00";

// The keys of the ten control values, in card order.
constexpr const char* kControlKeys[kControlCount] = {"smd", "mhd", "nd",  "sd",  "ss",
                                                     "od",  "ors", "ols", "mot", "mmhl"};
// The distance in bytes from one axis' block of control values to the next, taken from the offsets
// of axes 1 and 2, so that a single row with this stride reaches the same control on every axis.
constexpr std::size_t kControlAxisStride = controlOffset(2, smd) - controlOffset(1, smd);

// Chooses which CardImage writer a built-in value goes through, and so how many bytes it takes.
enum class Width
{
    byte,
    word,
    flags, // 32 bits
    real   // float32
};

// A field's built-in value; `count` fields `stride` bytes apart.
struct BuiltIn
{
    // The first field; further fields follow at offset + stride × i for i below count, so the
    // defaults of count 1 and stride 0 give one field.
    std::size_t offset;
    Width width;
    // A double holds every width, the 32-bit flags as well, and put() narrows it back to the
    // field's type.
    double value;
    int count = 1;
    std::size_t stride = 0;
};

// The calibration password is the build-time macro's text parsed as a 32-bit number, and it is
// stored like any other built-in value.
int32_t builtInPassword()
{
    return IStringConv::asInt32(KT_CALIBRATION_PASSWORD);
}

const std::vector<BuiltIn>& builtIns()
{
    // A lambda that runs once, on the first call, fills the function-local static; later calls
    // return the same vector.
    static const std::vector<BuiltIn> rows = []
    {
        std::vector<BuiltIn> v = {
            {kCfgAziLr, Width::word, kDelayDefault},
            {kCfgPolLr, Width::word, kDelayDefault},
            {kCfgMasLr, Width::word, kDelayDefault},
            {kCfgCalPassword, Width::word, double(builtInPassword())},
            {kCfgI2cClk1, Width::byte, kI2cClockDefault},
            {kCfgI2cClk2, Width::byte, kI2cClockDefault},
            {kCfgLcdTime, Width::word, kLcdTimeDefault},
            {kCfgCrdDelay, Width::word, kCrdDelayDefault},
            {kCfgI2cPutTries, Width::word, kI2cPutTriesValue},
            {kCfgI2cFailDelay, Width::word, kI2cFailDelayValue},
            {kCfgPollSleep, Width::word, kPollSleepValue},
            {kCfgPollWork, Width::word, kPollWorkValue},
            {kCfgPortCount, Width::word, kPortCountDefault},
            {kCfgAxesUsed, Width::word, kAxesUsedDefault},
            {kCfgAxis1Drive, Width::word, kDriveDC},
            {kCfgAxis2Drive, Width::word, kDriveAC},
            {kCfgAxisI2cLocal, Width::word, kI2cLocalDefault},
            {antCountOffset(1), Width::word, kAntCountDefault, kPortCount, 2},
            {kCfgFlags, Width::flags, kFlagsDefault},
            {kCfgRot1Pos0, Width::word, kPositionDefault},
            {kCfgRot1Pos360, Width::word, kRot1Pos360Default},
            {kCfgRot1Park, Width::real, kParkDefault},
            {kCfgRot1Calibrated, Width::word, kNotCalibrated},
            {kCfgRot2Pos0, Width::word, kPositionDefault},
            {kCfgRot2Pos360, Width::word, kRot2Pos360Default},
            {kCfgRot2Park, Width::real, kParkDefault},
            {kCfgRot2Calibrated, Width::word, kNotCalibrated},
            {kCfgRot3Pos0, Width::word, kPositionDefault},
            {kCfgRot3Pos360, Width::word, kPositionDefault},
            {kCfgMastMaxCM, Width::word, kMastMaxCMDefault},
            {kCfgMastMinCM, Width::word, kMastMinCMDefault},
            {kCfgMastMonCM, Width::word, kMastMonCMDefault},
            {kCfgMastWMiCM, Width::word, kMastWMiCMDefault},
            {kCfgRot3Calibrated, Width::word, kNotCalibrated},
        };
        // Each of the ten control defaults is written to all kAxisCount axes, kControlAxisStride
        // bytes apart, so the mast gets them too.
        for (int c = 0; c < kControlCount; ++c)
            v.push_back({controlOffset(1, Control(c)), Width::word, double(kControlDefaults[c]),
                         kAxisCount, kControlAxisStride});
        return v;
    }();
    return rows;
}

void put(CardImage& r, const BuiltIn& b, std::size_t offset)
{
    switch (b.width)
    {
    case Width::byte:
        // Going through int32_t first makes the narrowing to uint8_t keep the low 8 bits, whereas
        // converting an out-of-range double straight to an unsigned type is undefined.
        r.putU8(offset, uint8_t(int32_t(b.value)));
        break;
    case Width::word:
        r.put16(offset, uint16_t(int32_t(b.value)));
        break;
    case Width::flags:
        // The flags value fits exactly in a double, so converting it straight to uint32_t restores
        // the same bits.
        r.put32(offset, uint32_t(b.value));
        break;
    case Width::real:
        r.putF32(offset, float(b.value));
        break;
    }
}

// ---- Values of the configuration file ---------------------------------------

enum class Conversion
{
    // Decimal conversions keep the low 8 or 16 bits of the parsed 32-bit number; hex8 parses
    // hexadecimal text.
    decimal8,
    decimal16,
    hex8,
    real,     // float32
    flag16,   // 1 when the number is not 0
    localBus, // "pw840": 1 (local bus) when the number is 0, else 0
    title     // the first two characters
};

// A key of a section, converted into its field. A '#' in the section or the
// key stands for 1 to `count`, the field then `stride` bytes further each.
struct FileValue
{
    // A section or key without '#' is used as it stands; with '#', numbered() puts the index in
    // its place.
    const char* section;
    const char* key;
    Conversion conversion;
    std::size_t offset;
    int count = 1;
    std::size_t stride = 0;
};

// clang-format off
const FileValue kFixedFileValues[] = {
    // Port devices: no built-in value.
    {"Port#Cfg", "I2C_Cha_l", Conversion::decimal8, kCfgPortChannelLow, kPortCount, kCfgPortStride},
    {"Port#Cfg", "I2C_Cha_h", Conversion::decimal8, kCfgPortChannelHigh, kPortCount, kCfgPortStride},
    {"Port#Cfg", "I2C_Adr_l", Conversion::hex8, kCfgPortAddressLow, kPortCount, kCfgPortStride},
    {"Port#Cfg", "I2C_Adr_h", Conversion::hex8, kCfgPortAddressHigh, kPortCount, kCfgPortStride},
    {"Port#Cfg", "I2C_16Bit", Conversion::flag16, kCfgPort2Byte, kPortCount, kCfgPortStride},
    {"AntTitle", "Title#", Conversion::title, kCfgPortTitle, kPortCount, kCfgPortTitleStride},
    {"CalibrationAxis1", "Pos0", Conversion::decimal16, kCfgRot1Pos0},
    {"CalibrationAxis1", "Pos360", Conversion::decimal16, kCfgRot1Pos360},
    {"CalibrationAxis1", "PosPark", Conversion::real, kCfgRot1Park},
    {"CalibrationAxis2", "Pos0", Conversion::decimal16, kCfgRot2Pos0},
    {"CalibrationAxis2", "Pos90", Conversion::decimal16, kCfgRot2Pos360},
    {"CalibrationAxis2", "PosPark", Conversion::real, kCfgRot2Park},
    {"CalibrationAxis3", "PosMin", Conversion::decimal16, kCfgRot3Pos0},
    {"CalibrationAxis3", "PosMax", Conversion::decimal16, kCfgRot3Pos360},
    {"CalibrationAxis3", "PosMinCM", Conversion::decimal16, kCfgMastMinCM},
    {"CalibrationAxis3", "PosMaxCM", Conversion::decimal16, kCfgMastMaxCM},
    {"CalibrationAxis3", "PosMonCM", Conversion::decimal16, kCfgMastMonCM},
    {"CalibrationAxis3", "PosWMiCM", Conversion::decimal16, kCfgMastWMiCM},
    {"Config", "pw840", Conversion::localBus, kCfgAxisI2cLocal},
    {"Config", "port_count", Conversion::decimal16, kCfgPortCount},
    {"Config", "cal_pw", Conversion::decimal16, kCfgCalPassword},
    {"Config", "i2c_cfg1_8584_clock", Conversion::hex8, kCfgI2cClk1},
    {"Config", "i2c_cfg2_8584_clock", Conversion::hex8, kCfgI2cClk2},
    {"Config", "lcd_update_freq", Conversion::decimal16, kCfgLcdTime},
    {"Config", "crd_eject_delay", Conversion::decimal16, kCfgCrdDelay},
    {"Config", "rot_azim_left_right_delay", Conversion::decimal16, kCfgAziLr},
    {"Config", "rot_pola_left_right_delay", Conversion::decimal16, kCfgPolLr},
    {"Config", "rot_mast_up_down_delay", Conversion::decimal16, kCfgMasLr},
    {"Config", "i2c_max_put_tries", Conversion::decimal16, kCfgI2cPutTries},
    {"Config", "i2c_failed_put_delay", Conversion::decimal16, kCfgI2cFailDelay},
    {"Config", "poll_sleep_time", Conversion::decimal16, kCfgPollSleep},
    {"Config", "poll_work_time", Conversion::decimal16, kCfgPollWork},
};
// clang-format on

// Every value of the file, the control values of axes 1 and 2 last (the mast
// keeps its built-in control values).
const std::vector<FileValue>& fileValues()
{
    // The control rows get count 2, so they read "ControlAxis1" and "ControlAxis2" only; the third
    // axis is never looked up.
    static const std::vector<FileValue> rows = []
    {
        std::vector<FileValue> v(std::begin(kFixedFileValues), std::end(kFixedFileValues));
        for (int c = 0; c < kControlCount; ++c)
            v.push_back({"ControlAxis#", kControlKeys[c], Conversion::decimal16,
                         controlOffset(1, Control(c)), 2, kControlAxisStride});
        return v;
    }();
    return rows;
}

// Only the first '#' is replaced, for example ("Port#Cfg", 3) gives "Port3Cfg"; a pattern without
// '#' comes back unchanged.
std::string numbered(const char* pattern, int i)
{
    std::string s = pattern;
    if (const std::size_t at = s.find('#'); at != std::string::npos)
        s.replace(at, 1, std::to_string(i));
    return s;
}

void put(CardImage& r, Conversion conversion, const std::string& text, std::size_t offset)
{
    // A number keeps its lower bits in its field; a flag is set by any number
    // but 0, even one whose lower 32 bits are all 0.
    const auto decimal = [&] { return IStringConv::asInt32Wrapped(text); };
    const auto flag = [&] { return IStringConv::asInt32(text) != 0; };
    switch (conversion)
    {
    case Conversion::decimal8:
        r.putU8(offset, uint8_t(decimal()));
        break;
    case Conversion::decimal16:
        r.put16(offset, uint16_t(decimal()));
        break;
    case Conversion::hex8:
        r.putU8(offset, uint8_t(IStringConv::x2d(text)));
        break;
    case Conversion::real:
        // The parsed double is saturated to the float range before it is stored as float32.
        r.putF32(offset, IStringConv::toFloatSaturated(IStringConv::asDouble(text)));
        break;
    case Conversion::flag16:
        // flag16 stores 1 for any nonzero number and 0 otherwise.
        r.put16(offset, flag() ? 1 : 0);
        break;
    case Conversion::localBus:
        // localBus is the inverse of flag16: a nonzero number stores 0.
        r.put16(offset, flag() ? 0 : 1);
        break;
    case Conversion::title:
        // The title text goes into a field of kCfgPortTitleWidth bytes.
        r.putText(offset, kCfgPortTitleWidth, text);
        break;
    }
}

} // namespace

namespace card
{

// The order follows the struct's members: shortKey, longKey, andKey, orKey.
const AntennaKeys kAntennaKeys = {"ShortName", "LongName", "AndMask", "OrMask"};

// Port 2 gives "AntNamesPort2".
std::string antennaSection(int port)
{
    return "AntNamesPort" + std::to_string(port);
}

// A null section or a missing key both give the fallback; otherwise the entry's value is copied
// into the returned string.
std::string entryValue(const VrIniFile::Section* section, const std::string& key,
                       const std::string& fallback)
{
    if (!section)
        return fallback;
    const VrIniFile::Entry* entry = section->getEntry(key);
    return entry ? std::string(entry->value()) : fallback;
}

// A null file gives a null section, which entryValue() and the callers treat as "nothing given".
const VrIniFile::Section* findSection(const VrIniFile* ini, const std::string& title)
{
    return ini ? ini->getSection(title) : nullptr;
}

AntennaFields readAntenna(const VrIniFile::Section* section, int nr, const AntennaKeys& keys)
{
    // Keys are numbered from 1 while nr counts from 0, so nr 0 reads "LongName1", "AndMask1l",
    // "AndMask1h" and so on.
    const std::string k = std::to_string(nr + 1);
    const auto mask = [&](const std::string& key, const char* fallback)
    { return int32_t(IStringConv::x2d(entryValue(section, key, fallback))); };
    AntennaFields a;
    // Both names fall back to the antenna's number as text, for example "1" when nr is 0.
    a.longName = entryValue(section, keys.longKey + k, k);
    a.shortName = entryValue(section, keys.shortKey + k, k);
    a.andMask1 = mask(keys.andKey + k + "l", kAndMaskDefault);
    a.andMask2 = mask(keys.andKey + k + "h", kAndMaskDefault);
    a.orMask1 = mask(keys.orKey + k + "l", kOrMaskDefault);
    a.orMask2 = mask(keys.orKey + k + "h", kOrMaskDefault);
    return a;
}

CardImage withCardDefaults(const CardImage& records, const VrIniFile* ini,
                           const PortAntennas& antennas)
{
    // Working on a copy leaves `records` untouched; bytes that no pass writes keep their old
    // value.
    CardImage r = records;
    // Each row is expanded over its count, so a row with count kPortCount and stride 2 writes one
    // word per port.
    for (const BuiltIn& b : builtIns())
        for (int i = 0; i < b.count; ++i)
            put(r, b, b.offset + b.stride * std::size_t(i));
    for (int p = 1; p <= kPortCount; ++p)
    {
        // Default titles are the stem followed by the port number, for example "A3" for port 3.
        r.putText(portTitleOffset(p), kCfgPortTitleWidth, kTitleStem + std::to_string(p));
        // The byte just past the title field is set to 0.
        r.putU8(portTitleOffset(p) + kCfgPortTitleWidth, 0);
    }

    for (int p = 1; p <= kPortCount; ++p)
    {
        const auto& list = antennas[std::size_t(p - 1)];
        // The count read here is the one the built-in pass has just written, capped at
        // kAntennaSlots.
        const int count = std::min<int>(r.getS16(antCountOffset(p)), kAntennaSlots);
        // The loop also stops at the end of the port's list, so a short list leaves the remaining
        // slots as the records had them.
        for (int n = 0; n < count && std::size_t(n) < list.size(); ++n)
            list[std::size_t(n)].putInto(r, p, n);
    }

    // File values come last, so they override the built-ins, the default titles and the antenna
    // fields written above; for example "Title2" in "AntTitle" replaces the title of port 2.
    for (const FileValue& v : fileValues())
        for (int i = 1; i <= v.count; ++i)
        {
            // For a row with count 1 only i = 1 is tried, and since its names have no '#', the
            // literal section is looked up.
            const VrIniFile::Section* s = findSection(ini, numbered(v.section, i));
            const VrIniFile::Entry* e = s ? s->getEntry(numbered(v.key, i)) : nullptr;
            // A missing section or key skips the field and keeps the value already there.
            if (e)
                put(r, v.conversion, e->value(), v.offset + v.stride * std::size_t(i - 1));
        }
    return r;
}

} // namespace card
