#pragma once

#include <parts/MemberConnection.hpp>

class NbpAdminImpl;

// A connection of the administrator page: runs one action on NbpAdminImpl.
// The switch that answers a result is a ResultConnection.
using NbpAdminConn = MemberConnection<NbpAdminImpl>;
