#pragma once

#include "settings/GuidePadSheets.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

class QLabel;
class QTreeWidget;
class QPushButton;
class QStackedWidget;
class QThreadPool;

namespace kestrova {

class SongChoicesService;
class SoundLibraryService;
class TemplatePads;

/// What the guide pad map and the drum-rack reorder read and change. Every pointer must outlive
/// the sheets.
struct PadSheetServices {
    SoundLibraryService* sounds = nullptr;
    TemplatePads* pads = nullptr;
    SongChoicesService* songChoices = nullptr;
    QThreadPool* fileWork = nullptr;
    std::filesystem::path userLibrary;
    /// Asks before an order is applied; true to apply (absent: a dialog).
    std::function<bool(QWidget*)> confirmRackReorder;
};

/// "Reorder Drum Rack": the template's guide pads against its trigger notes, lowest first,
/// reordered by dragging (or Move Up and Move Down on the chosen row). Nothing is stored until
/// "Apply…" is confirmed; then the order becomes the pad order and the cue order.
class RackReorderSheet : public QDialog {
    Q_OBJECT
public:
    explicit RackReorderSheet(PadSheetServices services, QWidget* parent = nullptr);

    const RackReorder::Layout& layout() const { return m_layout; }
    bool loaded() const { return m_loaded; }
    /// Moves the rows at `from` to before row `to`.
    void moveRows(const std::set<std::size_t>& from, std::size_t to);
    /// "Apply…": asks, then stores and closes.
    void requestApply();
    QTreeWidget* list() const { return m_list; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void showLayout(RackReorder::Layout layout);
    void redraw();

    PadSheetServices m_services;
    std::vector<TemplatePads::GuidePadInfo> m_pads;
    RackReorder::Layout m_layout;
    bool m_loaded = false;
    bool m_moved = false;  ///< the user moved pads since the sheet opened
    QStackedWidget* m_area = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// "Guide Cues": the chosen family's cues with the file that speaks each, in the user's own
/// order (every drag stored at once), the template's pad count and the way to the drum-rack
/// reorder. The family's cues are read on the file queue and read again when the family
/// changes.
class PadMapSheet : public QDialog {
    Q_OBJECT
public:
    using Services = PadSheetServices;
    explicit PadMapSheet(Services services, QWidget* parent = nullptr);

    const std::vector<PadMap::CueEntry>& items() const { return m_items; }
    bool loading() const { return m_loading; }
    /// Reads the family's cues again.
    void loadCues();
    /// Moves the rows at `from` to before row `to` and stores the order.
    void moveRows(const std::set<std::size_t>& from, std::size_t to);
    /// Opens the drum-rack reorder over the sheet.
    RackReorderSheet* openRackReorder();

    QTreeWidget* list() const { return m_list; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* padCountLabel() const { return m_padCount; }
    QLabel* cueCountLabel() const { return m_cueCount; }

private:
    /// The cues as read, put in the stored cue order, and drawn.
    void showInCueOrder(std::vector<PadMap::CueEntry> entries);
    void redraw();

    Services m_services;
    std::vector<PadMap::CueEntry> m_items;
    bool m_loading = false;
    int m_generation = 0;
    QLabel* m_title = nullptr;
    QStackedWidget* m_area = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_cueCount = nullptr;
    QLabel* m_padCount = nullptr;
};

}  // namespace kestrova
