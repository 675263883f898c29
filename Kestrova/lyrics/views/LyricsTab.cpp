/*
 * Lets the user list, add, remove and edit a song's lyric lanes, preview the chosen one and bring
 * in charts, with a separate dialog for the default lanes kept by LaneDefaultsService. The tab's
 * central state is m_selection, a lane id: select changes it and refresh turns it into list,
 * editor and preview. Changes to the song pass through edit to JobListService, whose jobsChanged
 * leads back to refresh. A chart goes from importChartFile or pasteChartText to
 * presentParsedChart, which ends in an alert, the notes sheet or, after a background step, the
 * chart sheet. Background tasks work on copies and return their results to the main thread through
 * queued calls.
 */
#include "lyrics/views/LyricsTab.h"

#include "SelvyUI/ChartFilePanel.h"
#include "SelvyUI/FieldText.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ToggleSwitch.h"
#include "lyrics/views/AbleSetPreviewView.h"
#include "lyrics/views/ChartImportDialogs.h"
#include "lyrics/views/LyricLaneEditor.h"
#include "editor/SongEditorModel.h"
#include "common/views/ViewParts.h"
#include "charts/ChartImporter.h"
#include "charts/ChartText.h"
#include "converter/DraftService.h"
#include "converter/JobListService.h"
#include "defaults/LaneDefaultsService.h"
#include "defaults/SettingsService.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "lyrics/LyricLanes.h"
#include "common/OffMainThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

using ViewParts::Tone;
using selvy::ui::Theme::TextStyle;
namespace Lanes = LyricsTracksSheet;

using selvy::ui::qs;

// Tooltip shared by the two Import buttons, the one under the list and the one in the empty pane.
constexpr const char* kImportHelp = "Import lyrics/chords from a chart PDF (SongSelect / MultiTracks) or pasted text";

}  // namespace

// --- Defaults editor ---------------------------------------------------------------------------

LyricDefaultsDialog::LyricDefaultsDialog(LaneDefaultsService& defaults, QWidget* parent) : QDialog(parent), m_defaults(defaults)
{
    // The header with Done and the footer with Add stay for the dialog's life; the rows between
    // them, in m_rows, are thrown away and made again by rebuild.
    setObjectName("lyricDefaultsSheet");
    setWindowTitle("Default Lyrics Tracks");
    setMinimumSize(420, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPushButton* done = ViewParts::addSheetHeader(column, "Default Lyrics Tracks");
    // Done has nothing to save: adding, removing, renaming and ticking each write to the defaults
    // service as they happen.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* explain = ViewParts::label(QString::fromUtf8("These are the tracks \u201cAdd my default tracks\u201d creates. Name each and set whether "
                                                       "chords are stripped (plain lyrics) or kept (numbers)."),
                                     TextStyle::caption, Tone::secondary);
    explain->setWordWrap(true);
    explain->setContentsMargins(10, 8, 10, 0);
    column->addWidget(explain);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(10, 8, 10, 8);
    m_rows->setSpacing(6);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    column->addWidget(ViewParts::divider());
    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 8, 8, 8);
    m_add = new QPushButton("Add");
    m_add->setIcon(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(palette()), 14));
    // Push buttons in a QDialog are auto-default, so without this Enter in a name field could
    // press Add and create a row.
    m_add->setAutoDefault(false);
    footerRow->addWidget(m_add);
    footerRow->addStretch(1);
    column->addWidget(footer);
    // Works on a copy of the list, hands the whole list back, then rebuilds. Rebuilding straight
    // from this click is fine because m_add sits in the footer, outside the rows that rebuild
    // deletes.
    connect(m_add, &QPushButton::clicked, this, [this] {
        std::vector<LyricDefault> lanes = m_defaults.lyricDefaults();
        LyricDefaultsEditor::addDefault(lanes);
        m_defaults.setLyricDefaults(std::move(lanes));
        rebuild();
    });
    rebuild();
}

