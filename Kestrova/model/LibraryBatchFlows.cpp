/*
 * Runs the library's larger actions as question, answer and work: converting, making consistent,
 * restoring, resetting, trashing, learning voices. An ask method refuses while busy or while
 * another question is open, then hands ask() a text and a callback; answer() closes the question
 * and starts the callback. Where the text depends on the disk, a worker reads it and settle()
 * fills it in, matched by question number. Batches go to the shared runner after its library root
 * is set, and all of them end in finishRun(). One-song runs skip the question and set m_quiet,
 * which keeps their progress and a clean result off the library view.
 */
#include "model/LibraryBatchFlows.h"

#include "cards/LibraryValues.h"
#include "foundation/UserDefaults.h"
#include "model/LibraryDialogTexts.h"
#include "model/LibrarySongOps.h"
#include "model/LibraryTrash.h"
#include "model/SongLibraryModel.h"
#include "model/detail/OffMainThread.h"
#include "packs/SoundLibrary.h"

#include <QThreadPool>

#include <algorithm>
#include <system_error>
#include <utility>

namespace kestrova {

namespace fs = std::filesystem;
namespace dialogs = librarydialogs;

namespace {

// The constructor reads these keys and the setters write them. Under a changed key a stored choice
// would no longer be found and the guide would come back switched on.
constexpr const char* loopGuideKey = "libCuesLoopGuide";
constexpr const char* jumpGuideKey = "libCuesJumpGuide";

// Makes copies, so a question can hold its songs while the library's own list changes underneath
// it.
std::vector<BatchSong> batchSongs(const std::vector<LibrarySong>& songs)
{
    std::vector<BatchSong> out;
    out.reserve(songs.size());
    for (const LibrarySong& song : songs) out.push_back(batchSong(song));
    return out;
}

/// What the reset dialog says of a set's backup, read from disk.
struct BackupLook {
    bool exists = false;
    std::string message;
};

// Reads the disk, so askReset() runs it on a worker. The exists flag later decides whether the
// reset can be confirmed.
BackupLook lookAtBackup(const fs::path& set)
{
    fs::path backup = set;
    // Appends to the whole file name instead of replacing the extension: "Song.als" gives
    // "Song.als.bak".
    backup += ".bak";
    std::error_code error;
    BackupLook look;
    // With the error code passed, an unreadable path gives false instead of throwing. It counts as
    // no backup, as does a folder of that name.
    if (!fs::is_regular_file(backup, error)) {
        look.message = dialogs::noBackupMessage;
        return look;
    }
    look.exists = true;
    std::optional<std::chrono::system_clock::time_point> saved;
    const auto written = fs::last_write_time(backup, error);
    // The file clock may differ from the system clock in epoch and resolution, hence the
    // conversion and the cast. If the date can't be read, saved stays empty and the backup still
    // counts as existing; the size below is treated the same way.
    if (!error) saved = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written));
    std::optional<int64_t> bytes;
    const auto size = fs::file_size(backup, error);
    if (!error) bytes = static_cast<int64_t>(size);
    look.message = dialogs::resetBackupMessage(backup.filename().string(), dialogs::backupDateText(saved), dialogs::backupSizeText(bytes));
    return look;
}

}  // namespace

// The runner and the library are used without a null check here and later, so both must be set.
// The defaults store and the callbacks tested before use may be left out.
LibraryBatchFlows::LibraryBatchFlows(Services services, QObject* parent) : QObject(parent), m_services(std::move(services))
{
    if (m_services.defaults) {
        // A key that was never stored counts as on. Without a defaults store the members keep the
        // values they were declared with.
        m_loopGuide = m_services.defaults->boolValue(loopGuideKey).value_or(true);
        m_jumpGuide = m_services.defaults->boolValue(jumpGuideKey).value_or(true);
    }
    // The library marks itself working while its runner runs; the flows only say they are busy.
    LibraryBatchRunner* runner = m_services.runner;
    // busy() is put together from several sources, so a change in one of them sends the newly
    // computed total, not that source's own value. Listeners may therefore get the same value
    // twice in a row.
    connect(runner, &LibraryBatchRunner::workingChanged, this, [this] { emit busyChanged(busy()); });
    connect(runner, &LibraryBatchRunner::progressed, this, [this](const BatchProgress& progress) {
        // A one-song run shows its work on the song's own row, not over the library.
        if (m_quiet) return;
        m_progress = progress;
        emit progressChanged(m_progress);
    });
    connect(runner, &LibraryBatchRunner::finished, this, &LibraryBatchFlows::finishRun);
    connect(m_services.library, &SongLibraryModel::workingChanged, this, [this] { emit busyChanged(busy()); });
    connect(&m_services.library->pass(), &LibraryCardPass::refreshingChanged, this, [this] { emit busyChanged(busy()); });
}

