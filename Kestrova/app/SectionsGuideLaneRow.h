#pragma once
// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QWidget>

class QToolButton;

namespace kestrova {

class SectionsTab;

/// The guide lane's row below the timeline: its select circle, its name, its "Add cue" menu
/// (the guide lane's add items) and the hint that its cues show on the timeline above. Main
/// thread.
class SectionsGuideLaneRow : public QWidget {
    Q_OBJECT
public:
    explicit SectionsGuideLaneRow(SectionsTab& tab, QWidget* parent = nullptr);

    /// The hint beside the row's menu.
    static QString hint() { return "cues show in the lane above"; }
    /// The "Add cue" menu button: the tab disables it while the song has no audio.
    QToolButton* addCueButton() const { return m_addCue; }
    QToolButton* selectButton() const { return m_select; }

private:
    void showSelection();

    SectionsTab& m_tab;
    QToolButton* m_select = nullptr;
    QToolButton* m_addCue = nullptr;
};

}  // namespace kestrova
