#pragma once

#include "SelvyUI/ChartEditing.h"
#include "SelvyUI/ChartReview.h"
#include "lyrics/views/ChartImportDialogs.h"
#include "editor/views/SongEditorTabs.h"
#include "charts/ParsedChart.h"
#include "foundation/Uuid.h"
#include "lyrics/ChartImport.h"
#include "job/JobParts.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class AbleSetPreviewView;
class LaneDefaultsService;
class LyricLaneEditor;
struct ConvertJob;

/// The user's default lyric lanes, edited in place: every keystroke, tick, addition and
/// removal is stored at once. Main thread.
class LyricDefaultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit LyricDefaultsDialog(LaneDefaultsService& defaults, QWidget* parent = nullptr);
    QPushButton* addButton() const { return m_add; }
    /// The name field of row `row`; null past the rows.
    QLineEdit* nameField(size_t row) const;
    QCheckBox* stripCheck(size_t row) const;
    /// Removes row `row` (the list's delete action).
    void removeRow(size_t row);

private:
    void rebuild();
    LaneDefaultsService& m_defaults;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_add = nullptr;
    std::vector<QLineEdit*> m_names;
    std::vector<QCheckBox*> m_strips;
};

/// The Song Editor's Lyrics tab: the song's lyric lanes in a list, the selected lane in its
/// editor (`LyricLaneEditor`), AbleSet's view of it beside, the user's default lanes, chart and
/// song map imports, and the lane's "Time lyrics…". Every edit writes the job at once; the
/// chart sheets write it only on Import. Charts, the guide pack's language and the PDF are read
/// on workers; a result that arrives after the tab has gone is dropped. Main thread.
class LyricsTab : public QWidget {
    Q_OBJECT
public:
    struct Services {
        /// Asks for a chart file; none: cancelled. Absent: a file dialog.
        std::function<std::optional<std::filesystem::path>()> chooseChart{};
        /// The clipboard's plain text (empty when it holds none). Absent: the system clipboard.
        std::function<QString()> clipboardText{};
        /// Runs a task on a worker thread; absent: the app's background pool.
        selvy::ui::ChartBackground background{};
    };

    LyricsTab(const SongEditorTabContext& context, Services services, QWidget* parent = nullptr);
    ~LyricsTab() override;

    /// The tab as the editor lists it: tag 30, "Lyrics", symbol "music.note.list".
    static SongEditorTab entry();

    // --- State ------------------------------------------------------------------------------
    const std::optional<selvy::Uuid>& selection() const { return m_selection; }
    void select(const std::optional<selvy::Uuid>& id);
    /// True while a chart PDF is being read.
    bool chartImporting() const { return m_chartImporting; }

    // --- Actions ----------------------------------------------------------------------------
    void addTrack();
    void removeSelectedTrack();
    void addDefaultTracks();
    void editDefaults();
    void importChartFile();
    void pasteChartText();
    /// Opens the sheet the chart goes to, or says why it cannot.
    void presentParsedChart(const selvy::charts::ParsedChart& chart, std::optional<std::filesystem::path> source);

    // --- Parts ------------------------------------------------------------------------------
    QListWidget* trackList() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* importMenuButton() const { return m_import; }
    QToolButton* defaultsMenuButton() const { return m_star; }
    /// The selected lane's editor (hidden while no lane is selected).
    LyricLaneEditor* laneEditor() const { return m_laneEditor; }
    AbleSetPreviewView* preview() const { return m_preview; }
    QWidget* emptyPane() const { return m_empty; }
    QWidget* overlay() const { return m_overlay; }
    /// The open sheets and alert; null when none is open.
    ChartImportDialog* chartSheet() const { return m_chartSheet; }
    SectionCuesImportDialog* notesSheet() const { return m_notesSheet; }
    LyricDefaultsDialog* defaultsSheet() const { return m_defaultsSheet; }
    QMessageBox* alert() const { return m_alert; }

signals:
    /// A chart read or prepared on a worker has been handled (a sheet or an alert opened).
    void chartRouted();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const ConvertJob* job() const;
    std::optional<size_t> laneIndex() const;
    void edit(const std::function<void(ConvertJob&)>& change);
    void refresh();
    void rebuildList();
    void refreshPreview();
    void showAlert(const QString& text);
    void openChartSheet(const selvy::charts::ParsedChart& chart, std::optional<std::filesystem::path> source,
                        ChartImportSheet::PreparedText prepared);
    void prepareAndPresent(selvy::charts::ParsedChart chart, std::optional<std::filesystem::path> source);

    SongEditorServices m_app;
    selvy::Uuid m_jobID;
    Services m_services;
    std::function<void(int)> m_timeLyrics;
    bool m_shownBefore = false;

    std::optional<selvy::Uuid> m_selection;
    bool m_chartImporting = false;

    QSplitter* m_splitter = nullptr;
    QListWidget* m_list = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_import = nullptr;
    QToolButton* m_star = nullptr;
    LyricLaneEditor* m_laneEditor = nullptr;
    QWidget* m_empty = nullptr;
    AbleSetPreviewView* m_preview = nullptr;
    QCheckBox* m_previewSwitch = nullptr;
    QWidget* m_overlay = nullptr;

    QPointer<ChartImportDialog> m_chartSheet;
    QPointer<SectionCuesImportDialog> m_notesSheet;
    QPointer<LyricDefaultsDialog> m_defaultsSheet;
    QPointer<QMessageBox> m_alert;
};

}  // namespace kestrova
