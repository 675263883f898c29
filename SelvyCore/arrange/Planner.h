#pragma once

#include "arrange/RenderPlan.h"
#include "liveset/LoopLyrics.h"
#include "racks/BarMap.h"
#include "songcard/ArrangementRecords.h"

#include <cstdint>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy {
struct Environment;
}

/// Planning an arrangement of a built song: the arranged sections laid end to end on the output
/// timeline, each filled from its stretch of the source (a song section's bars after its trims;
/// for a click loop and its count-in, bars borrowed for the control lanes alone), the material
/// before the first section and after the song end kept, the runs AbleSet skips marked, and
/// warnings collected for the user. Pure: the same arguments always give the same plan.
namespace selvy::arrange {

/// The most bars one click loop plays; a loop asking for more plays this many, with a warning.
inline constexpr int64_t kMaxClickLoopBars = 999;

/// The plan of `sections` (in playing order) over the song `map`. With `viaAbleSet` the map
/// sections the arrangement leaves out stay in the output as skipped sections. `guidePads` are
/// the phrases the song's spoken guide can say (upper-case keys). Throws
/// `RenderError::emptyMap` for an empty map, `RenderError::emptyArrangement` for no sections
/// or when no section plays song audio (unless every section is a click loop). Everything else
/// that is wrong with an entry becomes a warning and the entry is left out; a click loop of
/// more than `kMaxClickLoopBars` bars is cut to that many with a warning.
Plan buildPlan(const std::vector<songcard::MapSection>& map, const std::string& name,
               const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet, const BarMap& barMap,
               double songEnd, const std::vector<std::string>& guidePads);

/// The plan of an arrangement of the built song whose set is `setFile`, from its card's map
/// and guide pads and its set's meter and song end (a set that cannot be read plans with the
/// 4/4 bar map and a song end of 0). Throws `RenderError`: `missingCard` or `unreadableCard`
/// naming the file, `emptyMap` for a card older than version 12 or without a map, and what
/// `buildPlan` throws. Its warnings name the song (the set's file name) where they concern it.
Plan makePlan(const std::filesystem::path& setFile, const std::string& name,
              const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet, const Environment& environment);

/// As `makePlan`, over the song's set already open: `songRoot` is the root of the set read
/// from `setFile`, whose meter and song end are taken from it without reading the file again
/// (a null root plans over 4/4 and without a song end). The card is found from `setFile`.
Plan makePlan(pugi::xml_node songRoot, const std::filesystem::path& setFile, const std::string& name,
              const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet, const Environment& environment);

/// The plan of a stored arrangement (its name, sections and AbleSet switch), as `makePlan`.
Plan makePlan(const std::filesystem::path& setFile, const songcard::NamedArrangement& arrangement,
              const Environment& environment);

/// The segments with every song-audio segment that continues the one before it (in source and
/// in output, within 1e-6 beat) merged into it, unless it has a hard edge. Control-only
/// segments are never merged.
std::vector<Segment> coalesceSegments(const std::vector<Segment>& segments);

}  // namespace selvy::arrange
