#include "editor/SongEditorModel.h"

#include "converter/ConvertRunService.h"
#include "converter/DraftService.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "defaults/SettingsService.h"
#include "common/OffMainThread.h"
#include "foundation/Environment.h"
#include "importer/StemLocator.h"
#include "job/BuildInputs.h"
#include "library/SongLayout.h"
#include "songcard/SongCardFile.h"
#include "foundation/Text.h"

#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

class QtRepeatingTimer : public RepeatingTimer {
public:
    QtRepeatingTimer(std::chrono::seconds interval, std::function<void()> tick)
    {
        // A precise timer: the autosave is due on the second, not whenever the system likes.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
        QObject::connect(&m_timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

}  // namespace

std::unique_ptr<RepeatingTimer> qtRepeatingTimer(std::chrono::seconds interval, std::function<void()> tick)
{
    return std::make_unique<QtRepeatingTimer>(interval, std::move(tick));
}

std::vector<fs::path> previewStemFiles(const fs::path& folder, const std::vector<std::string>& skipWords)
{
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return files;
    for (const fs::directory_entry& entry : entries) {
        const fs::path& file = entry.path();
        const std::string name = file.filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (!selvy::StemLocator::isAudioFile(file)) continue;
        if (!selvy::StemLocator::passesSkipWords(file.stem().string(), skipWords)) continue;
        files.push_back(file);
    }
    // The order a file manager lists them in: "Keys 2" before "Keys 10", case aside; names
    // that compare equal there keep a fixed order by their bytes.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string left = a.filename().string();
        const std::string right = b.filename().string();
        const int order = selvy::Text::finderCompare(left, right);
        return order != 0 ? order < 0 : left < right;
    });
    return files;
}

