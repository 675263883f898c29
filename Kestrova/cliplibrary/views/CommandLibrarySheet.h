#pragma once

#include <QDialog>

#include "job/Routing.h"

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class CCEnvelopeEditor;
class LaneDefaultsService;

/// "Clip Library": the user's saved clips, each a name (an OSC command or any clip name)
/// and/or a MIDI note or CC, edited live: every change goes into the lane defaults service,
/// which stores the whole list at once. "Draw…" opens the envelope sheet of a CC clip over
/// this one. Main thread.
class CommandLibrarySheet : public QDialog {
    Q_OBJECT
public:
    explicit CommandLibrarySheet(LaneDefaultsService& lanes, QWidget* parent = nullptr);

    /// The clip whose envelope sheet is open; absent when none is.
    const std::optional<selvy::Uuid>& editingCCID() const { return m_editingCCID; }
    /// The open envelope sheet; null when none is.
    CCEnvelopeEditor* envelopeEditor() const { return m_envelope; }

    /// "Add": a new clip at the end.
    void addClip();
    /// "Draw…" of the clip: opens its envelope sheet.
    void drawEnvelope(const selvy::Uuid& id);

private:
    struct Row {
        selvy::Uuid id;
        QWidget* widget = nullptr;
        QLineEdit* name = nullptr;
        QComboBox* kind = nullptr;
        QSpinBox* number = nullptr;
        QPushButton* draw = nullptr;
        QLabel* shaped = nullptr;
        QToolButton* remove = nullptr;
    };
    void refresh();
    void rebuildRows();
    void updateRow(Row& row, const CommandDef& clip);
    void store(std::vector<CommandDef> clips);
    LaneDefaultsService& m_lanes;
    std::optional<selvy::Uuid> m_editingCCID;
    CCEnvelopeEditor* m_envelope = nullptr;
    QStackedWidget* m_area;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
};

}  // namespace kestrova
