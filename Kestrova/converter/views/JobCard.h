#pragma once

#include "job/ConvertJob.h"

#include <QFrame>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QProgressBar;
class QVariantAnimation;

namespace kestrova {

class JobListService;
namespace ViewParts {
class ElidedLabel;
}

/// One song's card in the main window: status, source folder, draft badge, the five naming
/// fields (edited in place into the model's job), the lane summary and the target folder or
/// the last result. It never builds anything: "Convert" and "Song Editor…" open the editor.
class JobCard : public QFrame {
    Q_OBJECT
public:
    /// `openEditor` opens the Song Editor window (the card sets `editingJobID` first). `jobs`
    /// must outlive the card.
    JobCard(JobListService& jobs, selvy::Uuid id, std::function<void()> openEditor, QWidget* parent = nullptr);

    const selvy::Uuid& jobID() const { return m_id; }
    /// Redraws from the model's job (fields the user is editing keep their cursor).
    void refresh();
    /// Sets the job ready and clears its detail (the done check's action).
    void markReady();
    /// Sets `editingJobID` and opens the editor.
    void openEditor();
    /// How far the card shows as done: 0 neutral, 1 green, between while the change animates.
    double doneAmount() const { return m_doneAmount; }
    /// The animation of the change between done and not done (the shared enter motion); it
    /// runs only while a change is under way.
    QVariantAnimation* doneAnimation() const { return m_doneAnimation; }
    /// With reduce-motion on the card changes colour at once.
    void setReduceMotion(bool still);
    bool reduceMotion() const { return m_still; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* addField(QHBoxLayout* row, const QString& caption, int width);
    /// The colour the card sits on, and its translucent fill over it at a done amount.
    QColor windowColour() const;
    QColor cardFill(double doneAmount) const;
    /// Takes the fill at the current done amount into the palette's window colour and repaints.
    void repaintFill();
    void writeField(QLineEdit* field);

    JobListService& m_jobs;
    selvy::Uuid m_id;
    std::function<void()> m_openEditor;
    bool m_done = false;
    bool m_drawn = false;
    bool m_still = false;
    double m_doneAmount = 0;
    QVariantAnimation* m_doneAnimation;
    QLabel* m_statusIcon;
    QProgressBar* m_busy;
    QToolButton* m_check;
    QLabel* m_folder;
    QLabel* m_edited;
    QToolButton* m_remove;
    QLineEdit* m_title;
    QLineEdit* m_artist;
    QLineEdit* m_key;
    QLineEdit* m_bpm;
    QLineEdit* m_time;
    QPushButton* m_editor;
    QLabel* m_lanes;
    QPushButton* m_convert;
    ViewParts::ElidedLabel* m_status;
};

}  // namespace kestrova
