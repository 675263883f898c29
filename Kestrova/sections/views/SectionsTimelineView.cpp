#include "sections/views/SectionsTimelineView.h"

#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"
#include "common/views/LivePalette.h"
#include "sections/lanes/SectionsClips.h"
#include "sections/lanes/SectionsCueMenu.h"
#include "sections/lanes/SectionsGuideLanes.h"
#include "sections/lanes/SectionsLaneCues.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

using namespace sections;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

using selvy::ui::qs;

using LaneKind = SectionsTimelineView::Lane::Kind;

/// The selection a guide lane's strip stands for.
LaneSel::Kind laneSelKind(LaneKind kind)
{
    switch (kind) {
    case LaneKind::guide: return LaneSel::Kind::guide;
    case LaneKind::loopGuide: return LaneSel::Kind::loopGuide;
    case LaneKind::jumpGuide: return LaneSel::Kind::jumpGuide;
    case LaneKind::custom: break;
    }
    return LaneSel::Kind::custom;
}

/// A lane's own colour: its ticks, and its strip while selected.
QColor laneInk(LaneKind kind)
{
    switch (kind) {
    case LaneKind::guide: return selvy::ui::Theme::orange();
    case LaneKind::loopGuide:
    case LaneKind::jumpGuide: return QColor::fromRgb(guideLaneLook(laneSelKind(kind)).rgb);
    case LaneKind::custom: break;
    }
    return QColor(0x8e, 0x5c, 0xd9);
}

/// The named colour of a cue's tick.
QColor cueInk(CueColor color, const QPalette& palette)
{
    switch (color) {
    case CueColor::gray: return AbletonPalette::standardGray();
    case CueColor::secondary: return selvy::ui::Theme::secondary(palette);
    case CueColor::primary: return selvy::ui::Theme::primary(palette);
    case CueColor::green: return selvy::ui::Theme::green();
    case CueColor::orange: return selvy::ui::Theme::orange();
    case CueColor::red: return selvy::ui::Theme::red();
    case CueColor::white: break;
    }
    return Qt::white;
}

}  // namespace

