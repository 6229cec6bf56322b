#pragma once

#include <parts/IndexedConnection.hpp>

class PoAntNamesImpl;

// A connection of the port antenna-name part: runs one member of
// PoAntNamesImpl (the index is the mask byte, 1 low or 2 high, where it
// matters).
using PoAntNamesConn = IndexedConnection<PoAntNamesImpl>;
