#pragma once

#include "songbuild/SongAssembly.h"
#include "songbuild/SongSettings.h"
#include "liveset/OpenSet.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// Building a finished song from a MultiTracks download: the song folder, its stems folder,
/// and a set made from the track template with the control tracks, guide lanes, stems,
/// returns and titles filled in.
namespace selvy::songbuild {

/// A download build's own choices: its sections and cue lanes.
struct DownloadCues {
    std::optional<std::vector<liveset::TimedName>> sections{};  ///< none: the download's locators
    std::vector<CueEntry> guideCues{};                 ///< none: the guide stem's analysis, when it runs
    std::vector<CueEntry> performanceCues{};
    std::vector<CueEntry> loopGuideCues{};
};

/// One MultiTracks download to build, with the converter's and the job's choices. Written
/// member by member (the cues are a base, which designated initialisers cannot name).
struct DownloadBuild : DownloadCues {
    std::filesystem::path downloadSet{};  ///< the download's "MultiTrack.als"; "MultiTracks" lies beside it
    SongSettings settings{};
    bool speechRecognition = false;
};

/// The song's timing as the download gives it, with the song's end fitted to the audio.
struct DownloadTiming {
    std::vector<TempoMap::Point> tempo;  ///< the download's points; one more only after a closing ritardando
    double songEndBeat = 0;              ///< the bar line at which the audio ends; 0 without audio or tempo; measured from the audio against the set's stored meters; the plan puts it on the grid
    double clickEndBeat = 0;             ///< where the click clips stop; measured from the audio against the set's stored meters; the plan puts it on the grid
};

/// Fits the song's end to `songSeconds` of audio in `bpm`: the song ends on the bar line
/// nearest the audio's end, and the download's tempo points stay as they are, since the stems
/// play unwarped over them. Only a last tempo far below the song's tempo (under 70%) gets a
/// new point after the click stops (to hundredths), so that the rest of the audio ends on a
/// bar line; no click plays there.
DownloadTiming fitDownloadTiming(std::vector<TempoMap::Point> tempo, const std::vector<liveset::TimeSignatureEvent>& meters, double bpm,
                                 double songSeconds, std::optional<double> clickEndSeconds);

/// The guide stem a build of the download whose stems are in `stemsFolder` (its "MultiTracks"
/// folder) listens to: the first in Finder order; none when there is no guide stem.
std::optional<std::filesystem::path> downloadGuideStem(const std::filesystem::path& stemsFolder);

/// Builds the song and returns its saved set. The stems folder is made first; the set is
/// written last and atomically, so a failure leaves no set (or the earlier one) behind, and
/// the folders and files the build made are taken back (`SongFoldersUndo`). Throws, before
/// anything is made, `NamingError` for a tempo or meter Live does not play or a section given
/// with no name (`checkSectionNames`), and `FileError`
/// for a download set whose tempo or meter points are no usable numbers, or that has no tempo
/// point and is named with a tempo Live does not play (`checkDownloadTiming`);
/// then the file-system error of the song folders, the template's load error, a writer's
/// `BuildError`, the stems placement's error or the save error.
std::filesystem::path buildFromMultiTracks(const DownloadBuild& job, const BuildServices& services);
/// `buildFromMultiTracks` of a download whose set is already open (`job.downloadSet` is not
/// read again). Returns the saved set, still open, so its card is read without reading it back.
OpenSet buildFromMultiTracks(const DownloadBuild& job, const SetView& download, const BuildServices& services);

}  // namespace selvy::songbuild
