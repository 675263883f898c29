// The Sections tab as the Song Editor lists it: the services, reads and runs it is made over.
#include "sections/views/SectionsTab.h"

#include "sections/views/SectionsCropSheet.h"
#include "sections/views/SectionsTabTools.h"

#include "common/AppFolders.h"
#include "converter/DraftService.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "osc/OscService.h"
#include "defaults/SettingsService.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "cuelibrary/ClickSoundsService.h"
#include "sections/SectionsOscCommand.h"
#include "sections/SectionsScores.h"
#include "sections/SectionsSongTiming.h"
#include "sections/SectionsStemPlayer.h"
#include "sections/SectionsWaveform.h"
#include "editor/SongEditorModel.h"
#include "preview/AudioPreviewer.h"
#include "common/OffMainThread.h"
#include "preview/MixCache.h"
#include "preview/SampleCache.h"
#include "preview/PreviewMixer.h"
#include "preview/StemMixPlayer.h"
#include "preview/output/SinkOutput.h"

#include "SelvyUI/CuePrompts.h"
#include "SelvyUI/WaveformPeaks.h"
#include "cues/GuideClickDetector.h"
#include "cues/GuideSlicer.h"
#include "cues/GuideStemCues.h"
#include "cues/VoiceLearner.h"
#include "foundation/Text.h"
#include "importer/StemLocator.h"
#include "packs/GuidePackIndex.h"
#include "packs/FamilyRecordings.h"

#include <algorithm>
#include <mutex>

