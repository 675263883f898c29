/*
 * Keeps one working state, the body text and the lane selection, which the editor and the lane
 * check boxes change and refresh() turns into the state of the Import button and the place shown
 * in the PDF pane. The constructor builds the widgets around a busy lane list and hands the
 * reading of the set's files to the background. lanesArrived() later stores the names, lets the
 * preselection change the selection and draws the lane rows again. apply() packs the state into
 * one ImportInput, has ChartLyricsSheet::importResult build the lyrics from it and passes them to
 * the callbacks before the sheet closes.
 */
#include "SelvyUI/ChartLyricsSheet.h"

#include "SelvyUI/ChartEditing.h"
#include "SelvyUI/ResizableSheet.h"
#include "SelvyUI/Theme.h"
#include "charts/ChartImporter.h"
#include "foundation/HandedOver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvy::ui {

namespace {

QLabel* note(const QString& text, Theme::TextStyle style = Theme::TextStyle::caption2)
{
    auto* label = Theme::text(text, style, Theme::Ink::secondary);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* line()
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::HLine);
    Theme::makeDivider(frame);
    return frame;
}

// Empty text is blank as well, since the search then finds nothing: "" and " \n" give true, " a"
// gives false. Bytes are compared one by one, so a UTF-8 no-break space counts as text.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

}  // namespace

ChartLyricsSheetDialog::ChartLyricsSheetDialog(Input input, ChartBackground background, UserDefaults* defaults, QWidget* parent)
    : QDialog(parent), m_input(std::move(input))
{
    setObjectName("chartLyricsSheet");
    setWindowTitle("Import Chart");
    // Set before editorColumn() runs, which loads it into the editor. The chart text kept with the
    // lyrics being edited wins over the newly parsed body, even when it is empty, because only its
    // presence is tested.
    m_bodyText = m_input.editing && m_input.editing->chart ? *m_input.editing->chart : m_input.chart.body;
    const bool pdf = m_input.sourceURL && ChartImporter::isPDF(*m_input.sourceURL);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ChartImportHeader(m_input.chart.format, pdf, true);
    column->addWidget(m_header);
    column->addWidget(line());
    // C++ leaves open which of sidebar() and editorColumn() runs first, so neither may rely on
    // what the other has built. m_panes is still null during both.
    m_panes = new ChartImportPanes(m_input.sourceURL, sidebar(), editorColumn(), true, background);
    column->addWidget(m_panes, 1);
    column->addWidget(line());
    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(10, 10, 10, 10);
    m_cancel = new QPushButton("Cancel");
    m_import = new QPushButton("Import");
    m_import->setDefault(true);
    // Return imports wherever the focus starts; Cancel is the Escape key's, never Return's.
    m_cancel->setAutoDefault(false);
    footerRow->addWidget(m_cancel);
    footerRow->addStretch(1);
    footerRow->addWidget(m_import);
    column->addWidget(footer);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &ChartLyricsSheetDialog::apply);
    // With the PDF pane on, the least width rises to 1120, and Qt widens a narrower window to
    // match. Turning it off lowers the limit to 820 but leaves the window at its present size.
    connect(m_header, &ChartImportHeader::showOriginalChanged, this, [this](bool on) {
        m_panes->setShowOriginal(on);
        setMinimumWidth(on && m_panes->showsPDFSource() ? 1120 : 820);
    });
    setMinimumSize(pdf ? 1120 : 820, 560);
    resize(pdf ? 1240 : 960, 720);
    if (defaults) resizableSheet(this, "chartLyrics", QSize(820, 560), *defaults);

    // Each set is read whole to find its lyric lanes: a worker's job. The answer is dropped when
    // the sheet has gone.
    QPointer<ChartLyricsSheetDialog> self(this);
    // The paths are copied into the task, so the worker reads no member of the sheet. `self` is
    // tested only in the queued call on the main thread, where the sheet can't be deleted between
    // the test and the call. Being queued, that call also can't run before this constructor has
    // returned.
    auto task = [self, sources = m_input.laneSources] {
        std::vector<std::string> existing = ChartLyricsSheet::readSetLanes(sources);
        QMetaObject::invokeMethod(
            qApp,
            selvy::HandedOver([self, existing = std::move(existing)]() mutable {
                if (self) self->lanesArrived(std::move(existing));
            }),
            Qt::QueuedConnection);
    };
    background(std::move(task));
    refresh();
}

