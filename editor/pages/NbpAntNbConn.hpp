#pragma once

#include <parts/MemberConnection.hpp>

class NbpAntNbImpl;

// A connection of the antenna-names page: runs one action on NbpAntNbImpl
// (a binding's half, a port's merge, the relay of a new model).
using NbpAntNbConn = MemberConnection<NbpAntNbImpl>;
