#pragma once

#include <parts/MemberConnection.hpp>

class NbpPortCountImpl;

// A connection of the page NbpPortCount: runs one action on NbpPortCountImpl.
using NbpPortCountConn = MemberConnection<NbpPortCountImpl>;
