#pragma once

#include <QDialog>

#include "foundation/Uuid.h"

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class PlacesService;
class RenameDefaultsModel;

/// "Track Name Defaults": the user's track-name rules, one row each (the stem pattern, an arrow,
/// the new name, a trash button), "Add Rule" and "Done". Every keystroke goes into the rules at
/// once through its model, so there is nothing to save or cancel. Main thread only.
class RenameDefaultsSheet : public QDialog {
    Q_OBJECT
public:
    /// `places` must outlive the sheet.
    explicit RenameDefaultsSheet(PlacesService& places, QWidget* parent = nullptr);
    ~RenameDefaultsSheet() override;

    RenameDefaultsModel& model() { return *m_model; }
    /// One row's controls, in list order.
    struct Row {
        selvy::Uuid id;
        QWidget* row = nullptr;
        QLineEdit* pattern = nullptr;
        QLineEdit* replacement = nullptr;
        QToolButton* remove = nullptr;
    };
    const std::vector<Row>& rows() const { return m_rows; }
    /// True while the empty-state texts stand in place of the list.
    bool showsEmptyState() const;

private:
    /// Makes the rows again after rules came or went, keeping the focus on the field it was in.
    void rebuildRows();
    /// Puts the rules' texts into fields that show something else (an edit made elsewhere).
    void refreshTexts();
    void addRule();

    RenameDefaultsModel* m_model;
    QStackedWidget* m_pages;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
};

}  // namespace kestrova
