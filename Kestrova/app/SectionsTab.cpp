/*
 * Builds the Sections tab of the song editor: a painted timeline with waveform, guide strip and
 * cue lanes, two dialogs for clips, and the tab that joins them to the player. User changes pass
 * through SectionsController::edit; the binding's signals then hand the job to the write callback
 * and lead to refresh, which lays the timeline out again. The player's changed signal drives tick,
 * which moves the clock, the playhead and the scroll position. The CC dialog works on a draft held
 * by the tab, and the OSC dialog hands back plain text, so neither touches the song until it is
 * confirmed. SectionsTab::entry wires the player, controller and worker services together, in an
 * order that their references to each other depend on.
 */
#include "app/SectionsTab.h"

#include "app/CCGraphEditor.h"
#include "app/LivePalette.h"
#include "app/ViewParts.h"
#include "model/AppFolders.h"
#include "model/ConverterModel.h"
#include "model/SectionListEdits.h"
#include "model/SectionsClips.h"
#include "model/SectionsOscCommand.h"
#include "model/SectionsPlacement.h"
#include "model/SectionsStemPlayer.h"
#include "model/SectionsWaveform.h"
#include "model/SongEditorModel.h"
#include "model/detail/OffMainThread.h"
#include "preview/MixCache.h"
#include "preview/OneShotVoice.h"
#include "preview/SampleCache.h"
#include "preview/PreviewMixer.h"
#include "preview/StemMixPlayer.h"
#include "preview/output/SinkOutput.h"

#include "SelvyUI/Theme.h"
#include "SelvyUI/WaveformPeaks.h"
#include "cuenames/CueVocabulary.h"
#include "cues/GuideSlicer.h"
#include "cues/GuideStemCues.h"
#include "foundation/Text.h"
#include "importer/StemLocator.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuidePackIndex.h"
#include "songcard/SongCardFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

// Text that does not parse as a color becomes the standard gray, so callers can paint with the
// result without checking it.
QColor hexColor(const std::string& hex)
{
    return AbletonPalette::colorFromHex(hex).value_or(AbletonPalette::standardGray());
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The button is made without a parent; the layout it is added to gives it one. The name is for
// lookup, while the title doubles as the accessible name, so a title that is only a sign needs a
// better one set by the caller.
QPushButton* textButton(const QString& title, const char* name)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setAccessibleName(title);
    return button;
}

}  // namespace

// ---- Timeline -------------------------------------------------------------------------------

SectionsTimelineView::SectionsTimelineView(SectionsController& controller, QWidget* parent) : QWidget(parent), m_controller(controller)
{
    setObjectName("sectionsTimeline");
    setAccessibleName("Sections timeline");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    relayout();
}

// Both inputs are limited before the layout: zoom to 1 to 80, the same range as the tab's slider,
// and the width to at least 1, so a viewport that has no size yet cannot give a zero width to the
// conversions between beats and pixels.
void SectionsTimelineView::setZoom(double zoom, double visibleWidth)
{
    m_zoom = std::clamp(zoom, 1.0, 80.0);
    m_visibleWidth = std::max(1.0, visibleWidth);
    relayout();
}

double SectionsTimelineView::contentWidth() const
{
    return SectionsTimeline::contentWidth(m_visibleWidth, m_zoom);
}

double SectionsTimelineView::xOfBeat(double beat) const
{
    return m_controller.timeline().xOfBeat(beat, contentWidth());
}

// The guide strip takes up room only while the song has a guide stem, so every lane moves down by
// stripHeight + rowSpacing once one is found. Painting, hit testing and the widget's height all
// start from this value.
int SectionsTimelineView::lanesTop() const
{
    return waveHeight + rowSpacing + (m_controller.guideStem() ? stripHeight + rowSpacing : 0);
}

// Also valid for one past the last lane: relayout passes m_lanes.size() to get the bottom of the
// rows.
int SectionsTimelineView::laneTop(std::size_t lane) const
{
    return lanesTop() + static_cast<int>(lane) * (laneHeight + rowSpacing);
}

// Rebuilds the rows from the job and fits the widget to them. It must run after any change to the
// lanes, the guide stem or the zoom, because painting and hit testing read m_lanes and the fixed
// size. Lane numbers are positions in this list, so they hold only until the next call.
void SectionsTimelineView::relayout()
{
    m_lanes.clear();
    const GuideLanes shown = m_controller.guideLanes();
    if (shown.guideLane) m_lanes.push_back({Lane::Kind::guide, std::nullopt, "+GUIDE"});
    if (shown.loopGuideLane) m_lanes.push_back({Lane::Kind::loopGuide, std::nullopt, "Loop Guide"});
    if (shown.jumpGuideLane) m_lanes.push_back({Lane::Kind::jumpGuide, std::nullopt, "Jump Guide"});
    for (const CustomLaneModel& lane : m_controller.job().customLanes)
        m_lanes.push_back({Lane::Kind::custom, lane.id, lane.name.empty() ? QString("Custom lane") : qs(lane.name)});
    // The top of the row after the last one is the full height of the rows, spacing included; 4 px
    // of margin follow.
    const int height = laneTop(m_lanes.size()) + 4;
    setFixedSize(static_cast<int>(std::ceil(contentWidth())), height);
    update();
}

// Called on each player change, so it avoids repainting the whole timeline. A position that maps
// to the same x ends early. A negative m_playheadX means there is no line yet, and then there is
// no old strip to clear.
void SectionsTimelineView::setPlayhead(double seconds)
{
    const double x = m_controller.timeline().xOfSeconds(music::Seconds(seconds), contentWidth());
    if (x == m_playheadX) return;
    const double old = m_playheadX;
    m_playheadX = x;
    // Only the two thin strips under the old and the new line are painted again.
    if (old >= 0) update(QRect(static_cast<int>(old) - 2, 0, 5, height()));
    // The strip is 5 px wide so that it covers the 1.5 px pen and its smoothed edges. With x =
    // 100.7 the line spans about 99.95 to 101.45, and the strip covers pixels 98 to 102.
    update(QRect(static_cast<int>(x) - 2, 0, 5, height()));
}

// Turns one row into marks that painting and hit testing share, so what is drawn and what can be
// grabbed stay the same. Each mark has a key, a beat, a label, a color and a length. An empty key
// marks a tick that cannot be dragged, and length 0 gives a thin mark instead of a box. A lane
// number past the end gives no ticks.
std::vector<SectionsTimelineView::Tick> SectionsTimelineView::ticksOf(std::size_t lane) const
{
    std::vector<Tick> ticks;
    if (lane >= m_lanes.size()) return ticks;
    const ConvertJob& job = m_controller.job();
    const QColor accent = selvy::ui::Theme::accent();
    switch (m_lanes[lane].kind) {
    case Lane::Kind::guide:
        // Disabled is tested first, so a disabled section cue is gray and not orange.
        for (const LaneCue& cue : m_controller.laneCues())
            ticks.push_back({cue.id, cue.beat, qs(cue.label),
                             cue.disabled ? AbletonPalette::standardGray() : cue.isSection ? selvy::ui::Theme::orange() : accent, 0});
        break;
    case Lane::Kind::loopGuide: {
        for (const ManualCue& cue : job.loopGuideCues) ticks.push_back({cue.id.text(), cue.beat, qs(cue.label), selvy::ui::Theme::green(), 0});
        // With no loop cues of its own the song shows the derived ones in gray. They have no entry
        // in the job that a drag could move, so their key is left empty and mousePressEvent passes
        // over them.
        if (job.loopGuideCues.empty())
            for (const DerivedLoopCue& cue : loopGuidePreviewCues(job, m_controller.timeline(), m_controller.guideLanes()))
                ticks.push_back({"", cue.beat, qs(cue.label), AbletonPalette::standardGray(), 0});
        break;
    }
    case Lane::Kind::jumpGuide:
        for (const ManualCue& cue : job.jumpGuideCues) ticks.push_back({cue.id.text(), cue.beat, qs(cue.label), selvy::ui::Theme::orange(), 0});
        break;
    case Lane::Kind::custom:
        // The kind alone does not tell which custom lane is meant, so the lane is found by the id
        // stored in relayout. If it is no longer in the job, the row has no ticks.
        for (const CustomLaneModel& custom : job.customLanes) {
            if (custom.id != m_lanes[lane].customID) continue;
            for (const CustomSpot& spot : custom.spots)
                ticks.push_back({spot.id.text(), spot.beat, qs(spotLabel(spot, [](int64_t note) { return abletonNoteName(note); })),
                                 QColor(0x8e, 0x5c, 0xd9), spotLength(spot)});
        }
        break;
    }
    return ticks;
}

