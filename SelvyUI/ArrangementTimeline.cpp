/*
 * Builds a horizontally scrolling strip of cards, one per section of an arrangement draft, with
 * dots to insert sections and markers on the joins. The timeline's setValues reads the draft
 * through a pointer to const, fills a set of values and closures for each card, and replaces the
 * whole strip on each call. A card lays out its children once, in its constructor: the badge row
 * first, then the title in the room that leaves, then the waveform and trim preview below. Clicks
 * travel the other way, from a child widget to the card's closure to the timeline's closure, which
 * adds the section index. The draft itself is not changed here.
 */
#include "SelvyUI/ArrangementTimeline.h"

#include "SelvyUI/MenuButton.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace selvy::ui {

namespace {

// The accessible name is passed apart from the tooltip because the label shows only a pixmap,
// which gives a screen reader no text. The parent owns the label.
QLabel* badge(const char* symbol, const QColor& color, const QString& help, const QString& accessible, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::pixmap(symbol, color, 10));
    label->setToolTip(help);
    label->setAccessibleName(accessible);
    return label;
}

/// `title` on two lines `width` wide, broken after the last word that fits on the first, the
/// second cut at its end when it is still too long; empty when not even the first word fits a
/// line (the title is then cut on one line).
QString titleOnTwoLines(const QString& title, const QFontMetrics& metrics, int width)
{
    // Empty parts are skipped, so a run of spaces in the title becomes a single space in the
    // result.
    const QStringList words = title.split(' ', Qt::SkipEmptyParts);
    // Counts the leading words that fit together on the first line, measuring the joined text so
    // that the spaces between them are included. If three of five words fit, fit ends at 3 and the
    // last two go to the second line.
    qsizetype fit = 0;
    while (fit < words.size() && metrics.horizontalAdvance(words.mid(0, fit + 1).join(' ')) <= width) ++fit;
    // An empty result tells the caller to keep its one-line text: either no word fits, or the
    // whole title does and needs no break.
    if (fit == 0 || fit == words.size()) return {};
    return words.mid(0, fit).join(' ') + '\n' + metrics.elidedText(words.mid(fit).join(' '), Qt::ElideRight, width);
}

}  // namespace

// ---- InsertDot ----

