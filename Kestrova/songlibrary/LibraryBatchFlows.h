#pragma once

#include <QObject>

#include "batch/LibraryBatchRunner.h"
#include "batch/LibraryBatchTexts.h"
#include "songlibrary/LibraryGuideKindFlows.h"
#include "songlibrary/LibraryUpkeepFlows.h"
#include "songlibrary/LibraryVoiceFlows.h"
#include "racks/CardCheck.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class SongLibraryModel;

/// A question the library asks before it rewrites, moves or learns: the dialog shows while it
/// is pending. `name` tells the dialogs apart (it is the dialog's object name).
struct LibraryConfirmation {
    std::string name;
    std::string title;
    std::string message;
    std::string confirm;        ///< the confirming button
    bool destructive = true;
    bool confirmEnabled = true; ///< false while the message is still being found out
    bool operator==(const LibraryConfirmation&) const = default;
};

/// A one-button message of the library ("Card check", "Voices learned").
struct LibraryAlert {
    std::string name;
    std::string title;
    std::string message;
    bool operator==(const LibraryAlert&) const = default;
};

/// The library's batch operations as the window drives them. The flows of each concern (the
/// guide kind, upkeep, voices) ask first (a pending `confirmation`), the answer starts the run
/// on the library's one runner, progress shows while it works, and a finished run leaves its
/// results for the results sheet; these are kept here, once for all of them. Nothing starts
/// while a run, a read, a learning pass or the library's own work is under way. Main thread.
class LibraryBatchFlows : public QObject {
    Q_OBJECT
public:
    struct Services {
        SongLibraryModel* library = nullptr;
        LibraryBatchRunner* runner = nullptr;
        QThreadPool* workers = nullptr;   ///< joined by its owner before the flows go
        selvy::UserDefaults* defaults = nullptr;  ///< "libCuesLoopGuide", "libCuesJumpGuide"; none: both on
        /// The sound choices now (no disk).
        std::function<selvy::SoundLibrary()> sounds;
        /// AbleSet's own voice speaks the cues.
        std::function<bool()> generateVoice;
        /// The song's own guide voice, else the global one.
        std::function<std::string(const std::filesystem::path& set)> songVoice;
        /// Taken on the main thread, run on a worker: the click choice now.
        std::function<std::function<LibraryClickChoice()>()> clickChoiceReader;
        /// On a worker: the card checked against its set; none when the set cannot be read.
        std::function<std::optional<std::vector<selvy::racks::CardMismatch>>(const std::filesystem::path& set)> checkCard;
        /// On a worker: learns the voice `family` from the songs under `root`, its cards of the
        /// songs learned from rebuilt; `progress` may be called from that worker.
        std::function<LibraryLearnResult(const std::filesystem::path& root, const std::string& family,
                                         const std::function<void(const BatchProgress&)>& progress)>
            learn;
        /// Now, as cards stamp it.
        std::function<std::string()> stamp;

        // One song's guide voice.
        /// The song's own guide voice; none when it has none.
        std::function<std::optional<std::string>(const std::filesystem::path& set)> ownVoice;
        /// The guide voices offered, in menu order.
        std::function<std::vector<std::string>()> voices;
        /// Stores the song's own voice; none removes it.
        std::function<void(const std::filesystem::path& set, const std::optional<std::string>& voice)> storeOwnVoice;
        /// On a worker: the User Library, whose guide samples stand in when no guide pack is chosen.
        std::function<std::filesystem::path()> findUserLibrary;
        /// Shows a line in the window's status.
        std::function<void(const std::string&)> status;
    };

    explicit LibraryBatchFlows(Services services, QObject* parent = nullptr);
    ~LibraryBatchFlows() override;

    SongLibraryModel& library() { return *m_services.library; }
    LibraryBatchRunner& runner() { return *m_services.runner; }
    const Services& services() const { return m_services; }

