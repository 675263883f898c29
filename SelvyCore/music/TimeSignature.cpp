/*
 * Converts a meter between its number pair and text, a single integer code, a bar length in
 * quarter notes and a hash. The functions share no state, and zero or negative fields are accepted
 * as input throughout.
 */
#include "music/TimeSignature.h"

#include "foundation/Text.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace selvy {

std::optional<TimeSignature> TimeSignature::parse(std::string_view text)
{
    std::vector<std::string> pieces;
    std::string piece;
    auto endPiece = [&] {
        // Empty pieces are dropped; a piece of blanks still counts (and then fails to read).
        if (!piece.empty()) pieces.push_back(Text::trimHorizontal(piece));
        piece.clear();
    };
    for (char c : text) {
        if (c == '/' || c == ':')
            endPiece();
        else
            piece.push_back(c);
    }
    // The last number has no separator after it, so it is closed here; without this call "6/8"
    // would yield one piece and be refused.
    endPiece();
    if (pieces.size() != 2) return std::nullopt;

    const std::optional<int64_t> numerator = music::parseInteger(pieces[0]);
    const std::optional<int64_t> denominator = music::parseInteger(pieces[1]);
    if (!numerator || !denominator) return std::nullopt;
    return TimeSignature{*numerator, *denominator};
}

std::string TimeSignature::description(int64_t numerator, int64_t denominator)
{
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// 7/8 gives 6 + 99 × 3 = 303. A denominator that is no power of two takes the nearest exponent, so
// 6 (log2 about 2.58) is stored like 8; zero or less is stored like 1.
int64_t TimeSignature::abletonEncoded(int64_t numerator, int64_t denominator)
{
    // std::round rounds halves away from zero.
    const auto exponent = static_cast<int64_t>(std::round(std::log2(static_cast<double>(std::max<int64_t>(denominator, 1)))));
    // Unsigned arithmetic wraps instead of overflowing at the ends of the 64-bit range.
    return static_cast<int64_t>(static_cast<uint64_t>(numerator) - 1u + 99u * static_cast<uint64_t>(exponent));
}

// 302 splits into quotient 3 and remainder 5, hence 6/8. Only numerators 1 to 99 survive the round
// trip: 100/4 encodes to 297, which reads as 1/8.
TimeSignature TimeSignature::fromAbletonEncoded(int64_t code)
{
    const int64_t quotient = code / 99;  // truncates toward zero
    const int64_t remainder = code - 99 * quotient;
    // Shifting by a negative count or by 64 and more is undefined, so the range is tested before
    // the shift.
    const int64_t denominator = quotient >= 0 && quotient <= 63 ? static_cast<int64_t>(uint64_t{1} << quotient) : 0;
    return TimeSignature{remainder + 1, denominator};
}

double TimeSignature::barBeats(int64_t numerator, int64_t denominator)
{
    return static_cast<double>(numerator) * 4.0 / static_cast<double>(denominator);
}

size_t hashValue(const TimeSignature& meter)
{
    size_t seed = 0;
    // Each step mixes in the seed left by the one before, so the order of the two fields matters
    // to the result.
    auto mix = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<int64_t>{}(meter.numerator));
    mix(std::hash<int64_t>{}(meter.denominator));
    return seed;
}

}  // namespace selvy
