#pragma once

#include "songbuild/BuildOptions.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

/// The click and guide stems a download brought, as they stand in a built song's set, and
/// the user's later choices for them and for the playback stems written back. Everything
/// works on the caller's open set (`root` its `Ableton` element), opens and saves nothing and
/// never fails: a set without `LiveSet/Tracks` gives the empty answer.
namespace selvy::songbuild {

/// One click or guide stem of a built song.
struct ControlStemState {
    std::string name;   ///< the track's name, or the name taken from its file when it has no track
    bool click = false; ///< a click stem; else a guide stem
    bool present = false;  ///< the set has a track for it
    bool muted = false;
    std::optional<std::filesystem::path> file;  ///< its audio file in the stems folder, when found
    int64_t color = 69;
    bool operator==(const ControlStemState&) const = default;
};

/// A top-level audio track whose name holds "click" or "guide" (any case).
struct ControlStemTrack {
    pugi::xml_node track;
    std::string name;
    bool isClick = false;  ///< the name holds "click" (which wins over "guide")
};

/// The control stem tracks of the track list, in document order.
std::vector<ControlStemTrack> controlStemTracks(pugi::xml_node root);

/// One state per control stem track, then the stems folder's click and guide files: the
/// first file of each kind (in name order) goes to the first track of that kind without a
/// file, or becomes one absent state when the set has no track of that kind.
std::vector<ControlStemState> controlStemStates(pugi::xml_node root, const std::filesystem::path& setFile);

/// The base names (" [noshift]" and what follows dropped) of the muted audio tracks in a
/// group that are no click or guide stems.
std::set<std::string> mutedStemNames(pugi::xml_node root);

/// Mutes or unmutes the audio tracks whose base name the map holds; returns how many changed.
int applyStemMutes(pugi::xml_node root, const std::map<std::string, bool>& muted);

/// Colours the audio tracks whose base name the map holds, and their clips, with the mapped
/// index clamped to 0…69; returns how many tracks changed.
int applyStemColors(pugi::xml_node root, const std::map<std::string, int64_t>& colors);

/// Applies the user's choice for the click (`click`) or guide stem: leaveOut removes its
/// tracks, muted or playing sets their speakers, and with no track adds one from `stemFile`
/// into the first group (beside a click of that group, click first), routed to `output`.
/// True when the set changed.
bool applyControlStemKeep(pugi::xml_node root, const std::filesystem::path& setFile, bool click, StemKeep keep,
                          const std::optional<std::filesystem::path>& stemFile, const AudioOutput& output);

}  // namespace selvy::songbuild
