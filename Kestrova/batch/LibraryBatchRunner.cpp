/*
 * Runs one batch of library songs at a time on a single worker and reports to the runner's own
 * thread. The batch methods each build a request of songs, guard and step and pass it to run,
 * whose worker sends every song through runLibraryBatchStep: guard checks, a backup where the
 * guard asks for one, then the step. A song's failure becomes its result, so the batch goes on.
 * The working flag and run number are kept on the runner's thread and checked by each posted call;
 * the stop flag is atomic because the worker reads it.
 */
#include "batch/LibraryBatchRunner.h"
#include "batch/LibraryBatchTexts.h"

#include "cards/LibraryValues.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/BuildError.h"
#include "packs/SoundLibrary.h"
#include "songbuild/TemplateAssets.h"
#include "common/OffMainThread.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

std::string quoted(const BatchSong& song)
{
    return "\u201C" + song.displayName + "\u201D";
}

// Common base of skipped and failed: the card and cues keep their defaults, since no step has
// filled them.
BatchSongResult ended(const BatchSong& song, BatchSongResult::Status status, std::string sentence)
{
    BatchSongResult result;
    result.song = song;
    result.status = status;
    result.sentence = std::move(sentence);
    return result;
}

BatchSongResult skipped(const BatchSong& song, std::string sentence)
{
    return ended(song, BatchSongResult::Status::skipped, std::move(sentence));
}

BatchSongResult failed(const BatchSong& song, std::string sentence)
{
    return ended(song, BatchSongResult::Status::failed, std::move(sentence));
}

/// A restored song whose set plays stems that are not in its folder: each named, so the
/// musician knows which clips play nothing. Empty when every stem was found.
std::string stemsNotFoundNote(const BatchSong& song, const std::vector<std::string>& stems)
{
    if (stems.empty()) return {};
    std::vector<std::string> names;
    for (const std::string& stem : stems) names.push_back("\u201C" + stem + "\u201D");
    // One flag picks singular or plural in three places: a single stem reads "a stem it plays
    // was", two read "2 stems it plays were".
    const bool one = stems.size() == 1;
    return quoted(song) + " was restored from its backup, but " + (one ? "a stem it plays was" : std::to_string(stems.size()) + " stems it plays were") +
           " not found in the song's folder: " + selvy::Text::join(names, ", ") + ". Put " + (one ? "it" : "them") +
           " back in the song's \u201C_MultiTracks\u201D folder, or find " + (one ? "it" : "them") + " in Live.";
}

// Gives paths one spelling so that they can be compared: weakly_canonical follows links in the
// part that exists and accepts a missing tail. On an error the path is only tidied as text,
// without asking the disk.
fs::path resolved(const fs::path& path)
{
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return path.lexically_normal();
    return out;
}

}  // namespace

// The base answer is that nothing is wrong with the set, which lets the rewrite guard go on to the
// check of the Live version.
std::optional<std::string> LibraryCoreOps::setProblem(const fs::path&)
{
    return std::nullopt;
}

// Decides whether a song may be written, by its place on disk alone. With root /Lib and folder
// /Lib/A, the sets /Lib/A/A.als and /Lib/A/A Project/A.als pass, while /Lib/A/x/y/A.als lies too
// deep and /Lib/Group/A is no direct child of the root. An empty path is refused first, because
// making it absolute could turn it into the current folder.
bool isRewritableLibrarySong(const fs::path& root, const BatchSong& song)
{
    if (root.empty() || song.folder.empty() || song.set.empty()) return false;
    const fs::path folder = resolved(song.folder);
    // The empty name catches a filesystem root, which is its own parent and would otherwise pass
    // as a child of itself.
    if (folder.parent_path() != resolved(root) || folder.filename().empty()) return false;
    // The set lies in the song folder, or in a project folder inside it.
    const fs::path setFolder = resolved(song.set).parent_path();
    return setFolder == folder || setFolder.parent_path() == folder;
}

BatchSong batchSong(const selvy::LibraryScanner::FinishedSong& song)
{
    return {song.folder, song.als, song.displayName};
}