// Rows count from 0 in the order of the stored defaults; a row past the end gives null. The
// pointer dies at the next rebuild, so it must not be kept across an add or a remove.
QLineEdit* LyricDefaultsDialog::nameField(size_t row) const { return row < m_names.size() ? m_names[row] : nullptr; }
QCheckBox* LyricDefaultsDialog::stripCheck(size_t row) const { return row < m_strips.size() ? m_strips[row] : nullptr; }

// Takes the position the row had when it was built. The check against the freshly read list turns
// a position past its end into a no-op instead of an invalid erase.
void LyricDefaultsDialog::removeRow(size_t row)
{
    std::vector<LyricDefault> lanes = m_defaults.lyricDefaults();
    if (row >= lanes.size()) return;
    lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(row));
    m_defaults.setLyricDefaults(std::move(lanes));
    rebuild();
}

// Empties m_rows and builds one row per stored default. m_names and m_strips must be cleared along
// with the widgets, as they hold plain pointers to them, and are refilled in the same order so
// that index i is the same default in both.
void LyricDefaultsDialog::rebuild()
{
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. The closing stretch has no widget: item->widget() is null for it, and deleting null
    // does nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_names.clear();
    m_strips.clear();
    const std::vector<LyricDefault>& lanes = m_defaults.lyricDefaults();
    for (size_t i = 0; i < lanes.size(); ++i) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* name = new QLineEdit(qs(lanes[i].name));
        name->setPlaceholderText("Track name");
        // Spoken names count from 1, so row 0 is read out as "Track name 1".
        name->setAccessibleName(QString("Track name %1").arg(i + 1));
        auto* strip = new QCheckBox("Strip chords");
        strip->setChecked(lanes[i].strip);
        strip->setAccessibleName(QString("Strip chords %1").arg(i + 1));
        auto* remove = ViewParts::symbolButton("trash", "Remove this default", Tone::secondary, 14);
        remove->setAccessibleName(QString("Remove default %1").arg(i + 1));
        layout->addWidget(name, 1);
        layout->addWidget(strip);
        layout->addWidget(remove);
        m_rows->addWidget(row);
        m_names.push_back(name);
        m_strips.push_back(strip);
        // Edits find their default by id rather than by position, so they reach the right entry
        // even if the list's order differs from when the row was built.
        const selvy::Uuid id = lanes[i].id;
        // Reads the current list, applies the change to the entry with this id and writes the list
        // back. It does not rebuild, since that would delete the very field being typed in. An id
        // that is gone changes nothing.
        auto change = [this, id](const std::function<void(LyricDefault&)>& apply) {
            std::vector<LyricDefault> all = m_defaults.lyricDefaults();
            for (LyricDefault& lane : all)
                if (lane.id == id) apply(lane);
            m_defaults.setLyricDefaults(std::move(all));
        };
        selvy::ui::onFieldText(name, this, [change](const QString& text) { change([&](LyricDefault& lane) { lane.name = text.toStdString(); }); });
        connect(strip, &QCheckBox::toggled, this, [change](bool on) { change([&](LyricDefault& lane) { lane.strip = on; }); });
        // Queued because removeRow ends in rebuild, which deletes this button: run directly, it
        // would destroy the sender while its clicked signal is still being handled.
        connect(remove, &QToolButton::clicked, this, [this, i] { QMetaObject::invokeMethod(this, [this, i] { removeRow(i); }, Qt::QueuedConnection); });
    }
    m_rows->addStretch(1);
}

// --- The tab -----------------------------------------------------------------------------------

SongEditorTab LyricsTab::entry()
{
    SongEditorTab tab;
    tab.tag = 4;
    tab.title = "Lyrics & Chords";
    tab.symbol = "text.alignleft";
    // The empty Services make the tab use its own fallbacks: the app's background work, the file
    // panel and the system clipboard.
    tab.make = [](const SongEditorTabContext& context, QWidget* parent) -> QWidget* { return new LyricsTab(context, {}, parent); };
    // Depends on the job and on the control-track setting for lyrics together; absentHint below is
    // the text for when this gives false.
    tab.present = [](const ConvertJob& job, const SongEditorServices& services) {
        return SongEditorModel::lyricsTabPresent(job, services.settings.controlTracks().trkLyrics());
    };
    // Otherwise the editor says, where the tab would be, where lyric lanes are turned on.
    tab.absentHint = "Lyric lanes are off. Tick \u201CLyrics\u201D under \u201CControl tracks\u201D in the main window "
                     "to build them, and edit the song's lyrics and chords here.";
    return tab;
}

