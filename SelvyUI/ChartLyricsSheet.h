#pragma once

#include "SelvyUI/ChartReview.h"
#include "convert/ChartLyricsLanes.h"
#include "liveset/LoopLyrics.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace selvy {
class UserDefaults;
}

namespace selvy::ui {

class HighlightingTextEditor;

/// The sheet that turns a reviewed chart into a click loop's lyrics: the chart text beside its
/// original PDF, the lyric lanes of the set's songs (read on a worker) and new lanes to fill,
/// and the loop's song info. Import calls `onApply` with the loop's lyrics, then `onSongInfo`
/// when asked; Cancel calls neither. Lanes read after the sheet has gone are dropped. Main
/// thread.
class ChartLyricsSheetDialog : public QDialog {
    Q_OBJECT
public:
    struct Input {
        charts::ParsedChart chart;
        std::optional<std::filesystem::path> sourceURL;
        std::optional<liveset::LoopLyrics> editing;
        std::vector<std::filesystem::path> laneSources;
        bool songInfoHasKey = false;
        /// Tempo, meter and key from the chart; absent: no "Song info" box.
        std::function<void(std::optional<double>, std::optional<std::string>, std::optional<std::string>)> onSongInfo{};
        std::function<void(const liveset::LoopLyrics&)> onApply{};
    };
    /// `defaults` (optional) remembers the sheet's size under "resizableSheet.chartLyrics".
    /// The set lanes are read through `background`.
    ChartLyricsSheetDialog(Input input, ChartBackground background, UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

    bool readingLanes() const { return m_reading; }
    const std::vector<std::string>& existing() const { return m_existing; }
    const ChartLyricsSheet::LaneSelection& selection() const { return m_selection; }
    QCheckBox* existingCheck(const std::string& name) const;
    QCheckBox* newLaneCheck(const std::string& name) const;
    /// Null when the song info box is not shown.
    QCheckBox* songInfoCheck() const { return m_songInfo; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* cancelButton() const { return m_cancel; }
    HighlightingTextEditor* editor() const { return m_editor; }
    ChartImportHeader* header() const { return m_header; }
    ChartImportPanes* panes() const { return m_panes; }
    bool canImport() const;

signals:
    /// The set's lanes have arrived and the preselection is made.
    void lanesRead();

private:
    QWidget* sidebar();
    QWidget* editorColumn();
    void lanesArrived(std::vector<std::string> existing);
    void rebuildLaneRows();
    void refresh();
    void apply();

    Input m_input;
    std::string m_bodyText;
    int m_caretLine = 0;
    bool m_reading = true;
    std::vector<std::string> m_existing;
    ChartLyricsSheet::LaneSelection m_selection;
    ChartImportHeader* m_header = nullptr;
    ChartImportPanes* m_panes = nullptr;
    HighlightingTextEditor* m_editor = nullptr;
    QVBoxLayout* m_laneRows = nullptr;
    std::map<std::string, QCheckBox*> m_existingChecks;
    std::map<std::string, QCheckBox*> m_newChecks;
    QCheckBox* m_songInfo = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace selvy::ui
