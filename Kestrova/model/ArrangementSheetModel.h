#pragma once

#include "SelvyUI/ArrangementRules.h"
#include "arrange/ArrangementDraft.h"
#include "liveset/TempoMap.h"
#include "model/ArrangementCardStore.h"
#include "music/TimeSignature.h"
#include "songcard/ArrangementRecords.h"

#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

/// The arrangement sheet of one built song without its widgets: the draft being edited, the
/// arrangements saved on the song's card, the open editing sheet and its texts, and every
/// operation a control of the sheet runs. Card reads and writes run on worker threads and come
/// back to the owner's thread in one step; a result that arrives after the model is gone is
/// dropped. Main thread only, apart from the store calls it starts.
class ArrangementSheetModel : public QObject {
    Q_OBJECT
public:
    using Draft = selvy::arrange::ArrangementDraft;
    using NamedArrangement = selvy::songcard::NamedArrangement;

    /// `ableSetAddOn` is the add-on switch as the settings hold it when the sheet opens; the
    /// card's reads and writes run on `pool`, which the host joins as it quits.
    ArrangementSheetModel(std::filesystem::path set, std::shared_ptr<ArrangementCardStore> store, bool ableSetAddOn, QThreadPool& pool,
                          QObject* parent = nullptr);

    /// Starts the card load (once); `loaded` turns true when it has come back.
    void start();

    // ---- state ----
    const std::filesystem::path& set() const { return m_set; }
    const std::optional<Draft>& draft() const { return m_draft; }
    const selvy::TempoMap& tempo() const { return m_tempo; }
    const std::vector<NamedArrangement>& saved() const { return m_saved; }
    bool loaded() const { return m_loaded; }
    const std::string& loadError() const { return m_loadError; }
    /// The middle of the sheet without an editor: the load error, or "This song has no section map.".
    std::string errorText() const;
    bool ableSetAddOn() const { return m_ableSetAddOn; }
    const std::string& status() const { return m_status; }
    bool busy() const { return m_pending > 0; }

    std::string name;
    double zoom = 1.0;
    std::optional<int64_t> addingAt;
    std::optional<int64_t> trimming;
    int64_t trimHead = 0;
    int64_t trimTail = 0;
    std::optional<int64_t> loopCountFor;
    std::string loopCountText = "2";
    std::optional<int64_t> tempoFor;
    std::string tempoText;
    std::string loopMeter;
    bool loopCountIn = false;
    int64_t loopCountInBars = 1;
    std::string loopName;
    std::optional<int64_t> seamFor;
    bool seamOn = true;
    std::string seamBefore = selvy::ui::ArrangementInput::decimalText(0.125);
    std::string seamAfter = selvy::ui::ArrangementInput::decimalText(1);

    /// Whether the editor shows (loaded, a draft, no error).
    bool editing() const { return m_loaded && m_draft && m_loadError.empty(); }
    bool canSave() const;
    bool isUpdate() const;
    /// "Update " and the trimmed name, or "Save arrangement".
    std::string saveTitle() const;
    /// The hint beside the save button is shown.
    bool showsNameHint() const { return !canSave() && m_draft && m_loadError.empty(); }
    /// The arrangement menu's label: "3 saved" or "Arrangements".
    std::string menuTitle() const;

    // ---- what the footer and toolbar show, made once per draft change ----
    /// "34 bars", "-8 bars" or "+4 bars" (empty without a difference), "· as built: 42 bars",
    /// "· unchanged" (empty unless unchanged); all empty without a draft.
    struct BarTexts {
        std::string played;
        std::string difference;
        std::string asBuilt;
        std::string unchanged;
    };
    BarTexts barTexts() const;
    /// The planner's first two warnings for the draft.
    const std::vector<std::string>& warnings() const { return m_warnings; }
    /// How many times the draft was planned (once per change of the draft).
    int64_t planCount() const { return m_planCount; }
    const selvy::ui::ArrangementRoute::Summary& summary() const { return m_summary; }
    /// The cards loop only when the add-on and the draft's AbleSet switch are both on.
    bool loopsEnabled() const { return m_ableSetAddOn && m_draft && m_draft->viaAbleSet(); }
    /// Section index → crossfaded, for every section with a seam before it.
    std::map<int64_t, bool> splices() const;

