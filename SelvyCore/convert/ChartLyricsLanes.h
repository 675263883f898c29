#pragma once

#include "liveset/LoopLyrics.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Which lyric lanes a chart fills: the lane kind a chart text suggests, the lanes of a set's
/// songs, the lanes offered to be made, the lanes ticked before the user chooses, and the click
/// loop's lyrics that Import makes of the reviewed text. Lanes are known by name; two names are
/// one lane when their `liveset::lyricLaneKey`s are equal. Pure functions but `readSetLanes`,
/// which reads set files (call it away from the GUI thread); any thread.
namespace selvy::ChartLyricsSheet {

/// "Lyrics", "Chords", "Numbers": the lane kinds, offered first for new lanes.
const std::vector<std::string>& laneKinds();

/// The kind of lane a chart text fills by default: "Lyrics" when it has no bracketed token but
/// the timing markers "[<]" and "[>]", "Chords" when more than half of its tokens start with a
/// capital A to G, else "Numbers".
std::string defaultLane(std::string_view body);

/// True when the lane's key holds neither "chord" nor "number": its chords are stripped.
bool isLyricsOnlyLane(std::string_view laneName);

/// The names offered under "Create new lane": the lane kinds, then each chart lane of `editing`
/// whose key is neither among them nor among `existing`.
std::vector<std::string> newLaneChoices(const liveset::LoopLyrics* editing, const std::vector<std::string>& existing);

/// The help text of the new-lane row of that name (what it holds, the track it is made as).
std::string laneDescription(std::string_view laneName);

/// The first name of `existing` with the same key as `laneName`; absent when there is none (the
/// row of a new lane with such a name is disabled).
std::optional<std::string> existingLaneNamed(std::string_view laneName, const std::vector<std::string>& existing);

/// The help text of a new-lane row: "A “name” lane already exists. Check it above." when an
/// existing lane has its key, else `laneDescription`.
std::string newLaneHelp(std::string_view laneName, const std::vector<std::string>& existing);

/// The help text of an existing lane's row.
std::string existingLaneHelp(std::string_view laneName);

/// The distinct lyric lane names ("+LYRICS" tracks) of the sets, in reading order, each spelled
/// as first met; a set that cannot be read adds nothing. Reads every file whole.
std::vector<std::string> readSetLanes(const std::vector<std::filesystem::path>& laneSources);

/// The lanes ticked in the sheet.
struct LaneSelection {
    std::set<std::string> selectedTracks;  ///< names among the existing lanes
    std::set<std::string> newLanes;        ///< names among the new-lane choices
    bool operator==(const LaneSelection&) const = default;
};

/// True when nothing is ticked (Import is disabled).
bool hasNoTargets(const LaneSelection& selection);

/// Ticks the lanes the chart most likely fills once the set's lanes are known: the lanes of
/// `editing` when it has chart lanes (added to what is ticked), else one existing lane of the
/// suggested kind (replacing the existing ticks), or the suggested kind as a new lane when the
/// set has none. New-lane rows that an existing lane now disables are unticked, so Import never
/// makes a second track for a lane the set has.
void preselect(LaneSelection& selection, const std::vector<std::string>& existing,
               const liveset::LoopLyrics* editing, std::string_view bodyText);

/// The loop's title: the chart's trimmed title, else `editing`'s title as it stands, else
/// "Chart" without a source file, else the source file's name without its extension.
std::string title(const std::optional<std::string>& chartTitle, const liveset::LoopLyrics* editing,
                  const std::optional<std::filesystem::path>& sourceURL);

/// What Import reads.
struct ImportInput {
    std::string bodyText;                          ///< the reviewed text, as it stands
    std::optional<std::string> chartTitle;         ///< the parsed chart's title
    const liveset::LoopLyrics* editing = nullptr;  ///< the loop's current lyrics, if any
    std::optional<std::filesystem::path> sourceURL;
    std::vector<std::string> existing;
    LaneSelection selection;
};

/// The click loop's lyrics: the ticked existing lanes in the set's order, then the ticked new
/// lanes in the order offered, each with a fresh id and the content its namesake in `editing`
/// had, else lyrics for a lyrics-only name and both otherwise.
liveset::LoopLyrics importResult(const ImportInput& input);

}  // namespace selvy::ChartLyricsSheet
