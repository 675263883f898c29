#pragma once

#include "music/TimeSignature.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace selvy {

/// Bar numbers over quarter-note beats while the meter changes along a song. Bars count from
/// 1 at the first meter change; a change that falls off a bar line still starts a new bar,
/// after the nearest whole number of bars. A plain value, never empty; lookups scan the few
/// segments linearly. Nothing here reports an error.
class BarMap {
public:
    /// How far a beat may lie from a bar line and still count as on it.
    static constexpr double defaultTolerance = 0.03125;

    /// One meter from `startBeat` on, whose first bar is `startBar`.
    struct Segment {
        double startBeat = 0;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid
        int64_t startBar = 1;
        TimeSignature signature;
        /// numerator × 4 ÷ denominator: infinite for a zero denominator, not positive for a
        /// numerator of 0 or below.
        double beatsPerBar() const;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid
        bool operator==(const Segment&) const = default;
    };

    /// Where a beat lies: the bar holding it (rounded down) and its signed distance from the
    /// nearest bar line.
    struct Position {
        int64_t bar = 1;
        double offset = 0;
        bool isOnBar = true;
        bool operator==(const Position&) const = default;
    };

    /// The map of a single 4/4 meter from beat 0.
    BarMap();
    /// Changes are sorted by beat (stably); changes at no beat (NaN) are dropped; none gives 4/4
    /// from beat 0.
    explicit BarMap(std::vector<std::pair<double, TimeSignature>> changes, double tolerance = defaultTolerance);
    /// Changes as meter texts ("3/4", "6:8"); texts that do not read are skipped.
    static BarMap fromMeterChanges(const std::vector<std::pair<double, std::string>>& changes,
                                   double tolerance = defaultTolerance);
    /// The set's time-signature automation; 4/4 when it has none.
    static BarMap fromSetRoot(pugi::xml_node root, double tolerance = defaultTolerance);
    /// The same read from a set file; 4/4 when the file cannot be read.
    static BarMap fromSetFile(const std::filesystem::path& file, double tolerance = defaultTolerance);

    const std::vector<Segment>& segments() const { return m_segments; }
    double tolerance() const { return m_tolerance; }

    /// The beat where the bar begins; bars before the first segment extrapolate its meter. In a
    /// segment whose bar has no finite length (denominator 0) every bar begins at its start.
    double beatOfBar(int64_t bar) const;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid
    /// The bar holding the beat and its distance from the nearest bar line. A segment whose
    /// bar length is not positive reports its start bar, on the bar.
    Position position(double beat) const;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid
    /// The meter in force at the beat; absent before the first segment.
    std::optional<TimeSignature> signatureAt(double beat) const;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid
    /// Bars from the bar of `a` to the bar of `b`, at least 0.
    int64_t barsBetween(double a, double b) const;
    /// The length of the bar before the one holding the beat; 0 in bar 1.
    double lengthOfBarBefore(double beat) const;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid
    /// The beat's bar, and the beat moved onto its nearest bar line when it is within the
    /// tolerance of it (else unchanged).
    std::pair<int64_t, double> snap(double beat) const;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid

    bool operator==(const BarMap&) const = default;

private:
    const Segment& segmentAtBeat(double beat) const;  // meter times as the automation stores them; a bar of no finite length (n/0) has no grid
    std::vector<Segment> m_segments;
    double m_tolerance = defaultTolerance;
};

}  // namespace selvy
