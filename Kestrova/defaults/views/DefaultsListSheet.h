#pragma once

#include <QDialog>

#include "foundation/Uuid.h"

#include <vector>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class DefaultsList;
class LaneDefaultsService;
class PlacesService;

/// A sheet over a list of the user's defaults, one row of fields and a trash button per entry.
/// "Custom Lane Defaults": the saved custom-lane names, one field a row, "Add" below the list.
/// "Track Name Defaults": the track-name rules (the stem pattern, an arrow, the new name), "Add
/// Rule" in the title row, words in place of an empty list and a note on the rules below it.
/// Every keystroke goes into the list at once through its model, so there is nothing to save or
/// cancel; "Done" closes. Main thread only.
class DefaultsListSheet : public QDialog {
    Q_OBJECT
public:
    /// "Custom Lane Defaults"; `lanes` must outlive the sheet.
    explicit DefaultsListSheet(LaneDefaultsService& lanes, QWidget* parent = nullptr);
    /// "Track Name Defaults"; `places` must outlive the sheet.
    explicit DefaultsListSheet(PlacesService& places, QWidget* parent = nullptr);
    ~DefaultsListSheet() override;

    DefaultsList& model() { return *m_model; }
    /// One row's controls, in list order: a field per text of the row.
    struct Row {
        selvy::Uuid id;
        QWidget* row = nullptr;
        std::vector<QLineEdit*> fields{};
        QToolButton* remove = nullptr;
    };
    const std::vector<Row>& rows() const { return m_rows; }
    /// True while the empty-state texts stand in place of the list (never for the lanes).
    bool showsEmptyState() const;

    /// How one of the two sheets looks and reads.
    struct Look;

private:
    DefaultsListSheet(DefaultsList* model, const Look& look, QWidget* parent);
    /// Makes the rows again after entries came or went, keeping the focus on the field it was in.
    void rebuildRows();
    /// Puts the entries' texts into fields that show something else (an edit made elsewhere).
    void refreshTexts();
    void addRow();

    DefaultsList* m_model;
    const Look& m_look;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<Row> m_rows;
};

}  // namespace kestrova
