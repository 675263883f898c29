#pragma once

#include "foundation/NamedFile.h"
#include "cuelibrary/TemplatePads.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// The guide pad map (the chosen family's cues in an order of the user's own) and the drum-rack
/// reorder (the template's guide pads on its trigger notes), without any window. Cue and pad
/// names are compared and stored upper-cased.
namespace kestrova::PadMap {

/// One listed cue.
struct CueEntry {
    std::string name;    ///< as the first source that named it spells it
    std::string sample;  ///< the file name (with extension) that speaks it; empty when none is known
    bool imported = false;  ///< known only from the family's own recordings
    bool operator==(const CueEntry&) const = default;
};

/// The listed cues: the pack's cues of the family, then its own recordings of cues the pack does
/// not list, each cue once, in the order met. The sheet puts them in the user's cue order.
std::vector<CueEntry> list(const std::vector<selvy::GuidePack::NamedFile>& packCues, const std::vector<selvy::GuidePack::NamedFile>& imported);
/// `list` over the disk: the pack at `guidePack` (nothing when it holds no pack) and the family's
/// "_Imported" in the User Library (nothing for an empty family). Reads files: a worker's call.
std::vector<CueEntry> read(const std::optional<std::filesystem::path>& guidePack, const std::string& family,
                           const std::filesystem::path& userLibrary);
/// The entries named by `names`, in that order (a name no entry has is passed over).
std::vector<CueEntry> inOrder(const std::vector<CueEntry>& entries, const std::vector<std::string>& names);
/// The entries' names, as listed.
std::vector<std::string> names(const std::vector<CueEntry>& entries);
/// The order a drag stores: every listed name, upper-cased, in list order.
std::vector<std::string> storedOrder(const std::vector<CueEntry>& entries);
/// The sheet's title: "Guide Cues", then " — " and the family as the user reads it
/// ("Stock ▸ English") when one is chosen.
std::string title(const std::string& family);
/// "12 cues: drag to reorder".
std::string cueCountText(std::size_t cues);
/// "40 of 128 pads used".
std::string padCountText(std::size_t pads);
/// True when the pads fill the rack (shown in orange).
bool rackFull(std::size_t pads);

}  // namespace kestrova::PadMap

namespace kestrova::RackReorder {

/// One pad as the sheet lists it.
struct PadRow {
    std::string name;
    std::string sample;
    bool operator==(const PadRow&) const = default;
};

/// The sheet's lists: the trigger notes, lowest first (a note of two pads twice), and the pads
/// in their order; the pad of row i sits on the i-th note.
struct Layout {
    std::vector<int64_t> positions;
    std::vector<PadRow> items;
    bool operator==(const Layout&) const = default;
};

/// The pads of the stored order first (each name's first pad in rack order; names no pad has
/// and repeated names passed over), then every other pad by ascending note (pads on one note in
/// rack order); a pad sharing its name with an ordered one is not listed.
Layout load(const std::vector<TemplatePads::GuidePadInfo>& pads, const std::vector<std::string>& padOrder);
/// What applying stores, as the pad order and as the cue order: the rows' names upper-cased.
std::vector<std::string> appliedOrder(const std::vector<PadRow>& items);

}  // namespace kestrova::RackReorder