// Paints from back to front, with the playhead last so that it lies over every row. The waveform
// and the lanes are skipped when they lie outside the exposed part, which keeps the narrow updates
// from setPlayhead cheap.
void SectionsTimelineView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect exposed = event->rect();
    if (exposed.top() < waveHeight) paintWaveform(painter, exposed);
    if (m_controller.guideStem()) paintStrip(painter, waveHeight + rowSpacing);
    for (std::size_t lane = 0; lane < m_lanes.size(); ++lane)
        if (QRect(0, laneTop(lane), width(), laneHeight).intersects(exposed)) paintLane(painter, lane, exposed);
    if (m_playheadX >= 0) {
        painter.setPen(QPen(selvy::ui::Theme::red(), 1.5));
        painter.drawLine(QPointF(m_playheadX, 0), QPointF(m_playheadX, height()));
    }
}

// Layers go from back to front: background, section bands, grid, waveform outline, section lines
// with names, count-in line, then meter and tempo marks. Changing the order would hide the thin
// lines under the fills. Positions come from the timeline with the same content width, which keeps
// the layers aligned.
void SectionsTimelineView::paintWaveform(QPainter& painter, const QRect& exposed)
{
    const ConvertJob& job = m_controller.job();
    const SectionsTimeline& timeline = m_controller.timeline();
    const double w = contentWidth();
    const QColor secondary = selvy::ui::Theme::secondary(palette());
    painter.save();
    painter.setClipRect(exposed.intersected(QRect(0, 0, width(), waveHeight)));
    QColor back = secondary;
    back.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(0, 0, w, waveHeight), 6, 6);

    const SectionColorLookup& lookup = m_colorLookup;
    // One color for each entry of sectionBeats, worked out once. The bands, the outline's
    // signature and the section lines below all index this list, so it must stay the same length
    // as sectionBeats.
    std::vector<std::string> colors;
    for (std::size_t i = 0; i < job.sectionBeats.size(); ++i) colors.push_back(sectionColorHex(job, i, lookup));
    for (const SectionBand& band : sectionBands(job, timeline, w)) {
        if (band.x1 < exposed.left() || band.x0 > exposed.right()) continue;
        QColor fill = hexColor(colors[band.section]);
        fill.setAlphaF(0.16f);
        painter.fillRect(QRectF(band.x0, 0, band.x1 - band.x0, waveHeight), fill);
    }
    // The range is 2 px wider than the exposed part on both sides, so a line just outside it whose
    // pen reaches in is painted too.
    const double from = timeline.beatOfX(exposed.left() - 2, w);
    const double to = timeline.beatOfX(exposed.right() + 2, w);
    for (const GridLine& line : timeline.gridLines(w, from, to)) {
        QColor ink = secondary;
        ink.setAlphaF(line.bar ? 0.35f : 0.12f);
        painter.setPen(QPen(ink, line.bar ? 1.5 : 1.0));
        const double x = timeline.xOfBeat(line.beat, w);
        painter.drawLine(QPointF(x, 0), QPointF(x, waveHeight));
    }
    // Building the outline is the costly step, so the path is kept and rebuilt only when the
    // signature differs. The signature gets the number of peaks, not their values; that is why
    // setMixPeaks clears the stored one when new peaks come in. A cleared signature differs from
    // any value, which forces the rebuild.
    const uint64_t signature =
        waveformSignature(job, timeline, w, m_controller.guideRecording().peaks.size() + m_mixPeaks.size(), m_controller.audioSeconds(), colors);
    if (m_outlineSignature != signature) {
        m_outlineSignature = signature;
        m_outline = QPainterPath();
        const std::vector<OutlinePoint> points = mixOutline(m_mixPeaks, m_controller.audioSeconds(), timeline, w, waveHeight);
        if (!points.empty()) {
            m_outline.moveTo(points.front().x, points.front().y);
            for (std::size_t i = 1; i < points.size(); ++i) m_outline.lineTo(points[i].x, points[i].y);
            m_outline.closeSubpath();
        }
    }
    if (!m_outline.isEmpty()) {
        QColor fill = selvy::ui::Theme::accent();
        fill.setAlphaF(0.32f);
        QColor stroke = selvy::ui::Theme::accent();
        stroke.setAlphaF(0.75f);
        painter.setBrush(fill);
        painter.setPen(QPen(stroke, 0.8));
        // The message needs both an empty outline and missing peaks. Peaks that give no outline
        // leave the area without text. songRead tells the two waits apart: first the song's files,
        // then its waveform.
        painter.drawPath(m_outline);
    } else if (m_mixPeaks.empty()) {
        painter.setPen(secondary);
        painter.setFont(selvy::ui::Theme::font(TextStyle::caption));
        painter.drawText(QRectF(exposed.left(), 0, std::max(exposed.width(), 200), waveHeight), Qt::AlignCenter,
                         m_controller.songRead() ? "Generating waveform…" : "Loading the song…");
    }
    for (std::size_t i = 0; i < job.sectionBeats.size(); ++i) {
        QColor line = hexColor(colors[i]);
        line.setAlphaF(0.9f);
        painter.setPen(QPen(line, 1));
        const double x = timeline.xOfBeat(job.sectionBeats[i], w);
        painter.drawLine(QPointF(x, 0), QPointF(x, waveHeight));
        // sectionNames may be shorter than sectionBeats; a section without a name still gets its
        // line.
        if (i < job.sectionNames.size()) {
            painter.setPen(hexColor(colors[i]).darker(110));
            painter.setFont(selvy::ui::Theme::font(TextStyle::caption2));
            painter.drawText(QPointF(x + 3, waveHeight - 6), qs(job.sectionNames[i]));
        }
    }
    if (job.countInOn) {
        painter.setPen(QPen(hexColor(countInColorHex(lookup)), 2));
        const double x = timeline.xOfBeat(timeline.countInStartBeat(), w);
        painter.drawLine(QPointF(x, 0), QPointF(x, waveHeight));
    }
    QFont bold = selvy::ui::Theme::font(TextStyle::caption2);
    bold.setBold(true);
    painter.setFont(bold);
    // Meter labels have their baseline at y = 18 and tempo labels below at y = 33, so a meter and
    // a tempo change on the same beat can both be read.
    for (const TimelineMarker& marker : meterMarkers(timeline)) {
        const double x = timeline.xOfBeat(marker.beat, w);
        const QColor purple(0xaf, 0x52, 0xde);
        painter.setPen(QPen(purple, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(x, 0), QPointF(x, waveHeight));
        painter.setPen(purple);
        painter.drawText(QPointF(x + 3, 9 + 9), qs(marker.label));
    }
    for (const TimelineMarker& marker : tempoMarkers(timeline)) {
        const double x = timeline.xOfBeat(marker.beat, w);
        painter.setPen(QPen(selvy::ui::Theme::green(), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, 0), QPointF(x, waveHeight));
        painter.setPen(selvy::ui::Theme::green());
        painter.drawText(QPointF(x + 3, 24 + 9), qs(marker.label));
    }
    // Takes the clip away again. Without this the guide strip, the lanes and the playhead, painted
    // next with the same painter, would be cut to the waveform area.
    painter.restore();
}

// Draws the song's own guide recording. guideOutline gives points relative to the strip, so top is
// added to each y. Unlike the waveform, this path is built anew on each paint.
void SectionsTimelineView::paintStrip(QPainter& painter, int top)
{
    const double w = contentWidth();
    QColor back = selvy::ui::Theme::orange();
    back.setAlphaF(0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(0, top, w, stripHeight), 6, 6);
    const GuideRecording& recording = m_controller.guideRecording();
    const std::vector<OutlinePoint> points =
        guideOutline(m_controller.job(), recording.peaks, recording.duration, m_controller.timeline(), w, stripHeight);
    if (!points.empty()) {
        QPainterPath path;
        path.moveTo(points.front().x, top + points.front().y);
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, top + points[i].y);
        path.closeSubpath();
        QColor fill = selvy::ui::Theme::orange();
        fill.setAlphaF(0.3f);
        QColor stroke = selvy::ui::Theme::orange();
        stroke.setAlphaF(0.75f);
        painter.setBrush(fill);
        painter.setPen(QPen(stroke, 0.8));
        painter.drawPath(path);
    }
    painter.setPen(selvy::ui::Theme::orange());
    painter.setFont(selvy::ui::Theme::font(TextStyle::caption2));
    // The label follows the peaks: while there are none it reports loading, afterwards it names
    // the strip.
    painter.drawText(QPointF(6, top + 12), recording.peaks.empty() ? "Loading guide…" : "ORIGINAL GUIDE");
}

