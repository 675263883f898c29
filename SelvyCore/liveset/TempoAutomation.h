#pragma once

#include "cuenames/CueNameMatching.h"
#include "liveset/TempoMap.h"
#include "music/StoredTime.h"

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// A set's tempo and meter automation read as sorted event lists, and the plain conversions
/// between beats and seconds over a list of tempo points. Readers never throw.
namespace selvy::liveset {

/// A meter change: the Live time-signature code (`TimeSignature::abletonEncoded`) from
/// `beat` on.
struct TimeSignatureEvent {
    double beat = 0;  // a tempo edge: stored automation times in, seconds out
    int64_t code = 0;
    bool operator==(const TimeSignatureEvent&) const = default;
};

/// A meter change as text ("4/4", "6/8").
struct TimeSignatureLabel {
    double beat = 0;  // a tempo edge: stored automation times in, seconds out
    std::string text;
    bool operator==(const TimeSignatureLabel&) const = default;
};

/// The `AutomationEnvelope` of the set aimed at the parameter's `AutomationTarget` (the song's
/// tempo or meter); empty when the parameter has no target Id or no envelope aims at it.
pugi::xml_node envelopeAimedAt(pugi::xml_node liveSet, pugi::xml_node parameter);

/// The first `TimeSignature` below root › `LiveSet` with both a `Manual` and an
/// `AutomationTarget` child (clips carry `TimeSignature` elements with neither); empty when
/// there is none.
pugi::xml_node timeSignatureParameter(pugi::xml_node root);

/// The set's tempo changes (beat, bpm), sorted by beat, a repeated tempo dropped, starting at
/// beat 0 (the first tempo is repeated there when the first change comes later). Read from
/// the first `Tempo` parameter's own arrangement automation, else from the envelope that
/// targets it; without events, its fixed tempo when above 0. Empty when the set has none of
/// these or `root` has no `LiveSet`.
std::vector<TempoMap::Point> tempoEvents(pugi::xml_node root);

/// A tempo point a set stores whose value is no finite number ("nan", "inf", "1e400").
struct UnreadableTempoPoint {
    size_t number = 0;                ///< its place among the tempo events, from 1, in document order
    music::StoredBeatPosition beat;   ///< where it stands, read as `tempoEvents` reads beats
    std::string value;                ///< the value as stored
    bool operator==(const UnreadableTempoPoint&) const = default;
};

/// The first of the events `tempoEvents` reads whose `Value` is stored but is no finite
/// number (`tempoEvents` passes over it, or reads an infinite tempo); none when there is no
/// such event or `root` has no `LiveSet`.
std::optional<UnreadableTempoPoint> firstUnreadableTempoPoint(pugi::xml_node root);

/// The set's meter changes, sorted by beat, a repeated code dropped, starting at beat 0.
/// Empty when the set has no time-signature automation (a fixed meter is not read).
std::vector<TimeSignatureEvent> timeSignatureEvents(pugi::xml_node root);

/// Each event's code decoded and written as "n/d", in the same order.
std::vector<TimeSignatureLabel> timeSignatureLabels(const std::vector<TimeSignatureEvent>& events);

/// Seconds from the song start to `beat` over tempo points in any order: the first tempo
/// holds before the first point, 120 bpm without points, a bpm below 1 counts as 1; negative
/// beats give 0. Never decreases as the beat grows.
double secondsAtBeat(const std::vector<TempoMap::Point>& points, double beat);  // a tempo edge: stored automation times in, seconds out

/// The beat at `seconds` from the song start over points sorted by beat, tempos used as
/// they are; the inverse of `secondsAtBeat` for tempos of at least 1. Negative times
/// extrapolate backwards from beat 0 with the first tempo; 0 without points.
double beatAtSeconds(const std::vector<TempoMap::Point>& sortedPoints, double seconds);  // a tempo edge: stored automation times in, seconds out

/// True when some "audio" cue whose name matches `cueName` (`cueNamesMatch`) lies within 4
/// beats (inclusive) of `beat`, its time (negative as 0) turned into a beat over `points`.
/// Cues of any other source never count; false for an empty list.
bool cueHeardNear(const std::vector<cuenames::FoundCue>& cues, std::string_view cueName, const std::vector<TempoMap::Point>& points,
                  double beat);  // a tempo edge: stored automation times in, seconds out

}  // namespace selvy::liveset
