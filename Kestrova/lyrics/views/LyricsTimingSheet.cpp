/*
 * Shows a lane's lyric lines beside a transport, so they can be marked while the song plays and
 * then nudged, cleared or copied from a matching section. The controller owns the timing, the
 * player and the click. User actions call it, and its signals bring the widgets back into step, so
 * the sheet itself keeps little more than the drag in progress and the last row scrolled to. Rows
 * are painted from live controller data through a list model, and one geometry helper places their
 * parts for both painting and hover help. The header and transport are built before the first
 * refresh, which writes to their widgets.
 */
#include "lyrics/views/LyricsTimingSheet.h"

#include "SelvyUI/MenuButton.h"
#include "SelvyUI/ResizableSheet.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/TitleRow.h"
#include "SelvyUI/SmallText.h"
#include "common/views/ViewParts.h"
#include "lyrics/LyricsTimingController.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

// Pixel heights shared by the size hint, the painting and the mouse handling. Changing one moves
// the drawn parts and the click areas together.
constexpr int lineHeight = 24;
constexpr int headerHeight = 20;
constexpr int headerSpace = 8;
// One slider step is a millisecond: 12.5 s sits at 12500. Seeking divides by this and display
// multiplies by it, so both directions must use the same constant.
constexpr int sliderSteps = 1000;  // per second

const char* const markHelp = "Drag to nudge. Click to move the playhead here.";
const char* const copyHelp = "Copy another matching section's timing onto this one";
const char* const pickupHelp = "Pickup, starts before its section, so its clip gets AbleSet's [>] marker";
const char* const copyMenuText = "Copy timing from\u2026 \u25BE";
const char* const pickupBadge = "[>]";
const char* const emptyNote = "This track has no lyric lines yet. Type lyrics under the section banners first.";

// Starts one past `Qt::UserRole` because the model answers that role itself, with whether the
// row's header offers the copy menu.
enum Role { startsBlockRole = Qt::UserRole + 1, markTextRole, markedRole, blankRole, pickupRole, currentRole, playingRole, sectionRole };

}  // namespace

/// The rows as a list model: one item per row, its header, mark and highlight read from the
/// controller when painted, so nothing is built for rows that never scroll into view.
class LyricsTimingRows : public QAbstractListModel {
public:
    // Keeps a reference, not a copy: what the rows show is read from the controller at the moment
    // the view asks.
    explicit LyricsTimingRows(LyricsTimingController& controller, QObject* parent) : QAbstractListModel(parent), m_controller(controller) {}

    // Counts the controller's rows live, so it can differ from `m_count` between a change and the
    // next `refresh()`. A valid parent gives 0 because this is a flat list and rows have no
    // children.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_controller.timing().rows().size());
    }

    // True when the row opens a new section block and so carries a header. Two neighbouring blocks
    // with the same section name still get a header each, since the block value is compared and
    // not the name.
    bool startsBlock(int row) const
    {
        const auto& rows = m_controller.timing().rows();
        // Row 0 is answered first, which keeps `row - 1` from going below zero. With block values
        // 0, 0, 1 the headers fall on rows 0 and 2. A row past the end gives false.
        return row == 0 || (row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(row)].block != rows[static_cast<std::size_t>(row - 1)].block);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto& timing = m_controller.timing();
        const int row = index.row();
        // The view may still ask for a row that the controller has already dropped, until
        // `refresh()` announces the new count. Such a row yields an empty value and is never used
        // as an index.
        if (!index.isValid() || row >= static_cast<int>(timing.rows().size())) return {};
        const auto& line = timing.rows()[static_cast<std::size_t>(row)];
        const std::optional<double> mark = timing.mark(row);
        switch (role) {
        case Qt::DisplayRole: return line.isBlank ? QString("clear, nothing on screen") : QString::fromStdString(line.text);
        // A screen reader gets the line and its timing in one phrase, because the mark is painted
        // inside the row and is no widget of its own. A blank line reads "Blank" here, shorter
        // than its painted label.
        case Qt::AccessibleTextRole: {
            const QString markText = mark ? "bar " + QString::fromStdString(timing.barLabel(*mark)) : QString("unmarked");
            return (line.isBlank ? QString("Blank") : QString::fromStdString(line.text)) + ", " + markText;
        }
        case startsBlockRole: return startsBlock(row);
        // The copy sources are looked up only for rows that start a block; the other rows have no
        // header to put the label on.
        case Qt::UserRole: return startsBlock(row) && !timing.copySources(row).empty();
        case markTextRole: return mark ? QString::fromStdString(timing.barLabel(*mark)) : QString("\u2014");
        case markedRole: return mark.has_value();
        case blankRole: return line.isBlank;
        // A blank line never counts as a pickup, whatever the timing says about its row, so it
        // shows no badge.
        case pickupRole: return !line.isBlank && timing.isPickup(row);
        case currentRole: return timing.current() == row;
        case playingRole: return m_controller.playingLine() == row;
        case sectionRole: return QString::fromStdString(line.section);
        default: return {};
        }
    }

    /// Rows may have come or gone: a reset; else every row repaints.
    void refresh()
    {
        // Compares the live count with the one last announced. `m_count` starts at -1, so the
        // first call is a reset even for a track without rows. A reset also drops the view's
        // current index, which is why callers refresh first and scroll afterwards.
        const int count = rowCount();
        if (count != m_count) {
            beginResetModel();
            m_count = count;
            endResetModel();
        } else if (count > 0) {
            // One range from the first to the last row repaints what is visible. The `count > 0`
            // test above keeps the range from ending at row -1.
            emit dataChanged(index(0), index(count - 1));
        }
    }

    // Repaints a single row, enough while a mark is being dragged. A row outside the current range
    // is ignored.
    void refreshRow(int row)
    {
        if (row >= 0 && row < rowCount()) emit dataChanged(index(row), index(row));
    }

