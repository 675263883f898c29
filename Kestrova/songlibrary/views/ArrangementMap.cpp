/*
 * Draws a song as rows on one shared beat scale: its sections, the band's waveform with meter and
 * tempo marks, and a row for each cue lane, beside a column of row names that does not scroll. New
 * content goes through setContent to rebuild, which works out the song's end and the pixel width
 * once and hands both to freshly made rows, so a beat falls at the same x in all of them. A resize
 * of the pane can lead to the same rebuild. The section and cue rows share their hover handling:
 * the base class turns the mouse position into a mark's index through markAt, and paintEvent draws
 * that mark stronger with its full name.
 */
#include "songlibrary/views/ArrangementMap.h"

#include "SelvyUI/ArrangementRules.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/SmallText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace rules = selvy::ui::LibraryRules;
namespace theme = selvy::ui::Theme;

namespace {

// Sizes the font in pixels, so the text keeps its proportion to rows whose heights are pixels too:
// a call with 8 gives a font of 10 pixels.
QFont mapFont(int points, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(points + 2);  // points as the rest of the app sizes its small texts
    font.setWeight(weight);
    return font;
}

// Replaces the alpha the colour came with; it does not multiply the two.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

// The size a name takes when wrapped at 600 pixels. It holds only if the caller then draws with
// the same font and the same wrap flag. The height of 40 does not limit the result: a name of many
// lines comes back taller.
QSizeF measured(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 600, 40), Qt::TextWordWrap, text);
    return bounds.size();
}

