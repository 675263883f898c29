// The library's batch flows made over the app's model and services.
#include "app/AppShell.h"
#include "app/LibraryBatchViews.h"
#include "model/ClickSoundsService.h"
#include "model/ConverterModel.h"
#include "model/JobListService.h"
#include "model/LibrarySongOps.h"
#include "model/SettingsService.h"
#include "model/SongChoicesService.h"
#include "model/SongLibraryModel.h"
#include "model/SoundLibraryReads.h"
#include "model/SoundLibraryService.h"

#include "cues/VoiceLearner.h"
#include "foundation/Text.h"
#include "preview/ClickLane.h"
#include "racks/CardCheck.h"
#include "songcard/SongCardFile.h"

#include <chrono>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// The clock is read anew at each call, so work that must carry one common stamp, like the learn
// flow below, calls this once and passes the text along.
std::string now()
{
    return selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
}


}  // namespace

// Both callbacks hold the same LazyLibraryOps through a shared_ptr, which keeps it alive as long
// as either callback, or a copy of one, exists. The worker pool is only borrowed, so the shell
// must outlive the sheet.
SongRenameSheetServices libraryRenameServices(AppShell& shell)
{
    ConverterModel& model = shell.model();
    auto ops = std::make_shared<LazyLibraryOps>(model.workerEnvironment(), [lookup = model.soundLibrary().libraryLookup()] { return lookup.find(); });
    SongRenameSheetServices services;
    services.workers = &shell.backgroundWork();
    services.plan = [ops](const fs::path& set, const selvy::LibraryConverter::Meta& meta) {
        // The plan takes the user library from the same environment that apply works with, so both
        // steps look at one library.
        return selvy::SongRenamer::plan(set, meta, ops->environment().userLibrary);
    };
    services.apply = [ops](const selvy::SongRenamer::Plan& plan, const selvy::LibraryConverter::Meta& meta) {
        // The rename the command line makes: one code path moves the files and rebuilds the card.
        return songops::renameSong(plan, meta, ops->environment(), *ops, now());
    };
    return services;
}

CuePaletteEditorServices libraryPaletteServices(AppShell& shell)
{
    CuePaletteEditorServices services;
    services.sounds = &shell.model().soundLibrary();
    services.workers = &shell.backgroundWork();
    return services;
}

// The guide pack and voice callbacks reach the sounds service by reference, so that service must
// outlive the session. The library lookup is a copy of its own and runs at each call, not here.
CuesReportSession::Services libraryVoiceReportServices(AppShell& shell)
{
    SoundLibraryService& sounds = shell.model().soundLibrary();
    CuesReportSession::Services services;
    services.workers = &shell.backgroundWork();
    services.userLibrary = [lookup = sounds.libraryLookup()] { return lookup.find(); };
    services.guidePack = [&sounds] { return sounds.guidePackURL(); };
    services.refreshVoices = [&sounds](const std::string& family) { sounds.refreshGuideVoicesQueued(family); };
    return services;
}

// The flows object is the receiver, so Qt drops these connections when either end is destroyed.
// All three signals lead to one slot; nothing tells it which setting changed.
void watchCuesSettings(LibraryBatchFlows& flows, SoundLibraryService& sounds, SettingsService& settings)
{
    // What the conversion to the Cues plug-in uses, changed elsewhere, leaves the Cues songs behind.
    QObject::connect(&sounds, &SoundLibraryService::guideVoiceChanged, &flows, &LibraryBatchFlows::markCuesSettingsDirty);
    QObject::connect(&sounds, &SoundLibraryService::guideCueGroupsChanged, &flows, &LibraryBatchFlows::markCuesSettingsDirty);
    QObject::connect(&settings, &SettingsService::cuesGenerateVoiceChanged, &flows, &LibraryBatchFlows::markCuesSettingsDirty);
}