QWidget* ChartLyricsSheetDialog::sidebar()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    // The fallback to the edited lyrics' title is for display only: apply() passes on the chart's
    // own title, absent or not.
    std::optional<std::string> title = m_input.chart.title;
    if (!title && m_input.editing) title = m_input.editing->title;
    column->addWidget(new ChartMetaBox(m_input.chart, title));

    auto* lanes = new QGroupBox("Apply to lanes");
    lanes->setObjectName("applyToLanes");
    m_laneRows = new QVBoxLayout(lanes);
    m_laneRows->setSpacing(6);
    column->addWidget(lanes);
    // m_reading is still true here, so this first pass draws the busy row and the new lane choices
    // for an empty m_existing. lanesArrived() repeats it with the real names.
    rebuildLaneRows();

    const charts::ParsedChart& chart = m_input.chart;
    // A key alone earns the box only when the loop can take one: a chart with key G but no tempo
    // or meter shows it if songInfoHasKey is set, and otherwise m_songInfo stays null.
    if (m_input.onSongInfo && (chart.bpm || chart.timeSig || (m_input.songInfoHasKey && chart.key))) {
        auto* info = new QGroupBox("Song info");
        auto* infoColumn = new QVBoxLayout(info);
        // In a check box label Qt takes a single & as the mark of a shortcut key, so && is what
        // shows one ampersand.
        m_songInfo = new QCheckBox(m_input.songInfoHasKey ? "Set the loop's tempo, time && key from the chart"
                                                          : "Set the loop's tempo && time from the chart");
        m_songInfo->setFont(Theme::font(Theme::TextStyle::caption));
        infoColumn->addWidget(m_songInfo);
        column->addWidget(info);
    }
    column->addWidget(new ChartWarningsBox(chart.warnings));
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* ChartLyricsSheetDialog::editorColumn()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* heading = Theme::text("Review lyrics & chords", Theme::TextStyle::subheadline, Theme::Ink::primary);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(note("Edit anything below before importing: `{Section}` headers and `[chord]` chords. Nothing is timed: each lane gets one "
                           "clip across the loop, a line each."));
    m_editor = new HighlightingTextEditor;
    m_editor->setAccessibleName("Chart text");
    m_editor->setMinimumHeight(420);
    m_editor->setText(QString::fromStdString(m_bodyText));
    column->addWidget(m_editor, 1);
    // Connected after setText(), so that loading the text isn't taken for a user's edit and the
    // caret handler below, which uses m_panes unchecked, isn't reached while that is null.
    connect(m_editor, &HighlightingTextEditor::textEdited, this, [this](const QString& text) {
        m_bodyText = text.toStdString();
        refresh();
    });
    // The line is stored because refresh() needs it again when the text changes. A caret move
    // can't alter whether importing is possible, so only the PDF target is renewed.
    connect(m_editor, &HighlightingTextEditor::caretLineChanged, this, [this](int caret) {
        m_caretLine = caret;
        m_panes->setTarget(OriginalPDFPane::target(m_bodyText, caret));
    });
    return box;
}

// The order matters: m_reading must be false or the busy row is drawn again, and the preselection
// must come before the rows, which take their ticks from m_selection. Setting those ticks fires no
// handler, hence the explicit refresh(). The signal goes last, so listeners find the rows
// finished.
void ChartLyricsSheetDialog::lanesArrived(std::vector<std::string> existing)
{
    m_existing = std::move(existing);
    m_reading = false;
    ChartLyricsSheet::preselect(m_selection, m_existing, m_input.editing ? &*m_input.editing : nullptr, m_bodyText);
    rebuildLaneRows();
    refresh();
    emit lanesRead();
}

