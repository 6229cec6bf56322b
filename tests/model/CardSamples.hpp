// Hand-made card images for the codec and transfer tests. Offsets are
// written out as numbers on purpose.
#pragma once
#include <model/CardImage.hpp>

#include <cstdint>
#include <string>

namespace samples
{

inline std::size_t nameSlot(int port, int nr)
{
    return 770 + 288 * std::size_t(port - 1) + 24 * std::size_t(nr);
}
inline std::size_t maskIndex(int port, int nr)
{
    return std::size_t(12 * (port - 1) + nr);
}

// The words the encoder always writes the same: lengths, constants, 450 to 456.
inline void putFixedWords(CardImage& c)
{
    c.put16(0, 499);
    c.put16(768, 1163);
    c.put16(450, 3);
    c.put16(452, 10);
    c.put16(454, 400);
    c.put16(456, 200);
    c.put16(495, 1);
    c.put16(1927, 1);
}

// A card whose every decoded value differs from a new model's and from the
// built-in new card; CRCs not stored.
inline CardImage distinctCard()
{
    CardImage c;
    c.put16(0, 499);
    c.put16(2, 3);                         // ports
    c.put16(4, 3);                         // used axes (ignored)
    c.put32(12, 0x0040 | 0x0080 | 0x0100); // all three axes used
    c.put16(6, 2);                         // axis 1 AC
    c.put16(8, 1);                         // axis 2 DC
    c.put16(10, 0);                        // remote bus
    c.put16(28, 4711);
    c.put16(30, 2700);
    c.put16(32, -12);
    c.putF32(34, 12.5f);
    c.put16(50, 1);
    c.put16(52, 1900);
    c.put16(54, 17);
    c.putF32(56, -3.25f);
    c.put16(72, 1);
    c.put16(74, 880);
    c.put16(76, 21);
    c.put16(82, 1200);
    c.put16(84, 310);
    c.put16(86, 260);
    c.put16(88, 190);
    c.put16(94, 1);
    const int counts[4] = {2, 3, 1, 5};
    for (int p = 1; p <= 4; ++p)
    {
        c.put16(120 + 2 * std::size_t(p - 1), uint16_t(counts[p - 1]));
        for (int nr = 0; nr < counts[p - 1]; ++nr)
        {
            const std::string tag = std::to_string(p) + "." + std::to_string(nr);
            c.putText(nameSlot(p, nr), 16, "Long " + tag);
            c.putText(nameSlot(p, nr) + 17, 6, "S" + tag);
            c.put16(128 + 2 * maskIndex(p, nr), uint16_t(0xF000 + 16 * p + nr));
            c.put16(224 + 2 * maskIndex(p, nr), uint16_t(0x0100 * p + nr + 1));
        }
        c.putText(320 + 3 * std::size_t(p - 1), 2, "P" + std::to_string(p));
        c.putU8(332 + 6 * std::size_t(p - 1), uint8_t(10 + p));
        c.putU8(333 + 6 * std::size_t(p - 1), uint8_t(20 + p));
        c.putU8(334 + 6 * std::size_t(p - 1), uint8_t(0x40 + p));
        c.putU8(335 + 6 * std::size_t(p - 1), uint8_t(0xA0 + p));
        c.put16(336 + 6 * std::size_t(p - 1), 1);
    }
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 10; ++i)
            c.put16(356 + 22 * std::size_t(axis) + 2 * std::size_t(i),
                    uint16_t(100 * (axis + 1) + i + 1));
    c.put16(376, 601);
    c.put16(398, 602);
    c.put16(420, 603);
    c.putU8(444, 0x1c);
    c.putU8(445, 0xff);
    c.put16(446, 251);
    c.put16(448, 99);
    putFixedWords(c);
    return c;
}

inline CardImage sealed(CardImage c)
{
    card::storeImageCrc(c);
    return c;
}

} // namespace samples
