#pragma once

#include "liveset/AudioOutput.h"
#include "merger/MergePlanTypes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy {

/// Every choice that shapes the merge of set-list songs into one Live set. Nothing is
/// checked; fields not set are empty, absent or false, and the routing is the default one.
struct MergeOptions {
    /// Where each of the set's tracks goes on a set template, by track name.
    using TemplateMap = std::map<std::string, ALSMerger::TemplateTarget>;

    std::string setName;
    OutputRouting routing;
    /// Transpose with the pitch plug-in device rather than by shifting clips.
    bool useAUPitch = false;
    /// Tracks keep their songs' colours; false gives them new colours.
    bool preserveColors = false;
    /// Which song hosts each shared return track; absent for no plan.
    std::optional<ALSMerger::ConsolidationPlan> consolidation;
    /// Match track order across the songs (not applied with `collapseToOneGroup`).
    bool matchTrackOrder = false;
    std::set<std::string> promote;
    bool collapseToOneGroup = false;
    /// Live colour index by track name.
    std::map<std::string, int64_t> trackColors;
    /// The order imposed on the tracks inside each group; empty for none.
    std::vector<std::string> trackOrder;
    /// New names by track name; MIDI tracks keep theirs.
    std::map<std::string, std::string> trackRenames;
    /// By audio track name without any "[noshift]" tag: true appends " [noshift]", false
    /// names the track without the tag.
    std::map<std::string, bool> noShiftTag;
    std::vector<std::string> controlOrder;
    /// A set template to merge onto; absent for none.
    std::optional<std::filesystem::path> setTemplate;
    TemplateMap templateMap;
    /// Per-song template maps, keyed by the path of the song's set (the song's `id`).
    std::map<std::string, TemplateMap> templateSongMaps;
    bool keepLocatorNames = false;
    /// Songs may share the template's tracks.
    bool templateSharesTracks = false;
    /// Song titles in the set carry the songs' tags.
    bool tagsInTitles = false;
    /// Carried for the set titles; the setlist builder does not read it.
    bool laneMatchesTitle = false;
};

}  // namespace selvy
