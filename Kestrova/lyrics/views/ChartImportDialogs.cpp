/*
 * Shows two import sheets, one for a chart and one for section notes, and gathers the user's
 * choices without writing them to a song. The chart sheet takes its starting text and ticks from
 * the input, and its edit and lane tick handlers change m_bodyText or m_targets first and then
 * call refresh(), which decides again whether Import is enabled. The song info and notes ticks
 * have no such state: choices() reads them from their boxes when the host asks. The section notes
 * sheet is simpler, with fields that write straight into the list returned by notes(). In both,
 * the layout is built once in the constructor and the host reads the result from the dialog
 * object.
 */
#include "lyrics/views/ChartImportDialogs.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/ChartEditing.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "common/views/ViewParts.h"
#include "charts/ChartImporter.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using ViewParts::Tone;
using selvy::ui::Theme::TextStyle;

using selvy::ui::qs;

// True for an empty text as well as one made of white space alone: "" and " \n\t" are blank, " a"
// is not. refresh() uses it to tell a lane with nothing to lose from one whose contents would be
// replaced.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

QCheckBox* smallCheck(const QString& text)
{
    auto* check = new QCheckBox(text);
    check->setFont(selvy::ui::Theme::font(TextStyle::caption));
    return check;
}

// Builds the button row shared by both sheets and hands the two buttons back through the reference
// parameters, so the caller can connect and disable them. The bar has no parent until the caller
// adds it to a layout.
QWidget* footer(QPushButton*& cancel, QPushButton*& confirm, const QString& confirmText)
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    cancel = new QPushButton("Cancel");
    cancel->setObjectName("sheetCancel");
    // Return confirms, even while Cancel has the focus it gets first.
    cancel->setAutoDefault(false);
    confirm = new QPushButton(confirmText);
    confirm->setObjectName("sheetConfirm");
    // QDialog sends Return to the default button and ignores the key while that button is
    // disabled, so disabling the button blocks the keyboard route too.
    confirm->setDefault(true);
    confirm->setAutoDefault(true);
    row->addWidget(cancel);
    // The stretch between them pushes Cancel to the left edge and the confirming button to the
    // right.
    row->addStretch(1);
    row->addWidget(confirm);
    return bar;
}

}  // namespace

// --- Chart import ------------------------------------------------------------------------------

ChartImportDialog::ChartImportDialog(Input input, selvy::ui::ChartBackground background, QWidget* parent)
    : QDialog(parent), m_input(std::move(input))
{
    setObjectName("chartImportSheet");
    setWindowTitle("Import Chart");
    // The text and the targets must be set before the panes are made: editorColumn() fills its
    // editor from m_bodyText, and sidebar() sets its ticks from m_targets.
    m_bodyText = m_input.prepared.text;
    m_targets = ChartImportSheet::preselect(m_input.job, m_input.chart);
    // The test for a source comes first because a chart without a file leaves the optional empty,
    // and it must not be dereferenced then. Such a chart counts as no PDF and gets the narrower
    // window.
    const bool pdf = m_input.source && selvy::ChartImporter::isPDF(*m_input.source);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new selvy::ui::ChartImportHeader(m_input.chart.format, pdf, true);
    column->addWidget(m_header);
    column->addWidget(ViewParts::divider());
    // sidebar() and editorColumn() run as arguments here, in an order C++ leaves open, so neither
    // may rely on the other. Both also run while m_panes is still null.
    m_panes = new selvy::ui::ChartImportPanes(m_input.source, sidebar(), editorColumn(), true, std::move(background));
    column->addWidget(m_panes, 1);
    column->addWidget(ViewParts::divider());
    column->addWidget(footer(m_cancel, m_import, "Import"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Asks canImport() once more at the click, so accepting rests on the current text and targets
    // and not just on the button having been enabled by the last refresh().
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (canImport()) accept();
    });
    connect(m_header, &selvy::ui::ChartImportHeader::showOriginalChanged, this, [this](bool on) {
        m_panes->setShowOriginal(on);
        // Two panes beside the sidebar need more room. A window 900 wide grows to 1120 when the
        // PDF comes into view. Hiding it lowers the minimum to 820 but leaves the window at the
        // width it has.
        setMinimumWidth(on && m_panes->showsPDFSource() ? 1120 : 820);
    });
    setMinimumSize(pdf ? 1120 : 820, 560);
    resize(pdf ? 1240 : 960, 720);
    // Has to come after footer(), which sets m_import, since refresh() uses that button without a
    // null check. This first call also hides the replace marks that do not apply to the starting
    // ticks.
    refresh();
}

