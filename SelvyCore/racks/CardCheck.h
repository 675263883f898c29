#pragma once

#include "liveset/TimedName.h"
#include "racks/ClipWriters.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
struct Environment;
}

/// Comparing a built song's card with the set beside it: sections, guide cues and control
/// lanes. Reads only; never throws.
namespace selvy::racks {

/// One place where a song card and its set disagree.
struct CardMismatch {
    std::string field;  ///< "card", "sections", "cues" or "lane " and a lane prefix
    std::string card;   ///< what the card says
    std::string file;   ///< what the set has
    bool operator==(const CardMismatch&) const = default;

    /// field + ": card says " + card + ", file has " + file.
    std::string description() const;
};

/// The disagreements between the set file and its song card (found as
/// `existingSongCardURL` finds it), in order: at most one "sections" row, at most one "cues"
/// row, then "lane SECTIONS +CC", "lane +GUIDE", "lane +LOOPGUIDE" rows (cards of version 11
/// and later only). A missing or unreadable card gives the single row "card" / "missing" /
/// "-". Absent when the set cannot be read.
std::optional<std::vector<CardMismatch>> verifySongCard(const std::filesystem::path& als, const Environment& environment);

/// Appends at most one row for `label`: the two counts when the lists differ in length, else
/// the first pair whose names differ or whose beats differ by more than 1e-6, written as
/// name + " @" + beat ("Verse @16"). Equal lists add nothing.
void compareCueLists(std::string_view label, const std::vector<liveset::TimedName>& card, const std::vector<liveset::TimedName>& set,
                     std::vector<CardMismatch>& mismatches);

/// The order guide-lane cue clips are written in: `clipTimeOrder` (by `Time`, a missing or
/// unreadable one counting as 0).
inline bool clipTimeAscending(pugi::xml_node a, pugi::xml_node b) { return clipTimeOrder(a, b); }

}  // namespace selvy::racks
