#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

/// A small picture of a set's structure (its lanes and their clips, locators, tempo and meter
/// points, scenes and tracks) and the differences between two such pictures of one set. The
/// lane lines call out clips that became out of order or overlapping: the two states in which
/// Live drops or truncates clips. Reading only; nothing here changes a set.
namespace selvy::ALSStructureDiff {

/// One audio, MIDI or group track.
struct LaneSummary {
    std::string name;           ///< "Name/EffectiveName" `Value`; "?" when missing
    std::string kind;           ///< the track's tag: "AudioTrack", "MidiTrack" or "GroupTrack"
    int64_t clipCount = 0;      ///< arrangement clips whose start and end both read
    std::optional<double> firstStart;  ///< smallest start; absent without clips
    std::optional<double> lastEnd;     ///< largest end; absent without clips
    bool outOfOrder = false;    ///< a clip starts before the start of the clip ahead of it in the file
    bool overlapping = false;   ///< a clip starts before the end of the clip ahead of it in the file

    bool operator==(const LaneSummary& other) const;
};

struct Snapshot {
    std::vector<LaneSummary> lanes;  ///< ascending by name; equal names keep set order
    std::vector<double> locatorTimes;
    std::vector<double> tempoTimes;
    std::vector<double> meterTimes;
    int64_t sceneCount = 0;
    int64_t trackCount = 0;          ///< every child of "Tracks", return tracks included

    /// The sum of the lanes' clip counts.
    int64_t totalClips() const;
    /// The lanes out of order or overlapping, in lane order.
    std::vector<LaneSummary> problemLanes() const;

    bool operator==(const Snapshot& other) const;
};

/// One changed count or lane property, with its before and after values as text.
struct Difference {
    std::string what;
    std::string before;
    std::string after;

    bool operator==(const Difference&) const = default;
};

/// The snapshot of a parsed set (`root` is its `Ableton` element). What the set lacks gives
/// empty lists, zero counts and "?" names; it never fails.
Snapshot snapshot(pugi::xml_node root);

/// The snapshot of a set file, read the way sets are loaded; absent when the file cannot be
/// read, inflated or parsed, or has no root element.
std::optional<Snapshot> snapshotOfFile(const std::filesystem::path& setFile);

/// What changed from `before` to `after`: the count lines first ("track count", "scene count",
/// "total clips", "locator count", "tempo point count", "meter point count"), then the lane
/// lines in ascending order of lane name. Empty when nothing compared has changed.
std::vector<Difference> diff(const Snapshot& before, const Snapshot& after);

}  // namespace selvy::ALSStructureDiff
