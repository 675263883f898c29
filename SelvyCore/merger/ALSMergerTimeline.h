#pragma once

#include "liveset/TempoMap.h"

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Laying songs end to end on one arrangement: initial automation values, automation cut back
/// where the next song starts, control-track clips trimmed, clips moved to a song's start or
/// dropped past its end, and click and guide audio cut where songs overlap. In place; never fails.
namespace selvy::ALSMerger {

/// The time Live keeps an envelope's value before the arrangement starts at.
inline constexpr double kInitialEventTime = -63072000;

/// Gives the list's initial event named `eventName` (at -63072000) the value, inserting one
/// first in the list ("Id" "0") when there is none.
void setInitialEvent(pugi::xml_node events, std::string_view eventName, std::string_view value);

/// Detaches the events named `eventName` that lie more than 0.000001 beats after `beat`
/// (an event without a readable time counts as beat 0).
void dropEventsAfter(pugi::xml_node events, std::string_view eventName, double beat);  // a merged set's stored times, edited in place and written back

/// Detaches the events after `beat` and at it, keeping the first one at it when `keepOne`.
void cutEventsAt(pugi::xml_node events, std::string_view eventName, bool keepOne, double beat);  // a merged set's stored times, edited in place and written back

/// (time, value text) pairs sorted by time, equal times in their order.
std::vector<std::pair<double, std::string>> sortEventsByTime(std::vector<std::pair<double, std::string>> pairs);

/// The value in force at `beat`: an event at the beat, else the last one before it; the
/// initial event does not count. Absent before the first event.
std::optional<std::string> eventValueAt(const std::vector<std::pair<double, std::string>>& pairs, double beat);  // a merged set's stored times, edited in place and written back

/// Drops the track's arrangement clips that start at or after `beat` and cuts back those that
/// run past it.
void trimClipsAt(pugi::xml_node track, double beat);  // a merged set's stored times, edited in place and written back

/// True when the name (upper-cased) holds "CLICK", "GUIDE", "TEMPO", "TIME SIG", "TIMESIG",
/// "SECTION", "SONG TITLE" or "SONG NAME".
bool isControlTrackName(std::string_view name);

/// `trimClipsAt` on every top-level audio or MIDI control track of a `Tracks` element.
void trimControlTracksAt(pugi::xml_node tracks, double beat);  // a merged set's stored times, edited in place and written back

/// Moves a clip or an event by `beats`: its `Time`, `CurrentStart` and `CurrentEnd`.
void shiftTimedElement(pugi::xml_node element, double beats);  // a merged set's stored times, edited in place and written back

/// Moves every arrangement clip below `element` by `beats`; what is inside a clip keeps its
/// clip-relative times.
void shiftArrangementClips(pugi::xml_node element, double beats);  // a merged set's stored times, edited in place and written back

/// Detaches the arrangement clips of the tracks that start more than half a beat after `endBeat`.
void dropClipsPastEnd(const std::vector<pugi::xml_node>& tracks, double endBeat);  // a merged set's stored times, edited in place and written back

/// Cuts the audio clips of the top-level click and guide tracks at each boundary they run more
/// than a beat past (having started more than a beat before it), and fits their out marker and
/// loop end to the new length (seconds through `tempo` for an unwarped clip).
void cutClickGuideAudio(pugi::xml_node tracks, const std::vector<double>& boundaries, const std::vector<TempoMap::Point>& tempo);

}  // namespace selvy::ALSMerger