private:
    LyricsTimingController& m_controller;
    int m_count = -1;
};

namespace {

// Used both to measure the section name and to paint it. The copy label is placed by that
// measurement, so the two would drift apart if they used different fonts.
QFont headerFont()
{
    QFont font = selvy::ui::Theme::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The style hint lets Qt fall back to another fixed-pitch font where no family of that name is
// installed.
QFont markFont()
{
    QFont mono = selvy::ui::Theme::font(TextStyle::caption);
    mono.setFamily("monospace");
    mono.setStyleHint(QFont::Monospace);
    return mono;
}

// The bold form of the mark font, also used for measuring: the badge's width decides where the
// line's text begins.
QFont badgeFont()
{
    QFont badge = markFont();
    badge.setBold(true);
    return badge;
}

/// Where a row's parts are drawn in the list's viewport: the painting and the hover help read
/// the same places.
struct RowPlaces {
    QRect head;      ///< the section header; empty when no block starts at the row
    QRect copyMenu;  ///< the "Copy timing from…" label; empty when the header shows none
    QRect line;      ///< the row's line under its header
    QRect cell;      ///< the mark cell
    QRect badge;     ///< the pickup badge; empty when the row is no pickup
    int textLeft = 0;

    // Height taken above the line by a section header, 0 when the row starts no block. Row 0 gives
    // 20 + 2 = 22; a later block adds the 8 of space that sets it off from the row above, giving
    // 30. The size hint and the mouse press both rely on this value.
    static int headerPart(const QModelIndex& index)
    {
        if (!index.data(startsBlockRole).toBool()) return 0;
        return (index.row() == 0 ? 0 : headerSpace) + headerHeight + 2;
    }

    // Works from the item's rectangle and the model's roles alone, so the same rectangle gives the
    // same places when painting and when hovering. Parts that are absent stay default rectangles,
    // which are empty and contain no point.
    RowPlaces(const QRect& itemRect, const QModelIndex& index)
    {
        const QRect rect = itemRect.adjusted(8, 0, -8, 0);
        const int part = headerPart(index);
        if (part > 0) {
            // Measures back from the bottom of the header part, so the extra space stays above the
            // text: with a part of 30 the header begins 8 below the row's top, with 22 it begins
            // at the top itself.
            head = QRect(rect.left(), rect.top() + part - headerHeight - 2, rect.width(), headerHeight);
            if (index.data(Qt::UserRole).toBool()) {
                // The name is measured in upper case because it is painted that way; measuring it
                // as stored would put the label in the wrong place. A name 70 wide puts the label
                // 78 from the header's left edge.
                const int left = head.left() + QFontMetrics(headerFont()).horizontalAdvance(index.data(sectionRole).toString().toUpper()) + 8;
                const int width = QFontMetrics(selvy::ui::Theme::font(TextStyle::caption2)).horizontalAdvance(copyMenuText);
                // The width stops at 160 so that a wide font cannot stretch the label's hover area
                // further.
                copyMenu = QRect(left, head.top(), std::min(width, 160), head.height());
            }
        }
        line = QRect(rect.left(), rect.top() + part + 1, rect.width(), lineHeight);
        // Measured from the item's own left edge and not from the inset `rect`, because the drag
        // code finds the cell as the row's left plus `markCellLeft`. The two must agree, or a
        // press on the painted cell would not count as one.
        cell = QRect(itemRect.left() + LyricsTimingSheet::markCellLeft, line.top() + 3, LyricsTimingSheet::markCellWidth, lineHeight - 6);
        // `QRect::right()` is the last pixel inside the rectangle, so adding 9 leaves a gap of 8.
        textLeft = cell.right() + 9;
        if (!index.data(blankRole).toBool() && index.data(pickupRole).toBool()) {
            badge = QRect(textLeft, line.top(), QFontMetrics(badgeFont()).horizontalAdvance(pickupBadge), lineHeight);
            // The line's text moves right to make room for the badge, with the same gap of 8 after
            // it.
            textLeft = badge.right() + 1 + 8;
        }
    }
};

/// Paints a row: the section header where a block starts, the highlight, the mark cell, the
/// blank label or the pickup badge and the line's text.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int headerPart(const QModelIndex& index) { return RowPlaces::headerPart(index); }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Gives 26 for a plain row, 48 for row 0 with its header and 56 for a later block start.
        // The width is only nominal; the painting uses the rectangle it is handed.
        return {200, headerPart(index) + lineHeight + 2};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = option.palette;
        // `option.rect` is the rectangle that `visualRect()` reports for the row, which is what
        // lets the hover help find these same places.
        const RowPlaces places(option.rect, index);
        if (!places.head.isEmpty()) {
            painter->setFont(headerFont());
            painter->setPen(selvy::ui::Theme::secondary(palette));
            painter->drawText(places.head, Qt::AlignLeft | Qt::AlignVCenter, index.data(sectionRole).toString().toUpper());
            if (!places.copyMenu.isEmpty()) {
                painter->setFont(selvy::ui::Theme::font(TextStyle::caption2));
                // The tints as text are made readable on the list's colour.
                painter->setPen(selvy::ui::Theme::readable(selvy::ui::Theme::accent(), palette.color(QPalette::Base)));
                painter->drawText(places.copyMenu, Qt::AlignLeft | Qt::AlignVCenter, copyMenuText);
            }
        }
        const QRect& line = places.line;
        QColor highlight;
        // The playing line wins over the current one: a row that is both is painted green. A row
        // that is neither leaves the colour invalid, and no highlight is drawn.
        if (index.data(playingRole).toBool()) {
            highlight = selvy::ui::Theme::green();
            highlight.setAlphaF(0.22f);
        } else if (index.data(currentRole).toBool()) {
            highlight = selvy::ui::Theme::accent();
            highlight.setAlphaF(0.15f);
        }
        if (highlight.isValid()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(highlight);
            painter->drawRoundedRect(line, 5, 5);
        }
        const bool marked = index.data(markedRole).toBool();
        QColor cellFill = marked ? selvy::ui::Theme::accent() : selvy::ui::Theme::secondary(palette);
        // Marked cells are tinted more strongly than unmarked ones. Both tints stay translucent,
        // so the row's highlight shows through, and the ink below has to be chosen for the blended
        // colour.
        cellFill.setAlphaF(marked ? 0.25f : 0.12f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(cellFill);
        painter->drawRoundedRect(places.cell, 4, 4);
        painter->setFont(markFont());
        // The time is small text on the cell, itself on the row's highlight: its ink reads on
        // the two laid over the list.
        QColor cell = palette.color(QPalette::Base);
        // Blended in painting order, highlight first and then the cell's tint. The reverse order
        // would give a colour that is not on screen, and the contrast would be worked out against
        // it.
        if (highlight.isValid()) cell = selvy::ui::Theme::over(highlight, cell);
        cell = selvy::ui::Theme::over(cellFill, cell);
        const QColor cellInk = marked ? selvy::ui::Theme::primary(palette) : selvy::ui::Theme::secondary(palette);
        painter->setPen(selvy::ui::Theme::readableAt(cellInk, cell, selvy::ui::Theme::smallTextRatio));
        painter->drawText(places.cell, Qt::AlignCenter, index.data(markTextRole).toString());

        const int x = places.textLeft;
        if (index.data(blankRole).toBool()) {
            const QRect textArea(x, line.top(), line.right() - 6 - x, lineHeight);
            QFont italic = selvy::ui::Theme::font(TextStyle::caption);
            italic.setItalic(true);
            const QColor ink = selvy::ui::Theme::secondary(palette);
            // The 12-pixel symbol is centred in the 24-pixel line, 6 from its top. The label then
            // starts 16 to the right, which leaves 4 between them.
            painter->drawPixmap(x, line.top() + (lineHeight - 12) / 2, selvy::ui::Symbols::pixmap("stop.circle", ink, 12));
            painter->setFont(italic);
            painter->setPen(ink);
            painter->drawText(textArea.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        } else {
            if (!places.badge.isEmpty()) {
                painter->setFont(badgeFont());
                painter->setPen(selvy::ui::Theme::readable(selvy::ui::Theme::orange(), palette.color(QPalette::Base)));
                painter->drawText(places.badge, Qt::AlignLeft | Qt::AlignVCenter, pickupBadge);
            }
            const QFont body = selvy::ui::Theme::font(TextStyle::body);
            painter->setFont(body);
            painter->setPen(selvy::ui::Theme::primary(palette));
            const QRect textRect(x, line.top(), line.right() - 6 - x, lineHeight);
            // Elided to the space left after the cell and any badge, so a long line ends in an
            // ellipsis and does not run under the edge.
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(body).elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
        }
        if (option.state & QStyle::State_HasFocus) {
            QPen pen(selvy::ui::Theme::accent());
            pen.setWidth(1);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // A one-pixel outline reaches past the right and bottom of the rectangle it is given;
            // taking one off each keeps the focus ring inside the line.
            painter->drawRoundedRect(line.adjusted(0, 0, -1, -1), 5, 5);
        }
        painter->restore();
    }
};

// A null symbol leaves the button without an icon and empty help leaves it without a tooltip. The
// accessible name is the text as given, so a caller whose text holds "&&" has to set a spoken name
// afterwards.
QPushButton* pushButton(const QString& text, const char* symbol, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (symbol) button->setIcon(selvy::ui::Symbols::icon(symbol, selvy::ui::Theme::primary(button->palette()), 14));
    button->setAccessibleName(text);
    if (!help.isEmpty()) button->setToolTip(help);
    return button;
}

}  // namespace

LyricsTimingSheet::LyricsTimingSheet(std::unique_ptr<LyricsTimingController> controller, selvy::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    setObjectName("lyricsTimingSheet");
    setWindowTitle("Time Lyrics");
    setMinimumSize(560, 460);
    resize(680, 640);
    selvy::ui::resizableSheet(this, "lyricsTiming", QSize(560, 460), defaults);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // `header()` and `transport()` create the controls that `refresh()` fills in, so both must run
    // before the first refresh at the end of this constructor.
    column->addWidget(header());
    m_problems = ViewParts::label({}, TextStyle::caption, Tone::orange);
    m_problems->setObjectName("problems");
    m_problems->setWordWrap(true);
    m_problems->setContentsMargins(10, 0, 10, 8);
    m_problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_problems);
    column->addWidget(ViewParts::divider());
    column->addWidget(transport());
    column->addWidget(ViewParts::divider());

