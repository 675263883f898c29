/*
 * Runs batches of songs one after another on a one-thread pool and hands progress and results to
 * the runner's own thread. Each launcher packs its songs into a Run, pairing every song with a
 * step and a flag that says whether the usual checks and backup come first, and passes it to
 * launch, which refuses an empty run or a second one while the first works. On the worker,
 * runLibraryBatchStep turns exceptions into results, so one song's failure does not end the run.
 * The runner and its worker share the stop flag, and posted calls carry a run number to recognise
 * their own run.
 */
#include "model/LibraryBatchRunner.h"

#include "cards/LibraryValues.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "packs/SoundLibrary.h"
#include "songbuild/TemplateAssets.h"
#include "model/detail/OffMainThread.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

std::string quoted(const BatchSong& song)
{
    return "\u201C" + song.displayName + "\u201D";
}

BatchSongResult skipped(const BatchSong& song, std::string sentence)
{
    BatchSongResult result;
    result.song = song;
    result.status = BatchSongResult::Status::skipped;
    result.sentence = std::move(sentence);
    return result;
}

BatchSongResult failed(const BatchSong& song, std::string sentence)
{
    BatchSongResult result;
    result.song = song;
    result.status = BatchSongResult::Status::failed;
    result.sentence = std::move(sentence);
    return result;
}

// Makes the path absolute and follows symlinks in the part that exists, so two spellings of one
// folder compare equal. If that fails, the path is only normalised as text, and a relative one
// stays relative.
fs::path resolved(const fs::path& path)
{
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return path.lexically_normal();
    return out;
}

}  // namespace

// Guards every rewrite by where the song lies. With the root /L, the folder /L/Song passes with
// the set /L/Song/a.als or /L/Song/Project/a.als; /L/Song/Project/Old/a.als is too deep, and the
// folder /L/Group/Song is no direct child of the root.
bool isRewritableLibrarySong(const fs::path& root, const BatchSong& song)
{
    if (root.empty() || song.folder.empty() || song.set.empty()) return false;
    const fs::path folder = resolved(song.folder);
    // The parent of a file system root is that root itself, so without the filename test a library
    // at "/" would accept "/" as one of its song folders.
    if (folder.parent_path() != resolved(root) || folder.filename().empty()) return false;
    // The set lies in the song folder, or in a project folder inside it.
    const fs::path setFolder = resolved(song.set).parent_path();
    return setFolder == folder || setFolder.parent_path() == folder;
}

BatchSong batchSong(const selvy::LibraryScanner::FinishedSong& song)
{
    return {song.folder, song.als, song.displayName};
}

// With generate on, the lanes get neither a guide pack nor a family, but reportFamily still
// carries the chosen guide voice. Count-in sections work in reverse: turning them on switches the
// callouts off.
CuesConversion cuesConversion(const selvy::SoundLibrary& sounds, bool generate, bool countInSections, bool loopGuide,
                              bool jumpGuide)
{
    CuesConversion out;
    out.lanes.templateSet = selvy::MultiTracksImporter::tracksTemplateURL();
    if (!generate) {
        out.lanes.guidePack = sounds.packURL();
        if (!sounds.guideVoice.empty()) out.lanes.family = sounds.guideVoice;
    }
    out.lanes.calloutsOff = countInSections;
    out.lanes.loopLane = loopGuide;
    out.lanes.jumpLane = jumpGuide;
    out.reportFamily = sounds.guideVoice;
    out.generate = generate;
    return out;
}

DrumRackConversion drumRackConversion(const selvy::SoundLibrary& sounds, bool loopGuide)
{
    DrumRackConversion out;
    out.lanes.templateSet = selvy::MultiTracksImporter::tracksTemplateURL();
    out.lanes.guidePack = sounds.packURL();
    if (!sounds.guideVoice.empty()) out.lanes.family = sounds.guideVoice;
    out.lanes.padOrder = sounds.guidePadOrder;
    out.lanes.loopLane = loopGuide;
    return out;
}

