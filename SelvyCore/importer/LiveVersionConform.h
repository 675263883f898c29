#pragma once

#include "liveset/LiveVersion.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy {
class ALSDocument;
}

/// The writing side of the version rules (LiveVersionRules.h): fixes that edit an open set in
/// place so that the target version opens it. They change the tree only; the caller saves.
namespace selvy::LiveVersionRules {

/// How `conform` treats a set.
struct ConformOptions {
    /// Replace a Live 12 `MainTrack` by a native Live 11 `MasterTrack` (Live 11 target only).
    bool transplantMaster = false;
    /// The Live 11 set the master track is taken from; the built-in skeleton when absent.
    std::optional<std::filesystem::path> skeleton;
};

/// Edits `document` to fit `target` and returns one line per kind of change, in a fixed order
/// (header, editor lanes, dropped elements, scales, selection, master track, freeze slots,
/// grooves). Empty when nothing needed changing or the document has no root. Never throws: a
/// failed transplant becomes the line "master track NOT transplanted: " + the reason.
std::vector<std::string> conform(ALSDocument& document, LiveVersion target, bool transplantMaster);
/// The same with every choice spelled out.
std::vector<std::string> conform(ALSDocument& document, LiveVersion target, const ConformOptions& options);

/// Writes Live 11's MIDI note editor lanes into LiveSet's ExpressionLanes and ContentLanes
/// (creating them when missing). A list already holding the right lane types is left alone.
/// Returns the number of lists written (0 to 2); 0 when there is no LiveSet.
int conformEditorLanes(pugi::xml_node root);

/// What `conformMainTrackNames` changed.
struct MainTrackNaming {
    bool renamedMainTrack = false;  ///< a Live 11 `MasterTrack` became a Live 12 `MainTrack`
    int reroutedOutputs = 0;        ///< audio outputs whose target was respelled

    bool operator==(const MainTrackNaming&) const = default;
};

/// Spells the main track and the outputs that reach it the way the target version writes
/// them. Live 12: a `MasterTrack` (when there is no `MainTrack`) is renamed `MainTrack`, its
/// name "Master" becomes "Main", the return-and-main colour picker takes its Live 12 name,
/// and every "AudioOutputRouting/Target" "AudioOut/Master" becomes "AudioOut/Main". Live 11:
/// every "AudioOut/Main" becomes "AudioOut/Master" (the main track itself is replaced by the
/// master track transplant, never renamed). Display strings are left as they are.
MainTrackNaming conformMainTrackNames(pugi::xml_node root, LiveVersion target);

/// Sets every `IsContentSelectedInDocument` valued "true" to "false"; returns how many.
int clearSelection(pugi::xml_node root);

/// What `conformScaleInformation` changed.
struct ScaleConformCount {
    int rewritten = 0;       ///< ScaleInformation elements changed
    int resetToDefault = 0;  ///< of those, scales other than the default that became the default

    bool operator==(const ScaleConformCount&) const = default;
};

/// Rewrites every `ScaleInformation` into the target's form: the target's root element
/// (`RootNote` for Live 11, `Root` for Live 12) and a scale name written the target's way. A
/// scale name of the other version is not translated: it becomes the default (major) scale,
/// and is counted in `resetToDefault`.
ScaleConformCount conformScaleInformation(pugi::xml_node root, LiveVersion target = LiveVersion::live11);

}  // namespace selvy::LiveVersionRules