// Paints a row's background, its name and its ticks. The ticks come from ticksOf, the same list
// the mouse handlers search.
void SectionsTimelineView::paintLane(QPainter& painter, std::size_t lane, const QRect& exposed)
{
    const int top = laneTop(lane);
    const double w = contentWidth();
    QColor back = selvy::ui::Theme::secondary(palette());
    back.setAlphaF(0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(0, top, w, laneHeight), 4, 4);
    painter.setFont(selvy::ui::Theme::font(TextStyle::caption2));
    // The lane's name stays at the left edge of what is in view.
    QColor nameInk = selvy::ui::Theme::secondary(palette());
    nameInk.setAlphaF(0.8f);
    painter.setPen(nameInk);
    const int visibleLeft = visibleRegion().boundingRect().left();
    painter.drawText(QRectF(visibleLeft + 6, top, 200, laneHeight), Qt::AlignVCenter | Qt::AlignLeft, m_lanes[lane].name);
    const SectionsTimeline& timeline = m_controller.timeline();
    for (const Tick& tick : ticksOf(lane)) {
        // While a tick is dragged it is drawn at m_dragBeat, though the job still holds the old
        // beat; the job changes only in dropCue. Both lane and key must match, so that just the
        // grabbed tick moves.
        const double beat = m_dragging && m_dragLane == lane && tick.key == m_dragKey ? m_dragBeat : tick.beat;
        const double x = timeline.tickX(beat, w);
        if (x < exposed.left() - 200 || x > exposed.right() + 4) continue;
        if (tick.length > 0) {
            // A clip is drawn as long as it lasts, but at least 6 px wide so it stays visible when
            // zoomed out. With x = 100 and x1 = 102 the box is 6 px wide, not 2.
            const double x1 = timeline.xOfBeat(beat + tick.length, w);
            QColor fill = tick.color;
            fill.setAlphaF(0.35f);
            painter.setPen(QPen(tick.color, 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(x, top + 3, std::max(x1 - x, 6.0), laneHeight - 6), 3, 3);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tick.color);
            painter.drawRoundedRect(QRectF(x - 2, top + 3, 4, laneHeight - 6), 2, 2);
        }
        painter.setPen(selvy::ui::Theme::primary(palette()));
        painter.drawText(QPointF(x + 5, top + laneHeight / 2.0 + 4), tick.label);
    }
}

// The spacing between rows belongs to no lane, so a press there gives nullopt, as does one below
// the last row.
std::optional<std::size_t> SectionsTimelineView::laneAt(int y) const
{
    for (std::size_t lane = 0; lane < m_lanes.size(); ++lane)
        if (y >= laneTop(lane) && y < laneTop(lane) + laneHeight) return lane;
    return std::nullopt;
}

// Commits a finished drag to the job and reports how it went. The result stays gone when the lane
// number is out of range, the key matches no cue or the key is not a valid id. The lambda writes
// to local variables, so it relies on edit running it before returning. A taken spot is signalled,
// which lets the tab show the alert.
Placement SectionsTimelineView::dropCue(std::size_t lane, const std::string& key, double beat)
{
    if (lane >= m_lanes.size()) return Placement::gone;
    Placement result = Placement::gone;
    // Row, cues and timeline are copied. The edit can signal back into relayout, which clears
    // m_lanes, and a reference into that list would then dangle.
    const Lane row = m_lanes[lane];
    const std::vector<LaneCue> cues = m_controller.laneCues();
    const SectionsTimeline timeline = m_controller.timeline();
    const std::optional<selvy::Uuid> id = selvy::Uuid::parse(key);
    m_controller.edit([&](ConvertJob& job) {
        switch (row.kind) {
        // Cues of the guide lane are compared by their text key, as laneCues hands them out. The
        // other lanes hold entries with a Uuid, so they need the parsed id.
        case Lane::Kind::guide: {
            const auto cue = std::find_if(cues.begin(), cues.end(), [&](const LaneCue& c) { return c.id == key; });
            if (cue != cues.end()) result = commitCueDrag(job, timeline, cues, *cue, beat);
            break;
        }
        case Lane::Kind::loopGuide:
            if (id) result = commitGuideLaneDrag(job.loopGuideCues, timeline, *id, beat);
            break;
        case Lane::Kind::jumpGuide:
            if (id) result = commitGuideLaneDrag(job.jumpGuideCues, timeline, *id, beat);
            break;
        case Lane::Kind::custom:
            for (CustomLaneModel& custom : job.customLanes)
                if (custom.id == row.customID && id) result = commitSpotDrag(custom, timeline, *id, beat);
            break;
        }
    });
    if (result == Placement::taken) emit spotTaken();
    update();
    return result;
}

// Decides what the press starts. In the waveform it starts scrubbing at once; in a lane it only
// remembers the nearest tick, and the drag begins in mouseMoveEvent. State left by an earlier
// press is cleared first, also for other buttons, so a right click cannot carry on an old drag.
void SectionsTimelineView::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->pos();
    m_dragging = false;
    m_dragLane.reset();
    if (event->button() != Qt::LeftButton) return;
    if (event->pos().y() < waveHeight) {
        m_scrubbing = true;
        const music::Seconds at = scrubPosition(m_controller.timeline(), event->pos().x(), contentWidth(), m_controller.audioSeconds());
        emit scrubbed(at.value(), false);
        return;
    }
    const std::optional<std::size_t> lane = laneAt(event->pos().y());
    if (!lane) return;
    const double w = contentWidth();
    // A thin mark must be less than 8 px away to be picked. With marks 5 and 3 px away, the first
    // lowers nearest to 5 and the second then wins with 3. A press inside a clip's box counts as
    // well, however far it is from the clip's start.
    double nearest = 8;
    for (const Tick& tick : ticksOf(*lane)) {
        if (tick.key.empty()) continue;
        const double distance = std::abs(m_controller.timeline().tickX(tick.beat, w) - event->pos().x());
        if (distance < nearest || (tick.length > 0 && event->pos().x() >= m_controller.timeline().xOfBeat(tick.beat, w) &&
                                   event->pos().x() <= m_controller.timeline().xOfBeat(tick.beat + tick.length, w))) {
            nearest = distance;
            m_dragLane = lane;
            m_dragKey = tick.key;
            // The starting beat is kept because each move is computed from it and the whole
            // distance since the press, so rounding does not add up from one event to the next.
            m_dragFromBeat = tick.beat;
            m_dragBeat = tick.beat;
        }
    }
}

void SectionsTimelineView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_scrubbing) {
        emit scrubbed(scrubPosition(m_controller.timeline(), event->pos().x(), contentWidth(), m_controller.audioSeconds()).value(), false);
        return;
    }
    if (!m_dragLane) return;
    const double dx = event->pos().x() - m_pressAt.x();
    // A press that moves less than 3 px stays a click, so an unsteady hand does not shift a cue.
    // Pressed at x = 100, the drag starts at 103 or 97. Once started it also follows distances
    // under 3 px, so a tick can be brought back to its place.
    if (!m_dragging && std::abs(dx) < 3) return;
    m_dragging = true;
    m_dragBeat = m_controller.timeline().dragBeat(m_dragFromBeat, dx, contentWidth());
    update(QRect(0, laneTop(*m_dragLane), width(), laneHeight));
}

// Ends what mousePressEvent began. The last scrub signal carries true, which makes the tab seek
// instead of just moving the position. A tick that was pressed but not dragged is simply let go,
// without an edit.
void SectionsTimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_scrubbing) {
        m_scrubbing = false;
        emit scrubbed(scrubPosition(m_controller.timeline(), event->pos().x(), contentWidth(), m_controller.audioSeconds()).value(), true);
        return;
    }
    if (m_dragLane && m_dragging) {
        // The drag state is cleared before the drop, because dropCue can relayout, repaint and
        // raise an alert. The tick is then painted at the beat the job holds, not at the drag
        // position. The lane number is copied first since m_dragLane is emptied.
        const std::size_t lane = *m_dragLane;
        m_dragging = false;
        m_dragLane.reset();
        dropCue(lane, m_dragKey, m_dragBeat);
    }
    m_dragLane.reset();
}