    m_rows = new LyricsTimingRows(*m_controller, this);
    m_list = new QListView;
    m_list->setObjectName("timingRows");
    m_list->setAccessibleName("Lyric lines");
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows with a section header are taller than the others. With uniform sizes the view would
    // measure one row and use its height throughout.
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->setSpacing(1);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Two filters with separate jobs: mouse and tooltip events arrive at the viewport, key presses
    // at the list itself. `eventFilter()` tells them apart by the watched object.
    m_list->viewport()->installEventFilter(this);
    m_list->viewport()->setMouseTracking(true);
    m_list->installEventFilter(this);
    column->addWidget(m_list, 1);
    m_emptyNote = ViewParts::label(emptyNote, TextStyle::body, Tone::secondary);
    m_emptyNote->setObjectName("emptyNote");
    m_emptyNote->setWordWrap(true);
    m_emptyNote->setContentsMargins(16, 16, 16, 16);
    m_emptyNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_emptyNote, 1);

    // The position is in viewport coordinates, so it is the viewport that maps it to the screen. A
    // right click below the last row finds no index and opens nothing.
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid()) showRowMenu(index.row(), m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid()) m_controller->selectRow(index.row());
    });
    // Connected before `load()`, so that changes it announces reach the sheet. Timing and click
    // changes refresh everything, while the player's own signal updates only the transport and
    // leaves the rows alone.
    connect(m_controller.get(), &LyricsTimingController::changed, this, &LyricsTimingSheet::refresh);
    connect(&m_controller->click(), &LyricsTimingClick::changed, this, &LyricsTimingSheet::refresh);
    connect(m_controller.get(), &LyricsTimingController::playingLineChanged, this, &LyricsTimingSheet::followPlayingLine);
    connect(&m_controller->player(), &preview::StemMixPlayer::changed, this, &LyricsTimingSheet::playerChanged);
    // The lines hold the keys from the start, so Return marks the current line at once.
    m_list->setFocus();
    // The explicit refresh gives the widgets their first state even if loading has announced
    // nothing yet.
    m_controller->load();
    refresh();
}

