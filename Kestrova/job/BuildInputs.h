#pragma once

#include "convert/SongBuild.h"
#include "job/ConvertJob.h"
#include "job/CoreTypes.h"
#include "job/JobParts.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// How a job and the settings of a Convert run become the song builder's inputs. Plain values
/// and pure functions: the run takes its settings once, then derives each job's build from them.
namespace kestrova {

/// The settings a Convert run takes when it starts; nothing in it changes during the run, so
/// edits made meanwhile reach the next run only.
struct ConvertSnapshot {
    std::filesystem::path templateSet{};
    std::filesystem::path destination{};
    std::optional<std::filesystem::path> ableSetFolder{};
    BuilderOutput clickOutput = BuilderOutput::main();
    BuilderOutput guideOutput = BuilderOutput::main();
    BuilderOutput tracksOutput = BuilderOutput::main();
    ControlTracks controls{};
    std::map<selvy::Uuid, GuideMode> guideModes{};  ///< jobs whose own guide mode is a known one
    double oscOffset = 0;
    std::string oscCommand{};
    std::map<std::string, std::string> trackNames{};
    std::optional<std::filesystem::path> guidePack{};  ///< only when it exists
    std::string defaultVoice{};
    bool cuesGenerateVoice = false;
    std::vector<std::string> guidePadOrder{};
    bool speechCues = false;
    std::map<std::string, std::string> clickPadFamilies{};
    std::map<std::string, int64_t> clickPitches{};
    std::vector<std::string> clickPads{};
    std::map<selvy::Uuid, std::string> voices{};
    /// Voice → upper-cased cue name → recording.
    std::map<std::string, std::map<std::string, std::filesystem::path>> sampleMaps{};
    std::map<selvy::Uuid, std::map<double, int64_t>> sectionColors{};
    bool laneMatchesTitle = true;
};

/// The values of one job that depend on its guide mode, its voice and its own choices.
struct JobBuildValues {
    bool guideOn = false;
    bool ableSetCues = false;
    std::optional<std::filesystem::path> guidePack{};
    std::string voice{};
    std::map<std::string, std::filesystem::path> samples{};  ///< upper-cased cue name → recording
    std::map<std::string, bool> clickMutes{};                ///< upper-cased pad name → left out
    ControlTracks controls{};
    StemKeep clickStemKeep = StemKeep::playing;
    StemKeep guideStemKeep = StemKeep::playing;
    std::string oscCommand{};
};

/// The builder's routing of an output. A stereo pair always starts on an odd output, so an
/// even start is the pair that holds it.
BuilderOutput builderOutput(const Output& output);

/// The job's guide, pack, voice, samples, click mutes, controls, stem keeps and OSC command.
JobBuildValues jobBuildValues(const ConvertJob& job, const ConvertSnapshot& snapshot);

/// Numerator and denominator of a meter text ("6/8", "6:8", " 6 / 8"): the pieces between ":"
/// and "/", trimmed of blanks and tabs, empty ones dropped; the first is the numerator and the
/// second the denominator, either 4 when missing or not a whole number ("x/8" is 4/8, "7" is
/// 7/4), later pieces ignored; each at least 1. The build's count-in and the lyric timing's
/// click and bars read the song's meter through this one function.
std::pair<int64_t, int64_t> meterOfText(std::string_view text);

/// Whether the job's tempo is one chosen for the song (a song to build: the tempo its source
/// gave it, or the one typed over it), so that every tempo Live does not play, 0 and below
/// included, is refused; a song of the library's that its name gives no tempo holds 0 for none.
bool choosesTempo(const ConvertJob& job);

/// The naming a build takes from the job: its title, artist and key, its tempo (for a job that
/// does not choose its tempo, none when not above 0: the source's own), and its meter with "/"
/// between the numbers.
selvy::LibraryConverter::Meta buildNaming(const ConvertJob& job);

/// The sentence a build of the job stops with for its naming, word for word: a title, artist or
/// key its song folder's name would not give back (`LibraryConverter::readBackProblems`), then its
/// tempo or meter; none when the name reads back and Live plays both (or the job leaves them to
/// its source).
std::optional<std::string> namingProblem(const ConvertJob& job);

/// Whether `namingProblem` refuses the job's title, artist or key (it names them first).
bool nameRefused(const ConvertJob& job);

/// Whether the job's tempo is what `namingProblem` refuses (it names the tempo before the meter).
bool tempoRefused(const ConvertJob& job);

/// The place (from 0) of the job's first section the build would refuse for having no name
/// (empty or only white space); none when every section has one.
std::optional<size_t> firstUnnamedSection(const ConvertJob& job);

/// Beats of the count-in placed before a stem folder's song: the bars times the beats of a bar
/// when the count-in is on and comes before the song; else 0.
double countInBeatsBeforeSong(const ConvertJob& job);

/// The guide cues of a download build: the enabled ones with a label that is not blank, the
/// label as stored, the recording under the trimmed upper-cased label.
std::vector<selvy::songbuild::CueEntry> guideCueEntries(const ConvertJob& job, const std::map<std::string, std::filesystem::path>& samples);

/// The settings both kinds of build share.
selvy::songbuild::SongSettings songSettings(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values);

/// The choices of a stem-folder build (its folder is the build's own).
selvy::songbuild::FolderBuild folderBuild(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values);

/// The choices of a download build (its set is the build's own).
selvy::songbuild::DownloadBuild downloadBuild(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values);

/// What the song card takes from the job beside the build's own values.
void fillCardInputs(selvy::cards::CardChoices& inputs, const ConvertJob& job, const JobBuildValues& values);

/// The job's choices for the core's build, as one value: the settings and the choices of the
/// job's kind of source (a folder of stems or a download), and its card values.
selvy::convert::BuildChoices buildChoices(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values);

}  // namespace kestrova
