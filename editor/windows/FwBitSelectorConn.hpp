#pragma once

#include <parts/MemberConnection.hpp>

class FwBitSelectorImpl;

// A connection of the mask editor: runs one member of FwBitSelectorImpl
// with the bit position it serves.
using FwBitSelectorConn = MemberConnection<FwBitSelectorImpl>;