SectionsTimelineView::SectionsTimelineView(SectionsController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_waveform(controller, *this, m_labels), m_strip(controller, *this)
{
    setObjectName("sectionsTimeline");
    setAccessibleName("Sections timeline");
    // Its cue ticks are read by their fill and ring: the view checks hold them to what lies around.
    selvy::ui::ViewChecks::markMarks(this);
    setFocusPolicy(Qt::StrongFocus);
    // The waveform panel names the section under the pointer.
    setMouseTracking(true);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(static_cast<int>(cueStatusDelay * 1000));
    connect(m_statusTimer, &QTimer::timeout, this, &SectionsTimelineView::showCueStatus);
    relayout();
    m_waveform.placeLoadingNote(m_visibleWidth);
}

void SectionsTimelineView::setZoom(double zoom, double visibleWidth)
{
    m_zoom = std::clamp(zoom, 1.0, 80.0);
    m_visibleWidth = std::max(1.0, visibleWidth);
    relayout();
    m_waveform.placeLoadingNote(m_visibleWidth);
}

double SectionsTimelineView::contentWidth() const
{
    return SectionsTimeline::contentWidth(m_visibleWidth, m_zoom);
}

double SectionsTimelineView::xOfBeat(double beat) const
{
    return m_controller.timeline().xOfBeat(beat, contentWidth());
}

int SectionsTimelineView::lanesTop() const
{
    return waveHeight + rowSpacing + (m_controller.recording().stem() ? stripHeight + rowSpacing : 0);
}

int SectionsTimelineView::laneTop(std::size_t lane) const
{
    return lanesTop() + static_cast<int>(lane) * (laneHeight + rowSpacing);
}

void SectionsTimelineView::relayout()
{
    m_lanes.clear();
    const GuideLanes shown = m_controller.guideLanes();
    if (shown.guideLane) m_lanes.push_back({Lane::Kind::guide, std::nullopt, "+GUIDE"});
    if (shown.loopGuideLane) m_lanes.push_back({Lane::Kind::loopGuide, std::nullopt, "Loop Guide"});
    if (shown.jumpGuideLane) m_lanes.push_back({Lane::Kind::jumpGuide, std::nullopt, "Jump Guide"});
    for (const CustomLaneModel& lane : m_controller.job().customLanes)
        m_lanes.push_back({Lane::Kind::custom, lane.id, lane.name.empty() ? QString("Lane") : qs(lane.name)});
    // The lanes' cues may have changed with the song's state (scores, the guide family).
    m_laneLayouts.clear();
    if (m_hoverTick && m_hoverTick->first >= m_lanes.size()) m_hoverTick.reset();
    const int height = laneTop(m_lanes.size()) + 4;
    setFixedSize(static_cast<int>(std::ceil(contentWidth())), height);
    update();
    emit laidOut();
}

void SectionsTimelineView::setPlayhead(double seconds)
{
    const double x = m_controller.timeline().xOfSeconds(music::Seconds(seconds), contentWidth());
    if (x == m_playheadX) return;
    const double old = m_playheadX;
    m_playheadX = x;
    // Only the two thin strips under the old and the new line are painted again.
    if (old >= 0) update(QRect(static_cast<int>(old) - 2, 0, 5, height()));
    update(QRect(static_cast<int>(x) - 2, 0, 5, height()));
}

std::vector<SectionsTimelineView::Tick> SectionsTimelineView::ticksOf(std::size_t lane) const
{
    std::vector<Tick> ticks;
    if (lane >= m_lanes.size()) return ticks;
    const ConvertJob& job = m_controller.job();
    switch (m_lanes[lane].kind) {
    case Lane::Kind::guide: {
        // A cue's fill and ring say how it stands beside the song's own guide recording.
        for (const LaneCue& cue : m_controller.laneCues()) {
            const CueStanding standing = standingOf(cue);
            const std::optional<CueColor> ring = laneCueRing(cue, standing);
            ticks.push_back({cue.id, cue.beat, qs(cue.label), cueInk(laneCueFill(cue, standing), palette()), 0,
                             ring ? std::optional<QColor>(cueInk(*ring, palette())) : std::nullopt, Qt::black});
        }
        break;
    }
    case Lane::Kind::loopGuide: {
        // Stored cues are spelled in the lane's language, as the guide lane's are.
        const std::string& laneLang = m_controller.laneLanguage();
        for (const ManualCue& cue : job.loopGuideCues)
            ticks.push_back({cue.id.text(), cue.beat.beats(), qs(spelledLabel(cue.label, laneLang)), laneInk(Lane::Kind::loopGuide)});
        // The cues the sections call for, faint, until the song stores cues of its own.
        QColor previewInk = laneInk(Lane::Kind::loopGuide);
        previewInk.setAlphaF(0.35f);
        if (job.loopGuideCues.empty())
            for (const DerivedLoopCue& cue : loopGuidePreviewCues(job, m_controller.timeline(), m_controller.guideLanes()))
                ticks.push_back({"", cue.beat, qs(cue.label), previewInk, 0, std::nullopt, Qt::white, true});
        break;
    }
    case Lane::Kind::jumpGuide:
        for (const ManualCue& cue : job.jumpGuideCues)
            ticks.push_back({cue.id.text(), cue.beat.beats(), qs(spelledLabel(cue.label, m_controller.laneLanguage())), laneInk(Lane::Kind::jumpGuide)});
        break;
    case Lane::Kind::custom:
        for (const CustomLaneModel& custom : job.customLanes) {
            if (custom.id != m_lanes[lane].customID) continue;
            // A clip holding CC envelopes is a bar as long as it plays; every other clip a tick.
            for (const CustomSpot& spot : custom.spots)
                ticks.push_back({spot.id.text(), spot.beat.beats(), qs(spotLabel(spot, [](int64_t note) { return abletonNoteName(note); })),
                                 laneInk(Lane::Kind::custom), spot.midi && hasCCContent(*spot.midi) ? spotLength(spot) : 0});
        }
        break;
    }
    return ticks;
}

void SectionsTimelineView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Lines and bars sit on whole points: antialiasing would only blur them, and costs most.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect exposed = event->rect();
    m_waveform.paint(painter, exposed);
    const int stripTop = waveHeight + rowSpacing;
    if (m_controller.recording().stem() && QRect(0, stripTop, width(), stripHeight).intersects(exposed)) m_strip.paint(painter, stripTop, exposed);
    const int visibleLeft = visibleRegion().boundingRect().left();
    for (std::size_t lane = 0; lane < m_lanes.size(); ++lane)
        if (QRect(0, laneTop(lane), width(), laneHeight).intersects(exposed)) paintLane(painter, lane, exposed, visibleLeft);
    m_waveform.paintHover(painter, exposed);
    if (m_playheadX >= 0) {
        // An opaque bar: Qt fills it straight into the pixels, however tall the timeline is.
        painter.fillRect(QRectF(m_playheadX - 1, 0, 2, height()), selvy::ui::Theme::orange());
    }
}