// tick passes the peaks in on each player change, so equal ones end here without a repaint. New
// peaks of the same count would not change the signature built in paintWaveform; clearing it
// forces a new outline.
void SectionsTimelineView::setMixPeaks(std::vector<float> peaks)
{
    if (peaks.size() == m_mixPeaks.size() && peaks == m_mixPeaks) return;
    m_mixPeaks = std::move(peaks);
    m_outlineSignature.reset();
    update(QRect(0, 0, width(), waveHeight));
}

// ---- CC sheet -------------------------------------------------------------------------------

SectionsCCSheet::SectionsCCSheet(SectionsCCEdit& edit, std::function<void()> save, QWidget* parent) : QDialog(parent), m_edit(edit)
{
    // The sheet edits the SectionsCCEdit it is given by reference, so that object must outlive it.
    // Each control changes the draft and then calls refresh, which fills the controls from the
    // draft again. The song is reached only through the save callback.
    setObjectName("sectionsCCSheet");
    setWindowTitle("MIDI CC");
    setMinimumWidth(580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* strip = new QWidget;
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(8);
    stripRow->addWidget(ViewParts::label("MIDI CC", TextStyle::headline, Tone::primary));
    m_tabs = new QWidget;
    auto* tabsRow = new QHBoxLayout(m_tabs);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(4);
    stripRow->addWidget(m_tabs);
    auto* add = ViewParts::symbolButton("plus", "Automate another CC controller in this clip", Tone::primary);
    add->setObjectName("ccAddLane");
    add->setAccessibleName("Add CC controller");
    stripRow->addWidget(add);
    auto* controller = new QSpinBox;
    controller->setObjectName("ccController");
    controller->setAccessibleName("CC controller");
    controller->setRange(0, 127);
    controller->setPrefix("CC ");
    stripRow->addWidget(controller);
    m_remove = ViewParts::symbolButton("trash", "Remove this controller", Tone::secondary);
    m_remove->setObjectName("ccRemoveLane");
    m_remove->setAccessibleName("Remove CC controller");
    stripRow->addWidget(m_remove);
    stripRow->addStretch(1);
    column->addWidget(strip);

    auto* lengthRow = new QWidget;
    auto* lengthLayout = new QHBoxLayout(lengthRow);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    lengthLayout->setSpacing(8);
    m_length = ViewParts::label("", TextStyle::body, Tone::primary);
    m_length->setMinimumWidth(130);
    lengthLayout->addWidget(m_length);
    auto* shorter = textButton("−", "ccShorter");
    shorter->setAccessibleName("Shorter");
    auto* longer = textButton("+", "ccLonger");
    longer->setAccessibleName("Longer");
    lengthLayout->addWidget(shorter);
    lengthLayout->addWidget(longer);
    lengthLayout->addSpacing(8);
    m_grid = new QComboBox;
    m_grid->setObjectName("ccGrid");
    m_grid->setAccessibleName("Grid");
    for (const CCGridUnit unit : CCEnvelopeModel::gridUnits) m_grid->addItem(qs(std::string(CCEnvelopeModel::label(unit))));
    lengthLayout->addWidget(m_grid);
    lengthLayout->addStretch(1);
    column->addWidget(lengthRow);

    m_graph = new CCGraphEditor;
    m_graph->setObjectName("ccGraph");
    m_graph->setAccessibleName("CC envelope");
    m_graph->setFixedHeight(240);
    column->addWidget(m_graph);
    auto* help = ViewParts::label("Click the line to add a point · drag to move (snaps to the grid & to whole values) · Ctrl fine · "
                                  "Alt-drag a segment to curve it · right-click a point to delete",
                                  TextStyle::caption2, Tone::secondary);
    help->setWordWrap(true);
    column->addWidget(help);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton("Cancel", "ccCancel");
    auto* saveButton = textButton("Save", "ccSave");
    saveButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);

    connect(add, &QToolButton::clicked, this, [this] {
        m_edit.addLane();
        refresh();
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        m_edit.removeLane(m_edit.sel());
        refresh();
    });
    // Only a number that differs from the selected lane's is passed on, so a value that is already
    // set causes no edit and no refresh. Without a selection there is no lane to index.
    connect(controller, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_edit.hasSelection() && m_edit.lanes()[static_cast<std::size_t>(m_edit.sel())].controller != value) {
            m_edit.setController(m_edit.sel(), value);
            refresh();
        }
    });
    // The step is one grid unit, so the length follows whatever grid is chosen at the time of the
    // click.
    connect(shorter, &QPushButton::clicked, this, [this] {
        m_edit.setLenBeats(m_edit.lenBeats() - m_edit.gridStep());
        refresh();
    });
    connect(longer, &QPushButton::clicked, this, [this] {
        m_edit.setLenBeats(m_edit.lenBeats() + m_edit.gridStep());
        refresh();
    });
    // activated comes from a choice by the user, not from setCurrentIndex, so refresh can set the
    // index without starting another edit.
    connect(m_grid, &QComboBox::activated, this, [this](int index) {
        m_edit.setGridUnit(CCEnvelopeModel::gridUnits[static_cast<std::size_t>(index)]);
        refresh();
    });
    // Points go into the draft without a refresh: the graph already shows them, and setting them
    // again would interfere with the drag that is sending them.
    connect(m_graph, &CCGraphEditor::pointsEdited, this, [this](const std::vector<CCPoint>& points) { m_edit.setPoints(m_edit.sel(), points); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_edit.cancel();
        reject();
    });
    // The sheet closes only if the save ended the edit. If the draft is still being edited
    // afterwards, the dialog stays open with its content.
    connect(saveButton, &QPushButton::clicked, this, [this, save = std::move(save)] {
        save();
        if (!m_edit.editing()) accept();
    });
    // rejected also covers Escape and closing the window, which do not pass through the Cancel
    // button, so the draft is dropped in those cases too.
    connect(this, &QDialog::rejected, this, [this] { m_edit.cancel(); });
    // Must be set before the first refresh, which fills this box and shows or hides it.
    m_controllerBox = controller;
    refresh();
}

// Makes the whole sheet match the draft: tabs, length text, grid choice and graph. The tabs are
// built anew because lanes may have been added, removed or given another controller number.
// Without a selected lane the number box and the graph are hidden and left as they were.
void SectionsCCSheet::refresh()
{
    auto* tabsRow = static_cast<QHBoxLayout*>(m_tabs->layout());
    while (QLayoutItem* item = tabsRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_edit.lanes().size(); ++i) {
        auto* tab = textButton(QString("CC %1").arg(m_edit.lanes()[i].controller), "ccLaneTab");
        tab->setCheckable(true);
        tab->setChecked(static_cast<int>(i) == m_edit.sel());
        connect(tab, &QPushButton::clicked, this, [this, i] {
            m_edit.selectLane(static_cast<int>(i));
            refresh();
        });
        tabsRow->addWidget(tab);
    }
    const auto [num, den] = m_edit.meter();
    // Lengths are in quarter-note beats, so a bar is num * 4 / den of them. In 6/8 that is 6 * 4 /
    // 8 = 3, and a clip of 6 beats counts as 2 bars. A denominator below 1 is taken as 1 to avoid
    // dividing by zero.
    m_length->setText(qs(CCEnvelopeModel::countLabel(m_edit.lenBeats(), "beat") + " · " +
                         CCEnvelopeModel::countLabel(m_edit.lenBeats() / (num * 4.0 / std::max(den, 1)), "bar")));
    m_grid->setCurrentIndex(static_cast<int>(std::find(CCEnvelopeModel::gridUnits.begin(), CCEnvelopeModel::gridUnits.end(), m_edit.gridUnit()) -
                                             CCEnvelopeModel::gridUnits.begin()));
    // The button is there only with two or more lanes, so the last one cannot be removed here.
    m_remove->setVisible(m_edit.lanes().size() >= 2);
    m_controllerBox->setVisible(m_edit.hasSelection());
    m_graph->setVisible(m_edit.hasSelection());
    if (m_edit.hasSelection()) {
        const CCLane& lane = m_edit.lanes()[static_cast<std::size_t>(m_edit.sel())];
        // Filling the box would otherwise emit valueChanged and run the handler meant for the
        // user's input.
        const QSignalBlocker block(m_controllerBox);
        m_controllerBox->setValue(static_cast<int>(lane.controller));
        // The graph gets the clip length, the bar length, the grid step and the length of one beat
        // of the meter, all in quarter notes. For 6/8 the bar is 3 and the beat 4 / 8 = 0.5. The
        // length is at least 0.25 so the graph has some width to draw on.
        m_graph->setScale(std::max(m_edit.lenBeats(), 0.25), num * 4.0 / std::max(den, 1), m_edit.gridStep(), 4.0 / std::max(den, 1));
        m_graph->setGhosts(m_edit.ghosts());
        m_graph->setPoints(lane.points);
    }
}