LyricsTimingSheet::~LyricsTimingSheet() = default;

QWidget* LyricsTimingSheet::header()
{
    // The title and the controls share a row while both fit; on a narrow sheet the controls
    // move under the title rather than cutting it.
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = ViewParts::label({}, TextStyle::headline, Tone::primary);
    m_title->setObjectName("title");

    m_clearAll = pushButton("Clear all", nullptr, "Remove every mark and every blank line of this track", bar);
    m_clearAll->setObjectName("clearAll");
    connect(m_clearAll, &QPushButton::clicked, this, &LyricsTimingSheet::askClearAll);
    row->addWidget(m_clearAll);

    m_copyFromLane = new selvy::ui::MenuButton(bar);
    m_copyFromLane->setObjectName("copyFromLane");
    m_copyFromLane->setText("Copy timing from");
    m_copyFromLane->setAccessibleName("Copy timing from");
    m_copyFromLane->setIcon(selvy::ui::Symbols::icon("clock.arrow.2.circlepath", selvy::ui::Theme::primary(palette()), 14));
    m_copyFromLane->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyFromLane->setAutoRaise(true);
    m_copyFromLane->setPopupMode(QToolButton::InstantPopup);
    m_copyFromLane->setMenu(new QMenu(m_copyFromLane));
    // The menu is filled each time it opens, so it lists the lanes that can be copied from at that
    // moment. Each action captures its lane number by value, since the loop variable is gone when
    // the action runs.
    connect(m_copyFromLane->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = m_copyFromLane->menu();
        menu->clear();
        for (int lane : m_controller->lanes().copySources())
            menu->addAction(QString::fromStdString(m_controller->lanes().laneTitle(lane)), this, [this, lane] { m_controller->copyTimingFromLane(lane); });
    });
    row->addWidget(m_copyFromLane);

    m_tapOffset = new QSpinBox(bar);
    m_tapOffset->setObjectName("tapOffset");
    m_tapOffset->setRange(-300, 300);
    m_tapOffset->setSingleStep(10);
    m_tapOffset->setPrefix("Tap offset ");
    m_tapOffset->setSuffix(" ms");
    m_tapOffset->setAccessibleName("Tap offset");
    m_tapOffset->setToolTip("Marks landing late? Raise this and every Mark is stamped that much earlier than the tap. The output device's own "
                            "latency is already taken off.");
    // The value goes in before the signal is connected, so filling the box does not send the
    // offset back to the controller as a change.
    m_tapOffset->setValue(m_controller->tapOffsetMs());
    connect(m_tapOffset, &QSpinBox::valueChanged, this, [this](int value) { m_controller->setTapOffsetMs(value); });
    row->addWidget(m_tapOffset);

    m_click = new QCheckBox("Click", bar);
    m_click->setObjectName("click");
    m_click->setAccessibleName("Click");
    m_click->setToolTip("Play the click with the stems: your Settings click sounds, this song's pad mutes, and its tempo and meter changes, "
                        "the way the built song will");
    connect(m_click, &QCheckBox::toggled, this, [this](bool on) { m_controller->click().setOn(on); });
    row->addWidget(m_click);

    m_rendering = new QProgressBar(bar);
    m_rendering->setObjectName("clickRendering");
    m_rendering->setAccessibleName("Rendering the click");
    // An empty range makes the bar a busy indicator; it shows that rendering is under way without
    // a percentage.
    m_rendering->setRange(0, 0);
    m_rendering->setTextVisible(false);
    m_rendering->setFixedSize(40, 8);
    row->addWidget(m_rendering);

    m_done = pushButton("Done", nullptr, {}, bar);
    m_done->setObjectName("done");
    // Done and Escape both go through `close()`, so the finishing work in `closeEvent()` runs for
    // either.
    connect(m_done, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    row->addWidget(m_done);
    auto* header = new selvy::ui::TitleRow(m_title, bar);
    header->setObjectName("header");
    return header;
}