ConsistentInputs consistentInputs(const selvy::SoundLibrary& sounds, const std::vector<std::string>& templateClickPads,
                                  std::string updated)
{
    ConsistentInputs out;
    out.voice = sounds.guideVoice;
    out.guidePadOrder = sounds.guidePadOrder;
    out.clickPadFamilies = sounds.clickPadFamilies;
    out.clickPitches = sounds.clickPitches;
    // The key is upper-cased while the test sees the pad as the template spells it. Pads that
    // differ only in case share one entry, and the last one wins.
    for (const std::string& pad : templateClickPads) out.sixteenthPads[selvy::Text::upper(pad)] = selvy::songbuild::isSixteenthPad(pad);
    out.guidePack = sounds.packURL();
    out.updated = std::move(updated);
    return out;
}

// The work list of one run. Nothing changes it once launch has handed it to the worker, so the
// worker reads it without a lock.
struct LibraryBatchRunner::Run {
    struct Item {
        BatchSong song;
        // True makes runLibraryBatchStep check the folder, check the Live version and make a
        // backup before the step; false goes straight to the step, which then has to do any checks
        // itself.
        bool rewrites = true;
        std::function<BatchSongResult(const BatchSong&, LibraryCoreOps&)> step;
    };
    BatchKind kind = BatchKind::custom;
    std::string title;
    std::vector<Item> items;
};

LibraryBatchRunner::LibraryBatchRunner(fs::path libraryRoot, std::shared_ptr<LibraryCoreOps> ops, QObject* parent)
    : QObject(parent),
      m_root(std::move(libraryRoot)),
      m_ops(std::move(ops)),
      m_pool(std::make_unique<QThreadPool>()),
      m_stop(std::make_shared<std::atomic<bool>>(false))
{
    // One worker: songs go one after another, and two runs never touch a set at once.
    m_pool->setMaxThreadCount(1);
}

// Raises the stop flag, then blocks until the song in hand is finished. Posted calls delivered
// later find the QPointer empty and do nothing.
LibraryBatchRunner::~LibraryBatchRunner()
{
    m_stop->store(true);
    m_pool->waitForDone();
}

void LibraryBatchRunner::stop()
{
    // The worker reads the flag only between songs, so the current song still runs to its end. The
    // runner counts as working until the run's last posted call arrives.
    if (m_working) m_stop->store(true);
}

// Waits for the worker thread only. Calls it posted may still be queued afterwards, so the runner
// can still count as working and finished may not have been emitted yet.
void LibraryBatchRunner::waitForWorker()
{
    m_pool->waitForDone();
}

// The order protects the set: the step runs only after the folder and version checks have passed
// and a backup exists. An unreadable version gives a failed result, a missing backup a skipped
// one, and in both cases the step never runs.
BatchSongResult runLibraryBatchStep(const fs::path& root, const BatchSong& song, bool rewrites,
                                    const std::function<BatchSongResult(const BatchSong&, LibraryCoreOps&)>& step,
                                    LibraryCoreOps& ops)
{
    if (rewrites) {
        if (!isRewritableLibrarySong(root, song))
            return skipped(song, quoted(song) + " is not a song folder of the library, so it was left alone.");
        int64_t major = 0;
        try {
            major = ops.savedByLiveMajor(song.set);
        } catch (const std::exception& error) {
            return failed(song, quoted(song) + ": " + error.what());
        }
        if (selvy::cards::isLockedLiveMajor(major))
            return skipped(song, quoted(song) + " was saved by Live " + std::to_string(major) + ", so it was left alone.");
        try {
            ops.backUp(song.set);
        } catch (const std::exception& error) {
            return skipped(song, quoted(song) + " was left alone: no backup could be made. " + error.what());
        }
    }
    try {
        BatchSongResult result = step(song, ops);
        // Steps may return a result without its song, as the conversions do, so it is filled in
        // here for all of them.
        result.song = song;
        return result;
    } catch (const std::exception& error) {
        return failed(song, quoted(song) + ": " + error.what());
    }
}