CuesConversion cuesConversion(const selvy::SoundLibrary& sounds, bool generate, bool countInSections, bool loopGuide,
                              bool jumpGuide)
{
    CuesConversion out;
    out.lanes.templateSet = selvy::MultiTracksImporter::tracksTemplateURL();
    // A generated voice needs no recordings, so the lanes then get neither pack nor family. The
    // report's family is still filled in below. An empty guide voice leaves the lanes' family at
    // its default.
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
    // The pack is passed on in every case, as this conversion has no generated voice to choose.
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
    // The key is upper-cased for lookup, while the test gets the pad's own spelling. Pads that
    // differ only in case share a key, and the last one listed decides.
    for (const std::string& pad : templateClickPads) out.sixteenthPads[selvy::Text::upper(pad)] = selvy::songbuild::isSixteenthPad(pad);
    out.guidePack = sounds.packURL();
    out.updated = std::move(updated);
    return out;
}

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

LibraryBatchRunner::~LibraryBatchRunner()
{
    // Set before waiting: the worker then ends after the song in hand, where it would otherwise go
    // through the whole batch before the destructor could return.
    m_stop->store(true);
    detail::waitForDoneHandedOver(*m_pool);
}

void LibraryBatchRunner::stop()
{
    // The worker looks at the flag between songs, so the current song is finished and the ones
    // after it are listed as not reached.
    if (m_working) m_stop->store(true);
}

void LibraryBatchRunner::waitForWorker()
{
    detail::waitForDoneHandedOver(*m_pool);
}

// Takes one song through its guard and then its step. readOnly checks nothing, inLibrary checks
// the song's place, and rewrite also checks that the set can be read and which Live saved it, then
// makes a backup. The backup comes last, so a song refused by a check gets none. Standard
// exceptions from these calls end as the song's result, not the run's end.
BatchSongResult runLibraryBatchStep(const fs::path& root, const BatchSong& song, BatchGuard guard,
                                    const std::function<BatchSongResult(const BatchSong&, LibraryCoreOps&)>& step,
                                    LibraryCoreOps& ops)
{
    if (guard != BatchGuard::readOnly && !isRewritableLibrarySong(root, song))
        return skipped(song, quoted(song) + " is not a song folder of the library, so it was left alone.");
    if (guard == BatchGuard::rewrite) {
        // A set Live cannot open is neither copied as its own backup nor rewritten: either
        // would only spread the damage.
        std::optional<std::string> problem;
        try {
            problem = ops.setProblem(song.set);
        } catch (const std::exception& error) {
            // A check that throws counts as a problem found, so a set that could not be examined
            // is not rewritten either.
            problem = error.what();
        }
        if (problem)
            return failed(song, quoted(song) + " was left as it is: its set cannot be read. " + *problem +
                                    " Restore it from its backup or build the song again.");
        int64_t major = 0;
        try {
            major = ops.savedByLiveMajor(song.set);
        } catch (const std::exception& error) {
            return failed(song, quoted(song) + ": " + error.what());
        }
        // A locked version is a rule and no fault: the song is skipped and marked leftByRule,
        // where an unreadable version above is a failure.
        if (selvy::cards::isLockedLiveMajor(major)) {
            BatchSongResult locked = skipped(song, quoted(song) + " was saved by Live " + std::to_string(major) + ", so it was left alone.");
            locked.leftByRule = true;
            return locked;
        }
        // The song was asked to change, and without a backup it is not: that is a failure of
        // the run, never a song quietly passed over.
        try {
            ops.backUp(song.set);
        } catch (const std::exception& error) {
            return failed(song, quoted(song) + " was left as it is: no backup could be made. " + error.what() +
                                    " Make room or allow writing in the song folder, then run it again.");
        }
    }
    try {
        BatchSongResult result = step(song, ops);
        // The song is filled in here, so a step can return a result without naming it.
        result.song = song;
        return result;
    } catch (const selvy::liveset::BuildError& error) {
        // Handlers are tried in order, so a BuildError gets the text that names the song and set
        // before the general handler is reached.
        return failed(song, librarytexts::setNotAsBuiltText(song.displayName, song.set, error));
    } catch (const std::exception& error) {
        return failed(song, quoted(song) + ": " + error.what());
    }
}

