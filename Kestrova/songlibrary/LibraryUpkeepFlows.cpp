/*
 * Launches the library's maintenance runs, refusing to start one while the flows are busy or
 * another question is open. Disk reads go to a worker through `runOffMainThread`, and their
 * results are handled back in this object. Make consistent reads the click choice first and asks
 * afterwards, so it checks again that nothing else has started; reset, card check and trash put
 * their question up at once and fill it in by its number when the worker answers. The sync check
 * works from memory only, comparing the library's facts with the last click choice kept in
 * `m_click`.
 */
#include "songlibrary/LibraryUpkeepFlows.h"

#include "cards/LibraryValues.h"
#include "songlibrary/LibraryBatchFlows.h"
#include "batch/LibraryDialogTexts.h"
#include "batch/LibrarySongOps.h"
#include "batch/LibraryTrash.h"
#include "songlibrary/SongLibraryModel.h"
#include "common/OffMainThread.h"
#include "packs/SoundLibrary.h"

#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <system_error>
#include <utility>

namespace kestrova {

namespace fs = std::filesystem;
namespace dialogs = librarydialogs;

namespace {

/// What the reset dialog says of a set's backup, read from disk.
struct BackupLook {
    // Stays false unless a regular file is found; `askReset` hands it to `settle` with the
    // message.
    bool exists = false;
    std::string message;
};

// Runs on a worker and uses the error-code forms of the file calls, so a backup that vanishes or
// cannot be read gives a shorter message instead of an exception.
BackupLook lookAtBackup(const fs::path& set)
{
    // Appends to the whole file name instead of replacing the extension: "Song.als" is looked up
    // as "Song.als.bak", not "Song.bak".
    fs::path backup = set;
    backup += ".bak";
    std::error_code error;
    BackupLook look;
    // A folder of that name, or a path that cannot be examined, counts as no backup too.
    if (!fs::is_regular_file(backup, error)) {
        look.message = dialogs::noBackupMessage;
        return look;
    }
    look.exists = true;
    // Date and size are each optional. A successful call clears `error`, so a date that could not
    // be read does not cost the size as well.
    std::optional<std::chrono::system_clock::time_point> saved;
    const auto written = fs::last_write_time(backup, error);
    // File times count on their own clock, so the time is moved to the system clock and cut to its
    // tick before it becomes text.
    if (!error) saved = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written));
    std::optional<int64_t> bytes;
    const auto size = fs::file_size(backup, error);
    if (!error) bytes = static_cast<int64_t>(size);
    look.message = dialogs::resetBackupMessage(backup.filename().string(), dialogs::backupDateText(saved), dialogs::backupSizeText(bytes));
    return look;
}

// The stamp of a run, or an empty string when the services offer none.
std::string stampNow(const LibraryBatchFlows::Services& services)
{
    return services.stamp ? services.stamp() : std::string();
}

}  // namespace

LibraryUpkeepFlows::LibraryUpkeepFlows(LibraryBatchFlows& flows) : m_flows(flows) {}

LibraryUpkeepFlows::~LibraryUpkeepFlows() = default;

// Stores the flag before the flows tell of it, so whoever asks `reading()` in answer gets the new
// value.
void LibraryUpkeepFlows::setReading(bool on)
{
    m_reading = on;
    m_flows.tellBusy();
}