bool LibraryBatchRunner::launch(std::shared_ptr<Run> run)
{
    if (m_working || run->items.empty()) return false;
    m_working = true;
    // Clears a stop left over from the previous run. That run's worker no longer reads the flag,
    // because m_working drops only in the last call it posts.
    m_stop->store(false);
    const uint64_t number = ++m_runNumber;
    // Emitted before the worker starts, so listeners hear of the run before its first progress.
    emit workingChanged(true);

    QPointer<LibraryBatchRunner> self(this);
    const fs::path root = m_root;
    std::shared_ptr<LibraryCoreOps> ops = m_ops;
    std::shared_ptr<std::atomic<bool>> stopFlag = m_stop;
    // Everything the worker posts goes through one queue to this object's thread, so the
    // progress of a song, its result and the run's end arrive in that order, and the end last.
    auto post = [self](auto call) {
        // The destructor waits for the worker, so the object still exists when this runs on it.
        // The posted call tests the pointer again because it may be delivered later.
        if (self) postToThreadOf(self.data(), std::move(call));
    };
    m_pool->start([self, number, root, ops, stopFlag, run, post] {
        BatchOutcome outcome;
        outcome.kind = run->kind;
        outcome.title = run->title;
        const size_t total = run->items.size();
        for (size_t i = 0; i < total; ++i) {
            const Run::Item& item = run->items[i];
            if (stopFlag->load()) {
                outcome.stopped = true;
                // With five songs and a stop during the second, the results hold two songs and
                // this list the last three. A stop during the last song leaves stopped false,
                // since the flag is not read again.
                for (size_t j = i; j < total; ++j) outcome.notReached.push_back(run->items[j].song);
                break;
            }
            // The index counts the songs already behind, so the first of twelve reports 0 of 12.
            BatchProgress progress{i, total, item.song.displayName, run->title};
            post([self, number, progress] {
                if (self && self->m_working && self->m_runNumber == number) emit self->progressed(progress);
            });
            BatchSongResult result = runLibraryBatchStep(root, item.song, item.rewrites, item.step, *ops);
            post([self, number, result] {
                if (self && self->m_working && self->m_runNumber == number) emit self->songFinished(result);
            });
            outcome.results.push_back(std::move(result));
        }
        post([self, number, outcome = std::move(outcome)] {
            if (!self || !self->m_working || self->m_runNumber != number) return;
            self->m_working = false;
            emit self->finished(outcome);
            emit self->workingChanged(false);
        });
    });
    return true;
}

bool LibraryBatchRunner::run(BatchRequest request)
{
    // Calling an empty std::function throws, which would turn every song into a failure, so such a
    // request is refused before it starts.
    if (!request.step) return false;
    auto run = std::make_shared<Run>();
    run->kind = request.kind;
    run->title = std::move(request.title);
    for (BatchSong& song : request.songs) run->items.push_back({std::move(song), request.rewrites, request.step});
    return launch(std::move(run));
}

bool LibraryBatchRunner::convertToCues(std::vector<BatchSong> songs, CuesConversion conversion)
{
    auto run = std::make_shared<Run>();
    run->kind = BatchKind::toCues;
    run->title = "Converting to AbleSet Cues";
    auto step = [lanes = conversion.lanes](const BatchSong& song, LibraryCoreOps& ops) {
        BatchSongResult result;
        // Only the lanes reach the step; reportFamily and generate play no part in the run. The
        // card is read after the conversion so that the result describes the converted set.
        result.cues = ops.convertToCues(song.set, lanes);
        result.card = ops.currentCard(song.set);
        return result;
    };
    for (BatchSong& song : songs) run->items.push_back({std::move(song), true, step});
    return launch(std::move(run));
}

bool LibraryBatchRunner::convertToDrumRack(std::vector<BatchSong> songs, DrumRackConversion conversion)
{
    auto run = std::make_shared<Run>();
    run->kind = BatchKind::toDrumRack;
    run->title = "Converting to drum-rack guide";
    auto step = [lanes = conversion.lanes](const BatchSong& song, LibraryCoreOps& ops) {
        BatchSongResult result;
        ops.convertToDrumRack(song.set, lanes);
        result.card = ops.currentCard(song.set);
        return result;
    };
    for (BatchSong& song : songs) run->items.push_back({std::move(song), true, step});
    return launch(std::move(run));
}

