/*
 * Moves an antenna entry's six values between a NameObject, this plain struct and the card image.
 */
#include <model/AntennaFields.hpp>

#include <model/NameObject.hpp>

using namespace card;

AntennaFields AntennaFields::of(const NameObject& entry)
{
    return {entry.shortName(), entry.longName(), entry.andMask1(),
            entry.orMask1(),   entry.andMask2(), entry.orMask2()};
}

void AntennaFields::applyTo(NameObject& entry) const
{
    entry.setShortName(shortName);
    entry.setLongName(longName);
    entry.setAndMask1(andMask1);
    entry.setOrMask1(orMask1);
    entry.setAndMask2(andMask2);
    entry.setOrMask2(orMask2);
}

namespace
{
// Joins two bytes into one 16-bit word, high times 256 plus low: high 0x12 and low 0x34 give
// 0x1234. Values outside a byte carry into the word or wrap out of it.
uint16_t maskWord(int32_t high, int32_t low)
{
    return uint16_t(uint32_t(high) * 256u + uint32_t(low));
}
} // namespace

void AntennaFields::putInto(CardImage& image, int port, int nr) const
{
    image.putText(longNameOffset(port, nr), kNameLongWidth, longName);
    // The zero byte sits just past the name field.
    image.putU8(longNameOffset(port, nr) + kNameLongWidth, 0);
    image.putText(shortNameOffset(port, nr), kNameShortWidth, shortName);
    image.putU8(shortNameOffset(port, nr) + kNameShortWidth, 0);
    image.put16(andMaskOffset(port, nr), maskWord(andMask2, andMask1));
    image.put16(orMaskOffset(port, nr), maskWord(orMask2, orMask1));
}
