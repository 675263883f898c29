#pragma once

#include "liveset/LiveVersion.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

/// A small stand-alone set that plays nothing but a click, for a set list made of click loops
/// only: the built-in tracks template with its guide lanes and all but the first grouped stem
/// removed, one looping click clip and one "LOOP" section clip over the bars, the tempo and
/// meter set, a title locator and a "SONG END" locator.
namespace selvy::ClickOnlyLender {

/// What the lent set plays.
struct LendOptions {
    int64_t numerator = 4;     ///< below 1 (or with a denominator below 1): 4/4
    int64_t denominator = 4;
    int64_t bars = 4;          ///< below 1 counts as 1
    LiveVersion liveVersion = LiveVersion::live12;
    double bpm = 120;          ///< not a positive finite number: 120
};

/// Writes the click-only set to `output` atomically; nothing is written when a step fails.
/// Throws the template's read or parse error, `ALSMerger::MergeError::badDocument` when the
/// template lacks its root, `LiveSet`, `Tracks` or inner `Locators`, `BuildError::badClipXML`
/// when a clip does not parse, and the write error.
void lend(const LendOptions& options, const std::filesystem::path& output);

/// True when the track's `TrackGroupId` `Value` is present and not "-1".
bool isGrouped(pugi::xml_node track);

/// The first top-level child of `tracks` whose upper-cased name begins with `prefix`; empty
/// when there is none.
pugi::xml_node topLevelTrack(std::string_view prefix, pugi::xml_node tracks);

}  // namespace selvy::ClickOnlyLender
