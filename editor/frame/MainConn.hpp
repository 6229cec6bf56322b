#pragma once

#include <parts/MemberConnection.hpp>

class MainImpl;

// The connection of the application part: runs one member of MainImpl.
using MainConn = MemberConnection<MainImpl>;
