#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class LyricsTimingController;
class LyricsTimingRows;

/// The "Time Lyrics" sheet over one lane: the header (Clear all, copy from a lane, the tap
/// offset, Click, Done), the transport and the rows with their mark cells. It only lays out and
/// paints; every action is the controller's. Return marks the current row; Escape is Done.
class LyricsTimingSheet : public QWidget {
    Q_OBJECT
public:
    /// Takes the controller and starts its load. `defaults` keeps the sheet's size.
    LyricsTimingSheet(std::unique_ptr<LyricsTimingController> controller, selvy::UserDefaults& defaults, QWidget* parent = nullptr);
    ~LyricsTimingSheet() override;

    LyricsTimingController& controller() { return *m_controller; }
    QListView* list() const { return m_list; }
    /// How often the list has scrolled to follow the playhead.
    int followScrolls() const { return m_followScrolls; }

    /// The hover help at a point of the list's viewport: the mark cell's, the pickup badge's or
    /// the section header's "Copy timing from…"; empty elsewhere.
    QString helpAt(const QPoint& at) const;

    /// The width and left edge of a row's mark cell inside the list's viewport.
    static constexpr int markCellLeft = 14;
    static constexpr int markCellWidth = 58;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header();
    QWidget* transport();
    void refresh();
    void playerChanged();
    void followPlayingLine(int row);
    void scrollToCurrent();
    void askClearAll();
    void showRowMenu(int row, const QPoint& globalPos);
    void showCopyMenu(int row, const QPoint& globalPos);

    std::unique_ptr<LyricsTimingController> m_controller;
    LyricsTimingRows* m_rows = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_problems = nullptr;
    QLabel* m_emptyNote = nullptr;
    QPushButton* m_clearAll = nullptr;
    QToolButton* m_copyFromLane = nullptr;
    QSpinBox* m_tapOffset = nullptr;
    QCheckBox* m_click = nullptr;
    QProgressBar* m_rendering = nullptr;
    QPushButton* m_done = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_restart = nullptr;
    QLabel* m_readout = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_blank = nullptr;
    QPushButton* m_mark = nullptr;
    QListView* m_list = nullptr;
    int m_lastCurrent = -1;
    int m_followScrolls = 0;
    // A drag on a mark cell: the row, where it started, and whether it has moved past the slop.
    int m_dragRow = -1;
    int m_dragStartX = 0;
    bool m_dragging = false;
    std::optional<double> m_dragShown;
};

}  // namespace kestrova
