// Library songs in the Song Editor: opening one, and writing its edits back.
#include "songlibrary/LibrarySongEditing.h"

#include "job/ConvertJob.h"
#include "converter/EditsService.h"
#include "editor/SongEditorModel.h"
#include "converter/JobListService.h"
#include "songlibrary/LibraryJobData.h"
#include "songlibrary/LibrarySelection.h"
#include "defaults/SongChoicesService.h"
#include "songlibrary/SongLibraryModel.h"
#include "songlibrary/SongLibraryReads.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "common/OffMainThread.h"
#include "library/SongLayout.h"
#include "importer/StemLocator.h"

#include <QThreadPool>

#include <fmt/format.h>

#include <utility>
#include <variant>

namespace kestrova {

namespace fs = std::filesystem;

// Opens library songs as editor jobs, writes their edits back and finds stems for the arrange
// sheet. A new job enters the list as a placeholder; `loadJob` reads the set on a worker and fills
// the job if it still exists. The set's file time is kept per job id, and both reopening and
// applying compare it with the time on disk, so a set changed elsewhere is read again or its apply
// refused. When a write-back ends, what the library read of that song is dropped. The function
// here returns the stems of the first folder that has some.
std::vector<fs::path> arrangeSheetStems(const fs::path& set, const fs::path& songFolder, const std::optional<fs::path>& jobStemsFolder,
                                        const std::vector<std::string>& skipWords)
{
    std::vector<fs::path> folders;
    if (jobStemsFolder) folders.push_back(*jobStemsFolder);
    folders.push_back(selvy::SongLayout::stemsDir(set));
    folders.push_back(selvy::SongLayout::stemsDirOfProject(songFolder));
    // Folders are not merged: if the job's folder yields nothing and the set's folder yields four
    // stems, those four are returned and the project's folder is not looked at.
    for (const fs::path& folder : folders)
        if (std::vector<fs::path> stems = previewStemFiles(folder, skipWords); !stems.empty()) return stems;
    return {};
}

LibrarySongEditing::LibrarySongEditing(Services services, const SongLibraryModel& library, LibrarySelection& selection,
                                       QThreadPool& reads, std::atomic<int64_t>& setsParsed, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_library(library),
      m_selection(selection),
      m_reads(reads),
      m_setsParsed(setsParsed)
{
    if (m_services.edits) {
        // Seeded at once, so that a write-back already running is noticed when it ends.
        m_applying = m_services.edits->applyingJobIDs();
        connect(m_services.edits, &EditsService::applyingJobIDsChanged, this, [this](const std::set<selvy::Uuid>& now) {
            // `exchange` hands over the old ids while storing the new ones: with {A, B} before and
            // {B} now, A is the one that ended.
            applyingChanged(std::exchange(m_applying, now), now);
            emit editsStateChanged();
        });
        connect(m_services.edits, &EditsService::sectionColorTableChanged, this, [this] { emit editsStateChanged(); });
    }
    if (m_services.jobs) connect(m_services.jobs, &JobListService::jobsChanged, this, [this] { emit editsStateChanged(); });
}

void LibrarySongEditing::applyingChanged(const std::set<selvy::Uuid>& before, const std::set<selvy::Uuid>& now)
{
    if (!m_services.jobs) return;
    // A write-back that ended, started here or in the Song Editor alike, changed its song's set:
    // what the library read of it is dropped, and the selected song is read again at once.
    for (const selvy::Uuid& id : before) {
        if (now.count(id)) continue;
        const ConvertJob* job = m_services.jobs->job(id);
        if (!job || job->alsURL.empty()) continue;
        const fs::path set = job->alsURL;
        // Forgetting must come first, since a refresh skips what is still held. A song that is not
        // selected waits for its next refresh.
        m_selection.forgetInspection(set);
        if (m_selection.selectedSet() == set) m_selection.refreshInspection(set);
    }
}

// `loadJob` looks at this hook only when its read lands, so setting it while a set is being read
// still counts for that read.
void LibrarySongEditing::setPreviewWarmUp(decltype(Services::warmPreview) warmPreview) { m_services.warmPreview = std::move(warmPreview); }

// The first job with this set path wins. The pointer leads into the job list, so code that goes on
// in a later callback keeps the id and looks the job up again.
const ConvertJob* LibrarySongEditing::jobFor(const fs::path& set) const
{
    if (!m_services.jobs) return nullptr;
    for (const ConvertJob& job : m_services.jobs->list())
        if (job.alsURL == set) return &job;
    return nullptr;
}

bool LibrarySongEditing::hasUnappliedEdits(const fs::path& set) const
{
    const ConvertJob* job = jobFor(set);
    // A job that was not loaded from the library answers false here, whatever edits it holds.
    return job && job->loadedFromLibrary && m_services.edits && m_services.edits->hasUnappliedEdits(set);
}

bool LibrarySongEditing::isApplying(const fs::path& set) const
{
    const ConvertJob* job = jobFor(set);
    return job && m_services.edits && m_services.edits->applyingJobIDs().count(job->id) > 0;
}

void LibrarySongEditing::openInSongEditor(const fs::path& set)
{
    const LibrarySong* listed = m_library.song(set);
    if (!listed || !m_services.jobs) return;
    // A locked song gets no job and no editor: it is only published as the song to upgrade for,
    // until `clearUpgradeSong`.
    if (m_library.pass().isLocked(set)) {
        m_upgradeSong = *listed;
        emit upgradeSongChanged(m_upgradeSong);
        return;
    }
    if (const ConvertJob* job = jobFor(set)) {
        const selvy::Uuid id = job->id;
        m_services.jobs->setOpenEditorForJobID(id);
        emit songEditorRequested(id);
        const auto read = m_jobReadStamps.find(id);
        // Without a stamp there is no time to compare with, and a job still loading is being read
        // already.
        if (read == m_jobReadStamps.end() || job->libraryLoading) return;
        // A set rewritten since the job was read (a batch, Live, another apply) is read again
        // unless the job holds edits: those stay, and their apply is refused.
        runOffMainThread(
            this, m_reads, [set] { return SongLibraryReads::setStamp(set); },
            [this, id, set, was = read->second](std::optional<fs::file_time_type> now) {
                // When the time cannot be read now, the job is kept as it is and not replaced by a
                // failed read.
                if (!now || *now == was) return;
                const ConvertJob* current = m_services.jobs->job(id);
                // Checked only now, because edits may have been made, or another reading begun,
                // while the time was being fetched.
                if (!current || current->libraryLoading || hasUnappliedEdits(set)) return;
                // Raised before `loadJob`, so that opening the song again meanwhile stops at the
                // loading check above and starts no second read.
                m_services.jobs->updateJob(id, [](ConvertJob& reading) { reading.libraryLoading = true; });
                loadJob(id, set);
            });
        return;
    }
    ConvertJob job = placeholderLibraryJob(*listed);
    // Taken before the job is moved into the list, as it is needed three more times.
    const selvy::Uuid id = job.id;
    m_services.jobs->append(std::move(job));
    m_services.jobs->setOpenEditorForJobID(id);
    emit songEditorRequested(id);
    loadJob(id, set);
}

void LibrarySongEditing::loadJob(const selvy::Uuid& id, const fs::path& set)
{
    // The pad and colour readers are obtained here but run on the worker. The voice is settled
    // here: the song's own choice first, then the sound library's voice if that is missing or
    // empty; with neither it stays empty.
    std::function<std::vector<std::string>()> pads;
    if (m_services.templatePads) pads = m_services.templatePads->clickPadsReader();
    std::string voice;
    if (m_services.songChoices) {
        const auto& overrides = m_services.songChoices->songVoiceOverride();
        if (const auto found = overrides.find(set.string()); found != overrides.end()) voice = found->second;
    }
    if (voice.empty() && m_services.soundLibrary) voice = m_services.soundLibrary->guideVoice();
    selvy::Environment environment = m_services.environment ? m_services.environment() : selvy::Environment{};
    std::function<DefaultSectionColor()> sectionColors;
    if (m_services.edits) sectionColors = m_services.edits->templateSectionColors();
    // Noted before the read starts, so the landing can tell whether views may still be waiting for
    // the colours.
    const bool colorsKnown = m_services.edits && m_services.edits->sectionColorsKnown();
    struct Read {
        std::optional<fs::file_time_type> stamp;
        LibraryJobData data;
        DefaultSectionColor color;
    };
    runOffMainThread(
        this, m_reads,
        [set, pads, voice, environment, sectionColors, findUserLibrary = m_services.findUserLibrary, parsed = &m_setsParsed]() mutable {
            if (environment.userLibrary.empty() && findUserLibrary) environment.userLibrary = findUserLibrary();
            Read read;
            // The time is taken first: a rewrite during the read counts as one after it.
            read.stamp = SongLibraryReads::setStamp(set);
            read.data = LibraryJobData::read(set, pads ? pads() : std::vector<std::string>{}, voice, environment);
            // The baselines are made with the template's colours, as an apply makes its hashes,
            // whether or not the file queue has read them yet: made without them, a colour the
            // template gives would count as an edit, and an apply of the song's tags alone would
            // rewrite its set.
            if (sectionColors) read.color = sectionColors();
            // Counts the attempt even when the set could not be read and gave the empty value.
            ++*parsed;
            return read;
        },
        [this, id, colorsKnown](Read read) {
            // The worker may have read the colours first: the views waiting for them are told,
            // without a second trip through the file queue.
            if (!colorsKnown && m_services.edits) {
                if (m_services.edits->sectionColorsKnown())
                    m_services.edits->announceSectionColors();
                else
                    m_services.edits->loadSectionColors();
            }
            // The job may have been removed, or the list cleared, while the set was read.
            const ConvertJob* job = m_services.jobs->job(id);
            if (!job) return;
            m_services.jobs->updateJob(id, [&](ConvertJob& filled) { fillLibraryJob(filled, read.data, read.color); });
            // An unreadable time leaves the entry as it was; with no entry at all, a later open or
            // apply makes no comparison.
            if (read.stamp) m_jobReadStamps[id] = *read.stamp;
            emit editsStateChanged();
            if (!m_services.warmPreview) return;
            // Looked up again, because the update and the signal just sent may have changed the
            // list.
            const ConvertJob* filled = m_services.jobs->job(id);
            if (!filled) return;
            // The song's own stems folder (its "_MultiTracks"), where a built song keeps them.
            detail::startHandedOver(m_reads, [warm = m_services.warmPreview, folder = filled->stemsFolderPath()] {
                // A named local, so that it lasts until the warm-up returns.
                const BackgroundNiceness nicer;
                warm(folder);
            });
        });
}

void LibrarySongEditing::applySongEdits(const fs::path& set)
{
    const ConvertJob* job = jobFor(set);
    if (!job || !m_services.edits) return;
    const selvy::Uuid id = job->id;
    const auto read = m_jobReadStamps.find(id);
    const std::optional<fs::file_time_type> was =
        read == m_jobReadStamps.end() ? std::nullopt : std::optional<fs::file_time_type>(read->second);
    runOffMainThread(
        this, m_reads, [set] { return SongLibraryReads::setStamp(set); },
        [this, id, set, was](std::optional<fs::file_time_type> now) {
            // Refuses only when both times are known and differ. If either is missing, the edits
            // go on to the service, which reports its own failures.
            if (was && now && *now != was) {
                const LibrarySong* listed = m_library.song(set);
                const std::string name = listed ? listed->displayName : set.stem().string();
                m_applyMessage = fmt::format("\u201c{}\u201d changed on disk after it was opened in the Song Editor, so its edits were not "
                                             "written: they would undo that change. Remove the song from the list and open it again "
                                             "from the Library to edit it as it is now.",
                                             name);
                emit applyMessageChanged(m_applyMessage);
                return;
            }
            m_services.edits->applyEditsToBuiltSong(id, [this, id, set](const std::variant<ApplyReport, ApplyFailure>& result) {
                if (const auto* failure = std::get_if<ApplyFailure>(&result)) {
                    // A failed apply leaves the stamp alone, so the next attempt is compared with
                    // the same time as this one.
                    m_applyMessage = failure->message;
                    emit applyMessageChanged(m_applyMessage);
                    return;
                }
                // The set is the job's again: a later open finds them in step. (The song's
                // page was read again as the write-back ended.)
                runOffMainThread(
                    this, m_reads, [set] { return SongLibraryReads::setStamp(set); },
                    [this, id](std::optional<fs::file_time_type> written) {
                        // The write gave the set a new time. With the old stamp kept, the next
                        // apply would take the job's own write for a change made elsewhere and
                        // refuse it.
                        if (written) m_jobReadStamps[id] = *written;
                    });
                emit editsStateChanged();
            });
        });
}

std::optional<ArrangeSheetInput> LibrarySongEditing::arrangeSheetInput(const fs::path& set) const
{
    const LibrarySong* listed = m_library.song(set);
    if (!listed) return std::nullopt;
    std::optional<fs::path> jobFolder;
    // The job is asked for its folder now and the path copied, so the loader below does not depend
    // on the job still being in the list.
    if (const ConvertJob* job = jobFor(set)) jobFolder = SongEditorModel::previewStemsFolder(*job);
    const selvy::Environment environment = m_services.environment ? m_services.environment() : selvy::Environment{};
    std::vector<std::string> skipWords =
        environment.defaults ? selvy::StemLocator::previewSkipWords(*environment.defaults) : selvy::StemLocator::defaultPreviewSkipWords();
    // The loader captures copies only and not `this`; no folder is searched until it is called.
    return ArrangeSheetInput{listed->displayName, [set, folder = listed->folder, jobFolder, skipWords = std::move(skipWords)] {
                                 return arrangeSheetStems(set, folder, jobFolder, skipWords);
                             }};
}

void LibrarySongEditing::clearUpgradeSong()
{
    // With nothing to clear, no signal is sent, so listeners hear only of real changes.
    if (!m_upgradeSong) return;
    m_upgradeSong.reset();
    emit upgradeSongChanged(std::nullopt);
}

void LibrarySongEditing::clearApplyMessage()
{
    if (!m_applyMessage) return;
    m_applyMessage.reset();
    emit applyMessageChanged(std::nullopt);
}

}  // namespace kestrova
