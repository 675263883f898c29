#pragma once

#include <QDialog>

#include "foundation/Uuid.h"

#include <vector>

class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class CustomLaneDefaultsModel;
class LaneDefaultsService;

/// "Custom Lane Defaults": the saved custom-lane names, one field and a delete button a row,
/// "Add" below the list and "Done" above it. Every keystroke goes into the list at once through
/// its model, so there is nothing to save or cancel. Main thread only.
class CustomLaneDefaultsSheet : public QDialog {
    Q_OBJECT
public:
    /// `lanes` must outlive the sheet.
    explicit CustomLaneDefaultsSheet(LaneDefaultsService& lanes, QWidget* parent = nullptr);
    ~CustomLaneDefaultsSheet() override;

    CustomLaneDefaultsModel& model() { return *m_model; }
    /// One row's controls, in list order.
    struct Row {
        selvy::Uuid id;
        QWidget* row = nullptr;
        QLineEdit* name = nullptr;
        QToolButton* remove = nullptr;
    };
    const std::vector<Row>& rows() const { return m_rows; }

private:
    /// Makes the rows again after lanes came or went, keeping the focus on the field it was in.
    void rebuildRows();
    /// Puts the lanes' names into fields that show something else (an edit made elsewhere).
    void refreshTexts();
    void addLane();

    CustomLaneDefaultsModel* m_model;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
};

}  // namespace kestrova
