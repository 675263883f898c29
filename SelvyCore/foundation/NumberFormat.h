#pragma once

#include <string>

/// The one formatter for numbers written into sets, file names and settings keys.
namespace selvy::NumberFormat {

/// The shortest text that reads back as the same double, laid out the way the desktop
/// platform prints doubles: "120.0", "0.25", "0.0001", "1e-05", "1.5e+20". Plain decimal
/// form is used from 1e-4 up to 2^54; outside that an exponent with a sign and at least two
/// digits. "nan", "inf" and "-inf" for the special values.
std::string shortest(double value);

/// Like `shortest`, but a value without a fractional part drops the ".0" ("120", "-3", "0").
/// Values in exponent form keep it ("1e-05").
std::string shortestTrimmed(double value);

}  // namespace selvy::NumberFormat
