#pragma once

#include <QObject>

#include "cards/LibraryCards.h"
#include "cards/LibraryValues.h"
#include "foundation/Environment.h"
#include "library/FinishedSongs.h"
#include "racks/TimingChecks.h"
#include "songcard/SongCard.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace kestrova {

class SongChoicesService;
class SongLibraryModel;
class SoundLibraryService;

/// Work under way over several songs: the song being worked on counted from 0, of `total`.
struct LibraryProgress {
    int64_t done = 0;
    int64_t total = 0;
    std::string name;
    bool operator==(const LibraryProgress&) const = default;
};

/// The pass over the Song Library's song cards and the facts it found per song, keyed by the
/// song's set path: one pass at a time, at most one more asked for meanwhile, none while the
/// library is working (one asked for then runs after). The song's timing warning is read off
/// its facts. Main thread.
class LibraryCardPass : public QObject {
    Q_OBJECT
public:
    /// The services it works with; each must outlive it.
    struct Services {
        SongChoicesService* songChoices = nullptr;  ///< dismissed timing warnings
        SoundLibraryService* soundLibrary = nullptr;
        std::function<selvy::Environment()> environment;
        std::function<std::filesystem::path()> findUserLibrary;
    };

    /// The listed songs and the working flag come from `library`; passes run on `pass` (joined
    /// by the owner before this goes) and count the sets they parse in `setsParsed`.
    LibraryCardPass(Services services, const SongLibraryModel& library, QThreadPool& pass, std::atomic<int64_t>& setsParsed,
                    QObject* parent = nullptr);

    /// The facts the last pass found for a song; null before a pass reached it.
    const selvy::cards::LibraryCardFacts* facts(const std::filesystem::path& set) const;
    /// The card the last pass found; null when none.
    const selvy::songcard::SongCard* card(const std::filesystem::path& set) const;
    /// The Live major of the song's card, 0 without one.
    int64_t liveMajor(const std::filesystem::path& set) const;
    /// Saved by a Live other than 12: never rewritten, never opened for editing.
    bool isLocked(const std::filesystem::path& set) const;
    bool refreshing() const { return m_refreshing; }
    bool refreshPending() const { return m_refreshPending; }
    /// While cards are rebuilt: which of how many; none otherwise.
    const std::optional<LibraryProgress>& checkingProgress() const { return m_checkingProgress; }
    /// The listed, unlocked songs whose guide runs on AbleSet Cues, in list order.
    std::vector<selvy::LibraryScanner::FinishedSong> songsWithCues() const;
    /// The listed, unlocked songs whose guide does not (or is not known yet), in list order.
    std::vector<selvy::LibraryScanner::FinishedSong> songsWithoutCues() const;
    /// Whether every unlocked listed song is on AbleSet Cues (false with none unlocked).
    bool allSongsAreCues() const;

    /// A pass over every listed song, or over `only` (their facts merged into the others'); one
    /// more is marked pending while one runs or the library is working. `listed` holds the
    /// listings of the scan the pass follows, so that its card reads do not list those folders
    /// again; a pass marked pending drops them.
    void start(std::optional<std::vector<selvy::LibraryScanner::FinishedSong>> only = std::nullopt,
               std::shared_ptr<const selvy::FolderListing::KeptListings> listed = nullptr);
    /// Starts the pending pass, unless one runs or the library is working.
    void startPending();
    /// A batch began: a pass begun before publishes nothing, and one is marked pending instead.
    void batchStarted();
    /// A batch ended, having reached `touched` of the listed songs: a pending or running pass
    /// makes a full pass follow; otherwise only those songs are read again.
    void batchEnded(std::vector<selvy::LibraryScanner::FinishedSong> touched);

    /// Drops what the passes found for a song no longer listed (moved to the Trash), at once,
    /// telling `factsChanged`; nothing when nothing was found for it.
    void forget(const std::filesystem::path& set);

    /// What the song's name says that its set does not play; empty without a card.
    std::vector<selvy::racks::TimingMismatch> timingMismatches(const std::filesystem::path& set) const;
    /// Mismatches exist and were not put away in their present form.
    bool showsTimingWarning(const std::filesystem::path& set) const;
    /// Puts the song's present warning away (kept per set; a different warning shows again).
    void dismissTimingWarning(const std::filesystem::path& set);

signals:
    /// A pass published the facts of every song.
    void factsChanged();
    void refreshingChanged(bool refreshing);
    void checkingProgressChanged(const std::optional<kestrova::LibraryProgress>& progress);
    void timingWarningsChanged();

private:
    void finish(uint64_t generation, bool merge, std::map<std::filesystem::path, selvy::cards::LibraryCardFacts> facts);

    Services m_services;
    const SongLibraryModel& m_library;
    QThreadPool& m_pool;
    std::atomic<int64_t>& m_setsParsed;
    /// Bumped as a batch starts: a pass begun before it publishes nothing.
    uint64_t m_generation = 0;
    bool m_refreshing = false;
    bool m_refreshPending = false;
    std::optional<LibraryProgress> m_checkingProgress;
    std::map<std::filesystem::path, selvy::cards::LibraryCardFacts> m_facts;
};

}  // namespace kestrova