// Builds every pane once, empty state and overlay included; refresh later only shows, hides and
// refills them. The signals are connected after the widgets exist, and the closing refresh brings
// the first state in. No lane is selected yet: that is left to showEvent.
LyricsTab::LyricsTab(const SongEditorTabContext& context, Services services, QWidget* parent)
    : QWidget(parent), m_app(context.services), m_jobID(context.jobID), m_services(std::move(services)), m_timeLyrics(context.timeLyrics)
{
    setObjectName("lyricsTab");
    // Filled in before anything can start an import, as importChartFile and prepareAndPresent call
    // background without checking it.
    if (!m_services.background) m_services.background = startsOn(context.services.backgroundWork);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(10, 10, 10, 10);
    barRow->addStretch(1);
    m_previewSwitch = new QCheckBox("Preview");
    m_previewSwitch->setObjectName("lyricsPreviewSwitch");
    m_previewSwitch->setChecked(true);
    m_previewSwitch->setToolTip("Show how AbleSet's lyrics display will show this lane");
    barRow->addWidget(m_previewSwitch);
    column->addWidget(bar);
    column->addWidget(ViewParts::divider());

    // Holds four panes in a fixed order that the stretch factors and sizes below rely on: 0 the
    // list, 1 the lane editor, 2 the empty state, 3 the preview. refresh shows either pane 1 or
    // pane 2, so the two take turns in the same place.
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName("lyricsSplit");
    m_splitter->setChildrenCollapsible(false);
    column->addWidget(m_splitter, 1);

    // Track list.
    auto* listPane = new QWidget;
    // Wide enough for a lane name with its placement and size tags, and for the buttons under
    // the list with their spacing.
    listPane->setMinimumWidth(230);
    listPane->setMaximumWidth(300);
    auto* listColumn = new QVBoxLayout(listPane);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_list = new QListWidget;
    m_list->setObjectName("lyricLanes");
    m_list->setAccessibleName("Lyric lanes");
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideMiddle);
    listColumn->addWidget(m_list, 1);
    listColumn->addWidget(ViewParts::divider());
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(6, 6, 6, 6);
    buttonRow->setSpacing(6);
    // Makes one icon button and appends it to buttonRow at once, so the order of the calls is the
    // order on screen. With menu set it makes a MenuButton, to which the caller then attaches the
    // menu.
    auto symbolTool = [&](const char* symbol, const QString& name, const QString& help, bool menu = false) {
        QToolButton* button = nullptr;
        if (menu) {
            // Its star says it opens a menu: no arrow beside it.
            auto* menuButton = new selvy::ui::MenuButton;
            menuButton->setArrowShown(false);
            button = menuButton;
        } else {
            button = new QToolButton;
        }
        button->setIcon(selvy::ui::Symbols::icon(symbol, selvy::ui::Theme::primary(palette()), 16));
        button->setIconSize(QSize(20, 16));
        button->setAccessibleName(name);
        button->setToolTip(help);
        buttonRow->addWidget(button);
        return button;
    };
    m_add = symbolTool("plus", "Add lane", "Add a lyrics lane");
    m_remove = symbolTool("minus", "Remove lane", "Remove the selected lane");
    // Gives a button the Import look and its two-entry menu. It is used for both Import buttons,
    // so a new way of importing added here shows up in both places. The menu is a child of its
    // button and is deleted with it.
    auto importMenu = [this](selvy::ui::MenuButton* button) {
        button->setIcon(selvy::ui::Symbols::icon("square.and.arrow.down", selvy::ui::Theme::primary(palette()), 14));
        button->setText("Import");
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAccessibleName("Import");
        button->setToolTip(kImportHelp);
        auto* menu = new QMenu(button);
        menu->addAction(QString::fromUtf8("From PDF or text file\u2026"), this, &LyricsTab::importChartFile);
        menu->addAction("Paste chart text", this, &LyricsTab::pasteChartText);
        button->setMenu(menu);
        // The menu's arrow is left out: the label says what it does.
        button->setArrowShown(false);
    };
    auto* import = new selvy::ui::MenuButton;
    importMenu(import);
    m_import = import;
    buttonRow->addWidget(m_import);
    buttonRow->addStretch(1);
    m_star = symbolTool("star", "Default lanes", "Your default lyrics lanes", true);
    auto* starMenu = new QMenu(m_star);
    starMenu->addAction("Add my default tracks", this, &LyricsTab::addDefaultTracks);
    starMenu->addAction(QString::fromUtf8("Edit defaults\u2026"), this, &LyricsTab::editDefaults);
    m_star->setMenu(starMenu);
    listColumn->addWidget(buttons);
    m_splitter->addWidget(listPane);

    // Editor pane.
    m_laneEditor = new LyricLaneEditor(m_app.jobs, m_jobID, this);
    m_splitter->addWidget(m_laneEditor);

    // Empty state.
    m_empty = new QWidget;
    m_empty->setObjectName("lyricsEmpty");
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* none = ViewParts::label("No lyrics tracks yet", TextStyle::body, Tone::secondary);
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    auto* addDefaults = new QPushButton("Add my default tracks");
    addDefaults->setObjectName("emptyAddDefaults");
    connect(addDefaults, &QPushButton::clicked, this, &LyricsTab::addDefaultTracks);
    emptyColumn->addWidget(addDefaults, 0, Qt::AlignHCenter);
    auto* emptyImport = new selvy::ui::MenuButton;
    emptyImport->setObjectName("emptyImport");
    importMenu(emptyImport);
    emptyColumn->addWidget(emptyImport, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_splitter->addWidget(m_empty);

    m_preview = new AbleSetPreviewView;
    m_splitter->addWidget(m_preview);
    m_splitter->setStretchFactor(0, 0);
    // Extra width goes to the lane editor or the empty pane, which have factor 1; the list and the
    // preview, with 0, keep their width when the window grows.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 1);
    m_splitter->setStretchFactor(3, 0);
    // Starting widths by pane index. The editor and the empty pane get the same 520 because one
    // stands in for the other.
    m_splitter->setSizes({240, 520, 520, 380});

    // "Reading chart…" over the whole tab while a PDF is read.
    m_overlay = new QWidget(this);
    // The overlay is a child of the tab but in no layout, so nothing sizes it by itself:
    // resizeEvent and importChartFile set its geometry to the tab's rectangle.
    m_overlay->setObjectName("chartReadingOverlay");
    m_overlay->setAutoFillBackground(true);
    QPalette veil = m_overlay->palette();
    QColor ground = veil.color(QPalette::Window);
    // At 0.92 the veil is nearly opaque and the tab shows through faintly. The colour is painted
    // only because autoFillBackground is on.
    ground.setAlphaF(0.92f);
    veil.setColor(QPalette::Window, ground);
    m_overlay->setPalette(veil);
    auto* overlayColumn = new QVBoxLayout(m_overlay);
    overlayColumn->addStretch(1);
    auto* spinner = new QProgressBar;
    // A range of 0 to 0 makes Qt show a busy bar without a percentage, as the reading reports no
    // progress.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(160);
    spinner->setTextVisible(false);
    overlayColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    overlayColumn->addSpacing(16);
    auto* reading = ViewParts::label(QString::fromUtf8("Reading chart\u2026"), TextStyle::headline, Tone::primary);
    reading->setAlignment(Qt::AlignCenter);
    overlayColumn->addWidget(reading);
    auto* detail = ViewParts::label("Reconstructing chords and detecting sharps & flats", TextStyle::subheadline, Tone::secondary);
    detail->setAlignment(Qt::AlignCenter);
    overlayColumn->addWidget(detail);
    overlayColumn->addStretch(1);
    m_overlay->hide();

    // Rows map to lanes by position, which holds because rebuildList keeps the items in the order
    // of textTracks. Row -1, meaning no current row, is ignored here; losing the selection is
    // handled by the next connection.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const ConvertJob* song = job();
        if (!song || row < 0 || row >= static_cast<int>(song->textTracks.size())) return;
        select(song->textTracks[static_cast<size_t>(row)].id);
    });
    // A screen reader selects a row without making it current: the selection is followed too.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        if (chosen.isEmpty()) {
            // Deselecting drops the lane, and refresh then shows the empty pane. The check spares
            // a call when nothing was selected.
            if (m_selection) select(std::nullopt);
            return;
        }
        const ConvertJob* song = job();
        const int row = m_list->row(chosen.front());
        if (!song || row < 0 || row >= static_cast<int>(song->textTracks.size())) return;
        // An ordinary click can raise both this signal and currentRowChanged; whichever comes
        // second finds the lane already selected and changes nothing.
        if (m_selection != song->textTracks[static_cast<size_t>(row)].id) select(song->textTracks[static_cast<size_t>(row)].id);
    });
    connect(m_add, &QToolButton::clicked, this, &LyricsTab::addTrack);
    connect(m_remove, &QToolButton::clicked, this, &LyricsTab::removeSelectedTrack);
    connect(m_laneEditor, &LyricLaneEditor::timeLyricsRequested, this, [this](int lane) {
        if (m_timeLyrics) m_timeLyrics(lane);
    });
    // Moving the caret changes no text, so updating the preview is enough; a full refresh would go
    // through the list and the editor too.
    connect(m_laneEditor, &LyricLaneEditor::caretMoved, this, [this](int) { refreshPreview(); });
    connect(m_previewSwitch, &QCheckBox::toggled, this, [this](bool) { refresh(); });
    connect(&m_app.jobs, &JobListService::jobsChanged, this, [this] { refresh(); });
    refresh();
}

