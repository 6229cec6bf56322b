#pragma once

#include <parts/MemberConnection.hpp>

class NbpAntNbImpl;

// A connection of the antenna-names page: runs one member of NbpAntNbImpl
// with the control port (1 to 4) it serves.
using NbpAntNbConn = MemberConnection<NbpAntNbImpl>;
