#pragma once

#include "arrange/RenderPlan.h"
#include "songcard/ArrangementRecords.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
}

/// A song card's named arrangements as the renderer sees them: planning one, rendering one into
/// a new set, and the arrangement that plays the song in its own order; and the small naming
/// operations that put AbleSet's flags into section names and tidy click-loop titles and lyric
/// lines.
namespace selvy::arrange {

/// Plans the arrangement over the built song's set (its name, sections and AbleSet switch).
/// Throws what planning throws.
Plan planNamed(const songcard::NamedArrangement& arrangement, const std::filesystem::path& songSet,
               const Environment& environment);

/// Plans the arrangement and renders it to `outputSet`; returns the plan it rendered. Throws
/// what planning and writing throw; nothing is written when planning fails.
Plan renderNamed(const songcard::NamedArrangement& arrangement, const std::filesystem::path& songSet,
                 const std::filesystem::path& outputSet, const Environment& environment);

/// The arrangement named `name` that plays every section of the map once, in map order, with
/// the default crossfade; no sections for an empty map.
songcard::NamedArrangement defaultArrangement(const std::vector<songcard::MapSection>& map, const std::string& name);

/// The title suffix of a click loop with `key`: "{Click loop / Key: k / …}", keeping the tempo
/// and meter parts of the earlier title's braces.
std::string clickLoopTitleSuffixWithKey(std::string_view key, std::string_view earlierTitle);

/// The lyric text without its pickup markers ("[<]", "[>]"), trimmed of blanks and tabs.
std::string stripPickupMarkers(std::string_view lyric);

namespace AbleSetName {

/// The name with its loop count replaced by `count`, keeping its skip and jump.
std::string withLoopCount(std::string_view name, int64_t count);

/// The name with a loop tag ("+LOOP", "+LOOP:n") put before its braces part; unchanged for a
/// count below 1.
std::string insertLoopTag(std::string_view name, int64_t count);

}  // namespace AbleSetName

}  // namespace selvy::arrange
