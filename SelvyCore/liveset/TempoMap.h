#pragma once

#include "music/TempoSequence.h"

#include <filesystem>
#include <vector>

namespace selvy {

/// A song's tempo over musical time as the editors, previews and the song builder convert
/// with it: a tempo sequence (`music::TempoSequence`) under its map rules. Never empty; every
/// tempo is finite and above 0. A plain value, safe to share between threads.
///
/// The clock starts at beat 0 whatever the points: before the first point, and before beat
/// 0, the first point's tempo holds, so `seconds` and `beat` are inverse to each other for
/// every map (a bpm below 1 counts as 1 in both).
class TempoMap {
public:
    using Point = music::TempoPoint;

    /// The tempo of a map made from nothing usable.
    static constexpr double fallbackBPM = 120;

    /// The constant map at `fallbackBPM`.
    TempoMap();

    /// Keeps the points whose bpm is finite and above 0 (and whose beat is a number), sorted
    /// by beat (stable). With none
    /// left, the single point (0, max(fallback, 1)); a fallback that is not a finite number
    /// counts as `fallbackBPM`.
    static TempoMap make(std::vector<Point> points, double fallback = fallbackBPM);
    /// The single point (0, bpm), or (0, max(bpm, 1)) for a bpm of 0 or below.
    static TempoMap constant(double bpm);
    /// The map of a set file's tempo events; a file that cannot be read, or a set without
    /// tempo, gives the constant map at max(fallback, 1). Never throws.
    static TempoMap fromSetFile(const std::filesystem::path& file, double fallback = fallbackBPM);

    /// Sorted by beat, never empty.
    const std::vector<Point>& points() const { return m_sequence.points(); }

    /// Seconds from the song start to `beat`; negative for negative beats.
    double seconds(double beat) const;  // a tempo edge: stored automation times in, seconds out
    /// The beat at `seconds` from the song start; negative for negative times.
    double beat(double seconds) const;  // a tempo edge: stored automation times in, seconds out
    /// The tempo at `beat`: the last point at or before beat + 0.000001, else the first
    /// point's; at least 1.
    double bpm(double beat) const;  // a tempo edge: stored automation times in, seconds out
    /// seconds(toBeat) - seconds(fromBeat).
    double duration(double fromBeat, double toBeat) const;  // a tempo edge: stored automation times in, seconds out

    bool operator==(const TempoMap&) const = default;

private:
    explicit TempoMap(music::TempoSequence sequence);
    music::TempoSequence m_sequence;
};

}  // namespace selvy