// ---- OSC sheet ------------------------------------------------------------------------------

SectionsOscSheet::SectionsOscSheet(QString text, std::vector<std::string> suggestions, QWidget* parent)
    : QDialog(parent), m_suggestions(std::move(suggestions))
{
    // This dialog changes nothing by itself. It starts from the text it is given, and whoever
    // opens it reads text() when it finishes and decides what to do with it.
    setObjectName("sectionsOscSheet");
    setWindowTitle("OSC command");
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(ViewParts::label("OSC command", TextStyle::headline, Tone::primary));
    column->addWidget(ViewParts::label("Chain several with “;”: the plugin runs each in order.", TextStyle::caption, Tone::secondary));
    m_field = new QLineEdit(text);
    m_field->setObjectName("oscField");
    m_field->setAccessibleName("OSC command");
    m_field->setPlaceholderText("/loop/enable; /global/play");
    column->addWidget(m_field);
    m_list = new QListWidget;
    m_list->setObjectName("oscSuggestions");
    m_list->setAccessibleName("Suggestions");
    m_list->setMaximumHeight(240);
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(m_list);
    m_none = ViewParts::label("No matching commands: type a command, or add sources in Settings ▸ OSC Commands.", TextStyle::caption, Tone::secondary);
    m_none->setWordWrap(true);
    column->addWidget(m_none);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton("Cancel", "oscCancel");
    auto* set = textButton("Set", "oscSet");
    set->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(set);
    column->addLayout(buttons);
    connect(m_field, &QLineEdit::textChanged, this, &SectionsOscSheet::refresh);
    // The whole field goes in along with the suggestion, since it may hold a chain of commands.
    // setText emits textChanged, so the list is matched again right after the choice.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_field->setText(qs(applyOscSuggestion(m_field->text().toStdString(), item->text().toStdString())));
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(set, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

QString SectionsOscSheet::text() const
{
    return m_field->text();
}

// Runs on each change of the field. Either the list or the hint is visible, never both, depending
// on whether anything matches.
void SectionsOscSheet::refresh()
{
    const std::vector<std::string> matches = matchingOscSuggestions(m_suggestions, m_field->text().toStdString());
    m_list->clear();
    for (const std::string& match : matches) m_list->addItem(qs(match));
    m_list->setVisible(!matches.empty());
    m_none->setVisible(matches.empty());
}

// ---- The tab --------------------------------------------------------------------------------

SectionsTab::SectionsTab(std::unique_ptr<preview::StemMixPlayer> player, std::unique_ptr<SectionsController> controller,
                         std::unique_ptr<SectionsStemPlayer> port, std::function<void(const ConvertJob&)> write,
                         std::vector<std::string> oscSuggestions, SectionColorLookup colorLookup, QWidget* parent)
    : QWidget(parent), m_player(std::move(player)), m_port(std::move(port)), m_controller(std::move(controller)), m_write(std::move(write)),
      m_oscSuggestions(std::move(oscSuggestions))
{
    // The tab owns the player, the port and the controller. It builds its rows first and connects
    // signals afterwards, so setting up the widgets triggers no edits. The closing refresh brings
    // the job's values into the controls.
    setObjectName("sectionsTab");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    // Transport row.
    auto* transport = new QHBoxLayout;
    transport->setSpacing(8);
    m_play = ViewParts::symbolButton("play.circle", "Play or pause the song (Space)", Tone::primary, 22);
    m_play->setObjectName("sectionsPlay");
    m_play->setAccessibleName("Play");
    m_play->setShortcut(Qt::Key_Space);
    transport->addWidget(m_play);
    m_clock = ViewParts::label("0:00", TextStyle::body, Tone::primary);
    m_clock->setObjectName("sectionsClock");
    m_clock->setMinimumWidth(90);
    transport->addWidget(m_clock);
    auto* addCue = new QToolButton;
    addCue->setObjectName("sectionsAddCue");
    addCue->setText("Add cue");
    addCue->setAccessibleName("Add cue at the playhead");
    addCue->setPopupMode(QToolButton::InstantPopup);
    auto* cueMenu = new QMenu(addCue);
    // Each action keeps its own copy of the name, because it runs long after the loop is over.
    for (const std::string& name : selvy::cuenames::perfCueNames())
        cueMenu->addAction(qs(name), this, [this, name] { addCueAtPlayhead(name); });
    addCue->setMenu(cueMenu);
    transport->addWidget(addCue);
    auto* addSection = textButton("Add section", "sectionsAddSection");
    transport->addWidget(addSection);
    auto* addMeter = new QToolButton;
    addMeter->setObjectName("sectionsAddMeter");
    addMeter->setText("Add meter");
    addMeter->setAccessibleName("Add a time signature at the playhead");
    addMeter->setPopupMode(QToolButton::InstantPopup);
    auto* meterMenu = new QMenu(addMeter);
    for (const auto& [num, den] : std::vector<std::pair<int, int>>{{4, 4}, {3, 4}, {2, 4}, {6, 8}, {12, 8}, {9, 8}, {5, 4}, {7, 8}})
        meterMenu->addAction(QString("%1/%2").arg(num).arg(den), this, [this, num, den] { addMeterAtPlayhead(num, den); });
    addMeter->setMenu(meterMenu);
    transport->addWidget(addMeter);
    transport->addStretch(1);
    m_click = new QCheckBox("Click");
    m_click->setObjectName("sectionsClick");
    m_click->setAccessibleName("Play the click");
    m_guide = new QCheckBox("Guide");
    m_guide->setObjectName("sectionsGuide");
    m_guide->setAccessibleName("Play the guide");
    m_follow = new QCheckBox("Follow");
    m_follow->setObjectName("sectionsFollow");
    m_follow->setAccessibleName("Follow the playhead");
    m_follow->setChecked(true);
    transport->addWidget(m_click);
    transport->addWidget(m_guide);
    transport->addWidget(m_follow);
    transport->addWidget(ViewParts::label("Zoom", TextStyle::caption, Tone::secondary));
    m_zoom = new QSlider(Qt::Horizontal);
    m_zoom->setObjectName("sectionsZoom");
    m_zoom->setAccessibleName("Zoom");
    // The range equals the limits in SectionsTimelineView::setZoom, so no slider position is cut
    // off there.
    m_zoom->setRange(1, 80);
    m_zoom->setFixedWidth(150);
    transport->addWidget(m_zoom);
    column->addLayout(transport);

    // Count-in and lanes row.
    auto* options = new QHBoxLayout;
    options->setSpacing(8);
    m_countIn = new QCheckBox("Count-in");
    m_countIn->setObjectName("sectionsCountIn");
    m_countIn->setAccessibleName("Count-in");
    m_countInBars = new QComboBox;
    m_countInBars->setObjectName("sectionsCountInBars");
    m_countInBars->setAccessibleName("Count-in bars");
    // The number of bars travels as item data, so handlers need not work it out from the position:
    // index 2 means 4 bars, not 3.
    for (const int bars : {1, 2, 4}) m_countInBars->addItem(bars == 1 ? QString("1 bar") : QString("%1 bars").arg(bars), bars);
    m_beforeSong = new QCheckBox("Before the song");
    m_beforeSong->setObjectName("sectionsBeforeSong");
    m_beforeSong->setAccessibleName("Count-in before the song");
    options->addWidget(m_countIn);
    options->addWidget(m_countInBars);
    options->addWidget(m_beforeSong);
    options->addSpacing(16);
    auto* addLane = textButton("Add lane", "sectionsAddLane");
    auto* addCC = textButton("CC clip", "sectionsAddCC");
    addCC->setAccessibleName("Add a CC clip at the playhead");
    auto* addOsc = textButton("OSC clip", "sectionsAddOsc");
    addOsc->setAccessibleName("Add an OSC clip at the playhead");
    options->addWidget(addLane);
    options->addWidget(addCC);
    options->addWidget(addOsc);
    options->addStretch(1);
    m_status = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_status->setObjectName("sectionsStatus");
    options->addWidget(m_status);
    column->addLayout(options);

    // The lanes' names beside the scrolled timeline.
    auto* body = new QHBoxLayout;
    body->setSpacing(6);
    m_timeline = new SectionsTimelineView(*m_controller);
    m_timeline->setColorLookup(std::move(colorLookup));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("sectionsScroll");
    m_scroll->setWidget(m_timeline);
    // The timeline sets its own fixed size in relayout; letting the scroll area resize it would
    // work against the zoom.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body->addWidget(m_scroll, 1);
    column->addLayout(body, 1);

    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->isPlaying()) m_player->pause();
        else m_player->play();
    });
    connect(addSection, &QPushButton::clicked, this, &SectionsTab::addSectionAtPlayhead);
    connect(addLane, &QPushButton::clicked, this, &SectionsTab::addCustomLane);
    connect(addCC, &QPushButton::clicked, this, &SectionsTab::addCCClip);
    connect(addOsc, &QPushButton::clicked, this, &SectionsTab::addOscClip);
    connect(m_click, &QCheckBox::toggled, this, [this](bool on) { m_controller->previews().setClickOn(on); });
    connect(m_guide, &QCheckBox::toggled, this, [this](bool on) { m_controller->previews().setGuideOn(on); });
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) { m_timeline->setZoom(value, m_scroll->viewport()->width()); });
    // toggled also fires when code changes the box. That is why refresh blocks the signals of the
    // count-in controls while it sets them; otherwise showing a song would edit it.
    connect(m_countIn, &QCheckBox::toggled, this, [this](bool on) { m_controller->edit([on](ConvertJob& job) { job.countInOn = on; }); });
    connect(m_countInBars, &QComboBox::activated, this, [this](int index) {
        const int64_t bars = m_countInBars->itemData(index).toInt();
        m_controller->edit([bars](ConvertJob& job) { job.countInBars = bars; });
    });
    connect(m_beforeSong, &QCheckBox::toggled, this,
            [this](bool on) { m_controller->edit([on](ConvertJob& job) { job.countInBeforeSong = on; }); });
    connect(m_timeline, &SectionsTimelineView::spotTaken, this, &SectionsTab::showSpotTaken);
    // While the mouse is down only the position is moved; the seek waits for the release, which
    // comes with ended set to true.
    connect(m_timeline, &SectionsTimelineView::scrubbed, this, [this](double seconds, bool ended) {
        if (ended) m_player->seek(seconds);
        else m_player->setPosition(seconds);
    });
    // Two signals of the binding have separate jobs: edited passes the job to the write callback,
    // and fieldChanged updates this tab's own controls. An empty callback is allowed and means the
    // edits stay in the controller.
    connect(&m_controller->binding(), &SectionsJobBinding::edited, this, [this] {
        if (m_write) m_write(m_controller->job());
    });
    connect(&m_controller->binding(), &SectionsJobBinding::fieldChanged, this, [this](JobField) { refresh(); });
    connect(m_controller.get(), &SectionsController::stateChanged, this, &SectionsTab::refresh);
    connect(&m_controller->previews(), &SectionsPreviews::renderingChanged, this, &SectionsTab::refresh);
    connect(m_player.get(), &preview::StemMixPlayer::changed, this, &SectionsTab::tick);
    refresh();
}

