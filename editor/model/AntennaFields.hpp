// The six values of an antenna entry that the lists, the configuration file
// and the card image carry: both names and the four mask bytes.
#pragma once
#include <model/CardImage.hpp>

#include <cstdint>
#include <string>

class NameObject;

struct AntennaFields
{
    std::string shortName;
    std::string longName;
    int32_t andMask1 = 0; // low byte of the AND mask
    int32_t orMask1 = 0;  // low byte of the OR mask
    int32_t andMask2 = 0; // high byte of the AND mask
    int32_t orMask2 = 0;  // high byte of the OR mask

    // Copied at once: an observer may change the entry afterwards.
    static AntennaFields of(const NameObject& entry);
    // setShortName, setLongName, setAndMask1, setOrMask1, setAndMask2 and
    // setOrMask2, in this order.
    void applyTo(NameObject& entry) const;
    // Into slot nr (0 to 11) of port 1 to 4: each name cut to its field and
    // followed by a zero byte, each mask word (high byte x 256) + low byte.
    void putInto(CardImage& image, int port, int nr) const;
};