namespace kestrova {

using namespace sections;

namespace {

/// The click sounds chosen in Settings, as the pad lookups on workers read them.
struct ClickChoice {
    std::mutex lock;
    std::vector<std::string> pads;
    std::map<std::string, std::string> families;
    std::map<std::string, int64_t> pitches;
};

/// The guide pack read once and shared by the workers that ask for it.
struct PackRead {
    std::mutex lock;
    bool read = false;
    std::shared_ptr<const selvy::GuidePackIndex> pack;
    std::shared_ptr<const selvy::GuidePackIndex> get(const std::optional<std::filesystem::path>& folder)
    {
        const std::lock_guard hold(lock);
        if (!read) {
            read = true;
            std::optional<selvy::GuidePackIndex> index = folder ? selvy::GuidePackIndex::build(*folder) : std::nullopt;
            if (index) pack = std::make_shared<const selvy::GuidePackIndex>(std::move(*index));
        }
        return pack;
    }
};

/// The song's files as the load reads them: on a worker.
SongFiles readSongFiles(const ConvertJob& job, const std::vector<std::string>& skipWords, const selvy::Environment& environment)
{
    SongFiles files;
    const std::filesystem::path folder = job.stemsFolderPath();
    files.stems = previewStemFiles(folder, skipWords);
    std::error_code missing;
    if (!folder.empty() && std::filesystem::is_directory(folder, missing)) files.stemsFolder = folder;
    if (job.isManual) {
        // A click and a guide recording among the song's own files, for the two imports.
        if (!job.sourceFolder.empty()) {
            files.foundClick = selvy::GuideClickDetector::audioFile("click", job.sourceFolder);
            files.foundGuide = selvy::GuideClickDetector::audioFile("guide", job.sourceFolder);
        }
        return files;
    }
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(it->path());
    if (error && std::filesystem::exists(folder)) files.problems.push_back("The stems folder " + folder.filename().string() + " could not be read.");
    // The first guide of the sorted listing, so every load finds the same one.
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries)
        if (selvy::cues::isGuideAudio(entry)) {
            files.guideStem = entry;
            break;
        }
    SongTiming timing = readSongTiming(job, environment);
    files.songTempo = std::move(timing.tempo);
    files.songMeters = std::move(timing.meters);
    files.problems.insert(files.problems.end(), timing.problems.begin(), timing.problems.end());
    return files;
}

/// Upper-cased cue name → sample of a family: the pack's own recordings, then the user's
/// imported ones; the first of a name wins. On a worker.
std::map<std::string, std::filesystem::path> familySamples(const std::string& family, const std::optional<std::filesystem::path>& pack,
                                                           const LibraryLookup& lookup)
{
    std::map<std::string, std::filesystem::path> samples;
    if (family.empty()) return samples;
    if (pack)
        if (const std::optional<selvy::GuidePackIndex> index = selvy::GuidePackIndex::build(*pack))
            for (const selvy::GuidePack::NamedFile& file : index->cueList(family)) samples.emplace(selvy::Text::upper(file.name), file.url);
    for (const selvy::GuidePack::NamedFile& file : selvy::GuidePack::importedSamples(family, lookup.find())) samples.emplace(selvy::Text::upper(file.name), file.url);
    return samples;
}

/// Scores of library songs scored in this run of the program: a song opened again is not
/// listened to again.
LibraryScoreCache& libraryScoreCache()
{
    static LibraryScoreCache cache;
    return cache;
}

/// A library song's cue scores: those stored with it, else those of an earlier run, else a fresh
/// listen to its guide recording, with the recordings the family's voice learned in the User
/// Library. On a worker.
std::map<selvy::Uuid, float> scoreSong(const ScoreRequest& request, const std::optional<std::filesystem::path>& pack, const LibraryLookup& lookup)
{
    const ConvertJob& song = request.song;
    switch (libraryScoreSource(song, libraryScoreCache())) {
    case ScoreSource::confirmations:
        return scoresByKey(song, song.cueConfirmations);
    case ScoreSource::cache:
        return scoresByKey(song, libraryScoreCache().find(song.alsURL).value_or(KeyedScores{}));
    case ScoreSource::run:
        break;
    }
    std::vector<selvy::TempoMap::Point> tempo;
    for (const TempoStep& step : request.tempo) tempo.push_back({step.beat, step.bpm});
    const std::optional<selvy::GuidePackIndex> index = pack ? selvy::GuidePackIndex::build(*pack) : std::nullopt;
    const std::optional<LibraryScores> scores =
        scoreLibraryCues(libraryScoreRequest(song, request.recording, std::move(tempo), request.family, lookup.find()), index ? &*index : nullptr);
    if (!scores) return {};
    libraryScoreCache().store(song.alsURL, scores->byKey);
    return scores->byId;
}

/// Learns the family's voice from the song's recording for the cues of the labels asked for.
/// On a worker.
void teachSong(const TeachRequest& request, const LibraryLookup& lookup)
{
    libraryScoreCache().forget(request.set);
    if (!request.pack || !request.beatOf) return;
    std::set<std::string> labels;
    for (const LaneCue& cue : request.cues) labels.insert(cue.label);
    std::vector<selvy::VoiceLearner::LaneCue> cues;
    selvy::VoiceLearner::TeachOptions options;
    options.only.emplace();
    for (std::size_t i = 0; i < request.laneCues.size(); ++i) {
        const LaneCue& cue = request.laneCues[i];
        cues.push_back({cue.beat, cue.label, cue.score});
        if (labels.contains(cue.label)) options.only->insert(i);
    }
    std::vector<selvy::GuideSlicer::Phrase> phrases;
    for (const GuidePhrase& phrase : request.phrases) phrases.push_back({phrase.start, phrase.end});
    selvy::VoiceLearner::teach(request.recording, phrases, request.beatOf, cues, request.family, *request.pack, lookup.find(), options);
}

}  // namespace