// Builds the scrolling column of choices and records its boxes in the members that refresh(),
// choices() and the lookup methods use. Boxes get their starting state before their signals are
// connected, so building the column does not run a handler that would call refresh() too early.
QWidget* ChartImportDialog::sidebar()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName("chartImportSidebar");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    const ConvertJob& job = m_input.job;
    column->addWidget(new selvy::ui::ChartMetaBox(m_input.chart, m_input.chart.title));

    auto* lanes = new QGroupBox("Apply to lanes");
    lanes->setObjectName("applyToLanes");
    auto* laneColumn = new QVBoxLayout(lanes);
    laneColumn->setSpacing(6);
    laneColumn->addWidget(ViewParts::label(job.textTracks.empty() ? "This song has no lyric lanes yet. Create one below."
                                                                  : "Check every lane this chart should fill:",
                                           TextStyle::caption2, Tone::secondary));
    // The lanes come from the dialog's own copy of the job, so the rows and the ids they are filed
    // under stay matched while the sheet is open.
    for (const SongText& lane : job.textTracks) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* check = smallCheck(lane.name.empty() ? "Untitled" : qs(lane.name));
        check->setChecked(m_targets.selectedTracks.count(lane.id) > 0);
        rowLayout->addWidget(check);
        if (lane.strip) rowLayout->addWidget(ViewParts::label(QString::fromUtf8("\u00b7 lyrics"), TextStyle::caption2, Tone::secondary));
        // The warning mark is made for each lane, needed or not. refresh() then shows or hides it
        // as the tick changes, which is simpler than adding and removing widgets.
        auto* mark = new QLabel;
        mark->setPixmap(selvy::ui::Symbols::pixmap("exclamationmark.triangle.fill", selvy::ui::Theme::orange(), 11));
        mark->setToolTip(QString::fromUtf8("Replaces this lane\u2019s current contents"));
        mark->setAccessibleName(QString::fromUtf8("Replaces this lane\u2019s current contents"));
        rowLayout->addWidget(mark);
        rowLayout->addStretch(1);
        laneColumn->addWidget(row);
        m_laneChecks[lane.id] = check;
        m_replaceMarks[lane.id] = mark;
        // The id is copied into the handler because the loop's reference to the lane is gone by
        // the time the box is clicked. The set is changed before refresh(), which reads it for
        // both the mark and the Import button.
        connect(check, &QCheckBox::toggled, this, [this, id = lane.id](bool on) {
            if (on)
                m_targets.selectedTracks.insert(id);
            else
                m_targets.selectedTracks.erase(id);
            refresh();
        });
    }
    laneColumn->addWidget(ViewParts::divider());
    laneColumn->addWidget(ViewParts::label("Create new lane", TextStyle::caption2, Tone::secondary));
    // One box for each kind of lane the importer can create. These are keyed by kind, since a lane
    // that does not exist yet has no id.
    for (ChartImportSheet::ImportLane kind : ChartImportSheet::allImportLanes()) {
        const QString raw = qs(std::string(ChartImportSheet::rawValue(kind)));
        auto* check = smallCheck(QString::fromUtf8("New \u201c%1\u201d lane").arg(raw));
        check->setChecked(m_targets.newLanes.count(kind) > 0);
        // A kind the song already has cannot be created a second time, so its box is greyed out.
        // The tool tip text is also worked out from the job and the kind.
        check->setEnabled(!ChartImportSheet::laneExists(job, kind));
        check->setToolTip(qs(ChartImportSheet::newLaneHelp(job, kind)));
        laneColumn->addWidget(check);
        m_newLaneChecks[kind] = check;
        // The kind is captured by value and kept in a set, so ticking a box twice over cannot ask
        // for two lanes of the same kind.
        connect(check, &QCheckBox::toggled, this, [this, kind](bool on) {
            if (on)
                m_targets.newLanes.insert(kind);
            else
                m_targets.newLanes.erase(kind);
            refresh();
        });
    }
    column->addWidget(lanes);

    auto* info = new QGroupBox("Song info");
    info->setObjectName("songInfo");
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setSpacing(6);
    // The song info box exists just for a manual job. Otherwise m_songInfo stays null, a locked
    // line explains why, and choices() reports false for applySongInfo.
    if (job.isManual) {
        // In a check box a single ampersand marks a shortcut letter, so it is doubled here to show
        // as one.
        m_songInfo = smallCheck("Set tempo, time && key from chart");
        m_songInfo->setChecked(true);
        infoColumn->addWidget(m_songInfo);
    } else {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* lock = new QLabel;
        lock->setPixmap(selvy::ui::Symbols::pixmap("lock.fill", selvy::ui::Theme::secondary(palette()), 11));
        rowLayout->addWidget(lock, 0, Qt::AlignTop);
        auto* text = ViewParts::label("Tempo, time & key come from the MultiTracks set, left unchanged.", TextStyle::caption, Tone::secondary);
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1);
        infoColumn->addWidget(row);
    }
    // Matching by name means something only when the song has section names, so a song without
    // them does not get this line.
    if (!job.sectionNames.empty()) {
        auto* text = ViewParts::label(QString::fromUtf8("Sections are matched to this song\u2019s arrangement by name."), TextStyle::caption2,
                                      Tone::secondary);
        text->setWordWrap(true);
        infoColumn->addWidget(text);
    }
    // m_notes stays null unless the importer finds section notes it can fill, and choices() reads
    // that null as false. The number in the label is the chart's note count. The box starts
    // ticked, so leaving it alone means the empty notes are filled.
    if (ChartImportSheet::canFillSectionNotes(job, m_input.chart)) {
        m_notes = smallCheck(QString("Fill empty section notes from the chart (%1)").arg(ChartImportSheet::noteCount(m_input.chart)));
        m_notes->setChecked(true);
        m_notes->setToolTip(QString::fromUtf8("Performance notes printed on the chart (e.g. \u201cBreakdown\u201d, \u201cBuild with energy\u201d) go "
                                              "into each section\u2019s Note, existing notes are left alone."));
        infoColumn->addWidget(m_notes);
    }
    column->addWidget(info);
    column->addWidget(new selvy::ui::ChartWarningsBox(m_input.prepared.warnings));
    // Takes up the spare height so the groups stay at the top of a tall window instead of
    // spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Builds the review column and sets m_editor. Edits go one way, from the editor into m_bodyText,
