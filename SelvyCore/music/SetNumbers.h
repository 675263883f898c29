#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvy::music {

/// How every number is written into a set: whole numbers as decimal integers ("4", "-2", "0"
/// for negative zero), others as the shortest text that reads back the same ("0.25"),
/// below 0.0001 in exponent form ("1e-05").
std::string xmlNumber(double value);

/// `xmlNumber(bpm)` followed by " BPM" ("120 BPM", "92.5 BPM").
std::string bpmLabel(double bpm);

/// Reads a number stored in an XML attribute; absent unless the whole text is a number.
std::optional<double> parseNumber(std::string_view text);

/// Reads an integer stored in an XML attribute: an optional "+" or "-", then ASCII digits and
/// nothing else. Absent for any other text ("4.0", " 4", "") and beyond the 64-bit range.
std::optional<int64_t> parseInteger(std::string_view text);

}  // namespace selvy::music
