#pragma once

#include <QObject>

#include "cards/GuideLaneRebuild.h"
#include "foundation/Environment.h"
#include "library/FinishedSongs.h"
#include "library/SongBackup.h"
#include "songcard/SongCard.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
struct Environment;
struct SoundLibrary;
}

namespace kestrova {

/// One finished song a run works on.
struct BatchSong {
    std::filesystem::path folder;  ///< the song folder, a direct child of the library root
    std::filesystem::path set;     ///< its set file
    std::string displayName;       ///< the folder's name, as progress and results show it
    bool operator==(const BatchSong&) const = default;
};

/// The song of a library listing, as a run takes it.
BatchSong batchSong(const selvy::LibraryScanner::FinishedSong& song);

/// Which batch a run is.
enum class BatchKind {
    toCues,          ///< guide lanes to AbleSet's Cues plug-in
    toDrumRack,      ///< guide lanes back to Drum Racks
    makeConsistent,  ///< guide and click racks re-matched, cards rebuilt
    restore,         ///< sets put back from their ".als.bak"
    custom,          ///< a step given by the caller (`BatchRequest::step`)
};

/// How one song of a run ended.
struct BatchSongResult {
    enum class Status {
        done,     ///< the step ran through
        skipped,  ///< the step did not run (locked, outside the library, nothing to restore)
        failed,   ///< the song was not changed as asked: its set could not be read or backed up, or the step
                  ///< failed; the set is as it was before the step or as the core left it whole
    };
    BatchSong song;
    Status status = Status::done;
    /// Skipped and failed: the sentence naming the song and saying why. Done: empty, or a note.
    std::string sentence;
    /// The song's card after the step, when the step made or re-read one.
    std::optional<selvy::songcard::SongCard> card;
    /// Conversion to the Cues plug-in: what the voice's recordings cover of the song's cues.
    selvy::cards::CueRecordingReport cues;
    /// Card-only songs of Make consistent: only the card was rebuilt.
    bool cardOnly = false;
    /// Skipped by the library's own rule rather than for want of anything: saved by another Live,
    /// or no backup to restore. A run over the whole library leaves such a song alone as planned;
    /// one that names the song was still asked to change it.
    bool leftByRule = false;
    bool operator==(const BatchSongResult&) const = default;
};

/// Where a run stands; posted before each song's step.
struct BatchProgress {
    size_t index = 0;  ///< the song in hand, counted from 0
    size_t total = 0;  ///< songs of the run
    std::string name;  ///< the song's display name
    std::string title; ///< the run's title ("Converting to AbleSet Cues")
    bool operator==(const BatchProgress&) const = default;
};

/// The end of a run.
struct BatchOutcome {
    BatchKind kind = BatchKind::custom;
    std::string title;
    std::vector<BatchSongResult> results;  ///< one per song reached, in run order
    std::vector<BatchSong> notReached;     ///< the songs a Stop left out, in run order
    bool stopped = false;
    bool operator==(const BatchOutcome&) const = default;
};

/// What Make consistent gives one song's set.
struct ConsistentInputs {
    std::string voice;                                     ///< the song's guide voice ("" keeps the card's)
    std::vector<std::string> guidePadOrder;
    std::map<std::string, std::string> clickPadFamilies;   ///< pad → click family
    std::map<std::string, int64_t> clickPitches;           ///< pad → pitch
    std::map<std::string, bool> sixteenthPads;             ///< upper-cased pad → plays sixteenths
    std::optional<std::filesystem::path> guidePack;        ///< root of the guide sample library
    std::string updated;                                   ///< the cards' time stamp
    bool operator==(const ConsistentInputs&) const = default;
};

/// How Make consistent went for one song's set.
struct ConsistentStep {
    std::optional<selvy::songcard::SongCard> card;  ///< the rebuilt card; none when the set could not be read
    /// The first step that failed, as a sentence naming the set; empty when every step ran.
    std::string failure;
    bool operator==(const ConsistentStep&) const = default;
};

/// The core calls a run makes, one song at a time on the runner's worker thread. The app's
/// are `coreLibraryOps`; tests give a fake that records the calls.
class LibraryCoreOps {
public:
    virtual ~LibraryCoreOps() = default;
    /// The Live major that last saved the song, read from disk: its card's, else the set's
    /// header; 0 when neither tells.
    virtual int64_t savedByLiveMajor(const std::filesystem::path& set) = 0;
    /// Makes sure the set has its ".als.bak" (an existing one is kept). Throws
    /// `SongBackup::BackupError` when there is none afterwards.
    virtual void backUp(const std::filesystem::path& set) = 0;
    /// Rewrites the set's guide lanes for the Cues plug-in. Throws what the core throws.
    virtual selvy::cards::CueRecordingReport convertToCues(const std::filesystem::path& set,
                                                           const selvy::cards::AbleSetCuesLanes& conversion) = 0;
    /// Rewrites the set's guide lanes as Drum Racks. Throws what the core throws.
    virtual void convertToDrumRack(const std::filesystem::path& set, const selvy::cards::DrumRackLanes& conversion) = 0;
    /// Re-matches the set's racks, sample links, locators and cue recordings and rebuilds its
    /// card. Never throws: failures come back in the step.
    virtual ConsistentStep makeConsistent(const std::filesystem::path& set, const ConsistentInputs& inputs) = 0;
    /// Rebuilds the card only, keeping the stored voice and switches (`fallbackVoice` without
    /// a card); the set is not written. None when the set cannot be read.
    virtual std::optional<selvy::songcard::SongCard> refreshCard(const std::filesystem::path& set,
                                                                 const std::string& fallbackVoice,
                                                                 const std::string& updated) = 0;
    /// Puts the set back from its backup; a backup that is no readable set, or a link out of the
    /// song folder, is refused with the set untouched.
    virtual selvy::SongBackup::RestoreReport restore(const std::filesystem::path& set) = 0;
    /// The card read (or rebuilt, when stale) after the set changed; none when none can be had.
    virtual std::optional<selvy::songcard::SongCard> currentCard(const std::filesystem::path& set) = 0;
    /// One song's "Make consistent": the set's guide and click racks refilled from `inputs`,
    /// then, with a guide pack and a voice, the voice's cue recordings installed. Sample links,
    /// locators and the card are left as they are. Returns the tracks refreshed. Throws what
    /// the core throws (the set unchanged).
    virtual int rematchInstruments(const std::filesystem::path& set, const ConsistentInputs& inputs) = 0;
    /// Why the set cannot be read as a Live set (not gzip, not XML, no set in it), naming the
    /// file; none when its start reads as a set's. Read before a set is backed up and rewritten.
    /// This base finds nothing wrong.
    virtual std::optional<std::string> setProblem(const std::filesystem::path& set);
};

/// The core calls on disk, with the environment's User Library, cards folder and settings.
std::unique_ptr<LibraryCoreOps> coreLibraryOps(const selvy::Environment& environment);

/// The core calls on disk, made on first use: finding the User Library reads the file system,
/// so it happens on the worker that first needs it, never on the thread that starts a run.
class LazyLibraryOps final : public LibraryCoreOps {
public:
    LazyLibraryOps(selvy::Environment environment, std::function<std::filesystem::path()> findUserLibrary);
    ~LazyLibraryOps() override;