LibraryBatchFlows::~LibraryBatchFlows() = default;

bool LibraryBatchFlows::busy() const
{
    // Work started here that bypasses the runner must show up in one of these flags, or a second
    // action could start beside it. m_reading covers the short worker jobs (reading the click
    // choice, moving to the trash) and m_learning the voice run.
    return m_services.runner->working() || m_services.library->working() || m_services.library->pass().refreshing() || m_learning || m_reading;
}

void LibraryBatchFlows::setCountInSections(bool on)
{
    // Setting the same value again must not mark the songs out of date. Unlike the two guide
    // options below, this one is not written to the defaults.
    if (m_countInSections == on) return;
    m_countInSections = on;
    markCuesSettingsDirty();
    emit optionsChanged();
}

void LibraryBatchFlows::setLoopGuide(bool on)
{
    if (m_loopGuide == on) return;
    m_loopGuide = on;
    markCuesSettingsDirty();
    if (m_services.defaults) m_services.defaults->set(loopGuideKey, on);
    emit optionsChanged();
}

void LibraryBatchFlows::setJumpGuide(bool on)
{
    if (m_jumpGuide == on) return;
    m_jumpGuide = on;
    markCuesSettingsDirty();
    if (m_services.defaults) m_services.defaults->set(jumpGuideKey, on);
    emit optionsChanged();
}

// Each question gets a new number. A caller that looks something up for its question must read
// m_question after this call; a number read before it would never match in settle().
void LibraryBatchFlows::ask(LibraryConfirmation confirmation, std::function<void()> onConfirm)
{
    ++m_question;
    m_confirmation = std::move(confirmation);
    m_onConfirm = std::move(onConfirm);
    emit confirmationChanged(m_confirmation);
}

void LibraryBatchFlows::settle(uint64_t question, const std::string& message, bool confirmEnabled)
{
    // A slow lookup may return after its question was answered or replaced. If ask() made number 7
    // and the answer moved it to 8, a result that carries 7 is dropped and can't change a later
    // dialog.
    if (question != m_question || !m_confirmation) return;
    m_confirmation->message = message;
    m_confirmation->confirmEnabled = confirmEnabled;
    emit confirmationChanged(m_confirmation);
}

void LibraryBatchFlows::answer(bool confirmed)
{
    if (!m_confirmation) return;
    const bool enabled = m_confirmation->confirmEnabled;
    // The callback is taken out and the question cleared before anything is emitted or run, so the
    // callback may itself raise a new question.
    std::function<void()> onConfirm = std::move(m_onConfirm);
    m_onConfirm = {};
    m_confirmation.reset();
    ++m_question;
    emit confirmationChanged(m_confirmation);
    // Busy is checked once more because work may have begun while the dialog was open; the
    // confirmed action is then dropped. A question whose confirm is still disabled can be closed
    // but not confirmed.
    if (confirmed && enabled && onConfirm && !busy()) onConfirm();
}

void LibraryBatchFlows::showAlert(LibraryAlert alert)
{
    m_alert = std::move(alert);
    emit alertChanged(m_alert);
}

void LibraryBatchFlows::dismissAlert()
{
    if (!m_alert) return;
    m_alert.reset();
    emit alertChanged(m_alert);
}

void LibraryBatchFlows::stop()
{
    m_services.runner->stop();
}

void LibraryBatchFlows::dismissResults()
{
    if (!m_outcome && !m_cuesReport) return;
    m_outcome.reset();
    m_cuesReport.reset();
    emit outcomeChanged();
}

// Returns a copy that callbacks can keep after the list changes, or nothing when the set is not in
// the library.
std::optional<BatchSong> LibraryBatchFlows::listedSong(const fs::path& set) const
{
    const LibrarySong* song = m_services.library->song(set);
    if (!song) return std::nullopt;
    return batchSong(*song);
}

