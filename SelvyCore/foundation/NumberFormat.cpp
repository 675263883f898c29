/*
 * Turns a double into text by taking the shortest round-trip digits and exponent from
 * std::to_chars and laying them out again by hand, so the choice between plain and exponent form
 * is made here. The trimmed form edits that text instead of formatting anew, so both give the same
 * digits.
 */
#include "foundation/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace selvy::NumberFormat {

std::string shortest(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero would otherwise fall under the 1e-4 bound and get an exponent; signbit is needed
    // because -0.0 compares equal to 0.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form, e.g. "1.2345e+02".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    const bool negative = sci.front() == '-';
    if (negative) sci.erase(0, 1);
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    const int exponent = std::atoi(sci.c_str() + e + 1);
    if (const auto dot = digits.find('.'); dot != std::string::npos) digits.erase(dot, 1);

    const double magnitude = std::fabs(value);
    std::string out = negative ? "-" : "";
    if (magnitude < 1e-4 || magnitude > 18014398509481984.0) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const int absExponent = std::abs(exponent);
        if (absExponent < 10) out += "0";
        out += std::to_string(absExponent);
        return out;
    }
    if (exponent < 0) {
        // 0.0012 has digits "12" and exponent -3, so two zeros go after the point.
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    const auto integerDigits = static_cast<size_t>(exponent) + 1;
    // 120 has digits "12" and exponent 2: three integer digits, so one zero is appended.
    if (digits.size() <= integerDigits) {
        out += digits + std::string(integerDigits - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
    return out;
}

std::string shortestTrimmed(double value)
{
    std::string text = shortest(value);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    if (text == "-0") text = "0";
    return text;
}

}  // namespace selvy::NumberFormat
