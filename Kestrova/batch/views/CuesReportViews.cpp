/*
 * Shows how cues were matched to recordings and lets the user change the matches. The view keeps
 * no matches of its own: rows are drawn from the CuesReportSession, and the menus and Add buttons
 * call back into it. When the session signals a change the rows are thrown away and built anew, so
 * a pointer to a row's control lasts only until the next rebuild. Controls are found by object
 * name together with the cue stored as a property, both in the look-up methods and when the
 * keyboard focus is put back.
 */
#include "batch/views/CuesReportViews.h"

#include "SelvyUI/MenuButton.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "common/views/ViewParts.h"
#include "batch/LibraryDialogTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace theme = selvy::ui::Theme;
using ViewParts::Tone;
using TextStyle = theme::TextStyle;

namespace {

// Rows share their object names, so this property is what tells one cue's control from another's.
// A new control that should be found or regain the focus has to set it.
const char* const cueProperty = "cue";

using selvy::ui::qs;

// Returned without a parent: the layout the caller adds it to gives it one.
QLabel* symbol(const char* name, QColor color, int size)
{
    auto* mark = new QLabel;
    mark->setPixmap(selvy::ui::Symbols::pixmap(name, color, size));
    mark->setFixedSize(size, size);
    return mark;
}

QLabel* heading(const std::string& words, Tone tone, int spaceAbove)
{
    QLabel* label = ViewParts::label(qs(words), TextStyle::caption, tone);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setContentsMargins(0, spaceAbove, 0, 0);
    return label;
}

/// The choice of a recording as the open dialog of the platform asks it.
QString askForRecording(QWidget* parent, const QString& cue)
{
    QFileDialog dialog(parent, "Choose a recording for \u201C" + cue + "\u201D");
    dialog.setObjectName("cuesReportAddDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, "Add");
    // Both letter cases are listed because name filters can be case-sensitive on some platforms.
    dialog.setNameFilter("Audio (*.wav *.aif *.aiff *.mp3 *.m4a *.WAV *.AIF *.AIFF *.MP3 *.M4A)");
    // A cancelled dialog gives an empty string, which the Add button's handler takes as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

}  // namespace

// An empty `choose` falls back to the file dialog, so `m_choose` can be called without a test. The
// session is held by reference and has to outlive the view.
CuesReportView::CuesReportView(CuesReportSession& session, ChooseRecording choose, QWidget* parent)
    : QWidget(parent), m_session(session), m_choose(choose ? std::move(choose) : ChooseRecording(askForRecording))
{
    setObjectName("cuesReport");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(ViewParts::divider());
    auto* scroll = new QScrollArea;
    scroll->setObjectName("cuesReportList");
    // Lets the rows follow the width of the view, which matters because the horizontal scroll bar
    // is switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(240);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* list = new QWidget;
    list->setObjectName("cuesReportRows");
    // The layout that `rebuild` empties and refills; the scroll area and the problem text around
    // it stay.
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // Sits below the scroll area, not in it, so problems stay in sight while the rows scroll.
    m_problems = ViewParts::label({}, TextStyle::caption, Tone::orange);
    m_problems->setObjectName("cuesReportProblems");
    m_problems->setWordWrap(true);
    m_problems->setVisible(false);
    column->addWidget(m_problems);

    // A menu's choice changes the rows it sits in: they are made again once its signal is over.
    connect(&m_session, &CuesReportSession::changed, this, [this] { QMetaObject::invokeMethod(this, &CuesReportView::rebuild, Qt::QueuedConnection); });
    // The first fill is called directly, without waiting for the session to signal a change.
    rebuild();
}

QString CuesReportView::entryText(const std::string& recording, bool inUse)
{
    return qs(recording) + (inUse ? QString("  \u00B7  in use") : QString());
}

// Null when the cue has no row.
QToolButton* CuesReportView::menuButton(const std::string& cue) const
{
    for (QToolButton* button : findChildren<QToolButton*>("cuesReportMenu"))
        if (button->property(cueProperty).toString() == qs(cue)) return button;
    return nullptr;
}

// Null for a matched cue as well, since its row is made without an Add button.
QPushButton* CuesReportView::addButton(const std::string& cue) const
{
    for (QPushButton* button : findChildren<QPushButton*>("cuesReportAdd"))
        if (button->property(cueProperty).toString() == qs(cue)) return button;
    return nullptr;
}

// Null too when the cue shares its recording with no other, as the badge is then not made.
QLabel* CuesReportView::badge(const std::string& cue) const
{
    for (QLabel* label : findChildren<QLabel*>("cuesReportBadge"))
        if (label->property(cueProperty).toString() == qs(cue)) return label;
    return nullptr;
}

void CuesReportView::rebuild()
{
    // The keyboard stays on the control it was on, in the row made again for the same cue.
    QWidget* focused = QApplication::focusWidget();
    // Noted before the rows are deleted, since the focused control may be in one of them; its name
    // and cue are kept because its pointer would not stay valid.
    const bool hadFocus = focused && isAncestorOf(focused);
    const QString focusName = hadFocus ? focused->objectName() : QString();
    const QString focusCue = hadFocus ? focused->property(cueProperty).toString() : QString();

    // `takeAt` hands the item over, and deleting an item does not delete its widget, hence the two
    // deletes; the trailing stretch has no widget. The widgets go at once, not through
    // `deleteLater`, so the focus search below cannot find an old row.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        delete item;
    }
    const librarytexts::CuesReport& report = m_session.report();
    if (!report.matched.empty()) {
        m_rows->addWidget(heading(librarydialogs::matchedHeading(report.matched.size()), Tone::secondary, 2));
        for (const auto& [cue, recording] : report.matched) m_rows->addWidget(makeRow(cue, true));
    }
    if (!report.unmatched.empty()) {
        m_rows->addWidget(heading(librarydialogs::unmatchedHeading(report.unmatched.size()), Tone::orange, 8));
        for (const std::string& cue : report.unmatched) m_rows->addWidget(makeRow(cue, false));
    } else {
        auto* every = new QWidget;
        every->setObjectName("cuesReportEveryCue");
        auto* row = new QHBoxLayout(every);
        row->setContentsMargins(0, 8, 0, 0);
        row->setSpacing(4);
        row->addWidget(symbol("checkmark.seal", theme::green(), 11));
        row->addWidget(ViewParts::label(librarydialogs::everyCueMatched, TextStyle::caption, Tone::green));
        row->addStretch(1);
        m_rows->addWidget(every);
    }
    // Takes up the spare height so that a few rows stay at the top. The loop above removed the
    // previous one.
    m_rows->addStretch(1);

    QStringList problems;
    for (const std::string& problem : m_session.problems()) problems << qs(problem);
    m_problems->setText(problems.join("\n"));
    m_problems->setVisible(!problems.isEmpty());

    // A rebuild must not pull the focus from another part of the window.
    if (!hadFocus) return;
    // Name and cue must both fit, and a disabled control is passed over. Focus on the menu of
    // "Bridge" goes to the new menu of "Bridge", not to that row's Add button.
    for (QWidget* widget : findChildren<QWidget*>(focusName))
        if (widget->property(cueProperty).toString() == focusCue && widget->isEnabled()) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Both kinds of row get the menu, so a match can still be changed; an unmatched one also gets the
// Add button.
QWidget* CuesReportView::makeRow(const std::string& cue, bool matched)
{
    auto* row = new QWidget;
    row->setObjectName("cuesReportRow");
    row->setProperty(cueProperty, qs(cue));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(8);
    // A cue the report calls unmatched may have a match in the session. It keeps its place under
    // the unmatched heading, but its mark turns from the orange slash to a green tick.
    const bool chosen = m_session.cueMatches().contains(cue);
    if (matched) {
        // Fainter than the full green tick of an unmatched cue that has since been given a match.
        QColor faded = theme::green();
        faded.setAlphaF(0.6f);
        line->addWidget(symbol("checkmark.circle.fill", faded, 14));
    } else {
        line->addWidget(chosen ? symbol("checkmark.circle.fill", theme::green(), 14) : symbol("waveform.slash", theme::orange(), 14));
    }
    QLabel* name = ViewParts::label(qs(cue), TextStyle::body, matched ? Tone::secondary : Tone::primary);
    name->setObjectName("cuesReportCue");
    name->setWordWrap(false);
    line->addWidget(name);
    // If the others are "Verse" and "Bridge", the badge's tip reads "Shares this recording with:
    // Verse, Bridge".
    const std::vector<std::string> sharing = m_session.cuesSharingRecording(cue);
    if (!sharing.empty()) {
        std::string others;
        for (const std::string& other : sharing) others += (others.empty() ? "" : ", ") + other;
        QLabel* shared = symbol("doc.on.doc.fill", theme::orange(), 11);
        shared->setObjectName("cuesReportBadge");
        shared->setProperty(cueProperty, qs(cue));
        shared->setToolTip(qs("Shares this recording with: " + others));
        // The badge is a picture without text, so a screen reader needs the words from here.
        shared->setAccessibleName(shared->toolTip());
        line->addWidget(shared);
    }
    line->addStretch(1);

    const std::optional<std::string> current = m_session.currentRecording(cue);
    auto* menu = new selvy::ui::MenuButton;
    menu->setObjectName("cuesReportMenu");
    menu->setProperty(cueProperty, qs(cue));
    menu->setText(current ? qs(*current) : QString("Match\u2026"));
    menu->setAccessibleName("Recording for " + qs(cue));
    menu->setAccessibleDescription(menu->text());
    menu->setAutoRaise(true);
    menu->setFont(theme::font(TextStyle::caption));
    menu->setPopupMode(QToolButton::InstantPopup);
    menu->setFocusPolicy(Qt::StrongFocus);
    // `setMenu` does not take ownership; having the button as parent is what deletes the menu with
    // its row.
    menu->setMenu(new QMenu(menu));
    menu->setEnabled(!m_session.recordings().empty());
    // Filled now and again at each opening, so the "in use" marks follow the session's state at
    // that moment.
    fillMenu(menu, cue);
    connect(menu->menu(), &QMenu::aboutToShow, menu, [this, menu, cue] { fillMenu(menu, cue); });
    line->addWidget(menu);

    if (!matched) {
        auto* add = new QPushButton("Add WAV\u2026");
        add->setObjectName("cuesReportAdd");
        add->setProperty(cueProperty, qs(cue));
        add->setAccessibleName("Add WAV for " + qs(cue));
        add->setFlat(true);
        // Inside a dialog a push button is otherwise a candidate for the Enter key, which would
        // open the file chooser.
        add->setAutoDefault(false);
        add->setFont(theme::font(TextStyle::caption));
        add->setEnabled(m_session.canAddRecording());
        // The cue is captured by value because the reference passed in need not outlast this call.
        connect(add, &QPushButton::clicked, this, [this, cue] {
            const QString chosenFile = m_choose(this, qs(cue));
            if (!chosenFile.isEmpty()) m_session.addRecording(cue, chosenFile.toStdString());
        });
        line->addWidget(add);
    }
    return row;
}

// `clear` deletes the old entries, which the menu owns, and their connections go with them, so a
// refill leaves no duplicates.
void CuesReportView::fillMenu(QToolButton* button, const std::string& cue)
{
    QMenu* menu = button->menu();
    menu->clear();
    for (const std::string& recording : m_session.recordings()) {
        QAction* entry = menu->addAction(entryText(recording, m_session.recordingInUse(recording, cue)));
        // Changes the session and not the row: new text on the button comes with the rebuild that
        // the session's signal queues.
        connect(entry, &QAction::triggered, this, [this, cue, recording] { m_session.matchCue(cue, recording); });
    }
}

}  // namespace kestrova