/// The band's waveform with its meter marks along its top and its tempi along its bottom.
class MapWaveRow : public QWidget {
public:
    MapWaveRow(const std::vector<float>& peaks, const std::vector<MeterMark>& meter, const std::vector<TempoMark>& tempo, double songEnd,
               double width, double height, QWidget* parent)
        : QWidget(parent), m_peaks(peaks), m_meter(meter), m_tempo(tempo), m_songEnd(songEnd), m_width(width)
    {
        std::stable_sort(m_meter.begin(), m_meter.end(), [](const MeterMark& a, const MeterMark& b) { return a.beat < b.beat; });
        // The room for each tempo label is worked out from one start to the next while painting,
        // so the marks must be in beat order. Marks on the same beat keep the order given.
        std::stable_sort(m_tempo.begin(), m_tempo.end(), [](const TempoMark& a, const TempoMark& b) { return a.beat < b.beat; });
        // The widget takes whole pixels, rounded up so the last fraction is not cut off, while
        // `m_width` keeps the exact width for placing beats.
        setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(height));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = theme::secondary(palette());
        const QColor primary = theme::primary(palette());
        const double h = height();
        fillRounded(painter, QRectF(0, 0, m_width, h), 4, withAlpha(primary, 0.05));
        // The meter marks keep a band of their own at the top; the waveform fills what is
        // under it as one faint shape, so even a loud song reads as a band, not a solid block
        // over the marks.
        const QFont markFont = mapFont(8, QFont::DemiBold);
        const QFontMetricsF metrics(markFont);
        // Without meter marks no band is set aside and the waveform starts at the top edge.
        const double band = m_meter.empty() ? 0 : std::ceil(metrics.height()) + 2;
        // A song whose tempo changes keeps a band at the bottom for its tempi.
        const bool tempoChanges = m_tempo.size() > 1;
        // A song with a single tempo shows none here, and the waveform gets that height back.
        const double bottomBand = tempoChanges ? std::ceil(metrics.height()) + 2 : 0;
        // The waveform is centred in what the two bands leave. In a row 60 high with bands of 14
        // above and below, `mid` is 14 + 32 / 2 = 30 and `amp` is 16 - 2 = 14, so a peak of 1
        // reaches from 16 to 44.
        const double mid = band + (h - band - bottomBand) / 2;
        const double amp = std::max((h - band - bottomBand) / 2 - 2, 1.0);
        if (!m_peaks.empty()) {
            QPainterPath shape;
            const auto n = static_cast<double>(m_peaks.size());
            // One closed outline: the upper edge from left to right, then the lower edge back.
            // Filled in a single call, the faint colour has the same strength everywhere, where
            // overlapping bars would darken each other. The half pixel kept on either side leaves
            // a thin line through silence.
            shape.moveTo(0, mid);
            for (size_t i = 0; i < m_peaks.size(); ++i)
                shape.lineTo(static_cast<double>(i) / n * m_width, mid - std::max(static_cast<double>(m_peaks[i]) * amp, 0.5));
            shape.lineTo(m_width, mid);
            // The test comes before the decrement, so the body sees the last index down to 0 and
            // the unsigned counter never wraps inside it.
            for (size_t i = m_peaks.size(); i-- > 0;)
                shape.lineTo(static_cast<double>(i) / n * m_width, mid + std::max(static_cast<double>(m_peaks[i]) * amp, 0.5));
            shape.closeSubpath();
            painter.fillPath(shape, withAlpha(primary, 0.22));
        }
        QPen dash(withAlpha(secondary, 0.5), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths, so with a pen of 1 these are 2 pixels on and 2 off.
        // The flat caps keep the dashes from growing into the gaps.
        dash.setDashPattern({2, 2});
        dash.setMiterLimit(10);
        painter.setFont(markFont);
        for (const MeterMark& mark : m_meter) {
            const double x = rules::beatX(mark.beat, m_songEnd, m_width);
            // A meter at the very start gets its label but no line, which would only trace the
            // row's left edge.
            if (mark.beat > 0.000001) {
                painter.setPen(dash);
                painter.drawLine(QPointF(x, 0), QPointF(x, h));
            }
            painter.setPen(secondary);
            // drawText places the baseline at this point, so the ascent is added to bring the top
            // of the text to 1 pixel below the edge. A mark at x 0 has its label start at 3.
            painter.drawText(QPointF(std::max(x, 1.0) + 2, 1 + metrics.ascent()), QString::fromStdString(mark.label));
        }
        if (!tempoChanges) return;
        // Each tempo from where it starts: a solid line at a change and its tempo beside it, each
        // label shortened to the room before the next so that close changes never run together.
        std::vector<double> xs;
        // The starts, widths and labels are filled together, one entry for each tempo, and are
        // read below by the same index as `m_tempo`.
        std::vector<double> widths;
        std::vector<QString> labels;
        for (const TempoMark& mark : m_tempo) {
            xs.push_back(std::max(rules::beatX(mark.beat, m_songEnd, m_width), 1.0));
            labels.push_back(QString::fromStdString(selvy::ui::ArrangementInput::bpmText(mark.bpm)) + " BPM");
            widths.push_back(metrics.horizontalAdvance(labels.back()));
        }
        // Every tempo asks for a label, hence the flags that are all true. The room comes back in
        // pixels for each label.
        const std::vector<double> room = rules::cueLabelRoom(xs, std::vector<bool>(xs.size(), true), widths, m_width - 2);
        const double baseline = h - 1 - metrics.descent();
        for (size_t i = 0; i < m_tempo.size(); ++i) {
            // The line stays inside the bottom band, so it does not cross the waveform as the
            // meter's dashes do.
            if (m_tempo[i].beat > 0.000001) {
                painter.setPen(QPen(withAlpha(secondary, 0.5), 1));
                painter.drawLine(QPointF(xs[i], h - bottomBand), QPointF(xs[i], h));
            }
            // A tempo with no room left loses its text but keeps the line just drawn, so the
            // change still shows.
            if (room[i] <= 0) continue;
            painter.setPen(secondary);
            // The extra half pixel keeps a label whose room equals its own width from being
            // shortened through rounding.
            painter.drawText(QPointF(xs[i] + 2, baseline), metrics.elidedText(labels[i], Qt::ElideRight, room[i] + 0.5));
        }
    }

private:
    std::vector<float> m_peaks;
    std::vector<MeterMark> m_meter;
    std::vector<TempoMark> m_tempo;
    double m_songEnd;
    double m_width;
};