    /// Conversions between Drum Racks and the Cues plug-in, with their options.
    LibraryGuideKindFlows& guideKind() { return *m_guideKind; }
    /// Make consistent, the sync check, cards, backups and the Trash.
    LibraryUpkeepFlows& upkeep() { return *m_upkeep; }
    /// Learning voices and a song's own guide voice.
    LibraryVoiceFlows& voices() { return *m_voices; }

    /// A run, a read, a learning pass or a read of the library is under way: nothing else starts.
    bool busy() const;
    /// Tells `busyChanged` with `busy` now; the concern flows call it as work of their own
    /// starts or ends.
    void tellBusy();

    // --- The pending question ----------------------------------------------------------------
    const std::optional<LibraryConfirmation>& confirmation() const { return m_confirmation; }
    /// Asks `confirmation` (it replaces one pending); `onConfirm` runs when it is confirmed
    /// while nothing is busy. Returns the question's number for `settle`.
    uint64_t ask(LibraryConfirmation confirmation, std::function<void()> onConfirm);
    /// Fills in the pending question's message when it is still question `question`.
    void settle(uint64_t question, const std::string& message, bool confirmEnabled);
    /// Question `question` is still the one pending.
    bool pending(uint64_t question) const { return question == m_question && m_confirmation.has_value(); }
    /// Answers the pending question; confirming starts what it asked about.
    void answer(bool confirmed);

    const std::optional<LibraryAlert>& alert() const { return m_alert; }
    void showAlert(LibraryAlert alert);
    void dismissAlert();

    /// Where the run or the learning pass stands; none while neither works.
    const std::optional<BatchProgress>& progress() const { return m_progress; }
    void showProgress(std::optional<BatchProgress> progress);

    /// The runner, given the library's root, for a run about to start.
    LibraryBatchRunner& runnerForLibrary();
    /// Starts a run of one whose progress shows on the song's own row and whose results show
    /// only when the song did not go through; `wentThrough` runs when it did. False when the
    /// runner started nothing.
    bool runQuietly(BatchRequest request, std::function<void()> wentThrough = {});
    /// The listed song of `set`; none when the library does not list it.
    std::optional<BatchSong> listedSong(const std::filesystem::path& set) const;
    /// The sound choices now; none chosen without the `sounds` service.
    selvy::SoundLibrary sounds() const;

    /// The last finished run, until its results are put away.
    const std::optional<BatchOutcome>& outcome() const { return m_outcome; }
    /// What a conversion to the Cues plug-in left for the voice report; with its `outcome`.
    const std::optional<librarytexts::CuesReport>& cuesReport() const { return m_cuesReport; }
    void dismissResults();

    /// The last line a one-song run left ("“Song” had nothing to rename for Anna"), shown in the
    /// library until dismissed or replaced; empty for none. The window's status gets it too.
    const std::string& note() const { return m_note; }
    void dismissNote();

signals:
    void confirmationChanged(const std::optional<kestrova::LibraryConfirmation>& confirmation);
    void alertChanged(const std::optional<kestrova::LibraryAlert>& alert);
    void progressChanged(const std::optional<kestrova::BatchProgress>& progress);
    void outcomeChanged();
    void busyChanged(bool busy);
    void noteChanged(const std::string& note);

private:
    void finishRun(const BatchOutcome& outcome);

    Services m_services;
    std::optional<LibraryConfirmation> m_confirmation;
    std::function<void()> m_onConfirm;
    uint64_t m_question = 0;
    std::optional<LibraryAlert> m_alert;
    std::optional<BatchProgress> m_progress;
    std::optional<BatchOutcome> m_outcome;
    std::optional<librarytexts::CuesReport> m_cuesReport;
    std::string m_note;
    /// A one-song run under way, with what it does when it went through.
    std::optional<std::function<void()>> m_quiet;
    std::unique_ptr<LibraryGuideKindFlows> m_guideKind;
    std::unique_ptr<LibraryUpkeepFlows> m_upkeep;
    std::unique_ptr<LibraryVoiceFlows> m_voices;
};

}  // namespace kestrova
