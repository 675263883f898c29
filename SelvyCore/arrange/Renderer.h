#pragma once

#include "arrange/RenderPlan.h"
#include "liveset/TempoMap.h"
#include "songcard/ArrangementRecords.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

/// The renderer: writes a planned arrangement of a built song into a new Live set. It opens the
/// song's set once, rewrites every track's clips by the plan (cut, moved, copied, crossfaded),
/// lets the lane steps rewrite automation, guide, lyrics, sections and locators, gives the
/// result sound Ids and writes it atomically to a file of the caller's choosing. The song's own
/// set is only read. Synchronous and stateless: one document per call.
namespace selvy {
class ALSDocument;
}

namespace selvy::arrange {

/// A render asked to write over the song's own set; what() says so and what to do.
class RenderTargetError : public std::runtime_error {
public:
    explicit RenderTargetError(const std::filesystem::path& songSet);
};

/// The first placed section that starts within 0.001 beat of `beat`; null when none does.
const PlacedSection* placedSectionAt(const std::vector<PlacedSection>& placed, double beat);  // the set's clip times, compared as read

/// The decimal-integer "Id" attributes of the elements, in order; others are left out.
std::vector<int64_t> clipIds(const std::vector<pugi::xml_node>& elements);

/// Rewrites one track's arrangement clips so that it plays the plan: every clip cut into the
/// pieces the segments keep, each moved to its output place, repeated pieces copied with fresh
/// clip Ids, seams between pieces from different places crossfaded, and the click lane given
/// meter and loop clips for the click loops. Never fails; a track without clips is unchanged.
void renderTrack(pugi::xml_node track, const Plan& plan, const TempoMap& tempo);

/// Runs every rewrite step of a render on the document under `root`, in their fixed order.
/// Never fails.
void applyPlan(const Plan& plan, pugi::xml_node root, const TempoMap& tempo);

/// Reads the song's set, rewrites it by the plan and writes it to `outputSet` atomically,
/// with its sample references made absolute and its Ids sound. Throws `RenderError::unreadable`
/// for a set without a root element, and what reading and writing throw; nothing is written
/// on failure. Throws `RenderTargetError` when `outputSet` is the song's own set.
void writeRendered(const std::filesystem::path& songSet, const std::filesystem::path& outputSet, const Plan& plan);

/// As `writeRendered`, over the song's set already loaded from `songSet`: the document is
/// rewritten in place (it holds the rendered set afterwards) and the file is not read again.
void writeRendered(ALSDocument& songDocument, const std::filesystem::path& songSet, const std::filesystem::path& outputSet,
                   const Plan& plan);

/// The Value of the element's first "TrackGroupId" child; "-1" when missing.
std::string trackGroupId(pugi::xml_node element);

/// The outermost group reached from `groupId` through the groups' own groups (at most 64 steps).
std::string topGroupId(const std::string& groupId, const std::map<std::string, pugi::xml_node>& groups);

/// Renders one arranged section (typically a click loop) of the song into a small set of its
/// own: the section planned alone, the song's set rewritten by that plan, its stems cut down to
/// one placeholder track named `name` in one group of that name. Returns the rendered plan.
Plan renderSingleSection(const std::filesystem::path& songSet, const std::filesystem::path& outputSet,
                         const liveset::ArrangedSection& section, const std::string& name);

/// Gives a rewritten set sound Ids: repeats among siblings renumbered above the largest Id,
/// and `NextPointeeId` above every Id. Rendering copies clips, events and locators, and the
/// copies must never clash with what Live already numbers.
void settleRenderedIds(pugi::xml_node root);

}  // namespace selvy::arrange