LyricsTab::~LyricsTab() = default;

// Looks the job up anew on each call and gives null once it is gone. Ask again after a change
// instead of keeping the pointer, as showEvent does after adding the default lanes.
const ConvertJob* LyricsTab::job() const { return m_app.jobs.job(m_jobID); }

// Turns the selected id into its current position, so a selection survives lanes being added or
// removed before it. Empty when there is no job, no selection, or no lane with that id any more; a
// value therefore also proves that job() is not null.
std::optional<size_t> LyricsTab::laneIndex() const
{
    const ConvertJob* song = job();
    if (!song || !m_selection) return std::nullopt;
    for (size_t i = 0; i < song->textTracks.size(); ++i)
        if (song->textTracks[i].id == *m_selection) return i;
    return std::nullopt;
}

// Callers collect results, such as the id of a new lane, in locals captured by reference and read
// them on the next line, so the change has to run before updateJob returns.
void LyricsTab::edit(const std::function<void(ConvertJob&)>& change) { m_app.jobs.updateJob(m_jobID, change); }

void LyricsTab::select(const std::optional<selvy::Uuid>& id)
{
    // Stops here for the same id, which keeps list signals from causing repeated refreshes. A
    // caller that needs a redraw for an unchanged selection must call refresh itself, as
    // openChartSheet does.
    if (id == m_selection) return;
    m_selection = id;
    refresh();
}

void LyricsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A song without lanes starts with the user's default lanes once per opening of the tab:
    // a song whose lanes the user then removed stays without them.
    if (!m_shownBefore) {
        // Set before any lane is added, so a show event arriving during that work cannot add the
        // defaults a second time.
        m_shownBefore = true;
        const ConvertJob* song = job();
        if (song && song->textTracks.empty() && !m_app.laneDefaults.lyricDefaults().empty()) addDefaultTracks();
        // Covers a song that already has lanes: its first one is selected. If the defaults were
        // just added, addDefaultTracks has normally made a selection and this is skipped. The job
        // is looked up again because the lanes may have changed since the line above.
        if (!m_selection && job() && !job()->textTracks.empty()) select(job()->textTracks.front().id);
    }
    refresh();
}

// Keeps the overlay covering the whole tab, also when the window is resized while a chart is being
// read.
void LyricsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

void LyricsTab::addTrack()
{
    std::optional<selvy::Uuid> added;
    edit([&](ConvertJob& song) { added = Lanes::addTrack(song); });
    if (added) select(added);
}

void LyricsTab::removeSelectedTrack()
{
    if (!m_selection) return;
    // Receives the lane that Lanes::removeTrack names as the next selection; if it names none,
    // select gets an empty id and the empty pane appears.
    std::optional<selvy::Uuid> next;
    // Copied so that the change works with a fixed id, whatever happens to m_selection while the
    // job is being updated.
    const selvy::Uuid removed = *m_selection;
    edit([&](ConvertJob& song) { next = Lanes::removeTrack(song, removed); });
    select(next);
}

