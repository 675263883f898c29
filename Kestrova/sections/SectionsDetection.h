#pragma once

#include "sections/SectionsTimeline.h"

#include "cuenames/CueVocabulary.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "racks/GuideStemAnalysis.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Finding the spoken cues a song's own guide recording says: what the detection engine asks
/// of the analysis, the request the analysis gets (from the tab's sections, meters and tempo,
/// or from the song's set), and how its placements become the job's guide cues. Plain values;
/// `firstGuideStem` lists a folder and so never runs on the GUI thread.
namespace kestrova::sections {

/// What an engine asks of the analysis.
struct GuideEngineChoice {
    bool useSpeech = false;     ///< transcribe the stem too
    float minimumScore = selvy::cuenames::defaultAudioThreshold; ///< the least template-match score used
    bool operator==(const GuideEngineChoice&) const = default;
};
/// The engine's choice: "sections" accepts no recorded cue (score 2.0), "audio" listens for the
/// family's recordings, "apple" and "whisper" transcribe too. A stored "off" and any other text
/// read as the default, "audio": speech is heard only when the musician picks it.
GuideEngineChoice guideEngineChoice(std::string_view engine);

/// Everything the analysis gets, as copies for a worker.
struct GuideDetectionRequest {
    std::filesystem::path guideStem;
    std::vector<selvy::TempoMap::Point> tempoPoints;
    std::vector<selvy::liveset::TimedName> sections;
    std::vector<selvy::cuenames::MeterChange> meters;
    GuideEngineChoice engine;
    std::string family;  ///< the guide family listened for
    bool operator==(const GuideDetectionRequest&) const = default;
};

/// The family a song's cues are detected in: the song's own guide voice, else the app's.
std::string detectionFamily(const ConvertJob& job, std::string_view appVoice);

/// The request for a guide file the user chose: the tab's sections (a name without a beat is
/// left out), meters and tempo map, in the song's family.
GuideDetectionRequest editorDetectionRequest(const ConvertJob& job, const SectionsTimeline& timeline, const std::filesystem::path& guideStem,
                                             std::string_view engine, std::string_view appVoice);

/// Live's code of a meter text ("6/8" gives 302); 201 (4/4) for text that does not parse.
int64_t meterCodeOfText(std::string_view timeSig);
/// What a song's set gave: its locators, time signatures and tempo events (empty when it
/// could not be read).
struct SetTiming {
    std::vector<selvy::liveset::TimedName> locators;
    std::vector<selvy::cuenames::MeterChange> meters;
    std::vector<selvy::TempoMap::Point> tempo;
};
/// The request when the tab opens: the set's timing, with one meter from the song's time
/// signature and one tempo (the song's, else 120) when the set has none, in the song's family.
GuideDetectionRequest songDetectionRequest(const ConvertJob& job, const std::filesystem::path& guideStem, const SetTiming& timing,
                                           std::string_view engine, std::string_view appVoice);

/// Whether the tab detects on opening: not when the song holds cues or was searched before,
/// unless `force`.
bool detectsOnOpening(const ConvertJob& job, bool force);
/// Whether the song's first load detects its cues: a song from a download, with no cues and
/// not searched before. A stem-folder song's guide comes from "Import guide…" instead.
bool detectsOnLoad(const ConvertJob& job);

/// Whether a song's cues are detected again when it comes to speak in another family: a song
/// not from the library, whose stems have a folder. A library song's cues stay as stored.
bool familyChangeRedetects(const ConvertJob& job);
/// Whether the song names a folder for its stems (`ConvertJob::stemsFolderPath` not empty),
/// worked out from its fields alone: a built song's path asks the file system which of its
/// layouts is there, and this is asked on the GUI thread.
bool namesStemsFolder(const ConvertJob& job);
/// The first guide stem of a folder in name order (a base name containing "guide" in any case,
/// a guide-stem audio kind, not hidden); absent when there is none or the folder cannot be listed.
std::optional<std::filesystem::path> firstGuideStem(const std::filesystem::path& folder);

/// Seconds of audio before bar 1 that placements found on the tab's timeline are moved back
/// by: the stem-folder song's audio start when above 0, else none.
std::optional<double> placementShift(const ConvertJob& job);
/// One guide cue per placement, in order, enabled, each with a fresh id. With a shift, each
/// beat b becomes the beat at seconds(b) − shift on `tempoPoints` (tempos at least 1, 120 when
/// there are none); the seconds of the recording stay.
std::vector<GuideCue> cuesFromPlacements(const std::vector<selvy::racks::PlacedGuideCue>& placements, std::optional<double> shift,
                                         const std::vector<selvy::TempoMap::Point>& tempoPoints);

/// Whether storing a new detection would throw away the user's work: a cue the user placed or
/// switched off.
bool detectionDropsUserCues(const ConvertJob& job);
/// Replaces the song's guide cues with a finished run's and marks them loaded. A run that could
/// not read the stem is no result: nothing is written and false comes back.
bool storeDetectedCues(ConvertJob& job, std::vector<GuideCue> cues, bool stemRead);

}  // namespace kestrova::sections
