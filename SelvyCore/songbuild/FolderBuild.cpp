/*
 * Turns a folder of stems and a job's timing into a song plan, which the shared assembly step
 * makes into a saved set. The job counts beats from the start of the song, and the plan from the
 * start of the set, so the count-in is added as each section, cue, tempo point and meter change
 * enters the plan. Song length and meters are settled first, because the guide cues and the set's
 * end are worked out from them. Stem placement and the extra folder's copy travel in the plan as
 * callbacks that receive the song's folders.
 */
#include "songbuild/FolderBuild.h"

#include "songbuild/BuildChecks.h"
#include "songbuild/BuildNames.h"
#include "songbuild/GuideCueLanes.h"
#include "songbuild/LaneTracks.h"
#include "songbuild/PlaceholderPlacement.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/StructureWriters.h"
#include "songbuild/TempoAndMeterWriters.h"
#include "songbuild/detail/BuildSteps.h"
#include "foundation/FileNames.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "library/SongLayout.h"
#include "liveset/ALSDocument.h"
#include "liveset/OpenSet.h"
#include "cuenames/CueNames.h"
#include "cuenames/CueVocabulary.h"
#include "packs/FileRefs.h"
#include "library/SectionsLane.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePackIndex.h"
#include "racks/GuideCueEntries.h"
#include "racks/GuidePadOrder.h"
#include "racks/SongEnd.h"
#include "racks/TimingChecks.h"
#include "music/SteadyTempo.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

namespace {

// Slack in beats for deciding whether a meter change or a section stands at the song's start.
constexpr double kTolerance = 0.000001;
// Word `i - 1` belongs to count `i + 1`, since ONE is added separately; the last word, EIGHT, has
// index 6.
constexpr std::string_view kCountWords[] = {"TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"};

// The code packs the meter into one integer: the numerator less one, plus 99 for each power of two
// in the denominator. The default 4/4 is 3 + 99 * 2 = 201.
struct SongMeter {
    int64_t numerator = 4;
    int64_t denominator = 4;
    int64_t code = 201;
    // Bar length in quarter-note beats, the unit of the other beat values here: 6/8 gives 6 * 4 /
    // 8 = 3.
    double barBeats() const { return static_cast<double>(numerator) * 4 / static_cast<double>(denominator); }
};

// Text without numbers keeps 4/4, and a lone number gets the denominator 4. A numerator below 1
// and a denominator below 2 become 1, so neither the bar length nor the logarithm meets a zero.
// "6/8" gives the code 5 + 99 * 3 = 302.
SongMeter songMeter(const std::string& text)
{
    const std::vector<int64_t> numbers = intsIn(splitAtColonOrSlash(text));
    SongMeter meter;
    if (numbers.empty()) return meter;
    meter.numerator = numbers[0] < 1 ? 1 : numbers[0];
    meter.denominator = numbers.size() == 1 ? 4 : (numbers[1] < 2 ? 1 : numbers[1]);
    meter.code = (meter.numerator - 1) + 99 * static_cast<int64_t>(std::floor(std::log2(static_cast<double>(meter.denominator))));
    return meter;
}

// The sort is stable, so rows on the same beat keep the job's order.
std::vector<liveset::TimedName> byBeat(std::vector<liveset::TimedName> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const liveset::TimedName& a, const liveset::TimedName& b) { return a.beat < b.beat; });
    return rows;
}

/// The latest beat at which a section starts or a lyric line or stop is tapped; none without any.
std::optional<double> lastPlacedBeat(const std::vector<liveset::TimedName>& sections, const std::vector<TextTrack>& lanes)
{
    std::optional<double> last;
    const auto see = [&](double beat) {
        // NaN and infinite beats are passed over, because the song length may be computed from the
        // result.
        if (std::isfinite(beat)) last = std::max(last.value_or(beat), beat);
    };
    for (const liveset::TimedName& section : sections) see(section.beat.beats());
    for (const TextTrack& lane : lanes) {
        for (const std::optional<double>& beat : lane.lineBeats)
            if (beat) see(*beat);
        for (const double stop : lane.stops) see(stop);
    }
    return last;
}

bool isBuildOutputName(const std::string& name)
{
    return name == SongLayout::stemsFolderName || name == "AbleSet" || name == "Ableton Project Info" ||
           name.ends_with(SongLayout::projectSuffix);
}

}  // namespace

std::string cueName(std::string_view sectionName) { return cuenames::canonicalCueName(sectionName); }

