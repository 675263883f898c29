// The pass over the Song Library's cards, the facts it found and the timing warning read off them.
#include "songlibrary/LibraryCardPass.h"

#include "defaults/SongChoicesService.h"
#include "songlibrary/SongLibraryModel.h"
#include "songlibrary/SongLibraryReads.h"
#include "cuelibrary/SoundLibraryService.h"
#include "common/OffMainThread.h"

#include "songcard/SongCardFile.h"

#include <QThreadPool>

#include <chrono>

namespace kestrova {

namespace fs = std::filesystem;

// The library, the pool and the counter are held by reference and must outlive this object. The
// counter's address also goes to the worker, so it has to last until a running pass has ended.
LibraryCardPass::LibraryCardPass(Services services, const SongLibraryModel& library, QThreadPool& pass, std::atomic<int64_t>& setsParsed,
                                 QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_library(library), m_pool(pass), m_setsParsed(setsParsed)
{
    if (m_services.songChoices)
        connect(m_services.songChoices, &SongChoicesService::timingWarningDismissedChanged, this, [this] { emit timingWarningsChanged(); });
}

// The pointer leads into m_facts, which finish() replaces and forget() erases from, so use it at
// once and don't keep it across either.
const selvy::cards::LibraryCardFacts* LibraryCardPass::facts(const fs::path& set) const
{
    const auto found = m_facts.find(set);
    return found == m_facts.end() ? nullptr : &found->second;
}

// Null in two cases: the set has no facts yet, or it has facts but no card was found with them.
const selvy::songcard::SongCard* LibraryCardPass::card(const fs::path& set) const
{
    const auto* found = facts(set);
    return found && found->card ? &*found->card : nullptr;
}

// 0 stands for a set without facts; isLocked() passes it on like a real version number.
int64_t LibraryCardPass::liveMajor(const fs::path& set) const
{
    const auto* found = facts(set);
    return found ? found->liveMajor : 0;
}

bool LibraryCardPass::isLocked(const fs::path& set) const { return selvy::cards::isLockedLiveMajor(liveMajor(set)); }

// Runs one pass at a time, over the songs in `only` or, without it, over the whole library. A call
// that comes too early leaves just a flag: its song list and listings are dropped, and the pass
// made later covers everything.
void LibraryCardPass::start(std::optional<std::vector<LibrarySong>> only, std::shared_ptr<const selvy::FolderListing::KeptListings> listed)
{
    // During a batch a pass would publish states the batch is about to change: it runs after.
    if (m_refreshing || m_library.working()) {
        m_refreshPending = true;
        return;
    }
    m_refreshing = true;
    emit refreshingChanged(true);

    SongLibraryReads::PassInputs inputs;
    const bool merge = only.has_value();
    if (merge) inputs.songs = std::move(*only);
    // The whole list is copied for the pass on its worker, not here.
    std::shared_ptr<const std::vector<LibrarySong>> all = merge ? nullptr : m_library.sharedSongs();
    // The choices are read here, before the worker starts, so that it works from its own inputs
    // instead of asking these services from another thread.
    if (m_services.soundLibrary) {
        inputs.guideVoice = m_services.soundLibrary->guideVoice();
        inputs.guidePack = m_services.soundLibrary->guidePackURL();
    }
    inputs.environment = m_services.environment ? m_services.environment() : selvy::Environment{};
    inputs.stamp = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
    inputs.listed = std::move(listed);
    // The pass carries the generation it began under; batchStarted() moves the member on, which
    // marks this pass as outdated.
    const uint64_t generation = m_generation;
    QPointer<LibraryCardPass> guard(this);
    runOffMainThread(
        this, m_pool,
        [inputs = std::move(inputs), all = std::move(all), findUserLibrary = m_services.findUserLibrary, guard, generation,
         parsed = &m_setsParsed]() mutable {
            if (all) inputs.songs = *all;
            // The lookup is made only when the environment names no User Library, and on the
            // worker.
            if (inputs.environment.userLibrary.empty() && findUserLibrary) inputs.environment.userLibrary = findUserLibrary();
            return SongLibraryReads::runPass(
                inputs,
                [guard, generation](const LibraryProgress& progress) {
                    if (!guard) return;
                    postToThreadOf(guard.data(), [guard, progress, generation] {
                        // Checked again on arrival: between posting and running, this object may
                        // have gone or a batch may have begun, and outdated progress must not
                        // show.
                        if (!guard || guard->m_generation != generation) return;
                        guard->m_checkingProgress = progress;
                        emit guard->checkingProgressChanged(progress);
                    });
                },
                *parsed);
        },
        [this, generation, merge](std::map<fs::path, selvy::cards::LibraryCardFacts> facts) {
            finish(generation, merge, std::move(facts));
        });
}

// Takes in a pass's results only if no batch began meanwhile. A pass started at generation 3 that
// ends at generation 4 has its facts thrown away and a full pass marked as pending.
void LibraryCardPass::finish(uint64_t generation, bool merge, std::map<fs::path, selvy::cards::LibraryCardFacts> facts)
{
    const bool current = generation == m_generation;
    if (current) {
        if (merge) {
            // A partial pass overwrites just the sets it read and keeps the rest; a full one
            // replaces the map, so sets no longer listed drop out.
            for (auto& [set, found] : facts) m_facts[set] = std::move(found);
        } else {
            m_facts = std::move(facts);
        }
    } else {
        // Begun before a batch: what it read may be older than the batch's sets.
        m_refreshPending = true;
    }
    // Noted before the reset, so the progress signal is sent only when there was progress to
    // clear.
    const bool hadProgress = m_checkingProgress.has_value();
    m_checkingProgress.reset();
    m_refreshing = false;
    if (current) emit factsChanged();
    if (hadProgress) emit checkingProgressChanged(std::nullopt);
    emit refreshingChanged(false);
    if (current) emit timingWarningsChanged();
    // Comes last, once m_refreshing is false and the listeners have been told. While the library
    // is still working the flag stays set for batchEnded().
    startPending();
}

void LibraryCardPass::forget(const fs::path& set)
{
    if (m_facts.erase(set) == 0) return;
    emit factsChanged();
    emit timingWarningsChanged();
}

void LibraryCardPass::startPending()
{
    // The flag is cleared before start(), which sets it again itself if it has to wait.
    if (!m_refreshPending || m_refreshing || m_library.working()) return;
    m_refreshPending = false;
    start();
}

// Does not stop a running pass; it makes that pass's progress and facts count as outdated.
void LibraryCardPass::batchStarted() { ++m_generation; }

void LibraryCardPass::batchEnded(std::vector<LibrarySong> touched)
{
    // A pass asked for during the run reads every song anyway; otherwise only the songs the
    // run reached are read again.
    if (m_refreshPending || m_refreshing) {
        // If a pass is still running, start() sets the flag again at once and finish() follows it
        // up; otherwise the full pass can begin here.
        m_refreshPending = false;
        start();
    } else if (!touched.empty()) {
        // Call this after the library has stopped working: until then start() would only set the
        // flag, and these few songs would turn into a full pass.
        start(std::move(touched));
    }
}

std::vector<LibrarySong> LibraryCardPass::songsWithCues() const
{
    std::vector<LibrarySong> out;
    for (const LibrarySong& song : m_library.songs()) {
        const auto* found = facts(song.als);
        if (found && found->cues && !isLocked(song.als)) out.push_back(song);
    }
    return out;
}

// Not the plain opposite of songsWithCues(): a song without facts counts here, and locked songs
// are in neither list. Of ten songs with two locked, five with cues, two without and one unread,
// that one returns five and this one three.
std::vector<LibrarySong> LibraryCardPass::songsWithoutCues() const
{
    std::vector<LibrarySong> out;
    for (const LibrarySong& song : m_library.songs()) {
        const auto* found = facts(song.als);
        if ((!found || !found->cues) && !isLocked(song.als)) out.push_back(song);
    }
    return out;
}

bool LibraryCardPass::allSongsAreCues() const
{
    // Locked songs are never converted, so they neither count for nor against "all".
    bool anyUnlocked = false;
    for (const LibrarySong& song : m_library.songs()) {
        if (isLocked(song.als)) continue;
        anyUnlocked = true;
        const auto* found = facts(song.als);
        // An unread song counts against "all", so the answer stays false until each unlocked song
        // has facts. An empty library, or one with locked songs only, gives false as well.
        if (!found || !found->cues) return false;
    }
    return anyUnlocked;
}

// ---- Timing warning -----------------------------------------------------------------------

std::vector<selvy::racks::TimingMismatch> LibraryCardPass::timingMismatches(const fs::path& set) const
{
    const selvy::songcard::SongCard* found = card(set);
    const LibrarySong* listed = m_library.song(set);
    if (!found || !listed) return {};
    // An empty time signature or a tempo of 0 on the card is passed on as none, not as a value to
    // compare.
    selvy::racks::CardTiming timing{found->version, std::nullopt, std::nullopt};
    if (!found->alsTimeSig.empty()) timing.alsTimeSig = found->alsTimeSig;
    if (found->alsTempo > 0) timing.alsTempo = found->alsTempo;
    return selvy::racks::timingMismatches(timing, listed->displayName);
}

bool LibraryCardPass::showsTimingWarning(const fs::path& set) const
{
    const auto mismatches = timingMismatches(set);
    if (mismatches.empty()) return false;
    if (!m_services.songChoices) return true;
    const auto& dismissed = m_services.songChoices->timingWarningDismissed();
    const auto found = dismissed.find(set.string());
    // A dismissal holds for the mismatches it was given for: once they change, the signature
    // differs and the warning shows again.
    return found == dismissed.end() || found->second != selvy::cards::timingWarningSignature(mismatches);
}

void LibraryCardPass::dismissTimingWarning(const fs::path& set)
{
    const auto mismatches = timingMismatches(set);
    if (mismatches.empty() || !m_services.songChoices) return;
    // The map is copied, changed for this one set and handed back whole, so the dismissals of
    // other sets are kept.
    std::map<std::string, std::string> dismissed = m_services.songChoices->timingWarningDismissed();
    dismissed[set.string()] = selvy::cards::timingWarningSignature(mismatches);
    m_services.songChoices->setTimingWarningDismissed(std::move(dismissed));
}

}  // namespace kestrova
