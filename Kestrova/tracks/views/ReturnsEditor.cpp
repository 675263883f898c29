/*
 * Edits one song's tracks: the name, colour, mute and return of each stem, the click and guide
 * rows, the returns, and the curves drawn between stems and returns. Changes go through edit() to
 * the job list service, whose jobsChanged signal leads to refresh(). That reads the job afresh,
 * remakes the rows when their set differs, and runs the updaters to write the current values.
 * Control stems and default colours come from a worker, so the first rows may appear without them
 * and are remade when they arrive. Stem and return rows are registered with watch(), and their
 * layout events lead to refreshFrames(), which measures them and hands the overlay its lines.
 */
#include "tracks/views/ReturnsEditor.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "tracks/views/OutputChoices.h"
#include "tracks/views/ReturnDefaultsSheet.h"
#include "common/views/SwatchPicker.h"
#include "common/views/ViewParts.h"
#include "cards/StemFiles.h"
#include "importer/MultiTracksImporter.h"
#include "converter/JobListService.h"
#include "defaults/PlacesService.h"
#include "defaults/SettingsService.h"

#include "foundation/HandedOver.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

/// A split button's menu half as wide as a pointer can aim at, its arrow clear of the edge.
class WideMenuHalf : public QProxyStyle {
public:
    // Widens only the menu part of the button, to 18; all other metrics come from the base style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_MenuButtonIndicator ? 18 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

using selvy::ui::qs;

// Reads a colour packed as 0xRRGGBB. The shift binds tighter than the mask, so each channel is
// moved down first and then cut to 8 bits: 0xFF8000 gives 255, 128, 0.
QColor rgb(uint32_t value) { return QColor::fromRgb(value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF); }

/// A filled dot 9 points wide in a colour.
class Dot : public QWidget {
public:
    Dot() { setFixedSize(9, 9); }
    void setColor(const QColor& color)
    {
        // The updaters set the colour on every refresh, so an unchanged one ends here without a
        // repaint.
        if (color == m_color) return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

/// Takes a widget out of its window at once and deletes it once the event loop is back.
void retire(QWidget* widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

/// Shows a colour without it counting as a pick.
void showHex(AbletonSwatchButton* swatch, const std::string& hex)
{
    if (swatch->hex() == hex) return;
    // hexChanged is wired to setStemColor(). With signals on, a refresh could store a default
    // colour as if the user had chosen it.
    const QSignalBlocker blocker(swatch);
    swatch->setHex(hex);
}

/// Sets the text unless the field shows it already, so typing keeps its cursor.
void showText(QLineEdit* field, const std::string& text)
{
    selvy::ui::showFieldText(field, qs(text));
}

// Keeps icon, tooltip, accessible name and the muted property in step. The click handlers read
// that property to learn which state the user was looking at, so it must be written together with
// the icon.
void showMute(QToolButton* button, bool muted, const QString& stem)
{
    const QColor color = muted ? selvy::ui::Theme::orange() : selvy::ui::Theme::secondary(button->palette());
    button->setIcon(selvy::ui::Symbols::icon(muted ? "speaker.slash.fill" : "speaker.wave.2.fill", color, 14));
    button->setToolTip(muted ? "Muted in Live. Click to unmute." : "Plays. Click to mute it in Live.");
    button->setAccessibleName((muted ? "Unmute " : "Mute ") + stem);
    button->setProperty("muted", muted);
}

QToolButton* muteButton()
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFixedWidth(18);
    // A tool button takes focus from the Tab key alone by default; this adds focus by click.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel* stemName(const std::string& name)
{
    auto* label = ViewParts::label(qs(name), TextStyle::callout, Tone::primary);
    label->setFixedWidth(110);
    // Without this, a stem name containing angle brackets could be taken for rich text and lose
    // part of its letters.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

RouteLinesOverlay::RouteLinesOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName("routeLines");
    // The overlay lies on top of the rows, so clicks have to pass through it and no background may
    // be painted over them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void RouteLinesOverlay::setLines(std::vector<ReturnsEdits::RouteLine> lines)
{
    // refreshFrames() calls this after every measurement, often with nothing moved; equal lines
    // need no repaint.
    if (lines == m_lines) return;
    m_lines = std::move(lines);
    update();
}

void RouteLinesOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ReturnsEdits::RouteLine& line : m_lines) {
        // One cubic curve per line, its points worked out by routeLines() in canvas coordinates.
        // They can be used as they are because the overlay covers the canvas from its top left
        // corner.
        QPainterPath path(line.start);
        path.cubicTo(line.control1, line.control2, line.end);
        QColor color = rgb(line.color);
        color.setAlphaF(0.8f);
        painter.strokePath(path, QPen(color, 2));
    }
}

// Builds the header, the message for a song without stems and the canvas; the rows themselves come
// from rebuild(). The job is held by id and looked up at each use, since it can change or leave
// the list while the editor is open.
ReturnsEditor::ReturnsEditor(Services services, selvy::Uuid jobID, std::function<void()> onRenameDefaults, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_jobID(jobID), m_onRenameDefaults(std::move(onRenameDefaults))
{
    setObjectName("returnsEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget;
    auto* headerRow = ViewParts::row(header, 8);
    headerRow->setContentsMargins(12, 12, 12, 0);
    auto* help = ViewParts::label("Rename a track by typing over its name, mute it with the speaker, and route it to a return. Each "
                                  "return sends to its own output.",
                                  TextStyle::caption, Tone::secondary);
    help->setWordWrap(true);
    headerRow->addWidget(help, 1);
    // Without a callback the button is not made at all, so its click handler can call the function
    // unchecked.
    if (m_onRenameDefaults) {
        auto* rules = new QToolButton;
        rules->setObjectName("nameRules");
        rules->setText("Name Rules…");
        rules->setAccessibleName("Name Rules…");
        rules->setToolTip("Rules that rename tracks the same way on every song");
        connect(rules, &QToolButton::clicked, this, [this] { m_onRenameDefaults(); });
        headerRow->addWidget(rules);
    }
    m_apply = new QToolButton;
    m_apply->setObjectName("applyReturnRules");
    m_apply->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu half is wide enough to aim at and to show its arrow clear of the edge.
    auto* wide = new WideMenuHalf;
    // setStyle() does not take ownership, so the button is made the style's parent and deletes it
    // in the end.
    wide->setParent(m_apply);
    m_apply->setStyle(wide);
    m_apply->setMenu(new QMenu(m_apply));
    // The main half applies the active place at once, while the menu half lists all places. That
    // menu is also refilled just before it opens.
    connect(m_apply, &QToolButton::clicked, this, &ReturnsEditor::applyActivePlace);
    connect(m_apply->menu(), &QMenu::aboutToShow, this, &ReturnsEditor::updateApplyButton);
    headerRow->addWidget(m_apply);
    auto* places = new QToolButton;
    places->setObjectName("returnRules");
    places->setText("Return Rules…");
    places->setAccessibleName("Return Rules…");
    places->setToolTip("The places you play, each with its own returns and routing rules");
    connect(places, &QToolButton::clicked, this, &ReturnsEditor::openPlacesSheet);
    headerRow->addWidget(places);
    column->addWidget(header);

    m_empty = ViewParts::label("No instrument stems detected for this song.", TextStyle::caption, Tone::secondary);
    m_empty->setObjectName("noStems");
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);

    // Content: the stems column scrolls; the returns column stays; lines go over both.
    m_canvas = new QWidget;
    m_canvas->setObjectName("returnsCanvas");
    auto* content = ViewParts::row(m_canvas, 0);
    m_stemScroll = new QScrollArea;
    m_stemScroll->setObjectName("stemsScroll");
    m_stemScroll->setWidgetResizable(true);
    m_stemScroll->setFrameShape(QFrame::NoFrame);
    content->addWidget(m_stemScroll, 1);
    // Leaves a gap of 120 between the columns for the curves to cross.
    content->addSpacing(120);
    m_returnColumn = new QWidget;
    m_returnColumn->setObjectName("returnsColumn");
    content->addWidget(m_returnColumn);
    column->addWidget(m_canvas, 1);
    // A child of the canvas but not in its layout, which lets it cover both columns. Its size must
    // therefore be set by hand, in eventFilter().
    m_overlay = new RouteLinesOverlay(m_canvas);
    m_canvas->installEventFilter(this);
    // Scrolling moves the stem rows while the returns stay put, so the stem ends of the curves
    // have to be measured again.
    connect(m_stemScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReturnsEditor::refreshFrames);

    connect(&m_services.jobs, &JobListService::jobsChanged, this, &ReturnsEditor::refresh);
    connect(&m_services.places, &PlacesService::returnPlacesChanged, this, &ReturnsEditor::updateApplyButton);
    connect(&m_services.places, &PlacesService::activePlaceIDChanged, this, &ReturnsEditor::updateApplyButton);
    // The click and guide rows show more than the job holds: their mute state depends on the two
    // track settings and their label on the two outputs. A change to any of these four must
    // refresh the rows as well.
    connect(&m_services.settings.controlTracks(), &ControlTrackSettings::trkClickChanged, this, &ReturnsEditor::refresh);
    connect(&m_services.settings.controlTracks(), &ControlTrackSettings::trkGuideChanged, this, &ReturnsEditor::refresh);
    connect(&m_services.settings, &SettingsService::clickOutputChanged, this, &ReturnsEditor::refresh);
    connect(&m_services.settings, &SettingsService::guideOutputChanged, this, &ReturnsEditor::refresh);
    updateApplyButton();
    refresh();
}

ReturnsEditor::~ReturnsEditor() = default;

SongEditorTab ReturnsEditor::entry()
{
    SongEditorTab tab;
    tab.tag = 2;
    tab.title = "Tracks";
    tab.symbol = "slider.horizontal.3";
    // Called when the tab's editor is needed; it picks the services out of the context. The colour
    // lookup captures nothing, so it can run on the worker and even outlive the editor.
    tab.make = [](const SongEditorTabContext& context, QWidget* parent) -> QWidget* {
        const SongEditorServices& app = context.services;
        Services services{app.jobs, app.places, app.settings, app.fileWork,
                          [](const std::vector<std::string>& stems) {
                              // The installed track template, found on the worker: it asks the disk.
                              std::map<std::string, int64_t> out;
                              const auto colors = selvy::cards::defaultStemColors(stems, selvy::MultiTracksImporter::tracksTemplateURL());
                              for (const auto& [name, index] : colors) out[name] = index;
                              return out;
                          }};
        return new ReturnsEditor(services, context.jobID, context.openRenameDefaults, parent);
    };
    return tab;
}

// Returns a copy, so what a caller reads holds still while edits change the list. It is empty once
// the job has left the list.
std::optional<ConvertJob> ReturnsEditor::job() const
{
    const ConvertJob* found = m_services.jobs.job(m_jobID);
    return found ? std::optional(*found) : std::nullopt;
}

// Every change this editor makes to the song passes through here. The widgets are not adjusted by
// the handlers; they follow from the refresh that jobsChanged brings.
void ReturnsEditor::edit(const std::function<void(ConvertJob&)>& change) { m_services.jobs.updateJob(m_jobID, change); }

void ReturnsEditor::applyActivePlace()
{
    const selvy::Uuid place = m_services.places.activePlace().id;
    edit([&](ConvertJob& job) { ReturnsEdits::applyPlace(job, m_services.places, place); });
}

void ReturnsEditor::openPlacesSheet()
{
    // At most one sheet is open at a time; a second request brings the first to the front.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    m_sheet = new ReturnDefaultsSheet(m_services.places, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

// Title, tooltip and menu all depend on the places, so they are written together from the
// service's present state. Clearing the menu also deletes the old actions and their connections.
void ReturnsEditor::updateApplyButton()
{
    const PlacesService& places = m_services.places;
    m_apply->setText(qs(ReturnsEdits::applyTitle(places)));
    m_apply->setAccessibleName(m_apply->text());
    m_apply->setToolTip(qs(ReturnsEdits::applyHelp(places)));
    QMenu* menu = m_apply->menu();
    menu->clear();
    const selvy::Uuid active = places.activePlace().id;
    for (const ReturnPlace& place : places.returnPlaces()) {
        QAction* action = menu->addAction(qs(place.name));
        if (place.id == active) action->setIcon(selvy::ui::Symbols::icon("checkmark", selvy::ui::Theme::primary(palette())));
        // The id is copied because the place reference may no longer hold when the action is
        // triggered.
        const selvy::Uuid id = place.id;
        connect(action, &QAction::triggered, this, [this, id] { edit([&](ConvertJob& job) { ReturnsEdits::applyPlace(job, m_services.places, id); }); });
    }
    menu->addSeparator();
    connect(menu->addAction("Edit Return Rules…"), &QAction::triggered, this, &ReturnsEditor::openPlacesSheet);
}

void ReturnsEditor::refresh()
{
    const std::optional<ConvertJob> current = job();
    // The job has been removed; the rows are left as they last were.
    if (!current) return;
    // Starts a background read when the stems differ from those last read. The code goes on
    // without waiting, so until the result comes the rows use what is at hand.
    if (!m_loaded || m_loaded->stems != current->stems) loadStems(*current);
    m_empty->setVisible(current->stems.empty());
    m_canvas->setVisible(!current->stems.empty());
    if (current->stems.empty()) return;

    // Rows are made again only when rows come or go, so a field being typed in keeps its focus.
    std::string structure;
    // Lists the rows in order, tagged by kind so that a stem and a control stem of the same name
    // stay apart. Stems Bass and Keys, control stem Click and return R give s:Bass, s:Keys,
    // c:Click, r:R. A new colour or mute leaves the text equal; a return added, removed or moved
    // changes it.
    for (const std::string& stem : ReturnsEdits::trackStemNames(*current)) structure += "s:" + stem + '\n';
    if (m_loaded)
        for (const std::string& stem : m_loaded->controlStems) structure += "c:" + stem + '\n';
    for (const ReturnBus& bus : current->returns) structure += "r:" + bus.id.text() + '\n';
    if (structure != m_structure) {
        m_structure = structure;
        rebuild(*current);
    }
    // Runs whether or not rows were remade: new rows are still blank, and old ones may show values
    // from before the edit.
    updateValues(*current);
}

void ReturnsEditor::loadStems(const ConvertJob& current)
{
    // A read for these same stems is already under way, so the refreshes that come meanwhile do
    // not queue another. A different list passes this test and takes over m_loading, which makes
    // the earlier read out of date.
    if (m_loading && *m_loading == current.stems) return;
    m_loading = current.stems;
    // The click and guide of a download are found among its files, and the default colours
    // read the track template: both on the file queue.
    QPointer<ReturnsEditor> self(this);
    auto read = m_services.defaultStemColors;
    // The worker gets its own copy of the job, so edits made during the read do not touch what it
    // is reading.
    const ConvertJob copy = current;
    selvy::startHandedOver(m_services.fileWork, [self, read, copy] {
        // The stems travel with the result as its label, to be compared with the list wanted when
        // it arrives. Without a lookup function the colours stay an empty map.
        Loaded loaded{copy.stems, copy.controlStems(), read ? read(ReturnsEdits::trackStemNames(copy)) : std::map<std::string, int64_t>{}};
        // Queued to the application object and not to the editor, which may no longer exist at
        // this point.
        QMetaObject::invokeMethod(QCoreApplication::instance(), selvy::HandedOver([self, loaded = std::move(loaded)] {
            // Drops a result no one waits for: the editor is gone, nothing is loading, or another
            // list has been asked for since. If Bass and Keys are being read when the song gains
            // Drums, the first result ends here and the second is used.
            if (!self || !self->m_loading || *self->m_loading != loaded.stems) return;
            self->m_loading.reset();
            // Stored before the call to refresh(), which compares these stems with the job's and
            // would otherwise start the same read over again.
            self->m_loaded = loaded;
            // The emptied text no longer matches the song's rows, so refresh() remakes them with
            // the new control stems.
            self->m_structure.clear();
            self->refresh();
        }), Qt::QueuedConnection);
    });
}

void ReturnsEditor::rebuild(const ConvertJob& current)
{
    // Both refer to the rows about to go, so they are emptied first; the new rows fill them again
    // as they are made.
    m_updaters.clear();
    m_frameRows.clear();
    // The old rows leave the tree now and are deleted later: the button that asked for this
    // (a return's remove button) is still in its click.
    if (QWidget* old = m_stemScroll->takeWidget()) retire(old);
    // A widget holds one layout at a time, so the old one must be deleted before the new column is
    // installed. That leaves its widgets in place, which is why the next loop retires them
    // separately.
    delete m_returnColumn->layout();
    // Direct children are enough, as everything deeper goes along with its row.
    for (QWidget* child : m_returnColumn->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) retire(child);

    m_stemColumn = new QWidget;
    m_stemColumn->setObjectName("stemsColumn");
    auto* stems = new QVBoxLayout(m_stemColumn);
    stems->setContentsMargins(48, 36, 0, 36);
    stems->setSpacing(28);
    // Together with the stretch after the last row, this centres the rows when they are shorter
    // than the view. The returns column does the same, so both sit around the middle.
    stems->addStretch(1);
    for (const std::string& stem : ReturnsEdits::trackStemNames(current)) stems->addWidget(stemRow(stem), 0, Qt::AlignLeft);
    // The block appears once a read has found control stems; a song without any gets neither the
    // heading nor the divider.
    if (m_loaded && !m_loaded->controlStems.empty()) {
        auto* block = new QWidget;
        block->setObjectName("clickAndGuide");
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 4, 0, 0);
        blockColumn->setSpacing(10);
        QFrame* line = ViewParts::divider();
        line->setFixedWidth(360);
        blockColumn->addWidget(line);
        auto* title = ViewParts::label("Click and guide", TextStyle::subheadline, Tone::primary);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        blockColumn->addWidget(title);
        auto* about = ViewParts::label("The song's own click and guide files, on the top of its group, black unless you pick a color. "
                                       "Uncheck one to leave it out.",
                                       TextStyle::caption, Tone::secondary);
        about->setWordWrap(true);
        about->setFixedWidth(420);
        blockColumn->addWidget(about);
        for (const std::string& stem : m_loaded->controlStems) blockColumn->addWidget(controlRow(stem), 0, Qt::AlignLeft);
        stems->addWidget(block, 0, Qt::AlignLeft);
    }
    stems->addStretch(1);
    m_stemScroll->setWidget(m_stemColumn);

    auto* returns = new QVBoxLayout(m_returnColumn);
    returns->setContentsMargins(0, 0, 48, 0);
    returns->setSpacing(28);
    returns->addStretch(1);
    for (const ReturnBus& bus : current.returns) returns->addWidget(returnRow(bus), 0, Qt::AlignRight);
    auto* add = new QToolButton;
    add->setObjectName("addReturn");
    add->setText("Add Return");
    add->setAccessibleName("Add Return");
    add->setIcon(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(palette())));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(add, &QToolButton::clicked, this, [this] { edit([](ConvertJob& job) { ReturnsEdits::addReturn(job); }); });
    auto* addHolder = new QWidget;
    auto* addRow = ViewParts::row(addHolder, 0);
    addRow->setContentsMargins(0, 4, 0, 0);
    addRow->addWidget(add);
    returns->addWidget(addHolder, 0, Qt::AlignRight);
    returns->addStretch(1);

    // Siblings are drawn in stacking order, so the overlay goes back on top to keep the curves
    // over both columns.
    m_overlay->raise();
    // New rows get their places when the layouts run in the event loop. Measuring now would give
    // positions from before that.
    QTimer::singleShot(0, this, &ReturnsEditor::refreshFrames);
}

// All updaters get the same copy of the job. The frames are measured afterwards because a new
// return name can widen the pickers, and because a new route changes the curves even when no row
// moves.
void ReturnsEditor::updateValues(const ConvertJob& current)
{
    for (const auto& update : m_updaters) update(current);
    refreshFrames();
}

// Stores the row under the key its frame will carry in routeLines() and sends its events through
// eventFilter(). Control rows are not registered, so no curve is tied to them.
void ReturnsEditor::watch(QWidget* row, const std::string& key)
{
    m_frameRows[key] = row;
    row->installEventFilter(this);
}

bool ReturnsEditor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        // No layout manages the overlay, so it is fitted to the canvas here whenever the canvas
        // changes.
        if (watched == m_canvas) m_overlay->setGeometry(m_canvas->rect());
        // The filter runs before the watched widget has handled the event, and its neighbours may
        // still move, so measuring waits for the next turn of the event loop.
        QTimer::singleShot(0, this, &ReturnsEditor::refreshFrames);
        break;
    default: break;
    }
    // Events are only observed; all of them go on to the base class and then to the widget.
    return QWidget::eventFilter(watched, event);
}

// Works out where each row lies on the canvas and has the curves drawn from that. Hidden rows get
// no frame; when they are shown, the Show event leads back here. A row merely scrolled out of view
// still counts as visible: at 36 from the top and scrolled by 100, it gets a top of -64 if the
// scroll area starts at the canvas's top.
void ReturnsEditor::refreshFrames()
{
    std::map<std::string, QRectF> frames;
    for (const auto& [key, row] : m_frameRows)
        if (row->isVisible()) frames[key] = QRectF(QRect(row->mapTo(m_canvas, QPoint(0, 0)), row->size()));
    m_frames = std::move(frames);
    if (const std::optional<ConvertJob> current = job()) m_overlay->setLines(ReturnsEdits::routeLines(*current, m_frames));
}

// Makes the widgets and handlers for one stem and registers an updater for the values. The row has
// no colour, mute or return of its own until refresh() runs the updaters after the rebuild.
QWidget* ReturnsEditor::stemRow(const std::string& stem)
{
    auto* row = new QWidget;
    row->setObjectName(qs("stemRow:" + stem));
    auto* layout = ViewParts::row(row, 8);
    const QString name = qs(stem);

    QToolButton* mute = muteButton();
    mute->setObjectName("mute");
    connect(mute, &QToolButton::clicked, this, [this, stem, mute] {
        // Hands over the state the button last showed, so the toggle starts from what the user saw
        // when clicking.
        const bool shown = mute->property("muted").toBool();
        edit([&](ConvertJob& job) { ReturnsEdits::toggleStemMute(job, stem, shown); });
    });
    layout->addWidget(mute);

    auto* swatch = new AbletonSwatchButton;
    swatch->setObjectName("color");
    swatch->setAccessibleName("Color of " + name);
    swatch->setToolTip("Track color in Ableton. Click to pick another.");
    connect(swatch, &AbletonSwatchButton::hexChanged, this, [this, stem](const QString& hex) {
        edit([&](ConvertJob& job) { ReturnsEdits::setStemColor(job, stem, hex.toStdString()); });
    });
    layout->addWidget(swatch);

    QLabel* label = stemName(stem);
    layout->addWidget(label);

    auto* rename = new QLineEdit;
    rename->setObjectName("trackName");
    rename->setPlaceholderText(name);
    rename->setAccessibleName("Track name of " + name);
    rename->setFixedWidth(150);
    rename->setToolTip("The track's name in Ableton. Blank keeps " + name + ".");
    selvy::ui::onFieldText(rename, this, [this, stem](const QString& text) {
        edit([&](ConvertJob& job) { ReturnsEdits::setTrackRename(job, stem, text.toStdString()); });
    });
    layout->addWidget(rename);

    auto* target = new selvy::ui::MenuButton;
    target->setObjectName("stemReturn");
    target->setAccessibleName("Return of " + name);
    target->setToolTip("The return this track sends to");
    target->setPopupMode(QToolButton::InstantPopup);
    target->setMenu(new QMenu(target));
    layout->addWidget(target);
    auto* dot = new Dot;
    layout->addWidget(dot);

    // The capture copies the widget pointers and also the stem text itself, although stem is a
    // reference parameter, so the updater does not depend on the caller's string. The job is
    // passed in anew on each run.
    m_updaters.push_back([=, this](const ConvertJob& job) {
        const bool muted = ReturnsEdits::stemMuted(job, stem);
        showMute(mute, muted, name);
        ViewParts::setTone(label, muted ? Tone::secondary : Tone::primary);
        // Used until the worker's colours arrive; the row then gets its colour without any
        // defaults to draw on.
        const std::map<std::string, int64_t> none;
        showHex(swatch, ReturnsEdits::paletteHex(ReturnsEdits::stemColorIndex(job, stem, m_loaded ? m_loaded->colors : none)));
        // The field's present text goes in too, so the helper sees what is being typed besides
        // what the job stores.
        showText(rename, ReturnsEdits::shownTrackRename(job, stem, rename->text().toStdString()));
        const std::string returnName = ReturnsEdits::stemReturnName(job, stem);
        target->setText(qs(returnName));
        // Every track's picker as wide as the longest return name, so the pickers and the dots
        // after them stand in one column down the list.
        int widest = target->sizeHint().width();
        for (const ReturnBus& bus : job.returns) {
            target->setText(qs(bus.name));
            widest = std::max(widest, target->sizeHint().width());
        }
        target->setText(qs(returnName));
        target->setFixedWidth(widest);
        const std::optional<size_t> index = ReturnsEdits::returnIndex(job, returnName);
        // Takes the colour from the return's position, as the dot in the return's own row does, so
        // the two match. A name that fits no return falls back to position 0, the first return's
        // colour.
        dot->setColor(rgb(ReturnsEdits::stemPaletteColor(index ? static_cast<int64_t>(*index) : 0)));
        QMenu* menu = target->menu();
        menu->clear();
        for (size_t i = 0; i < job.returns.size(); ++i) {
            QAction* action = menu->addAction(qs(job.returns[i].name));
            // An empty index equals no position, so nothing is ticked when the name fits no
            // return.
            if (index == i) action->setIcon(selvy::ui::Symbols::icon("checkmark", selvy::ui::Theme::primary(palette())));
            // Stems are routed by return name, not by id. The name is copied because the action
            // outlives the job copy this run was given.
            const std::string busName = job.returns[i].name;
            connect(action, &QAction::triggered, this, [this, stem, busName] {
                edit([&](ConvertJob& edited) { ReturnsEdits::setStemReturn(edited, stem, busName); });
            });
        }
    });
    watch(row, ReturnsEdits::stemFrameKey(stem));
    return row;
}

// Makes the row for a click or guide file. In place of the rename field and return picker it has a
// box to keep or drop the file and a label naming the output.
QWidget* ReturnsEditor::controlRow(const std::string& stem)
{
    auto* row = new QWidget;
    row->setObjectName(qs("controlRow:" + stem));
    auto* layout = ViewParts::row(row, 8);
    const QString name = qs(stem);
    // Dims the whole row at once, and the row owns the effect once it is set.
    auto* fade = new QGraphicsOpacityEffect(row);
    row->setGraphicsEffect(fade);

    auto* kept = new QCheckBox;
    kept->setObjectName("kept");
    kept->setAccessibleName("Keep " + name);
    // A click, a key or a screen reader's Toggle (which flips the box and sends no click).
    connect(kept, &QCheckBox::toggled, this, [this, stem](bool checked) {
        edit([&](ConvertJob& job) { ReturnsEdits::setControlStemKept(job, stem, checked); });
    });
    layout->addWidget(kept);

    QToolButton* mute = muteButton();
    mute->setObjectName("mute");
    connect(mute, &QToolButton::clicked, this, [this, stem, mute] {
        // The state shown here also depends on the track settings, which the edit does not
        // receive, so the shown value has to be passed along.
        const bool shown = mute->property("muted").toBool();
        edit([&](ConvertJob& job) { ReturnsEdits::toggleControlStemMute(job, stem, shown); });
    });
    layout->addWidget(mute);

    auto* swatch = new AbletonSwatchButton;
    swatch->setObjectName("color");
    swatch->setAccessibleName("Color of " + name);
    swatch->setToolTip("Track color in Ableton, black unless you pick another");
    connect(swatch, &AbletonSwatchButton::hexChanged, this, [this, stem](const QString& hex) {
        edit([&](ConvertJob& job) { ReturnsEdits::setStemColor(job, stem, hex.toStdString()); });
    });
    layout->addWidget(swatch);

    QLabel* label = stemName(stem);
    layout->addWidget(label);
    QLabel* output = ViewParts::label({}, TextStyle::caption, Tone::secondary);
    output->setObjectName("output");
    layout->addWidget(output);

    // Decided once from the stem's name; whatever is not a click is labelled and routed as guide.
    const bool click = ReturnsEdits::isClickStem(stem);
    m_updaters.push_back([=, this](const ConvertJob& job) {
        const SettingsService& settings = m_services.settings;
        const ControlTrackSettings& tracks = settings.controlTracks();
        const bool isKept = ReturnsEdits::controlStemKept(job, stem);
        const bool muted = ReturnsEdits::controlStemMuted(job, stem, {tracks.trkClick(), tracks.trkGuide()});
        {
            // The toggled signal stores the choice. Setting the box with signals on would start
            // another edit in the middle of a refresh.
            const QSignalBlocker quiet(kept);
            kept->setChecked(isKept);
        }
        kept->setToolTip(isKept ? "Kept in the session. Uncheck to leave it out." : "Left out. Check to keep it.");
        fade->setOpacity(isKept ? 1.0 : 0.6);
        showMute(mute, muted, name);
        // A file left out of the session has nothing to mute, so the button is off until it is
        // kept again. The colour can still be picked.
        mute->setEnabled(isKept);
        showHex(swatch, ReturnsEdits::paletteHex(ReturnsEdits::controlStemColorIndex(job, stem)));
        ViewParts::setTone(label, !isKept || muted ? Tone::secondary : Tone::primary);
        output->setText(qs(std::string(click ? "Click" : "Guide") + " output, " +
                           (click ? settings.clickOutput() : settings.guideOutput()).label()));
    });
    return row;
}

QWidget* ReturnsEditor::returnRow(const ReturnBus& bus)
{
    auto* row = new QWidget;
    row->setObjectName(qs("returnRow:" + bus.id.text()));
    auto* layout = ViewParts::row(row, 8);
    // The bus belongs to the job copy of this rebuild, which is gone when the handlers run; from
    // then on the id finds the return.
    const selvy::Uuid id = bus.id;

    auto* dot = new Dot;
    layout->addWidget(dot);
    auto* name = new QLineEdit;
    name->setObjectName("returnName");
    name->setPlaceholderText("Return name");
    name->setAccessibleName("Return name");
    name->setFixedWidth(130);
    selvy::ui::onFieldText(name, this, [this, id](const QString& text) {
        // The typing state is a member of the editor passed by pointer, so it can carry over from
        // one keystroke to the next and outlast a rebuild of the row.
        edit([&](ConvertJob& job) { ReturnsEdits::renameReturn(job, id, text.toStdString(), &m_returnTyping); });
    });
    layout->addWidget(name);

    auto* output = new QComboBox;
    output->setObjectName("returnOutput");
    output->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Sent for a user's choice and not for the updater's setCurrentIndex(). The output is read
    // from the item data, because the label is worded for this return and is not a plain output
    // name.
    connect(output, &QComboBox::activated, this, [this, id, output](int index) {
        const Output chosen = Output::fromCode(output->itemData(index).toLongLong());
        edit([&](ConvertJob& job) { ReturnsEdits::setReturnOutput(job, id, chosen); });
    });
    layout->addWidget(output);

    auto* remove = new QToolButton;
    remove->setObjectName("removeReturn");
    remove->setAutoRaise(true);
    remove->setIcon(selvy::ui::Symbols::icon("xmark.circle.fill", selvy::ui::Theme::tertiary(palette())));
    connect(remove, &QToolButton::clicked, this, [this, id] { edit([&](ConvertJob& job) { ReturnsEdits::removeReturn(job, id); }); });
    layout->addWidget(remove);

    m_updaters.push_back([=](const ConvertJob& job) {
        // The position sets the dot's colour: the second return has position 1 and gets the
        // palette colour for 1. Removing the first return moves it to 0 and its colour changes
        // with it. An id that is not found leaves 0.
        size_t position = 0;
        for (size_t i = 0; i < job.returns.size(); ++i)
            if (job.returns[i].id == id) position = i;
        dot->setColor(rgb(ReturnsEdits::stemPaletteColor(static_cast<int64_t>(position))));
        const std::string busName = ReturnsEdits::returnName(job, id);
        showText(name, busName);
        output->setAccessibleName(qs("Output of " + busName));
        remove->setAccessibleName(qs("Remove return " + busName));
        // Hidden when a single return is left, so the song's last one cannot be removed from here.
        remove->setVisible(job.returns.size() >= 2);
        const Output current = ReturnsEdits::returnOutput(job, id);
        const std::vector<Output> choices = OutputChoices::hardwareChoicesIncluding(current);
        // The entries are made again on each run because their labels depend on the job. Signals
        // are held back while the list is empty and being refilled.
        QSignalBlocker blocker(output);
        output->clear();
        for (const Output& choice : choices)
            output->addItem(qs(ReturnsEdits::returnOutputLabel(job, id, choice)), QVariant::fromValue<qlonglong>(choice.code()));
        // Looks for the current output's code, which has an entry because the choices were built
        // to include that output.
        output->setCurrentIndex(output->findData(QVariant::fromValue<qlonglong>(current.code())));
    });
    watch(row, ReturnsEdits::returnFrameKey(id));
    return row;
}

}  // namespace kestrova
