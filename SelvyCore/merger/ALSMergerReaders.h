#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What the merge reads of a song's set beyond its tracks and returns: names normalised for
/// matching, the song's timeline, and small filters; plus the few name rewrites it applies to
/// a song's tracks. Readers never throw.
namespace selvy::ALSMerger {

/// The reader's answer for the set file's root, or an empty list when the file cannot be read,
/// inflated or parsed.
template <class Item>
std::vector<Item> withSetRoot(const std::filesystem::path& setFile, const std::function<std::vector<Item>(pugi::xml_node)>& reader);

/// "Name/UserName" (else the effective name) without a leading capital and its dashes, colons
/// or spaces, trimmed and upper-cased: "A- Bass " → "BASS".
std::string trackMatchName(pugi::xml_node track);

/// Drops Live's return letter ("A-Reverb" → "Reverb") from the names of the return tracks.
void stripReturnLetters(pugi::xml_node tracks);

/// Renames a track named "SONG NAME" (any case) to "SONG TITLE"; the name after it, or absent
/// for a track without a name.
std::optional<std::string> renameSongNameTrack(pugi::xml_node track);

/// Replaces "{INFO}" in the text by "{Key: KEY}" (or nothing without a key), then tidies spaces.
std::string fillInfoPlaceholder(std::string_view text, const std::optional<std::string>& key);

/// The effective name without its no-shift marker (`TrackMergeDefaults::noShiftBaseName`).
std::string noShiftBaseName(pugi::xml_node track);

/// A song's timeline: its end (the last of two or more locators, else the latest clip end),
/// its tempo events in set order, its meter events by time and its last meter code ("201").
struct SongTimeline {
    double end = 0;
    std::vector<std::pair<double, std::string>> tempoEvents;
    std::vector<std::pair<double, std::string>> meterEvents;
    std::string lastMeterCode = "201";
};

SongTimeline songTimeline(pugi::xml_node root);

/// The events at time 0 or later, in order.
std::vector<std::pair<double, std::string>> eventsFromZero(const std::vector<std::pair<double, std::string>>& events);

/// The elements named "AudioClip" or "MidiClip", in order.
std::vector<pugi::xml_node> clipElements(const std::vector<pugi::xml_node>& elements);

/// The elements named "GroupTrack", in order.
std::vector<pugi::xml_node> groupTrackElements(const std::vector<pugi::xml_node>& elements);

/// The first element of the list, other than `element` itself, with its effective name (both
/// without a name count as equal).
std::optional<pugi::xml_node> findNamesake(const std::vector<pugi::xml_node>& elements, pugi::xml_node element);

}  // namespace selvy::ALSMerger

#include "merger/detail/WithSetRoot.h"