/// The row names left of the scrolling rows.
class MapGutter : public QWidget {
public:
    explicit MapGutter(QWidget* parent) : QWidget(parent) {}
    // `rows` and `heights` must be equally long, since painting looks up the height by the row's
    // index. A row without a colour is written in the secondary text colour.
    void setRows(std::vector<std::pair<QString, std::optional<QColor>>> rows, std::vector<double> heights, double gap, double width)
    {
        m_rows = std::move(rows);
        m_heights = std::move(heights);
        m_gap = gap;
        m_width = width;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = mapFont(9, QFont::Medium);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        double y = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const double h = m_heights[i];
            painter.setPen(m_rows[i].second ? theme::readable(*m_rows[i].second, palette()) : theme::secondary(palette()));
            // The same 6 pixels are taken off here and in the rectangle below, so a long name ends
            // short of the line beside the gutter.
            const QString text = metrics.elidedText(m_rows[i].first, Qt::ElideRight, m_width - 6);
            painter.drawText(QRectF(0, y, m_width - 6, h), Qt::AlignLeft | Qt::AlignVCenter, text);
            // Steps down by the row's height and the gap, which rebuild also gives to the column
            // of rows, so each name stays level with its row.
            y += h + m_gap;
        }
    }

private:
    std::vector<std::pair<QString, std::optional<QColor>>> m_rows;
    std::vector<double> m_heights;
    double m_gap = 0;
    double m_width = 0;
};

}  // namespace

// Serves both the cues of a lane and its name in the gutter, so the two match.
QColor mapLaneColor(bool custom) { return custom ? QColor(175, 82, 222) : theme::orange(); }

// ---- Hover rows ----------------------------------------------------------------------------

MapHoverLane::MapHoverLane(double songEnd, double width, double height, QWidget* parent)
    : QWidget(parent), m_songEnd(songEnd), m_width(width)
{
    // Without tracking, Qt sends move events only while a button is held, and a plain hover would
    // go unnoticed.
    setMouseTracking(true);
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(height));
}

// Takes an x in the row's own pixels, or none when the mouse has left. The hovered mark is an
// index into the row's sorted marks. Comparing the optionals covers every case at once, so a move
// within one mark, or from empty space to empty space, causes no repaint.
void MapHoverLane::setHoverX(std::optional<double> x)
{
    const std::optional<size_t> hovered = x ? markAt(*x) : std::nullopt;
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    update();
}

void MapHoverLane::mouseMoveEvent(QMouseEvent* event) { setHoverX(event->position().x()); }
void MapHoverLane::leaveEvent(QEvent*) { setHoverX(std::nullopt); }

// ---- Sections row ---------------------------------------------------------------------------

MapSectionLane::MapSectionLane(std::vector<selvy::cards::LibraryCue> sections, double songEnd, double width, double height,
                               QWidget* parent)
    : MapHoverLane(songEnd, width, height, parent), m_sections(rules::sortedByBeat(std::move(sections)))
{
    // One start for each section, in the order of `m_sections`, which the initialiser list has
    // already sorted. Painting and the hover test both use these positions, so they cannot
    // disagree.
    for (const auto& section : m_sections) m_startXs.push_back(rules::beatX(section.beat, songEnd, width));
}

std::optional<size_t> MapSectionLane::markAt(double x) const { return rules::hoveredSection(m_startXs, x); }