InsertDot::InsertDot(bool armed, QColor accent, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_armed(armed), m_accent(std::move(accent))
{
    setToolTip("Add a section here");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    // The closure is moved into the connection and lives as long as it does. An empty closure
    // makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void InsertDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-point inset leaves room at the rim for the focus ring drawn last.
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    // Unarmed, a disc of the text colour with the plus cut out in the window colour: it stands
    // out of a card's waveform in either appearance.
    QColor disc0 = Theme::primary(palette());
    disc0.setAlphaF(0.55f);
    p.setBrush(m_armed ? m_accent : disc0);
    p.drawEllipse(disc);
    const QColor plus = m_armed ? QColor(Qt::white) : palette().color(QPalette::Window);
    p.setPen(QPen(plus, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = disc.center();
    // Each arm runs 4.5 to either side of the centre; the round caps of the 2-wide pen add 1 at
    // both ends, so the plus spans 11.
    p.drawLine(c - QPointF(4.5, 0), c + QPointF(4.5, 0));
    p.drawLine(c - QPointF(0, 4.5), c + QPointF(0, 4.5));
    // The arrows and Tab can land here because of the strong focus policy, so the focused state
    // needs a mark of its own, apart from the armed fill.
    if (hasFocus()) {
        p.setPen(QPen(m_accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// ---- SeamMarker ----

SeamMarker::SeamMarker(bool on, QColor accent, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_on(on), m_accent(std::move(accent))
{
    // The text is chosen from the state given at construction, as m_on is. setValues shows a
    // changed seam by making a new marker.
    setToolTip(on ? "This seam crossfades. Click to set how far before and after." : "Hard edit at this seam. Click to crossfade it.");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void SeamMarker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point in from the edge, the 1-wide outline falls wholly inside the widget and is not
    // clipped.
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = m_on ? m_accent : Theme::secondary(palette());
    if (!m_on) border.setAlphaF(0.6f);
    p.setPen(QPen(border, 1));
    p.setBrush(m_on ? m_accent : palette().color(QPalette::Base));
    p.drawEllipse(disc);
    const QColor ink = m_on ? QColor(Qt::white) : Theme::secondary(palette());
    // This rectangle is centred only in a marker 18 wide and high: 4 + 10 + 4. The offsets of 9 in
    // setValues rest on the same size, so change them together.
    p.drawPixmap(QRect(4, 4, 10, 10), Symbols::pixmap("arrow.left.and.right.righttriangle.left.righttriangle.right.fill", ink, 10));
}

// ---- SectionWaveform ----

SectionWaveform::SectionWaveform(Values values, QWidget* parent) : QWidget(parent), m_values(std::move(values))
{
    // The waveform covers much of the card, so it lets the pointer through; otherwise it would
    // come between the pointer and the card, whose double-click plays the section.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SectionWaveform::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // The waveform and its bar lines in the text colour, faint: a loud section reads as a
    // shaded band behind the card's controls, never a bright block over them.
    QColor line = Theme::primary(palette());
    line.setAlphaF(0.1f);
    p.setPen(QPen(line, 1));
    for (const double x : SectionWaveformShape::barLines(m_values.bars, w)) p.drawLine(QPointF(x, 0), QPointF(x, h));
    // Without peaks the bar lines drawn above still show, so the card keeps its sense of length.
    if (!m_values.peaks) return;
    const std::vector<WaveColumn> columns =
        SectionWaveformShape::columns(*m_values.peaks, m_values.duration, m_values.range, m_values.tempo, w, h);
    // A single column has no width to fill, so nothing is drawn for fewer than two.
    if (columns.size() < 2) return;
    const double mid = h / 2;
    QPainterPath path;
    // The outline runs left to right along the top and back right to left along the bottom,
    // mirrored about the middle. At a height of 60, a column with half 10 reaches from y 20 to y
    // 40.
    path.moveTo(columns.front().x, mid - columns.front().half);
    for (const WaveColumn& column : columns) path.lineTo(column.x, mid - column.half);
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) path.lineTo(it->x, mid + it->half);
    path.closeSubpath();
    QColor shade = Theme::primary(palette());
    shade.setAlphaF(0.16f);
    p.fillPath(path, shade);
}

// ---- TrimPreview ----

TrimPreview::TrimPreview(int64_t head, int64_t tail, int64_t total, QWidget* parent)
    : QWidget(parent), m_head(head), m_tail(tail), m_total(total)
{
    // Lets the pointer through to the card beneath, as the waveform does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TrimPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor orange = Theme::orange();
    QColor hatch = orange;
    hatch.setAlphaF(0.55f);
    QFont font = p.font();
    font.setPointSizeF(10);
    font.setBold(true);
    p.setFont(font);
    // The cuts are worked out from the widget's present size at each paint, so head and tail stay
    // in bars and nothing needs updating after a change of geometry.
    for (const TrimCut& cut : TrimShape::cuts(m_head, m_tail, m_total, width(), height())) {
        // Black at 140 of 255, about 55 percent, dims the cut bars while the waveform below still
        // shows through.
        p.fillRect(QRectF(cut.x0, 0, cut.fillWidth, height()), QColor(0, 0, 0, 140));
        p.setPen(QPen(hatch, 1));
        for (const QLineF& line : cut.hatch) p.drawLine(line);
        p.setPen(QPen(orange, 1.5));
        p.drawLine(QPointF(cut.boundary, 0), QPointF(cut.boundary, height()));
        if (cut.label) {
            // Near the top of the cut, clear of the remove button and insert dot that sit
            // across the card's middle.
            const QRectF box(cut.x0, 4, cut.x1 - cut.x0, QFontMetricsF(font).height());
            p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, qs(*cut.label));
        }
    }
}

// ---- SectionCard ----

SectionCard::SectionCard(Values values, Actions actions, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_actions(std::move(actions))
{
    // The fixed size is whole points, rounded to the nearest, and the child positions below use
    // it. The title layout is given the unrounded width instead.
    const int w = static_cast<int>(std::lround(m_values.width));
    const int h = static_cast<int>(std::lround(m_values.height));
    setFixedSize(w, h);
    setAccessibleName(QString("Section %1: %2").arg(m_values.index + 1).arg(qs(m_values.displayName)));

    QFont titleFont = Theme::font(Theme::TextStyle::caption);
    titleFont.setWeight(QFont::DemiBold);
    // Placed once the badge row shows how much room it leaves beside it.
    auto* waveform = new SectionWaveform({m_values.peaks, m_values.duration, m_values.range, m_values.tempo, std::max<int64_t>(m_values.played, 1)}, this);
    // Siblings made later stack on top, so the waveform and this preview are created before the
    // title, badges and buttons that must stay above them.
    TrimPreview* trim = nullptr;
    // Needs a pending head or tail cut and a known full bar count. A preview of 0 and 0 gets no
    // widget, and neither does a section whose fullBars is 0.
    if (m_values.preview && m_values.fullBars > 0 && m_values.preview->first + m_values.preview->second > 0) {
        trim = new TrimPreview(m_values.preview->first, m_values.preview->second, m_values.fullBars, this);
        trim->setObjectName("trimPreview");
    }

    // The card's fill over what it sits on is its background: its texts are held to it.
    QColor tint = m_values.color;
    tint.setAlphaF(0.16f);
    QPalette surface = palette();
    // The tint is laid over the parent's window colour, or over the card's own when it has no
    // parent. paintEvent fills the card with this same palette entry, so the text colours are
    // chosen against what is really drawn.
    surface.setColor(QPalette::Window, ViewChecks::over(tint, parent ? parent->palette().color(QPalette::Window) : palette().color(QPalette::Window)));
    // Set before the badges and bar count are made, because their secondary colours are taken from
    // this palette.
    setPalette(surface);
    ViewChecks::markSurface(this);
    const QColor ink = Theme::readable(m_values.color, surface.color(QPalette::Window));
    auto* titleLabel = new QLabel(this);
    titleLabel->setObjectName("cardTitle");
    // Plain text keeps a section name that contains markup characters from being laid out as rich
    // text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(titleFont);
    QPalette titlePalette = titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, ink);
    titleLabel->setPalette(titlePalette);

    // Badge row, right-aligned at the top.
    auto* badges = new QWidget(this);
    auto* row = new QHBoxLayout(badges);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    const QString section = QString("section %1").arg(m_values.index + 1);
    if (m_values.trimmed) row->addWidget(badge("scissors", Theme::orange(), "This section is trimmed", "Trimmed " + section, badges));
    if (m_values.countIn)
        row->addWidget(badge("metronome", Theme::secondary(palette()), "Plays a count-in first", "Count-in on " + section, badges));
    if (m_values.loopsEnabled) {
        // Whether onSetLoop is set decides the kind of control: with it the button opens a menu of
        // counts, without it a click calls onLoop.
        const bool menu = static_cast<bool>(m_actions.onSetLoop);
        auto* menuLoop = menu ? new MenuButton(badges) : nullptr;
        QToolButton* loop = menuLoop ? menuLoop : new QToolButton(badges);
        loop->setAutoRaise(true);
        loop->setObjectName("loopControl");
        // A count of 0 is no loop, 1 loops until the player moves on, and 2 or more is a number of
        // passes.
        const bool looping = m_values.loopCount >= 1;
        QColor loopInk = Theme::secondary(palette());
        loopInk.setAlphaF(0.75f);
        const QColor filled = menu && m_values.liveTint ? *m_values.liveTint : ink;
        loop->setIcon(Symbols::icon(looping ? "repeat.circle.fill" : "repeat", looping ? filled : loopInk, 11));
        loop->setIconSize(QSize(11, 11));
        loop->setToolTip(qs(ArrangementLayout::loopHelp(m_values.loopCount, menu)));
        loop->setAccessibleName("Loop " + section);
        if (menu) {
            // Parented to the button because QToolButton::setMenu does not take ownership of the
            // menu.
            auto* entries = new QMenu(loop);
            const auto add = [&](const QString& text, int64_t count) {
                QAction* action = entries->addAction(text);
                action->setCheckable(true);
                // The tick shows the count the card was built with. A count above 8, such as 12,
                // ticks no entry, since the list stops at 8.
                action->setChecked(m_values.loopCount == count);
                connect(action, &QAction::triggered, this, [this, count] { m_actions.onSetLoop(count); });
            };
            add("No loop", 0);
            add("+LOOP, until you move on", 1);
            entries->addSeparator();
            for (int64_t n = 2; n <= 8; ++n) add(QString("\u00D7%1  (+LOOP:%1)").arg(n), n);
            // The entry appears only when there is a closure to call, so its handler needs no
            // test.
            if (m_actions.onLoopCustom) {
                entries->addSeparator();
                connect(entries->addAction("Other count\u2026"), &QAction::triggered, this, [this] { m_actions.onLoopCustom(); });
            }
            loop->setMenu(entries);
            loop->setPopupMode(QToolButton::InstantPopup);
            // menuLoop is non-null here, because it is created under the same condition as this
            // branch.
            menuLoop->setArrowShown(false);
        } else {
            connect(loop, &QToolButton::clicked, this, [this] {
                if (m_actions.onLoop) m_actions.onLoop();
            });
        }
        row->addWidget(loop);
    }
    if (m_actions.menu) {
        auto* more = new MenuButton(badges);
        more->setObjectName("sectionMenu");
        more->setAutoRaise(true);
        more->setIcon(Symbols::icon("ellipsis", Theme::secondary(palette()), 14));
        more->setIconSize(QSize(14, 14));
        more->setFixedWidth(16);
        more->setAccessibleName("Menu of " + section);
        // The closure runs once, while the card is built, and gets the button as the parent for
        // the menu it returns.
        more->setMenu(m_actions.menu(more));
        more->setPopupMode(QToolButton::InstantPopup);
        more->setArrowShown(false);
        row->addWidget(more);
    }
    // The row must take its size before its width is used to right-align it. On a card 160 wide, a
    // row 50 wide lands at x 102, which leaves 8 at the right edge.
    badges->adjustSize();
    badges->move(w - 8 - badges->width(), 4);

    const QFontMetrics titleMetrics(titleFont);
    const QString titleText = qs(ArrangementLayout::cardTitle(m_values.displayName, m_values.width));
    // The last argument is the room beside the badges: from the title's left edge at 9 to 4 before
    // the row. With the row at x 102 that is 89.
    const ArrangementLayout::CardTitle place =
        ArrangementLayout::cardTitleLayout(m_values.displayName, m_values.width, m_values.trimmed, m_values.countIn,
                                           titleMetrics.horizontalAdvance(titleText), badges->x() - 4 - 9);
    // m_title holds the title before any cut to fit the label, and title() returns it; shownTitle
    // is what the label displays.
    m_title = qs(place.text);
    setToolTip(qs(place.help));
    const int titleWidth = static_cast<int>(place.width);
    QString shownTitle = titleMetrics.elidedText(m_title, Qt::ElideRight, titleWidth);
    // A title on its own line has the waveform's top under it: a name that one line cannot hold
    // takes a second one, broken between its words, before anything is cut from it.
    if (place.ownLine && shownTitle != m_title)
        if (const QString twoLines = titleOnTwoLines(m_title, titleMetrics, titleWidth); !twoLines.isEmpty()) shownTitle = twoLines;
    // titleOnTwoLines puts in one line break at most, so this is 1 or 2.
    const int titleLines = static_cast<int>(shownTitle.count('\n')) + 1;
    const int titleHeight = std::max(16, titleLines * titleMetrics.lineSpacing());
    // A title on its own line takes the waveform's top 16 points, and as many more as its lines.
    const int waveTop = place.ownLine ? 28 + titleHeight : 28;
    // The 20 points at the bottom are kept for the bar count, and the height never drops below 1.
    // With h 110 and a title of 30 on its own line, the waveform starts at 58 and is 32 high.
    waveform->setGeometry(0, waveTop, w, std::max(h - waveTop - 20, 1));
    // Over the bars the waveform shows, which are what a trim cuts: the title above and the bar
    // count below stay clear to read.
    if (trim) trim->setGeometry(waveform->geometry());
    // On its own line the title starts at 26, under the badge row, and ends 2 above the waveform;
    // otherwise it sits at 7, beside the badges.
    titleLabel->setGeometry(9, place.ownLine ? 26 : 7, titleWidth, titleHeight);
    titleLabel->setText(shownTitle);
    titleLabel->setToolTip(qs(place.help));
    // Cut at its end on a narrow card, the title is still whole for a screen reader and a pointer.
    titleLabel->setAccessibleName(m_title);
    // The line break is turned back into a space before comparing, so a title that was only
    // wrapped does not count as cut.
    if (QString(shownTitle).replace('\n', ' ') != m_title) ViewChecks::markElided(titleLabel, m_title);

    auto* bars = new QLabel(qs(ArrangementLayout::barCountText(m_values.played, m_values.loopCount, m_values.loopsEnabled)), this);
    bars->setObjectName("barCount");
    QFont small = bars->font();
    small.setPointSizeF(9);
    bars->setFont(small);
    QPalette barsPalette = bars->palette();
    barsPalette.setColor(QPalette::WindowText, Theme::secondary(palette()));
    bars->setPalette(barsPalette);
    bars->adjustSize();
    bars->move(9, h - 5 - bars->height());

    auto* remove = new QToolButton(this);
    remove->setObjectName("removeSection");
    remove->setAutoRaise(true);
    remove->setIcon(Symbols::icon("minus.circle.fill", Theme::red(), 17));
    remove->setIconSize(QSize(17, 17));
    remove->setToolTip("Remove this section. It stays in Add Song Section.");
    remove->setAccessibleName("Remove " + section);
    // The button's height is needed for centring on the next line, so it is sized first.
    remove->adjustSize();
    remove->move(7, (h - remove->height()) / 2);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (m_actions.onRemove) m_actions.onRemove();
    });

    auto* dot = new InsertDot(m_values.addArmed, m_values.accent, [this] {
        if (m_actions.onAdd) m_actions.onAdd();
    }, this);
    dot->setAccessibleName(QString("Add a section after section %1").arg(m_values.index + 1));
    // Mirrors the remove button: 7 in from the right edge and centred on the card's height.
    dot->move(w - 7 - dot->width(), (h - dot->height()) / 2);
}

// The uncut title, which may be longer than the text the label shows.
QString SectionCard::title() const { return m_title; }

void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // This is the blended colour the constructor put in the palette, already including the tint,
    // so the section colour is not laid on again.
    const QColor fill = palette().color(QPalette::Window);
    QColor border = m_values.color;
    border.setAlphaF(0.6f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 7, 7);
    // The 2-wide ring is centred 2 in from the edge and so covers 1 to 3, just inside the 1-wide
    // border.
    if (m_values.liveTint) {
        p.setPen(QPen(*m_values.liveTint, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

void SectionCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_actions.onPlay) m_actions.onPlay();
    // Accepted even when there is no onPlay, so the double-click stops at the card and does not go
    // on to the strip.
    event->accept();
}

// ---- ArrangementTimeline ----

ArrangementTimeline::ArrangementTimeline(QWidget* parent) : QScrollArea(parent)
{
    // The strip keeps its own size instead of being fitted to the view, which is what lets it
    // overflow and scroll. setValues therefore has to size it.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    // Bars only when the cards overflow; the height leaves room for the sideways bar, so a strip
    // that scrolls sideways never needs to scroll up and down as well.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName("Arrangement timeline");
    // The 24 is the strip's top and bottom margins of 12 set in setValues; change them together.
    setMinimumHeight(static_cast<int>(cardHeight) + 24 + horizontalScrollBar()->sizeHint().height());
}

double ArrangementTimeline::cardWidth(const arrange::ArrangementDraft& draft, int64_t index, double zoom)
{
    // An index outside the draft gives the minimum width, so callers need not check it first.
    // Valid indexes get the same width setValues gives the card.
    if (index < 0 || static_cast<size_t>(index) >= draft.sections().size()) return ArrangementLayout::minimumCardWidth;
    return ArrangementLayout::cardWidth(draft.song().playedBars(draft.sections()[static_cast<size_t>(index)]), zoom);
}

// Rebuilds the strip from scratch, cards and markers included. Pointers got earlier from cards()
// are dead afterwards, because setWidget deletes the strip it replaces.
void ArrangementTimeline::setValues(Values values, Actions actions)
{
    m_values = std::move(values);
    m_actions = std::move(actions);
    // Read before the strip is replaced, since that can move the scroll bar. The value is put back
    // at the end, where the bar clamps it to its new range.
    const int scrollX = horizontalScrollBar()->value();
    auto* strip = new QWidget;
    strip->setObjectName("timelineStrip");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 12, 12, 12);
    // No spacing, so neighbouring cards touch and a seam marker can sit across their join.
    row->setSpacing(0);
    const arrange::ArrangementDraft* draft = m_values.draft;
    // Without a draft the count is 0 and the strip holds just the first insert dot.
    const int64_t count = draft ? static_cast<int64_t>(draft->sections().size()) : 0;
    // An armed position counts gaps: 0 is the dot before the first card and i + 1 the dot on card
    // i. With three sections, 3 arms the dot on the last card. An empty value equals no position,
    // so no dot is armed.
    const std::optional<int64_t> armed = ArrangementLayout::armedPosition(m_values.addingAt, count);
    auto* first = new InsertDot(armed == 0, m_values.accent, [this] {
        if (m_actions.onAdd) m_actions.onAdd(0);
    }, strip);
    first->setAccessibleName("Add a section at the start");
    row->addWidget(first);
    row->addSpacing(8);
    std::vector<std::pair<int64_t, SectionCard*>> shown;
    for (int64_t i = 0; i < count; ++i) {
        // Limits how many cards are made, while the armed position above is still worked out from
        // the full section count.
        if (m_values.visibleCount && i >= *m_values.visibleCount) break;
        const auto& section = draft->sections()[static_cast<size_t>(i)];
        const std::optional<songcard::MapSection> map = draft->mapSection(i);
        SectionCard::Values card;
        // A section without a map section asks for colour -1, so colorOf has to accept that.
        // Without colorOf the cards are grey.
        card.color = m_values.colorOf ? m_values.colorOf(map ? map->color : -1) : QColor(128, 128, 128);
        card.played = draft->song().playedBars(section);
        card.loopCount = section.loopCount;
        card.trimmed = section.trimStartBars + section.trimEndBars > 0;
        card.countIn = section.countIn;
        card.displayName = draft->sectionLabel(i).value_or("");
        // Zero for a section without a map section, which also keeps its card from making a trim
        // preview.
        card.fullBars = map ? map->barCount : 0;
        // The pending trim holds section index, head bars and tail bars, so just the card with
        // that index gets a preview.
        if (m_values.pendingTrim && std::get<0>(*m_values.pendingTrim) == i)
            card.preview = std::pair{std::get<1>(*m_values.pendingTrim), std::get<2>(*m_values.pendingTrim)};
        card.width = ArrangementLayout::cardWidth(card.played, m_values.zoom);
        // Points into the timeline's own values instead of copying the peaks for each card, so
        // m_values must outlive the cards.
        card.peaks = &m_values.peaks;
        card.duration = m_values.duration;
        card.range = draft->sourceBeatRange(i);
        card.tempo = m_values.tempo;
        card.accent = m_values.accent;
        if (const auto tint = m_values.liveTints.find(i); tint != m_values.liveTints.end()) card.liveTint = tint->second;
        card.addArmed = armed == i + 1;
        card.loopsEnabled = m_values.loopsEnabled;
        card.index = i;
        SectionCard::Actions act;
        // The timeline's closure is looked up when the click comes, not copied, so the card needs
        // just the index.
        act.onRemove = [this, i] { if (m_actions.onRemove) m_actions.onRemove(i); };
        act.onLoop = [this, i] { if (m_actions.onLoop) m_actions.onLoop(i); };
        // Set only when the timeline has the closure, because the card chooses between menu and
        // plain button by testing it. A wrapper set regardless would always bring up the menu.
        if (m_actions.onSetLoop) act.onSetLoop = [this, i](int64_t n) { m_actions.onSetLoop(i, n); };
        if (m_actions.onLoopCustom) act.onLoopCustom = [this, i] { m_actions.onLoopCustom(i); };
        act.onPlay = [this, i] { if (m_actions.onPlay) m_actions.onPlay(i); };
        act.onAdd = [this, i] { if (m_actions.onAdd) m_actions.onAdd(i + 1); };
        if (m_actions.menu) act.menu = [this, i](QWidget* parent) { return m_actions.menu(i, parent); };
        auto* widget = new SectionCard(std::move(card), std::move(act), strip);
        row->addWidget(widget);
        shown.emplace_back(i, widget);
    }
    row->addStretch(1);
    strip->adjustSize();
    strip->resize(strip->sizeHint());
    // Seam markers sit on the joins, above the cards on either side.
    if (m_actions.onSeam) {
        // The strip has not been shown yet, so its layout is made to place the cards now; the
        // markers below read the cards' geometry.
        strip->layout()->activate();
        for (const auto& [i, card] : shown) {
            // Splices are keyed by the section that follows the seam. A section without an entry
            // gets no marker, and the entry's value says whether the seam crossfades.
            const auto splice = m_values.splices.find(i);
            if (splice == m_values.splices.end()) continue;
            auto* marker = new SeamMarker(splice->second, m_values.accent, [this, i = i] { m_actions.onSeam(i); }, strip);
            marker->setAccessibleName(QString("Seam before section %1").arg(i + 1));
            // Centres the marker on the card's left edge, taking it as 18 wide: a card starting at
            // 212 puts it at 203.
            marker->move(card->geometry().left() - 9, card->geometry().center().y() - 9);
            marker->raise();
        }
    }
    // The scroll area takes ownership of the strip, which was created without a parent.
    setWidget(strip);
    horizontalScrollBar()->setValue(scrollX);
}

std::vector<SectionCard*> ArrangementTimeline::cards() const
{
    std::vector<SectionCard*> result;
    // There is no strip until setValues has run once, and the list is then empty.
    if (!widget()) return result;
    for (SectionCard* card : widget()->findChildren<SectionCard*>(Qt::FindDirectChildrenOnly)) result.push_back(card);
    // Sorted by section index, so callers get arrangement order whatever order the child search
    // returns.
    std::sort(result.begin(), result.end(), [](SectionCard* a, SectionCard* b) { return a->values().index < b->values().index; });
    return result;
}

}  // namespace selvy::ui