QWidget* LyricsTimingSheet::transport()
{
    auto* bar = new QWidget;
    bar->setObjectName("transport");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(12);

    m_play = new QToolButton(bar);
    m_play->setObjectName("play");
    m_play->setFixedWidth(30);
    connect(m_play, &QToolButton::clicked, this, [this] { m_controller->togglePlay(); });
    row->addWidget(m_play);

    m_restart = new QToolButton(bar);
    m_restart->setObjectName("restart");
    m_restart->setAccessibleName("Back to start");
    m_restart->setToolTip("Back to start");
    m_restart->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    connect(m_restart, &QToolButton::clicked, this, [this] { m_controller->restart(); });
    row->addWidget(m_restart);

    m_readout = ViewParts::label({}, TextStyle::callout, Tone::secondary);
    m_readout->setObjectName("readout");
    // Fixed-pitch digits keep the readout from shifting sideways as the time runs.
    QFont mono = m_readout->font();
    mono.setFamily("monospace");
    mono.setStyleHint(QFont::Monospace);
    m_readout->setFont(mono);
    m_readout->setMinimumWidth(150);
    row->addWidget(m_readout);

    m_slider = new QSlider(Qt::Horizontal, bar);
    m_slider->setObjectName("position");
    m_slider->setAccessibleName("Position");
    // Seeks during the drag and not just on release, so playback follows the handle. Setting the
    // slider's value from code does not emit this signal, which lets `playerChanged()` move the
    // handle without causing a seek.
    connect(m_slider, &QSlider::sliderMoved, this,
            [this](int value) { m_controller->player().seek(static_cast<double>(value) / sliderSteps); });
    // Qt emits this after moving the slider's position but before its value, so `sliderPosition()`
    // holds the new place while `value()` would still give the old one.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Keyboard steps and page clicks seek too; a drag is handled by `sliderMoved`.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            m_controller->player().seek(static_cast<double>(m_slider->sliderPosition()) / sliderSteps);
    });
    row->addWidget(m_slider, 1);

    m_blank = pushButton("Blank", "stop.circle", "Clear the screen here: ends the current line, nothing shows until the next", bar);
    m_blank->setObjectName("blank");
    connect(m_blank, &QPushButton::clicked, this, [this] { m_controller->insertBlank(); });
    row->addWidget(m_blank);

    // "&&": a lone "&" would underline the next letter as a mnemonic.
    m_mark = pushButton("Mark && next", "mappin.and.ellipse", {}, bar);
    m_mark->setObjectName("markAndNext");
    m_mark->setAccessibleName("Mark and next");
    m_mark->setDefault(true);
    connect(m_mark, &QPushButton::clicked, this, [this] { m_controller->markAndNext(); });
    // Return and the keypad's Enter are separate keys in Qt, so each gets its own shortcut, active
    // wherever the focus is in the window.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcuts belong to the sheet and not to the button, so a disabled button does
            // not stop them; this test does.
            if (m_mark->isEnabled()) m_controller->markAndNext();
        });
    }
    row->addWidget(m_mark);
    return bar;
}