void SectionsTimelineView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Light or dark, or other fonts: the drawn layers and the measured labels are out of date.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_waveform.clearTiles();
        m_strip.clearTiles();
        m_labels.clear();
        m_laneLayouts.clear();
        update();
    }
}

const SectionsTimelineView::LaneLayout& SectionsTimelineView::laneLayout(std::size_t lane)
{
    const double w = contentWidth();
    const SectionsTimeline& timeline = m_controller.timeline();
    const bool dragged = m_dragging && m_dragLane == lane;
    uint64_t key = m_controller.binding().revision();
    const auto mix = [&key](uint64_t value) { key = (key ^ value) * 0x100000001b3ULL; };
    mix(std::hash<double>{}(w));
    mix(std::hash<double>{}(timeline.span()));
    mix(std::hash<double>{}(timeline.leadInBeatCount()));
    mix(dragged ? std::hash<std::string>{}(m_dragKey) ^ std::hash<double>{}(m_dragBeat) : 0);
    // The guide lane's fills and rings follow the recording's phrases and the library's scores.
    mix(m_controller.recording().songPhrases().size());
    mix(m_controller.recording().claimedPhrases().size());
    mix(m_controller.recording().libraryScores().size());
    // Labels are spelled in the lane's language, which can change after the pack is read.
    mix(m_controller.spellingRevision());
    if (m_laneLayouts.size() != m_lanes.size()) m_laneLayouts.assign(m_lanes.size(), {});
    LaneLayout& layout = m_laneLayouts[lane];
    if (layout.key == key && layout.built) return layout;
    layout = LaneLayout{};
    layout.key = key;
    layout.built = true;
    // Ticks carry no label until the pointer opens one, so labels never run into each other
    // or into the lane's name; a CC clip's bar keeps its label inside itself.
    std::vector<Tick> ticks = ticksOf(lane);
    std::stable_sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.beat < b.beat; });
    for (const Tick& tick : ticks) {
        const double beat = dragged && tick.key == m_dragKey ? m_dragBeat : tick.beat;
        LaneItem item;
        item.key = tick.key;
        item.tick = ExpandingTick{tick.label, tick.color, tick.ring, tick.textColor, false};
        item.bar = tick.length > 0;
        item.preview = tick.preview;
        if (item.bar) {
            // A bar is not kept inside the lane, and is never narrower than 12 points.
            item.x = timeline.xOfBeat(beat, w);
            item.x1 = item.x + std::max(timeline.xOfBeat(beat + tick.length, w) - item.x, 12.0);
            item.right = item.x1;
        } else {
            item.x = timeline.tickX(beat, w);
            item.x1 = item.x;
            item.right = item.x + ExpandingTick::targetWidth / 2;
        }
        layout.reach = std::max(layout.reach, item.right - item.x + ExpandingTick::targetWidth / 2);
        layout.items.push_back(std::move(item));
    }
    // A drag may carry one item past others: the paint looks items up by x.
    std::stable_sort(layout.items.begin(), layout.items.end(), [](const LaneItem& a, const LaneItem& b) { return a.x < b.x; });
    return layout;
}

