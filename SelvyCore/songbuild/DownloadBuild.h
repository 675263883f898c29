#pragma once

#include "songbuild/BuildOptions.h"
#include "songbuild/CommandLanes.h"
#include "songbuild/CueLookups.h"
#include "songbuild/LyricTracks.h"
#include "songbuild/ReturnsAndSends.h"
#include "library/LibraryConverter.h"
#include "liveset/OpenSet.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"
#include "foundation/NamedFile.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// Building a finished song from a MultiTracks download: the song folder, its stems folder,
/// and a set made from the track template with the control tracks, guide lanes, stems,
/// returns and titles filled in.
namespace selvy::TemplateSongBuilder {

/// What the guide-stem analysis is asked: find the spoken cues of the guide stem.
struct GuideAnalysisRequest {
    std::filesystem::path guideStem;
    std::vector<TempoMap::Point> tempo;
    std::vector<TimedName> sections;
    std::vector<TimeSignatureEvent> meters;
    std::vector<std::string> candidateCueNames;  ///< the family's cues; empty without a pack or voice
    std::string language = "en";
    double threshold = 0.85;
    bool speechRecognition = false;
    /// The recordings of the job's guide family; empty: the analyzer's own family listens.
    std::vector<GuidePack::NamedFile> familyCues;
};

/// Finds cues (beat, name) in a guide stem; never throws. A build runs it on a thread of its
/// own while it fills the template, so it must not touch shared state unguarded.
using GuideStemAnalyzer = std::function<std::vector<TimedName>(const GuideAnalysisRequest&)>;

/// What a build takes from its surroundings.
struct BuildServices {
    std::filesystem::path userLibrary;       ///< the user's Ableton User Library
    const UserDefaults* defaults = nullptr;  ///< title fields and song cards; none: their defaults
    GuideStemAnalyzer analyzeGuideStem;      ///< none: guide stems are not analysed
};

/// One MultiTracks download to build, with the converter's and the job's choices.
struct DownloadBuild {
    std::filesystem::path downloadSet;     ///< the download's "MultiTrack.als"; "MultiTracks" lies beside it
    std::filesystem::path templateSet;     ///< normally `MultiTracksImporter::tracksTemplateURL()`
    std::filesystem::path libraryFolder;   ///< the song library
    LibraryConverter::Meta meta;
    std::optional<std::set<std::string>> noShift;  ///< none: the download's drum-type stems
    ControlTracks controls;
    std::optional<AudioOutput> clickOutput;        ///< none: the template's routing stays
    std::optional<AudioOutput> guideOutput;
    AudioOutput tracksOutput = AudioOutput::main();
    StemKeep clickStem = StemKeep::leaveOut;       ///< the download's own click stem
    StemKeep guideStem = StemKeep::leaveOut;       ///< the download's own guide stem
    std::set<std::string> mutedStems;
    std::map<std::string, int64_t> stemColors;
    std::string oscCommand;
    double oscOffset = 0;
    std::vector<CustomLane> customLanes;
    std::vector<TextTrack> lyricLanes;               ///< empty when the lyrics control track is off
    std::map<std::string, std::string> trackNames;   ///< control-track name → the user's name
    std::map<std::string, std::string> stemRenames;
    std::vector<ReturnBus> returnBuses;
    std::map<std::string, int64_t> returnIndexByStem;
    std::map<double, std::string> sectionNotes;
    std::map<double, int64_t> sectionColors;
    std::optional<std::vector<TimedName>> sections;  ///< none: the download's locators
    std::optional<std::filesystem::path> ableSetTemplate;  ///< AbleSet folder to copy pieces from when the sound library names none
    std::optional<std::filesystem::path> guidePack;
    std::optional<std::filesystem::path> clickSamplesFolder;  ///< none: the system folder's "Click Samples"
    std::optional<std::string> guideVoice;
    std::vector<CueEntry> guideCues;
    std::vector<CueEntry> performanceCues;
    std::vector<CueEntry> loopGuideCues;
    std::vector<CueEntry> jumpGuideCues;
    std::map<std::string, std::string> clickPadFamilies;
    std::map<std::string, int64_t> clickPitches;
    std::map<std::string, bool> clickPadMutes;
    std::vector<std::string> guidePadOrder;
    bool speechRecognition = false;
    bool countInsDuringPlayback = false;
    std::optional<bool> tagsInTitle;  ///< none: the song card's earlier choice, else true
    bool laneFollowsTitle = true;
};

/// The song's timing as the download gives it, fitted to the audio.
struct DownloadTiming {
    std::vector<TempoMap::Point> tempo;  ///< adjusted so the audio ends on a bar line
    double songEndBeat = 0;              ///< the bar line at which the audio ends; 0 without audio or tempo
    double clickEndBeat = 0;             ///< where the click clips stop
};

/// Fits the download's tempo points to `songSeconds` of audio in `bpm`: the song ends on the
/// bar line nearest the audio's end; a last tempo far below the song's tempo (under 70%) gets
/// a new point after the click stops, else the last tempo is adjusted (to hundredths) so that
/// the audio ends on that bar line.
DownloadTiming fitDownloadTiming(std::vector<TempoMap::Point> tempo, const std::vector<TimeSignatureEvent>& meters, double bpm,
                                 double songSeconds, std::optional<double> clickEndSeconds);

/// Builds the song and returns its saved set. The stems folder is made first; the set is
/// written last and atomically, so a failure leaves no set (or the earlier one) behind, and
/// the folders and files the build made are taken back (`SongFoldersUndo`). Throws, before
/// anything is made, `NamingError` for a tempo or meter Live does not play and `FileError`
/// for a download set whose tempo or meter points are no usable numbers (`checkDownloadTiming`);
/// then the file-system error of the song folders, the template's load error, a writer's
/// `BuildError`, the stems placement's error or the save error.
std::filesystem::path buildFromMultiTracks(const DownloadBuild& job, const BuildServices& services);
/// `buildFromMultiTracks` of a download whose set is already open (`job.downloadSet` is not
/// read again). Returns the saved set, still open, so its card is read without reading it back.
OpenSet buildFromMultiTracks(const DownloadBuild& job, const SetView& download, const BuildServices& services);

}  // namespace selvy::TemplateSongBuilder
