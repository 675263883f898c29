#pragma once

#include "music/SetNumbers.h"
#include "liveset/TempoMap.h"

#include <optional>
#include <string_view>
#include <vector>

/// Numbers and musical time as the set builders write them. Pure functions.
namespace selvy::MultiTracksImporter {

/// Every number written into a set goes through the one formatter.
using music::xmlNumber;

/// A value at a time, such as a tempo or time-signature event of a set's automation.
struct TimedValue {
    double time = 0;
    double value = 0;
    bool operator==(const TimedValue&) const = default;
};

/// The beat at `seconds` over tempo points in any order (beats at or below 0 count as 0, the
/// later of two points on one beat wins, the first tempo also holds before the first point,
/// zero-bpm stretches are skipped), rounded to a thousandth of a beat. Negative times give
/// negative beats. Absent without points, or when every bpm is 0.
std::optional<double> beatFromTempoPoints(const std::vector<TempoMap::Point>& points, double seconds);

/// The beat at `seconds`: absent for 0 seconds or less (or not a number); else
/// `beatFromTempoPoints` when it answers; else at the constant tempo `overrideBPM`, or
/// `defaultBPM` without one, rounded to a thousandth.
std::optional<double> beatAtSeconds(const std::vector<TempoMap::Point>& points, std::optional<double> overrideBPM, double seconds,
                                    double defaultBPM);

/// Quarter-note beats in a bar of a Live time-signature code given as text ("201" is 4/4 and
/// gives 4, "302" is 6/8 and gives 3); 4 for empty text, text that is not an integer, or a
/// code outside numerators 1–32 over denominators 1–32.
double beatsPerBar(std::string_view timeSignatureCode);  // a bar's length as a number for the conversion edges

/// The events at or before time 0, in input order.
std::vector<TimedValue> eventsAtOrBeforeZero(const std::vector<TimedValue>& events);
/// The events before time 0, in input order.
std::vector<TimedValue> eventsBeforeZero(const std::vector<TimedValue>& events);
/// The events after time 0, in input order.
std::vector<TimedValue> eventsAfterZero(const std::vector<TimedValue>& events);

}  // namespace selvy::MultiTracksImporter