SectionsTab::~SectionsTab()
{
    // Pausing comes first because the player may emit changed, and tick then uses the controller,
    // which must still exist.
    m_player->pause();
    // The controller goes before the player it plays on.
    m_controller.reset();
}

// Goes through the slider, which limits the value to its range and then passes it to the timeline
// by valueChanged. The slider and the view therefore agree.
void SectionsTab::setZoom(int zoom)
{
    m_zoom->setValue(zoom);
}

// Puts the beat at the left edge of the view. The scroll bar limits the value, so beats near the
// end of the song stop at the last possible position.
void SectionsTab::scrollToBeat(double beat)
{
    m_scroll->horizontalScrollBar()->setValue(static_cast<int>(m_timeline->xOfBeat(beat)));
}

// The song is loaded when the tab is shown, not when it is built. The zoom is applied here too,
// because the viewport's width is now known and the timeline's width depends on it.
void SectionsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_controller->loadSong();
    m_timeline->setZoom(m_zoom->value(), m_scroll->viewport()->width());
}

void SectionsTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_controller->leaveTab();
}

// The content width is derived from the viewport's width, so a new size needs the same zoom
// applied again.
void SectionsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_timeline->setZoom(m_zoom->value(), m_scroll->viewport()->width());
}

// Shows the job's state in the controls and lays the timeline out again. It runs after field
// changes, controller state changes and changes in preview rendering, so it must not cause an edit
// itself.
void SectionsTab::refresh()
{
    const ConvertJob& job = m_controller->job();
    {
        // Without the blockers, setChecked would emit toggled and the handlers would write the
        // value back into the song, starting the next round of signals. The inner scope ends the
        // blocking as soon as the three controls are set.
        const QSignalBlocker a(m_countIn), b(m_countInBars), c(m_beforeSong);
        m_countIn->setChecked(job.countInOn);
        // findData gives -1 for a count that is not in the list, and max turns that into the first
        // entry. With 3 bars the box shows "1 bar", while the job keeps its 3.
        m_countInBars->setCurrentIndex(std::max(0, m_countInBars->findData(static_cast<int>(job.countInBars))));
        m_beforeSong->setChecked(job.countInBeforeSong);
    }
    m_countIn->setVisible(job.isManual);
    m_countInBars->setVisible(job.isManual);
    m_beforeSong->setVisible(job.isManual);
    m_status->setText(m_controller->previews().rendering() ? "Rendering…" : QString());
    // Edits may add or remove lanes and cues, so the rows and the widget's height are worked out
    // again; this also asks for a repaint.
    m_timeline->relayout();
}

// Brings the display up to the player's position. It runs on each changed signal, so it leans on
// setMixPeaks and setPlayhead to end early when nothing is different.
void SectionsTab::tick()
{
    const double position = m_player->position();
    m_clock->setText(qs(SectionsTimeline::timeText(position)) + "   " +
                     qs(m_controller->timeline().barLabel(m_controller->timeline().beatAt(music::Seconds(position)))));
    m_play->setAccessibleName(m_player->isPlaying() ? "Pause" : "Play");
    m_timeline->setMixPeaks(m_player->visiblePeaks());
    m_timeline->setPlayhead(position);
    if (m_follow->isChecked() && m_player->isPlaying()) {
        const double x = m_controller->timeline().xOfSeconds(music::Seconds(position), m_timeline->contentWidth());
        // Keeps the playhead in the middle: at x = 1000 in a viewport 600 px wide the view scrolls
        // to 700. Near the start the result is negative, and the scroll bar holds it at 0, so the
        // line travels to the middle before the view moves.
        m_scroll->horizontalScrollBar()->setValue(static_cast<int>(x - m_scroll->viewport()->width() / 2.0));
    }
}

// One alert at a time: while one is open, further calls return. The box deletes itself when
// closed, and the destroyed signal clears m_alert so the next conflict can show a new one. open
// returns at once, so callers go on without waiting for the answer.
void SectionsTab::showSpotTaken()
{
    if (m_alert) return;
    m_alert = new QMessageBox(QMessageBox::Warning, qs(std::string(spotTakenTitle)), qs(std::string(spotTakenMessage)), QMessageBox::Ok, this);
    m_alert->setObjectName("overlapAlert");
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_alert, &QObject::destroyed, this, [this] { m_alert = nullptr; });
    m_alert->open();
}

void SectionsTab::addCueAtPlayhead(const std::string& label)
{
    // Cues and timeline are copied before the edit, so the placement is judged against the song as
    // it was, even while the lambda changes the job.
    const std::vector<LaneCue> cues = m_controller->laneCues();
    const SectionsTimeline timeline = m_controller->timeline();
    Placement result = Placement::gone;
    // The sections:: prefix is needed: inside the class the plain name finds this method and hides
    // the free function. The result comes back through the captured variable once edit returns.
    m_controller->edit([&](ConvertJob& job) { result = sections::addCueAtPlayhead(job, timeline, cues, music::Seconds(m_player->position()), label); });
    if (result == Placement::taken) showSpotTaken();
}