void LyricsTab::addDefaultTracks()
{
    std::optional<selvy::Uuid> last;
    const std::vector<LyricDefault> defaults = m_app.laneDefaults.lyricDefaults();
    edit([&](ConvertJob& song) { last = Lanes::addDefaultTracks(song, defaults); });
    select(last);
}

void LyricsTab::editDefaults()
{
    // One sheet at a time. The sheet deletes itself on closing, so m_defaultsSheet must read as
    // null afterwards for it to be opened again.
    if (m_defaultsSheet) return;
    auto* sheet = new LyricDefaultsDialog(m_app.laneDefaults, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_defaultsSheet = sheet;
    sheet->open();
}

// Brings all panes in line with the job and m_selection, and can be called at any time and
// repeatedly. With the job gone it leaves the widgets as they are. The order matters at the end:
// the preview reads the caret line from the lane editor, so showLane has to run first.
void LyricsTab::refresh()
{
    const ConvertJob* song = job();
    if (!song) return;
    // A selection whose lane is gone shows the empty pane, as a deselected list does.
    rebuildList();
    const auto lane = laneIndex();
    const bool editing = lane.has_value();
    m_remove->setEnabled(m_selection.has_value());
    m_laneEditor->setVisible(editing);
    m_empty->setVisible(!editing);
    m_preview->setVisible(editing && m_previewSwitch->isChecked());
    m_laneEditor->showLane(m_selection);
    if (editing) refreshPreview();
}

// Called from refresh after its null check, so it uses the job unchecked. If the ids and their
// order are unchanged the items stay and only their texts are updated; otherwise the list is
// filled anew. Renaming a lane keeps the items, while lanes A, B becoming A, C rebuilds them.
void LyricsTab::rebuildList()
{
    const ConvertJob* song = job();
    // Clearing the list and setting its row below would otherwise emit selection signals, which
    // lead to select and from there back into refresh in the middle of the rebuild.
    const QSignalBlocker block(m_list);
    bool same = m_list->count() == static_cast<int>(song->textTracks.size());
    for (int i = 0; same && i < m_list->count(); ++i) same = m_list->item(i)->data(Qt::UserRole).toString() == qs(song->textTracks[static_cast<size_t>(i)].id.text());
    if (!same) {
        m_list->clear();
        for (const SongText& lane : song->textTracks) {
            auto* item = new QListWidgetItem(lane.name.empty() ? "Untitled" : qs(lane.name));
            // A long name shortened in the list is whole under the pointer.
            item->setToolTip(item->text());
            // The id is kept as text on the item, because names can be empty or repeated and could
            // not tell whether an item still stands for the same lane.
            item->setData(Qt::UserRole, qs(lane.id.text()));
            m_list->addItem(item);
        }
    } else {
        for (int i = 0; i < m_list->count(); ++i) {
            const std::string& name = song->textTracks[static_cast<size_t>(i)].name;
            m_list->item(i)->setText(name.empty() ? "Untitled" : qs(name));
            m_list->item(i)->setToolTip(m_list->item(i)->text());
        }
    }
    const auto lane = laneIndex();
    if (lane)
        m_list->setCurrentRow(static_cast<int>(*lane));
    else
        m_list->clearSelection();
}

void LyricsTab::refreshPreview()
{
    const auto lane = laneIndex();
    if (!lane) return;
    // job() needs no check here, as laneIndex gives a position only when the job exists and has
    // that lane.
    const SongText& text = job()->textTracks[*lane];
    m_preview->setLane(text.body, text.name, text.strip);
    // The caret line counts from 0 through the lane's whole body, not within one section's box,
    // and so fits the body passed just above.
    m_preview->setActiveLine(m_laneEditor->caretLine());
}

void LyricsTab::showAlert(const QString& text)
{
    // An empty text shows nothing and does not emit chartRouted, so a caller with nothing to say
    // has to emit it itself if someone is waiting for the outcome.
    if (text.isEmpty()) return;
    // A newer alert replaces the one still open rather than stacking on top of it.
    if (m_alert) m_alert->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, qs(std::string(ChartRouting::kAlertTitle)), text, QMessageBox::Ok, this);
    alert->setObjectName("chartAlert");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    // open returns at once, so chartRouted tells that the alert is up, not that the user has
    // dismissed it.
    alert->open();
    emit chartRouted();
}

