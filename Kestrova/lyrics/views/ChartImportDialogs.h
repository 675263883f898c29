#pragma once

#include "SelvyUI/ChartReview.h"
#include "lyrics/ChartImport.h"
#include "job/ConvertJob.h"

#include <QDialog>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace selvy::ui {
class ChartImportHeader;
class ChartImportPanes;
class HighlightingTextEditor;
}  // namespace selvy::ui

namespace kestrova {

/// The chart import sheet: the chart's text reviewed beside its original PDF, the song's lanes
/// and new lanes it fills, song info and section notes. It changes no song: Import hands the
/// choices to its host (`choices`), which writes them (`ChartImportSheet::apply`). Main thread.
class ChartImportDialog : public QDialog {
    Q_OBJECT
public:
    /// What the sheet shows: the song as it stands, the chart, its PDF (if it was one) and the
    /// review text prepared for the song (headers in the song's order and language).
    struct Input {
        ConvertJob job;
        selvy::charts::ParsedChart chart;
        std::optional<std::filesystem::path> source;
        ChartImportSheet::PreparedText prepared;
    };
    ChartImportDialog(Input input, selvy::ui::ChartBackground background, QWidget* parent = nullptr);

    /// The reviewed text and the ticks as they stand.
    ChartImportSheet::ImportChoices choices() const;
    bool canImport() const;

    selvy::ui::HighlightingTextEditor* editor() const { return m_editor; }
    selvy::ui::ChartImportHeader* header() const { return m_header; }
    selvy::ui::ChartImportPanes* panes() const { return m_panes; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* laneCheck(const selvy::Uuid& id) const;
    QCheckBox* newLaneCheck(ChartImportSheet::ImportLane lane) const;
    /// Null for a song not made from stems.
    QCheckBox* songInfoCheck() const { return m_songInfo; }
    /// Null when the chart has no notes for the song's sections.
    QCheckBox* notesCheck() const { return m_notes; }
    int caretLine() const { return m_caretLine; }

private:
    QWidget* sidebar();
    QWidget* editorColumn();
    void refresh();

    Input m_input;
    std::string m_bodyText;
    ChartImportSheet::Targets m_targets;
    int m_caretLine = 0;
    selvy::ui::ChartImportHeader* m_header = nullptr;
    selvy::ui::ChartImportPanes* m_panes = nullptr;
    selvy::ui::HighlightingTextEditor* m_editor = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_cancel = nullptr;
    std::map<selvy::Uuid, QCheckBox*> m_laneChecks;
    std::map<selvy::Uuid, QLabel*> m_replaceMarks;
    std::map<ChartImportSheet::ImportLane, QCheckBox*> m_newLaneChecks;
    QCheckBox* m_songInfo = nullptr;
    QCheckBox* m_notes = nullptr;
};

/// The section notes sheet: each section's note from a song map, editable, written over the
/// song's notes only by "Import Notes" (`notes`). Main thread.
class SectionCuesImportDialog : public QDialog {
    Q_OBJECT
public:
    SectionCuesImportDialog(std::vector<std::string> sectionNames, std::vector<std::string> proposed, QWidget* parent = nullptr);

    /// The proposals as edited.
    const std::vector<std::string>& notes() const { return m_notes; }
    QLineEdit* noteField(size_t section) const { return section < m_fields.size() ? m_fields[section] : nullptr; }
    QPushButton* importButton() const { return m_import; }

private:
    std::vector<std::string> m_notes;
    std::vector<QLineEdit*> m_fields;
    QPushButton* m_import = nullptr;
};

}  // namespace kestrova
