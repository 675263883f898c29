#pragma once

#include "songbuild/BuildOptions.h"
#include "songbuild/CommandLanes.h"
#include "songbuild/CueLookups.h"
#include "songbuild/LyricTracks.h"
#include "songbuild/ReturnsAndSends.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"
#include "music/MusicalTime.h"
#include "racks/SongEnd.h"
#include "cards/SongCardRebuild.h"

#include <cstdint>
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

/// Rewriting a finished song's set in place for the Song Library and the Song Editor, and
/// the readers the section views use. Every rewrite opens the set afresh, patches the parsed
/// document in memory and, only when every step succeeded and something is to be written,
/// backs the set up (its ".als.bak", never overwritten) and replaces the file in one atomic
/// step. A failed backup (`SongBackup::BackupError`) or writer error stops the update with the
/// file unchanged. An update that changes nothing leaves the file untouched. Readers never
/// throw. Synchronous; each call owns its document.
namespace selvy::cards {

/// The outcome of writing a job's edits into a built song.
struct ApplyResult {
    bool customLanesSkipped = false;            ///< the job has custom lanes the set cannot hold
    std::vector<std::string> skippedLaneNames;  ///< those lanes, in the job's order
    bool operator==(const ApplyResult&) const = default;
};

/// The Song Editor's edits of a built song.
struct SongEdits {
    std::vector<songbuild::TextTrack> lyricLanes;
    std::vector<liveset::TimedName> sections;
    std::map<double, std::string> sectionNotes;       ///< section start → note
    std::map<double, int64_t> sectionColors;          ///< section start → palette index
    std::map<std::string, bool> clickPadMutes;        ///< click pad name → muted
    double songLength = 0;                            ///< beats
    std::vector<liveset::TimeSignatureEvent> meters;
    std::vector<songbuild::CueEntry> guideCues;                  ///< empty: "+GUIDE" keeps its clips
    std::vector<songbuild::CueEntry> loopGuideCues;              ///< empty: "+LOOPGUIDE" keeps its clips
    std::vector<songbuild::CustomLane> customLanes;
    std::map<std::string, std::string> trackRenames;  ///< old name → new name
    std::vector<songbuild::ReturnBus> returnBuses;               ///< empty: returns and sends stay
    std::map<std::string, int64_t> returnMap;         ///< track name (no " [noshift]") → bus index
    const GuidePackIndex* guidePack = nullptr;
    std::string guideFamily = {};
    std::map<std::string, bool> stemMutes;            ///< stem base name → muted
    std::optional<songbuild::StemKeep> clickKeep;                ///< none: the click stem tracks stay as they are
    std::optional<songbuild::StemKeep> guideKeep;                ///< none: the guide stem tracks stay as they are
    songbuild::AudioOutput clickOutput = songbuild::AudioOutput::main();    ///< of a click stem track added back
    songbuild::AudioOutput guideOutput = songbuild::AudioOutput::main();    ///< of a guide stem track added back
    std::map<std::string, int64_t> stemColors;        ///< stem base name → palette index
};

/// Writes the edits into the built song's set: track renames, stem mutes, the click and guide
/// stems kept, muted or left out, stem colours, the SECTIONS clips with their notes and
/// colours, the section locators a build writes for the sections (added, moved, removed and
/// named after the clips; the title locators and "SONG END" stay, a missing "SONG END" is
/// added), click pad mutes, lyric lanes, the guide and loop-guide
/// cues (a lane given no cues keeps its clips), custom lanes (when the set can hold them) and
/// return buses with every track's sends; then backs the set up and saves it. Throws
/// `NamingError` for a section with no name (`unnamedSectionProblem`), the read error, a
/// writer's `BuildError`, the backup error or the save error, in each case with the set file
/// unchanged.
ApplyResult refreshControlStemsAndLanes(const std::filesystem::path& setFile, const SongEdits& edits);

/// Refills the set's guide and click racks from the built-in template and the sound choices
/// (see `refreshControlRacks`), the guide clips keyed to `cueOrder` first, then the guide rack
/// filled from the family in the User Library's guide samples. Saves (after the backup) when a
/// track was refreshed or the rack refilled. Returns the number of tracks refreshed. Throws
/// the read, backup and write errors.
int rebuildGuideRack(const std::filesystem::path& setFile, const std::string& family, const std::vector<std::string>& cueOrder,
                     const std::map<std::string, std::string>& clickPadFamilies, const std::map<std::string, int64_t>& clickPitches,
                     const std::map<std::string, bool>& clickPadMutes, const Environment& environment);

/// What bringing a finished song in line with the current sound choices takes.
struct SoundMatch {
    std::string family;                                   ///< the guide voice; "" installs no cue recordings
    std::vector<std::string> cueOrder;                    ///< guide pads in this order first
    std::map<std::string, std::string> clickPadFamilies;  ///< pad → click family
    std::map<std::string, int64_t> clickPitches;          ///< pad → semitones
    std::map<std::string, bool> clickPadMutes;            ///< upper-cased pad → muted
    /// The User Library's guide samples, indexed once for many songs; none: indexed here.
    const GuidePackIndex* guideSamples = nullptr;
    /// The pack whose recordings of the song's spoken cues go into "AbleSet/Cues/Custom";
    /// none (or no family): nothing is copied there.
    const GuidePackIndex* cuePack = nullptr;
    /// The track template's control lanes, read once for many songs; none: read here.
    const songbuild::TemplateLanes* templateLanes = nullptr;
};

/// How `matchSongToSounds` went.
struct SoundMatchResult {
    int tracksRefreshed = 0;   ///< guide and click tracks given the template's devices
    int samplesRelinked = 0;   ///< missing sample references pointed at the user's sounds
    int locatorsRenamed = 0;
    bool saved = false;        ///< the set was rewritten (after its backup)
};

/// Brings the song's set in line with the sound choices with one read and at most one write:
/// the guide and click racks refilled (`rebuildGuideRack`), missing samples relinked
/// (`relinkSongAssets`), the section locators named after the SECTIONS clips; saved after the
/// backup when anything changed. Then the family's recordings of the spoken cues are copied
/// into "AbleSet/Cues/Custom" and the card is rebuilt from the set in memory
/// (`rebuildSongCard`; the stored card's cue scores kept while the guide stem is unchanged, so
/// the stem is not heard again), stored and handed to `card`. Throws the read error, the backup error
/// and the write error, each with the set file unchanged (nothing after the failed step runs).
SoundMatchResult matchSongToSounds(const std::filesystem::path& setFile, const SoundMatch& match, const CardInputs& cardInputs,
                                   const Environment& environment, songcard::SongCard& card);

/// Rewrites the SECTIONS clips from the set's title and section locators (adding the lane when
/// the set has none) and saves when a clip was written. Returns the number of clips written.
/// Throws the read, clip (`BuildError`), backup and write errors.
int rebuildSectionsClipsInPlace(const std::filesystem::path& setFile);

/// Upper-cased section name → palette index, from the clips in the session slots of the
/// set's "SECTIONS +CC" track; empty when the set or the track cannot be read.
std::map<std::string, int64_t> readSectionColors(const std::filesystem::path& setFile);

/// Start → palette index of every arrangement clip of the set's first "SECTIONS +CC…" track;
/// empty when the set or the track cannot be read.
std::map<music::BeatPosition, int64_t> readSectionClipColors(const std::filesystem::path& setFile);

/// Names the section locators after the SECTIONS clips that start at their beats and saves
/// when one changed. Returns the number renamed. Throws the read, backup and write errors.
int renameLocatorsFromSections(const std::filesystem::path& setFile);

/// Where the set's "SONG END" locator stands. Missing at 0 for a document without a root.
/// Throws the read error.
racks::SongEndStatus readSongEndStatus(const std::filesystem::path& setFile);

/// Makes sure a "SONG END" locator marks the end of the set's audio (a closing "STOP"
/// renamed, else one added) and, with `save`, saves when something changed. Returns what was
/// done; absent when nothing was needed. Throws the read, backup and write errors.
std::optional<std::string> ensureSongEndInPlace(const std::filesystem::path& setFile, bool save);

}  // namespace selvy::cards
