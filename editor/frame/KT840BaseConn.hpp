#pragma once

#include <parts/MemberConnection.hpp>

class KT840BaseImpl;

// A connection of the main frame: runs one member of KT840BaseImpl.
using KT840BaseConn = MemberConnection<KT840BaseImpl>;