void LyricsTab::importChartFile()
{
    const std::optional<std::filesystem::path> file = m_services.chooseChart ? m_services.chooseChart() : selvy::ui::ChartFilePanel::pickFile(this);
    if (!file) return;
    const bool pdf = selvy::ChartImporter::isPDF(*file);
    if (pdf) {
        m_chartImporting = true;
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
    }
    // Text or PDF, the file is read on a worker; only the PDF, which takes a while, shows the veil.
    QPointer<LyricsTab> self(this);
    // Takes the path by copy, as the local is gone by the time the worker runs. The worker does
    // not look at the tab: self is only tested back on the main thread, where the tab is also
    // destroyed.
    auto task = [self, file = *file] {
        selvy::ChartImporter::ReadResult read = selvy::ChartImporter::read(file);
        QMetaObject::invokeMethod(
            qApp,
            selvy::HandedOver([self, read = std::move(read)] {
                if (!self) return;
                // Done for text files as well, where the flag and the veil were not set and this
                // changes nothing. It comes before the error branch so that a failed read also
                // lifts the veil.
                self->m_chartImporting = false;
                self->m_overlay->hide();
                if (!read.chart) {
                    self->showAlert(qs(read.error.value_or("")));
                    // With no error text showAlert returns early and emits nothing, so the end of
                    // the import is announced here. With one, showAlert emits the signal itself.
                    if (!read.error) emit self->chartRouted();
                    return;
                }
                self->presentParsedChart(*read.chart, read.pdf);
            }),
            Qt::QueuedConnection);
    };
    m_services.background(std::move(task));
}

void LyricsTab::pasteChartText()
{
    // The injected clipboardText wins if it is set; otherwise the system clipboard is read.
    const QString text = m_services.clipboardText ? m_services.clipboardText() : QApplication::clipboard()->text();
    if (text.isEmpty()) {
        showAlert(qs(std::string(ChartRouting::kEmptyClipboard)));
        return;
    }
    // Pasted text has no file behind it, hence the empty source. Parsing happens right here on the
    // main thread, unlike the reading of a file.
    presentParsedChart(selvy::charts::parse(text.toStdString()), std::nullopt);
}

