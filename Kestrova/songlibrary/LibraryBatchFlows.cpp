/*
 * Takes a batch operation from its question to its result. ask() stores a question with the action
 * it guards, settle() fills in text found out later, and answer() runs the action if it was
 * confirmed, enabled and nothing is busy. The runner then reports back through signals: progress
 * goes to showProgress(), and the end of a run goes to finishRun(), which either leaves an outcome
 * to show or, for a one-song run that went through, only a note. The question number and m_quiet
 * tie late replies and runner signals to the request they belong to.
 */
#include "songlibrary/LibraryBatchFlows.h"

#include "songlibrary/SongLibraryModel.h"
#include "packs/SoundLibrary.h"

#include <algorithm>
#include <utility>

namespace kestrova {

namespace fs = std::filesystem;

LibraryBatchFlows::LibraryBatchFlows(Services services, QObject* parent) : QObject(parent), m_services(std::move(services))
{
    // Made before the connections below, because those handlers call busy(), which dereferences
    // m_voices and m_upkeep.
    m_guideKind = std::make_unique<LibraryGuideKindFlows>(*this);
    m_upkeep = std::make_unique<LibraryUpkeepFlows>(*this);
    m_voices = std::make_unique<LibraryVoiceFlows>(*this);
    // The library marks itself working while its runner runs; the flows only say they are busy.
    LibraryBatchRunner* runner = m_services.runner;
    connect(runner, &LibraryBatchRunner::workingChanged, this, [this] { emit busyChanged(busy()); });
    connect(runner, &LibraryBatchRunner::progressed, this, [this](const BatchProgress& progress) {
        // A one-song run shows its work on the song's own row, not over the library.
        if (m_quiet) return;
        showProgress(progress);
    });
    connect(runner, &LibraryBatchRunner::finished, this, &LibraryBatchFlows::finishRun);
    connect(m_services.library, &SongLibraryModel::workingChanged, this, [this] { emit busyChanged(busy()); });
    connect(&m_services.library->pass(), &LibraryCardPass::refreshingChanged, this, [this] { emit busyChanged(busy()); });
}

LibraryBatchFlows::~LibraryBatchFlows() = default;

bool LibraryBatchFlows::busy() const
{
    return m_services.runner->working() || m_services.library->working() || m_services.library->pass().refreshing() || m_voices->learning() ||
           m_upkeep->reading();
}

void LibraryBatchFlows::tellBusy()
{
    emit busyChanged(busy());
}

uint64_t LibraryBatchFlows::ask(LibraryConfirmation confirmation, std::function<void()> onConfirm)
{
    // The new number cuts off the question being replaced: if question 4 gives way to 5, a late
    // settle(4, …) no longer matches and cannot put its text into the wrong dialog.
    ++m_question;
    m_confirmation = std::move(confirmation);
    m_onConfirm = std::move(onConfirm);
    emit confirmationChanged(m_confirmation);
    return m_question;
}

void LibraryBatchFlows::settle(uint64_t question, const std::string& message, bool confirmEnabled)
{
    if (question != m_question || !m_confirmation) return;
    m_confirmation->message = message;
    m_confirmation->confirmEnabled = confirmEnabled;
    emit confirmationChanged(m_confirmation);
}

void LibraryBatchFlows::answer(bool confirmed)
{
    if (!m_confirmation) return;
    // Everything is taken out of the members before the action runs. An action that asks a
    // follow-up question would otherwise have it wiped by the reset.
    const bool enabled = m_confirmation->confirmEnabled;
    std::function<void()> onConfirm = std::move(m_onConfirm);
    m_onConfirm = {};
    m_confirmation.reset();
    ++m_question;
    emit confirmationChanged(m_confirmation);
    // Busy is tested now and not only when asking, since work may have begun while the dialog was
    // open; the question is closed either way.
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

void LibraryBatchFlows::showProgress(std::optional<BatchProgress> progress)
{
    m_progress = std::move(progress);
    emit progressChanged(m_progress);
}

void LibraryBatchFlows::dismissResults()
{
    if (!m_outcome && !m_cuesReport) return;
    m_outcome.reset();
    m_cuesReport.reset();
    emit outcomeChanged();
}

void LibraryBatchFlows::dismissNote()
{
    if (m_note.empty()) return;
    m_note.clear();
    emit noteChanged(m_note);
}

LibraryBatchRunner& LibraryBatchFlows::runnerForLibrary()
{
    // Set before each run, so the runner follows the library's present root; with no root it is
    // given an empty path.
    m_services.runner->setLibraryRoot(library().libraryRoot().value_or(fs::path()));
    return *m_services.runner;
}

bool LibraryBatchFlows::runQuietly(BatchRequest request, std::function<void()> wentThrough)
{
    LibraryBatchRunner& runner = runnerForLibrary();
    // Set before run(), so a signal sent from within that call already counts as quiet. An empty
    // function still fills the optional, so a run without a callback is quiet too.
    m_quiet = std::move(wentThrough);
    if (runner.run(std::move(request))) return true;
    m_quiet.reset();
    return false;
}

std::optional<BatchSong> LibraryBatchFlows::listedSong(const fs::path& set) const
{
    const LibrarySong* song = m_services.library->song(set);
    if (!song) return std::nullopt;
    return batchSong(*song);
}

selvy::SoundLibrary LibraryBatchFlows::sounds() const
{
    return m_services.sounds ? m_services.sounds() : selvy::SoundLibrary{};
}

void LibraryBatchFlows::finishRun(const BatchOutcome& outcome)
{
    showProgress(std::nullopt);
    SongLibraryModel& songs = library();
    // Asked after every run, which also replaces a report left by an earlier one.
    m_cuesReport = m_guideKind->finishRun(outcome);
    // Emptied before the callback is called, so a callback that starts another quiet run keeps its
    // own entry.
    const std::optional<std::function<void()>> quiet = std::exchange(m_quiet, std::nullopt);
    // The test for empty results is needed: all_of is true for an empty range, and front() below
    // requires a result.
    const bool wentThrough = !outcome.stopped && !outcome.results.empty() &&
                             std::all_of(outcome.results.begin(), outcome.results.end(),
                                         [](const BatchSongResult& result) { return result.status == BatchSongResult::Status::done; });
    const bool quietEnd = quiet && wentThrough;
    if (quietEnd) {
        if (*quiet) (*quiet)();
        const std::string& note = outcome.results.front().sentence;
        if (!note.empty()) {
            // Said where the run was started, and in the window's status as before.
            m_note = note;
            emit noteChanged(m_note);
            if (m_services.status) m_services.status(note);
        }
    } else {
        m_outcome = outcome;
    }
    if (!quietEnd) emit outcomeChanged();
    emit busyChanged(busy());
    // The pass reads the rewritten songs' cards again; the selected song is read anew.
    songs.refreshSelectedSong();
}

}  // namespace kestrova
