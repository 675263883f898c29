#pragma once

#ifndef Q_MOC_RUN
#include "SelvyUI/CueLibraryTexts.h"
#include "packs/CueLibraryLoader.h"
#endif

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy::ui {

/// Plays a stretch of a recording for the Cue Library; the app hands one in (the library views
/// cannot link the audio engine).
class CueLibraryPlayer {
public:
    virtual ~CueLibraryPlayer() = default;
    virtual void play(const std::filesystem::path& file, double startSeconds, double durationSeconds) = 0;
    virtual void stop() = 0;
};

/// The Cue Library's state and actions without any drawing: the installed families, the family
/// looked at and the one compared with, the loaded rows, the pending deletion and the message
/// line, and everything that changes them (what the list shows of them is the view's
/// `CueLibraryFilters`; its texts are `CueLibraryTexts`). Listing, loading, answering, creating,
/// adding, replacing and deleting run on `worker` (at once on the calling thread without one);
/// each reload carries a generation, so only the newest one's result is ever kept and
/// `loading` holds until it lands. Lives on the main thread; `changed` follows every change.
class CueLibraryModel : public QObject {
    Q_OBJECT
public:
    using Tab = CueLibraryTab;

    /// Where the model works. `packRoot` is the folder loaded from; none means the User
    /// Library's Guide Samples. Families are always listed from the User Library.
    struct Places {
        std::optional<std::filesystem::path> packRoot{};
        std::filesystem::path userLibrary{};
    };

    /// How long a listen button plays.
    static constexpr double listenSeconds = 6;

    /// `worker` and `player` (both optional) must outlive the model.
    CueLibraryModel(Places places, std::string initialFamily, std::optional<std::string> initialCompare, QThreadPool* worker = nullptr,
                    CueLibraryPlayer* player = nullptr, QObject* parent = nullptr);

    // State.
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    const std::vector<std::string>& families() const { return m_families; }
    const std::string& selectedFamily() const { return m_selectedFamily; }
    const std::string& compareFamily() const { return m_compareFamily; }
    /// The selected family; none while it is empty.
    std::optional<std::string> currentFamily() const;
    bool loading() const { return m_loading; }
    const CueLibrarySheet::Loaded& loaded() const { return m_loaded; }
    const std::optional<std::filesystem::path>& playing() const { return m_playing; }
    const std::optional<CueLibrarySheet::Recording>& cueToDelete() const { return m_cueToDelete; }
    const std::optional<std::string>& cueError() const { return m_cueError; }
    /// The families the compare menu offers: all but the selected one.
    std::vector<std::string> compareChoices() const;

    // Actions.
    /// Lists the families, chooses the selected and the compare family, then reloads.
    void start();
    /// Loads the selected family against the vocabulary and the compare family.
    void reload();
    /// Lists the families again, then selects `name` (after a family was made).
    void refreshFamilies(const std::string& name);
    /// Looks at another family: the compare family moves off it, then a reload.
    void selectFamily(const std::string& family);
    /// Compares with another family, then a reload.
    void chooseCompareFamily(const std::string& family);
    /// Stores (a recording name) or removes (none or blank) the answer for `cue` in the
    /// selected family, then reloads.
    void setAlias(const std::string& cue, const std::optional<std::string>& alias);
    /// Every suggestion of the compare rows becomes an answer, then one reload.
    void acceptSuggestions();
    /// Makes the family (cleaned: blanks trimmed, "/" as "-") and selects it; a family of that
    /// name that exists already is selected as it is. A failure goes to the message line.
    void newFamily(const std::string& name);
    /// Whether a recording can be added; when not, the message line says why.
    bool canAddRecording();
    /// Stores `file` as the selected family's own recording of `cue`, replacing the cue's own
    /// recording in any format; then reloads.
    void addRecording(const std::filesystem::path& file, const std::string& cue);
    /// Replaces an own recording by `file`, keeping its cue; then reloads.
    void replaceRecording(const std::filesystem::path& stored, const std::filesystem::path& file);
    /// Asks for the deletion of an own recording; `confirmDelete` or `cancelDelete` answers.
    void requestDelete(const CueLibrarySheet::Recording& recording);
    void confirmDelete();
    void cancelDelete();
    /// Plays the recording's first seconds; nothing without a file.
    void listen(const std::optional<std::filesystem::path>& file);
    /// "Done": stops a preview.
    void finish();

signals:
    void changed();
    /// A reload's result was kept.
    void reloaded();

private:
    /// Runs `work` (file work) on the worker; back on the main thread, a message it threw goes
    /// to the message line with `lead` in front, else `then` runs.
    void runFileWork(std::function<void()> work, std::string lead, std::function<void()> then);
    /// Lists the families on the worker and hands them to `then` on the main thread.
    void listFamilies(std::function<void(std::vector<std::string>)> then);
    template <class Work, class Then>
    void onWorker(Work work, Then then);
    void stopPreview();

    Places m_places;
    std::string m_initialFamily;
    std::optional<std::string> m_initialCompare;
    QThreadPool* m_worker = nullptr;
    CueLibraryPlayer* m_player = nullptr;

    Tab m_tab = Tab::cues;
    std::vector<std::string> m_families;
    std::string m_selectedFamily;
    std::string m_compareFamily;
    bool m_loading = false;
    uint64_t m_generation = 0;
    CueLibrarySheet::Loaded m_loaded;
    std::optional<std::filesystem::path> m_playing;
    std::optional<CueLibrarySheet::Recording> m_cueToDelete;
    std::optional<std::string> m_cueError;
};

}  // namespace selvy::ui
