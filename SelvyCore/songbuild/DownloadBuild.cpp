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

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::TemplateSongBuilder {

namespace {

constexpr double kFarBelowSongTempo = 0.7;

double hundredths(double value) { return std::round(value * 100) / 100; }

/// The download's stems, in Finder order so that "the first" guide stem does not depend on
/// the file system.
std::vector<fs::path> downloadStemFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) files.push_back(it->path());
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return Text::finderLess(a.filename().string(), b.filename().string()); });
    return files;
}

}  // namespace

DownloadTiming fitDownloadTiming(std::vector<TempoMap::Point> tempo, const std::vector<TimeSignatureEvent>& meters, double bpm,
                                 double songSeconds, std::optional<double> clickEndSeconds)
{
    DownloadTiming timing;
    if (tempo.empty()) tempo.push_back({0, bpm});
    if (songSeconds > 0 && bpm > 0) {
        const double f = beatAtSeconds(tempo, songSeconds);
        bool appended = false;
        if (tempo.size() >= 2 && tempo.back().bpm < kFarBelowSongTempo * bpm) {
            // A closing ritardando far below the song's tempo: the song keeps its tempo up to
            // the beat after the click stops and the rest is fitted to end on a bar line.
            const double g = clickEndSeconds ? beatAtSeconds(tempo, *clickEndSeconds) : tempo.back().beat;
            const double l = std::floor(g) + 1;
            const double h = songSeconds - realTime(tempo, l);
            const double e = nearestBarLine(meters, bpm * h / 60 + l);
            if (f > l && h > 0 && l < e) {
                tempo.push_back({l, hundredths((e - l) / h * 60)});
                timing.songEndBeat = e;
                appended = true;
            }
        }
        if (!appended) {
            timing.songEndBeat = nearestBarLine(meters, f);
            if (tempo.size() >= 2) {
                const TempoMap::Point last = tempo.back();
                const double lastSeconds = realTime(tempo, last.beat);
                if (songSeconds - lastSeconds > 0 && timing.songEndBeat > last.beat)
                    tempo.back().bpm = hundredths((timing.songEndBeat - last.beat) / (songSeconds - lastSeconds) * 60);
            }
        }
    }
    timing.clickEndBeat = clickEndSeconds ? std::floor(beatAtSeconds(tempo, *clickEndSeconds)) + 1 : timing.songEndBeat;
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
    const fs::path& userLibrary = services.userLibrary;
    const ControlTracks& controls = job.controls;

    // The template does not depend on the package, so it is read while the package is.
    std::future<ALSDocument> templateLoad =
        std::async(std::launch::async, [file = job.templateSet] { return ALSDocument::load(file); });

    // The naming data and the package's timing are checked before anything is made: a tempo
    // or meter that is no number, or none Live plays, stops the build with nothing written.
    const std::vector<TimeSignatureEvent> meters = timeSignatureEvents(download.root());
    const std::vector<TempoMap::Point> downloadTempo = tempoEvents(download.root());
    checkDownloadTiming(download.file(), downloadTempo, meters);
    checkNaming(job.meta);

    // Preparing the song folder; a build that fails from here on takes back what it made.
    const detail::SongFolders folders = detail::prepareSongFolders(job.libraryFolder, job.meta, userLibrary);
    detail::SongFoldersUndo undo(folders);
    const bool tagsInTitle = job.tagsInTitle.value_or(detail::storedTagsInTitle(folders.setFile, services.defaults).value_or(true));

    // Reading the package's timing.
    const fs::path downloadStems = download.file().parent_path() / "MultiTracks";
    const double songSeconds = maxStemSeconds(downloadStems, stemProbeExtensions());
    const std::vector<TimedName> sections = job.sections ? *job.sections : locatorList(download.root());
    const DownloadTiming timing = fitDownloadTiming(downloadTempo, meters, job.meta.bpm, songSeconds, lastClickSeconds(downloadStems));

    const std::optional<GuidePackIndex> pack = job.guidePack ? GuidePackIndex::build(*job.guidePack) : std::nullopt;
    const GuidePackIndex* packPointer = pack ? &*pack : nullptr;

    // The guide stem is analysed while the template is filled: the analysis needs only the
    // package's timing, and on a song of a few minutes it takes as long as all the set work.
    std::future<std::vector<TimedName>> analysis;
    if (controls.guide && job.guideCues.empty() && services.analyzeGuideStem) {
        if (const std::optional<fs::path> guideStem = guideStemFile(downloadStemFiles(downloadStems), {"wav", "aif", "aiff", "m4a", "mp3"})) {
            GuideAnalysisRequest request{*guideStem, timing.tempo, sections, meters, {}, "en", 0.85, job.speechRecognition, {}};
            if (pack && job.guideVoice) {
                request.familyCues = pack->cueList(*job.guideVoice);
                for (const GuidePack::NamedFile& cue : request.familyCues) request.candidateCueNames.push_back(cue.name);
                if (!request.familyCues.empty()) request.language = pack->language(*job.guideVoice);
            }
            analysis = std::async(std::launch::async, [analyze = services.analyzeGuideStem, request = std::move(request)] { return analyze(request); });
        }
    }

    // Filling the template.
    SongBuilder builder(templateLoad.get(), job.templateSet);
    const pugi::xml_node root = builder.root();
    keepGuideLaneVariant(root, controls.ableSetCues);
    if (controls.songTitle) writeSongTitleClip(root, job.meta.title, timing.songEndBeat);
    writeTempoTrack(root, timing.tempo, controls.tempo, timing.songEndBeat, job.meta.bpm);
    relinkTempoSample(root, userLibrary);
    writeTimeSignatureClips(root, meters, controls.timeSig, timing.songEndBeat);
    if (controls.click) {
        writeClickClips(root, meters, job.clickOutput, detail::mutedPadNames(job.clickPadMutes), timing.clickEndBeat);
        detail::fillClickRack(root, job.clickSamplesFolder, job.clickPadFamilies, job.clickPitches, userLibrary);
    }

    std::vector<TimedName> sectionCues;
    for (const TimedName& row : sections) sectionCues.push_back(respellForPack(row, packPointer, job.guideVoice.value_or("")));

    if (controls.sections) {
        writeSectionsClips(root, sectionCues, job.sectionNotes, job.sectionColors, packPointer, job.guideVoice.value_or(""),
                           timing.songEndBeat);
        writeSectionLocators(root, sectionCues, job.meta, timing.songEndBeat);
        nameLocatorsFromSections(root);
        repairSongEnd(root);
    }

    const std::vector<SoundLibrary::CueGroup> cueGroups = SoundLibrary::read(userLibrary).guideCueGroups;
    bool loopGuideWritten = false;
    const std::string voice = job.guideVoice ? *job.guideVoice : (pack ? pack->defaultVoice() : std::string());
    std::vector<CueEntry> laneCues;
    if (controls.guide) {
        laneCues = job.guideCues;
        if (analysis.valid()) {
            std::vector<TimedName> detected;
            for (const TimedName& row : analysis.get())
                if (!row.name.empty()) detected.push_back(row);
            laneCues = cueEntries(detected);
        }
        laneCues.insert(laneCues.end(), job.performanceCues.begin(), job.performanceCues.end());

        GuideLaneCues guide{"+GUIDE", {}, meters, false, laneCues, timing.songEndBeat, true, {}, packPointer, voice, cueGroups};
        if (controls.ableSetCues) {
            if (job.countInsDuringPlayback) guide.disabledNames = detail::countInNamesOf(sectionBaseNames(sections));
        } else {
            applyGuidePadOrder(root, job.guidePadOrder, true);
        }
        writeGuideCueClips(root, guide);
        if (job.guideOutput) routeControlTrack(root, "+GUIDE", *job.guideOutput);

        if (controls.loopGuide) {
            GuideLaneCues loop{"+LOOPGUIDE", job.loopGuideCues.empty() ? sectionCues : std::vector<TimedName>{}, meters, true,
                               job.loopGuideCues, timing.songEndBeat, true, {}, packPointer, voice, cueGroups};
            writeGuideCueClips(root, loop);
            if (job.guideOutput) routeControlTrack(root, "+LOOPGUIDE", *job.guideOutput);
            loopGuideWritten = true;
        }
        if (controls.ableSetCues) {
            if (controls.jumpGuide && !job.jumpGuideCues.empty())
                writeGuideCueClips(root, {"+JUMPGUIDE", {}, meters, false, job.jumpGuideCues, timing.songEndBeat, true, {}, packPointer,
                                          voice, cueGroups});
            setUpGuideLanes(root, packPointer, job.guideVoice.value_or(""), cueGroups);
        } else {
            std::vector<CueEntry> writtenCues = laneCues;
            if (loopGuideWritten) writtenCues.insert(writtenCues.end(), job.loopGuideCues.begin(), job.loopGuideCues.end());
            detail::setUpGuideRacks(root, packPointer, voice, job.guideVoice.value_or(GuidePack::defaultFamily(userLibrary)), job.guidePadOrder,
                            cueGroups, userLibrary, writtenCues);
        }
    }

    writeCommandLanes(root, job.customLanes, controls.osc, job.oscCommand, job.oscOffset);

    // Placing the stems.
    StemPlacement placement;
    placement.downloadSet = download.file();
    placement.download = &download;
    placement.stemDestination = folders.stemsFolder;
    placement.meta = job.meta;
    placement.userLibrary = userLibrary;
    placement.noShift = job.noShift ? *job.noShift : defaultNoShift(downloadStems);
    placement.trackRenames = job.stemRenames;
    placement.clickStemWanted = !controls.click;
    placement.clickOutput = job.clickOutput.value_or(AudioOutput::main());
    placement.guideStemWanted = !controls.guide;
    placement.guideOutput = job.guideOutput.value_or(AudioOutput::main());
    placement.clickKeep = job.clickStem;
    placement.guideKeep = job.guideStem;
    placement.mutedStems = job.mutedStems;
    placement.trackColors = job.stemColors;
    placeStems(root, placement);

    // Finishing.
    routeMatchingReturns(root, "TRACKS", job.tracksOutput);
    // Over the section cues, which name the SECTIONS clips and locators the lanes line up with.
    layOutLyricTracks(root, job.lyricLanes, sectionCues, timing.songEndBeat);
    detail::finishTracks(root, controls, loopGuideWritten, job.trackNames, job.returnBuses, job.returnIndexByStem);
    std::error_code ignored;
    fs::copy_file(download.file().parent_path() / "Album.jpg", folders.songFolder / "Album.jpg", ignored);
    fs::create_directories(folders.setFolder / "Ableton Project Info", ignored);
    const SoundLibrary::AbleSetTransfer transfer = SoundLibrary::read(userLibrary).ableSet;
    detail::buildAbleSetFolder(folders.setFolder, transfer, job.ableSetTemplate);
    if (controls.guide && pack) detail::copyLaneCueRecordings(folders.setFolder, transfer, laneCues, *pack, voice);
    detail::writeSongTitles(root, tagsInTitle, job.laneFollowsTitle, services.defaults);
    detail::syncTitleLanesWithStoredColor(root, folders.setFile, services.defaults);

    builder.save(folders.setFile);
    undo.keep();
    return OpenSet(std::move(builder.doc()), folders.setFile);
}

}  // namespace selvy::TemplateSongBuilder
