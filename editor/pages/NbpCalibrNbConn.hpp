#pragma once

#include <parts/MemberConnection.hpp>

class NbpCalibrNbImpl;

// A connection of the page NbpCalibrNb: runs one action on NbpCalibrNbImpl.
using NbpCalibrNbConn = MemberConnection<NbpCalibrNbImpl>;