SongEditorTab SectionsTab::entry()
{
    SongEditorTab tab;
    tab.tag = 3;
    tab.title = "Sections";
    tab.symbol = "waveform.path";
    tab.make = [](const SongEditorTabContext& context, QWidget* parent) -> QWidget* {
        const SongEditorServices& app = context.services;
        const ConvertJob* job = app.jobs.job(context.jobID);
        if (!job) return new QWidget(parent);
        // A mix still rendering on a worker holds the cache, so a tab that goes first leaves it whole.
        std::shared_ptr<preview::MixCache> cache =
            context.mixCache ? context.mixCache : std::make_shared<preview::MixCache>(AppFolders::applicationSupport());
        // The peaks the tab draws (the mix's and the guide recording's) come from the app's one
        // peak cache, so a song opened again reads them from disk instead of decoding.
        std::shared_ptr<selvy::ui::WaveformPeaks> peaks =
            context.peaks ? context.peaks : std::make_shared<selvy::ui::WaveformPeaks>(AppFolders::applicationSupport().parent_path());
        preview::PlayerServices playerServices = preview::playerServices(*cache, peaks);
        playerServices.runInBackground = startsOn(app.backgroundWork);
        playerServices.mixLocation = [cache, find = std::move(playerServices.mixLocation)](const preview::PlayerServices::Stems& stems) { return find(stems); };
        playerServices.renderedMix = [cache, render = std::move(playerServices.renderedMix)](const preview::PlayerServices::Stems& stems) { return render(stems); };
        auto player = std::make_unique<preview::StemMixPlayer>(std::make_unique<preview::SinkOutput>(), std::move(playerServices));
        auto port = std::make_unique<SectionsStemPlayer>(*player);

        const LibraryLookup lookup = app.libraryLookup;
        const std::vector<std::string> skipWords = lookup.defaults ? selvy::StemLocator::previewSkipWords(*lookup.defaults) : std::vector<std::string>{};
        if (!app.templatePads.clickPadsCache()) app.templatePads.loadClickPads();
        SectionsServices services;
        services.runInBackground = startsOn(app.workers);
        services.readSong = [skipWords, environment = app.workerEnvironment](const ConvertJob& song) { return readSongFiles(song, skipWords, environment); };
        QPointer<SettingsService> settings(&app.settings);
        QPointer<SongChoicesService> songChoices(&app.songChoices);
        QPointer<SoundLibraryService> soundLibrary(&app.soundLibrary);
        QPointer<JobListService> jobs(&app.jobs);
        QPointer<DraftService> drafts(&app.drafts);
        QPointer<EditsService> edits(&app.edits);
        services.laneSettings = [settings](const ConvertJob& song) {
            if (!settings) return GuideLaneSettings{};
            const ControlTrackSettings& tracks = settings->controlTracks();
            return GuideLaneSettings{static_cast<int64_t>(tracks.guideModeForJob(song)), tracks.trkLoopGuide(), tracks.trkJumpGuide()};
        };
        services.guideFamily = [songChoices, soundLibrary](const ConvertJob& song) {
            return songChoices && soundLibrary ? songChoices->guideVoiceForJob(song, soundLibrary->guideVoice()) : song.guideVoice;
        };
        services.sampleMap = [pack = app.soundLibrary.guidePackURL(), lookup](const std::string& family) { return familySamples(family, pack, lookup); };
        services.readGuide = [peaks](const std::filesystem::path& file) {
            GuideRecording recording;
            auto [bins, seconds] = preview::StemMixPlayer::waveformPeaks(*peaks, file);
            recording.peaks = std::move(bins);
            recording.duration = seconds;
            for (const selvy::GuideSlicer::Phrase& phrase : selvy::GuideSlicer::phrases(file)) recording.phrases.push_back({phrase.start, phrase.end});
            return recording;
        };
        // The user's click sounds with a song's mutes; the tab's own click preview and the click
        // import's share it. The pads are looked up on workers, so they read a copy of the sounds
        // chosen in Settings that the window's thread keeps current while the tab is open.
        auto clickChoice = std::make_shared<ClickChoice>();
        clickChoice->pads = app.templatePads.clickPadsCache().value_or(std::vector<std::string>{});
        clickChoice->families = app.clickSounds.clickPadFamilies();
        clickChoice->pitches = app.clickSounds.clickPitches();
        ClickPadSetup clickPads = [clickChoice, lookup](const std::map<std::string, bool>& mutes) {
            std::vector<std::string> pads;
            std::map<std::string, std::string> families;
            std::map<std::string, int64_t> pitches;
            {
                const std::lock_guard hold(clickChoice->lock);
                pads = clickChoice->pads;
                families = clickChoice->families;
                pitches = clickChoice->pitches;
            }
            const std::filesystem::path library = lookup.find();
            return preview::ClickLane::padSetup(pads, pitches, mutes,
                                                [&](std::string_view pad) { return preview::ClickLane::padSample(pad, families, library); });
        };
        services.scoreCues = [pack = app.soundLibrary.guidePackURL(), lookup](const ScoreRequest& request) { return scoreSong(request, pack, lookup); };
        services.teach = [lookup](const TeachRequest& request) { teachSong(request, lookup); };
        services.padSetup = [clickPads](const ConvertJob& song) { return clickPads(song.clickMutes); };
        // The pack is read once for the tab, by whichever worker asks first: the labels' spelling
        // and a library song's re-spelling share it.
        auto packRead = std::make_shared<PackRead>();
        services.guidePack = [pack = app.soundLibrary.guidePackURL(), packRead] { return packRead->get(pack); };
        services.spellingPack = services.guidePack;
        PreviewRenderers renderers;
        auto samples = std::make_shared<preview::SampleCache>();
        const preview::SampleSource source = [samples](const std::filesystem::path& file) { return samples->samples(file, preview::PreviewMixer::rate); };
        renderers.click = [source](const preview::ClickLane::Params& params) { return preview::ClickLane::render(params, source); };
        renderers.guide = [source](const GuideSchedule& schedule) -> RenderFile {
            const std::optional<preview::MonoBuffer> buffer = preview::renderSampleSchedule(schedule.events, schedule.length, source);
            return buffer ? preview::writeTemporaryRender(*buffer, "guide") : nullptr;
        };
        renderers.runInBackground = services.runInBackground;
        auto controller = std::make_unique<SectionsController>(*job, *port, std::move(renderers), std::move(services));
        const selvy::Uuid jobID = context.jobID;
        // Each edit writes only the fields it changed into the one job, so what another tab wrote
        // meanwhile stays.
        auto write = [jobs, drafts, jobID](const ConvertJob& edited, const std::vector<JobField>& fields) {
            if (!jobs) return;
            jobs->updateJob(jobID, [&](ConvertJob& song) { copyJobFields(song, edited, fields); });
            if (drafts) drafts->saveDraft(jobID);
        };
        SectionsTabServices tabServices;
        tabServices.colors.templateColor = [edits](std::string_view name) -> std::optional<std::string> {
            return edits ? edits->templateColorHex(name) : std::nullopt;
        };
        tabServices.colors.defaults = lookup.defaults;
        tabServices.guidePreviewer = std::make_unique<preview::AudioPreviewer>(
            std::make_unique<preview::SinkOutput>(), startsOn(app.workers));
        tabServices.askForCueName = selvy::ui::CuePrompts::dialogs().askForCueName;
        tabServices.laneDefaults = &app.laneDefaults;
        tabServices.openCropSheet = [](SectionsTab& sheetTab, const GuideCue& cue) { openCropSheetFor(sheetTab, cue); };
        QPointer<OscService> osc(&app.osc);
        auto oscSuggestions = [osc] { return osc ? osc->oscCommandSuggestions() : std::vector<std::string>{}; };
        auto* made = new SectionsTab(std::move(player), std::move(controller), std::move(port), std::move(write), std::move(oscSuggestions),
                                     std::move(tabServices), parent);
        made->setTools(makeSectionsTabTools(app, *made, std::move(clickPads), std::move(samples)));
        // The tab follows the one job: an edit on another tab (the tempo, the meter, a note, the
        // click mutes) is the tab's at once, and its views and previews redraw from it.
        QObject::connect(&app.jobs, &JobListService::jobsChanged, made, [made, jobID, &jobs = app.jobs](const std::vector<ConvertJob>&) {
            if (const ConvertJob* found = jobs.job(jobID)) made->controller().binding().replace(*found);
        });
        // A song that follows the app's voice speaks, and previews, in the one chosen in Settings.
        QObject::connect(&app.soundLibrary, &SoundLibraryService::guideVoiceChanged, made,
                         [made](const std::string&) { followSettingsVoice(*made); });
        // A click sound or pitch changed in Settings, or the template's pads read after the tab
        // opened, is heard at once: the refresh renders the click again (or reuses it when the
        // song's pads did not change).
        QObject::connect(&app.clickSounds, &ClickSoundsService::clickPadFamiliesChanged, made,
                         [made, clickChoice](const std::map<std::string, std::string>& families) {
                             {
                                 const std::lock_guard hold(clickChoice->lock);
                                 clickChoice->families = families;
                             }
                             made->controller().previews().refreshPreviewAudio();
                         });
        // The template's pads, when they were not read yet as the tab opened.
        QObject::connect(&app.templatePads, &TemplatePads::clickPadsCacheChanged, made,
                         [made, clickChoice](const std::optional<std::vector<std::string>>& pads) {
                             {
                                 const std::lock_guard hold(clickChoice->lock);
                                 clickChoice->pads = pads.value_or(std::vector<std::string>{});
                             }
                             made->controller().previews().refreshPreviewAudio();
                         });
        QObject::connect(&app.clickSounds, &ClickSoundsService::clickPitchesChanged, made,
                         [made, clickChoice](const std::map<std::string, int64_t>& pitches) {
                             {
                                 const std::lock_guard hold(clickChoice->lock);
                                 clickChoice->pitches = pitches;
                             }
                             made->controller().previews().refreshPreviewAudio();
                         });
        return made;
    };
    return tab;
}

}  // namespace kestrova
