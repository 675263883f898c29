// A job and a Convert run's settings turned into the song builder's inputs.
#include "job/BuildInputs.h"

#include "cards/SongCardRebuild.h"
#include "foundation/Text.h"
#include "songbuild/BuildChecks.h"
#include "songbuild/ReturnsAndSends.h"
#include "songbuild/TemplateAssets.h"

#include <algorithm>
#include <charconv>

namespace kestrova {

namespace fs = std::filesystem;
namespace songbuild = selvy::songbuild;

// An external mono output passes its own number, while a stereo one passes only the first channel
// of its pair. The switch has no default, so a compiler that warns about unhandled enumerators can
// point here when a kind is added.
BuilderOutput builderOutput(const Output& output)
{
    switch (output.kind()) {
    case Output::Kind::ext: return BuilderOutput::externalMono(output.number());
    case Output::Kind::extStereo: return BuilderOutput::externalStereo(output.firstOfPair());
    case Output::Kind::master: return BuilderOutput::main();
    case Output::Kind::group: return BuilderOutput::groupTrack();
    case Output::Kind::sendsOnly: return BuilderOutput::sendsOnly();
    case Output::Kind::track: return selvy::songbuild::trackInOutput(output.number());
    }
    // Reached only if the kind holds a value outside the enumerators; the main output is the
    // fallback.
    return BuilderOutput::main();
}

// Settles each choice once, the job's own value before the run's, so that songSettings,
// folderBuild, downloadBuild and fillCardInputs all work from the same answers. The guide mode has
// to come first: the guide pack, the copied controls and the guide stem's default below all depend
// on it.
JobBuildValues jobBuildValues(const ConvertJob& job, const ConvertSnapshot& snapshot)
{
    JobBuildValues values;
    const auto mode = snapshot.guideModes.find(job.id);
    // A job with no mode of its own follows the run's two switches as they are.
    if (mode == snapshot.guideModes.end()) {
        values.guideOn = snapshot.controls.guide;
        values.ableSetCues = snapshot.controls.ableSetCues;
    } else {
        switch (mode->second) {
        // This mode settles only the guide; the cue switch still follows the run, whereas the
        // other two modes fix both values.
        case GuideMode::audio:
            values.guideOn = false;
            values.ableSetCues = snapshot.controls.ableSetCues;
            break;
        case GuideMode::rack:
            values.guideOn = true;
            values.ableSetCues = false;
            break;
        case GuideMode::cues:
            values.guideOn = true;
            values.ableSetCues = true;
            break;
        }
    }
    // AbleSet speaks generated cues itself, so such a song needs no recordings.
    if (!(values.ableSetCues && snapshot.cuesGenerateVoice)) values.guidePack = snapshot.guidePack;
    const auto voice = snapshot.voices.find(job.id);
    // The recordings are looked up by the voice just settled, not by the default one, so a job
    // with its own voice gets that voice's map. A voice without a map leaves the samples empty.
    values.voice = voice != snapshot.voices.end() ? voice->second : snapshot.defaultVoice;
    if (const auto samples = snapshot.sampleMaps.find(values.voice); samples != snapshot.sampleMaps.end())
        values.samples = samples->second;

    // Walks the run's pads rather than the job's mutes, so a mute stored for a pad that is not in
    // the run's list is dropped. The job's keys must be upper case to be found here. Without a
    // stored choice, sixteenth pads start muted and the others sound.
    for (const std::string& pad : snapshot.clickPads) {
        const std::string key = selvy::Text::upper(pad);
        const auto chosen = job.clickMutes.find(key);
        values.clickMutes[key] = chosen != job.clickMutes.end() ? chosen->second : songbuild::isSixteenthPad(pad);
    }

    // The copy is taken whole and then overwritten, so code that reads the controls sees this
    // job's guide, cue and loop or jump guide values instead of the run's. An explicit false in
    // the job also wins, since value_or falls back only when nothing is set.
    values.controls = snapshot.controls;
    values.controls.guide = values.guideOn;
    values.controls.ableSetCues = values.ableSetCues;
    values.controls.loopGuide = job.loopGuideOn.value_or(snapshot.controls.loopGuide);
    values.controls.jumpGuide = job.jumpGuideOn.value_or(snapshot.controls.jumpGuide);

    // A recording of the click or guide is muted by default when the song gets a generated
    // one, and plays otherwise.
    const auto keep = [](const std::optional<bool>& keepStem, const std::optional<bool>& muted, bool generated) {
        // Leaving the stem out beats any mute choice. Otherwise an explicit mute choice decides:
        // with a generated click and clickStemMuted set to false, the recording still plays
        // alongside it.
        if (keepStem && !*keepStem) return StemKeep::leaveOut;
        return muted.value_or(generated) ? StemKeep::muted : StemKeep::playing;
    };
    // The click has no override per job, so its default follows the run's control; the guide's
    // follows the mode settled above.
    values.clickStemKeep = keep(job.keepClickStem, job.clickStemMuted, values.controls.click);
    values.guideStemKeep = keep(job.keepGuideStem, job.guideStemMuted, values.guideOn);
    values.oscCommand = job.osc.empty() ? snapshot.oscCommand : job.osc;
    return values;
}

// Reads a time signature written with a colon or a slash, and always returns two numbers of at
// least 1. "6:8" gives {6, 8}, empty text gives {4, 4} and "0/4" gives {1, 4}. Callers may
// therefore divide by the denominator.
std::pair<int64_t, int64_t> meterOfText(std::string_view text)
{
    // Pieces are read by their place, so an unreadable numerator never lets the denominator
    // stand in for it ("x/8" is 4/8), and blanks typed around a number do not hide it.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // The bound includes the size itself, where substr still returns an empty piece instead of
    // throwing. For "4/" the second pass starts at 2, finds nothing, and moves start to 3, which
    // ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(":/", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = selvy::Text::trimBlanks(text.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(piece);
        start = end + 1;
    }
    const auto numberAt = [&](size_t index) -> std::optional<int64_t> {
        if (index >= pieces.size()) return std::nullopt;
        std::string_view piece = pieces[index];
        // from_chars does not accept a leading plus, so "+3" is stripped to "3". "+-3" keeps its
        // plus and so stays unreadable instead of turning into -3.
        if (piece.size() > 1 && piece.front() == '+' && piece[1] != '-') piece.remove_prefix(1);
        int64_t number = 0;
        const auto [last, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // The whole piece must be a number: "4a" stops early and is refused, as is a value too
        // large for 64 bits. Either one then counts as 4.
        if (error != std::errc() || last != piece.data() + piece.size()) return std::nullopt;
        return number;
    };
    const int64_t numerator = std::max<int64_t>(numberAt(0).value_or(4), 1);
    const int64_t denominator = std::max<int64_t>(numberAt(1).value_or(4), 1);
    return {numerator, denominator};
}

// True for a job that was not loaded from the library. It selects the stricter path below: the
// check for chosen names and the read-back check both apply only then.
bool choosesTempo(const ConvertJob& job) { return !job.loadedFromLibrary; }

selvy::LibraryConverter::Meta buildNaming(const ConvertJob& job)
{
    selvy::LibraryConverter::Meta naming = job.meta;
    // Written as a negated comparison so that NaN is caught along with zero and negative tempos.
    // Only a library song's tempo is reset to 0; a chosen one goes on unchanged for the check to
    // judge.
    if (!choosesTempo(job) && !(naming.bpm > 0)) naming.bpm = 0;
    std::replace(naming.timeSig.begin(), naming.timeSig.end(), ':', '/');
    return naming;
}

namespace {

std::optional<std::string> namingProblemOf(const ConvertJob& job, const selvy::LibraryConverter::Meta& naming)
{
    return choosesTempo(job) ? selvy::songbuild::chosenNamingProblem(naming) : selvy::songbuild::namingProblem(naming);
}

/// The first of the job's title, artist and key its song folder's name would not give back; a
/// song of the library's keeps the name it has, which the library reads as it always did.
std::optional<std::string> readBackProblem(const ConvertJob& job)
{
    if (!choosesTempo(job)) return std::nullopt;
    std::vector<std::string> problems = selvy::LibraryConverter::readBackProblems(job.meta);
    if (problems.empty()) return std::nullopt;
    // Moving out of the vector is fine because it is local, and the empty case has already
    // returned.
    return std::move(problems.front());
}

}  // namespace

// The read-back problem is reported first, so a job with both kinds of problem shows the naming
// one only after the first is solved.
std::optional<std::string> namingProblem(const ConvertJob& job)
{
    if (std::optional<std::string> problem = readBackProblem(job)) return problem;
    return namingProblemOf(job, buildNaming(job));
}

bool nameRefused(const ConvertJob& job) { return readBackProblem(job).has_value(); }

bool tempoRefused(const ConvertJob& job)
{
    // Works on a copy with the time signature cleared, so what was typed there has no say in the
    // answer.
    selvy::LibraryConverter::Meta tempoOnly = buildNaming(job);
    tempoOnly.timeSig.clear();
    return namingProblemOf(job, tempoOnly).has_value();
}

// Gives the length in quarter-note beats, or 0 unless the count-in is both on and placed before
// the song. Two bars of 6/8 are 2 * (6 * 4 / 8) = 6 beats; one bar of 7/8 is 3.5, which is why the
// sum is done in doubles.
double countInBeatsBeforeSong(const ConvertJob& job)
{
    if (!job.countInOn || !job.countInBeforeSong) return 0;
    const auto [numerator, denominator] = meterOfText(job.meta.timeSig);
    return static_cast<double>(job.countInBars) * (static_cast<double>(numerator) * 4.0 / static_cast<double>(denominator));
}

namespace {

std::optional<fs::path> sampleFor(const std::string& label, const std::map<std::string, fs::path>& samples)
{
    // The label is trimmed and upper-cased, so " Verse " finds the key "VERSE"; the map's keys
    // must be upper case to match.
    const auto found = samples.find(selvy::Text::upper(selvy::Text::trimHorizontal(label)));
    if (found == samples.end()) return std::nullopt;
    return found->second;
}

// Keeps every cue, even one with a blank label. A null map means no recordings are looked up at
// all.
std::vector<songbuild::CueEntry> cueEntriesOf(const std::vector<ManualCue>& cues, const std::map<std::string, fs::path>* samples)
{
    std::vector<songbuild::CueEntry> out;
    out.reserve(cues.size());
    for (const ManualCue& cue : cues)
        out.push_back({.name = cue.label, .beat = cue.beat.beats(), .recording = samples ? sampleFor(cue.label, *samples) : std::nullopt});
    return out;
}

// Places cues on the nearest tick, unlike cueEntriesOf, which passes the position on in beats.
std::vector<selvy::liveset::TimedName> timedNames(const std::vector<ManualCue>& cues)
{
    std::vector<selvy::liveset::TimedName> out;
    out.reserve(cues.size());
    for (const ManualCue& cue : cues) out.push_back({cue.beat.nearestTick(), cue.label});
    return out;
}

std::vector<selvy::liveset::TimedName> sectionStarts(const ConvertJob& job)
{
    // Every section name has its beat; a name without one (a damaged draft) is left out.
    std::vector<selvy::liveset::TimedName> out;
    // Stops at the shorter list: three names with two beats give two sections, and their indexes
    // still match the job's own lists.
    for (size_t i = 0; i < job.sectionNames.size() && i < job.sectionBeats.size(); ++i)
        out.push_back({selvy::music::BeatPosition::fromBeats(job.sectionBeats[i]), job.sectionNames[i]});
    return out;
}

}  // namespace

std::optional<size_t> firstUnnamedSection(const ConvertJob& job) { return songbuild::firstUnnamedSection(sectionStarts(job)); }

std::vector<songbuild::CueEntry> guideCueEntries(const ConvertJob& job, const std::map<std::string, fs::path>& samples)
{
    std::vector<songbuild::CueEntry> out;
    for (const GuideCue& cue : job.guideCues) {
        // Cues that are switched off or blank are skipped here. The label is trimmed only for this
        // test; the entry keeps it as typed.
        if (!cue.enabled || selvy::Text::trimHorizontal(cue.label).empty()) continue;
        out.push_back({.name = cue.label, .beat = cue.beat.beats(), .recording = sampleFor(cue.label, samples)});
    }
    return out;
}

// The part common to both kinds of build. The jump guide cues stay empty here because the callers
// fill them differently: folderBuild without recordings, downloadBuild with the voice's.
songbuild::SongSettings songSettings(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values)
{
    songbuild::SongSettings settings;
    settings.templateSet = snapshot.templateSet;
    settings.libraryFolder = snapshot.destination;
    settings.meta = job.meta;
    // Assigning through the base reference replaces only the SongChoices part, so the template,
    // library folder and naming set above survive. Designated initializers must keep the order in
    // which the struct declares its fields.
    static_cast<songbuild::SongChoices&>(settings) = songbuild::SongChoices{
        .controls = values.controls,
        .clickOutput = snapshot.clickOutput,
        .guideOutput = snapshot.guideOutput,
        .tracksOutput = snapshot.tracksOutput,
        .clickStem = values.clickStemKeep,
        .guideStem = values.guideStemKeep,
        .noShift = job.noShift,
        .mutedStems = job.mutedStems.value_or(std::set<std::string>{}),
        .stemColors = job.trackColors.value_or(std::map<std::string, int64_t>{}),
        .stemRenames = job.trackRenames,
        .oscCommand = values.oscCommand,
        .oscOffset = snapshot.oscOffset,
        .customLanes = ConvertJob::customLaneSpecs(job.customLanes),
        .lyricLanes = values.controls.lyrics ? job.lyricLanes() : std::vector<TextTrack>{},
        .trackNames = snapshot.trackNames,
        .returnBuses = {},
        .returnIndexByStem = job.returnIndexByStem(),
        .sectionNotes = job.sectionNotesByBeat(),
        .sectionColors = {},
        .ableSetTemplate = snapshot.ableSetFolder,
        .guidePack = values.guidePack,
        .clickSamplesFolder = std::nullopt,
        .guideVoice = values.voice,
        .jumpGuideCues = {},
        .clickPadFamilies = snapshot.clickPadFamilies,
        .clickPitches = snapshot.clickPitches,
        .clickPadMutes = values.clickMutes,
        .guidePadOrder = snapshot.guidePadOrder,
        .countInsDuringPlayback = job.countInSectionsDuringPlayback,
        .tagsInTitle = job.tagsInTitle,
        .laneFollowsTitle = snapshot.laneMatchesTitle,
    };
    for (auto& [name, output] : job.returnBusSpecs()) settings.returnBuses.push_back({name, output});
    if (const auto colors = snapshot.sectionColors.find(job.id); colors != snapshot.sectionColors.end())
        settings.sectionColors = colors->second;
    return settings;
}

songbuild::FolderBuild folderBuild(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values)
{
    songbuild::FolderBuild build;
    build.sourceFolder = job.sourceFolder;
    build.settings = songSettings(job, snapshot, values);
    // A folder of stems has no recordings of its own for the jump-guide cues.
    build.settings.jumpGuideCues = cueEntriesOf(job.jumpGuideCues, nullptr);
    build.sectionStarts = sectionStarts(job);
    for (const TempoPoint& point : job.tempoPoints) build.tempoPoints.push_back({point.beat.beats(), point.bpm});
    for (const WarpPoint& marker : job.warpMarkers) build.warpMarkers.push_back({marker.sec.value(), marker.beat.beats()});
    for (const auto& [stem, mode] : job.warpModes) build.warpModes[stem] = static_cast<int>(mode);
    // A job with no audio start counts as starting at second 0.
    build.audioStartSec = job.audioStartSec.value_or(0);
    for (const auto& [beat, code] : job.meterCodes()) build.meterChanges.push_back({beat, code});
    // This length is 0 when the count-in does not come before the song, so the switch and the bar
    // count are passed on separately as well.
    build.countIn = selvy::music::BeatDuration::fromBeats(countInBeatsBeforeSong(job));
    build.countInOn = job.countInOn;
    build.countInBars = job.countInBars;
    build.perfCues = timedNames(job.perfCues);
    build.loopGuideCues = timedNames(job.loopGuideCues);
    build.cueRecordings = values.samples;
    build.copyFolder = job.copyFolder;
    return build;
}

songbuild::DownloadBuild downloadBuild(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values)
{
    songbuild::DownloadBuild build;
    build.downloadSet = job.alsURL;
    build.settings = songSettings(job, snapshot, values);
    // A download keeps the AbleSet folder of the settings; the job's own extra folder is a stem
    // folder's choice.
    build.settings.jumpGuideCues = cueEntriesOf(job.jumpGuideCues, &values.samples);
    // Without section names the field is left as it was built, rather than being given an empty
    // list.
    if (!job.sectionNames.empty()) build.sections = sectionStarts(job);
    build.guideCues = guideCueEntries(job, values.samples);
    build.performanceCues = cueEntriesOf(job.perfCues, &values.samples);
    build.loopGuideCues = cueEntriesOf(job.loopGuideCues, &values.samples);
    build.speechRecognition = snapshot.speechCues;
    return build;
}

void fillCardInputs(selvy::cards::CardChoices& inputs, const ConvertJob& job, const JobBuildValues& values)
{
    inputs.voice = values.voice;
    inputs.loopGuide = values.controls.loopGuide;
    inputs.jumpGuide = values.controls.jumpGuide;
    inputs.tags = job.tags;
    inputs.tagsInTitle = job.tagsInTitle;
}

// Runs the same folderBuild or downloadBuild as a real build would use and keeps only parts of the
// result, so the recorded choices cannot drift from the build's inputs. Either the folder or the
// download part is filled, never both.
selvy::convert::BuildChoices buildChoices(const ConvertJob& job, const ConvertSnapshot& snapshot, const JobBuildValues& values)
{
    selvy::convert::BuildChoices choices;
    if (!snapshot.templateSet.empty()) choices.templateSet = snapshot.templateSet;
    if (job.isManual) {
        songbuild::FolderBuild build = folderBuild(job, snapshot, values);
        // The cast copies just the SongChoices base, leaving behind the template set, library
        // folder and naming that SongSettings adds.
        choices.settings = static_cast<const songbuild::SongChoices&>(build.settings);
        choices.folder = std::move(static_cast<songbuild::FolderTiming&>(build));
    } else {
        songbuild::DownloadBuild build = downloadBuild(job, snapshot, values);
        choices.settings = static_cast<const songbuild::SongChoices&>(build.settings);
        choices.download = std::move(static_cast<songbuild::DownloadCues&>(build));
    }
    fillCardInputs(choices.card, job, values);
    return choices;
}

}  // namespace kestrova
