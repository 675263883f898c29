#pragma once

#include "liveset/TempoMap.h"
#include "merger/MergePlanTypes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Which tracks of a song stay, are hosted by another song, go to the top of the merged set or
/// keep their pitch, and the readers the merge takes its keys and numbers from. None of these
/// fails; missing elements take the defaults each one states.
namespace selvy::ALSMerger {

/// True when the set file reads and its LiveSet › Tracks holds a group track; false for any
/// failure on the way.
bool hasGroupTracks(const std::filesystem::path& setFile);
/// `hasGroupTracks` of the template; absent without one.
std::optional<bool> templateHasGroupTracks(const std::optional<std::filesystem::path>& setFile);

/// An audio or MIDI track at the top level ("TrackGroupId" "-1" or missing).
bool isTopLevelTrack(pugi::xml_node track);
/// An audio or MIDI track inside a group.
bool isGroupedTrack(pugi::xml_node track);
/// A grouped audio track that is no click or guide.
bool isGroupedStemTrack(pugi::xml_node track);

/// The name alone, or with `tellKinds` the name, U+0001 and the element name.
std::string trackNameKey(std::string_view name, pugi::xml_node track, bool tellKinds);

/// A song's copy of a shared track: the hosting song's copy is recorded in `hosts`, another
/// song's copy hands its arrangement clips (copies, kept alive by `holders`) to `pool` and
/// answers true (drop it).
bool absorbSharedTrack(pugi::xml_node track, const ConsolidationPlan& plan, int64_t songNumber,
                       std::map<std::string, pugi::xml_node>& hosts, std::map<std::string, std::vector<pugi::xml_node>>& pool,
                       std::vector<std::shared_ptr<pugi::xml_document>>& holders);

/// A track the promote set names for this song is routed to the main output, put on
/// `promoted` and answered true (take it out of the song's list).
bool takePromotedTrack(pugi::xml_node track, const std::set<std::string>& promote, int64_t songNumber,
                       std::vector<pugi::xml_node>& promoted);

/// The n-th candidate for the key on its n-th request (n counted per key in `counts`).
std::optional<pugi::xml_node> nthCandidate(const std::string& key, std::map<std::string, int64_t>& counts,
                                           const std::map<std::string, std::vector<pugi::xml_node>>& candidates);

/// The value text of the initial event (time -63072000); none when no event has that time.
std::optional<std::string> firstTempoText(const std::vector<std::pair<double, std::string>>& events);

/// The "Id" texts of the elements that have one.
std::vector<std::string> idTexts(const std::vector<pugi::xml_node>& elements);

/// (Time, Value) of every event element whose two attributes read as numbers, in order.
std::vector<TempoMap::Point> tempoMapFromEvents(const std::vector<pugi::xml_node>& events);

/// (position, element) sorted by Time (unreadable as 0), equal times by position.
std::vector<std::pair<size_t, pugi::xml_node>> sortedByTime(const std::vector<pugi::xml_node>& elements);

/// The grouped audio and MIDI tracks' flags per return of the set file; empty when unreadable.
std::vector<bool> returnsInUseOfSet(const std::filesystem::path& setFile);

/// The song's end beat when the set file reads and its timeline ends after beat 0.
std::optional<double> songEndOfSet(const std::filesystem::path& setFile);

}  // namespace selvy::ALSMerger
