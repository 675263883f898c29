#pragma once

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The built-in template's sample references and how a built set keeps them usable, and the
/// stops of a built set's lyric lanes.
namespace selvy::songbuild {

/// Every `FileRef` below `root` whose `RelativePathType` is "3" and whose `Path` holds
/// "/LIVE PLAYING/Tracks Template Project/" becomes relative to the template project:
/// `RelativePathType` "1" and, when it has one, `RelativePath`
/// "../../../LIVE PLAYING/Tracks Template Project/" + the rest of the path after the first
/// occurrence of that folder. Other references stay as they are. Returns how many changed.
int rebaseTemplateSampleRefs(pugi::xml_node root);

/// Points every sample reference whose file is missing at the user's own sounds: a guide
/// recording of the cue its name holds ("Voice - Chorus-2.wav" is looked up as CHORUS; a
/// digit also as its number word), the voice's recordings winning over the other families';
/// the blank audio file for a tempo sample; the click sample of its role (the "Classic"
/// family first). References to existing files (at their path, or with `setFolder` at their
/// relative path from it: a moved song's stems) or without a match stay. Returns how many
/// were pointed; 0 without a root.
int relinkTemplateAssets(pugi::xml_node root, std::string_view voice, const std::filesystem::path& userLibrary,
                         const std::optional<std::filesystem::path>& setFolder = std::nullopt);

/// `relinkTemplateAssets` on a set file, saved back (with the builder's full save) when
/// anything changed. 0 when the file cannot be read; a failed save is ignored.
int relinkSongAssets(const std::filesystem::path& setFile, std::string_view voice, const std::filesystem::path& userLibrary);

/// The stops of each "+LYRICS" lane (its trimmed name): every clip end that lies before the
/// next clip's start, and the last clip's end when it lies before the end of the SECTIONS
/// lane. In track order; empty without a `LiveSet`.
std::vector<std::pair<std::string, std::vector<double>>> lyricLaneStops(pugi::xml_node root);

/// `lyricLaneStops` of a set file; empty when it cannot be read.
std::vector<std::pair<std::string, std::vector<double>>> readLyricLaneStops(const std::filesystem::path& setFile);

/// True when the pad name, lower-cased, holds "sixteenth" or "16".
bool isSixteenthPad(std::string_view padName);

}  // namespace selvy::songbuild