// Deletes the old check boxes at once, so it must not be called from one of their own signals; the
// handler in bind() calls refresh() only. A layout item doesn't own its widget, which is why both
// are deleted, and the two maps are cleared because their pointers are then dead.
void ChartLyricsSheetDialog::rebuildLaneRows()
{
    while (QLayoutItem* item = m_laneRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_existingChecks.clear();
    m_newChecks.clear();
    // The tick is set before the connection is made, so drawing a row doesn't count as a click.
    // `set` is held by reference and has to outlive the check box: both callers pass a member of
    // m_selection. The name is copied, since the loop's string may go away.
    auto bind = [this](QCheckBox* check, std::set<std::string>& set, const std::string& name) {
        check->setChecked(set.count(name) > 0);
        connect(check, &QCheckBox::toggled, this, [this, &set, name](bool on) {
            if (on)
                set.insert(name);
            else
                set.erase(name);
            refresh();
        });
    };
    if (m_reading) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* spinner = new QProgressBar;
        // An equal minimum and maximum of 0 makes Qt show a moving busy bar instead of a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 10);
        spinner->setAccessibleName("Reading lanes");
        rowLayout->addWidget(spinner);
        rowLayout->addWidget(note(QString::fromUtf8("Reading the set's lyric lanes\u2026"), Theme::TextStyle::caption), 1);
        m_laneRows->addWidget(row);
    } else if (!m_existing.empty()) {
        m_laneRows->addWidget(note("Check every lane this chart should fill:"));
        for (const std::string& name : m_existing) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(6);
            auto* check = new QCheckBox(QString::fromStdString(name));
            check->setFont(Theme::font(Theme::TextStyle::caption));
            check->setToolTip(QString::fromStdString(ChartLyricsSheet::existingLaneHelp(name)));
            bind(check, m_selection.selectedTracks, name);
            rowLayout->addWidget(check);
            if (ChartLyricsSheet::isLyricsOnlyLane(name)) rowLayout->addWidget(note(QString::fromUtf8("\u00b7 lyrics")));
            rowLayout->addStretch(1);
            m_laneRows->addWidget(row);
            m_existingChecks[name] = check;
        }
    } else {
        m_laneRows->addWidget(note("The set's songs have no lyric lanes yet. Create one below."));
    }
    m_laneRows->addWidget(line());
    m_laneRows->addWidget(note("Create new lane"));
    for (const std::string& name : ChartLyricsSheet::newLaneChoices(m_input.editing ? &*m_input.editing : nullptr, m_existing)) {
        auto* check = new QCheckBox(QString::fromUtf8("New \u201c%1\u201d lane").arg(QString::fromStdString(name)));
        check->setFont(Theme::font(Theme::TextStyle::caption));
        check->setToolTip(QString::fromStdString(ChartLyricsSheet::newLaneHelp(name, m_existing)));
        // A listed name that the set already has stays visible but can't be clicked.
        check->setEnabled(!ChartLyricsSheet::existingLaneNamed(name, m_existing));
        bind(check, m_selection.newLanes, name);
        m_laneRows->addWidget(check);
        m_newChecks[name] = check;
    }
}

// Uses find() because operator[] would add a null entry for an unknown name. The pointer is good
// only until the next rebuildLaneRows().
QCheckBox* ChartLyricsSheetDialog::existingCheck(const std::string& name) const
{
    const auto found = m_existingChecks.find(name);
    return found == m_existingChecks.end() ? nullptr : found->second;
}

QCheckBox* ChartLyricsSheetDialog::newLaneCheck(const std::string& name) const
{
    const auto found = m_newChecks.find(name);
    return found == m_newChecks.end() ? nullptr : found->second;
}

bool ChartLyricsSheetDialog::canImport() const { return !blank(m_bodyText) && !ChartLyricsSheet::hasNoTargets(m_selection); }

// The null tests cover the time before the constructor has made the button and the panes.
void ChartLyricsSheetDialog::refresh()
{
    if (m_import) m_import->setEnabled(canImport());
    if (m_panes) m_panes->setTarget(OriginalPDFPane::target(m_bodyText, m_caretLine));
}

void ChartLyricsSheetDialog::apply()
{
    if (!canImport()) return;
    ChartLyricsSheet::ImportInput input;
    input.bodyText = m_bodyText;
    input.chartTitle = m_input.chart.title;
    // Points into m_input, which stays unchanged during the call; null means that no earlier
    // lyrics are being edited.
    input.editing = m_input.editing ? &*m_input.editing : nullptr;
    input.sourceURL = m_input.sourceURL;
    input.existing = m_existing;
    input.selection = m_selection;
    const liveset::LoopLyrics result = ChartLyricsSheet::importResult(input);
    if (m_input.onApply) m_input.onApply(result);
    // m_songInfo is null when the box wasn't built. All three values are passed as the chart has
    // them, so the receiver must expect absent ones.
    if (m_songInfo && m_songInfo->isChecked() && m_input.onSongInfo) m_input.onSongInfo(m_input.chart.bpm, m_input.chart.timeSig, m_input.chart.key);
    accept();
}

}  // namespace selvy::ui
