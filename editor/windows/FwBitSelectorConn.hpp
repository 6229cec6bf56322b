#pragma once

#include <parts/IndexedConnection.hpp>

class FwBitSelectorImpl;

// A connection of the mask editor: runs one member of FwBitSelectorImpl
// with the bit position it serves.
using FwBitSelectorConn = IndexedConnection<FwBitSelectorImpl>;
