// The library's batch flows made over the app's services.
#include "shell/views/LibraryBatchSetup.h"

#include "shell/views/AppShell.h"
#include "songlibrary/views/LibraryBatchViews.h"
#include "cuelibrary/ClickSoundsService.h"
#include "converter/JobListService.h"
#include "batch/LibrarySongOps.h"
#include "defaults/SettingsService.h"
#include "defaults/SongChoicesService.h"
#include "songlibrary/SongLibraryModel.h"
#include "cuelibrary/SoundLibraryReads.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"

#include "cues/VoiceLearner.h"
#include "foundation/Text.h"
#include "preview/ClickLane.h"
#include "racks/CardCheck.h"
#include "songcard/SongCardFile.h"

#include <chrono>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

std::string now()
{
    return selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
}

/// The core calls of a batch or a rename, their User Library found by a worker on first use.
std::shared_ptr<LazyLibraryOps> libraryOps(const AppServices& app)
{
    // The callback holds its own copy of the lookup, so it does not depend on `app` still being
    // there when a worker calls it.
    return std::make_shared<LazyLibraryOps>(app.workerEnvironment, [lookup = app.libraryLookup] { return lookup.find(); });
}

}  // namespace

SongRenameSheetServices libraryRenameServices(const AppServices& app)
{
    // Both callbacks share this object, so a plan and the rename made from it use the same
    // environment. It lives as long as either callback does.
    auto ops = libraryOps(app);
    SongRenameSheetServices services;
    services.workers = &app.backgroundWork;
    services.plan = [ops](const fs::path& set, const selvy::LibraryConverter::Meta& meta) {
        return selvy::SongRenamer::plan(set, meta, ops->environment().userLibrary);
    };
    services.apply = [ops](const selvy::SongRenamer::Plan& plan, const selvy::LibraryConverter::Meta& meta) {
        // The rename the command line makes: one code path moves the files and rebuilds the card.
        return songops::renameSong(plan, meta, ops->environment(), *ops, now());
    };
    return services;
}

CuePaletteEditorServices libraryPaletteServices(const AppServices& app)
{
    CuePaletteEditorServices services;
    services.sounds = &app.soundLibrary;
    services.workers = &app.backgroundWork;
    return services;
}

CuesReportSession::Services libraryVoiceReportServices(const AppServices& app)
{
    SoundLibraryService& sounds = app.soundLibrary;
    CuesReportSession::Services services;
    services.workers = &app.backgroundWork;
    // This callback carries its own copy of the lookup. The two below refer to the service itself,
    // so the sound library must outlive the report session that uses them.
    services.userLibrary = [lookup = sounds.libraryLookup()] { return lookup.find(); };
    services.guidePack = [&sounds] { return sounds.guidePackURL(); };
    services.refreshVoices = [&sounds](const std::string& family) { sounds.refreshGuideVoicesQueued(family); };
    return services;
}

// The flows' guide-kind part is the receiver of all three signals, so Qt drops the connections
// when it or a sender is destroyed and nothing has to be disconnected by hand.
void watchCuesSettings(LibraryBatchFlows& flows, SoundLibraryService& sounds, SettingsService& settings)
{
    // What the conversion to the Cues plug-in uses, changed elsewhere, leaves the Cues songs behind.
    LibraryGuideKindFlows* guideKind = &flows.guideKind();
    QObject::connect(&sounds, &SoundLibraryService::guideVoiceChanged, guideKind, &LibraryGuideKindFlows::markCuesSettingsDirty);
    QObject::connect(&sounds, &SoundLibraryService::guideCueGroupsChanged, guideKind, &LibraryGuideKindFlows::markCuesSettingsDirty);
    QObject::connect(&settings.controlTracks(), &ControlTrackSettings::cuesGenerateVoiceChanged, guideKind,
                     &LibraryGuideKindFlows::markCuesSettingsDirty);
}