// which is what canImport() and choices() read, so the host gets the text as last edited.
QWidget* ChartImportDialog::editorColumn()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* heading = ViewParts::label("Review lyrics & chords", TextStyle::subheadline, Tone::primary);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* note = ViewParts::label("Edit anything below before importing: `{Section}` headers and `[chord]` chords, one lyric line per clip.",
                                  TextStyle::caption2, Tone::secondary);
    // Plain text makes the braces, brackets and backticks in the hint show as typed, with no
    // attempt to read them as markup.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    column->addWidget(note);
    m_editor = new selvy::ui::HighlightingTextEditor;
    m_editor->setObjectName("chartReviewEditor");
    m_editor->setAccessibleName("Chart text");
    m_editor->setMinimumHeight(420);
    // The text goes in before the handlers below are connected. They use m_panes and m_import,
    // which are still null at this point.
    m_editor->setText(qs(m_bodyText));
    column->addWidget(m_editor, 1);
    // m_bodyText is stored first, because refresh() works out both the Import state and the PDF
    // position from it.
    connect(m_editor, &selvy::ui::HighlightingTextEditor::textEdited, this, [this](const QString& text) {
        m_bodyText = text.toStdString();
        refresh();
    });
    connect(m_editor, &selvy::ui::HighlightingTextEditor::caretLineChanged, this, [this](int line) {
        // The line is remembered as well as used: refresh() needs it to find the PDF position
        // again after an edit that changes the text but leaves the caret on the same line.
        m_caretLine = line;
        m_panes->setTarget(selvy::OriginalPDFPane::target(m_bodyText, line));
    });
    return box;
}

// Brings what depends on the text and the ticks up to date: the Import button, the replace marks
// and the place shown in the PDF pane. It can be called repeatedly, since it changes neither the
// text nor the targets.
void ChartImportDialog::refresh()
{
    m_import->setEnabled(canImport());
    // A mark shows when its lane is ticked and has contents to lose. A ticked lane with the body "
    // \n" stays unmarked, one with "Verse one" is marked, and unticking the lane hides the mark
    // again.
    for (const SongText& lane : m_input.job.textTracks)
        if (QLabel* mark = m_replaceMarks[lane.id]) mark->setVisible(m_targets.selectedTracks.count(lane.id) && !blank(lane.body));
    if (m_panes) m_panes->setTarget(selvy::OriginalPDFPane::target(m_bodyText, m_caretLine));
}

// The one test behind both the button's state and the click handler, so the two cannot come to
// disagree about what may be imported.
bool ChartImportDialog::canImport() const { return ChartImportSheet::canImport(m_bodyText, m_targets); }

// Copies the choices out as they stand at the call, so later edits do not reach a copy the host
// already holds.
ChartImportSheet::ImportChoices ChartImportDialog::choices() const
{
    ChartImportSheet::ImportChoices choices;
    choices.bodyText = m_bodyText;
    choices.targets = m_targets;
    // The null checks cover songs for which sidebar() made no such box: a choice that was not
    // offered counts as not taken.
    choices.applySongInfo = m_songInfo && m_songInfo->isChecked();
    choices.fillSectionNotes = m_notes && m_notes->isChecked();
    return choices;
}

