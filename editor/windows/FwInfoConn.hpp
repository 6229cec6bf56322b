#pragma once

#include <parts/MemberConnection.hpp>

class FwInfoImpl;

// A connection of the message window: runs one member of FwInfoImpl.
using FwInfoConn = MemberConnection<FwInfoImpl>;