LibraryBatchFlows* makeLibraryBatchFlows(const AppServices& app, selvy::UserDefaults& defaults, QObject* parent)
{
    // The model is made on first use, so building the flows also creates the Song Library if
    // nothing has asked for it yet.
    SongLibraryModel& library = app.songLibrary();
    const LibraryLookup lookup = app.libraryLookup;
    // Shared by the card check and the learning run, so both work with the same environment. The
    // locals below are references to the services themselves, which lets the callbacks capture
    // them without holding on to `app`.
    auto ops = libraryOps(app);
    SoundLibraryService& sounds = app.soundLibrary;
    SongChoicesService& choices = app.songChoices;
    SettingsService& settings = app.settings;
    ClickSoundsService& clicks = app.clickSounds;
    TemplatePads& pads = app.templatePads;
    JobListService& jobs = app.jobs;
    // One runner for the library: the model's, so its runs and the model's own work exclude each other.
    LibraryBatchRunner* runner = &library.batchRunner();

    LibraryBatchFlows::Services services;
    services.library = &library;
    services.runner = runner;
    services.workers = &app.backgroundWork;
    services.defaults = &defaults;
    services.sounds = [&sounds] { return sounds.fillSoundLibrary({}); };
    services.generateVoice = [&settings] { return settings.controlTracks().cuesGenerateVoice(); };
    // The voice a song is spoken in: its own override when there is a non-empty one, else the
    // app's guide voice. A set stored with an empty string is treated like a set with no entry.
    services.songVoice = [&choices, &sounds](const fs::path& set) {
        const auto& overrides = choices.songVoiceOverride();
        const auto found = overrides.find(set.string());
        return found != overrides.end() && !found->second.empty() ? found->second : sounds.guideVoice();
    };
    // Works in two steps. The outer call copies the pad families and gets a pads reader; the
    // function it returns does the slower part, reading the pads, finding the User Library and
    // looking up samples, without going back to either service object here.
    services.clickChoiceReader = [&clicks, &pads, lookup] {
        return [families = clicks.clickPadFamilies(), lookup, pads = pads.clickPadsReader()] {
            LibraryClickChoice choice;
            choice.pads = pads();
            const fs::path userLibrary = lookup.find();
            // A pad without a sample stays in `pads` but gets no entry in `samples`. For pad "c3"
            // with the sample Tick.wav, the entry is "C3" to "Tick": upper-case key, file name
            // without folder or extension.
            for (const std::string& pad : choice.pads)
                if (const auto sample = preview::ClickLane::padSample(pad, families, userLibrary))
                    choice.samples[selvy::Text::upper(pad)] = sample->stem().string();
            return choice;
        };
    };
    services.checkCard = [ops](const fs::path& set) { return selvy::racks::verifySongCard(set, ops->environment()); };
    services.learn = [ops](const fs::path& root, const std::string& family, const std::function<void(const BatchProgress&)>& progress) {
        selvy::VoiceLearner::LearnOptions options;
        // The learner counts in int and the flows in size_t. Clamping at 0 first matters because a
        // plain cast of -1 would give a huge index or total.
        options.progress = [&progress](int index, int total, const std::string& name) {
            progress(BatchProgress{static_cast<size_t>(std::max(index, 0)), static_cast<size_t>(std::max(total, 0)), name, {}});
        };
        const selvy::Environment& environment = ops->environment();
        const selvy::VoiceLearner::Summary summary = selvy::VoiceLearner::learn(root, family, environment.userLibrary, options);
        // Taken once, so the cards refreshed by this run all carry the same time.
        const std::string stamp = now();
        const size_t touched = summary.touched.size();
        // A second round of progress, counted from 0 again over the sets the learner touched. Each
        // step is reported before its card is refreshed: three sets give 0, 1 and 2 of 3.
        for (size_t index = 0; index < touched; ++index) {
            const fs::path& set = summary.touched[index];
            progress(BatchProgress{index, touched, selvy::cards::learnCardProgressText(set), {}});
            ops->refreshCard(set, family, stamp);
        }
        LibraryLearnResult result;
        result.tally = {summary.learned, summary.alreadyKnown, static_cast<int64_t>(touched)};
        return result;
    };
    services.stamp = now;
    // Unlike `songVoice`, this does not fall back to the guide voice: a missing or empty override
    // gives nullopt, so the caller can tell a song's own choice from the default.
    services.ownVoice = [&choices](const fs::path& set) -> std::optional<std::string> {
        const auto& overrides = choices.songVoiceOverride();
        const auto found = overrides.find(set.string());
        if (found == overrides.end() || found->second.empty()) return std::nullopt;
        return found->second;
    };
    services.voices = [&sounds] { return sounds.guideVoices(); };
    // Edits a copy of the overrides and hands the whole map back through the setter. No voice
    // erases the set's entry, which puts the song back on the guide voice.
    services.storeOwnVoice = [&choices](const fs::path& set, const std::optional<std::string>& voice) {
        std::map<std::string, std::string> overrides = choices.songVoiceOverride();
        if (voice)
            overrides[set.string()] = *voice;
        else
            overrides.erase(set.string());
        choices.setSongVoiceOverride(std::move(overrides));
    };
    services.findUserLibrary = [lookup] { return lookup.find(); };
    services.status = [&jobs](const std::string& text) { jobs.setStatus(text); };
    auto* flows = new LibraryBatchFlows(std::move(services), parent);
    watchCuesSettings(*flows, sounds, settings);
    // Connected here rather than in the services, because the receiver exists only once the flows
    // are made.
    QObject::connect(&clicks, &ClickSoundsService::clickPadFamiliesChanged, &flows->upkeep(), &LibraryUpkeepFlows::refreshClickChoice);
    return flows;
}

}  // namespace kestrova