// Queues the songs to re-match first, with checks and backup, then those that only need a new
// card. With A and B to re-match and B and C for cards, the run holds A, B and C.
bool LibraryBatchRunner::makeConsistent(ConsistentRun consistent)
{
    auto run = std::make_shared<Run>();
    run->kind = BatchKind::makeConsistent;
    run->title = "Making consistent";
    // Voices and inputs are shared as constants, so the copy of the step held by each item copies
    // pointers and not the maps.
    const auto voices = std::make_shared<const std::map<fs::path, std::string>>(std::move(consistent.voices));
    const auto inputs = std::make_shared<const ConsistentInputs>(std::move(consistent.inputs));
    auto voiceOf = [voices, inputs](const BatchSong& song) {
        const auto found = voices->find(song.set);
        // The lookup needs the set path spelled exactly as in the map. A missing or empty entry
        // falls back to the voice of the inputs.
        return found != voices->end() && !found->second.empty() ? found->second : inputs->voice;
    };
    auto rematch = [inputs, voiceOf](const BatchSong& song, LibraryCoreOps& ops) {
        ConsistentInputs own = *inputs;
        own.voice = voiceOf(song);
        ConsistentStep step = ops.makeConsistent(song.set, own);
        BatchSongResult result;
        result.card = std::move(step.card);
        // This operation can report a failure as text instead of throwing, so it is turned into a
        // failed result here; whatever card came with it is kept.
        if (!step.failure.empty()) {
            result.status = BatchSongResult::Status::failed;
            result.sentence = quoted(song) + ": " + step.failure;
        }
        return result;
    };
    auto cardOnly = [inputs, voiceOf](const BatchSong& song, LibraryCoreOps& ops) {
        BatchSongResult result;
        result.cardOnly = true;
        result.card = ops.refreshCard(song.set, voiceOf(song), inputs->updated);
        if (!result.card) {
            result.status = BatchSongResult::Status::failed;
            result.sentence = quoted(song) + ": its set could not be read, so its card was not rebuilt.";
        }
        return result;
    };
    std::vector<fs::path> rewritten;
    for (BatchSong& song : consistent.rematch) {
        // Noted before the next line moves the song away, which leaves its path unspecified.
        rewritten.push_back(song.set);
        run->items.push_back({std::move(song), true, rematch});
    }
    for (BatchSong& song : consistent.cardOnly) {
        // A song re-matched above has its card rebuilt there.
        if (std::find(rewritten.begin(), rewritten.end(), song.set) != rewritten.end()) continue;
        run->items.push_back({std::move(song), false, cardOnly});
    }
    return launch(std::move(run));
}

bool LibraryBatchRunner::restore(std::vector<BatchSong> songs)
{
    auto run = std::make_shared<Run>();
    run->kind = BatchKind::restore;
    run->title = "Restoring from backup";
    const fs::path root = m_root;
    auto step = [root](const BatchSong& song, LibraryCoreOps& ops) {
        // A restore makes no backup (it puts the backup back), but it rewrites the set, so
        // only a song of the library is touched.
        if (!isRewritableLibrarySong(root, song))
            return skipped(song, quoted(song) + " is not a song folder of the library, so it was left alone.");
        switch (ops.restore(song.set)) {
        case selvy::SongBackup::RestoreResult::noBackup:
            return skipped(song, quoted(song) + " has no backup, so it was left as it is.");
        case selvy::SongBackup::RestoreResult::failed:
            return failed(song, quoted(song) + " could not be put back from its backup; it is as it was.");
        case selvy::SongBackup::RestoreResult::restored: break;
        }
        BatchSongResult result;
        result.card = ops.currentCard(song.set);
        return result;
    };
    // False also passes over the Live version check, so a set saved by a locked Live version can
    // still be put back.
    for (BatchSong& song : songs) run->items.push_back({std::move(song), false, step});
    return launch(std::move(run));
}

}  // namespace kestrova