    int64_t savedByLiveMajor(const std::filesystem::path& set) override;
    void backUp(const std::filesystem::path& set) override;
    selvy::cards::CueRecordingReport convertToCues(const std::filesystem::path& set, const selvy::cards::AbleSetCuesLanes& conversion) override;
    void convertToDrumRack(const std::filesystem::path& set, const selvy::cards::DrumRackLanes& conversion) override;
    ConsistentStep makeConsistent(const std::filesystem::path& set, const ConsistentInputs& inputs) override;
    std::optional<selvy::songcard::SongCard> refreshCard(const std::filesystem::path& set, const std::string& fallbackVoice,
                                                         const std::string& updated) override;
    selvy::SongBackup::RestoreReport restore(const std::filesystem::path& set) override;
    std::optional<selvy::songcard::SongCard> currentCard(const std::filesystem::path& set) override;
    int rematchInstruments(const std::filesystem::path& set, const ConsistentInputs& inputs) override;
    std::optional<std::string> setProblem(const std::filesystem::path& set) override;

    /// The environment with its User Library found (on the calling thread, the first time).
    const selvy::Environment& environment();

private:
    LibraryCoreOps& ops();

    selvy::Environment m_environment;
    std::function<std::filesystem::path()> m_findUserLibrary;
    std::once_flag m_made;
    std::unique_ptr<LibraryCoreOps> m_ops;
};

/// A conversion to the Cues plug-in, its settings taken when it starts.
struct CuesConversion {
    selvy::cards::AbleSetCuesLanes lanes;  ///< template, pack, recording family and switches
    std::string reportFamily;              ///< the guide voice the report names
    bool generate = false;                 ///< the plug-in speaks in its own voice
};

/// A conversion back to Drum Racks, its settings taken when it starts.
struct DrumRackConversion {
    selvy::cards::DrumRackLanes lanes;
};

/// Make consistent's settings, taken when it starts.
struct ConsistentRun {
    std::vector<BatchSong> rematch;                 ///< songs whose sets are rewritten
    std::vector<BatchSong> cardOnly;                ///< songs whose card alone is rebuilt
    ConsistentInputs inputs;                        ///< voice = the fallback voice
    std::map<std::filesystem::path, std::string> voices;  ///< set → the song's own voice
};

/// The settings of a conversion to the Cues plug-in, taken from the sound choices when it
/// starts: the built-in template, the guide pack and the voice (neither with the generated
/// voice), and the switches.
CuesConversion cuesConversion(const selvy::SoundLibrary& sounds, bool generate, bool countInSections, bool loopGuide,
                              bool jumpGuide);
/// The settings of a conversion back to Drum Racks: template, pack, voice and pad order.
DrumRackConversion drumRackConversion(const selvy::SoundLibrary& sounds, bool loopGuide);
/// Make consistent's settings from the sound choices and the template's click pads (the
/// sixteenth pads flagged); `voice` = the fallback voice.
ConsistentInputs consistentInputs(const selvy::SoundLibrary& sounds, const std::vector<std::string>& templateClickPads,
                                  std::string updated);

/// What the runner checks of a song before its step.
enum class BatchGuard {
    rewrite,    ///< the set is rewritten: skipped outside the library or when locked; backed up first
    inLibrary,  ///< the set is replaced from its backup: skipped outside the library; no backup made
    readOnly,   ///< the step only reads the set (and writes its card): no check
};

/// A run of a step the caller gives, over songs in order. Every batch is one, and so is every
/// one-song operation (a run of one).
struct BatchRequest {
    BatchKind kind = BatchKind::custom;
    std::string title;                  ///< the progress title
    std::vector<BatchSong> songs;
    /// How every song is checked before the step.
    BatchGuard guard = BatchGuard::rewrite;
    /// Per song, for a run that rewrites some songs and only reads others; none: `guard`.
    std::function<BatchGuard(const BatchSong&)> guardOf;
    /// The work on one song, on the worker thread; what it throws fails the song with the
    /// sentence "“name”: " + what().
    std::function<BatchSongResult(const BatchSong&, LibraryCoreOps&)> step;
};

/// The library root and core calls of one run, taken on the runner's thread as it launches.
struct BatchRunContext {
    std::filesystem::path root;
    std::shared_ptr<LibraryCoreOps> ops;
};

/// True when the song's folder is a direct child of `root` (links resolved) and its set lies
/// in that folder or in a project folder inside it: the only songs a run may rewrite.
bool isRewritableLibrarySong(const std::filesystem::path& root, const BatchSong& song);

/// One song of a run, as the worker takes it: unless `readOnly`, a song outside the library is
/// skipped; with `rewrite`, so is one locked to another Live, and one whose set cannot be read
/// or backed up fails and is never rewritten; then the step. What the step throws fails the
/// song, naming it. Never throws.
BatchSongResult runLibraryBatchStep(const std::filesystem::path& root, const BatchSong& song, BatchGuard guard,
                                    const std::function<BatchSongResult(const BatchSong&, LibraryCoreOps&)>& step,
                                    LibraryCoreOps& ops);

/// Runs the library's batches: one run at a time, on one worker thread, songs in order. Each
/// song that a run rewrites is checked against the library root and its lock (read from disk)
/// and backed up first; a song whose set cannot be read or backed up fails and is reported,
/// never rewritten. Progress, results and the end are posted to the runner's thread in order, and
/// nothing is posted after the end. Lives on the GUI thread.
class LibraryBatchRunner : public QObject {
    Q_OBJECT
public:
    /// `ops` makes the core calls of every run.
    LibraryBatchRunner(std::filesystem::path libraryRoot, std::shared_ptr<LibraryCoreOps> ops, QObject* parent = nullptr);
    ~LibraryBatchRunner() override;

