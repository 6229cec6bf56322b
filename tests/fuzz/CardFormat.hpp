// The card image's fields at the offsets of the card format, written out
// here apart from the model's layout (editor/model/CardLayout.hpp): an
// oracle on this table sees a fault that the encoder and the decoder share,
// such as two offsets swapped in the layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz::format
{

inline constexpr std::size_t kImageSize = 2048;
inline constexpr std::size_t kConfigSize = 499; // bytes 0 to 498
inline constexpr std::size_t kNameOffset = 768; // bytes 768 to 1930
inline constexpr std::size_t kNameSize = 1163;
inline constexpr std::size_t kConfigCrc = 497; // CRC of bytes 0 to 496
inline constexpr std::size_t kNameCrc = 1929;  // CRC of bytes 768 to 1928
inline constexpr int kPorts = 4;
inline constexpr int kSlots = 12; // antenna slots of a port

// The words the encoder always writes: offset, value.
inline constexpr std::pair<std::size_t, uint16_t> kFixedWords[] = {
    {0, 499}, {768, 1163}, {450, 3}, {452, 10}, {454, 400}, {456, 200}, {495, 1}, {1927, 1}};

// Words that only the card carries, composed from attributes on encoding.
inline constexpr std::size_t kAxesUsed = 4;  // count of used axes
inline constexpr std::size_t kFlagWord = 12; // 32 bits
inline constexpr std::size_t kAxis1Drive = 6;
inline constexpr std::size_t kAxis2Drive = 8;
inline constexpr std::size_t kI2cLocal = 10;
inline constexpr std::size_t kCalibrated[] = {50, 72, 94}; // axes 1 to 3

// How a field becomes its attribute.
enum class As
{
    s16,       // signed 16-bit word
    u8,        // byte, 0 to 255
    hex8,      // byte, as a hexadecimal text
    f32,       // IEEE single, low byte first
    nonZero16, // a flag: true when the word is not 0
    text,      // characters up to the first zero byte, at most `arg`
    flagBit,   // a flag: bit `arg` of the 32-bit word
    is2,       // a flag: true when the word is 2 (AC drive)
    isZero,    // a flag: true when the word is 0 (remote bus)
};

struct Field
{
    std::string attribute; // of KT840TypeLogic, or "ad." and one of AdCtrl
    std::size_t offset;
    As as;
    uint32_t arg = 0;
};

// Every attribute that a decode reads from the configuration record.
inline std::vector<Field> attributeFields()
{
    std::vector<Field> f = {
        {"portCount", 2, As::s16},
        {"axis1AC", kAxis1Drive, As::is2},
        {"axis2AC", kAxis2Drive, As::is2},
        {"axisI2cRemote", kI2cLocal, As::isZero},
        {"axis1Used", kFlagWord, As::flagBit, 0x0040},
        {"axis2Used", kFlagWord, As::flagBit, 0x0080},
        {"axis3Used", kFlagWord, As::flagBit, 0x0100},
        {"ad.cal_pw", 28, As::s16},
        {"calRot1Pos360", 30, As::s16},
        {"calRot1Pos0", 32, As::s16},
        {"calRot1Park", 34, As::f32},
        {"calRot1Calibrated", kCalibrated[0], As::nonZero16},
        {"calRot2Pos360", 52, As::s16},
        {"calRot2Pos0", 54, As::s16},
        {"calRot2Park", 56, As::f32},
        {"calRot2Calibrated", kCalibrated[1], As::nonZero16},
        {"calRot3Pos360", 74, As::s16},
        {"calRot3Pos0", 76, As::s16},
        {"ad.mas_MaxCM", 82, As::s16},
        {"ad.mas_MonCM", 84, As::s16},
        {"ad.mas_WMiCM", 86, As::s16},
        {"ad.mas_MinCM", 88, As::s16},
        {"calRot3Calibrated", kCalibrated[2], As::nonZero16},
        {"ad.azi_lr", 376, As::s16},
        {"ad.pol_lr", 398, As::s16},
        {"ad.mas_lr", 420, As::s16},
        {"ad.i2c_clk1", 444, As::hex8},
        {"ad.i2c_clk2", 445, As::hex8},
        {"ad.lcd_time", 446, As::s16},
        {"ad.crd_delay", 448, As::s16},
    };
    for (int p = 1; p <= kPorts; ++p)
    {
        const std::string n = std::to_string(p);
        const std::size_t port = 6 * std::size_t(p - 1);
        f.push_back({"antCount" + n, 120 + 2 * std::size_t(p - 1), As::s16});
        f.push_back({"antTitle" + n, 320 + 3 * std::size_t(p - 1), As::text, 2});
        f.push_back({"antCh" + n + "l", 332 + port, As::u8});
        f.push_back({"antCh" + n + "h", 333 + port, As::u8});
        f.push_back({"antAdr" + n + "l", 334 + port, As::hex8});
        f.push_back({"antAdr" + n + "h", 335 + port, As::hex8});
        f.push_back({"ant2Byte" + n, 336 + port, As::nonZero16});
    }
    const char* const controls[] = {"smd", "mhd", "nd",  "sd",  "ss",
                                    "od",  "ors", "ols", "mot", "mmhl"};
    const std::size_t controlBase[] = {356, 378, 400}; // axes 1 to 3
    for (int axis = 1; axis <= 3; ++axis)
        for (std::size_t c = 0; c < 10; ++c)
            f.push_back({"ad." + std::string(controls[c]) + std::to_string(axis),
                         controlBase[axis - 1] + 2 * c, As::s16});
    return f;
}

// The fields of antenna slot `nr` (0 to 11) of port `port` (1 to 4).
inline std::size_t antCountOffset(int port)
{
    return 120 + 2 * std::size_t(port - 1);
}
inline std::size_t andMaskOffset(int port, int nr)
{
    return 128 + 2 * std::size_t(kSlots * (port - 1) + nr);
}
inline std::size_t orMaskOffset(int port, int nr)
{
    return 224 + 2 * std::size_t(kSlots * (port - 1) + nr);
}
inline std::size_t longNameOffset(int port, int nr) // 16 characters
{
    return 770 + 288 * std::size_t(port - 1) + 24 * std::size_t(nr);
}
inline std::size_t shortNameOffset(int port, int nr) // 6 characters
{
    return longNameOffset(port, nr) + 17;
}

} // namespace fuzz::format
