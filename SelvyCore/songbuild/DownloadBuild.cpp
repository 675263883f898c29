#include "songbuild/DownloadBuild.h"

#include "songbuild/FileNames.h"
#include "songbuild/GuideCueLanes.h"
#include "songbuild/LaneTracks.h"
#include "songbuild/SetFiles.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/StemPlacement.h"
#include "songbuild/StructureWriters.h"
#include "songbuild/TempoAndMeterWriters.h"
#include "songbuild/BuildChecks.h"
#include "songbuild/BuildNames.h"
#include "songbuild/detail/BuildSteps.h"
#include "audio/AudioKinds.h"
#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "library/SongLayout.h"
#include "liveset/ALSDocument.h"
#include "liveset/OpenSet.h"
#include "packs/FileRefs.h"
#include "library/SectionsLane.h"
#include "liveset/SetLocators.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "racks/ClickRack.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/GuideSamples.h"
#include "racks/SongEnd.h"
#include "racks/TimingChecks.h"
#include "music/SteadyTempo.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

namespace {

constexpr double kFarBelowSongTempo = 0.7;

double hundredths(double value) { return std::round(value * 100) / 100; }

/// A closing tempo far below the song's: a ritardando, which the song's end is fitted around.
bool endsInRitardando(const std::vector<TempoMap::Point>& tempo, double bpm)
{
    return tempo.size() >= 2 && tempo.back().bpm < kFarBelowSongTempo * bpm;
}

}  // namespace

std::optional<fs::path> downloadGuideStem(const fs::path& stemsFolder)
{
    static const auto extensions = audio::extensionsFor<std::set<std::string>>(&audio::AudioKind::stem);
    // Finder order, so that "the first" guide stem does not depend on the file system; hidden
    // names stay, only AppleDouble files are passed over.
    return guideStemFile(FolderListing::paths(stemsFolder, {.skipHidden = false}), extensions);
}

DownloadTiming fitDownloadTiming(std::vector<TempoMap::Point> tempo, const std::vector<liveset::TimeSignatureEvent>& meters, double bpm,
                                 double songSeconds, std::optional<double> clickEndSeconds)
{
    DownloadTiming timing;
    if (tempo.empty()) tempo.push_back({0, bpm});
    if (songSeconds > 0 && bpm > 0) {
        const double f = liveset::beatAtSeconds(tempo, songSeconds);
        bool appended = false;
        if (endsInRitardando(tempo, bpm)) {
            // A closing ritardando far below the song's tempo: the song keeps its tempo up to
            // the beat after the click stops and the rest is fitted to end on a bar line.
            const double g = clickEndSeconds ? liveset::beatAtSeconds(tempo, *clickEndSeconds) : tempo.back().beat;
            const double l = std::floor(g) + 1;
            const double h = songSeconds - racks::realTime(tempo, l);
            const double e = racks::nearestBarLine(meters, music::beatsAtTempo(h, bpm) + l);
            if (f > l && h > 0 && l < e) {
                tempo.push_back({l, hundredths((e - l) / h * 60)});
                timing.songEndBeat = e;
                appended = true;
            }
        }
        // The stems play unwarped at the tempo they were recorded in: the tempo under them stays
        // the download's, and only the song's end moves to the nearest bar line. Bending the
        // last tempo to make the audio end on that line would run the click, the locators and
        // the guide on another grid than the music.
        if (!appended) timing.songEndBeat = racks::nearestBarLine(meters, f);
    }
    timing.clickEndBeat = clickEndSeconds ? std::floor(liveset::beatAtSeconds(tempo, *clickEndSeconds)) + 1 : timing.songEndBeat;
    timing.tempo = std::move(tempo);
    return timing;
}

fs::path buildFromMultiTracks(const DownloadBuild& job, const BuildServices& services)
{
    const OpenSet download = OpenSet::open(job.downloadSet);
    return buildFromMultiTracks(job, download.view(), services).file();
}

