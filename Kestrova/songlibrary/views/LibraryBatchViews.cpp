/*
 * Builds the widgets a library run shows: a dimming overlay with a progress card, a results
 * dialog, and message boxes for questions and alerts. The overlay is driven through setProgress,
 * which shows, fills or hides it, while an event filter on the parent keeps it the parent's size.
 * The results sheet is filled once, in its constructor, from the finished outcome. The make
 * functions leave opening the box to the caller and set it to delete itself on close, so a plain
 * pointer to it must not be kept beyond that. An open question is refreshed in place, its
 * confirming button being found by object name.
 */
#include "songlibrary/views/LibraryBatchViews.h"

#include "SelvyUI/Theme.h"
#include "SelvyUI/WindowEdge.h"
#include "batch/views/CuesReportViews.h"
#include "common/views/ViewParts.h"
#include "batch/LibraryDialogTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace kestrova {

namespace theme = selvy::ui::Theme;
namespace dialogs = librarydialogs;
using ViewParts::Tone;
using TextStyle = theme::TextStyle;

namespace {

constexpr int barSteps = 1000;

/// The card in the middle of the overlay: a rounded panel in the window's colour.
class OverlayCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the one-pixel outline inside the widget, where its outer half
        // would otherwise be cut off. A card of 300 by 120 gets a path of 299 by 119.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(path, palette().color(QPalette::Window));
        // The outline is the text colour at 12 % opacity, so it follows a light or a dark palette
        // without a colour of its own.
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.12f);
        painter.setPen(edge);
        painter.drawPath(path);
    }
};

}  // namespace

// `parent` must not be null: it is watched for resizes and gives the overlay its size. The overlay
// starts hidden and first appears when setProgress gets a value.
BatchProgressOverlay::BatchProgressOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName("libraryProgressOverlay");
    // Qt paints no background of its own here, so the library stays visible through the
    // translucent fill of paintEvent.
    setAttribute(Qt::WA_NoSystemBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    m_card = new OverlayCard;
    m_card->setObjectName("libraryProgressCard");
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    m_bar = new QProgressBar;
    m_bar->setObjectName("libraryProgressBar");
    m_bar->setAccessibleName("Progress");
    m_bar->setTextVisible(false);
    m_bar->setRange(0, barSteps);
    m_bar->setFixedWidth(240);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_line = ViewParts::label({}, TextStyle::callout, Tone::primary);
    m_line->setObjectName("libraryProgressLine");
    m_line->setWordWrap(false);
    m_line->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_line, 0, Qt::AlignHCenter);
    // m_name is declared as a plain QLabel, but setProgress casts it back to ElidedLabel to set
    // the full text. Whatever is stored there has to stay an ElidedLabel.
    auto* name = new ViewParts::ElidedLabel;
    name->setObjectName("libraryProgressSong");
    name->setFont(theme::font(TextStyle::caption));
    name->setAlignment(Qt::AlignHCenter);
    // The same width as the bar: a long song name is shortened instead of widening the card from
    // song to song.
    name->setFixedWidth(240);
    ViewParts::setTone(name, Tone::secondary);
    m_name = name;
    column->addWidget(m_name, 0, Qt::AlignHCenter);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    // No layout of the parent holds the overlay, so it hears of the parent's new size only through
    // this filter.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void BatchProgressOverlay::setProgress(const std::optional<BatchProgress>& progress)
{
    if (!progress) {
        hide();
        return;
    }
    // The cast drops what is left of a step: a fraction of 0.4567 gives 456.
    m_bar->setValue(static_cast<int>(librarytexts::progressFraction(*progress) * barSteps));
    m_line->setText(QString::fromStdString(librarytexts::progressLine(*progress)));
    static_cast<ViewParts::ElidedLabel*>(m_name)->setFullText(QString::fromStdString(progress->name));
    // Size and stacking are set again when the overlay appears, which puts it above siblings added
    // since the last run. While it is visible, the event filter looks after its size.
    if (!isVisible()) {
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }
}

void BatchProgressOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // 0.28 of 255 is 71.4, so the backdrop is black with an alpha of 71.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.28 * 255)));
}

bool BatchProgressOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The event is passed on, not consumed: returning true here would keep the parent from
    // handling its own resize.
    return QWidget::eventFilter(watched, event);
}

BatchResultsSheet::BatchResultsSheet(const BatchOutcome& outcome, const std::optional<librarytexts::CuesReport>& report, QWidget* parent,
                                     CuesReportSession::Services voices)
    : QDialog(parent)
{
    setObjectName("libraryResultsSheet");
    setWindowTitle(QString::fromStdString(librarytexts::runSummary(outcome)));
    setAccessibleName("Results");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    m_header = ViewParts::label(QString::fromStdString(librarytexts::runSummary(outcome)), TextStyle::headline, Tone::primary);
    m_header->setObjectName("libraryResultsHeader");
    column->addWidget(m_header);
    // The voice line needs both a report and a run to Cues. With `generate` set the line stands
    // alone and m_voices stays null, which the final resize reads to choose the lower window.
    if (report && outcome.kind == BatchKind::toCues) {
        auto* voice = ViewParts::label(QString::fromStdString(dialogs::reportVoiceText(report->generate, report->family)), TextStyle::callout,
                                       Tone::secondary);
        voice->setObjectName("libraryResultsVoice");
        voice->setWordWrap(true);
        column->addWidget(voice);
        if (!report->generate) {
            // The view is built on this session and stays in the sheet after the constructor
            // returns, so the session cannot be a local object.
            auto* session = new CuesReportSession(*report, std::move(voices), this);
            m_voices = new CuesReportView(*session);
            column->addWidget(m_voices, 2);
        }
    }
    m_rows = new QTreeWidget;
    m_rows->setObjectName("libraryResultsRows");
    m_rows->setAccessibleName("Result of each song");
    m_rows->setColumnCount(2);
    m_rows->setHeaderLabels({"Song", "Result"});
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    m_rows->setWordWrap(true);
    // Explanations wrap to different heights; uniform rows would all take the height of one row.
    m_rows->setUniformRowHeights(false);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->header()->setStretchLastSection(false);
    m_rows->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_rows->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Why a song was skipped or failed stands under it, across the row, where a long sentence
    // has room to wrap.
    const auto add = [this](const std::string& name, const std::string& status, const std::string& sentence) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(name), QString::fromStdString(status)});
        // The item joins the tree first: spanning, expanding and setting an item widget work only
        // on items that are already in a tree.
        m_rows->addTopLevelItem(item);
        if (sentence.empty()) return;
        auto* why = new QTreeWidgetItem(item);
        why->setFirstColumnSpanned(true);
        why->setFlags(Qt::ItemIsEnabled);
        why->setToolTip(0, QString::fromStdString(sentence));
        // The user cannot fold rows, as setItemsExpandable is off, but expanding from code still
        // works and keeps the explanation in view.
        item->setExpanded(true);
        auto* text = ViewParts::label(QString::fromStdString(sentence), TextStyle::caption, Tone::secondary);
        text->setObjectName("libraryResultsWhy");
        text->setWordWrap(true);
        text->setContentsMargins(12, 0, 4, 2);
        m_rows->setItemWidget(why, 0, text);
    };
    for (const BatchSongResult& result : outcome.results) add(result.song.displayName, dialogs::resultStatus(result.status), result.sentence);
    // Songs the run never reached follow the results and carry no sentence. Two results, one of
    // them with a sentence, and one song not reached give three top rows and one explanation row.
    for (const BatchSong& song : outcome.notReached) add(song.displayName, dialogs::notReachedStatus, {});
    column->addWidget(m_rows, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done = new QPushButton(dialogs::doneButton);
    m_done->setObjectName("libraryResultsDone");
    m_done->setAccessibleName(dialogs::doneButton);
    m_done->setDefault(true);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumSize(600, 360);
    // The voice report's list needs room of its own above the songs.
    resize(620, m_voices ? 640 : 380);
}