void SectionsTimelineView::paintLane(QPainter& painter, std::size_t lane, const QRect& exposed, int visibleLeft)
{
    const int top = laneTop(lane);
    const double w = contentWidth();
    QColor back = selvy::ui::Theme::secondary(palette());
    back.setAlphaF(0.06f);
    painter.save();
    painter.setClipRect(exposed.intersected(QRect(0, top, width(), laneHeight)));
    const Lane& row = m_lanes[lane];
    const bool selected = row.kind == Lane::Kind::custom ? row.customID && isSelectedCustomLane(m_controller.selectedLane(), *row.customID)
                                                         : m_controller.selectedLane() == LaneSel::of(laneSelKind(row.kind));
    if (selected) {
        // The selected lane in its own colour, outlined.
        const QColor laneColor = laneInk(row.kind);
        QColor tint = laneColor;
        tint.setAlphaF(0.14f);
        fillRoundedInBands(painter, QRectF(0, top, w, laneHeight), 4, tint);
        QColor outline = laneColor;
        outline.setAlphaF(0.55f);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(0.5, top + 0.5, w - 1, laneHeight - 1), 4, 4);
        painter.restore();
    } else {
        fillRoundedInBands(painter, QRectF(0, top, w, laneHeight), 4, back);
    }
    const QFont font = selvy::ui::Theme::font(TextStyle::caption2);
    painter.setFont(font);
    if (row.kind == Lane::Kind::guide && m_controller.laneCues().empty()) {
        // Centred in the part of the lane in view, so it is read at any zoom.
        const QRectF hint(visibleLeft, top, std::min(w, std::max(200.0, static_cast<double>(visibleRegion().boundingRect().width()))), laneHeight);
        if (hint.intersects(exposed)) {
            painter.setPen(selvy::ui::Theme::secondary(palette()));
            painter.drawText(hint, Qt::AlignCenter, emptyGuideLaneHint());
        }
    }
    // The lane's name stays at the left edge of what is in view, on a plate of its own, beside
    // the ticks and the open label rather than over them, so that both are always read.
    const QRectF badge = nameBadge(lane, visibleLeft);
    const LaneLayout& layout = laneLayout(lane);
    const double centreY = top + tickCentreY(lane);
    const LaneItem* open = nullptr;
    // Only the items that reach into the exposed part: a lane of hundreds repaints a few.
    const auto first = std::lower_bound(layout.items.begin(), layout.items.end(), exposed.left() - 2 - layout.reach,
                                        [](const LaneItem& item, double x) { return item.x < x; });
    for (auto it = first; it != layout.items.end() && it->x - ExpandingTick::targetWidth / 2 <= exposed.right() + 2; ++it) {
        const LaneItem& item = *it;
        if (m_hoverTick && m_hoverTick->first == lane && !item.key.empty() && m_hoverTick->second == item.key) open = &item;
        if (item.right < exposed.left() - 2) continue;
        if (item.preview) {
            // A derived Loop Guide cue: a faint bar, 3 × 13, that takes no taps.
            fillRoundedInBands(painter, QRectF(item.x - 1.5, centreY - 6.5, 3, 13), 1.5, item.tick.fill);
        } else if (item.bar) {
            // A CC clip: a bar 20 points high, its label inside, 5 points in from each side.
            const QRectF body(item.x, centreY - 10, item.x1 - item.x, 20);
            QColor fill = item.tick.fill;
            fill.setAlphaF(0.5f);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setBrush(fill);
            painter.setPen(QPen(item.tick.fill, 1));
            painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            const QRectF room = barLabelRoom(body);
            if (room.width() > 0 && !item.tick.text.isEmpty()) {
                const QFont bold = ExpandingTick::labelFont();
                painter.setFont(bold);
                // The label reads on the bar's half-strength fill over the lane.
                // (A little over 4.5:1: the lane's own tint shifts the bar a shade.)
                painter.setPen(readableOn(item.tick.textColor, selvy::ui::Theme::over(fill, palette().color(QPalette::Window)), 5.0));
                painter.setClipRect(room, Qt::IntersectClip);
                painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                 QFontMetricsF(bold).elidedText(item.tick.text, Qt::ElideRight, room.width()));
            }
            painter.restore();
        } else if (&item != open) {
            item.tick.paint(painter, QPointF(item.x, centreY), palette());
        }
    }
    if (m_hoverTick && m_hoverTick->first == lane && !open)
        for (const LaneItem& item : layout.items)
            if (item.key == m_hoverTick->second) open = &item;
    painter.setFont(font);
    if (badge.intersects(exposed)) {
        // Nearly opaque: a tick passing under the name must not run through its letters.
        QColor plate = palette().color(QPalette::Window);
        plate.setAlphaF(0.85f);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(badge, 3, 3);
        painter.restore();
        painter.setPen(selvy::ui::Theme::secondary(palette()));
        const QRectF text = badge.adjusted(badgeInsetX, badgeInsetY, -badgeInsetX, -badgeInsetY);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(font).elidedText(row.name, Qt::ElideRight, text.width() + 1));
    }
    if (open && !open->bar && !open->preview) {
        // The open tick over the ticks beside it, its label whole in view; the name plate has
        // stepped aside for it.
        ExpandingTick shown = open->tick;
        shown.hovered = true;
        shown.shift = openShift(shown, open->x);
        painter.setClipping(false);
        shown.paint(painter, QPointF(open->x, centreY), palette());
    }
    painter.restore();
}

