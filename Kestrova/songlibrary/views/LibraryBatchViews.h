#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "batch/CuesReportSession.h"
#include "songlibrary/LibraryBatchFlows.h"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace kestrova {

class CuesReportView;

/// The progress of a library run laid over the whole library: a dimmed backdrop and a card
/// with the bar, "Converting to AbleSet Cues… 1 of 2" and the song in hand. It has no actions:
/// a run goes on to its last song. It follows its parent's size. Main thread.
class BatchProgressOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BatchProgressOverlay(QWidget* parent);

    /// Shows the progress (none: hides the overlay).
    void setProgress(const std::optional<BatchProgress>& progress);
    QLabel* line() const { return m_line; }
    QLabel* songName() const { return m_name; }
    QProgressBar* bar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_card;
    QProgressBar* m_bar;
    QLabel* m_line;
    QLabel* m_name;
};

/// The end of a library run: what it did ("Converted 2 songs to AbleSet Cues") and a row per
/// song (done, skipped or failed, with the sentence that names it) and per song a Stop left
/// out. A conversion to the Cues plug-in with a family also lists what the family's recordings
/// covered, where each cue can be given another recording (through `voices`). Main thread.
class BatchResultsSheet : public QDialog {
    Q_OBJECT
public:
    BatchResultsSheet(const BatchOutcome& outcome, const std::optional<librarytexts::CuesReport>& report, QWidget* parent = nullptr,
                      CuesReportSession::Services voices = {});
    /// The voice report's list; null when the run had no family.
    CuesReportView* voiceReport() const { return m_voices; }
    QLabel* header() const { return m_header; }
    QTreeWidget* rows() const { return m_rows; }
    QPushButton* doneButton() const { return m_done; }

private:
    QLabel* m_header;
    QTreeWidget* m_rows;
    QPushButton* m_done;
    CuesReportView* m_voices = nullptr;
};

/// The library's question as a dialog: the title in bold, the message, the confirming button
/// (disabled while the message is still being found out) and "Cancel". Deletes itself when
/// closed. Main thread.
QMessageBox* makeConfirmationDialog(const LibraryConfirmation& confirmation, QWidget* parent);
/// Brings an open question's dialog up to date (its message and its button).
void updateConfirmationDialog(QMessageBox* dialog, const LibraryConfirmation& confirmation);
/// The confirming button of a question's dialog; null when it has none.
QPushButton* confirmButton(QMessageBox* dialog);
/// A one-button message ("OK"). Deletes itself when closed. Main thread.
QMessageBox* makeAlertDialog(const LibraryAlert& alert, QWidget* parent);
/// The "Couldn’t convert to Cues" alert ("libraryCuesErrorAlert") with `error` as its message
/// and one "OK"; deleted when closed.
QMessageBox* makeCuesErrorDialog(const std::string& error, QWidget* parent);

}  // namespace kestrova
