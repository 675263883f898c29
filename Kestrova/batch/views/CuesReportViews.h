#pragma once

#include <QWidget>

#include "batch/CuesReportSession.h"

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

/// The voice report's list: "Matched (n)" with a row per cue and its recording, "Unmatched
/// (n)" with a row per cue still spoken in the generated voice (or "Every cue matched the
/// family."). Each row's menu gives the cue another of the family's recordings, marking those
/// in use; an unmatched row's "Add WAV…" adds a recording for its cue. A badge names the
/// other cues that share a row's recording. A view over its session. Main thread.
class CuesReportView : public QWidget {
    Q_OBJECT
public:
    /// Asks for the recording to add for a cue; empty: cancelled.
    using ChooseRecording = std::function<QString(QWidget* parent, const QString& cue)>;

    /// `session` must outlive the view; without `choose` a file dialog asks.
    CuesReportView(CuesReportSession& session, ChooseRecording choose = {}, QWidget* parent = nullptr);

    CuesReportSession& session() { return m_session; }
    /// The menu button of the cue's row; null when the cue has no row.
    QToolButton* menuButton(const std::string& cue) const;
    /// The "Add WAV…" button of an unmatched cue's row; null when it has none.
    QPushButton* addButton(const std::string& cue) const;
    /// The sharing badge of the cue's row; null when its recording is its own.
    QLabel* badge(const std::string& cue) const;
    /// The file work's problems, latest last; hidden when there are none.
    QLabel* problems() const { return m_problems; }

    /// The label of a recording in a cue's menu: "  ·  in use" added when another cue plays it.
    static QString entryText(const std::string& recording, bool inUse);

private:
    void rebuild();
    QWidget* makeRow(const std::string& cue, bool matched);
    void fillMenu(QToolButton* button, const std::string& cue);

    CuesReportSession& m_session;
    ChooseRecording m_choose;
    QVBoxLayout* m_rows;
    QLabel* m_problems;
};

}  // namespace kestrova