double SectionsTimelineView::tickCentreY(std::size_t lane) const
{
    // The guide lane's ticks sit in the middle of its row, the other lanes' 2 points lower.
    return lane < m_lanes.size() && m_lanes[lane].kind == Lane::Kind::guide ? 13 : 15;
}

std::optional<std::string> SectionsTimelineView::tickAt(std::size_t lane, QPoint at)
{
    if (lane >= m_lanes.size()) return std::nullopt;
    const LaneLayout& layout = laneLayout(lane);
    const double centreY = laneTop(lane) + tickCentreY(lane);
    std::optional<std::string> found;
    double nearest = 1e300;
    for (const LaneItem& item : layout.items) {
        if (item.key.empty() || item.preview) continue;
        ExpandingTick tick = item.tick;
        tick.hovered = m_hoverTick && m_hoverTick->first == lane && m_hoverTick->second == item.key;
        if (tick.hovered) tick.shift = openShift(tick, item.x);
        // The open tick's label wins: it lies over the ticks beside it.
        if (tick.hovered && tick.target(QPointF(item.x, centreY)).contains(at)) return item.key;
        if (item.bar) {
            if (QRectF(item.x, centreY - 10, item.x1 - item.x, 20).contains(at) && !found) found = item.key;
            continue;
        }
        const double distance = std::abs(item.x - at.x());
        if (tick.target(QPointF(item.x, centreY)).contains(at) && distance < nearest) {
            nearest = distance;
            found = item.key;
        }
    }
    return found;
}

CueStanding SectionsTimelineView::standingOf(const LaneCue& cue) const
{
    const SectionsGuideRecording& recording = m_controller.recording();
    CueStanding standing;
    standing.library = m_controller.job().loadedFromLibrary;
    standing.scoring = recording.libraryScoring();
    standing.unclaimedPhraseNear = unclaimedPhraseNear(recording.songPhrases(), recording.claimedPhrases(), m_controller.timeline(), cue.beat).has_value();
    return standing;
}

std::optional<CueStatus> SectionsTimelineView::cueStatusOf(const std::string& cueKey) const
{
    for (const LaneCue& cue : m_controller.laneCues())
        if (cue.id == cueKey) return cueStatus(cue, standingOf(cue));
    return std::nullopt;
}

void SectionsTimelineView::showCueStatus()
{
    // Only while the pointer still rests on a guide-lane tick, and never during a press.
    if (!m_hoverTick || m_dragging || m_scrubbing || QGuiApplication::mouseButtons() != Qt::NoButton || !isVisible()) return;
    const auto [lane, key] = *m_hoverTick;
    if (lane >= m_lanes.size() || m_lanes[lane].kind != Lane::Kind::guide) return;
    const std::optional<CueStatus> status = cueStatusOf(key);
    if (!status) return;
    const selvy::ui::HoverInfoContent content{qs(status->title), qs(status->icon), cueInk(status->color, palette()), qs(status->detail)};
    const QRect tick = markerRect(lane, key).toAlignedRect();
    selvy::ui::HoverInfoPanel::shared().show(content, selvy::ui::HoverEdge::bottom, m_statusOwner, QRect(mapToGlobal(tick.topLeft()), tick.size()));
}

void SectionsTimelineView::hideCueStatus()
{
    m_statusTimer->stop();
    selvy::ui::HoverInfoPanel::shared().hide(m_statusOwner);
}

void SectionsTimelineView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    hideCueStatus();
}

void SectionsTimelineView::setHoverTick(std::optional<std::pair<std::size_t, std::string>> hover)
{
    if (hover == m_hoverTick) return;
    // A status shown belongs to the tick the pointer left; the next one waits its own delay.
    hideCueStatus();
    if (hover && hover->first < m_lanes.size() && m_lanes[hover->first].kind == Lane::Kind::guide) m_statusTimer->start();
    // The old and the new tick, open or closed, with room for the outline.
    const auto area = [this](const std::optional<std::pair<std::size_t, std::string>>& tick) {
        if (!tick) return QRect();
        return markerRect(tick->first, tick->second).adjusted(-3, -3, 3, 3).toAlignedRect();
    };
    // The lanes' name plates step aside for an open label, and back.
    const auto plate = [&](const std::optional<std::pair<std::size_t, std::string>>& tick) {
        if (!tick || tick->first >= m_lanes.size()) return QRect();
        return namePlate(tick->first).adjusted(-1, -1, 1, 1).toAlignedRect();
    };
    const QRect before = area(m_hoverTick);
    const QRect plateBefore = plate(m_hoverTick);
    m_hoverTick = std::move(hover);
    update(before);
    update(plateBefore);
    update(area(m_hoverTick));
    update(plate(m_hoverTick));
}

