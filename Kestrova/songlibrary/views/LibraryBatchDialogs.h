#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "songlibrary/views/LibraryBatchViews.h"

class QWidget;

namespace kestrova {

/// What a library run shows over the Song Library: its progress overlay, its open question,
/// its message and its results, each following the batch flows and answering them. The
/// dialogs are opened over `host`, the overlay laid over it. Main thread.
class LibraryBatchDialogs : public QObject {
    Q_OBJECT
public:
    /// `batch` must outlive this; `voices` lets the results' voice report offer recordings.
    LibraryBatchDialogs(LibraryBatchFlows& batch, QWidget* host, CuesReportSession::Services voices);

    BatchProgressOverlay* progressOverlay() const { return m_overlay; }
    /// The open question, message and results; null when none is open.
    QMessageBox* confirmationDialog() const { return m_confirmDialog; }
    QMessageBox* alertDialog() const { return m_alertDialog; }
    /// "Couldn’t convert to Cues", naming the first song a conversion could not convert.
    QMessageBox* cuesErrorDialog() const { return m_cuesErrorDialog; }
    BatchResultsSheet* resultsSheet() const { return m_results; }

private:
    void presentConfirmation();
    void presentAlert();
    void presentCuesError();
    void presentResults();

    LibraryBatchFlows& m_batch;
    QWidget* m_host;
    CuesReportSession::Services m_voices;
    BatchProgressOverlay* m_overlay;
    QPointer<QMessageBox> m_confirmDialog;
    QPointer<QMessageBox> m_alertDialog;
    QPointer<QMessageBox> m_cuesErrorDialog;
    QPointer<BatchResultsSheet> m_results;
};

}  // namespace kestrova
