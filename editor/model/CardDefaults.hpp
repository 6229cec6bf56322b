// The values of a new card: built-in values, then every value the
// configuration file "Kt840cfg.dll" gives. Every section and key is
// optional; a missing one keeps the built-in value.
#pragma once
#include <model/AntennaFields.hpp>
#include <model/CardImage.hpp>

#include <vrtools/VrIniFile.hpp>

#include <array>
#include <string>
#include <vector>

namespace card
{

// The key stems of an antenna-names section: antenna k (1 to 12) has the
// keys LongNamek, ShortNamek, AndMaskkl, AndMaskkh, OrMaskkl and OrMaskkh.
struct AntennaKeys
{
    std::string shortKey, longKey, andKey, orKey;
};
extern const AntennaKeys kAntennaKeys;

// "AntNamesPort1" to "AntNamesPort4".
std::string antennaSection(int port);

// The value of `key` in `section`, copied; `fallback` when either is missing.
std::string entryValue(const VrIniFile::Section* section, const std::string& key,
                       const std::string& fallback);
const VrIniFile::Section* findSection(const VrIniFile* ini, const std::string& title);

// Antenna nr (0 to 11) of an antenna-names section (null: none): both names
// the number nr + 1, AND masks 0xff and OR masks 0x00, each replaced by its
// key where the section has it.
AntennaFields readAntenna(const VrIniFile::Section* section, int nr, const AntennaKeys& keys);

// The antennas of the four ports that a new card names.
using PortAntennas = std::array<std::vector<AntennaFields>, kPortCount>;

// `records` with the new-card values written in: the built-in values, the
// names and masks of the antennas each port counts (at most twelve, as far as
// `antennas` has them), then the values of `ini` (null: none). Fields
// without a default keep what `records` held.
CardImage withCardDefaults(const CardImage& records, const VrIniFile* ini,
                           const PortAntennas& antennas);

} // namespace card