QRectF SectionsTimelineView::markerRect(std::size_t lane, const std::string& key)
{
    if (lane >= m_lanes.size()) return {};
    const double centreY = laneTop(lane) + tickCentreY(lane);
    for (const LaneItem& item : laneLayout(lane).items) {
        if (item.key != key) continue;
        if (item.bar) return QRectF(item.x, centreY - 10, item.x1 - item.x, 20);
        ExpandingTick tick = item.tick;
        tick.hovered = m_hoverTick && m_hoverTick->first == lane && m_hoverTick->second == key;
        if (tick.hovered) tick.shift = openShift(tick, item.x);
        return tick.capsule(QPointF(item.x, centreY));
    }
    return {};
}

QRectF SectionsTimelineView::nameBadge(std::size_t lane, int visibleLeft)
{
    const QFontMetricsF metrics(selvy::ui::Theme::font(TextStyle::caption2));
    const double textWidth = std::min(m_labels.width(m_lanes[lane].name, metrics), static_cast<double>(badgeMaxTextWidth));
    const QRectF atEdge(visibleLeft + 4, laneTop(lane) + 2, textWidth + 2 * badgeInsetX, std::ceil(metrics.height()) + 2 * badgeInsetY);
    // A tick under the plate would be hidden: the plate moves right past each mark it meets
    // (the open tick's label among them), 2 points clear of it. Where the marks leave it no
    // room in view it stays at the edge.
    const double centreY = laneTop(lane) + tickCentreY(lane);
    std::vector<std::pair<double, double>> marks;
    for (const LaneItem& item : laneLayout(lane).items) {
        if (item.bar) continue;
        ExpandingTick tick = item.tick;
        tick.hovered = m_hoverTick && m_hoverTick->first == lane && m_hoverTick->second == item.key && !item.preview;
        if (tick.hovered) tick.shift = openShift(tick, item.x);
        const QRectF mark = item.preview ? QRectF(item.x - 1.5, centreY - 6.5, 3, 13) : tick.capsule(QPointF(item.x, centreY));
        marks.emplace_back(mark.left() - 2, mark.right() + 2);
    }
    std::sort(marks.begin(), marks.end());
    QRectF badge = atEdge;
    for (const auto& [from, to] : marks) {
        if (to <= badge.left()) continue;
        if (from >= badge.right()) break;
        badge.moveLeft(to);
    }
    return badge.right() <= shownSpan(visibleLeft).second ? badge : atEdge;
}

QRectF SectionsTimelineView::namePlate(std::size_t lane)
{
    return lane < m_lanes.size() ? nameBadge(lane, visibleRegion().boundingRect().left()) : QRectF();
}

std::pair<double, double> SectionsTimelineView::shownSpan(int visibleLeft) const
{
    const double right = std::min(contentWidth(), visibleLeft + std::max(m_visibleWidth, 1.0));
    return {static_cast<double>(std::max(visibleLeft, 0)), std::max(right, static_cast<double>(std::max(visibleLeft, 0)))};
}

double SectionsTimelineView::openShift(const ExpandingTick& tick, double x) const
{
    ExpandingTick open = tick;
    open.hovered = true;
    open.shift = 0;
    const QRectF capsule = open.capsule(QPointF(x, 0));
    const auto [from, to] = shownSpan(visibleRegion().boundingRect().left());
    // 2 points in from the edges, so the capsule's outline shows whole too.
    return keptWithin(capsule.left(), capsule.width(), from + 2, to - 2) - capsule.left();
}

void SectionsTimelineView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Scrolling moves the drawn pixels, the names with them: the names are drawn again where
    // they now stand, at the left edge of the view, and where they stood.
    for (std::size_t lane = 0; lane < m_lanes.size(); ++lane)
        for (const int visibleLeft : {-pos().x(), -event->oldPos().x()})
            update(nameBadge(lane, std::max(visibleLeft, 0)).adjusted(-1, -1, 1, 1).toAlignedRect());
}

std::optional<std::size_t> SectionsTimelineView::laneAt(int y) const
{
    for (std::size_t lane = 0; lane < m_lanes.size(); ++lane)
        if (y >= laneTop(lane) && y < laneTop(lane) + laneHeight) return lane;
    return std::nullopt;
}