// The new section goes in as VERSE at the player's position, read while the edit runs. The
// timeline is a copy made beforehand, so it does not shift as the job changes.
void SectionsTab::addSectionAtPlayhead()
{
    const SectionsTimeline timeline = m_controller->timeline();
    m_controller->edit([&](ConvertJob& job) {
        addSectionHere(job, timeline, music::Seconds(m_player->position()), SectionPresetEntry{"VERSE", ""});
    });
}

void SectionsTab::addMeterAtPlayhead(int num, int den)
{
    const SectionsTimeline timeline = m_controller->timeline();
    m_controller->edit([&](ConvertJob& job) { addMeterChangeAtPlayhead(job, timeline, music::Seconds(m_player->position()), num, den); });
}

// The number in the name is the current count plus one, so a song with two lanes gets LANE 3.
// Names are not checked for repeats; lanes are told apart by their id.
void SectionsTab::addCustomLane()
{
    m_controller->edit([](ConvertJob& job) {
        CustomLaneModel lane;
        lane.name = "LANE " + std::to_string(job.customLanes.size() + 1);
        job.customLanes.push_back(std::move(lane));
    });
}

// Adds a clip with a default message to the last custom lane and opens its sheet. The clip is
// already in the song when the sheet appears; the sheet then edits a draft of it.
void SectionsTab::addCCClip()
{
    // Makes sure there is a lane, because back() on an empty list is undefined. This has to come
    // before the timeline and the lane id are read.
    if (m_controller->job().customLanes.empty()) addCustomLane();
    const SectionsTimeline timeline = m_controller->timeline();
    std::optional<selvy::Uuid> spot;
    selvy::Uuid lane = m_controller->job().customLanes.back().id;
    MidiMsg midi;
    midi.isCC = true;
    midi.number = 1;
    midi.value = 127;
    midi.lengthBeats = 4;
    m_controller->edit([&](ConvertJob& job) { spot = addSpotAtPlayhead(job.customLanes.back(), timeline, music::Seconds(m_player->position()), "", midi); });
    // No id means the clip was not placed. The user gets the alert, and there is nothing to open a
    // sheet for.
    if (!spot) {
        showSpotTaken();
        return;
    }
    openCCSheet(lane, *spot);
}

// Works like addCCClip but places the clip without a MIDI message or a command. The true in the
// last call marks it as new, so cancelling the sheet takes the clip out again.
void SectionsTab::addOscClip()
{
    if (m_controller->job().customLanes.empty()) addCustomLane();
    const SectionsTimeline timeline = m_controller->timeline();
    std::optional<selvy::Uuid> spot;
    selvy::Uuid lane = m_controller->job().customLanes.back().id;
    m_controller->edit([&](ConvertJob& job) { spot = addSpotAtPlayhead(job.customLanes.back(), timeline, music::Seconds(m_player->position()), "", std::nullopt); });
    if (!spot) {
        showSpotTaken();
        return;
    }
    openOscSheet(lane, *spot, true);
}