void MapSectionLane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const QFont font = mapFont(9, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const double x0 = m_startXs[i];
        // A section has no length of its own: it lasts until the next one starts, and the last
        // runs to the end of the row.
        const double x1 = i + 1 < m_sections.size() ? m_startXs[i + 1] : m_width;
        // Two sections on the same beat would give a width of 0, so one pixel is the least.
        const double w = std::max(x1 - x0, 1.0);
        // Half a pixel off each side leaves a one-pixel gap between neighbours: starts at 100 and
        // 180 give a shape from 100.5 to 179.5.
        const QRectF shape = QRectF(x0, 0, w, h).adjusted(0.5, 0, -0.5, 0);
        QPainterPath path;
        path.addRoundedRect(shape, 3, 3);
        const std::string& name = m_sections[i].name;
        const bool countIn = rules::isCountInSection(name);
        // Twelfths of the colour circle: a hue index of 3 gives 0.25, a quarter of the way round.
        // These fills are pale at 0.35 opacity, while the count-in's dark grey is opaque.
        const QColor fill = countIn ? QColor::fromRgbF(0.16f, 0.16f, 0.16f)
                                    : QColor::fromHsvF(static_cast<float>(rules::sectionHueIndex(name)) / 12.0f, 0.5f, 0.85f, 0.35f);
        painter.fillPath(path, fill);
        // An empty optional never equals an index, so nothing is outlined when no section is
        // hovered.
        if (m_hovered == i) painter.strokePath(path, QPen(withAlpha(theme::primary(palette()), 0.6), 1));
        // The result is used only as a yes or no: whether a section this wide gets a label. The
        // text itself is shortened below.
        if (rules::sectionLabel(name, w)) {
            // The text colour reads on the pale fills; white on the dark count-in.
            painter.setPen(countIn ? QColor(Qt::white) : theme::primary(palette()));
            // The font decides, not a count of characters: the whole name whenever it fits the
            // section, else shortened at its end, never cut through a letter.
            const QString shown = metrics.elidedText(QString::fromStdString(name), Qt::ElideRight, w - 8);
            // Puts the baseline where ascent and descent centre on the row. With a height of 20,
            // an ascent of 10 and a descent of 3 it lies at 13.5, and the text fills 3.5 to 16.5.
            painter.drawText(QPointF(x0 + 4, h / 2 + (metrics.ascent() - metrics.descent()) / 2), shown);
        }
    }
    // Drawn after the loop so that the box lies over the neighbouring sections. The painter still
    // has the font that `measured` is given, which the size depends on.
    if (m_hovered) {
        const QString name = QString::fromStdString(m_sections[*m_hovered].name);
        const QSizeF size = measured(name, font);
        const auto box = rules::sectionHoverBox(m_startXs[*m_hovered], size.width(), size.height(), m_width, h);
        fillRounded(painter, QRectF(box.left, box.top, box.width, box.height), 4, QColor::fromRgbF(0, 0, 0, 0.85f));
        painter.setPen(Qt::white);
        // One pixel wider than measured, so that rounding does not wrap a name that just fitted.
        painter.drawText(QRectF(box.left + 5, box.top + 2, size.width() + 1, size.height()), Qt::TextWordWrap, name);
    }
}

// ---- Lane row -------------------------------------------------------------------------------

MapCueLane::MapCueLane(std::vector<rules::MapCue> cues, QColor color, double songEnd, double width, double height, QWidget* parent)
    : MapHoverLane(songEnd, width, height, parent), m_cues(rules::sortedByBeat(std::move(cues))), m_color(color)
{
    // Kept in step with the sorted `m_cues`, index for index; hover, labels and painting all go by
    // these positions.
    for (const auto& cue : m_cues) m_startXs.push_back(rules::beatX(cue.beat, songEnd, width));
}

std::optional<size_t> MapCueLane::markAt(double x) const { return rules::hoveredCue(m_startXs, x); }

