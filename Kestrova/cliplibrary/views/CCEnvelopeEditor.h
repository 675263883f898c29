#pragma once

#include <QDialog>

#include "cliplibrary/CCEnvelopeModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kestrova {

namespace sections {
class SectionsCCEdit;
}

class CCGraphEditor;

/// The sheet that draws a MIDI clip's controller envelopes: one button per lane, the selected
/// lane's controller, the clip length and grid, the graph of the selected lane over the others,
/// and Cancel / Save. It edits a copy of the message it was opened with; Save hands the new
/// message out through `saved` and closes, and is off while two lanes share a controller.
/// The Sections tab opens the same sheet over its clip's working copy. Main thread.
class CCEnvelopeEditor : public QDialog {
    Q_OBJECT
public:
    /// `midi`: the clip's message (absent, a note or a CC); `bar`: beats per bar.
    CCEnvelopeEditor(const std::optional<MidiMsg>& midi, double bar, QWidget* parent = nullptr);
    /// The sheet over a Sections clip's working copy, whose grid and bars follow the song's
    /// meter. Save runs `save`, which writes the clip and ends the edit; the sheet stays open
    /// while the copy cannot be saved. Closed any other way, it cancels the edit.
    CCEnvelopeEditor(sections::SectionsCCEdit& edit, std::function<void()> save, QWidget* parent = nullptr);
    ~CCEnvelopeEditor() override;

    /// The saved clip's working copy (a Sections clip's lives in its tab's edit).
    const CCEnvelopeModel& envelope() const { return m_model; }
    CCGraphEditor* graph() const { return m_graph; }

    /// The controls, as a user reaches them.
    void selectLane(int index);
    void addLane();
    void deleteSelectedLane();
    void setController(int64_t controller);
    void setLength(double beats);
    void setGridUnit(CCEnvelopeModel::GridUnit unit);
    /// Writes the message out through `saved` (a Sections clip: into the song) and closes;
    /// nothing while Save is off.
    void save();

signals:
    /// The message Save writes back into the clip.
    void saved(const kestrova::MidiMsg& midi);

private:
    struct Source;
    struct ModelSource;
    struct SectionsSource;
    void build(const QString& help);
    void refresh();
    CCEnvelopeModel m_model;
    std::unique_ptr<Source> m_source;
    QHBoxLayout* m_laneRow;
    std::vector<QPushButton*> m_laneButtons;
    QToolButton* m_add;
    QSpinBox* m_controller;
    QToolButton* m_deleteLane;
    QDoubleSpinBox* m_length;
    QButtonGroup* m_grid;
    CCGraphEditor* m_graph;
    QLabel* m_conflict;
    QPushButton* m_save;
};

}  // namespace kestrova
