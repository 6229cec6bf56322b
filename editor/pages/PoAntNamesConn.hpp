#pragma once

#include <parts/MemberConnection.hpp>

class PoAntNamesImpl;

// A connection of the port antenna-name part: runs one member of
// PoAntNamesImpl (the index is the mask byte, 1 low or 2 high, where it
// matters).
using PoAntNamesConn = MemberConnection<PoAntNamesImpl>;
