/*
 * Shows the state of the batch flows as dialogs over a host widget and hands the user's answers
 * back. Each change signal leads to a present method that reads the current state and opens,
 * updates or closes the matching dialog. The held pointer decides whether a dialog still counts:
 * it is cleared before a close from code, so a `finished` handler answers the flows just for a
 * dialog the user closed.
 */
#include "songlibrary/views/LibraryBatchDialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace kestrova {

namespace {

/// Closes the dialog `held` points at, letting go of it first: a dialog closed because what it
/// showed went away answers nothing.
template <class Dialog>
void closeHeld(QPointer<Dialog>& held)
{
    if (!held) return;
    // `close()` emits `finished` before it returns, so the pointer is kept locally and `held` is
    // cleared first.
    Dialog* closing = held;
    held = nullptr;
    closing->close();
}

}  // namespace

LibraryBatchDialogs::LibraryBatchDialogs(LibraryBatchFlows& batch, QWidget* host, CuesReportSession::Services voices)
    : QObject(host), m_batch(batch), m_host(host), m_voices(std::move(voices)), m_overlay(new BatchProgressOverlay(host))
{
    connect(&batch, &LibraryBatchFlows::progressChanged, m_overlay, &BatchProgressOverlay::setProgress);
    connect(&batch, &LibraryBatchFlows::confirmationChanged, this, &LibraryBatchDialogs::presentConfirmation);
    connect(&batch, &LibraryBatchFlows::alertChanged, this, &LibraryBatchDialogs::presentAlert);
    connect(&batch, &LibraryBatchFlows::outcomeChanged, this, &LibraryBatchDialogs::presentResults);
    connect(&batch.guideKind(), &LibraryGuideKindFlows::cuesConvertErrorChanged, this, &LibraryBatchDialogs::presentCuesError);
    // An error set before the connection above was made sends no further signal, so it is shown
    // here.
    if (batch.guideKind().cuesConvertError()) presentCuesError();
}

void LibraryBatchDialogs::presentConfirmation()
{
    const auto& confirmation = m_batch.confirmation();
    if (!confirmation) {
        closeHeld(m_confirmDialog);
        return;
    }
    // The same question is updated in its open dialog; one with another name replaces it.
    if (m_confirmDialog && m_confirmDialog->objectName().toStdString() == confirmation->name) {
        updateConfirmationDialog(m_confirmDialog, *confirmation);
        return;
    }
    closeHeld(m_confirmDialog);
    QMessageBox* dialog = makeConfirmationDialog(*confirmation, m_host);
    m_confirmDialog = dialog;
    connect(dialog, &QMessageBox::finished, this, [this, dialog] {
        // `clickedButton()` is null when no button was pressed. The first test makes that a "no",
        // whatever `confirmButton` returns.
        const bool confirmed = dialog->clickedButton() && dialog->clickedButton() == confirmButton(dialog);
        // A dialog closed because its question went away answers nothing.
        if (m_confirmDialog != dialog) return;
        // Let go of before answering, since the answer can change the question and lead back into
        // `presentConfirmation()`.
        m_confirmDialog = nullptr;
        m_batch.answer(confirmed);
    });
    dialog->open();
}

void LibraryBatchDialogs::presentAlert()
{
    const auto& alert = m_batch.alert();
    closeHeld(m_alertDialog);
    if (!alert) return;
    QMessageBox* dialog = makeAlertDialog(*alert, m_host);
    m_alertDialog = dialog;
    connect(dialog, &QMessageBox::finished, this, [this, dialog] {
        if (m_alertDialog != dialog) return;
        m_alertDialog = nullptr;
        m_batch.dismissAlert();
    });
    dialog->open();
}

void LibraryBatchDialogs::presentCuesError()
{
    const auto& error = m_batch.guideKind().cuesConvertError();
    if (!error) {
        closeHeld(m_cuesErrorDialog);
        return;
    }
    if (m_cuesErrorDialog) return;
    QMessageBox* dialog = makeCuesErrorDialog(*error, m_host);
    m_cuesErrorDialog = dialog;
    // OK, Escape or closing the window all put the message away.
    connect(dialog, &QMessageBox::finished, this, [this, dialog] {
        if (m_cuesErrorDialog != dialog) return;
        m_cuesErrorDialog = nullptr;
        m_batch.guideKind().dismissCuesConvertError();
    });
    dialog->open();
}

void LibraryBatchDialogs::presentResults()
{
    // The old sheet closes whether the outcome was cleared or replaced, so two sheets are not held
    // at once.
    closeHeld(m_results);
    if (!m_batch.outcome()) return;
    auto* sheet = new BatchResultsSheet(*m_batch.outcome(), m_batch.cuesReport(), m_host, m_voices);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_results = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_results != sheet) return;
        m_results = nullptr;
        m_batch.dismissResults();
    });
    sheet->open();
}

}  // namespace kestrova