void MapCueLane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const QColor laneFill = withAlpha(theme::secondary(palette()), 0.05);
    fillRounded(painter, QRectF(0, 0, m_width, h), 4, laneFill);
    const QFont labelFont = mapFont(8, QFont::Normal);
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    // Dense clips are labelled sparsely from the left; the hover names every clip.
    const std::vector<bool> labelled = rules::labelledCues(m_startXs, m_hovered);
    // Small labels on the lane and on the spans drawn in it: their colour reads on the span's
    // fill, the stronger of the two, with the room small strokes need.
    const QColor lane = theme::over(laneFill, palette().color(QPalette::Window));
    // The colours are flattened from the bottom up, window, lane, then span, because contrast has
    // to be judged against the opaque colour that results on screen.
    const QColor ink = theme::readableAt(m_color, theme::over(withAlpha(m_color, 0.28), lane), theme::smallTextRatio);
    for (size_t i = 0; i < m_cues.size(); ++i) {
        const rules::MapCue& cue = m_cues[i];
        const double xs = m_startXs[i];
        // The end is placed from its own beat rather than by scaling the length, so it meets
        // whatever else in the map stands at that beat.
        const double xe = rules::beatX(cue.beat + cue.length, m_songEnd, m_width);
        const bool hovered = m_hovered == i;
        // A cue that qualifies is drawn as a box over its length, the others as a tick at their
        // start. The box keeps 2 pixels from the row's top and bottom, so the hovered outline, 2
        // wide and thus 1 beyond the path, stays inside the row.
        if (rules::drawsSpan(cue.length, xs, xe)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(xs, 2, xe - xs, h - 4), 3, 3);
            painter.fillPath(path, withAlpha(m_color, hovered ? 0.5 : 0.28));
            painter.strokePath(path, QPen(m_color, hovered ? 2 : 1));
        } else {
            painter.setPen(QPen(m_color, hovered ? 2.5 : 1.5));
            // The tick is 11 pixels long and grows to the full height on hover. Labels begin at
            // 13, just under the short tick.
            painter.drawLine(QPointF(xs, 0), QPointF(xs, hovered ? h : 11));
        }
        if (labelled[i]) {
            painter.setPen(ink);
            painter.drawText(QPointF(xs + 2, 13 + labelMetrics.ascent()), QString::fromStdString(cue.name));
        }
    }
    if (m_hovered) {
        const QFont font = mapFont(9, QFont::DemiBold);
        // The cue labels used a smaller font. It has to be changed before the name is drawn, or
        // the text would not fit the size measured with this one.
        painter.setFont(font);
        const QString name = QString::fromStdString(m_cues[*m_hovered].name);
        const QSizeF size = measured(name, font);
        const auto box = rules::cueHoverBox(m_startXs[*m_hovered], size.width(), size.height(), m_width, h);
        fillRounded(painter, QRectF(box.left, box.top, box.width, box.height), 4, m_color);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(box.left + 5, box.top + 2, size.width() + 1, size.height()), Qt::TextWordWrap, name);
    }
}

// ---- The map ------------------------------------------------------------------------------

ArrangementMap::ArrangementMap(QWidget* parent) : QWidget(parent)
{
    setObjectName("arrangementMap");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The gutter stands beside the scroll area, not in it, so the row names stay in place while a
    // long song scrolls.
    m_gutter = new MapGutter(this);
    m_gutter->setFixedWidth(static_cast<int>(m_layout.gutterW));
    row->addWidget(m_gutter, 0, Qt::AlignTop);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    row->addWidget(line);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("arrangementMapScroll");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bar only when the song is longer than the pane; the map's height keeps room for it,
    // so a song that scrolls never covers its last row.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows keep the size rebuild gives them; a resizable widget would be fitted to the pane.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The width to fill is the viewport's, and its resize events reach this class only through a
    // filter.
    m_scroll->viewport()->installEventFilter(this);
    row->addWidget(m_scroll, 1);
    m_emptyNote = theme::text("No sections or cues", theme::TextStyle::caption, theme::Ink::secondary, false);
    // Given a parent but not added to the layout, so the note takes no room and floats over the
    // rows.
    m_emptyNote->setParent(this);
    // Lets the mouse through to the rows beneath, which would otherwise get no hover where the
    // note lies.
    m_emptyNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes last because it uses the gutter, the scroll area and the note. It lays out the map for
    // empty content, so the rows exist before the first setContent.
    rebuild();
}

void ArrangementMap::setContent(Content content)
{
    // Equal content keeps the present rows, which spares the work and does not drop a hover in
    // progress.
    if (content == m_content && m_sectionLane) return;
    m_content = std::move(content);
    rebuild();
}

bool ArrangementMap::showsEmptyNote() const { return rules::showsEmptyNote(m_content.sections, m_content.lanes); }