// Brings the whole sheet into line with the controller, then hands over to `playerChanged()` for
// the transport. It may run at any time and as often as signals arrive.
void LyricsTimingSheet::refresh()
{
    m_title->setText(QString::fromStdString(m_controller->lanes().title()));
    m_clearAll->setEnabled(m_controller->canClearAll());
    m_copyFromLane->setVisible(!m_controller->lanes().copySources().empty());
    // Written only when it differs. A write raises `valueChanged`, which passes the number back to
    // the controller.
    if (m_tapOffset->value() != m_controller->tapOffsetMs()) m_tapOffset->setValue(m_controller->tapOffsetMs());
    // The note needs a finished load as well as zero rows; until then the list stays up, so a
    // track that is still loading is not called empty.
    const bool empty = m_controller->loaded() && m_controller->timing().rows().empty();
    m_list->setVisible(!empty);
    m_emptyNote->setVisible(empty);
    // The model must announce its rows before anything scrolls: the index of a new row is of no
    // use to a view that does not know the row yet, and a reset would discard a current index set
    // earlier.
    m_rows->refresh();
    const int current = m_controller->timing().current();
    // Scrolls only when the current line has moved. Other changes also end up here, and without
    // this test each would pull the list back while the user is looking elsewhere.
    if (current != m_lastCurrent) {
        m_lastCurrent = current;
        scrollToCurrent();
    }
    playerChanged();
}

// Updates the problems, transport, click and slider without touching the rows. It runs on the
// player's own signal as well as at the end of `refresh()`.
void LyricsTimingSheet::playerChanged()
{
    const preview::StemMixPlayer& player = m_controller->player();
    const bool playable = m_controller->playableLength() > 0;
    const bool playing = player.isPlaying();
    QStringList problems;
    for (const std::string& problem : m_controller->problemLines()) problems << QString::fromStdString(problem);
    m_problems->setText(problems.join('\n'));
    m_problems->setVisible(!problems.isEmpty());
    m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_play->setAccessibleName(playing ? "Pause" : "Play");
    m_play->setToolTip(playing ? "Pause" : "Play");
    m_play->setEnabled(playable);
    m_restart->setEnabled(playable);
    // A blank needs both something to play and a player without an error; Mark follows the
    // controller's own answer instead.
    m_blank->setEnabled(playable && !player.playbackError());
    m_mark->setEnabled(m_controller->canMark());
    m_click->setEnabled(m_controller->click().isEnabled());
    {
        // Blocked because `toggled` would hand the state just read back to the click as if the
        // user had set it.
        const QSignalBlocker block(m_click);
        m_click->setChecked(m_controller->click().isOn());
    }
    m_rendering->setVisible(m_controller->click().isRendering());
    m_readout->setText(QString::fromStdString(m_controller->readout()));
    // The range is set before the value, since a slider clamps its value to the range it has. A
    // length of 200.5 s gives 0 to 200500; a length of 0 is raised to 0.1 s and gives 0 to 100, so
    // the slider keeps some travel.
    m_slider->setRange(0, static_cast<int>(std::lround(std::max(m_controller->playableLength(), 0.1) * sliderSteps)));
    // While the user holds the handle, the player's position must not pull it away. The next
    // update after release moves it again.
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(static_cast<int>(std::lround(player.position() * sliderSteps)));
    }
}

