// Byte layout of the 2048-byte card image. Every offset is an offset in the
// whole image; 16- and 32-bit fields are stored low byte first.
#pragma once
#include <cstddef>
#include <cstdint>

namespace card
{

// Image and transfer blocks.
inline constexpr std::size_t kImageSize = 2048;
inline constexpr std::size_t kBlockSize = 256;
inline constexpr std::size_t kBlockCount = 8;
static_assert(kBlockSize * kBlockCount == kImageSize);

inline constexpr int kPortCount = 4;     // control ports 1 to 4
inline constexpr int kAntennaSlots = 12; // antenna slots per port
inline constexpr int kAxisCount = 3;     // axes 1 to 3

// ---- Configuration record: bytes 0 to 498 -------------------------------
inline constexpr std::size_t kConfigOffset = 0;
inline constexpr std::size_t kConfigSize = 499;

inline constexpr std::size_t kCfgLength = 0;          // 16: always 499
inline constexpr std::size_t kCfgPortCount = 2;       // 16
inline constexpr std::size_t kCfgAxesUsed = 4;        // 16: count of used axes
inline constexpr std::size_t kCfgAxis1Drive = 6;      // 16: 2 AC, else 1
inline constexpr std::size_t kCfgAxis2Drive = 8;      // 16: 2 AC, else 1
inline constexpr std::size_t kCfgAxisI2cLocal = 10;   // 16: 1 local, 0 remote bus
inline constexpr std::size_t kCfgFlags = 12;          // 32: flag word
inline constexpr std::size_t kCfgCalPassword = 28;    // 16
inline constexpr std::size_t kCfgRot1Pos360 = 30;     // 16
inline constexpr std::size_t kCfgRot1Pos0 = 32;       // 16
inline constexpr std::size_t kCfgRot1Park = 34;       // float32
inline constexpr std::size_t kCfgRot1Calibrated = 50; // 16
inline constexpr std::size_t kCfgRot2Pos360 = 52;     // 16
inline constexpr std::size_t kCfgRot2Pos0 = 54;       // 16
inline constexpr std::size_t kCfgRot2Park = 56;       // float32
inline constexpr std::size_t kCfgRot2Calibrated = 72; // 16
inline constexpr std::size_t kCfgRot3Pos360 = 74;     // 16
inline constexpr std::size_t kCfgRot3Pos0 = 76;       // 16
inline constexpr std::size_t kCfgMastMaxCM = 82;      // 16
inline constexpr std::size_t kCfgMastMonCM = 84;      // 16
inline constexpr std::size_t kCfgMastWMiCM = 86;      // 16
inline constexpr std::size_t kCfgMastMinCM = 88;      // 16
inline constexpr std::size_t kCfgRot3Calibrated = 94; // 16
inline constexpr std::size_t kCfgAntCount = 120;      // 16 x 4: ports 1 to 4
inline constexpr std::size_t kCfgAndMask = 128;       // 16 x 48: antenna i
inline constexpr std::size_t kCfgOrMask = 224;        // 16 x 48: antenna i
inline constexpr std::size_t kCfgPortTitle = 320;     // 2 chars + zero, stride 3
inline constexpr std::size_t kCfgPortTitleWidth = 2;
inline constexpr std::size_t kCfgPortTitleStride = 3;
inline constexpr std::size_t kCfgPortChannelLow = 332;  // 8, stride 6
inline constexpr std::size_t kCfgPortChannelHigh = 333; // 8, stride 6
inline constexpr std::size_t kCfgPortAddressLow = 334;  // 8, stride 6
inline constexpr std::size_t kCfgPortAddressHigh = 335; // 8, stride 6
inline constexpr std::size_t kCfgPort2Byte = 336;       // 16, stride 6
inline constexpr std::size_t kCfgPortStride = 6;
inline constexpr std::size_t kCfgControl1 = 356;     // 16 x 10: axis 1 control values
inline constexpr std::size_t kCfgAziLr = 376;        // 16
inline constexpr std::size_t kCfgControl2 = 378;     // 16 x 10
inline constexpr std::size_t kCfgPolLr = 398;        // 16
inline constexpr std::size_t kCfgControl3 = 400;     // 16 x 10
inline constexpr std::size_t kCfgMasLr = 420;        // 16
inline constexpr std::size_t kCfgI2cClk1 = 444;      // 8
inline constexpr std::size_t kCfgI2cClk2 = 445;      // 8
inline constexpr std::size_t kCfgLcdTime = 446;      // 16
inline constexpr std::size_t kCfgCrdDelay = 448;     // 16
inline constexpr std::size_t kCfgI2cPutTries = 450;  // 16: written as 3
inline constexpr std::size_t kCfgI2cFailDelay = 452; // 16: written as 10
inline constexpr std::size_t kCfgPollSleep = 454;    // 16: written as 400
inline constexpr std::size_t kCfgPollWork = 456;     // 16: written as 200
inline constexpr std::size_t kCfgConstant = 495;     // 16: constant 1, odd offset
inline constexpr std::size_t kCfgCrc = 497;          // 16: CRC of bytes 0 to 496

inline constexpr uint16_t kCfgLengthValue = 499;
inline constexpr uint16_t kConstantValue = 1;
inline constexpr uint16_t kI2cPutTriesValue = 3;
inline constexpr uint16_t kI2cFailDelayValue = 10;
inline constexpr uint16_t kPollSleepValue = 400;
inline constexpr uint16_t kPollWorkValue = 200;
inline constexpr uint16_t kDriveAC = 2;
inline constexpr uint16_t kDriveDC = 1;

// The values a number field holds as the image gives it back: a 16-bit
// field is read signed, an 8-bit one unsigned. An editor field takes no
// value beyond its card field's range.
struct ValueRange
{
    int32_t min;
    int32_t max;
};
inline constexpr ValueRange kWordRange{INT16_MIN, INT16_MAX};
inline constexpr ValueRange kByteRange{0, UINT8_MAX};

// Order of the ten control values of an axis.
enum Control : int
{
    smd,
    mhd,
    nd,
    sd,
    ss,
    od,
    ors,
    ols,
    mot,
    mmhl,
    kControlCount
};

// Flag word bits (upper 16 bits always zero).
inline constexpr uint32_t kFlagAnyAxis = 0x0002;
inline constexpr uint32_t kFlagPorts1 = 0x0004;
inline constexpr uint32_t kFlagPorts2 = 0x0008;
inline constexpr uint32_t kFlagPorts3 = 0x0010;
inline constexpr uint32_t kFlagPorts4 = 0x0020; // also any other count
inline constexpr uint32_t kFlagAxis1Used = 0x0040;
inline constexpr uint32_t kFlagAxis2Used = 0x0080;
inline constexpr uint32_t kFlagAxis3Used = 0x0100;
inline constexpr uint32_t kFlagAnt2Off = 0x0200;
inline constexpr uint32_t kFlagAnt2On = 0x0400;
inline constexpr uint32_t kFlagAxis1AC = 0x0800;
inline constexpr uint32_t kFlagAxis1DC = 0x1000;
inline constexpr uint32_t kFlagAxis2AC = 0x2000;
inline constexpr uint32_t kFlagAxis2DC = 0x4000;

// ---- Name record: bytes 768 to 1930 --------------------------------------
inline constexpr std::size_t kNameOffset = 768;
inline constexpr std::size_t kNameSize = 1163;

inline constexpr std::size_t kNameLength = 768;  // 16: always 1163
inline constexpr std::size_t kNameEntries = 770; // 4 ports x 12 slots x 24 bytes
inline constexpr std::size_t kNamePortStride = 288;
inline constexpr std::size_t kNameSlotStride = 24;
inline constexpr std::size_t kNameLong = 0; // within a slot: 16 chars
inline constexpr std::size_t kNameLongWidth = 16;
inline constexpr std::size_t kNameShort = 17; // within a slot: 6 chars
inline constexpr std::size_t kNameShortWidth = 6;
inline constexpr std::size_t kNameConstant = 1927; // 16: constant 1
inline constexpr std::size_t kNameCrc = 1929;      // 16: CRC of bytes 768 to 1928

inline constexpr uint16_t kNameLengthValue = 1163;

// CRC-covered spans: each record up to its CRC word.
inline constexpr std::size_t kCfgCrcSpan = kCfgCrc - kConfigOffset; // 497
inline constexpr std::size_t kNameCrcSpan = kNameCrc - kNameOffset; // 1161

static_assert(kCfgCrc + 2 == kConfigOffset + kConfigSize);
static_assert(kNameCrc + 2 == kNameOffset + kNameSize);
static_assert(kNameEntries + kPortCount * kNamePortStride == 1922);
static_assert(kNamePortStride == kAntennaSlots * kNameSlotStride);

// ---- Offsets of the repeated fields ---------------------------------------
// port: 1 to 4; nr: 0 to 11; axis: 1 to 3.
constexpr std::size_t antCountOffset(int port)
{
    return kCfgAntCount + 2 * std::size_t(port - 1);
}
constexpr std::size_t antennaIndex(int port, int nr)
{
    return std::size_t(kAntennaSlots * (port - 1) + nr);
}
constexpr std::size_t andMaskOffset(int port, int nr)
{
    return kCfgAndMask + 2 * antennaIndex(port, nr);
}
constexpr std::size_t orMaskOffset(int port, int nr)
{
    return kCfgOrMask + 2 * antennaIndex(port, nr);
}
constexpr std::size_t portTitleOffset(int port)
{
    return kCfgPortTitle + kCfgPortTitleStride * std::size_t(port - 1);
}
constexpr std::size_t portField(std::size_t base, int port)
{
    return base + kCfgPortStride * std::size_t(port - 1);
}
constexpr std::size_t portChannelLowOffset(int port)
{
    return portField(kCfgPortChannelLow, port);
}
constexpr std::size_t portChannelHighOffset(int port)
{
    return portField(kCfgPortChannelHigh, port);
}
constexpr std::size_t portAddressLowOffset(int port)
{
    return portField(kCfgPortAddressLow, port);
}
constexpr std::size_t portAddressHighOffset(int port)
{
    return portField(kCfgPortAddressHigh, port);
}
constexpr std::size_t port2ByteOffset(int port)
{
    return portField(kCfgPort2Byte, port);
}
constexpr std::size_t controlOffset(int axis, Control c)
{
    return (axis == 1   ? kCfgControl1
            : axis == 2 ? kCfgControl2
                        : kCfgControl3) +
           2 * std::size_t(c);
}
constexpr std::size_t nameSlotOffset(int port, int nr)
{
    return kNameEntries + kNamePortStride * std::size_t(port - 1) +
           kNameSlotStride * std::size_t(nr);
}
constexpr std::size_t longNameOffset(int port, int nr)
{
    return nameSlotOffset(port, nr) + kNameLong;
}
constexpr std::size_t shortNameOffset(int port, int nr)
{
    return nameSlotOffset(port, nr) + kNameShort;
}

static_assert(andMaskOffset(4, 11) == 222 && orMaskOffset(4, 11) == 318);
static_assert(port2ByteOffset(4) == 354);
static_assert(controlOffset(1, mmhl) == 374 && controlOffset(3, mmhl) == 418);
static_assert(shortNameOffset(4, 11) + kNameShortWidth + 1 == 1922);

} // namespace card