std::string packSpelledName(std::string_view name, const GuidePackIndex* pack, std::string_view family)
{
    if (!pack || family.empty()) return std::string(name);
    return pack->sampleBaseName(name, family);
}

std::string cueLabel(std::string_view name, const GuidePackIndex* pack, std::string_view family)
{
    const std::string spelled = packSpelledName(name, pack, family);
    // Without a "{" the search gives `npos` and the whole name is kept; "Verse 1 {a}" becomes
    // "VERSE 1".
    return Text::upper(Text::trimWhitespace(std::string_view(spelled).substr(0, spelled.find('{'))));
}

TextTrack shiftTextTrack(TextTrack lane, double beats)
{
    for (std::optional<double>& beat : lane.lineBeats)
        if (beat) *beat += beats;
    for (double& stop : lane.stops) stop += beats;
    return lane;
}

bool copyExtraFolder(const fs::path& folder, const fs::path& setFolder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    // The name comes from the absolute path, as a relative one may not end in the folder's real
    // name.
    const std::string name = FileNames::standardizedFolder(fs::absolute(folder, error)).filename().string();
    if (!PathName::isValidComponent(name) || isBuildOutputName(name)) return false;
    const fs::path destination = setFolder / name;
    // A folder that holds the song, or lies inside it, would copy into itself.
    if (PathName::isContained(folder, setFolder) || PathName::isContained(setFolder, folder)) return false;
    // Files already there are replaced only when the source's is newer. A copy that fails part way
    // returns false and leaves what it had copied so far.
    fs::copy(folder, destination, fs::copy_options::recursive | fs::copy_options::update_existing, error);
    return !error;
}

fs::path buildFromStemFolder(const FolderBuild& job, const BuildServices& services) { return buildSongFromStemFolder(job, services).file(); }

