#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvy {
class GuidePackIndex;
struct Environment;
}

namespace selvy::songbuild {
class TemplateLanes;
}

/// Converting a finished song's spoken guide between Drum Rack lanes ("+GUIDE",
/// "+LOOPGUIDE") and lanes that drive AbleSet's Cues plug-in, by putting the template's lanes
/// of the other kind in place of the song's guide lanes and writing the song's cues back onto
/// them. Every cue of the old lanes (spoken cues, the song's own recordings, loop and jump
/// cues) comes back at its beat. Each conversion opens the set, works on it in memory and
/// writes it only at the end, after the backup (`SongBackup::BackupError` stops it with the
/// set unchanged); a writer error also leaves the set as it was. The set is read once and
/// written once; its card is made from the set in memory, and cue scores heard from a guide
/// stem that has not changed since are kept rather than heard again.
namespace selvy::cards {

/// What a batch of conversions reads once for all its songs; none of it given: each
/// conversion reads its own.
struct ConversionSources {
    const songbuild::TemplateLanes* templateLanes = nullptr;  ///< the lanes of `templateSet`
    const GuidePackIndex* guidePack = nullptr;                ///< `guidePack` indexed
    const GuidePackIndex* guideSamples = nullptr;             ///< the User Library's guide samples indexed
};

/// What a conversion to the Cues plug-in does.
struct AbleSetCuesLanes {
    std::filesystem::path templateSet;               ///< the set holding the plug-in lanes
    std::optional<std::filesystem::path> guidePack = {};  ///< root of the guide sample library
    std::optional<std::string> family = {};               ///< the voice the plug-in plays; none: AbleSet's own
    bool calloutsOff = false;                        ///< section callouts on "+GUIDE" written deactivated
    bool loopLane = false;                           ///< add and fill the loop-guide lane
    bool jumpLane = false;                           ///< add the jump-guide lane (also added for a song with jump cues)
    ConversionSources sources = {};
};

/// What the family's recordings cover of the song's cues; all empty without a pack and a
/// family.
struct CueRecordingReport {
    std::vector<std::string> missingCues;          ///< cue names (as written) the family has no recording of
    std::vector<std::string> recordings;           ///< base names of the family's recordings the cues use
    std::map<std::string, std::string> recordingByCue;  ///< cue name → recording base name
    bool operator==(const CueRecordingReport&) const = default;
};

/// Replaces the song's guide lanes with the template's Cues plug-in lanes and writes the
/// song's cues onto them (section callouts deactivated when asked; count-ins never), saves,
/// brings the card up to date and puts the family's recordings and the song's own cue
/// recordings into the project's "AbleSet/Cues/Custom" folder. Throws the read errors of set
/// and template, `BuildError` (`trackNotFound` "LiveSet" for a set without one, or a writer's),
/// the backup error and the save error, each before the set is changed.
CueRecordingReport rebuildGuideLanes(const std::filesystem::path& setFile, const AbleSetCuesLanes& conversion,
                                     const Environment& environment);

/// What a conversion back to Drum Racks does.
struct DrumRackLanes {
    std::filesystem::path templateSet;               ///< the set holding the Drum Rack lanes
    std::optional<std::filesystem::path> guidePack = {};  ///< root of the guide sample library
    std::optional<std::string> family = {};               ///< the voice that fills the racks; none: the pack's default
    std::vector<std::string> padOrder = {};               ///< cue names in pad order; empty: the template's
    bool loopLane = false;                           ///< add and fill the loop-guide lane
    ConversionSources sources = {};
};

/// Replaces the song's guide lanes with the template's Drum Rack lanes, writes the song's
/// cues onto them with every section callout active, fills the racks from the voice (the
/// song's own cue recordings on pads of their own), saves and brings the card up to date.
/// Throws like `rebuildGuideLanes`.
void rebuildLoopAndJumpGuides(const std::filesystem::path& setFile, const DrumRackLanes& conversion, const Environment& environment);

}  // namespace selvy::cards