// Pass a parent to have Qt delete the returned object; without one the caller owns it. The
// callbacks keep references to the model and pointers into the shell, so both must outlive the
// flows.
LibraryBatchFlows* makeLibraryBatchFlows(AppShell& shell, QObject* parent)
{
    ConverterModel& model = shell.model();
    SongLibraryModel& library = model.songLibrary();
    const LibraryLookup lookup = model.soundLibrary().libraryLookup();
    // Shared by the card check and the learn flow, so both work in one environment.
    auto ops = std::make_shared<LazyLibraryOps>(model.workerEnvironment(), [lookup] { return lookup.find(); });
    // One runner for the library: the model's, so its runs and the model's own work exclude each other.
    LibraryBatchRunner* runner = &library.batchRunner();

    LibraryBatchFlows::Services services;
    services.library = &library;
    services.runner = runner;
    services.workers = &shell.backgroundWork();
    services.defaults = &shell.defaults();
    services.sounds = [&model] { return model.soundLibrary().fillSoundLibrary({}); };
    services.generateVoice = [&model] { return model.settings().cuesGenerateVoice(); };
    // The song's own voice wins; a missing or empty override falls back to the guide voice.
    // Overrides are keyed by the set's path text, so the same file spelled as another path counts
    // as another song.
    services.songVoice = [&model](const fs::path& set) {
        const auto& overrides = model.songChoices().songVoiceOverride();
        const auto found = overrides.find(set.string());
        return found != overrides.end() && !found->second.empty() ? found->second : model.soundLibrary().guideVoice();
    };
    // Works in two stages: the outer call takes the pad families and the pads reader from the
    // model, and the function it returns holds only copies of them. That inner function does the
    // library lookup and the sample search without going back to the model.
    services.clickChoiceReader = [&model, lookup] {
        return [families = model.clickSounds().clickPadFamilies(), lookup, pads = model.templatePads().clickPadsReader()] {
            LibraryClickChoice choice;
            choice.pads = pads();
            const fs::path userLibrary = lookup.find();
            // Samples are keyed by the upper-cased pad name, while choice.pads keeps the spelling
            // it came with. A pad without a sample gets no entry; a sample file "Click.wav" is
            // stored as "Click".
            for (const std::string& pad : choice.pads)
                if (const auto sample = preview::ClickLane::padSample(pad, families, userLibrary))
                    choice.samples[selvy::Text::upper(pad)] = sample->stem().string();
            return choice;
        };
    };
    services.checkCard = [ops](const fs::path& set) { return selvy::racks::verifySongCard(set, ops->environment()); };
    // Runs in two passes: the learner goes through the root folder first, then the card of each
    // set it touched is refreshed. Progress therefore counts up twice, the second time against the
    // number of touched sets.
    services.learn = [ops](const fs::path& root, const std::string& family, const std::function<void(const BatchProgress&)>& progress) {
        selvy::VoiceLearner::LearnOptions options;
        // Negative counts are raised to 0 before the cast, since -1 as a size_t would become a
        // huge number.
        options.progress = [&progress](int index, int total, const std::string& name) {
            progress(BatchProgress{static_cast<size_t>(std::max(index, 0)), static_cast<size_t>(std::max(total, 0)), name, {}});
        };
        const selvy::Environment& environment = ops->environment();
        const selvy::VoiceLearner::Summary summary = selvy::VoiceLearner::learn(root, family, environment.userLibrary, options);
        // Taken once, so the cards refreshed by one run share the same stamp.
        const std::string stamp = now();
        const size_t touched = summary.touched.size();
        for (size_t index = 0; index < touched; ++index) {
            const fs::path& set = summary.touched[index];
            // Reported before the refresh with an index from 0: three touched sets give 0, 1 and 2
            // of 3.
            progress(BatchProgress{index, touched, selvy::cards::learnCardProgressText(set), {}});
            ops->refreshCard(set, family, stamp);
        }
        LibraryLearnResult result;
        result.tally = {summary.learned, summary.alreadyKnown, static_cast<int64_t>(touched)};
        return result;
    };
    services.stamp = now;
    // Unlike songVoice this does not fall back to the guide voice: an empty result tells the
    // caller that the song has no choice of its own.
    services.ownVoice = [&model](const fs::path& set) -> std::optional<std::string> {
        const auto& overrides = model.songChoices().songVoiceOverride();
        const auto found = overrides.find(set.string());
        if (found == overrides.end() || found->second.empty()) return std::nullopt;
        return found->second;
    };
    services.voices = [&model] { return model.soundLibrary().guideVoices(); };
    // The whole map is copied, changed and handed back through the setter. No voice erases the
    // entry, which does nothing if there was none; an empty text would be stored, but both readers
    // above treat it as no choice.
    services.storeOwnVoice = [&model](const fs::path& set, const std::optional<std::string>& voice) {
        std::map<std::string, std::string> overrides = model.songChoices().songVoiceOverride();
        if (voice)
            overrides[set.string()] = *voice;
        else
            overrides.erase(set.string());
        model.songChoices().setSongVoiceOverride(std::move(overrides));
    };
    services.findUserLibrary = [lookup] { return lookup.find(); };
    services.status = [&model](const std::string& text) { model.jobs().setStatus(text); };
    // The services are moved from here, so everything they need must be set above this line.
    auto* flows = new LibraryBatchFlows(std::move(services), parent);
    watchCuesSettings(*flows, model.soundLibrary(), model.settings());
    QObject::connect(&model.clickSounds(), &ClickSoundsService::clickPadFamiliesChanged, flows, &LibraryBatchFlows::refreshClickChoice);
    return flows;
}

}  // namespace kestrova