// Common end of both import paths: ChartRouting decides from the parsed chart alone which of three
// things follows. The job is looked up first because it may have been removed while a file was
// being read.
void LyricsTab::presentParsedChart(const selvy::charts::ParsedChart& chart, std::optional<std::filesystem::path> source)
{
    const ConvertJob* song = job();
    if (!song) return;
    const ChartRouting::Route route = ChartRouting::presentParsedChart(chart);
    switch (route.kind) {
    case ChartRouting::Route::Kind::alert: showAlert(qs(route.message)); return;
    case ChartRouting::Route::Kind::notesImport: {
        // The sheet gets the section names and proposed notes as they are now; the song itself
        // changes only if the user accepts.
        auto* sheet = new SectionCuesImportDialog(song->sectionNames, SectionCuesImportSheet::proposedNotes(chart.sectionCues, *song), this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_notesSheet = sheet;
        connect(sheet, &QDialog::accepted, this, [this, sheet] {
            const std::vector<std::string> notes = sheet->notes();
            // The notes are read from the sheet first, then written to the job, and the draft is
            // saved last so that it includes them. Cancelling skips all three.
            edit([&](ConvertJob& s) { SectionCuesImportSheet::importNotes(s, notes); });
            m_app.drafts.saveDraft(m_jobID);
        });
        sheet->open();
        emit chartRouted();
        return;
    }
    case ChartRouting::Route::Kind::chartImport: prepareAndPresent(chart, std::move(source)); return;
    }
}

void LyricsTab::prepareAndPresent(selvy::charts::ParsedChart chart, std::optional<std::filesystem::path> source)
{
    // Not checked for null: presentParsedChart, which calls this, has just done so on the same
    // thread.
    const ConvertJob* song = job();
    // The guide pack that names the headers' language is read from the User Library: a worker's job.
    const std::string voice = m_app.songChoices.guideVoiceForJob(*song, m_app.soundLibrary.guideVoice());
    QPointer<LyricsTab> self(this);
    // The job is copied into the task, so the worker reads a snapshot and not the live song, which
    // the user may go on editing meanwhile. The lambda is mutable because it moves its own chart
    // and source onward.
    auto task = [self, job = *song, chart = std::move(chart), source = std::move(source), voice, lookup = m_app.libraryLookup]() mutable {
        const std::string language = ChartImportSheet::headerLanguage(voice, lookup.find());
        ChartImportSheet::PreparedText prepared = ChartImportSheet::preparedText(job, chart, language);
        // The chart is moved into the queued call only now, after preparedText has read it.
        QMetaObject::invokeMethod(
            qApp,
            selvy::HandedOver([self, chart = std::move(chart), source = std::move(source), prepared = std::move(prepared)]() mutable {
                if (self) self->openChartSheet(chart, std::move(source), std::move(prepared));
            }),
            Qt::QueuedConnection);
    };
    m_services.background(std::move(task));
}

void LyricsTab::openChartSheet(const selvy::charts::ParsedChart& chart, std::optional<std::filesystem::path> source,
                               ChartImportSheet::PreparedText prepared)
{
    // Looked up again, since time has passed on the worker: the job may be gone, in which case no
    // sheet opens.
    const ConvertJob* song = job();
    if (!song) return;
    auto* sheet = new ChartImportDialog({*song, chart, std::move(source), std::move(prepared)}, m_services.background, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_chartSheet = sheet;
    // The chart is captured by copy: the reference belongs to the queued call that opened the
    // sheet, and that call is long over when the user accepts.
    connect(sheet, &QDialog::accepted, this, [this, sheet, chart] {
        const ChartImportSheet::ImportChoices choices = sheet->choices();
        std::optional<selvy::Uuid> selected;
        edit([&](ConvertJob& s) { selected = ChartImportSheet::apply(s, chart, choices); });
        m_app.drafts.saveDraft(m_jobID);
        // Only marks the boxes; the next showLane builds new ones, so undo in them cannot reach
        // back to the text from before the import.
        m_laneEditor->discardBoxes();
        if (selected) select(selected);
        // Needed when the import filled the lane that was already selected, or gave no lane:
        // select then does nothing, and the new boxes would not be built.
        refresh();
    });
    sheet->open();
    emit chartRouted();
}

}  // namespace kestrova
