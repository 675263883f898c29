#pragma once

#include "merger/ALSMergerTracks.h"
#include "merger/MergePlanTypes.h"
#include "merger/SongTransition.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// What one merge is handed about each song, and the small key texts every lookup of the merge
/// is made of. Plain values and pure functions; only `returnInfosOfSet` reads a file.
namespace selvy::ALSMerger {

/// The separator of every composite key of the merge (track keys, promote keys, row keys).
inline constexpr char kKeySeparator = '\x01';

/// One song handed to the merge.
struct SongSpec {
    std::filesystem::path url;             ///< the song's built set (".als")
    int64_t semitones = 0;                 ///< transposition; 0 leaves it as built
    std::optional<std::string> name;       ///< its name in the merged set; none or empty: `displayName`
    std::optional<std::string> key;        ///< written into locator names as " {Key: KEY}"
    SongTransition transition = SongTransition::defaultGap();
    std::optional<std::map<std::string, TemplateTarget>> templateMap;  ///< by the song track's row key
    bool isClickLoop = false;              ///< only its loose control tracks are merged

    SongSpec(std::filesystem::path setFile, int64_t shift, std::optional<std::string> songName, std::optional<std::string> songKey,
             SongTransition join)
        : url(std::move(setFile)), semitones(shift), name(std::move(songName)), key(std::move(songKey)), transition(join)
    {
    }

    /// The set file's base name, or its folder's name for a "MultiTrack.als" (any case).
    std::string displayName() const;
    /// `name` when it holds text, else `displayName`: a plan's "name": "" names no song.
    std::string mergedName() const { return name && !name->empty() ? *name : displayName(); }
};

/// first U+0001 second.
std::string joinKey(std::string_view first, std::string_view second);
/// first U+0001 second U+0001 third.
std::string joinKey3(std::string_view first, std::string_view second, std::string_view third);
/// The song number (counted from 1), the name and the element name joined as a key.
std::string promoteKey(int64_t songNumber, std::string_view name, std::string_view elementName);
/// The part after the last separator; the whole text without one.
std::string lastKeyPart(std::string_view key);
/// The part before the last separator's part with two parts or more; the whole text otherwise.
std::string keyNamePart(std::string_view key);
/// NAME " {Key: " KEY "}"; none without a key (an empty key still writes the marker).
std::optional<std::string> keyedSongName(std::string_view name, const std::optional<std::string>& key);

/// The name without Live's return letter: one "A-" … "L-" directly followed by a non-space
/// character at its start. A name that would become empty stays as it is.
std::string stripReturnPrefix(std::string_view name);

/// The set file's returns; empty when it cannot be read.
std::vector<ReturnInfo> returnInfosOfSet(const std::filesystem::path& setFile);
/// The returns of a set already parsed.
std::vector<ReturnInfo> returnInfosOfSet(pugi::xml_node root);

}  // namespace selvy::ALSMerger
