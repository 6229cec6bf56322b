#pragma once

#include <parts/MemberConnection.hpp>

class NbpRotorImpl;

// A connection of the page NbpRotor: runs one action on NbpRotorImpl.
using NbpRotorConn = MemberConnection<NbpRotorImpl>;