// Finds the clip by both ids and loads it into m_ccEdit, together with the song's base meter,
// which the sheet needs for its bar lengths. If no clip matches, the draft is not opened and no
// sheet appears. There is a single draft for the tab, and the sheet is window modal, so another
// clip cannot be opened over it from the same window.
void SectionsTab::openCCSheet(const selvy::Uuid& laneID, const selvy::Uuid& spotID)
{
    const ConvertJob& job = m_controller->job();
    for (const CustomLaneModel& lane : job.customLanes) {
        if (lane.id != laneID) continue;
        for (const CustomSpot& spot : lane.spots)
            if (spot.id == spotID) m_ccEdit.open(lane, spot, m_controller->timeline().baseMeter());
    }
    if (!m_ccEdit.editing()) return;
    // The draft is written inside a controller edit, so a saved envelope takes the same way to the
    // model as any other change.
    auto* sheet = new SectionsCCSheet(m_ccEdit, [this] { m_controller->edit([this](ConvertJob& song) { m_ccEdit.save(song); }); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

// Opens the command sheet for one clip; the clip's name holds its command. The ids are kept
// instead of references, because the song may change while the sheet is open, and the clip is
// looked up again at the end. removeOnCancel is for a clip that was made just for this sheet.
void SectionsTab::openOscSheet(const selvy::Uuid& laneID, const selvy::Uuid& spotID, bool removeOnCancel)
{
    QString text;
    for (const CustomLaneModel& lane : m_controller->job().customLanes)
        for (const CustomSpot& spot : lane.spots)
            if (lane.id == laneID && spot.id == spotID) text = qs(spot.name);
    auto* sheet = new SectionsOscSheet(text, m_oscSuggestions, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // finished comes for both Set and Cancel, and the sheet still exists at that point, so its
    // text can be read before the delayed delete.
    connect(sheet, &QDialog::finished, this, [this, sheet, laneID, spotID, removeOnCancel](int result) {
        const std::string command(selvy::Text::trimBlanks(sheet->text().toStdString()));
        m_controller->edit([&](ConvertJob& job) {
            for (CustomLaneModel& lane : job.customLanes) {
                if (lane.id != laneID) continue;
                const auto spot = std::find_if(lane.spots.begin(), lane.spots.end(), [&](const CustomSpot& s) { return s.id == spotID; });
                if (spot == lane.spots.end()) return;  // deleted meanwhile: only close
                if (result == QDialog::Accepted) {
                    spot->name = command;
                    // Setting a command drops the clip's MIDI message, so the clip carries the
                    // command alone.
                    spot->midi.reset();
                } else if (removeOnCancel) {
                    // A clip made for this sheet and never given a command goes again.
                    lane.spots.erase(spot);
                }
            }
        });
    });
    sheet->open();
}

// ---- The tab as the Song Editor lists it ----------------------------------------------------

namespace {

/// The song's files as the load reads them: on a worker.
SongFiles readSongFiles(const ConvertJob& job, const std::vector<std::string>& skipWords, const selvy::Environment& environment)
{
    SongFiles files;
    const std::filesystem::path folder = job.stemsFolderPath();
    files.stems = previewStemFiles(folder, skipWords);
    // A manual song needs just its stems from here; the guide stem and the tempo and meter maps of
    // the card are read for the others.
    if (job.isManual) return files;
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    // The error_code forms do not throw: a failure to open or to advance ends the loop with error
    // set, and the entries found so far are kept.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(it->path());
    // A folder that does not exist is not reported as a problem, only one that exists but could
    // not be listed.
    if (error && std::filesystem::exists(folder)) files.problems.push_back("The stems folder " + folder.filename().string() + " could not be read.");
    // The first guide of the sorted listing, so every load finds the same one.
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries)
        if (selvy::cues::isGuideAudio(entry)) {
            files.guideStem = entry;
            break;
        }
    if (!job.alsURL.empty()) {
        const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(job.alsURL, environment);
        // Tempo and meter are taken together or not at all: a card below version 18, or one
        // without tempo entries, leaves both lists empty.
        if (card && card->version >= 18 && !card->tempoMap.empty()) {
            for (const selvy::songcard::TempoRec& tempo : card->tempoMap) files.songTempo.push_back({tempo.beat, tempo.bpm});
            for (const selvy::songcard::MeterPointRec& meter : card->meterMap) {
                // The code packs the numerator less one into the remainder by 99 and the power of
                // two of the denominator into the quotient. 201 gives 201 % 99 + 1 = 4 and 1 << 2
                // = 4, so 4/4; 302 gives 5 + 1 = 6 and 1 << 3 = 8, so 6/8. The clamp keeps the
                // result between 1/1 and 99/64, and keeps a negative code from causing a negative
                // shift.
                const int64_t code = std::clamp<int64_t>(meter.encoded, 0, 99 * 6 + 98);
                files.songMeters.push_back({meter.beat, static_cast<int>(code % 99 + 1), 1 << static_cast<int>(code / 99)});
            }
        }
    }
    return files;
}

/// Upper-cased cue name → sample of a family: the pack's own recordings, then the user's
/// imported ones; the first of a name wins. On a worker.
std::map<std::string, std::filesystem::path> familySamples(const std::string& family, const std::optional<std::filesystem::path>& pack,
                                                           const LibraryLookup& lookup)
{
    std::map<std::string, std::filesystem::path> samples;
    if (family.empty()) return samples;
    // Without a pack, or when its index cannot be built, only the imported samples remain. emplace
    // leaves an existing key alone, so the order of the two loops is what gives the pack
    // precedence.
    if (pack)
        if (const std::optional<selvy::GuidePackIndex> index = selvy::GuidePackIndex::build(*pack))
            for (const selvy::GuidePack::NamedFile& file : index->cueList(family)) samples.emplace(selvy::Text::upper(file.name), file.url);
    for (const selvy::GuidePack::NamedFile& file : selvy::GuidePack::importedSamples(family, lookup.find())) samples.emplace(selvy::Text::upper(file.name), file.url);
    return samples;
}

}  // namespace

// Describes the tab to the Song Editor. The work is in make, which assembles a player, its port,
// the controller and their services and then hands them over to a new SectionsTab. The order
// matters: the port refers to the player, and the controller refers to the port.
SongEditorTab SectionsTab::entry()
{
    SongEditorTab tab;
    tab.tag = 3;
    tab.title = "Sections";
    tab.symbol = "waveform.path";
    tab.make = [](const SongEditorTabContext& context, QWidget* parent) -> QWidget* {
        ConverterModel& model = context.model;
        const ConvertJob* job = model.jobs().job(context.jobID);
        // A job that is gone gives a blank widget, so the caller still gets something to show
        // instead of a null pointer.
        if (!job) return new QWidget(parent);
        auto cache = std::make_shared<preview::MixCache>(AppFolders::applicationSupport());
        preview::PlayerServices playerServices = preview::playerServices(*cache);
        playerServices.runInBackground = startsOn(model.backgroundWork());
        // The functions made by playerServices work on the cache by reference. Wrapping each one
        // with a copy of the shared pointer keeps the cache alive for as long as the player can
        // call it, beyond the end of this function.
        playerServices.mixLocation = [cache, find = std::move(playerServices.mixLocation)](const preview::PlayerServices::Stems& stems) { return find(stems); };
        playerServices.renderedMix = [cache, render = std::move(playerServices.renderedMix)](const preview::PlayerServices::Stems& stems) { return render(stems); };
        auto player = std::make_unique<preview::StemMixPlayer>(std::make_unique<preview::SinkOutput>(), std::move(playerServices));
        // The port is given the player object itself. Moving the unique_ptr into the tab later
        // does not move that object, so the reference stays good.
        auto port = std::make_unique<SectionsStemPlayer>(*player);

        const LibraryLookup lookup = model.libraryLookup();
        const std::vector<std::string> skipWords = lookup.defaults ? selvy::StemLocator::previewSkipWords(*lookup.defaults) : std::vector<std::string>{};
        // The pads must be loaded before padSetup is built below, because that lambda takes its
        // copy of the list at that time.
        if (!model.templatePads().clickPadsCache()) model.templatePads().loadClickPads();
        SectionsServices services;
        services.runInBackground = [pool = &model.workers()](std::function<void()> task) { pool->start(std::move(task)); };
        // The lambda has its own copies of the skip words and the environment, so reading the
        // files on a worker does not reach back into the model.
        services.readSong = [skipWords, environment = model.workerEnvironment()](const ConvertJob& song) { return readSongFiles(song, skipWords, environment); };
        // The callbacks may outlive the model. The QPointer turns null when the model is
        // destroyed, and each callback holding it then returns a default or does nothing.
        QPointer<ConverterModel> guard(&model);
        services.laneSettings = [guard](const ConvertJob& song) {
            if (!guard) return GuideLaneSettings{};
            return GuideLaneSettings{static_cast<int64_t>(guard->settings().guideModeForJob(song)), guard->settings().trkLoopGuide(),
                                     guard->settings().trkJumpGuide()};
        };
        // Once the model is gone the voice stored in the song itself is used.
        services.guideFamily = [guard](const ConvertJob& song) {
            return guard ? guard->songChoices().guideVoiceForJob(song, guard->soundLibrary().guideVoice()) : song.guideVoice;
        };
        services.sampleMap = [pack = model.soundLibrary().guidePackURL(), lookup](const std::string& family) { return familySamples(family, pack, lookup); };
        services.readGuide = [](const std::filesystem::path& file) {
            GuideRecording recording;
            selvy::ui::WaveformPeaks peaks(std::nullopt);
            recording.duration = peaks.duration({file});
            // Peaks are read only for a file with a positive duration, since their column count is
            // derived from it. The phrases are looked for in either case.
            if (recording.duration > 0)
                recording.peaks = peaks.filePeaks(file, selvy::ui::WaveformPeaks::columnCount(recording.duration), recording.duration).peaks;
            for (const selvy::GuideSlicer::Phrase& phrase : selvy::GuideSlicer::phrases(file)) recording.phrases.push_back({phrase.start, phrase.end});
            return recording;
        };
        // Pads, families and pitches are captured when the tab is made, whereas the mutes come
        // from the song passed in on each call and the library folder is looked up anew each time.
        services.padSetup = [pads = model.templatePads().clickPadsCache().value_or(std::vector<std::string>{}),
                             families = model.clickSounds().clickPadFamilies(), pitches = model.clickSounds().clickPitches(), lookup](const ConvertJob& song) {
            const std::filesystem::path library = lookup.find();
            return preview::ClickLane::padSetup(pads, pitches, song.clickMutes,
                                                [&](std::string_view pad) { return preview::ClickLane::padSample(pad, families, library); });
        };
        PreviewRenderers renderers;
        // The click and guide renderers share one sample cache through source, which also asks for
        // the same rate each time, so samples from both can be mixed without converting them.
        auto samples = std::make_shared<preview::SampleCache>();
        const preview::SampleSource source = [samples](const std::filesystem::path& file) { return samples->samples(file, preview::PreviewMixer::rate); };
        renderers.click = [source](const preview::ClickLane::Params& params) { return preview::ClickLane::render(params, source); };
        renderers.guide = [source](const GuideSchedule& schedule) -> RenderFile {
            const std::optional<preview::MonoBuffer> buffer = preview::renderSampleSchedule(schedule.events, schedule.length, source);
            // A schedule that gives no buffer yields a null RenderFile instead of an empty file.
            return buffer ? preview::writeTemporaryRender(*buffer, "guide") : nullptr;
        };
        // Copied before services is moved into the controller on the next step; the other way
        // round this would read a function that has been moved from.
        renderers.runInBackground = services.runInBackground;
        auto controller = std::make_unique<SectionsController>(*job, *port, std::move(renderers), std::move(services));
        const selvy::Uuid jobID = context.jobID;
        // Copies the edited fields one by one into the model's job, so values that other parts of
        // the editor changed in the meantime are not overwritten by the controller's older copy. A
        // field that this tab learns to edit must be added here too, or its changes stay in the
        // controller and do not reach the model.
        auto write = [guard, jobID](const ConvertJob& edited) {
            if (!guard) return;
            guard->jobs().updateJob(jobID, [&](ConvertJob& song) {
                song.perfCues = edited.perfCues;
                song.guideCues = edited.guideCues;
                song.guideCuesLoaded = edited.guideCuesLoaded;
                song.loopGuideCues = edited.loopGuideCues;
                song.jumpGuideCues = edited.jumpGuideCues;
                song.loopGuideOn = edited.loopGuideOn;
                song.jumpGuideOn = edited.jumpGuideOn;
                song.customLanes = edited.customLanes;
                song.countInOn = edited.countInOn;
                song.countInBars = edited.countInBars;
                song.countInBeforeSong = edited.countInBeforeSong;
                song.countInSectionsDuringPlayback = edited.countInSectionsDuringPlayback;
                song.sectionNames = edited.sectionNames;
                song.sectionBeats = edited.sectionBeats;
                song.sectionNotes = edited.sectionNotes;
                song.sectionColors = edited.sectionColors;
                song.sectionCueOn = edited.sectionCueOn;
                song.meterChanges = edited.meterChanges;
                song.tempoPoints = edited.tempoPoints;
                song.audioStartSec = edited.audioStartSec;
                song.guideImportURL = edited.guideImportURL;
                song.guideVoice = edited.guideVoice;
                song.cueConfirmations = edited.cueConfirmations;
            });
            // Saved after the update, so the draft contains the fields just copied.
            guard->drafts().saveDraft(jobID);
        };
        // An empty result means that the template has no color for the name or that the model is
        // gone.
        SectionColorLookup colors = [guard](std::string_view name) -> std::optional<std::string> {
            return guard ? guard->edits().templateColorHex(name) : std::nullopt;
        };
        return new SectionsTab(std::move(player), std::move(controller), std::move(port), std::move(write), model.osc().oscCommandSuggestions(),
                               std::move(colors), parent);
    };
    return tab;
}

}  // namespace kestrova