// Starts a batch and returns at once; the outcome arrives through the signals. False means that
// nothing started and no signal was sent: a run is still going, there are no songs or no step, or
// the context was refused.
bool LibraryBatchRunner::run(BatchRequest request)
{
    if (m_working || request.songs.empty() || !request.step) return false;
    BatchRunContext context{m_root, m_ops};
    if (m_context) {
        // Asked once for each run, so root and operations stay the same through all its songs. It
        // comes before m_working is set, so a refusal leaves the runner idle.
        std::optional<BatchRunContext> taken = m_context();
        if (!taken || !taken->ops) return false;
        context = std::move(*taken);
    }
    m_working = true;
    // Cleared before the worker starts, since a stop left over from the last run would end this
    // one before its first song.
    m_stop->store(false);
    // Each run has its own number, which its posted calls carry, so a call of an earlier run
    // cannot pass for one of this run.
    const uint64_t number = ++m_runNumber;
    emit workingChanged(true);

    QPointer<LibraryBatchRunner> self(this);
    std::shared_ptr<std::atomic<bool>> stopFlag = m_stop;
    // Const and shared: the worker reads the songs and the step in place, and the request lives as
    // long as the job that holds it.
    auto shared = std::make_shared<const BatchRequest>(std::move(request));
    // Everything the worker posts goes through one queue to this object's thread, so the
    // progress of a song, its result and the run's end arrive in that order, and the end last.
    auto post = [self](auto call) {
        if (self) postToThreadOf(self.data(), std::move(call));
    };
    detail::startHandedOver(*m_pool, [self, number, context = std::move(context), stopFlag, run = std::move(shared), post] {
        BatchOutcome outcome;
        outcome.kind = run->kind;
        outcome.title = run->title;
        const size_t total = run->songs.size();
        for (size_t i = 0; i < total; ++i) {
            const BatchSong& song = run->songs[i];
            // With five songs and the stop seen at i = 2, the outcome holds two results and
            // notReached lists the other three, the song at i included.
            if (stopFlag->load()) {
                outcome.stopped = true;
                outcome.notReached.assign(run->songs.begin() + static_cast<std::ptrdiff_t>(i), run->songs.end());
                break;
            }
            // i counts the songs already done, so the first of five reports 0 of 5.
            BatchProgress progress{i, total, song.displayName, run->title};
            post([self, number, progress] {
                if (self && self->m_working && self->m_runNumber == number) emit self->progressed(progress);
            });
            // A guardOf function decides for each song; the request's own guard holds only when
            // there is none.
            const BatchGuard guard = run->guardOf ? run->guardOf(song) : run->guard;
            BatchSongResult result = runLibraryBatchStep(context.root, song, guard, run->step, *context.ops);
            // The call takes a copy of the result, which leaves the original free to be moved into
            // the outcome just after.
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

// Rewrites each song's guide to the cues under the full rewrite guard. Only the conversion's lanes
// go to the worker; its report family and generate flag are not used by the run.
bool LibraryBatchRunner::convertToCues(std::vector<BatchSong> songs, CuesConversion conversion)
{
    return run({BatchKind::toCues, "Converting to AbleSet Cues", std::move(songs), BatchGuard::rewrite, {},
                [lanes = std::move(conversion.lanes)](const BatchSong& song, LibraryCoreOps& ops) {
                    BatchSongResult result;
                    result.cues = ops.convertToCues(song.set, lanes);
                    // Read after the conversion, so the card describes the set as it now is.
                    result.card = ops.currentCard(song.set);
                    return result;
                }});
}

bool LibraryBatchRunner::convertToDrumRack(std::vector<BatchSong> songs, DrumRackConversion conversion)
{
    return run({BatchKind::toDrumRack, "Converting to drum-rack guide", std::move(songs), BatchGuard::rewrite, {},
                [lanes = std::move(conversion.lanes)](const BatchSong& song, LibraryCoreOps& ops) {
                    // Shaped like the cues conversion, except that nothing but the new card is
                    // kept in the result.
                    BatchSongResult result;
                    ops.convertToDrumRack(song.set, lanes);
                    result.card = ops.currentCard(song.set);
                    return result;
                }});
}

// Runs two kinds of song in one batch: those to re-match are rewritten, and the card-only ones are
// just read. The set paths in rematched choose both the guard and the branch of the step, so a
// song cannot reach the rewriting branch without having passed the rewrite guard.
bool LibraryBatchRunner::makeConsistent(ConsistentRun consistent)
{
    // The voices and inputs are shared because several function objects hold them and may be
    // copied; each copy then points to the same data.
    const auto voices = std::make_shared<const std::map<fs::path, std::string>>(std::move(consistent.voices));
    const auto inputs = std::make_shared<const ConsistentInputs>(std::move(consistent.inputs));
    // A song missing from the map, or listed there with an empty voice, takes the library's voice.
    auto voiceOf = [voices, inputs](const BatchSong& song) {
        const auto found = voices->find(song.set);
        return found != voices->end() && !found->second.empty() ? found->second : inputs->voice;
    };
    // Re-matched songs first, then the card-only ones; a song re-matched has its card rebuilt
    // there, so it is not listed twice.
    std::vector<BatchSong> songs = std::move(consistent.rematch);
    auto rematched = std::make_shared<std::set<fs::path>>();
    for (const BatchSong& song : songs) rematched->insert(song.set);
    // With A and B to re-match and B and C card-only, the batch is A, B, C.
    for (BatchSong& song : consistent.cardOnly)
        if (!rematched->contains(song.set)) songs.push_back(std::move(song));
    auto guardOf = [rematched](const BatchSong& song) {
        // Card-only songs are not written, so they are neither lock-checked nor backed up.
        return rematched->contains(song.set) ? BatchGuard::rewrite : BatchGuard::readOnly;
    };
    auto step = [inputs, voiceOf, rematched](const BatchSong& song, LibraryCoreOps& ops) {
        BatchSongResult result;
        if (rematched->contains(song.set)) {
            // The shared inputs are const, so the song's voice goes into a copy and the next song
            // starts from the library's values again.
            ConsistentInputs own = *inputs;
            own.voice = voiceOf(song);
            ConsistentStep made = ops.makeConsistent(song.set, own);
            // The card is taken before the failure is looked at, so a failed song keeps any card
            // that was made.
            result.card = std::move(made.card);
            if (!made.failure.empty()) {
                result.status = BatchSongResult::Status::failed;
                result.sentence = quoted(song) + ": " + made.failure;
            }
            return result;
        }
        result.cardOnly = true;
        result.card = ops.refreshCard(song.set, voiceOf(song), inputs->updated);
        // Without a rewrite the card is all this branch yields, so a missing card makes the song a
        // failure.
        if (!result.card) {
            result.status = BatchSongResult::Status::failed;
            result.sentence = quoted(song) + ": its set could not be read, so its card was not rebuilt.";
        }
        return result;
    };
    return run({BatchKind::makeConsistent, "Making consistent", std::move(songs), BatchGuard::rewrite, std::move(guardOf),
                std::move(step)});
}

bool LibraryBatchRunner::restore(std::vector<BatchSong> songs)
{
    // A restore makes no backup (it puts the backup back), but it replaces the set, so only a
    // song of the library is touched.
    return run({BatchKind::restore, "Restoring from backup", std::move(songs), BatchGuard::inLibrary, {},
                [](const BatchSong& song, LibraryCoreOps& ops) {
                    const selvy::SongBackup::RestoreReport report = ops.restore(song.set);
                    switch (report.result) {
                    // Nothing to put back is no failure: the song is skipped and marked as left by
                    // rule.
                    case selvy::SongBackup::RestoreResult::noBackup: {
                        BatchSongResult none = skipped(song, quoted(song) + " has no backup, so it was left as it is.");
                        none.leftByRule = true;
                        return none;
                    }
                    // Both answers are failures to the musician; the report's own reason is shown,
                    // or a fixed sentence when it gives none.
                    case selvy::SongBackup::RestoreResult::failed:
                    case selvy::SongBackup::RestoreResult::refused:
                        return failed(song, quoted(song) + " was not put back from its backup. " +
                                                (report.problem.empty() ? std::string("It is as it was.") : report.problem));
                    case selvy::SongBackup::RestoreResult::restored: break;
                    }
                    BatchSongResult result;
                    // Empty when every stem was found. Otherwise the song still counts as restored
                    // and the sentence is a note beside it.
                    result.sentence = stemsNotFoundNote(song, report.stemsNotFound);
                    result.card = ops.currentCard(song.set);
                    return result;
                }});
}

}  // namespace kestrova
