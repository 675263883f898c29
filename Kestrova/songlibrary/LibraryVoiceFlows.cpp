/*
 * Handles the guide voice in two ways: a learning run over the whole library, and the choice of
 * one song's voice. Learning asks first, then works on a worker that posts its progress back;
 * `m_learning` and `m_learnRun` decide whether a report still counts. Choosing stores the song's
 * choice at once and then, when there is a voice to speak in, rewrites its set as a quiet run.
 */
#include "songlibrary/LibraryVoiceFlows.h"

#include <memory>

#include "songlibrary/LibraryBatchFlows.h"
#include "batch/LibraryDialogTexts.h"
#include "songlibrary/SongLibraryModel.h"
#include "common/OffMainThread.h"
#include "packs/SoundLibrary.h"

#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace kestrova {

namespace fs = std::filesystem;
namespace dialogs = librarydialogs;

LibraryVoiceFlows::LibraryVoiceFlows(LibraryBatchFlows& flows) : m_flows(flows) {}

LibraryVoiceFlows::~LibraryVoiceFlows() = default;

bool LibraryVoiceFlows::askLearnVoices()
{
    SongLibraryModel& library = m_flows.library();
    const LibraryBatchFlows::Services& services = m_flows.services();
    const std::optional<fs::path> root = library.libraryRoot();
    if (m_flows.busy() || m_flows.confirmation() || !root || library.songs().empty() || !services.learn || !services.workers) return false;
    // Counted when asked, so the button and the progress total show the same number.
    const size_t songs = library.songs().size();
    m_flows.ask({"libraryLearnConfirm", dialogs::learnTitle, dialogs::learnMessage(), dialogs::learnButton(songs), false, true}, [this, root = *root, songs] {
        // Each run gets its own number, which its reports carry. A report of run 1 that arrives
        // during run 2 finds 1 against 2 and is dropped, although `m_learning` is true again.
        const uint64_t run = ++m_learnRun;
        m_learning = true;
        m_flows.library().setWorking(true);
        m_flows.showProgress(BatchProgress{0, songs, {}, dialogs::learningTitle});
        m_flows.tellBusy();
        const std::string family = m_flows.sounds().guideVoice;
        // Reports come from the worker and may be delivered after this object is gone; the pointer
        // is then null and the report ends at its first test.
        QPointer<LibraryVoiceFlows> self(this);
        auto report = [self, run](const BatchProgress& step) {
            postToThreadOf(self.data(), [self, run, step] {
                // A report that arrives after the end belongs to no run any more.
                if (!self || !self->m_learning || run != self->m_learnRun) return;
                BatchProgress shown = step;
                shown.title = dialogs::learningTitle;
                self->m_flows.showProgress(std::move(shown));
            });
        };
        runOffMainThread(this, *m_flows.services().workers, [learn = m_flows.services().learn, root, family, report] { return learn(root, family, report); },
                         [this](LibraryLearnResult result) {
                             // Cleared before the progress is taken down, so reports still queued
                             // cannot bring it back.
                             m_learning = false;
                             m_flows.showProgress(std::nullopt);
                             m_flows.library().setWorking(false);
                             m_flows.tellBusy();
                             m_flows.showAlert({"libraryLearnAlert", dialogs::learnReportTitle, selvy::cards::learnReportSentence(result.tally)});
                             m_flows.library().refreshSelectedSong();
                         });
    });
    return true;
}

// Services that are not set count as no voices to offer and no voice of the song's own.
std::vector<songops::GuideFamilyEntry> LibraryVoiceFlows::guideFamilyEntries(const fs::path& set) const
{
    const LibraryBatchFlows::Services& services = m_flows.services();
    return songops::guideFamilyEntries(m_flows.sounds().guideVoice, services.voices ? services.voices() : std::vector<std::string>{},
                                       services.ownVoice ? services.ownVoice(set) : std::nullopt);
}

// No `voice` means the library's voice, and an empty one means none. With library voice "A" and
// own voice "B", no value changes B to A, "C" changes B to C, and an empty string rewrites
// nothing. The first and last both store no own choice.
bool LibraryVoiceFlows::chooseGuideFamily(const fs::path& set, std::optional<std::string> voice)
{
    const std::optional<BatchSong> song = m_flows.listedSong(set);
    if (m_flows.busy() || m_flows.confirmation() || !song || m_flows.library().pass().isLocked(set)) return false;
    const LibraryBatchFlows::Services& services = m_flows.services();
    const selvy::SoundLibrary sounds = m_flows.sounds();
    const std::optional<std::string> own = services.ownVoice ? services.ownVoice(set) : std::nullopt;
    songops::VoiceChange change;
    // An own voice stored as an empty string counts as none, so the set is taken to speak the
    // library's voice.
    change.oldVoice = own && !own->empty() ? *own : sounds.guideVoice;
    change.newVoice = voice ? *voice : sounds.guideVoice;
    change.guidePack = sounds.packURL();
    change.namedFamily = voice && !voice->empty();
    // Has to follow the lines above: reset earlier, an empty choice would give the library's voice
    // as `newVoice` and the set would be rewritten.
    if (voice && voice->empty()) voice.reset();
    // The choice is the song's from now on, before its set is rewritten: a rewrite that fails
    // leaves the set speaking the old voice and says so in its results.
    if (services.storeOwnVoice) services.storeOwnVoice(set, voice);
    // No voice to speak in: only the choice changes.
    if (change.newVoice.empty()) return true;
    BatchRequest request = songops::voiceChangeRequest(*song, change);
    // Without a guide pack, the guard and the step are both replaced by ones that build the real
    // request when first called.
    if (!change.guidePack) {
        // The User Library's guide samples stand in; finding them reads the disk, so the worker
        // does, as it picks the song's guard; the step is then that request's.
        auto found = std::make_shared<std::optional<BatchRequest>>();
        // Whichever of guard and step comes first builds the request; the other gets the same one
        // through the shared `found`, so the User Library is searched once. Later targets are
        // ignored, which holds because the request is for one song.
        auto make = [change, find = services.findUserLibrary, found](const BatchSong& target) -> BatchRequest& {
            if (!*found) {
                songops::VoiceChange located = change;
                if (find) located.userLibrary = find();
                *found = songops::voiceChangeRequest(target, located);
            }
            return **found;
        };
        request.guardOf = [make](const BatchSong& target) {
            BatchRequest& made = make(target);
            // A request without a guard function of its own falls back to its fixed guard.
            return made.guardOf ? made.guardOf(target) : made.guard;
        };
        request.step = [make](const BatchSong& target, LibraryCoreOps& ops) { return make(target).step(target, ops); };
    }
    return m_flows.runQuietly(std::move(request), [] {});
}

}  // namespace kestrova