namespace {

/// A message box keeps its explanation in a narrow column: a line of track names then breaks
/// between its names. The explanation gets the width of a readable line instead.
void widenInformativeText(QMessageBox* dialog)
{
    // Qt creates this label when a non-empty informative text is set, so callers set the text
    // first. Without the label the box keeps its own width.
    if (auto* info = dialog->findChild<QLabel*>("qt_msgbox_informativelabel")) info->setMinimumWidth(420);
}

}  // namespace

QMessageBox* makeConfirmationDialog(const LibraryConfirmation& confirmation, QWidget* parent)
{
    auto* dialog = new QMessageBox(parent);
    dialog->setObjectName(QString::fromStdString(confirmation.name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(confirmation.destructive ? QMessageBox::Warning : QMessageBox::Question);
    dialog->setWindowTitle(QString::fromStdString(confirmation.title));
    // Plain text shows a title as it is written, even when it holds characters such as < or & that
    // rich text would read as markup.
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(QString::fromStdString(confirmation.title));
    if (auto* title = dialog->findChild<QLabel*>("qt_msgbox_label")) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    QPushButton* confirm = dialog->addButton(QString::fromStdString(confirmation.confirm),
                                             confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    // confirmButton searches for this name, so it has to be set before updateConfirmationDialog
    // runs below.
    confirm->setObjectName("libraryConfirmButton");
    confirm->setAccessibleName(QString::fromStdString(confirmation.confirm));
    QPushButton* cancel = dialog->addButton(dialogs::cancelButton, QMessageBox::RejectRole);
    cancel->setObjectName("libraryCancelButton");
    cancel->setAccessibleName(dialogs::cancelButton);
    // Return confirms, as the question's window has it, even while Cancel has the focus it
    // takes while the confirming button waits for the question's count; Escape keeps
    // everything as it is.
    cancel->setAutoDefault(false);
    dialog->setDefaultButton(confirm);
    dialog->setEscapeButton(cancel);
    // The first filling takes the same path as later updates, so message, width and button state
    // cannot differ between the two.
    updateConfirmationDialog(dialog, confirmation);
    selvy::ui::WindowEdge::add(dialog);
    return dialog;
}

void updateConfirmationDialog(QMessageBox* dialog, const LibraryConfirmation& confirmation)
{
    // A null dialog is accepted, so a caller can pass on a guarded pointer whose box has already
    // closed.
    if (!dialog) return;
    dialog->setInformativeText(QString::fromStdString(confirmation.message));
    widenInformativeText(dialog);
    if (QPushButton* confirm = confirmButton(dialog)) confirm->setEnabled(confirmation.confirmEnabled);
}

QPushButton* confirmButton(QMessageBox* dialog)
{
    return dialog ? dialog->findChild<QPushButton*>("libraryConfirmButton") : nullptr;
}

QMessageBox* makeAlertDialog(const LibraryAlert& alert, QWidget* parent)
{
    auto* dialog = new QMessageBox(QMessageBox::Information, QString::fromStdString(alert.title), QString::fromStdString(alert.title),
                                   QMessageBox::NoButton, parent);
    dialog->setObjectName(QString::fromStdString(alert.name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(QString::fromStdString(alert.message));
    widenInformativeText(dialog);
    if (auto* title = dialog->findChild<QLabel*>("qt_msgbox_label")) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    QPushButton* ok = dialog->addButton(dialogs::okButton, QMessageBox::AcceptRole);
    ok->setAccessibleName(dialogs::okButton);
    dialog->setDefaultButton(ok);
    selvy::ui::WindowEdge::add(dialog);
    return dialog;
}

QMessageBox* makeCuesErrorDialog(const std::string& error, QWidget* parent)
{
    // The alert's fields are given in the order name, title, message; only the icon differs from a
    // plain alert.
    QMessageBox* dialog = makeAlertDialog({"libraryCuesErrorAlert", dialogs::cuesConvertErrorTitle, error}, parent);
    dialog->setIcon(QMessageBox::Warning);
    return dialog;
}

}  // namespace kestrova