    // ---- arrangement menu, toolbar, save row ----
    void pickSongAsBuilt();
    void pickSaved(const NamedArrangement& arrangement);
    void setViaAbleSet(bool on);
    void resetToDefault();
    /// Writes the arrangement on the card; `saved` (the sheet closes) or a status on failure.
    void save();
    /// Deletes the arrangement of that name from the card.
    void remove(const std::string& arrangementName);

    // ---- timeline callbacks ----
    void onAdd(int64_t position);
    void onRemove(int64_t index);
    void onLoop(int64_t index);
    void onSetLoop(int64_t index, int64_t count);
    void onLoopCustom(int64_t index);
    void onSeam(int64_t index);
    /// Seconds in song time where section `index` starts playing; none without a source range.
    std::optional<double> playPosition(int64_t index) const;

    // ---- section menu ----
    /// One entry of a card's section menu.
    struct MenuEntry {
        enum class Kind { clickLoop, trim, loopOff, loopOn, loopCustom, countIn, renameBack, rename, remove };
        Kind kind;
        std::string title;
        bool enabled = true;
        bool checked = false;     ///< the count-in toggle
        std::string submenu;      ///< "Loop in AbleSet", "Rename" or empty
        std::string padName;      ///< for `rename`
    };
    std::vector<MenuEntry> sectionMenu(int64_t index) const;
    void runMenuEntry(int64_t index, const MenuEntry& entry);

    // ---- editing sheets ----
    void applyTrim();
    void cancelTrim() { setIndex(trimming, std::nullopt); }
    void applyLoopCount(int64_t count);
    void closeLoopCount() { setIndex(loopCountFor, std::nullopt); }
    void applyClickLoop(double bpm, std::optional<selvy::TimeSignature> meter, bool countIn, int64_t countInBars);
    void closeClickLoop() { setIndex(tempoFor, std::nullopt); }
    void applySeam(bool on, double before, double after);
    void closeSeam() { setIndex(seamFor, std::nullopt); }
    /// The seam sheet's kind for `seamFor`: a click loop, a skipped section.
    bool seamIsClickLoop() const;
    bool seamFollowsSkip() const;
    void pickMapSection(int64_t mapIndex);
    void addClickLoop();
    void resetFromAddSheet();
    void closeAddSheet() { setIndex(addingAt, std::nullopt); }
    /// The add sheet's tint: the draft goes through AbleSet with the add-on on.
    bool addSheetLive() const { return loopsEnabled(); }

    /// Tell the views that a field changed directly (the text and index fields above).
    void touch() { emit changed(); }

signals:
    /// Any state changed.
    void changed();
    /// The card load came back (the view loads the stems then).
    void loadFinished();
    /// A save was written; the sheet closes.
    void savedAndDone();

private:
    void applyLoad(ArrangementLoad load);
    /// Runs one operation on a copy of the draft and writes it back; nothing without a draft.
    template <class Edit> void edit(Edit&& operation);
    void draftChanged();
    void setIndex(std::optional<int64_t>& index, std::optional<int64_t> value);
    template <class Work, class Done> void runOffThread(Work work, Done done);

    std::filesystem::path m_set;
    std::shared_ptr<ArrangementCardStore> m_store;
    bool m_ableSetAddOn = true;
    QThreadPool& m_pool;
    bool m_started = false;
    std::optional<Draft> m_draft;
    selvy::TempoMap m_tempo;
    std::vector<NamedArrangement> m_saved;
    bool m_loaded = false;
    std::string m_loadError;
    std::string m_status;
    std::vector<std::string> m_warnings;
    int64_t m_planCount = 0;
    selvy::ui::ArrangementRoute::Summary m_summary;
    int m_pending = 0;
};

}  // namespace kestrova