    /// The folder whose direct children are the songs that may be rewritten.
    const std::filesystem::path& libraryRoot() const { return m_root; }
    void setLibraryRoot(std::filesystem::path root) { m_root = std::move(root); }

    /// True from a launch until its `finished`.
    bool working() const { return m_working; }

    /// Takes each run's root and core calls from `source` as it launches (the settings of the
    /// moment, on this thread); a source giving none refuses the launch. Without a source every
    /// run takes the root and calls given at construction.
    void setContextSource(std::function<std::optional<BatchRunContext>()> source) { m_context = std::move(source); }

    /// Each launcher returns false, starting nothing, while a run is working, when it is given
    /// no song or when the context source refuses. Each is a `run` of its own step.
    bool convertToCues(std::vector<BatchSong> songs, CuesConversion conversion);
    bool convertToDrumRack(std::vector<BatchSong> songs, DrumRackConversion conversion);
    bool makeConsistent(ConsistentRun run);
    bool restore(std::vector<BatchSong> songs);
    bool run(BatchRequest request);

    /// Ends the run after the song in hand; the songs not reached are listed in the outcome.
    void stop();

    /// Blocks until the worker is idle (the end may still be queued). For tests and the
    /// command line's shutdown.
    void waitForWorker();

signals:
    void workingChanged(bool working);
    void progressed(const kestrova::BatchProgress& progress);
    void songFinished(const kestrova::BatchSongResult& result);
    void finished(const kestrova::BatchOutcome& outcome);

private:

    std::filesystem::path m_root;
    std::shared_ptr<LibraryCoreOps> m_ops;
    std::function<std::optional<BatchRunContext>()> m_context;
    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<std::atomic<bool>> m_stop;
    bool m_working = false;
    uint64_t m_runNumber = 0;
};

}  // namespace kestrova