void ArrangementMap::rebuild()
{
    m_songEnd = rules::songEnd(m_content.sections, m_content.lanes);
    // The song's natural width or the pane's, whichever is larger. With a pane offering 800, a
    // song of 400 is stretched to 800, and one of 2000 keeps its scale and scrolls.
    m_width = std::max(rules::contentWidth(m_songEnd, m_layout.ppb), fillWidth());
    const double height = rules::mapHeight(m_layout, m_content.lanes.size());

    // Made without a parent because the scroll area takes ownership below; the rows made here are
    // its children and go with it.
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(rows);
    // The same 6 pixels are taken off in fillWidth and added to the fixed width below. The three
    // must change together, or a map that fits its pane would scroll.
    column->setContentsMargins(6, 0, 0, 0);
    column->setSpacing(static_cast<int>(m_layout.rowGap));
    m_sectionLane = new MapSectionLane(m_content.sections, m_songEnd, m_width, m_layout.secH, rows);
    m_sectionLane->setObjectName("mapSections");
    column->addWidget(m_sectionLane);
    column->addWidget(new MapWaveRow(m_content.peaks, m_content.meter, m_content.tempo, m_songEnd, m_width, m_layout.waveH, rows));
    // These pointers, like `m_sectionLane` above, belong to the former rows. All are replaced
    // before setWidget deletes those rows, so none is left pointing at a deleted widget.
    m_cueLanes.clear();
    // Both lists begin with the two fixed rows and gain one entry for each lane in the loop, in
    // the order of the column, as setRows needs.
    std::vector<std::pair<QString, std::optional<QColor>>> names{{"Sections", std::nullopt}, {"Band", std::nullopt}};
    std::vector<double> heights{m_layout.secH, m_layout.waveH};
    for (const rules::MapLane& lane : m_content.lanes) {
        const QColor color = mapLaneColor(lane.custom);
        auto* laneRow = new MapCueLane(lane.cues, color, m_songEnd, m_width, m_layout.laneH, rows);
        column->addWidget(laneRow);
        m_cueLanes.push_back(laneRow);
        names.emplace_back(QString::fromStdString(lane.name), color);
        heights.push_back(m_layout.laneH);
    }
    column->addStretch(1);
    rows->setFixedSize(static_cast<int>(std::ceil(m_width)) + 6, static_cast<int>(std::ceil(height)));
    m_scroll->setWidget(rows);  // deletes the former rows
    // The constructor puts a MapGutter here, which is what makes the unchecked cast hold.
    static_cast<MapGutter*>(m_gutter)->setRows(std::move(names), std::move(heights), m_layout.rowGap, m_layout.gutterW);

    // Taken from the size hint, which does not depend on whether the bar is showing, so the map
    // keeps its height when the bar comes or goes.
    const int scrollBar = m_scroll->horizontalScrollBar()->sizeHint().height();
    m_gutter->setFixedHeight(static_cast<int>(std::ceil(height)));
    setFixedHeight(static_cast<int>(std::ceil(height)) + scrollBar);
    m_emptyNote->setVisible(showsEmptyNote());
    placeEmptyNote();
}

void ArrangementMap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeEmptyNote();
}

double ArrangementMap::fillWidth() const
{
    // Only a pane on screen has a width to fill; the rows sit 6 points in from its edge.
    if (!m_scroll->isVisible()) return 0;
    // A pane narrower than the margin counts as 0, and the song's own width then decides.
    return std::max(m_scroll->viewport()->width() - 6, 0);
}

bool ArrangementMap::eventFilter(QObject* watched, QEvent* event)
{
    // The pane's width changed: a map narrower than the pane, or one stretched to it, is laid
    // out again at the new width (a song longer than the pane keeps its scale and scrolls).
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // The same formula as in rebuild. When a pane's fill width goes from 800 to 900, a song of
        // 400 is laid out again, while one of 2000 still wants 2000 and is left alone.
        const double wanted = std::max(rules::contentWidth(m_songEnd, m_layout.ppb), fillWidth());
        // Differences under one pixel are ignored. Since rebuild stores the new width, a further
        // event at the same size finds nothing to do.
        if (std::abs(wanted - m_width) >= 1) rebuild();
    }
    // The base class does not hold the event back, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ArrangementMap::placeEmptyNote()
{
    // The size has to be settled first, since the centring below uses it.
    m_emptyNote->adjustSize();
    // Centred over the height of the rows alone; the room kept for the scroll bar would push the
    // note too low.
    const double height = rules::mapHeight(m_layout, m_content.lanes.size());
    m_emptyNote->move((width() - m_emptyNote->width()) / 2, (static_cast<int>(height) - m_emptyNote->height()) / 2);
    // Keeps the note above the scroll area, its sibling in this widget.
    m_emptyNote->raise();
}

}  // namespace kestrova
