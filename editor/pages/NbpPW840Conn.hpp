#pragma once

#include <parts/MemberConnection.hpp>

class NbpPW840Impl;

// A connection of the page NbpPW840: runs one action on NbpPW840Impl.
using NbpPW840Conn = MemberConnection<NbpPW840Impl>;
