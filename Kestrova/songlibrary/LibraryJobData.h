#pragma once

#include "job/ConvertJob.h"
#include "job/JobParts.h"
#include "library/FinishedSongs.h"
#include "liveset/TempoAutomation.h"
#include "racks/SetReaders.h"
#include "songbuild/ControlStems.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace selvy {
struct Environment;
}

namespace kestrova {

/// What a finished song yields for an editable job: everything of a job that its set and card
/// still carry. Read so that a job made from it and written back unchanged leaves the set as
/// it was. Plain value; `read` runs on any thread.
struct LibraryJobData {
    std::vector<std::string> sectionNames;   ///< as the clips name them (letter case kept)
    std::vector<double> sectionBeats;
    std::vector<std::string> sectionNotes;   ///< the text between the braces; "" for none
    std::vector<std::string> sectionColors;  ///< palette hex; "" when the clip's start has no colour
    std::vector<MeterChange> meterChanges;   ///< the set's meter changes after beat 0 (its first meter names the song)
    std::vector<TempoPoint> tempoPoints;     ///< the set's tempo points, from beat 0
    /// The first tempo point the set stores as no finite number: no job can carry the set's timing.
    std::optional<selvy::liveset::UnreadableTempoPoint> unreadableTempoPoint;
    std::vector<GuideCue> guideCues;
    std::vector<std::string> stems;          ///< song track names without their no-shift tag
    std::vector<ReturnBus> returns;
    std::map<std::string, std::string> trackReturns;  ///< stem → the return its sends feed
    std::map<std::string, bool> clickMutes;           ///< upper-cased pad → silent in the set
    std::vector<SongText> textTracks;
    std::vector<CustomLaneModel> customLanes;
    std::vector<ManualCue> loopGuideCues;
    std::set<std::string> noShift;
    std::optional<GuideMode> guideMode;      ///< the guide the set plays; none without a guide lane
    std::string guideFamily;
    std::map<std::string, float> cueConfirmations;
    std::vector<std::string> tags;
    bool tagsInTitle = true;
    std::optional<std::string> color;
    std::set<std::string> mutedStems;
    std::vector<selvy::songbuild::ControlStemState> controlStems;
    std::map<std::string, int64_t> trackColors;

    /// The song's job data read from its set and card; the empty value when the set cannot
    /// be read. Never throws. `clickPadNames` are the template's click pads, `guideVoice` the
    /// song's voice (the guide family is worked out for it when the card does not name one).
    static LibraryJobData read(const std::filesystem::path& alsURL, const std::vector<std::string>& clickPadNames,
                               const std::string& guideVoice, const selvy::Environment& environment);
    /// `read`, but none when the set cannot be read (missing, not a Live set, no root).
    static std::optional<LibraryJobData> readIfSet(const std::filesystem::path& alsURL, const std::vector<std::string>& clickPadNames,
                                                   const std::string& guideVoice, const selvy::Environment& environment);

    /// One lyric lane as a song text: its lines under "{Section}" headers when the song has
    /// sections (a "[>]" pickup line leads into the next section), its stops from `laneStops`.
    static SongText makeSongText(const selvy::racks::LyricLane& lane,
                                 const std::vector<std::pair<std::string, std::vector<double>>>& laneStops,
                                 const std::vector<std::string>& sectionNames, const std::vector<double>& sectionBeats);
    /// Every lyric lane of the set, in lane order.
    static std::vector<SongText> readTextLanes(pugi::xml_node root, const std::vector<std::string>& sectionNames,
                                               const std::vector<double>& sectionBeats);
    /// The MIDI message of a custom clip: a CC message from its controller lanes (values as
    /// stored), else a note message of its first note lasting the clip; none without either.
    static std::optional<MidiMsg> clipMidiMessage(const std::vector<int64_t>& notes, const std::vector<selvy::racks::ReadCCLane>& ccLanes,
                                                  double lengthBeats);
};

/// The job a finished song opens as before its set is read: its folder and set, the stems
/// folder the song keeps, its name data from the folder's name, `libraryLoading`.
ConvertJob placeholderLibraryJob(const selvy::LibraryScanner::FinishedSong& song);

/// Fills a library job from what its song yields (its timing among it), so that it counts as holding no edits: its
/// applied hashes are taken from the filled job with `defaultColor`; `libraryLoading` ends.
void fillLibraryJob(ConvertJob& job, const LibraryJobData& data, const DefaultSectionColor& defaultColor);

}  // namespace kestrova