// Repaints the rows because the highlight leaves one line as it reaches another. A negative row
// means no line is playing: the highlight goes, and the list stays where it is.
void LyricsTimingSheet::followPlayingLine(int row)
{
    m_rows->refresh();
    if (row < 0) return;
    ++m_followScrolls;
    // Scrolls without setting the list's current index, so keyboard actions still apply to the row
    // they applied to before.
    m_list->scrollTo(m_rows->index(row), QAbstractItemView::PositionAtCenter);
}

void LyricsTimingSheet::scrollToCurrent()
{
    const int current = m_controller->timing().current();
    // The current line can be absent or past the rows the model has; then neither the selection
    // nor the scroll position changes.
    if (current < 0 || current >= m_rows->rowCount()) return;
    const QModelIndex index = m_rows->index(current);
    // Makes the line to be marked also the list's current index, so Space and the menu key start
    // from it.
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void LyricsTimingSheet::askClearAll()
{
    const std::optional<std::string> question = m_controller->clearAllQuestion();
    // No question means there is nothing to confirm, so no box opens.
    if (!question) return;
    auto* box = new QMessageBox(QMessageBox::Warning, "Clear all", QString::fromStdString(*question), QMessageBox::Cancel, this);
    box->setObjectName("clearAllQuestion");
    QPushButton* clear = box->addButton("Clear all", QMessageBox::DestructiveRole);
    clear->setObjectName("confirmClearAll");
    // Cancel is the default, so pressing Return straight away removes nothing.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        if (button == clear) m_controller->clearAll();
    });
    // `open()` returns at once and the answer arrives through `buttonClicked`. The box therefore
    // lives on the heap and deletes itself on closing.
    box->open();
}

// Opens the menu of blocks whose timing can be copied onto the one starting at `row`. With no
// sources it stays empty and is not shown, so a click on such a header has no visible effect.
void LyricsTimingSheet::showCopyMenu(int row, const QPoint& globalPos)
{
    QMenu menu(this);
    menu.setObjectName("copySectionMenu");
    for (const LyricsTiming::Block& source : m_controller->timing().copySources(row)) {
        const QString title = QString::fromStdString(source.name) + ": bar " + QString::fromStdString(m_controller->timing().barLabel(source.downbeat));
        // Keeps the source's start row by value, so the action does not depend on the temporary
        // list being walked here.
        menu.addAction(title, this, [this, from = source.start, row] { m_controller->copyTiming(from, row); });
    }
    if (!menu.isEmpty()) menu.exec(globalPos);
}

// Builds the menu for one row, with entries only where they apply: clearing needs a mark, removing
// needs a blank line, and copying needs a block start with at least one source. Right click, the
// menu key and Shift+F10 all lead here.
void LyricsTimingSheet::showRowMenu(int row, const QPoint& globalPos)
{
    QMenu menu(this);
    menu.setObjectName("rowMenu");
    const auto& timing = m_controller->timing();
    menu.addAction(selvy::ui::Symbols::icon("mappin", selvy::ui::Theme::primary(palette()), 14), "Set to playhead", this,
                   [this, row] { m_controller->setToPlayhead(row); });
    menu.addAction(selvy::ui::Symbols::icon("backward.end.circle", selvy::ui::Theme::primary(palette()), 14), "Re-time from here", this,
                   [this, row] { m_controller->retimeFromHere(row); });
    if (timing.mark(row)) menu.addAction("Clear timing", this, [this, row] { m_controller->clearTiming(row); });
    if (row < static_cast<int>(timing.rows().size()) && timing.rows()[static_cast<std::size_t>(row)].isBlank)
        menu.addAction("Remove blank", this, [this, row] { m_controller->removeBlank(row); });
    if (m_rows->startsBlock(row)) {
        const auto sources = timing.copySources(row);
        if (!sources.empty()) {
            QMenu* copy = menu.addMenu("Copy timing from\u2026");
            for (const LyricsTiming::Block& source : sources)
                copy->addAction(QString::fromStdString(source.name) + ": bar " + QString::fromStdString(timing.barLabel(source.downbeat)), this,
                                [this, from = source.start, row] { m_controller->copyTiming(from, row); });
        }
    }
    // Runs its own event loop until the menu closes, so the menu can live on the stack; the chosen
    // action has run by the time this returns.
    menu.exec(globalPos);
}