OpenSet buildFromMultiTracks(const DownloadBuild& job, const SetView& download, const BuildServices& services)
{
    const SongSettings& settings = job.settings;
    const fs::path& userLibrary = services.userLibrary;
    const ControlTracks& controls = settings.controls;
    services.progress.step(0, "Reading the download");

    // The template does not depend on the package, so it is read while the package is.
    JoinedFuture<ALSDocument> templateLoad = services.loadTemplate(settings.templateSet);
    std::shared_ptr<std::future<std::vector<liveset::TimedName>>> analysis = std::make_shared<std::future<std::vector<liveset::TimedName>>>();
    BackgroundWorkWait waitForWork;
    waitForWork.add(*analysis);

    // The naming data, the sections given and the package's timing are checked before anything
    // is made: a tempo or meter that is no number, or none Live plays, or a section without a
    // name stops the build with nothing written.
    const std::vector<liveset::TimeSignatureEvent> meters = liveset::timeSignatureEvents(download.root());
    if (const std::optional<liveset::UnreadableTempoPoint> unreadable = liveset::firstUnreadableTempoPoint(download.root()))
        liveset::refuseUnreadableTempo(download.file(), *unreadable);
    const std::vector<TempoMap::Point> downloadTempo = liveset::tempoEvents(download.root());
    checkDownloadTiming(download.file(), downloadTempo, meters, settings.meta.bpm);
    checkNaming(settings.meta);
    if (job.sections) checkSectionNames(settings.meta, *job.sections);

    // The guide stem's decoding and the click stem's scan each read minutes of audio and need
    // nothing the build decides: both start now, beside the song folder and the stem probes.
    const fs::path downloadStems = download.file().parent_path() / "MultiTracks";
    std::optional<fs::path> guideStem;
    if (controls.guide && job.guideCues.empty() && services.analyzeGuideStem)
        guideStem = downloadGuideStem(downloadStems);
    std::vector<std::future<void>> guidePreparation;
    if (guideStem && services.prepareGuideStem) guidePreparation = services.prepareGuideStem(*guideStem, services.background(), services.progress.cancel);
    std::future<std::optional<double>> clickEnd = runInBackground(services.background(), [downloadStems] { return racks::lastClickSeconds(downloadStems); });
    BackgroundWorkWait waitForReading;  // declared after the futures it waits for, so it ends first
    for (const std::future<void>& work : guidePreparation) waitForReading.add(work);
    waitForReading.add(clickEnd);

    // Preparing the song folder; a build that fails from here on takes back what it made.
    const detail::SongFolders folders = detail::prepareSongFolders(settings.libraryFolder, settings.meta, userLibrary);
    detail::SongFoldersUndo undo(folders);
    // The stems are copied into the song folder while the guide is analysed and the template
    // filled; placing them then finds each copy made. Waited for before `undo` can act.
    StemPlacement ahead;
    ahead.downloadSet = download.file();
    ahead.download = &download;
    ahead.stemDestination = folders.stemsFolder;
    ahead.meta = settings.meta;
    ahead.userLibrary = userLibrary;
    const std::shared_future<void> stemsCopied =
        runInBackground(services.background(), [ahead, cancel = services.progress.cancel] { copyStemsAhead(ahead, [&cancel] { return cancel.cancelled(); }); }).share();
    BackgroundWorkWait waitForCopies;
    waitForCopies.add(stemsCopied);

    // Reading the package's timing.
    const double songSeconds = racks::maxStemSeconds(downloadStems, racks::stemProbeExtensions());
    const std::vector<liveset::TimedName> sections = job.sections ? *job.sections : liveset::locatorList(download.root());

    SongPlan plan;
    if (settings.guidePack)
        if (std::optional<GuidePackIndex> index = GuidePackIndex::build(*settings.guidePack))
            plan.pack = std::make_shared<const GuidePackIndex>(std::move(*index));
    const GuidePackIndex* pack = plan.pack.get();

    // The guide stem is analysed while the template is filled: the analysis needs only the
    // package's tempo, and on a song of a few minutes it takes as long as all the set work.
    const auto analyseGuide = [&](const std::vector<TempoMap::Point>& tempo) {
        GuideAnalysisRequest request{.guideStem = *guideStem, .tempo = tempo, .sections = sections, .meters = meters, .speechRecognition = job.speechRecognition};
        request.cancel = services.progress.cancel;
        if (pack && settings.guideVoice) {
            request.familyCues = pack->cueList(*settings.guideVoice);
            for (const GuidePack::NamedFile& cue : request.familyCues) request.candidateCueNames.push_back(cue.name);
            if (!request.familyCues.empty()) request.language = pack->language(*settings.guideVoice);
        }
        *analysis = runInBackground(services.background(), [analyze = services.analyzeGuideStem, request = std::move(request)] { return analyze(request); });
    };
    // The click stem's end changes the tempo only under a closing ritardando; without one the
    // analysis starts before the click scan has read the stem to its end.
    std::optional<std::vector<TempoMap::Point>> analysedTempo;
    if (guideStem && !endsInRitardando(downloadTempo, settings.meta.bpm)) {
        analysedTempo = fitDownloadTiming(downloadTempo, meters, settings.meta.bpm, songSeconds, std::nullopt).tempo;
        analyseGuide(*analysedTempo);
    }
    const DownloadTiming timing = fitDownloadTiming(downloadTempo, meters, settings.meta.bpm, songSeconds, clickEnd.get());
    if (guideStem && analysedTempo != timing.tempo) {
        if (analysis->valid()) analysis->wait();
        analyseGuide(timing.tempo);
    }

    plan.tempo = timing.tempo;
    plan.bpm = settings.meta.bpm;
    plan.meters = meters;
    plan.songEnd = music::BeatPosition::fromBeats(timing.songEndBeat);
    plan.clickEnd = music::BeatPosition::fromBeats(timing.clickEndBeat);
    plan.sectionFamily = settings.guideVoice.value_or("");
    for (const liveset::TimedName& row : sections) plan.sections.push_back(respellForPack(row, pack, plan.sectionFamily));
    plan.sectionNotes = byBeatPosition(settings.sectionNotes);
    plan.sectionColors = byBeatPosition(settings.sectionColors);

    plan.guideFamily = settings.guideVoice ? *settings.guideVoice : (pack ? pack->defaultVoice() : std::string());
    plan.guideCues = [analysis, cues = job.guideCues, performance = job.performanceCues] {
        std::vector<CueEntry> laneCues = cues;
        if (analysis->valid()) {
            std::vector<liveset::TimedName> detected;
            for (const liveset::TimedName& row : analysis->get())
                if (!row.name.empty()) detected.push_back(row);
            laneCues = cueEntries(detected);
        }
        laneCues.insert(laneCues.end(), performance.begin(), performance.end());
        return laneCues;
    };
    if (controls.ableSetCues && settings.countInsDuringPlayback) plan.disabledCueNames = detail::countInNamesOf(sectionBaseNames(sections));
    if (controls.loopGuide) {
        if (job.loopGuideCues.empty()) plan.loopSections = plan.sections;
        plan.loopCues = job.loopGuideCues;
    }
    plan.jumpCues = settings.jumpGuideCues;
    plan.setUpCueLanes = true;
    plan.customLanes = settings.customLanes;
    plan.lyricLanes = settings.lyricLanes;

    plan.placeStems = [&](pugi::xml_node root, const detail::SongFolders& songFolders) {
        StemPlacement placement = ahead;
        placement.stemDestination = songFolders.stemsFolder;
        placement.noShift = settings.noShift ? *settings.noShift : racks::defaultNoShift(downloadStems);
        placement.trackRenames = settings.stemRenames;
        placement.clickStemWanted = !controls.click;
        placement.clickOutput = settings.clickOutput.value_or(AudioOutput::main());
        placement.guideStemWanted = !controls.guide;
        placement.guideOutput = settings.guideOutput.value_or(AudioOutput::main());
        placement.clickKeep = settings.clickStem.value_or(StemKeep::leaveOut);
        placement.guideKeep = settings.guideStem.value_or(StemKeep::leaveOut);
        placement.mutedStems = settings.mutedStems;
        placement.trackColors = settings.stemColors;
        placement.copiedAhead = stemsCopied;
        placeStems(root, placement);
    };
    plan.copyFiles = [albumArt = download.file().parent_path() / "Album.jpg"](const detail::SongFolders& songFolders) {
        std::error_code ignored;
        fs::copy_file(albumArt, songFolders.songFolder / "Album.jpg", ignored);
    };
    return assembleSong(templateLoad, std::move(plan), settings, folders, undo, services);
}

}  // namespace selvy::songbuild
