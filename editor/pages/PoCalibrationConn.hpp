#pragma once

#include <parts/MemberConnection.hpp>

class PoCalibrationImpl;

// A connection of the calibration panel: runs one member of
// PoCalibrationImpl with the panel event it forwards.
using PoCalibrationConn = MemberConnection<PoCalibrationImpl>;