// Joins each listed song with what the library's pass knows of it. A song without facts still gets
// an entry, holding just its song and title, so the size of the result is the number of listed
// songs.
std::vector<librarytexts::ConsistencySong> LibraryUpkeepFlows::consistencySongs() const
{
    std::vector<librarytexts::ConsistencySong> out;
    const SongLibraryModel& songs = m_flows.library();
    for (const LibrarySong& song : songs.songs()) {
        librarytexts::ConsistencySong entry;
        entry.song = batchSong(song);
        entry.title = song.title;
        if (const selvy::cards::LibraryCardFacts* facts = songs.pass().facts(song.als)) {
            entry.card = facts->card;
            entry.locatorsUnnamed = facts->locatorsUnnamed;
            // Cue files not counted yet are taken as none missing.
            entry.missingCueFiles = facts->missingCueFiles.value_or(0);
            entry.setProblem = facts->setProblem;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Reads, then asks, then builds the run, each from a fresh look at the library. True means the
// read has started; the question follows later, and is dropped if another run or question got in
// first.
bool LibraryUpkeepFlows::askMakeConsistent()
{
    const LibraryBatchFlows::Services& services = m_flows.services();
    if (m_flows.busy() || m_flows.confirmation() || !services.workers) return false;
    // The factory is called here, on the calling thread; only the function it returns goes to the
    // worker. With no factory, or an empty function from it, the click choice is empty.
    auto reader = services.clickChoiceReader ? services.clickChoiceReader() : std::function<LibraryClickChoice()>();
    setReading(true);
    runOffMainThread(this, *services.workers, [reader] { return reader ? reader() : LibraryClickChoice{}; }, [this](LibraryClickChoice click) {
        setReading(false);
        // The window stayed usable during the read, so what was checked at the start may no longer
        // hold. The reading flag is already off by now, so leaving here does not leave it on.
        if (m_flows.busy() || m_flows.confirmation()) return;
        const auto songs = consistencySongs();
        const auto issues = librarytexts::consistencyIssues(songs, click.samples);
        const auto outdated = librarytexts::songsWithOutdatedCards(songs);
        const std::string voice = m_flows.sounds().guideVoice;
        m_flows.ask({"libraryConsistentConfirm", librarytexts::makeConsistentTitle(issues.size()),
                     librarytexts::makeConsistentMessage(issues, librarytexts::outdatedCardNames(songs), voice, songs.size()),
                     librarytexts::makeConsistentButton(issues.size(), outdated.size(), songs.size()), false, true},
                    [this, click] {
                        // The lists are made again from what the library knows now.
                        auto lists = librarytexts::makeConsistentLists(consistencySongs(), click.samples);
                        // The first list holds the songs to rematch, the second those that only
                        // need their card rewritten.
                        ConsistentRun run;
                        run.rematch = std::move(lists.first);
                        run.cardOnly = std::move(lists.second);
                        // Both can be empty although the question named songs, when the library's
                        // facts changed while it was open.
                        if (run.rematch.empty() && run.cardOnly.empty()) return;
                        run.inputs = consistentInputs(m_flows.sounds(), click.pads, stampNow(m_flows.services()));
                        // Voices are looked up for the songs of both lists and keyed by set path,
                        // so the run carries each song's voice with it.
                        if (const auto& songVoice = m_flows.services().songVoice) {
                            for (const auto* list : {&run.rematch, &run.cardOnly})
                                for (const BatchSong& song : *list) run.voices[song.set] = songVoice(song.set);
                        }
                        m_flows.runnerForLibrary().makeConsistent(std::move(run));
                    });
    });
    return true;
}

// Asks no question: once the click choice is read, the rematch of this one song starts. True means
// only that the read has begun.
bool LibraryUpkeepFlows::makeSongConsistent(const fs::path& set)
{
    const std::optional<BatchSong> song = m_flows.listedSong(set);
    const LibraryBatchFlows::Services& services = m_flows.services();
    if (m_flows.busy() || m_flows.confirmation() || !song || m_flows.library().pass().isLocked(set) || !services.workers) return false;
    // The template's pads tell which pads play sixteenths; reading them opens the template.
    auto reader = services.clickChoiceReader ? services.clickChoiceReader() : std::function<LibraryClickChoice()>();
    setReading(true);
    runOffMainThread(this, *services.workers, [reader] { return reader ? reader() : LibraryClickChoice{}; },
                     [this, song = *song](LibraryClickChoice click) {
                         setReading(false);
                         // The song may have left the list during the read; it is then left alone.
                         if (m_flows.busy() || m_flows.confirmation() || !m_flows.library().song(song.set)) return;
                         ConsistentInputs inputs = consistentInputs(m_flows.sounds(), click.pads, stampNow(m_flows.services()));
                         if (const auto& songVoice = m_flows.services().songVoice) inputs.voice = songVoice(song.set);
                         // Kept for `outOfSync`, so the check compares with the same choice the
                         // song is being matched to. It must stay below the building of `inputs`,
                         // which still reads `click.pads`.
                         m_click = std::move(click);
                         m_flows.runQuietly(songops::rematchRequest(song, std::move(inputs)));
                     });
    return true;
}

// Before a click choice has been read, songs are compared with an empty one. Songs without facts
// or without a card are passed over, so they do not make the library count as out of step.
bool LibraryUpkeepFlows::outOfSync() const
{
    const SongLibraryModel& songs = m_flows.library();
    // A named empty map, so that `click` can refer to either map without copying; it has to live
    // as long as `click` does.
    const std::map<std::string, std::string> noClick;
    const std::map<std::string, std::string>& click = m_click ? m_click->samples : noClick;
    // One song at a time, so the first song out of step ends the check.
    for (const LibrarySong& song : songs.songs()) {
        const selvy::cards::LibraryCardFacts* facts = songs.pass().facts(song.als);
        if (!facts || !facts->card) continue;
        // The two checks take a list, so each song is handed over as a list of one.
        std::vector<librarytexts::ConsistencySong> one(1);
        one.front().song = batchSong(song);
        // The check reads these fields of a card; a whole card (sections, lanes, lyrics) is not
        // copied for each song each time it is asked.
        const selvy::songcard::SongCard& card = *facts->card;
        // Starts from an empty card and copies four fields. If the checks come to read another
        // field of the card, it has to be copied here too, or they will see its default.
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

// Runs one read at a time and folds requests that come meanwhile into a single further read: three
// calls during one read lead to one more, not three. That last read starts after all of them, so
// it sees what they were made for.
void LibraryUpkeepFlows::refreshClickChoice()
{
    const LibraryBatchFlows::Services& services = m_flows.services();
    if (!services.workers || !services.clickChoiceReader) return;
    if (m_clickReading) {
        m_clickAgain = true;
        return;
    }
    m_clickReading = true;
    // The reader is made now, while the capture is built, and then called on the worker.
    runOffMainThread(this, *services.workers, [reader = services.clickChoiceReader()] { return reader ? reader() : LibraryClickChoice{}; },
                     [this](LibraryClickChoice choice) {
                         m_clickReading = false;
                         m_click = std::move(choice);
                         emit clickChoiceChanged();
                         // The flag is cleared before the call, and `m_clickReading` is already
                         // false, so the call starts a new read instead of just marking itself as
                         // waiting.
                         if (std::exchange(m_clickAgain, false)) refreshClickChoice();
                     });
}

// The songs are copied when the question is asked and the run uses that copy, so it restores
// exactly as many songs as the button counts. Needs no worker beforehand, as no backup is looked
// at here.
bool LibraryUpkeepFlows::askRestoreAll()
{
    const std::vector<LibrarySong>& listed = m_flows.library().songs();
    if (m_flows.busy() || m_flows.confirmation() || listed.empty()) return false;
    std::vector<BatchSong> songs;
    songs.reserve(listed.size());
    for (const LibrarySong& song : listed) songs.push_back(batchSong(song));
    m_flows.ask({"libraryRestoreConfirm", dialogs::restoreAllTitle, librarytexts::restoreAllMessage(), librarytexts::restoreButton(songs.size()),
                 true, true},
                [this, songs] { m_flows.runnerForLibrary().restore(songs); });
    return true;
}

// The question goes up with a checking text while a worker looks for the backup; the look then
// settles it with the date and size, or with the message that there is none.
bool LibraryUpkeepFlows::askReset(const fs::path& set)
{
    const std::optional<BatchSong> song = m_flows.listedSong(set);
    const LibraryBatchFlows::Services& services = m_flows.services();
    if (m_flows.busy() || m_flows.confirmation() || !song || m_flows.library().pass().isLocked(set) || !services.workers) return false;
    // The number ties the worker's late answer to this question and not to one asked after it.
    const uint64_t question =
        m_flows.ask({"libraryResetConfirm", librarytexts::resetDialogTitle(song->displayName), dialogs::checkingText, dialogs::resetButton, true, false},
                    [this, song = *song] { m_flows.runnerForLibrary().restore({song}); });
    runOffMainThread(this, *services.workers, [set] { return lookAtBackup(set); },
                     [this, question](BackupLook look) { m_flows.settle(question, look.message, look.exists); });
    return true;
}

// The question opens with a checking text and is settled with the summary of the check; only a yes
// rewrites the card.
bool LibraryUpkeepFlows::askCardCheck(const fs::path& set)
{
    const std::optional<BatchSong> song = m_flows.listedSong(set);
    const LibraryBatchFlows::Services& services = m_flows.services();
    if (m_flows.busy() || m_flows.confirmation() || !song || !services.workers || !services.checkCard) return false;
    // The voice is fixed when the question is asked, while the stamp is taken when it is answered.
    const std::string voice = services.songVoice ? services.songVoice(set) : std::string();
    const uint64_t question =
        m_flows.ask({"libraryCardConfirm", dialogs::rewriteCardTitle, dialogs::checkingText, dialogs::rewriteCardButton, false, false},
                    [this, song = *song, voice] {
                        BatchRequest request;
                        request.kind = BatchKind::custom;
                        request.title = dialogs::rewritingCardTitle;
                        request.songs = {song};
                        // The step reaches the set only through `refreshCard`.
                        request.guard = BatchGuard::readOnly;
                        request.step = [voice, stamp = stampNow(m_flows.services())](const BatchSong& each, LibraryCoreOps& ops) {
                            BatchSongResult result;
                            result.song = each;
                            result.card = ops.refreshCard(each.set, voice, stamp);
                            // No card back marks the song as failed, with a sentence naming it for
                            // the results.
                            if (!result.card) {
                                result.status = BatchSongResult::Status::failed;
                                result.sentence = selvy::cards::cardUnreadableMessage(each.displayName);
                            }
                            return result;
                        };
                        m_flows.runnerForLibrary().run(std::move(request));
                    });
    runOffMainThread(this, *services.workers, [check = services.checkCard, set] { return check(set); },
                     [this, question, name = song->displayName](std::optional<std::vector<selvy::racks::CardMismatch>> rows) {
                         // `answer` takes no question number, so without this check a late result
                         // could decline a different question.
                         if (!m_flows.pending(question)) return;
                         // No value means the card could not be checked, so the question is
                         // declined and an alert takes its place. An empty list is a finished
                         // check and goes on to the summary.
                         if (!rows) {
                             m_flows.answer(false);
                             m_flows.showAlert({"libraryCardCheckAlert", dialogs::cardCheckTitle, selvy::cards::cardUnreadableMessage(name)});
                             return;
                         }
                         m_flows.settle(question, selvy::cards::cardCheckSummary(name, *rows), true);
                     });
    return true;
}

// Uses a worker twice: first to measure the folder for the question, then, after a yes, to move
// it. The paths are copied into both jobs, so neither depends on the song still being listed.
bool LibraryUpkeepFlows::askTrash(const fs::path& set)
{
    const std::optional<BatchSong> song = m_flows.listedSong(set);
    // A song loaded with "+" may lie outside the library folder: its own folder goes.
    const fs::path root = m_flows.library().libraryRoot().value_or(fs::path());
    const LibraryBatchFlows::Services& services = m_flows.services();
    if (m_flows.busy() || m_flows.confirmation() || !song || !services.workers) return false;
    const fs::path songFolder = song->folder;
    const uint64_t question =
        m_flows.ask({"libraryTrashConfirm", dialogs::trashTitle, dialogs::measuringText, dialogs::trashButton, true, false}, [this, set, root, songFolder] {
            // Stays on for the whole move and goes off before its result is looked at, whether it
            // worked or not.
            setReading(true);
            runOffMainThread(this, *m_flows.services().workers, [set, root, songFolder] { return librarytrash::moveSongToTrash(set, root, songFolder); },
                             [this, set](librarytrash::TrashResult result) {
                                 setReading(false);
                                 // Nothing moved: the song stays in the list and the alert gives
                                 // the reason.
                                 if (!result.moved) {
                                     m_flows.showAlert({"libraryCardCheckAlert", dialogs::cardCheckTitle, result.message});
                                     return;
                                 }
                                 // The song leaves the list and its caches now; the rescan
                                 // of a large library lands well after.
                                 SongLibraryModel& library = m_flows.library();
                                 library.forgetSong(set);
                                 library.rescan();
                             });
        });
    runOffMainThread(this, *services.workers,
                     [set, root, songFolder]() -> std::optional<std::pair<std::string, selvy::cards::FolderFileStats>> {
                         const auto folder = librarytrash::trashableSongFolder(set, songFolder, root);
                         // No folder that may be moved for this set: the question is then settled
                         // with the failure message instead of a size.
                         if (!folder) return std::nullopt;
                         // The name shown comes from the folder that was actually measured.
                         return std::make_pair(folder->filename().string(), selvy::cards::folderFileStats(*folder));
                     },
                     [this, question, name = song->folder.filename().string()](
                         std::optional<std::pair<std::string, selvy::cards::FolderFileStats>> measured) {
                         if (!measured) {
                             m_flows.settle(question, selvy::cards::trashFailureMessage(name), false);
                             return;
                         }
                         m_flows.settle(question, selvy::cards::trashSummary(measured->first, measured->second), true);
                     });
    return true;
}

}  // namespace kestrova