SongEditorModel::SongEditorModel(SongEditorServices services, selvy::Uuid jobID, SongEditorHooks hooks, std::function<void()> dismiss,
                                 QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_jobID(jobID), m_hooks(std::move(hooks)), m_dismiss(std::move(dismiss))
{
    if (!m_hooks.timer) m_hooks.timer = qtRepeatingTimer;
    m_wasApplying = m_services.edits.applyingJobIDs().count(m_jobID) > 0;
    EditsService& edits = m_services.edits;
    connect(&edits, &EditsService::applyingJobIDsChanged, this, [this](const std::set<selvy::Uuid>& ids) {
        const bool applying = ids.count(m_jobID) > 0;
        // A write-back of this song ended: its set may play something else now.
        if (m_wasApplying && !applying && m_shown) readTimingBanner();
        m_wasApplying = applying;
        emit changed();
    });
    connect(&edits, &EditsService::lastApplyWarningChanged, this, &SongEditorModel::changed);
    connect(&edits, &EditsService::sectionColorTableChanged, this, &SongEditorModel::changed);
    connect(&m_services.convertRun, &ConvertRunService::convertingChanged, this, [this] { emit changed(); });
    connect(&m_services.jobs, &JobListService::jobsChanged, this, [this] {
        // A reopened song shows its layout once the library has read it: its banner is read then.
        if (m_shown && !m_bannerRead && !loading()) readTimingBanner();
        emit changed();
    });
    // The Lyrics & Chords tab follows the lyric-lanes switch.
    connect(&m_services.settings.controlTracks(), &ControlTrackSettings::trkLyricsChanged, this, &SongEditorModel::changed);
}

SongEditorModel::~SongEditorModel() { disappeared(); }

const ConvertJob* SongEditorModel::job() const { return m_services.jobs.job(m_jobID); }

void SongEditorModel::appeared()
{
    if (m_shown || m_gone) return;
    m_shown = true;
    m_autosave = m_hooks.timer(autosaveInterval, [this] {
        if (m_shown) m_services.drafts.saveDraft(m_jobID);
    });
    if (!loading()) readTimingBanner();
}

void SongEditorModel::disappeared()
{
    if (!m_shown) return;
    m_shown = false;
    m_gone = true;
    m_autosave.reset();
    m_services.drafts.saveDraft(m_jobID);
}

void SongEditorModel::dismiss()
{
    if (m_dismiss) m_dismiss();
}

bool SongEditorModel::loading() const
{
    const ConvertJob* current = job();
    return current && current->libraryLoading;
}

std::string SongEditorModel::loadingText(const ConvertJob& job)
{
    if (job.meta.title.empty()) return "Loading song\u2026";
    return "Loading \u201c" + job.meta.title + "\u201d\u2026";
}

bool SongEditorModel::lyricsTabPresent(const ConvertJob& job, bool trkLyrics)
{
    return trkLyrics || (job.loadedFromLibrary && !job.textTracks.empty());
}

void SongEditorModel::setEditorTab(int tag)
{
    if (tag == m_editorTab) return;
    m_editorTab = tag;
    m_services.drafts.saveDraft(m_jobID);
    emit changed();
}

void SongEditorModel::setDefaultsOpen(bool open)
{
    if (open && !offersRenameDefaults()) return;
    // The defaults are a window of their own, shown again on each ask.
    if (open && m_hooks.openWindow) m_hooks.openWindow("trackNameDefaults");
    if (open == m_defaultsOpen) return;
    m_defaultsOpen = open;
    emit changed();
}

bool SongEditorModel::offersRenameDefaults() const
{
    const ConvertJob* current = job();
    return current && !current->loadedFromLibrary;
}

std::string SongEditorModel::headerTitle(const ConvertJob& job)
{
    if (job.meta.title.empty()) return "Song Editor";
    return "Song Editor \u2014 " + job.meta.title;
}

SongEditorHeader SongEditorModel::header() const
{
    SongEditorHeader header;
    const ConvertJob* current = job();
    if (!current) return header;
    header.title = headerTitle(*current);
    if (current->loadedFromLibrary) {
        // A colour the template gives anyway counts as no edit, so the answer waits for the
        // template's colours when the song has section colours.
        const bool colorsPending = !m_services.edits.sectionColorsKnown() && EditsService::needsSectionColors(*current);
        header.showApply = !colorsPending && current->editHash(m_services.edits.defaultSectionColor()) != current->appliedHash;
    }
    header.applying = m_services.edits.applyingJobIDs().count(m_jobID) > 0;
    header.closeLabel = current->loadedFromLibrary ? "Done" : "Close";
    header.closeIsDefault = current->loadedFromLibrary;
    return header;
}

void SongEditorModel::applyChanges()
{
    if (!job() || m_services.edits.applyingJobIDs().count(m_jobID)) return;
    // The callback holds the edits service only: it outlives a closed editor, and the warning
    // it leaves shows in whichever editor is open when the write-back ends.
    EditsService& edits = m_services.edits;
    edits.applyEditsToBuiltSong(m_jobID, [&edits](const std::variant<ApplyReport, ApplyFailure>& outcome) {
        if (const ApplyFailure* failure = std::get_if<ApplyFailure>(&outcome)) edits.setLastApplyWarning(failure->message);
    });
}

std::optional<std::string> SongEditorModel::applyWarning() const { return m_services.edits.lastApplyWarning(); }

void SongEditorModel::acknowledgeApplyWarning() { m_services.edits.setLastApplyWarning(std::nullopt); }

bool SongEditorModel::showsBuildBar() const
{
    const ConvertJob* current = job();
    return current && !current->loadedFromLibrary;
}

BuildBarState SongEditorModel::buildBarState(ConvertJob::Status status, bool converting)
{
    BuildBarState state;
    const bool done = status == ConvertJob::Status::done;
    state.caption = done ? "Built. Change anything and build it again." : "Check each tab, then build the song into Live 12.";
    state.working = status == ConvertJob::Status::working;
    if (state.working) return {state.caption, true, "", false, false, ""};
    state.buttonLabel = done ? "BUILD AGAIN" : "BUILD";
    state.enabled = !converting;
    state.pulsing = !done && !converting;
    state.help = converting ? "Another song is building\u2026" : "Build this song into Live 12";
    return state;
}

BuildBarState SongEditorModel::buildBar() const
{
    const ConvertJob* current = job();
    BuildBarState state = buildBarState(current ? current->status : ConvertJob::Status::ready, m_services.convertRun.converting());
    if (state.working || !current) return state;
    // A build that would stop at the song's naming is not started. The Song tab names the value
    // where it is mended; the bar, seen from every tab, says what BUILD waits for and where.
    if (namingProblem(*current)) {
        const bool name = nameRefused(*current);
        state.caption = name ? std::string("BUILD waits for a name the song's folder can carry: the Song tab says what to change.")
                             : std::string("BUILD waits for a ") + (tempoRefused(*current) ? "tempo" : "meter") +
                                   " Live plays: the Song tab says what to change.";
        state.enabled = false;
        state.pulsing = false;
        state.warning = true;
        state.help = name ? "Give the song a title, artist and key its folder can carry on the Song tab, then build it"
                          : "Give the song a tempo and meter Live plays on the Song tab, then build it";
    } else if (const std::optional<size_t> unnamed = firstUnnamedSection(*current)) {
        // A section without a name would leave the set without its locator, clip, note and
        // lyrics: BUILD names the section and waits for its name.
        state.caption = "BUILD waits for a name for section " + std::to_string(*unnamed + 1) + ": give it one on the Sections tab.";
        state.enabled = false;
        state.pulsing = false;
        state.warning = true;
        state.help = "Name every section on the Sections tab, then build the song";
    }
    return state;
}

void SongEditorModel::buildSong()
{
    const ConvertJob* current = job();
    if (!current || m_services.convertRun.converting() || current->status == ConvertJob::Status::working) return;
    if (namingProblem(*current) || firstUnnamedSection(*current)) return;
    m_services.drafts.saveDraft(m_jobID);
    // The Convert run skips built songs: BUILD AGAIN makes this one ready first.
    if (current->status == ConvertJob::Status::done)
        m_services.jobs.updateJob(m_jobID, [](ConvertJob& job) {
            job.status = ConvertJob::Status::ready;
            job.detail.clear();
        });
    // The run asks for a library folder when none is set; whatever the answer, and however the
    // build goes, the editor closes: the job's status and the main window tell the outcome.
    m_services.convertRun.convert(std::set<selvy::Uuid>{m_jobID});
    dismiss();
}

std::vector<selvy::racks::TimingMismatch> SongEditorModel::readTimingMismatches(const fs::path& set, const selvy::Environment& environment)
{
    const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(set, environment);
    if (!card) return {};
    selvy::racks::CardTiming timing;
    timing.version = card->version;
    if (!card->alsTimeSig.empty()) timing.alsTimeSig = card->alsTimeSig;
    if (card->alsTempo > 0) timing.alsTempo = card->alsTempo;
    const fs::path songFolder = selvy::SongLayout::songFolder(set);
    return selvy::racks::timingMismatches(timing, songFolder.filename().string());
}

void SongEditorModel::readTimingBanner()
{
    const ConvertJob* current = job();
    if (!current || !current->loadedFromLibrary) return;
    m_bannerRead = true;
    const uint64_t ticket = ++m_bannerTicket;
    runOffMainThread(
        this, m_services.workers, [set = current->alsURL, environment = m_services.workerEnvironment] { return readTimingMismatches(set, environment); },
        [this, ticket](std::vector<selvy::racks::TimingMismatch> mismatches) {
            if (ticket != m_bannerTicket) return;
            if (mismatches == m_mismatches) return;
            m_mismatches = std::move(mismatches);
            emit timingMismatchesChanged();
            emit changed();
        });
}

fs::path SongEditorModel::previewStemsFolder(const ConvertJob& job)
{
    if (job.stemsDirOverride) return *job.stemsDirOverride;
    if (job.isManual) return job.sourceFolder;
    return job.alsURL.parent_path() / "MultiTracks";
}

void SongEditorModel::preRenderPreview()
{
    const ConvertJob* current = job();
    if (!current || !m_hooks.preRender) return;
    const selvy::Environment environment = m_services.workerEnvironment;
    std::vector<std::string> skipWords =
        environment.defaults ? selvy::StemLocator::previewSkipWords(*environment.defaults) : selvy::StemLocator::defaultPreviewSkipWords();
    // Neither the listing nor the render touches the editor, so a closed editor leaves it running.
    detail::startHandedOver(m_services.backgroundWork, [folder = previewStemsFolder(*current), skipWords = std::move(skipWords), render = m_hooks.preRender] {
        const BackgroundNiceness nicer;
        const std::vector<fs::path> stems = previewStemFiles(folder, skipWords);
        if (!stems.empty()) render(stems);
    });
}

}  // namespace kestrova