Placement SectionsTimelineView::dropCue(std::size_t lane, const std::string& key, double beat)
{
    if (lane >= m_lanes.size()) return Placement::gone;
    Placement result = Placement::gone;
    const Lane row = m_lanes[lane];
    const std::vector<LaneCue> cues = m_controller.laneCues();
    const SectionsTimeline timeline = m_controller.timeline();
    const std::optional<selvy::Uuid> id = selvy::Uuid::parse(key);
    m_controller.edit([&](ConvertJob& job) {
        switch (row.kind) {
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

QString SectionsTimelineView::emptyGuideLaneHint()
{
    return "Cues appear here as you add sections, or use \u201cAdd cue at playhead\u201d.";
}

std::string SectionsTimelineView::keyAt(std::size_t lane, int x) const
{
    const double w = contentWidth();
    const SectionsTimeline& timeline = m_controller.timeline();
    const std::vector<Tick> ticks = ticksOf(lane);
    // The tick the pointer has opened is found anywhere along its label.
    if (m_hoverTick && m_hoverTick->first == lane)
        for (const Tick& tick : ticks)
            if (tick.key == m_hoverTick->second && tick.length <= 0) {
                ExpandingTick open{tick.label, tick.color, tick.ring, tick.textColor, true};
                open.shift = openShift(open, timeline.tickX(tick.beat, w));
                const QRectF capsule = open.capsule(QPointF(timeline.tickX(tick.beat, w), 0));
                if (x >= capsule.left() && x <= capsule.right()) return tick.key;
            }
    double nearest = 8;
    std::string key;
    for (const Tick& tick : ticks) {
        if (tick.key.empty()) continue;
        const double distance = std::abs(timeline.tickX(tick.beat, w) - x);
        if (distance < nearest || (tick.length > 0 && x >= timeline.xOfBeat(tick.beat, w) && x <= timeline.xOfBeat(tick.beat + tick.length, w))) {
            nearest = distance;
            key = tick.key;
        }
    }
    return key;
}

bool SectionsTimelineView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = helpAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

QString SectionsTimelineView::helpAt(QPoint at)
{
    const int stripTop = waveHeight + rowSpacing;
    if (m_controller.recording().stem() && at.y() >= stripTop && at.y() < stripTop + stripHeight) return m_strip.helpAt(at);
    const std::optional<std::size_t> lane = laneAt(at.y());
    if (!lane || m_lanes[*lane].kind != Lane::Kind::loopGuide) return {};
    // A derived tick opens no label: its help says what it is and where it comes from.
    for (const LaneItem& item : laneLayout(*lane).items)
        if (item.preview && std::abs(item.x - at.x()) <= ExpandingTick::targetWidth / 2) return item.tick.text + " (auto from the section)";
    return {};
}

void SectionsTimelineView::contextMenuEvent(QContextMenuEvent* event)
{
    const int y = event->pos().y();
    if (y < waveHeight) {
        emit laneMenuRequested(event->globalPos());
        return;
    }
    const std::optional<std::size_t> lane = laneAt(y);
    if (!lane) return;
    const std::string key = keyAt(*lane, event->pos().x());
    const Lane& row = m_lanes[*lane];
    if (row.kind == Lane::Kind::custom && row.customID) {
        // A clip's own menu wins over the strip's.
        const std::optional<selvy::Uuid> clip = selvy::Uuid::parse(key);
        if (clip) emit clipMenuRequested(SpotRef{*row.customID, *clip}, event->globalPos());
        else emit customLaneMenuRequested(*row.customID, event->globalPos());
        return;
    }
    if (row.kind == Lane::Kind::loopGuide || row.kind == Lane::Kind::jumpGuide) {
        // Only stored cues have a menu; the faint derived ticks carry no key.
        if (const std::optional<selvy::Uuid> cue = selvy::Uuid::parse(key)) emit guideLaneCueMenuRequested(laneSelKind(row.kind), *cue, event->globalPos());
        return;
    }
    if (row.kind != Lane::Kind::guide) return;
    if (key.empty()) emit laneMenuRequested(event->globalPos());
    else emit cueMenuRequested(key, event->globalPos());
}

void SectionsTimelineView::mousePressEvent(QMouseEvent* event)
{
    hideCueStatus();
    m_pressAt = event->pos();
    m_dragging = false;
    m_dragLane.reset();
    if (event->button() != Qt::LeftButton) return;
    const int stripTop = waveHeight + rowSpacing;
    if (m_controller.recording().stem() && event->pos().y() >= stripTop && event->pos().y() < stripTop + stripHeight) {
        emit stripTapped(m_controller.timeline().beatOfX(event->pos().x(), contentWidth()));
        return;
    }
    if (event->pos().y() < waveHeight) {
        m_scrubbing = true;
        const music::Seconds at = scrubPosition(m_controller.timeline(), event->pos().x(), contentWidth(), m_controller.audioSeconds());
        emit scrubbed(at.value(), false);
        return;
    }
    const std::optional<std::size_t> lane = laneAt(event->pos().y());
    if (!lane) return;
    // A tap anywhere on a custom, Loop Guide or Jump Guide lane's strip selects the lane; it never deselects.
    if (m_lanes[*lane].kind == Lane::Kind::custom && m_lanes[*lane].customID) m_controller.selectLane(LaneSel::custom(*m_lanes[*lane].customID));
    if (m_lanes[*lane].kind == Lane::Kind::loopGuide || m_lanes[*lane].kind == Lane::Kind::jumpGuide)
        m_controller.selectLane(LaneSel::of(laneSelKind(m_lanes[*lane].kind)));
    const std::string key = keyAt(*lane, event->pos().x());
    if (key.empty()) return;
    for (const Tick& tick : ticksOf(*lane)) {
        if (tick.key != key) continue;
        m_dragLane = lane;
        m_dragKey = tick.key;
        m_dragFromBeat = tick.beat;
        m_dragBeat = tick.beat;
        break;
    }
}

void SectionsTimelineView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_waveform.setHover(std::nullopt);
    setHoverTick(std::nullopt);
}

void SectionsTimelineView::mouseMoveEvent(QMouseEvent* event)
{
    m_waveform.setHover(event->pos().y() >= 0 && event->pos().y() < waveHeight ? std::optional<int>(event->pos().x()) : std::nullopt);
    // The tick under the pointer opens to show its label; a drag keeps whatever is open.
    if (!m_dragging && !m_scrubbing) {
        std::optional<std::pair<std::size_t, std::string>> hover;
        if (const std::optional<std::size_t> lane = laneAt(event->pos().y()))
            if (const std::optional<std::string> key = tickAt(*lane, event->pos())) hover = std::make_pair(*lane, *key);
        setHoverTick(std::move(hover));
    }
    if (m_scrubbing) {
        emit scrubbed(scrubPosition(m_controller.timeline(), event->pos().x(), contentWidth(), m_controller.audioSeconds()).value(), false);
        return;
    }
    if (!m_dragLane) return;
    const double dx = event->pos().x() - m_pressAt.x();
    if (!m_dragging && std::abs(dx) < 3) return;
    m_dragging = true;
    m_dragBeat = m_controller.timeline().dragBeat(m_dragFromBeat, dx, contentWidth());
    update(QRect(0, laneTop(*m_dragLane), width(), laneHeight));
}

void SectionsTimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_scrubbing) {
        m_scrubbing = false;
        emit scrubbed(scrubPosition(m_controller.timeline(), event->pos().x(), contentWidth(), m_controller.audioSeconds()).value(), true);
        return;
    }
    if (m_dragLane && m_dragging) {
        const std::size_t lane = *m_dragLane;
        m_dragging = false;
        m_dragLane.reset();
        dropCue(lane, m_dragKey, m_dragBeat);
    } else if (m_dragLane && event->button() == Qt::LeftButton) {
        const std::size_t lane = *m_dragLane;
        m_dragLane.reset();
        tapItem(lane, m_dragKey);
    }
    m_dragLane.reset();
}

void SectionsTimelineView::tapItem(std::size_t lane, const std::string& key)
{
    if (lane >= m_lanes.size()) return;
    const Lane& row = m_lanes[lane];
    // A clip that holds CC envelopes opens them; every other cue or clip is where the song goes.
    if (row.kind == Lane::Kind::custom && row.customID)
        for (const CustomLaneModel& custom : m_controller.job().customLanes)
            if (custom.id == *row.customID)
                for (const CustomSpot& spot : custom.spots)
                    if (spot.id.text() == key && spot.midi && hasCCContent(*spot.midi)) {
                        emit ccClipTapped(SpotRef{custom.id, spot.id});
                        return;
                    }
    for (const Tick& tick : ticksOf(lane))
        if (tick.key == key) {
            // The player holds a cue in the count-in to its lead-in and one past the end to the end.
            emit seekRequested(m_controller.timeline().secondsAt(tick.beat).value());
            return;
        }
}

}  // namespace kestrova
