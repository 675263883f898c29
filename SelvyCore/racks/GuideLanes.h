#pragma once

#include "packs/SoundLibrary.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Finishing the spoken-guide lanes ("+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE") after their racks
/// were refilled: samplers play whole samples, pads and clips carry canonical cue names, slot
/// clips stop looping, count-in placeholders ("COUNTIN 4/4") become spoken counts, the clip
/// slots follow the cue palette, pad i plays MIDI note i, and every clip that names a cue
/// plays that cue's pad. Works in place on one open set; saves nothing, throws nothing.
namespace selvy::racks {

/// One entry of a cue palette: the cue name as the clip carries it and its clip colour.
struct PaletteEntry {
    std::string name;
    int64_t color = 13;
    bool operator==(const PaletteEntry&) const = default;
};

/// The colour of cues outside every cue group.
inline constexpr int64_t kUngroupedCueColor = 13;

/// Brings every guide lane that holds a Drum Rack into its final state, laying the clip slots
/// out by the cue groups of the sound library in `userLibrary`.
void finishGuideLanes(pugi::xml_node root, const std::filesystem::path& userLibrary);
/// `finishGuideLanes` with the cue groups given.
void finishGuideLanes(pugi::xml_node root, const std::vector<SoundLibrary::CueGroup>& groups);

/// The cue palette: group by group, each group's cues in the user's order, each followed by
/// the given names that share its base (without trailing number) in palette order, in the
/// group's colour; then the names no group claims, in palette order, with colour 13. A
/// group's own cue enters even when no given name has it.
std::vector<PaletteEntry> cuePaletteLayout(const std::vector<SoundLibrary::CueGroup>& groups,
                                           const std::vector<std::string>& cueNames);

/// A name without its trailing blank-and-number, and the number; `trailingNumber` under the
/// name the guide lanes use.
struct SplitName {
    std::string base;
    std::optional<int64_t> number;
    bool operator==(const SplitName&) const = default;
};
SplitName splitTrailingNumber(std::string_view name);

/// Palette order: a name without number before the numbered ones, smaller numbers first,
/// then Finder order ("VERSE", "VERSE 1", "VERSE 2", "VERSE 10").
bool cuePaletteOrder(std::string_view a, std::string_view b);

/// Keys every arrangement clip with one key track of the lanes with those prefixes to the pad
/// of its cue (by cue key, a digit also by its number word). Returns the number of clips whose
/// note changed.
int keyGuideClipsToPads(pugi::xml_node root, const std::vector<std::string>& prefixes);

/// The `Path` `Value` of the pad's first `SampleRef`'s `FileRef`; absent when any is missing.
std::optional<std::string> drumBranchSamplePath(pugi::xml_node drumBranch);

/// Sets `PlaybackMode` to "0" on the element and every element below it that has both an
/// `IsSimpler` and a `PlaybackMode` child.
void resetSimplerPlaybackMode(pugi::xml_node element);

}  // namespace selvy::racks