OpenSet buildSongFromStemFolder(const FolderBuild& job, const BuildServices& services)
{
    const SongSettings& settings = job.settings;
    const fs::path& userLibrary = services.userLibrary;
    const ControlTracks& controls = settings.controls;
    const music::BeatDuration countInLength = job.countIn;
    // Tempo points, meter changes and cue beats are the job's stored numbers, moved as numbers.
    const double countIn = countInLength.beats();
    services.progress.step(0, "Reading the stems");

    // The template does not depend on the stems, so it is read while they are measured.
    JoinedFuture<ALSDocument> templateLoad = services.loadTemplate(settings.templateSet);

    // Step 1: the song.
    checkNaming(settings.meta);
    // Both checks run before the song folders are prepared, so a rejected job leaves nothing on
    // disk.
    checkSectionNames(settings.meta, job.sectionStarts);
    const SongMeter meter = songMeter(settings.meta.timeSig);
    const detail::SongFolders folders = detail::prepareSongFolders(settings.libraryFolder, settings.meta, userLibrary);
    SongLayout::adoptLegacyStems(folders.songFolder, folders.setFolder);
    // After the adoption: stems moved from an earlier layout are the song's, never undone.
    detail::SongFoldersUndo undo(folders);
    const std::set<std::string, std::less<>> extensions(stemFolderExtensions().begin(), stemFolderExtensions().end());
    const double audioSeconds = racks::maxStemSeconds(job.sourceFolder, extensions);

    // Step 2: timing.
    const double usable = std::max(job.audioStartSec >= 0 ? audioSeconds - job.audioStartSec : audioSeconds, 0.0);
    const double barBeats = meter.barBeats();
    const double bpm = settings.meta.bpm > 0 ? settings.meta.bpm : 120;
    double songLength = 0;
    std::vector<TempoMap::Point> tempoEvents;
    if (!job.tempoPoints.empty()) {
        // The map follows each tempo change when it turns seconds into beats. The song then
        // reaches the later of the audio's end and the last listed tempo point, rounded up to
        // whole bars: in 4/4, audio ending at beat 130.2 gives 33 bars, or 132 beats.
        const double audioBeats = TempoMap::make(job.tempoPoints, 120).beat(usable);
        songLength = barBeats * std::ceil(std::max(job.tempoPoints.back().beat, audioBeats) / barBeats);
        for (const TempoMap::Point& point : job.tempoPoints) tempoEvents.push_back({point.beat + countIn, point.bpm});
    } else {
        // At 120 bpm, 197.5 seconds are 395 beats; in 4/4 that is 98.75 bars, rounded up to 99, so
        // the song lasts 396 beats.
        songLength = barBeats * std::ceil(music::beatsAtTempo(usable, bpm) / barBeats);
        // A steady tempo starts at the set's beat 0, so it holds during the count-in too.
        tempoEvents = {{0, bpm}};
    }
    // At least one bar remains even when no audio is usable, so the set never has a zero length.
    songLength = std::max(songLength, barBeats);
    // A section or lyric line the musician placed at or after the audio's end stays in the set
    // rather than being left out without a word: the song then ends 16 beats after the last of
    // them, as an Apply of the same song ends it, on the next bar line.
    if (const std::optional<double> last = lastPlacedBeat(job.sectionStarts, settings.lyricLanes); last && *last >= songLength)
        songLength = barBeats * std::ceil((*last + 16) / barBeats);
    std::vector<liveset::TimeSignatureEvent> meters = {{0, meter.code}};
    std::vector<liveset::TimeSignatureEvent> changes = job.meterChanges;
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    // The song's own meter holds from the set's beat 0, so a change at or before the song's start
    // is dropped; later ones move with the count-in.
    for (const liveset::TimeSignatureEvent& change : changes)
        if (change.beat > kTolerance) meters.push_back({change.beat + countIn, change.code});
    const double setLength = songLength + countIn;

    SongPlan plan;
    plan.tempo = tempoEvents;
    plan.bpm = bpm;
    plan.meters = meters;
    plan.songEnd = music::BeatPosition::fromBeats(setLength);
    plan.clickEnd = plan.songEnd;

    // Steps 3 and 4: the sections, as the family spells them.
    if (settings.guidePack)
        if (std::optional<GuidePackIndex> index = GuidePackIndex::build(*settings.guidePack))
            plan.pack = std::make_shared<const GuidePackIndex>(std::move(*index));
    // Null when no pack is chosen or its index cannot be built; section names then stay as the job
    // spells them.
    const GuidePackIndex* pack = plan.pack.get();
    // The chosen voice comes first, then the pack's default; with neither, the family is empty and
    // no name is respelled.
    const std::string family = settings.guideVoice ? *settings.guideVoice : (pack ? pack->defaultVoice() : std::string());
    const std::vector<liveset::TimedName> sortedStarts = byBeat(job.sectionStarts);
    // The count-in is itself a section at beat 0, added ahead of the song's sections, which move
    // back by its length.
    if (job.countInOn) plan.sections.push_back({music::BeatPosition(), packSpelledName("COUNT-IN", pack, family)});
    for (const liveset::TimedName& section : sortedStarts) plan.sections.push_back({section.beat + countInLength, packSpelledName(section.name, pack, family)});
    plan.sectionFamily = family;
    plan.sectionNotes = byBeatPosition(settings.sectionNotes, countInLength);
    plan.sectionColors = byBeatPosition(settings.sectionColors, countInLength);

    // Step 5: the guide lanes.
    plan.guideFamily = family;
    if (controls.guide) {
        const racks::GuideCueSources sources{
            .namingPack = pack, .namingFamily = family, .overrides = job.cueRecordings, .recordingPack = pack, .recordingFamily = family};
        std::vector<CueEntry> cues;  // the guide cue list; its names go to the AbleSet folder
        // A section is announced one bar before it, in the bar the set plays there: where the
        // meter changes at the section, a bar of the meter before it. The announcements come
        // first in the list, so that a count word on the same beat never takes one's place.
        std::vector<cuenames::MeterChange> meterChanges;
        // These beats already include the count-in, so the section beats passed with them below
        // must include it as well.
        for (const liveset::TimeSignatureEvent& event : meters) meterChanges.push_back({event.beat, event.code});
        for (const liveset::TimedName& section : sortedStarts)
            racks::appendGuideCueEntry(section.name, cues, cuenames::sectionAnnouncementBeat(section.beat.beats() + countIn, meterChanges), sources);
        if (job.countInOn) {
            // `r` is the beat where the last count-in bar starts. Two bars of 4/4 give 4: ONE and
            // TWO fall on 0 and 2 at half speed, then the full count on 4, 5, 6 and 7. With three
            // bars `r` is 8, and the first bar stays silent. A single bar gives 0 and has only the
            // full count.
            const double r = job.countInBars >= 2 ? static_cast<double>(job.countInBars - 1) * barBeats : 0;
            if (job.countInBars >= 2) {
                racks::appendGuideCueEntry("ONE", cues, r - barBeats, sources);
                racks::appendGuideCueEntry("TWO", cues, r - barBeats / 2, sources);
            }
            // A section on the song's first beat is announced one bar earlier, which is where the
            // last count-in bar starts when the count-in is `countInBars` long. ONE is then left
            // out so that the section's name is heard there.
            const bool sectionAtStart =
                std::any_of(job.sectionStarts.begin(), job.sectionStarts.end(), [](const liveset::TimedName& s) { return std::fabs(s.beat.beats()) < kTolerance; });
            if (!sectionAtStart) racks::appendGuideCueEntry("ONE", cues, r, sources);
            // Counts one word per beat of the meter and stops at EIGHT, which also keeps the index
            // inside the word list. The step is in quarter notes, so 6/8 places its words half a
            // beat apart.
            for (int64_t i = 1; i < meter.numerator && i <= 7; ++i)
                racks::appendGuideCueEntry(kCountWords[i - 1], cues, r + static_cast<double>(i) * 4 / static_cast<double>(meter.denominator), sources);
        }
        for (const liveset::TimedName& cue : byBeat(job.perfCues)) racks::appendGuideCueEntry(cue.name, cues, cue.beat.beats() + countIn, sources);
        // The vector ends with this block, so the callback holds its own copy of the list.
        plan.guideCues = [cues] { return cues; };

        if (controls.ableSetCues && settings.countInsDuringPlayback) {
            for (const liveset::TimedName& section : job.sectionStarts) plan.disabledCueNames.insert(cueLabel(section.name, pack, family));
            // A section labelled as a count-in is taken back out, so its cue is not among the
            // disabled names.
            for (const char* countInName : {"COUNT-IN", "COUNT OFF", "COUNTIN"}) plan.disabledCueNames.erase(countInName);
        }
        if (controls.loopGuide) {
            for (const liveset::TimedName& cue : job.loopGuideCues) racks::appendGuideCueEntry(cue.name, plan.loopCues, cue.beat.beats() + countIn, sources);
            // The job's loop cues take precedence; the sections stand in only when none of those
            // cues made an entry.
            if (plan.loopCues.empty())
                for (const liveset::TimedName& section : job.sectionStarts)
                    plan.loopSections.push_back({section.beat + countInLength, packSpelledName(section.name, pack, family)});
        }
    }
    plan.jumpCues = shiftedCueEntries(settings.jumpGuideCues, countIn);
    plan.setUpCueLanes = false;
    plan.customLanes = countIn != 0 ? shiftedCustomLanes(settings.customLanes, countIn) : settings.customLanes;
    plan.lyricLanes = settings.lyricLanes;
    if (countIn != 0)
        for (TextTrack& lane : plan.lyricLanes) lane = shiftTextTrack(std::move(lane), countIn);

    // Captures by reference, so it may run only while this function is active; the `assembleSong`
    // call in the return statement keeps to that. The `job` and its settings must outlive the
    // build for the same reason.
    plan.placeStems = [&](pugi::xml_node root, const detail::SongFolders& songFolders) {
        FolderStemPlacement placement;
        placement.sourceFolder = job.sourceFolder;
        placement.stemDestination = songFolders.stemsFolder;
        placement.meta = settings.meta;
        placement.userLibrary = userLibrary;
        // The markers go in as the job holds them, not moved; the count-in is handed over beside
        // them as its own value.
        placement.warpMarkers = job.warpMarkers;
        placement.warpModes = job.warpModes;
        placement.clickOn = controls.click;
        placement.guideOn = controls.guide;
        placement.countIn = countInLength;
        placement.audioStartSec = job.audioStartSec;
        placement.clickKeep = settings.clickStem;
        placement.guideKeep = settings.guideStem;
        placement.mutedStems = settings.mutedStems;
        placement.trackColors = settings.stemColors;
        placement.clickOutput = settings.clickOutput.value_or(AudioOutput::main());
        placement.guideOutput = settings.guideOutput.value_or(AudioOutput::main());
        placement.noShift = settings.noShift.value_or(std::set<std::string>{});
        placement.trackRenames = settings.stemRenames;
        placeStemsWithPlaceholders(root, placement);
    };
    // The result is not looked at, so an extra folder that is skipped or cannot be copied does not
    // stop the build.
    plan.copyFiles = [copyFolder = job.copyFolder](const detail::SongFolders& songFolders) {
        if (copyFolder) copyExtraFolder(*copyFolder, songFolders.setFolder);
    };
    return assembleSong(templateLoad, std::move(plan), settings, folders, undo, services);
}

}  // namespace selvy::songbuild