// Looks the id up with find, so an unknown lane gives null and, unlike with operator[], no empty
// entry is added to the map.
QCheckBox* ChartImportDialog::laneCheck(const selvy::Uuid& id) const
{
    const auto found = m_laneChecks.find(id);
    return found == m_laneChecks.end() ? nullptr : found->second;
}

// The same lookup by kind. A kind that is greyed out still has its box here, since sidebar() files
// the box whether it is enabled or not.
QCheckBox* ChartImportDialog::newLaneCheck(ChartImportSheet::ImportLane lane) const
{
    const auto found = m_newLaneChecks.find(lane);
    return found == m_newLaneChecks.end() ? nullptr : found->second;
}

// --- Section notes -----------------------------------------------------------------------------

SectionCuesImportDialog::SectionCuesImportDialog(std::vector<std::string> sectionNames, std::vector<std::string> proposed, QWidget* parent)
    : QDialog(parent), m_notes(std::move(proposed))
{
    setObjectName("sectionNotesImportSheet");
    setWindowTitle("Import Section Notes");
    setMinimumSize(460, 420);
    resize(520, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 10, 10, 10);
    headerRow->addWidget(ViewParts::label("Import Section Notes", TextStyle::headline, Tone::primary));
    headerRow->addWidget(ViewParts::label("from song map", TextStyle::caption, Tone::secondary));
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(ViewParts::divider());
    // The section names decide which body the sheet gets. Without names there is nothing to match
    // notes to, so proposals alone do not produce fields.
    if (!sectionNames.empty()) {
        auto* explain = ViewParts::label(QString::fromUtf8("Each section\u2019s note from the song map, matched to this song\u2019s arrangement. "
                                                           "Edit before importing: these fill the section Notes."),
                                         TextStyle::caption, Tone::secondary);
        explain->setWordWrap(true);
        explain->setContentsMargins(12, 8, 12, 0);
        column->addWidget(explain);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(12, 12, 12, 12);
        rowsLayout->setSpacing(6);
        for (size_t i = 0; i < sectionNames.size(); ++i) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(8);
            auto* name = ViewParts::label(qs(sectionNames[i]), TextStyle::caption, Tone::primary);
            QFont semibold = name->font();
            semibold.setWeight(QFont::DemiBold);
            name->setFont(semibold);
            name->setFixedWidth(110);
            rowLayout->addWidget(name);
            // Reads m_notes and not the constructor's parameter, which was emptied when its
            // contents were moved into the member.
            auto* field = new QLineEdit(i < m_notes.size() ? qs(m_notes[i]) : QString());
            field->setPlaceholderText("note");
            field->setAccessibleName(QString("Note of %1").arg(qs(sectionNames[i])));
            rowLayout->addWidget(field, 1);
            rowsLayout->addWidget(row);
            // Fields are added in section order, so an index into m_fields is also the section's
            // index, as noteField() expects.
            m_fields.push_back(field);
            // The index is captured by value. It stays right for the life of the dialog because
            // m_notes keeps its length after construction; edits replace entries in place.
            selvy::ui::onFieldText(field, this, [this, i](const QString& text) {
                // An edit past the proposals has no section to go to.
                if (i < m_notes.size()) m_notes[i] = text.toStdString();
            });
        }
        rowsLayout->addStretch(1);
        scroll->setWidget(rows);
        column->addWidget(scroll, 1);
    } else {
        // The empty state: equal stretches above and below hold the two lines in the middle of the
        // space the fields would take.
        auto* empty = new QWidget;
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(24, 24, 24, 24);
        emptyColumn->setSpacing(8);
        emptyColumn->addStretch(1);
        auto* first = ViewParts::label("This song has no sections yet.", TextStyle::subheadline, Tone::primary);
        first->setAlignment(Qt::AlignCenter);
        auto* second = ViewParts::label(QString::fromUtf8("Set up the song\u2019s sections first, then import the song map to fill their notes."),
                                        TextStyle::caption, Tone::secondary);
        second->setAlignment(Qt::AlignCenter);
        second->setWordWrap(true);
        emptyColumn->addWidget(first);
        emptyColumn->addWidget(second);
        emptyColumn->addStretch(1);
        column->addWidget(empty, 1);
    }
    column->addWidget(ViewParts::divider());
    // The Cancel button needs no member, since it is used just for the connection below. Both
    // pointers are null until footer() sets them, so the lines that use them must follow that
    // call.
    QPushButton* cancel = nullptr;
    column->addWidget(footer(cancel, m_import, "Import Notes"));
    // A song without sections can only close this sheet by cancelling. The names do not change
    // while it is open, so this is decided once, and emptying the note fields does not disable the
    // button.
    m_import->setEnabled(!sectionNames.empty());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kestrova