// The count-in and guide options are read here, at the moment of the start, while the songs and
// the generate choice were fixed when the question was asked.
void LibraryBatchFlows::startCuesConversion(std::vector<BatchSong> songs, bool generate)
{
    CuesConversion conversion =
        cuesConversion(m_services.sounds ? m_services.sounds() : selvy::SoundLibrary{}, generate, m_countInSections, m_loopGuide, m_jumpGuide);
    // When the conversion names no family for the report, the library's guide voice is used, so
    // finishRun() has a name to show.
    if (conversion.reportFamily.empty() && m_services.sounds) conversion.reportFamily = m_services.sounds().guideVoice;
    // Stored before the start because finishRun() builds the cues report from it. If the runner
    // refuses, it is cleared again, so that no later outcome is reported with these settings.
    m_cuesRun = conversion;
    m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
    if (!m_services.runner->convertToCues(std::move(songs), conversion)) m_cuesRun.reset();
}

// With all set, every unlocked song is converted, also those that have cues already; otherwise the
// songs without cues. Returns whether a question was raised, not whether anything was converted.
bool LibraryBatchFlows::askCuesConversion(bool all)
{
    if (busy() || m_confirmation) return false;
    SongLibraryModel& songs = library();
    if (!all && songs.pass().allSongsAreCues()) return false;
    std::vector<LibrarySong> chosen;
    if (all) {
        for (const LibrarySong& song : songs.songs())
            if (!songs.pass().isLocked(song.als)) chosen.push_back(song);
    } else {
        chosen = songs.pass().songsWithoutCues();
    }
    const size_t shown = all ? songs.songs().size() : chosen.size();
    const bool generate = m_services.generateVoice && m_services.generateVoice();
    const std::string voice = m_services.sounds ? m_services.sounds().guideVoice : std::string();
    ask({"libraryCuesConfirm", librarytexts::cuesConversionTitle(shown), librarytexts::cuesConversionMessage(m_countInSections, generate, voice),
         librarytexts::convertButton(shown), true, true},
        [this, chosen, generate] {
            // With every song locked the question can still appear, but confirming it starts
            // nothing.
            if (!chosen.empty()) startCuesConversion(batchSongs(chosen), generate);
        });
    return true;
}

bool LibraryBatchFlows::askDrumRackConversion(bool all)
{
    if (busy() || m_confirmation) return false;
    SongLibraryModel& songs = library();
    // The songs to convert are those with cues in both cases. The all flag changes the number
    // shown and lets the question appear even when there is nothing to convert.
    const std::vector<LibrarySong> chosen = songs.pass().songsWithCues();
    if (!all && chosen.empty()) return false;
    const size_t shown = all ? songs.songs().size() : chosen.size();
    const std::string voice = m_services.sounds ? m_services.sounds().guideVoice : std::string();
    ask({"libraryDrumRackConfirm", librarytexts::drumRackConversionTitle(shown), librarytexts::drumRackConversionMessage(voice),
         librarytexts::convertButton(shown), true, true},
        [this, chosen] {
            if (chosen.empty()) return;
            const DrumRackConversion conversion = drumRackConversion(m_services.sounds ? m_services.sounds() : selvy::SoundLibrary{}, m_loopGuide);
            m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
            m_services.runner->convertToDrumRack(batchSongs(chosen), conversion);
        });
    return true;
}

