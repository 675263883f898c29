#pragma once

#include "SelvyUI/ArrangementRules.h"
#include "music/TimeSignature.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class ArrangementDraftModel;

/// The arrangement sheet's section menus and its editing sheets (add a section, trim, loop
/// count, click loop, seam crossfade): which one is open for which section, the texts typed
/// into it, and the edit of the draft that applying it makes. A sheet is open exactly while its
/// index is set; closing it by any means clears the index. Main thread only.
class ArrangementEditSheets : public QObject {
    Q_OBJECT
public:
    /// Edits go to `draft`, which must outlive the sheets.
    explicit ArrangementEditSheets(ArrangementDraftModel& draft, QObject* parent = nullptr);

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

    // ---- timeline callbacks that open a sheet ----
    void onAdd(int64_t position);
    void onLoopCustom(int64_t index);
    void onSeam(int64_t index);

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
    /// Empty without a draft or for an index that names no section.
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
    bool addSheetLive() const;

    /// Tell the views that a field changed directly (the text and index fields above).
    void touch() { emit changed(); }

signals:
    /// A sheet opened or closed, or one of its fields changed.
    void changed();

private:
    void setIndex(std::optional<int64_t>& index, std::optional<int64_t> value);

    ArrangementDraftModel& m_draft;
};

}  // namespace kestrova
