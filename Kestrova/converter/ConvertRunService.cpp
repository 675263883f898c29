// Convert: every ready job built into the song library, one after another.
#include "converter/ConvertRunService.h"

#include "importer/MultiTracksImporter.h"
#include "cuelibrary/ClickSoundsService.h"
#include "converter/DraftService.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "osc/OscService.h"
#include "defaults/PlacesService.h"
#include "defaults/SettingsService.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "liveset/ParsedSetCache.h"
#include "sources/KeptSets.h"

#include "cards/SongCardRebuild.h"
#include "convert/SongBuild.h"
#include "foundation/Text.h"
#include "library/LibraryConverter.h"
#include "library/SetTitles.h"
#include "job/BuildInputs.h"
#include "cuelibrary/SpeechModel.h"
#include "common/OffMainThread.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuidePackIndex.h"
#include "racks/ClickRack.h"

#include "foundation/Progress.h"

#include <QPointer>

#include <algorithm>
#include <mutex>

namespace kestrova {

namespace fs = std::filesystem;

/// One Convert run: the jobs to build in order and the settings taken when it started.
struct ConvertRun {
    std::vector<selvy::Uuid> jobs;
    /// Each job as the run started: a song taken off the list meanwhile is built from it.
    std::map<selvy::Uuid, ConvertJob> started;
    size_t next = 0;
    std::shared_ptr<const ConvertSnapshot> snapshot;
    selvy::Environment environment;
    /// The track template, parsed once (the model's, shared with its own questions) and copied
    /// for each song.
    std::shared_ptr<selvy::ParsedSetCache> templates = std::make_shared<selvy::ParsedSetCache>();
    /// Stops the song in hand where the build checks it; the build then takes back what it made.
    selvy::CancelToken cancel;
    /// No further song starts once this is set; the song in hand finishes.
    bool stopping = false;
    /// Jobs left out because another job of the run builds the same song folder.
    size_t duplicates = 0;
    /// Jobs not started because the run was stopped, and songs stopped inside their build.
    size_t stopped = 0;
};

namespace {

selvy::convert::SongRequest requestFor(const ConvertJob& job, const std::shared_ptr<const ConvertSnapshot>& shared,
                                       std::shared_ptr<selvy::ParsedSetCache> templates, std::shared_ptr<selvy::sources::KeptSets> kept)
{
    const ConvertSnapshot& snapshot = *shared;
    selvy::convert::SongRequest request{
        .source = job.isManual ? job.sourceFolder : job.alsURL,
        .libraryFolder = snapshot.destination,
        .title = job.meta.title,
        .artist = job.meta.artist,
    };
    // The Song tab warns with the sentence this naming gives the build: both read it alike.
    const selvy::LibraryConverter::Meta naming = buildNaming(job);
    if (!naming.key.empty()) request.key = naming.key;
    if (choosesTempo(job) || naming.bpm > 0) request.bpm = naming.bpm;
    if (!naming.timeSig.empty()) request.timeSig = naming.timeSig;
    const JobBuildValues values = jobBuildValues(job, snapshot);
    request.lyricLanes = values.controls.lyrics ? job.lyricLanes() : std::vector<TextTrack>{};
    request.ableSetTemplate = snapshot.ableSetFolder;
    request.speechRecognition = snapshot.speechCues;
    request.choices = buildChoices(job, snapshot, values);
    request.templates = std::move(templates);
    request.keptSets = std::move(kept);
    return request;
}

/// Hands the steps of one song's build back to the model's thread: each new step once, so a
/// build that reports often never floods the event loop.
class StepReports : public selvy::ProgressSink {
public:
    StepReports(QObject* model, std::function<void(double, std::string)> deliver) : m_model(model), m_deliver(std::move(deliver)) {}
    void report(double fraction, std::string_view step) override
    {
        std::string text(step);
        {
            const std::lock_guard lock(m_mutex);
            if (text == m_last) return;
            m_last = text;
        }
        if (!m_model) return;
        postToThreadOf(m_model.data(), [deliver = m_deliver, fraction, text = std::move(text)]() mutable { deliver(fraction, std::move(text)); });
    }

private:
    QPointer<QObject> m_model;
    std::function<void(double, std::string)> m_deliver;
    std::mutex m_mutex;
    std::string m_last;
};

}  // namespace

ConvertRunService::ConvertRunService(ConvertRunSources sources, QThreadPool& workers, BuildContext context,
                                     fs::path templateSet, std::shared_ptr<selvy::ParsedSetCache> templates,
                                     std::shared_ptr<selvy::sources::KeptSets> kept, selvy::CancelToken quitting, ConvertRunHooks hooks,
                                     QObject* parent)
    : QObject(parent), m_sources(sources), m_workers(workers), m_context(std::move(context)),
      m_templateSet(std::move(templateSet)), m_templates(std::move(templates)), m_keptSets(std::move(kept)), m_quitting(std::move(quitting)),
      m_hooks(std::move(hooks))
{
}

ConvertRunService::~ConvertRunService() = default;

ConvertSnapshot ConvertRunService::takeSnapshot(const std::vector<selvy::Uuid>& ready) const
{
    ConvertSnapshot snapshot;
    snapshot.templateSet = m_templateSet.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : m_templateSet;
    snapshot.destination = m_sources.settings.destination().value_or(fs::path());
    snapshot.ableSetFolder = m_sources.settings.ableSetTemplate();
    snapshot.clickOutput = builderOutput(m_sources.settings.clickOutput());
    snapshot.guideOutput = builderOutput(m_sources.settings.guideOutput());
    snapshot.tracksOutput = builderOutput(m_sources.settings.tracksOutput());
    snapshot.controls = m_sources.settings.controlTracks().controlTrackOptions();
    for (const selvy::Uuid& id : ready)
        if (const ConvertJob* each = m_sources.jobs.job(id); each && each->guideModeRaw)
            if (const auto mode = guideModeFromRaw(*each->guideModeRaw)) snapshot.guideModes[id] = *mode;
    snapshot.oscOffset = m_sources.osc.oscOffset();
    snapshot.oscCommand = m_sources.osc.oscCommand();
    snapshot.trackNames = m_sources.places.trackNames();
    snapshot.guidePack = m_sources.sounds.guidePackURL();
    snapshot.defaultVoice = m_sources.sounds.guideVoice();
    snapshot.cuesGenerateVoice = m_sources.settings.controlTracks().cuesGenerateVoice();
    snapshot.guidePadOrder = m_sources.sounds.guidePadOrder();
    const std::string engine = currentGuideEngine(m_sources.defaults);
    snapshot.speechCues = engine == "apple" || engine == "whisper";
    snapshot.clickPadFamilies = m_sources.clicks.clickPadFamilies();
    snapshot.clickPitches = m_sources.clicks.clickPitches();
    if (const auto& pads = m_sources.pads.clickPadsCache()) snapshot.clickPads = *pads;
    for (const selvy::Uuid& id : ready)
        if (const ConvertJob* each = m_sources.jobs.job(id)) snapshot.voices[id] = m_sources.choices.guideVoiceForJob(*each, m_sources.sounds.guideVoice());
    snapshot.laneMatchesTitle = selvy::SetTitles::laneMatchesTitle(m_sources.defaults);
    return snapshot;
}

/// What a run reads from files before its first build.
struct ConvertRunService::RunFiles {
    std::optional<fs::path> guidePack;
    GuideSampleMaps sampleMaps;
    std::optional<std::vector<std::string>> clickPads;
    std::optional<std::map<std::string, int64_t>> sectionColors;
    fs::path userLibrary;
};

ConvertRunService::RunFiles ConvertRunService::readRunFiles(const ConvertSnapshot& snapshot, const fs::path& userLibrary,
                                                      bool needClickPads, bool needSectionColors, selvy::ParsedSetCache& templates)
{
    RunFiles files;
    files.userLibrary = userLibrary;
    std::error_code error;
    // A pack folder that no longer exists gives the builds no pack.
    if (snapshot.guidePack && fs::exists(*snapshot.guidePack, error)) files.guidePack = snapshot.guidePack;
    for (const auto& [id, voice] : snapshot.voices)
        if (!files.sampleMaps.count(voice)) files.sampleMaps[voice] = guideSamples(voice, files.guidePack, userLibrary);
    if (!needClickPads && !needSectionColors) return files;
    // Read where the run's builds find it, so the template is read once for the whole run.
    try {
        const selvy::ALSDocument document = templates.copyOf(snapshot.templateSet);
        if (needClickPads) files.clickPads = selvy::racks::clickPads(document.root());
        if (needSectionColors) files.sectionColors = SectionColors::tableOf(document.root());
    } catch (const std::exception&) {
        // An unreadable template has no pads and no colours; its builds say what is wrong.
        if (needClickPads) files.clickPads = std::vector<std::string>{};
        if (needSectionColors) files.sectionColors = std::map<std::string, int64_t>{};
    }
    return files;
}

void ConvertRunService::takeRunFiles(ConvertSnapshot& snapshot, const std::map<selvy::Uuid, ConvertJob>& started, RunFiles files)
{
    snapshot.guidePack = std::move(files.guidePack);
    snapshot.sampleMaps = std::move(files.sampleMaps);
    if (files.clickPads) m_sources.pads.offerClickPads(std::move(*files.clickPads));
    if (files.sectionColors && !m_sources.edits.sectionColorsKnown()) {
        m_sources.edits.offerSectionColors(std::move(*files.sectionColors));
    }
    snapshot.clickPads = m_sources.pads.templateClickPads();
    const DefaultSectionColor defaults = m_sources.edits.defaultSectionColor();
    for (const auto& [id, job] : started) {
        const ConvertJob* listed = m_sources.jobs.job(id);
        snapshot.sectionColors[id] = (listed ? *listed : job).sectionColorIndexByBeat(defaults);
    }
}

bool ConvertRunService::ensureLibraryFolder()
{
    if (!m_sources.settings.destination() && m_hooks.chooseLibraryFolder) m_hooks.chooseLibraryFolder();
    return m_sources.settings.destination().has_value();
}

void ConvertRunService::convert(const std::optional<std::set<selvy::Uuid>>& only)
{
    if (m_run || m_sources.jobs.list().empty() || m_quitting.cancelled()) return;
    if (!ensureLibraryFolder()) return;
    // The chooser is modal: a run started meanwhile is the one under way.
    if (m_run || m_sources.jobs.list().empty() || m_quitting.cancelled()) return;

    std::vector<selvy::Uuid> candidates;
    for (const ConvertJob& job : m_sources.jobs.list())
        if (job.status != ConvertJob::Status::done && (!only || only->count(job.id))) candidates.push_back(job.id);
    if (candidates.empty()) {
        m_sources.jobs.setStatus("All songs are already built: click a song\u2019s green check to rebuild it.");
        return;
    }
    auto run = std::make_shared<ConvertRun>();
    size_t untitled = 0;
    // Two jobs that would build the same song folder (one download found twice) build it once:
    // the later ones are duplicates, never built over the first nor counted as songs.
    std::map<std::string, const ConvertJob*> folders;
    for (const selvy::Uuid& id : candidates) {
        const ConvertJob* each = m_sources.jobs.job(id);
        if (selvy::LibraryConverter::isBlankTitle(each->meta.title)) {
            ++untitled;
            m_sources.jobs.setJobStatus(id, ConvertJob::Status::failed, "Needs a title: its folder and session are named from it.");
            continue;
        }
        const auto [first, isNew] = folders.emplace(selvy::Text::lower(selvy::LibraryConverter::folderName(each->meta)), each);
        if (!isNew) {
            ++run->duplicates;
            m_sources.jobs.setJobStatus(id, ConvertJob::Status::ready,
                         "Duplicate of \u201c" + first->second->sourceFolder.filename().string() + "\u201d: the same song, built once.");
            continue;
        }
        run->jobs.push_back(id);
        run->started.emplace(id, *each);
    }
    if (run->jobs.empty()) {
        m_sources.jobs.setStatus(std::string("Give ") + (untitled == 1 ? "this song" : "each song") + " a title before converting.");
        return;
    }
    m_run = run;
    emit convertingChanged(converting());
    const size_t count = run->jobs.size();
    m_sources.jobs.setStatus("Converting " + std::to_string(count) + (count == 1 ? " song" : " songs") + "\u2026");
    run->environment = m_context.environment;
    run->templates = m_templates;
    m_sources.jobs.setLastConverted(std::nullopt);
    // The guide pack, the samples and the template are read on the run's worker, never on the
    // main thread; the first build starts once they are back.
    auto snapshot = std::make_shared<ConvertSnapshot>(takeSnapshot(run->jobs));
    runOffMainThread(
        this, m_workers,
        [snapshot, lookup = m_context.lookup, clickPads = !m_sources.pads.clickPadsCache(), colors = !m_sources.edits.sectionColorsKnown(), templates = run->templates] {
            return readRunFiles(*snapshot, lookup.find(), clickPads, colors, *templates);
        },
        [this, run, snapshot](RunFiles files) {
            run->environment.userLibrary = files.userLibrary;
            takeRunFiles(*snapshot, run->started, std::move(files));
            run->snapshot = snapshot;
            buildNext(run);
        });
}

void ConvertRunService::buildNext(std::shared_ptr<ConvertRun> run)
{
    if (run->stopping) {
        // The songs not started stay as they were, and each card says so.
        for (; run->next < run->jobs.size(); ++run->next) {
            if (!m_sources.jobs.job(run->jobs[run->next])) continue;
            ++run->stopped;
            m_sources.jobs.setJobStatus(run->jobs[run->next], ConvertJob::Status::ready, "Not converted: the run was stopped.");
        }
    }
    if (run->next == run->jobs.size()) {
        convertSummary(*run);
        return;
    }
    // The list's job, with the edits made to it since the run started (its draft goes once it
    // is built); a job taken off the list meanwhile still builds, as the run started it.
    const ConvertJob* listed = m_sources.jobs.job(run->jobs[run->next]);
    const ConvertJob current = listed ? *listed : run->started.at(run->jobs[run->next]);
    ++run->next;
    m_sources.jobs.setJobStatus(current.id, ConvertJob::Status::working, current.isManual ? "Building\u2026" : "Converting\u2026");
    struct Outcome {
        std::optional<fs::path> set;
        std::string error;
        std::string titleLaneError;  ///< the song built, but its title lanes kept their old colour
        bool cancelled = false;
    };
    const QPointer<ConvertRunService> self(this);
    const std::string working = current.isManual ? "Building\u2026" : "Converting\u2026";
    auto steps = std::make_shared<StepReports>(this, [self, id = current.id, working](double fraction, std::string step) {
        if (!self) return;
        const ConvertJob* each = self->m_sources.jobs.job(id);
        // A report that arrives after its song ended is dropped.
        if (!each || each->status != ConvertJob::Status::working) return;
        self->m_sources.jobs.setJobStatus(id, ConvertJob::Status::working, working + " " + step);
        emit self->convertStep(id, fraction, step);
    });
    runOffMainThread(
        this, m_workers,
        [request = requestFor(current, run->snapshot, run->templates, m_keptSets), environment = run->environment, color = current.color,
         steps, cancel = run->cancel]() {
            Outcome outcome;
            try {
                outcome.set = selvy::convert::buildSong(request, environment, selvy::Progress{steps.get(), cancel}).set;
            } catch (const selvy::Cancelled&) {
                outcome.cancelled = true;
            } catch (const std::exception& failure) {
                outcome.error = failure.what();
            }
            // The title lanes carry the song's colour; a song without a colour keeps the
            // template's. A failed sync leaves the song built, and its card says what is left.
            if (outcome.set && color && environment.defaults) {
                try {
                    selvy::cards::syncSongTitleLanes(*outcome.set, color->empty() ? std::nullopt : color, *environment.defaults);
                } catch (const std::exception& failure) {
                    outcome.titleLaneError = failure.what();
                }
            }
            return outcome;
        },
        [this, run, current](Outcome outcome) {
            if (outcome.set && !outcome.titleLaneError.empty()) {
                // The set is saved, so it is the song's; but it lacks the colour, so the song
                // counts as failed and keeps its draft: the next run builds it again.
                m_sources.jobs.setLastConverted(*outcome.set);
                m_sources.jobs.updateJob(current.id, [&](ConvertJob& built) { built.builtSet = outcome.set; });
                m_sources.jobs.setJobStatus(current.id, ConvertJob::Status::failed,
                                            "\u26a0\ufe0f Built, but its title lanes could not take the song\u2019s color: " + outcome.titleLaneError);
            } else if (outcome.set) {
                m_sources.jobs.setLastConverted(*outcome.set);
                m_sources.jobs.updateJob(current.id, [&](ConvertJob& built) { built.builtSet = outcome.set; });
                m_sources.jobs.setJobStatus(current.id, ConvertJob::Status::done, "\u2713 " + selvy::LibraryConverter::folderName(current.meta));
                // The built song no longer needs its draft: removed after any save of it still
                // queued, and that save no longer marks the song edited.
                m_sources.drafts.deleteDraft(current);
            } else if (outcome.cancelled) {
                // The build took back what it had made: the song is as it was before the run.
                ++run->stopped;
                m_sources.jobs.setJobStatus(current.id, ConvertJob::Status::ready, "Not converted: stopped while it was being built.");
            } else {
                // The draft stays, so the next run starts from the same edits.
                m_sources.jobs.setJobStatus(current.id, ConvertJob::Status::failed, "\u26a0\ufe0f " + outcome.error);
            }
            buildNext(run);
        });
}

void ConvertRunService::stopConverting(bool songInHandToo)
{
    if (!m_run) return;
    m_run->stopping = true;
    if (songInHandToo) m_run->cancel.cancel();
}

void ConvertRunService::convertSummary(const ConvertRun& run)
{
    m_run.reset();
    emit convertingChanged(converting());
    size_t done = 0, failed = 0;
    for (const ConvertJob& each : m_sources.jobs.list()) {
        if (each.status == ConvertJob::Status::done) ++done;
        if (each.status == ConvertJob::Status::failed) ++failed;
    }
    std::string text;
    if (run.stopping)
        text = "Stopped: " + std::to_string(done) + " done, " + std::to_string(run.stopped) + " left as " +
               (run.stopped == 1 ? "it was" : "they were") + (failed > 0 ? ", " + std::to_string(failed) + " failed." : ".");
    else if (failed > 0)
        text = "Finished: " + std::to_string(done) + " done, " + std::to_string(failed) + " failed.";
    else
        text = "\u2705 Converted " + std::to_string(done) + (done == 1 ? " song" : " songs") + ".";
    if (run.duplicates > 0)
        text += " " + std::to_string(run.duplicates) + (run.duplicates == 1 ? " duplicate was" : " duplicates were") + " left out.";
    m_sources.jobs.setStatus(std::move(text));
    if (m_sources.jobs.lastConverted() && m_hooks.reveal) m_hooks.reveal(*m_sources.jobs.lastConverted());
}

}  // namespace kestrova
