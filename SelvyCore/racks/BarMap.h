#pragma once

#include "music/MusicalTime.h"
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
/// segments linearly. Nothing here reports an error, and no answer overflows: positions stop
/// at the ends of the ticks' range and bar numbers within ±2^53.
class BarMap {
public:
    /// How far a position may lie from a bar line and still count as on it: a 32nd of a beat.
    static constexpr music::BeatDuration defaultTolerance = music::BeatDuration::fromTicks(music::ticksPerBeat / 32);

    /// One meter from `start` on, whose first bar is `startBar`.
    struct Segment {
        music::BeatPosition start;
        int64_t startBar = 1;
        TimeSignature signature;
        /// numerator × 4 ÷ denominator beats, to the nearest tick: absent for a zero
        /// denominator (a bar of no finite length), 0 or less for a numerator of 0 or below.
        std::optional<music::BeatDuration> barLength() const;
        bool operator==(const Segment&) const = default;
    };

    /// Where a position lies: the bar holding it (rounded down) and its signed distance from
    /// the nearest bar line.
    struct Position {
        int64_t bar = 1;
        music::BeatDuration offset;
        bool isOnBar = true;
        bool operator==(const Position&) const = default;
    };

    /// The map of a single 4/4 meter from beat 0.
    BarMap();
    /// Changes are sorted by position (stably); none gives 4/4 from beat 0.
    explicit BarMap(std::vector<std::pair<music::BeatPosition, TimeSignature>> changes,
                    music::BeatDuration tolerance = defaultTolerance);
    /// Changes as meter texts ("3/4", "6:8") at beats as a set or card stores them; texts that
    /// do not read are skipped, and so are changes at no beat (not a number).
    static BarMap fromMeterChanges(const std::vector<std::pair<double, std::string>>& changes,
                                   music::BeatDuration tolerance = defaultTolerance);
    /// The set's time-signature automation; 4/4 when it has none.
    static BarMap fromSetRoot(pugi::xml_node root, music::BeatDuration tolerance = defaultTolerance);
    /// The same read from a set file; 4/4 when the file cannot be read.
    static BarMap fromSetFile(const std::filesystem::path& file, music::BeatDuration tolerance = defaultTolerance);

    const std::vector<Segment>& segments() const { return m_segments; }
    music::BeatDuration tolerance() const { return m_tolerance; }

    /// Where the bar begins; bars before the first segment extrapolate its meter. In a segment
    /// whose bar has no finite length (denominator 0) every bar begins at its start.
    music::BeatPosition beatOfBar(int64_t bar) const;
    /// The bar holding the position and its distance from the nearest bar line. A segment
    /// whose bar length is not positive reports its start bar, on the bar.
    Position position(music::BeatPosition beat) const;
    /// The meter in force at the position; absent before the first segment.
    std::optional<TimeSignature> signatureAt(music::BeatPosition beat) const;
    /// Bars from the bar of `a` to the bar of `b`, at least 0.
    int64_t barsBetween(music::BeatPosition a, music::BeatPosition b) const;
    /// From the start of bar `from` to the start of bar `to` (negative when `to` comes first).
    music::BeatDuration lengthOfBars(int64_t from, int64_t to) const;
    /// The length of the bar before the one holding the position; 0 in bar 1.
    music::BeatDuration lengthOfBarBefore(music::BeatPosition beat) const;
    /// The position's bar, and the position moved onto its nearest bar line when it is within
    /// the tolerance of it (else unchanged).
    std::pair<int64_t, music::BeatPosition> snap(music::BeatPosition beat) const;

    bool operator==(const BarMap&) const = default;

private:
    const Segment& segmentAt(music::BeatPosition beat) const;
    std::vector<Segment> m_segments;
    music::BeatDuration m_tolerance = defaultTolerance;
};

}  // namespace selvy
