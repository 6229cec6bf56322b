#pragma once

#include <parts/MemberConnection.hpp>

class FwWaitImpl;

// A connection of the wait window: runs one member of FwWaitImpl.
using FwWaitConn = MemberConnection<FwWaitImpl>;