// Joins each listed song with what the card pass knows of it. A song without facts stays in the
// list with an empty card, and an unknown number of missing cue files counts as 0.
std::vector<librarytexts::ConsistencySong> LibraryBatchFlows::consistencySongs() const
{
    std::vector<librarytexts::ConsistencySong> out;
    const SongLibraryModel& songs = *m_services.library;
    for (const LibrarySong& song : songs.songs()) {
        librarytexts::ConsistencySong entry;
        entry.song = batchSong(song);
        entry.title = song.title;
        if (const selvy::cards::LibraryCardFacts* facts = songs.pass().facts(song.als)) {
            entry.card = facts->card;
            entry.locatorsUnnamed = facts->locatorsUnnamed;
            entry.missingCueFiles = facts->missingCueFiles.value_or(0);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// The question needs the click choice first, so it appears later, from the worker's callback.
// Returning true means that the read has started; the question may still not come up.
bool LibraryBatchFlows::askMakeConsistent()
{
    if (busy() || m_confirmation || !m_services.workers) return false;
    // Making the reader happens here, on the calling thread, while the function it returns runs on
    // the worker. With no reader, an empty choice is used.
    auto reader = m_services.clickChoiceReader ? m_services.clickChoiceReader() : std::function<LibraryClickChoice()>();
    m_reading = true;
    emit busyChanged(true);
    runOffMainThread(this, *m_services.workers, [reader] { return reader ? reader() : LibraryClickChoice{}; },
                     [this](LibraryClickChoice click) {
                         // Cleared before busy() is asked again, since the flag is part of busy()
                         // and would otherwise stop this flow's own question. Other work or
                         // another question that came up during the read still ends it here.
                         m_reading = false;
                         emit busyChanged(busy());
                         if (busy() || m_confirmation) return;
                         const auto songs = consistencySongs();
                         const auto issues = librarytexts::consistencyIssues(songs, click.samples);
                         const auto outdated = librarytexts::songsWithOutdatedCards(songs);
                         const std::string voice = m_services.sounds ? m_services.sounds().guideVoice : std::string();
                         ask({"libraryConsistentConfirm", librarytexts::makeConsistentTitle(issues.size()),
                              librarytexts::makeConsistentMessage(issues, voice, songs.size()),
                              librarytexts::makeConsistentButton(issues.size(), outdated.size(), songs.size()), false, true},
                             [this, click] {
                                 // The lists are made again from what the library knows now.
                                 auto lists = librarytexts::makeConsistentLists(consistencySongs(), click.samples);
                                 ConsistentRun run;
                                 run.rematch = std::move(lists.first);
                                 run.cardOnly = std::move(lists.second);
                                 // The songs may have been put right while the question was open,
                                 // and an empty run is not started.
                                 if (run.rematch.empty() && run.cardOnly.empty()) return;
                                 run.inputs = consistentInputs(m_services.sounds ? m_services.sounds() : selvy::SoundLibrary{}, click.pads,
                                                               m_services.stamp ? m_services.stamp() : std::string());
                                 if (m_services.songVoice) {
                                     // Voices are looked up for both lists before the run is
                                     // handed over, so the runner gets a finished table keyed by
                                     // set and needn't call back for them.
                                     for (const auto* list : {&run.rematch, &run.cardOnly})
                                         for (const BatchSong& song : *list) run.voices[song.set] = m_services.songVoice(song.set);
                                 }
                                 m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
                                 m_services.runner->makeConsistent(std::move(run));
                             });
                     });
    return true;
}

bool LibraryBatchFlows::askRestoreAll()
{
    if (busy() || m_confirmation || library().songs().empty()) return false;
    const std::vector<BatchSong> songs = batchSongs(library().songs());
    ask({"libraryRestoreConfirm", dialogs::restoreAllTitle, librarytexts::restoreAllMessage(), librarytexts::restoreButton(songs.size()), true, true},
        [this, songs] {
            m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
            m_services.runner->restore(songs);
        });
    return true;
}

// The question appears at once with a checking text and can't be confirmed yet. Once the worker
// has looked for the backup, settle() puts in the message and enables the confirm if there is a
// backup to restore.
bool LibraryBatchFlows::askReset(const fs::path& set)
{
    const std::optional<BatchSong> song = listedSong(set);
    if (busy() || m_confirmation || !song || library().pass().isLocked(set) || !m_services.workers) return false;
    ask({"libraryResetConfirm", librarytexts::resetDialogTitle(song->displayName), dialogs::checkingText, dialogs::resetButton, true, false},
        [this, song = *song] {
            m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
            m_services.runner->restore({song});
        });
    runOffMainThread(this, *m_services.workers, [set] { return lookAtBackup(set); },
                     [this, question = m_question](BackupLook look) { settle(question, look.message, look.exists); });
    return true;
}

// Unlike a reset, this does not refuse a locked song; its request carries the read-only guard.
bool LibraryBatchFlows::askCardCheck(const fs::path& set)
{
    const std::optional<BatchSong> song = listedSong(set);
    if (busy() || m_confirmation || !song || !m_services.workers || !m_services.checkCard) return false;
    const std::string voice = m_services.songVoice ? m_services.songVoice(set) : std::string();
    ask({"libraryCardConfirm", dialogs::rewriteCardTitle, dialogs::checkingText, dialogs::rewriteCardButton, false, false},
        [this, song = *song, voice] {
            BatchRequest request;
            request.kind = BatchKind::custom;
            request.title = dialogs::rewritingCardTitle;
            request.songs = {song};
            request.guard = BatchGuard::readOnly;
            // The step gets its voice and stamp by value and works through the ops it is handed,
            // so it does not reach back into this object while it runs. The stamp is taken when
            // the user confirms, the voice when the question is asked.
            request.step = [voice, stamp = m_services.stamp ? m_services.stamp() : std::string()](const BatchSong& each, LibraryCoreOps& ops) {
                BatchSongResult result;
                result.song = each;
                result.card = ops.refreshCard(each.set, voice, stamp);
                // No card back means that it could not be written anew. The song is marked failed,
                // and since one failed song keeps a run from being quiet or complete, finishRun()
                // shows the result.
                if (!result.card) {
                    result.status = BatchSongResult::Status::failed;
                    result.sentence = selvy::cards::cardUnreadableMessage(each.displayName);
                }
                return result;
            };
            m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
            m_services.runner->run(std::move(request));
        });
    runOffMainThread(this, *m_services.workers, [check = m_services.checkCard, set] { return check(set); },
                     [this, question = m_question, name = song->displayName](std::optional<std::vector<selvy::racks::CardMismatch>> rows) {
                         // This must come before answer(false) below, which closes whatever
                         // question is open; a late result would otherwise cancel a different one.
                         if (question != m_question) return;
                         // No rows at all means the card could not be read, so the question gives
                         // way to an alert. An empty list is a valid result and goes on to the
                         // summary.
                         if (!rows) {
                             answer(false);
                             showAlert({"libraryCardCheckAlert", dialogs::cardCheckTitle, selvy::cards::cardUnreadableMessage(name)});
                             return;
                         }
                         settle(question, selvy::cards::cardCheckSummary(name, *rows), true);
                     });
    return true;
}

bool LibraryBatchFlows::askTrash(const fs::path& set)
{
    const std::optional<BatchSong> song = listedSong(set);
    const std::optional<fs::path> root = library().libraryRoot();
    if (busy() || m_confirmation || !song || !root || !m_services.workers) return false;
    // The move does not go through the runner, so m_reading keeps the flows busy until it ends.
    ask({"libraryTrashConfirm", dialogs::trashTitle, dialogs::measuringText, dialogs::trashButton, true, false}, [this, set, root = *root] {
        m_reading = true;
        emit busyChanged(true);
        runOffMainThread(this, *m_services.workers, [set, root] { return librarytrash::moveSongToTrash(set, root); },
                         [this, set](librarytrash::TrashResult result) {
                             m_reading = false;
                             emit busyChanged(busy());
                             if (!result.moved) {
                                 showAlert({"libraryCardCheckAlert", dialogs::cardCheckTitle, result.message});
                                 return;
                             }
                             // The selection and the stored inspection are dropped before the
                             // rescan, so neither goes on pointing at a set that has moved. The
                             // selection is left alone if the user has since picked another song.
                             if (library().selection().selectedSet() == set) library().selection().select(std::nullopt);
                             library().selection().forgetInspection(set);
                             library().rescan();
                         });
    });
    runOffMainThread(this, *m_services.workers,
                     [set, root = *root]() -> std::optional<std::pair<std::string, selvy::cards::FolderFileStats>> {
                         const auto folder = librarytrash::songFolderUnder(set, root);
                         // Without a song folder under the library root there is nothing to
                         // measure; the question then shows the failure message and its confirm
                         // stays disabled.
                         if (!folder) return std::nullopt;
                         return std::make_pair(folder->filename().string(), selvy::cards::folderFileStats(*folder));
                     },
                     [this, question = m_question, name = song->folder.filename().string()](
                         std::optional<std::pair<std::string, selvy::cards::FolderFileStats>> measured) {
                         if (!measured) {
                             settle(question, selvy::cards::trashFailureMessage(name), false);
                             return;
                         }
                         settle(question, selvy::cards::trashSummary(measured->first, measured->second), true);
                     });
    return true;
}

bool LibraryBatchFlows::askLearnVoices()
{
    const std::optional<fs::path> root = library().libraryRoot();
    if (busy() || m_confirmation || !root || library().songs().empty() || !m_services.learn || !m_services.workers) return false;
    const size_t songs = library().songs().size();
    ask({"libraryLearnConfirm", dialogs::learnTitle, dialogs::learnMessage(), dialogs::learnButton(songs), false, true}, [this, root = *root, songs] {
        // Numbers the learning runs, so a report can be told from those of an earlier one: a step
        // sent by run 3 that arrives during run 4 is dropped.
        const uint64_t run = ++m_learnRun;
        m_learning = true;
        // Learning bypasses the runner, so the library has to be marked as working here and
        // released again when the result arrives.
        library().setWorking(true);
        m_progress = BatchProgress{0, songs, {}, dialogs::learningTitle};
        emit progressChanged(m_progress);
        emit busyChanged(true);
        const std::string family = m_services.sounds ? m_services.sounds().guideVoice : std::string();
        // Reports are posted and may be handled after this object is gone. The guarded pointer
        // turns null then, and the posted step checks it before touching a member.
        QPointer<LibraryBatchFlows> self(this);
        auto report = [self, run](const BatchProgress& step) {
            postToThreadOf(self.data(), [self, run, step] {
                // A report that arrives after the end belongs to no run any more.
                if (!self || !self->m_learning || run != self->m_learnRun) return;
                self->m_progress = step;
                self->m_progress->title = dialogs::learningTitle;
                emit self->progressChanged(self->m_progress);
            });
        };
        runOffMainThread(this, *m_services.workers, [learn = m_services.learn, root, family, report] { return learn(root, family, report); },
                         [this](LibraryLearnResult result) {
                             // Cleared first, so reports still waiting are ignored and can't bring
                             // the progress back. The library is released before busyChanged for a
                             // similar reason: busy() reads both.
                             m_learning = false;
                             m_progress.reset();
                             emit progressChanged(m_progress);
                             library().setWorking(false);
                             emit busyChanged(busy());
                             showAlert({"libraryLearnAlert", dialogs::learnReportTitle, selvy::cards::learnReportSentence(result.tally)});
                             library().refreshSelectedSong();
                         });
    });
    return true;
}

// Common end of every runner batch, quiet or not. The run's state is taken down before busyChanged
// is sent, so a listener that starts the next action finds nothing left of this one.
void LibraryBatchFlows::finishRun(const BatchOutcome& outcome)
{
    m_progress.reset();
    emit progressChanged(m_progress);
    SongLibraryModel& songs = library();
    for (const BatchSongResult& result : outcome.results) songs.selection().forgetInspection(result.song.set);
    // The report needs the settings stored at the start, so m_cuesRun is cleared after it is
    // built. Any other kind of run removes an earlier cues report.
    if (outcome.kind == BatchKind::toCues && m_cuesRun)
        m_cuesReport = librarytexts::cuesReport(outcome, m_cuesRun->reportFamily, m_cuesRun->generate);
    else
        m_cuesReport.reset();
    m_cuesRun.reset();
    // A conversion that reached every song applied the settings of the moment to it.
    if (outcome.kind == BatchKind::toCues && !outcome.stopped && m_cuesDirty) {
        m_cuesDirty = false;
        emit syncChanged();
    }
    // Taken and cleared in one step; left in place, it would hide the progress of the next batch.
    const std::optional<QuietRun> quiet = std::exchange(m_quiet, std::nullopt);
    // A run counts as gone through when it was not stopped, has at least one result and all are
    // done. The check for results matters twice: all_of is true for an empty list, and front()
    // below needs an element.
    const bool wentThrough = !outcome.stopped && !outcome.results.empty() &&
                             std::all_of(outcome.results.begin(), outcome.results.end(),
                                         [](const BatchSongResult& result) { return result.status == BatchSongResult::Status::done; });
    const bool quietEnd = quiet && wentThrough;
    if (quietEnd) {
        // The voice is stored here and not when it was chosen, so a failed or stopped rewrite
        // leaves the earlier choice in place, matching the song. Such a run also shows its outcome
        // like any other batch.
        if (quiet->storesVoice && m_services.storeOwnVoice) m_services.storeOwnVoice(quiet->set, quiet->voice);
        const std::string& note = outcome.results.front().sentence;
        if (!note.empty() && m_services.status) m_services.status(note);
    } else {
        m_outcome = outcome;
    }
    if (!quietEnd) emit outcomeChanged();
    emit busyChanged(busy());
    // The pass reads the rewritten songs' cards again; the selected song is read anew.
    songs.refreshSelectedSong();
}

// ---- Cue settings, sync and one-song runs -------------------------------------------------

void LibraryBatchFlows::markCuesSettingsDirty()
{
    // Signals the first change only; further ones stay silent until finishRun() clears the flag.
    if (m_cuesDirty) return;
    m_cuesDirty = true;
    emit syncChanged();
}

bool LibraryBatchFlows::askCuesApply()
{
    if (busy() || m_confirmation) return false;
    const std::vector<LibrarySong> chosen = library().pass().songsWithCues();
    if (chosen.empty()) return false;
    const bool generate = m_services.generateVoice && m_services.generateVoice();
    const std::string voice = m_services.sounds ? m_services.sounds().guideVoice : std::string();
    // Only the songs already on the plug-in are rewritten: the drum-rack songs are not what
    // "Apply" names.
    ask({"libraryCuesConfirm", librarytexts::cuesConversionTitle(chosen.size()),
         librarytexts::cuesConversionMessage(m_countInSections, generate, voice), librarytexts::convertButton(chosen.size()), true, true},
        [this, chosen, generate] {
            startCuesConversion(batchSongs(chosen), generate);
        });
    return true;
}

// Tells whether some song needs work, without building the full lists. Songs with no facts or no
// card yet are passed over, so they don't count as out of step.
bool LibraryBatchFlows::outOfSync() const
{
    const SongLibraryModel& songs = *m_services.library;
    const std::map<std::string, std::string> noClick;
    // Until refreshClickChoice() or makeSongConsistent() has stored a choice, the songs are
    // compared against an empty one.
    const std::map<std::string, std::string>& click = m_click ? m_click->samples : noClick;
    // One song at a time, so the first song out of step ends the check.
    for (const LibrarySong& song : songs.songs()) {
        const selvy::cards::LibraryCardFacts* facts = songs.pass().facts(song.als);
        if (!facts || !facts->card) continue;
        std::vector<librarytexts::ConsistencySong> one(1);
        one.front().song = batchSong(song);
        // The check reads these fields of a card; a whole card (sections, lanes, lyrics) is not
        // copied for each song each time it is asked.
        const selvy::songcard::SongCard& card = *facts->card;
        // A consistency check that starts to read another card field needs that field copied here
        // too; otherwise it would see the default value and this answer would differ from
        // askMakeConsistent().
        selvy::songcard::SongCard& slim = one.front().card.emplace();
        slim.version = card.version;
        slim.liveMajor = card.liveMajor;
        slim.missingMedia = card.missingMedia;
        slim.clickPads = card.clickPads;
        one.front().locatorsUnnamed = facts->locatorsUnnamed;
        one.front().missingCueFiles = facts->missingCueFiles.value_or(0);
        if (!librarytexts::songsWithOutdatedCards(one).empty() || !librarytexts::consistencyIssues(one, click).empty()) return true;
    }
    return false;
}

void LibraryBatchFlows::refreshClickChoice()
{
    if (!m_services.workers || !m_services.clickChoiceReader) return;
    // Requests that come in during a read are folded into one: three calls while it runs lead to a
    // single further read, which picks up the latest choice.
    if (m_clickReading) {
        m_clickAgain = true;
        return;
    }
    m_clickReading = true;
    runOffMainThread(this, *m_services.workers, [reader = m_services.clickChoiceReader()] { return reader ? reader() : LibraryClickChoice{}; },
                     [this](LibraryClickChoice choice) {
                         m_clickReading = false;
                         m_click = std::move(choice);
                         emit syncChanged();
                         // The flag is cleared before the new read starts, so one request causes
                         // one repeat and not an endless chain.
                         if (std::exchange(m_clickAgain, false)) refreshClickChoice();
                     });
}

std::vector<songops::GuideFamilyEntry> LibraryBatchFlows::guideFamilyEntries(const fs::path& set) const
{
    const std::string fallback = m_services.sounds ? m_services.sounds().guideVoice : std::string();
    return songops::guideFamilyEntries(fallback, m_services.voices ? m_services.voices() : std::vector<std::string>{},
                                       m_services.ownVoice ? m_services.ownVoice(set) : std::nullopt);
}

// No voice given means that the song follows the library's guide voice again. Returns true when
// the choice was stored or a run has started; in the second case the choice is stored by
// finishRun().
bool LibraryBatchFlows::chooseGuideFamily(const fs::path& set, std::optional<std::string> voice)
{
    const std::optional<BatchSong> song = listedSong(set);
    if (busy() || m_confirmation || !song || library().pass().isLocked(set)) return false;
    const selvy::SoundLibrary sounds = m_services.sounds ? m_services.sounds() : selvy::SoundLibrary{};
    const std::optional<std::string> own = m_services.ownVoice ? m_services.ownVoice(set) : std::nullopt;
    songops::VoiceChange change;
    // The old voice is what the song speaks now: its own if it has one, else the library's. With
    // own voice A, library voice B and no voice given, the change goes from A to B and the stored
    // choice is cleared.
    change.oldVoice = own && !own->empty() ? *own : sounds.guideVoice;
    change.newVoice = voice ? *voice : sounds.guideVoice;
    change.guidePack = sounds.packURL();
    if (voice && voice->empty()) voice.reset();
    if (change.newVoice.empty()) {
        // No voice to speak in: only the choice changes.
        if (m_services.storeOwnVoice) m_services.storeOwnVoice(set, voice);
        return true;
    }
    BatchRequest request = songops::voiceChangeRequest(*song, change);
    if (!change.guidePack) {
        // The User Library's guide samples stand in; finding them reads the disk, so the worker does.
        request.step = [change, find = m_services.findUserLibrary](const BatchSong& target, LibraryCoreOps& ops) {
            songops::VoiceChange found = change;
            if (find) found.userLibrary = find();
            return songops::voiceChangeRequest(target, found).step(target, ops);
        };
    }
    m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
    // Set before the run starts, because progress and the end of the run both look at it. If the
    // runner refuses, it is taken back, or the next batch would be treated as quiet.
    m_quiet = QuietRun{set, true, voice};
    if (m_services.runner->run(std::move(request))) return true;
    m_quiet.reset();
    return false;
}

// Starts without a question. True means that the template is being read; the run itself can still
// be dropped in the callback.
bool LibraryBatchFlows::makeSongConsistent(const fs::path& set)
{
    const std::optional<BatchSong> song = listedSong(set);
    if (busy() || m_confirmation || !song || library().pass().isLocked(set) || !m_services.workers) return false;
    // The template's pads tell which pads play sixteenths; reading them opens the template.
    auto reader = m_services.clickChoiceReader ? m_services.clickChoiceReader() : std::function<LibraryClickChoice()>();
    m_reading = true;
    emit busyChanged(true);
    runOffMainThread(this, *m_services.workers, [reader] { return reader ? reader() : LibraryClickChoice{}; },
                     [this, song = *song](LibraryClickChoice click) {
                         m_reading = false;
                         emit busyChanged(busy());
                         // The song was looked up before the read, so it must still be listed now,
                         // and nothing else may have started or been asked.
                         if (busy() || m_confirmation || !library().song(song.set)) return;
                         ConsistentInputs inputs = consistentInputs(m_services.sounds ? m_services.sounds() : selvy::SoundLibrary{}, click.pads,
                                                                    m_services.stamp ? m_services.stamp() : std::string());
                         if (m_services.songVoice) inputs.voice = m_services.songVoice(song.set);
                         // Comes after the pads were used above, since the move empties the local
                         // choice. Keeping it lets outOfSync() compare with the same samples.
                         m_click = std::move(click);
                         m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
                         // The false says that there is no voice to store at the end; the song's
                         // own choice stays untouched.
                         m_quiet = QuietRun{song.set, false, std::nullopt};
                         if (!m_services.runner->run(songops::rematchRequest(song, std::move(inputs)))) m_quiet.reset();
                     });
    return true;
}

}  // namespace kestrova
