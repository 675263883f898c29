#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace selvy {

/// A meter: beats in a bar over the note value of one beat. Neither field is checked; zero
/// and negative values are kept as given. A plain value; safe to share between threads.
struct TimeSignature {
    int64_t numerator = 4;
    int64_t denominator = 4;

    bool operator==(const TimeSignature&) const = default;

    /// Reads meter text such as "6/8", "6:8" or " 6 / 8 ": exactly two whole decimal numbers
    /// (optional sign) around "/" or ":". Absent for any other text ("4", "4/4/4", "3.5/4").
    static std::optional<TimeSignature> parse(std::string_view text);

    /// "4/4", "6/8", "-3/4".
    static std::string description(int64_t numerator, int64_t denominator);
    std::string description() const { return description(numerator, denominator); }

    /// The code Live stores in time-signature automation:
    /// (numerator - 1) + 99 × round(log2(max(denominator, 1))). 4/4 gives 201, 6/8 gives 302.
    static int64_t abletonEncoded(int64_t numerator, int64_t denominator);
    int64_t abletonEncoded() const { return abletonEncoded(numerator, denominator); }

    /// Reads a code back: 201 gives 4/4. A code whose power of two lies outside 0…63 reads
    /// with denominator 0.
    static TimeSignature fromAbletonEncoded(int64_t code);

    /// Quarter-note beats in one bar: 4/4 gives 4, 6/8 gives 3, 7/8 gives 3.5. Infinite or
    /// not a number for denominator 0.
    static double barBeats(int64_t numerator, int64_t denominator);  // a bar's length as a number for the conversion edges
    double barBeats() const { return barBeats(numerator, denominator); }  // a bar's length as a number for the conversion edges
};

/// Hash of the numerator, then of the denominator.
size_t hashValue(const TimeSignature& meter);

}  // namespace selvy

template <>
struct std::hash<selvy::TimeSignature> {
    size_t operator()(const selvy::TimeSignature& meter) const noexcept { return selvy::hashValue(meter); }
};