// Handles the list's keys and the viewport's left-button gestures. Returning true keeps the event
// from the list, false lets the list handle it as usual. A press records the row and its mark,
// moves may turn it into a drag, and the release decides between nudge, jump and select.
bool LyricsTimingSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex index = m_list->currentIndex();
        if (index.isValid() && (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier))) {
            // A key press carries no pointer position, so the menu opens at the middle of the
            // current row.
            showRowMenu(index.row(), m_list->viewport()->mapToGlobal(m_list->visualRect(index).center()));
            return true;
        }
        if (index.isValid() && key->key() == Qt::Key_Space) {
            m_controller->selectRow(index.row());
            return true;
        }
        return false;
    }
    if (watched != m_list->viewport()) return false;
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_list->viewport());
        // Handled even without help to show, after hiding any tooltip left from the part the
        // pointer was on before.
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid()) return false;
        const QRect rect = m_list->visualRect(index);
        const int head = RowDelegate::headerPart(index);
        // The whole header band opens the copy menu, not just its label. Returning here leaves
        // `m_dragRow` at -1, so the release that follows is not taken as a click on the line.
        if (at.y() < rect.top() + head) {
            showCopyMenu(index.row(), mouse->globalPosition().toPoint());
            return true;
        }
        m_dragRow = index.row();
        m_dragStartX = at.x();
        m_dragging = false;
        // The mark as it stood at the press. Later moves are measured from it, and a plain click
        // on the cell jumps to it.
        m_dragShown = m_controller->timing().mark(index.row());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_dragRow < 0 || !(mouse->buttons() & Qt::LeftButton)) return false;
        const QModelIndex index = m_rows->index(m_dragRow);
        const int cellLeft = m_list->visualRect(index).left() + markCellLeft;
        // Judged by where the press began, so a drag may leave the cell and go on. Only x is
        // tested, because presses on the header have already been dealt with.
        const bool onCell = m_dragStartX >= cellLeft && m_dragStartX < cellLeft + markCellWidth;
        const int dx = mouse->position().toPoint().x() - m_dragStartX;
        // A move under 3 pixels still counts as a click. Once started, a drag has no such limit:
        // pressed at 40, it ignores 42, starts at 43, and passes on a distance of 1 when the
        // pointer comes back to 41.
        if (onCell && (m_dragging || std::abs(dx) >= 3)) {
            m_dragging = true;
            // `dx` is the whole distance from the press, paired with the mark from the press.
            // Moving 5 and then 3 more pixels passes 5 and then 8, so steps do not add up on an
            // already moved mark.
            m_controller->nudgeChanged(m_dragRow, m_dragShown, dx);
            m_rows->refreshRow(m_dragRow);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_dragRow < 0) return false;
        const int row = m_dragRow;
        const bool dragged = m_dragging;
        const QModelIndex index = m_rows->index(row);
        const int cellLeft = m_list->visualRect(index).left() + markCellLeft;
        const bool onCell = m_dragStartX >= cellLeft && m_dragStartX < cellLeft + markCellWidth;
        // The drag state is cleared before the controller is called, so whatever its signals set
        // off finds no gesture still open. The values needed below were copied first.
        m_dragRow = -1;
        m_dragging = false;
        // A drag ends its nudge, a click on the cell moves the playhead to the mark, and a click
        // elsewhere on the line selects it. A sideways movement that began on the text still
        // counts as selecting.
        if (dragged)
            m_controller->nudgeEnded(row);
        else if (onCell)
            m_controller->jumpToMark(row, m_dragShown);
        else
            m_controller->selectRow(row);
        return true;
    }
    default: return false;
    }
}

// Returns the help for the part under the pointer, in viewport coordinates, or an empty string
// between parts and below the rows. Parts a row lacks are empty rectangles, so they cannot match.
QString LyricsTimingSheet::helpAt(const QPoint& at) const
{
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid()) return {};
    const RowPlaces places(m_list->visualRect(index), index);
    if (places.copyMenu.contains(at)) return copyHelp;
    if (places.cell.contains(at)) return markHelp;
    if (places.badge.contains(at)) return pickupHelp;
    return {};
}

// Tells the controller that the user has finished before the widget handles the close. Done,
// Escape and the window's own close button all pass through here.
void LyricsTimingSheet::closeEvent(QCloseEvent* event)
{
    m_controller->done();
    QWidget::closeEvent(event);
}

}  // namespace kestrova
