#include "sections/views/SectionsTab.h"

#include "sections/views/SectionsClipMenus.h"
#include "sections/views/SectionsCropSheet.h"
#include "sections/views/SectionsLaneRows.h"
#include "sections/views/SectionsLayerTiles.h"
#include "sections/views/SectionsTabTools.h"

#include "cliplibrary/views/CCGraphEditor.h"
#include "common/views/LivePalette.h"
#include "sections/views/SectionsMeterRow.h"
#include "sections/views/SectionsWarpRow.h"
#include "common/views/ViewParts.h"
#include "common/AppFolders.h"
#include "converter/DraftService.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "osc/OscService.h"
#include "defaults/SettingsService.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "cuelibrary/ClickSoundsService.h"
#include "sections/SectionListEdits.h"
#include "sections/lanes/SectionsClips.h"
#include "sections/lanes/SectionsCueMenu.h"
#include "sections/lanes/SectionsGuideLanes.h"
#include "sections/SectionsOscCommand.h"
#include "sections/lanes/SectionsPlacement.h"
#include "sections/SectionsScores.h"
#include "sections/SectionsSongTiming.h"
#include "sections/SectionsStemPlayer.h"
#include "sections/SectionsWaveform.h"
#include "editor/SongEditorModel.h"
#include "preview/AudioPreviewer.h"
#include "common/OffMainThread.h"
#include "preview/MixCache.h"
#include "preview/OneShotVoice.h"
#include "preview/SampleCache.h"
#include "preview/PreviewMixer.h"
#include "preview/StemMixPlayer.h"
#include "preview/output/SinkOutput.h"

#include "SelvyUI/CuePrompts.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/WaveformPeaks.h"
#include "cuenames/CueVocabulary.h"
#include "cues/GuideClickDetector.h"
#include "cues/GuideSlicer.h"
#include "cues/GuideStemCues.h"
#include "cues/VoiceLearner.h"
#include "foundation/Text.h"
#include "importer/StemLocator.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuidePackIndex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMoveEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStaticText>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

/// A short upright line between groups of the toolbar.
QPushButton* textButton(const QString& title, const char* name)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setAccessibleName(title);
    return button;
}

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

/// Words that take their whole width when the row has it and end in "…" when it does not,
/// so a busy row shortens them instead of pushing the row past its window.
class ShorteningText : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QString(QChar(0x2026))) + 2, QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect room = contentsRect();
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

QWidget* busyNote(const char* name, const QString& text)
{
    return sectionsBusyNote(name, text, "sectionsSpinner");
}

}  // namespace

QWidget* sectionsBusyNote(const char* name, const QString& text, const char* spinnerName)
{
    auto* note = new QWidget;
    note->setObjectName(name);
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QProgressBar* spinner = ViewParts::busyBar(spinnerName);
    spinner->setAccessibleName(QString(text).remove(QChar(0x2026)));
    row->addWidget(spinner);
    auto* words = new ShorteningText(text);
    words->setFont(selvy::ui::Theme::font(TextStyle::caption2));
    words->setTextFormat(Qt::PlainText);
    ViewParts::setTone(words, Tone::secondary);
    row->addWidget(words);
    note->hide();
    return note;
}

// ---- Timeline -------------------------------------------------------------------------------

SectionsTimelineView::SectionsTimelineView(SectionsController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_waveform(controller, *this, m_labels), m_strip(controller, *this)
{
    setObjectName("sectionsTimeline");
    setAccessibleName("Sections timeline");
    setFocusPolicy(Qt::StrongFocus);
    // The waveform panel names the section under the pointer.
    setMouseTracking(true);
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
        const SectionsGuideRecording& recording = m_controller.recording();
        for (const LaneCue& cue : m_controller.laneCues()) {
            CueStanding standing;
            standing.library = job.loadedFromLibrary;
            standing.scoring = recording.libraryScoring();
            standing.unclaimedPhraseNear =
                unclaimedPhraseNear(recording.songPhrases(), recording.claimedPhrases(), m_controller.timeline(), cue.beat).has_value();
            const std::optional<CueColor> ring = laneCueRing(cue, standing);
            ticks.push_back({cue.id, cue.beat, qs(cue.label), cueInk(laneCueFill(cue, standing), palette()), 0,
                             ring ? std::optional<QColor>(cueInk(*ring, palette())) : std::nullopt, Qt::black});
        }
        break;
    }
    case Lane::Kind::loopGuide: {
        for (const ManualCue& cue : job.loopGuideCues) ticks.push_back({cue.id.text(), cue.beat, qs(cue.label), laneInk(Lane::Kind::loopGuide)});
        // The cues the sections call for, faint, until the song stores cues of its own.
        QColor previewInk = laneInk(Lane::Kind::loopGuide);
        previewInk.setAlphaF(0.35f);
        if (job.loopGuideCues.empty())
            for (const DerivedLoopCue& cue : loopGuidePreviewCues(job, m_controller.timeline(), m_controller.guideLanes()))
                ticks.push_back({"", cue.beat, qs(cue.label), previewInk, 0, std::nullopt, Qt::white, true});
        break;
    }
    case Lane::Kind::jumpGuide:
        for (const ManualCue& cue : job.jumpGuideCues) ticks.push_back({cue.id.text(), cue.beat, qs(cue.label), laneInk(Lane::Kind::jumpGuide)});
        break;
    case Lane::Kind::custom:
        for (const CustomLaneModel& custom : job.customLanes) {
            if (custom.id != m_lanes[lane].customID) continue;
            // A clip holding CC envelopes is a bar as long as it plays; every other clip a tick.
            for (const CustomSpot& spot : custom.spots)
                ticks.push_back({spot.id.text(), spot.beat, qs(spotLabel(spot, [](int64_t note) { return abletonNoteName(note); })),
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
    // The lane's name stays at the left edge of what is in view, on a plate of its own over the
    // thin ticks, so that it is always read; only the tick the pointer opens covers it.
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
                painter.setPen(item.tick.textColor);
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
        // The open tick over everything, its label whole; it may reach past the lane's ends.
        ExpandingTick shown = open->tick;
        shown.hovered = true;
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

void SectionsTimelineView::setHoverTick(std::optional<std::pair<std::size_t, std::string>> hover)
{
    if (hover == m_hoverTick) return;
    // The old and the new tick, open or closed, with room for the outline.
    const auto area = [this](const std::optional<std::pair<std::size_t, std::string>>& tick) {
        if (!tick) return QRect();
        return markerRect(tick->first, tick->second).adjusted(-3, -3, 3, 3).toAlignedRect();
    };
    const QRect before = area(m_hoverTick);
    m_hoverTick = std::move(hover);
    update(before);
    update(area(m_hoverTick));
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
        return tick.capsule(QPointF(item.x, centreY));
    }
    return {};
}

QRectF SectionsTimelineView::nameBadge(std::size_t lane, int visibleLeft)
{
    const QFontMetricsF metrics(selvy::ui::Theme::font(TextStyle::caption2));
    const double textWidth = std::min(m_labels.width(m_lanes[lane].name, metrics), static_cast<double>(badgeMaxTextWidth));
    return QRectF(visibleLeft + 4, laneTop(lane) + 2, textWidth + 2 * badgeInsetX, std::ceil(metrics.height()) + 2 * badgeInsetY);
}

void SectionsTimelineView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Scrolling moves the drawn pixels, the names with them: the names are drawn again where
    // they now stand, at the left edge of the view, and where they stood.
    if (m_lanes.empty()) return;
    const int lanesHeight = laneTop(m_lanes.size()) - lanesTop();
    const int column = 4 + badgeMaxTextWidth + 2 * badgeInsetX + 2;
    update(QRect(-pos().x(), lanesTop(), column, lanesHeight));
    update(QRect(-event->oldPos().x(), lanesTop(), column, lanesHeight));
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
                const ExpandingTick open{tick.label, tick.color, tick.ring, tick.textColor, true};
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

// ---- CC sheet -------------------------------------------------------------------------------

SectionsCCSheet::SectionsCCSheet(SectionsCCEdit& edit, std::function<void()> save, QWidget* parent) : QDialog(parent), m_edit(edit)
{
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
    connect(controller, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_edit.hasSelection() && m_edit.lanes()[static_cast<std::size_t>(m_edit.sel())].controller != value) {
            m_edit.setController(m_edit.sel(), value);
            refresh();
        }
    });
    connect(shorter, &QPushButton::clicked, this, [this] {
        m_edit.setLenBeats(m_edit.lenBeats() - m_edit.gridStep());
        refresh();
    });
    connect(longer, &QPushButton::clicked, this, [this] {
        m_edit.setLenBeats(m_edit.lenBeats() + m_edit.gridStep());
        refresh();
    });
    connect(m_grid, &QComboBox::activated, this, [this](int index) {
        m_edit.setGridUnit(CCEnvelopeModel::gridUnits[static_cast<std::size_t>(index)]);
        refresh();
    });
    connect(m_graph, &CCGraphEditor::pointsEdited, this, [this](const std::vector<CCPoint>& points) { m_edit.setPoints(m_edit.sel(), points); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_edit.cancel();
        reject();
    });
    connect(saveButton, &QPushButton::clicked, this, [this, save = std::move(save)] {
        save();
        if (!m_edit.editing()) accept();
    });
    connect(this, &QDialog::rejected, this, [this] { m_edit.cancel(); });
    m_controllerBox = controller;
    refresh();
}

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
    m_length->setText(qs(CCEnvelopeModel::countLabel(m_edit.lenBeats(), "beat") + " · " +
                         CCEnvelopeModel::countLabel(m_edit.lenBeats() / (num * 4.0 / std::max(den, 1)), "bar")));
    m_grid->setCurrentIndex(static_cast<int>(std::find(CCEnvelopeModel::gridUnits.begin(), CCEnvelopeModel::gridUnits.end(), m_edit.gridUnit()) -
                                             CCEnvelopeModel::gridUnits.begin()));
    m_remove->setVisible(m_edit.lanes().size() >= 2);
    m_controllerBox->setVisible(m_edit.hasSelection());
    m_graph->setVisible(m_edit.hasSelection());
    if (m_edit.hasSelection()) {
        const CCLane& lane = m_edit.lanes()[static_cast<std::size_t>(m_edit.sel())];
        const QSignalBlocker block(m_controllerBox);
        m_controllerBox->setValue(static_cast<int>(lane.controller));
        m_graph->setScale(std::max(m_edit.lenBeats(), 0.25), num * 4.0 / std::max(den, 1), m_edit.gridStep(), 4.0 / std::max(den, 1));
        m_graph->setGhosts(m_edit.ghosts());
        m_graph->setPoints(lane.points);
    }
}

// ---- OSC sheet ------------------------------------------------------------------------------

SectionsOscSheet::SectionsOscSheet(QString text, std::vector<std::string> suggestions, QWidget* parent)
    : QDialog(parent), m_suggestions(std::move(suggestions))
{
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

void SectionsOscSheet::refresh()
{
    const std::vector<std::string> matches = matchingOscSuggestions(m_suggestions, m_field->text().toStdString());
    m_list->clear();
    for (const std::string& match : matches) m_list->addItem(qs(match));
    m_list->setVisible(!matches.empty());
    m_none->setVisible(matches.empty());
}

// ---- The tab --------------------------------------------------------------------------------

std::optional<std::string> SectionColorSource::colorHex(std::string_view name) const
{
    if (defaults) return SectionPreset::colorHex(name, templateColor, *defaults);
    return templateColor ? templateColor(name) : std::nullopt;
}

std::vector<SectionPreset> SectionColorSource::standardSections() const
{
    if (defaults) return SectionPreset::standardSections(templateColor, *defaults);
    std::vector<SectionPreset> standard;
    for (const std::string& name : SectionPreset::standardNames())
        standard.push_back({name, (templateColor ? templateColor(name) : std::nullopt).value_or(SectionPreset::neutralHex())});
    return standard;
}

SectionsTab::SectionsTab(std::unique_ptr<preview::StemMixPlayer> player, std::unique_ptr<SectionsController> controller,
                         std::unique_ptr<SectionsStemPlayer> port, std::function<void(const ConvertJob&)> write,
                         std::vector<std::string> oscSuggestions, SectionsTabServices services, QWidget* parent)
    : QWidget(parent), m_player(std::move(player)), m_port(std::move(port)), m_controller(std::move(controller)), m_write(std::move(write)),
      m_oscSuggestions(std::move(oscSuggestions)), m_services(std::move(services))
{
    setObjectName("sectionsTab");
    // One column that scrolls as a whole: the help, the rows over the timeline, the timeline,
    // its lanes and, under a divider, the section list.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new QScrollArea;
    m_page->setObjectName("sectionsPageScroll");
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setWidgetResizable(true);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setObjectName("sectionsPage");
    m_page->setWidget(page);
    outer->addWidget(m_page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_help = ViewParts::label(helpText(), TextStyle::caption, Tone::secondary);
    m_help->setObjectName("sectionsHelp");
    m_help->setWordWrap(true);
    column->addWidget(m_help);

    // The transport: playing and the clock on the left, what to add at the playhead on the right.
    auto* transport = new QHBoxLayout;
    transport->setSpacing(6);
    m_play = ViewParts::symbolButton("play.circle", "Play or pause the song (Space)", Tone::primary, 22);
    m_play->setObjectName("sectionsPlay");
    m_play->setAccessibleName("Play");
    m_play->setShortcut(Qt::Key_Space);
    transport->addWidget(m_play);
    // The clock: where the song is and how long it lasts, then its bar (digits of one width).
    const auto fixedDigits = [](QLabel* label, TextStyle style) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(selvy::ui::Theme::font(style).pointSizeF());
        label->setFont(font);
    };
    auto* clock = new QVBoxLayout;
    clock->setSpacing(2);
    m_clock = ViewParts::label("0:00 / 0:00", TextStyle::callout, Tone::primary);
    m_clock->setObjectName("sectionsClock");
    fixedDigits(m_clock, TextStyle::callout);
    m_clock->setMinimumWidth(110);
    clock->addWidget(m_clock);
    m_clockBar = ViewParts::label("bar 1.1", TextStyle::caption, Tone::secondary);
    m_clockBar->setObjectName("sectionsClockBar");
    fixedDigits(m_clockBar, TextStyle::caption);
    clock->addWidget(m_clockBar);
    transport->addLayout(clock);
    transport->addStretch(1);
    // A push button with its menu, so it matches "Add section" beside it.
    auto* addCue = textButton("Add cue at playhead", "sectionsAddCue");
    addCue->setIcon(selvy::ui::Symbols::icon("megaphone", palette().color(QPalette::ButtonText)));
    addCue->setAccessibleName("Add cue at the playhead");
    auto* cueMenu = new QMenu(addCue);
    cueMenu->setObjectName("sectionsAddCueMenu");
    // Filled as it opens: what the family can speak changes with the family and its samples.
    connect(cueMenu, &QMenu::aboutToShow, this, [this, cueMenu] { fillAddCueMenu(*cueMenu); });
    addCue->setMenu(cueMenu);
    transport->addWidget(addCue);
    m_preparing = busyNote("sectionsPreparing", "Preparing preview…");
    transport->addWidget(m_preparing);
    auto* addSection = m_addSection = textButton("Add section here", "sectionsAddSection");
    addSection->setIcon(selvy::ui::Symbols::icon("plus.circle", palette().color(QPalette::ButtonText)));
    addSection->setAccessibleName("Add a section at the playhead");
    transport->addWidget(addSection);
    // The toolbar over the timeline: how to see it on the left, what to hear on the right.
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    m_click = new QCheckBox("Click");
    m_click->setObjectName("sectionsClick");
    m_click->setAccessibleName("Play the click");
    m_click->setToolTip("Play the click with the mix, using your Settings click sounds");
    m_guide = new QCheckBox("Guide");
    m_guide->setObjectName("sectionsGuide");
    m_guide->setAccessibleName("Play the guide");
    m_guide->setToolTip("Play the guide callouts with the mix, using your selected guide voice");
    m_transportRow = transport;
    m_rendering = busyNote("sectionsRendering", "Loading…");
    m_follow = ViewParts::symbolButton("scope", "Keep the playhead centered during playback. Turns off when you scroll away: press to snap back.",
                                       Tone::primary);
    m_follow->setObjectName("sectionsFollow");
    m_follow->setAccessibleName("Follow the playhead");
    m_follow->setText("Follow");
    m_follow->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_follow->setCheckable(true);
    m_follow->setChecked(true);
    tintFollow();
    toolbar->addWidget(ViewParts::label("Zoom", TextStyle::caption, Tone::secondary));
    auto* zoomOut = ViewParts::symbolButton("minus.magnifyingglass", "Zoom out", Tone::primary);
    zoomOut->setObjectName("sectionsZoomOut");
    toolbar->addWidget(zoomOut);
    m_zoom = new QSlider(Qt::Horizontal);
    m_zoom->setObjectName("sectionsZoom");
    m_zoom->setAccessibleName("Zoom");
    m_zoom->setRange(1, 80);
    m_zoom->setFixedWidth(150);
    toolbar->addWidget(m_zoom);
    auto* zoomIn = ViewParts::symbolButton("plus.magnifyingglass", "Zoom in", Tone::primary);
    zoomIn->setObjectName("sectionsZoomIn");
    toolbar->addWidget(zoomIn);
    toolbar->addSpacing(6);
    toolbar->addWidget(m_follow);
    toolbar->addStretch(1);
    toolbar->addWidget(m_click);
    toolbar->addWidget(m_guide);
    toolbar->addWidget(m_rendering);
    // Two steps a press: the slider's own ends hold the zoom between 1 and 80.
    connect(zoomOut, &QToolButton::clicked, this, [this] { m_zoom->setValue(m_zoom->value() - 2); });
    connect(zoomIn, &QToolButton::clicked, this, [this] { m_zoom->setValue(m_zoom->value() + 2); });
    column->addLayout(transport);

    // The song's count-in and its own lanes, then where the song keeps its meter and tempo.
    auto* options = new QHBoxLayout;
    options->setSpacing(6);
    m_countIn = new QCheckBox("Count-in");
    m_countIn->setObjectName("sectionsCountIn");
    m_countIn->setAccessibleName("Count-in");
    m_countIn->setToolTip("Add a count-in: 1 bar counts the last bar in, 2 bars adds ONE, TWO before it, 4 bars adds two bars of click before that");
    m_countInBars = new QComboBox;
    m_countInBars->setObjectName("sectionsCountInBars");
    m_countInBars->setAccessibleName("Count-in bars");
    m_countInBars->setToolTip("How many bars the count-in lasts");
    for (const int bars : {1, 2, 4}) m_countInBars->addItem(bars == 1 ? QString("1 bar") : QString("%1 bars").arg(bars), bars);
    m_beforeSong = new QCheckBox("Before the song");
    m_beforeSong->setObjectName("sectionsBeforeSong");
    m_beforeSong->setAccessibleName("Count-in before the song");
    m_beforeSong->setToolTip("Prepend the count-in bars before the song (off = count over the song's first bars)");
    options->addWidget(m_countIn);
    options->addWidget(m_countInBars);
    options->addWidget(m_beforeSong);
    m_countInDivider = ViewParts::verticalDivider(16);
    options->addWidget(m_countInDivider);
    options->addStretch(1);
    m_status = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_status->setObjectName("sectionsStatus");
    options->addWidget(m_status);
    m_problems = ViewParts::label("", TextStyle::caption, Tone::orange);
    m_problems->setObjectName("sectionsProblems");
    m_problems->hide();
    options->addWidget(m_problems);
    column->addLayout(options);
    m_optionsRow = options;
    m_meterRow = new SectionsMeterRow(
        *m_controller, [this](int num, int den) { addMeterAtPlayhead(num, den); }, [this] { return m_controller->audioSeconds() > 0; });
    column->addWidget(m_meterRow);
    // Under the meter and tempo: the Warp row of a stem-folder song with warp markers.
    column->addWidget(new SectionsWarpRow(*m_controller));
    column->addLayout(toolbar);

    // The scrolled timeline, its lane list under it, then the section list the tools add.
    auto* body = new QVBoxLayout;
    body->setSpacing(8);
    m_timeline = new SectionsTimelineView(*m_controller);
    m_timeline->waveform().setColorLookup([source = m_services.colors](std::string_view name) { return source.colorHex(name); });
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("sectionsScroll");
    m_scroll->setWidget(m_timeline);
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // As tall as the timeline: the page scrolls up and down, the timeline only sideways.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->installEventFilter(this);
    // The lane list sits under the timeline, and under it the section list the tools put there.
    connect(m_timeline, &SectionsTimelineView::laidOut, this, &SectionsTab::fitTimelineHeight);
    SectionsLaneRows::Actions laneActions;
    laneActions.playhead = [this] { return m_player->position(); };
    laneActions.spotTaken = [this] { showSpotTaken(); };
    laneActions.openCCEditor = [this](const selvy::Uuid& lane, const selvy::Uuid& spot) { openCCSheet(lane, spot); };
    laneActions.openOscEditor = [this](const selvy::Uuid& lane, const selvy::Uuid& spot) { openOscSheet(lane, spot, false); };
    laneActions.fillGuideAddMenu = [this](QMenu& menu) { fillGuideLaneAddMenu(menu); };
    m_laneRows = new SectionsLaneRows(*m_controller, m_services.laneDefaults, std::move(laneActions));
    body->addWidget(m_scroll);
    body->addWidget(m_laneRows);
    m_bodyRow = body;
    column->addLayout(body);
    column->addStretch(1);

    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->isPlaying()) m_player->pause();
        else m_player->play();
    });
    connect(addSection, &QPushButton::clicked, this, &SectionsTab::addSectionAtPlayhead);
    connect(m_click, &QCheckBox::toggled, this, [this](bool on) { m_controller->previews().setClickOn(on); });
    connect(m_guide, &QCheckBox::toggled, this, [this](bool on) { m_controller->previews().setGuideOn(on); });
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        m_timeline->setZoom(value, m_scroll->viewport()->width());
        // Zooming keeps the playhead in the middle of the view, following or not.
        scrollToPlayhead();
    });
    connect(m_countIn, &QCheckBox::toggled, this, [this](bool on) { m_controller->edit([on](ConvertJob& job) { job.countInOn = on; }); });
    connect(m_countInBars, &QComboBox::activated, this, [this](int index) {
        const int64_t bars = m_countInBars->itemData(index).toInt();
        m_controller->edit([bars](ConvertJob& job) { job.countInBars = bars; });
    });
    connect(m_beforeSong, &QCheckBox::toggled, this,
            [this](bool on) { m_controller->edit([on](ConvertJob& job) { job.countInBeforeSong = on; }); });
    // Pressing Follow only ever turns it on; the user's own scrolling turns it off.
    connect(m_follow, &QToolButton::clicked, this, [this] { setFollowing(true); });
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFollowing(false); });
    connect(m_timeline, &SectionsTimelineView::cueMenuRequested, this, [this](const std::string& key, const QPoint& at) {
        if (QMenu* menu = makeCueMenu(key)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_timeline, &SectionsTimelineView::laneMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeLaneMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(m_timeline, &SectionsTimelineView::clipMenuRequested, this, [this](const SpotRef& clip, const QPoint& at) {
        if (QMenu* menu = makeClipMenu(*this, clip)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_timeline, &SectionsTimelineView::guideLaneCueMenuRequested, this, [this](LaneSel::Kind lane, const selvy::Uuid& cue, const QPoint& at) {
        if (QMenu* menu = makeGuideLaneCueMenu(*this, lane, cue)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_timeline, &SectionsTimelineView::customLaneMenuRequested, this, [this](const selvy::Uuid& lane, const QPoint& at) {
        QMenu* menu = makeCustomLaneMenu(*this, lane);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    m_needSongAudio = {m_play, addCue, addSection};
    connect(m_timeline, &SectionsTimelineView::stripTapped, this, &SectionsTab::hearGuideAt);
    connect(m_timeline, &SectionsTimelineView::seekRequested, this, [this](double seconds) { m_player->seek(seconds); });
    connect(m_timeline, &SectionsTimelineView::ccClipTapped, this, [this](const SpotRef& clip) { openCCSheet(clip.laneID, clip.spotID); });
    connect(&m_timeline->strip(), &SectionsGuideStrip::learnPressed, this, [this] {
        const SectionsController& tabController = *m_controller;
        m_controller->recording().teachLaneCues(learnableGuideCues(tabController.laneCues(), tabController.recording().songPhrases(), tabController.recording().claimedPhrases(),
                                                       tabController.timeline(), tabController.job().loadedFromLibrary,
                                                       tabController.recording().stem().has_value(), !tabController.recording().libraryScores().empty()));
    });
    connect(m_timeline, &SectionsTimelineView::spotTaken, this, &SectionsTab::showSpotTaken);
    connect(m_timeline, &SectionsTimelineView::scrubbed, this, [this](double seconds, bool ended) { m_controller->scrub(seconds, ended); });
    connect(&m_controller->binding(), &SectionsJobBinding::edited, this, [this] {
        if (m_write) m_write(m_controller->job());
    });
    connect(&m_controller->binding(), &SectionsJobBinding::fieldChanged, this, [this](JobField) { refresh(); });
    connect(m_controller.get(), &SectionsController::stateChanged, this, &SectionsTab::refresh);
    connect(&m_controller->previews(), &SectionsPreviews::renderingChanged, this, &SectionsTab::refresh);
    connect(m_player.get(), &preview::StemMixPlayer::changed, this, &SectionsTab::tick);
    refresh();
    tick();
}

SectionsTab::~SectionsTab()
{
    m_player->pause();
    // The tools' runs play on the player and edit through the controller: they go first.
    m_tools.reset();
    if (m_services.guidePreviewer) m_services.guidePreviewer->stop();
    // The controller goes before the player it plays on.
    m_controller.reset();
}

void SectionsTab::fillAddCueMenu(QMenu& menu)
{
    menu.clear();
    const SectionsController& controller = *m_controller;
    const std::string& laneLang = controller.laneContext().laneLang;
    const AddCueNames names = addCueNames(controller.guideSamples(), laneLang);
    // Titles in the lane's language; the cue stored is the English name.
    const auto add = [&](const std::string& name, const std::string& title) {
        menu.addAction(qs(title), this, [this, name] { addCueAtPlayhead(name); });
    };
    menu.addSection("Count-in");
    for (const char* countIn : {"COUNTIN 4/4", "COUNTIN 6/8"}) add(countIn, countIn);
    for (const std::string& word : names.countWords) add(word, spelledLabel(word, laneLang));
    menu.addSection("Performance");
    if (names.performance.empty()) menu.addAction("No performance cues in this family")->setEnabled(false);
    for (const std::string& name : names.performance) add(name, spelledLabel(name, laneLang));
}

void SectionsTab::setZoom(int zoom)
{
    m_zoom->setValue(zoom);
}

void SectionsTab::scrollToBeat(double beat)
{
    m_scroll->horizontalScrollBar()->setValue(static_cast<int>(m_timeline->xOfBeat(beat)));
}

void SectionsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timeline->waveform().forgetColors();
    m_controller->loadSong();
    m_timeline->setZoom(m_zoom->value(), m_scroll->viewport()->width());
}

void SectionsTab::fitTimelineHeight()
{
    const int height = m_timeline->height() + m_scroll->horizontalScrollBar()->sizeHint().height();
    if (m_scroll->height() != height) m_scroll->setFixedHeight(height);
}

QString SectionsTab::helpText()
{
    return "Play the stems together and lay out the song. The playhead snaps to the Spacing grid (1/8 by default). Sections match your "
           "Ableton template's colors; cues become guide callouts.";
}

void SectionsTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_controller->leaveTab();
}

void SectionsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_timeline->setZoom(m_zoom->value(), m_scroll->viewport()->width());
}

bool SectionsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        const auto* resized = static_cast<QResizeEvent*>(event);
        if (resized->size().width() != resized->oldSize().width()) m_timeline->setZoom(m_zoom->value(), resized->size().width());
    }
    return QWidget::eventFilter(watched, event);
}

void SectionsTab::refresh()
{
    m_laidOutSeconds = m_controller->audioSeconds();
    const ConvertJob& job = m_controller->job();
    {
        const QSignalBlocker a(m_countIn), b(m_countInBars), c(m_beforeSong);
        m_countIn->setChecked(job.countInOn);
        m_countInBars->setCurrentIndex(std::max(0, m_countInBars->findData(static_cast<int>(job.countInBars))));
        m_beforeSong->setChecked(job.countInBeforeSong);
    }
    m_countIn->setVisible(job.isManual);
    // The bars and the placement belong to a count-in that is on; off, they keep their values.
    m_countInBars->setVisible(job.isManual && job.countInOn);
    m_beforeSong->setVisible(job.isManual && job.countInOn);
    m_countInDivider->setVisible(job.isManual);
    m_meterRow->refresh();
    m_laneRows->refresh();
    // A file the load could not read is named here; the song itself is left as it was.
    QStringList problems;
    for (const std::string& problem : m_controller->problems()) problems << qs(problem);
    m_problems->setText(problems.join(" "));
    m_problems->setVisible(!problems.isEmpty());
    m_rendering->setVisible(m_controller->previews().rendering());
    const SectionsController& controller = *m_controller;
    QString caption = "ORIGINAL GUIDE · tap to hear";
    int learnable = 0;
    const bool scored = !controller.recording().libraryScores().empty();
    if (controller.recording().teaching()) {
        caption += " · learning this voice…";
    } else if (controller.recording().libraryScoring()) {
        caption += " · checking cues…";
    } else if (const std::optional<GuideMatchCounts> counts = guideMatchSummary(controller.laneCues(), job.loadedFromLibrary, scored)) {
        caption += " · " + qs(guideMatchText(*counts));
        learnable = static_cast<int>(learnableGuideCues(controller.laneCues(), controller.recording().songPhrases(), controller.recording().claimedPhrases(),
                                                        controller.timeline(), job.loadedFromLibrary, controller.recording().stem().has_value(), scored)
                                         .size());
    }
    m_timeline->strip().setCaption(caption, learnable);
    m_timeline->relayout();
    fitTimelineHeight();
}

void SectionsTab::tick()
{
    const double position = m_player->position();
    const TransportClockText clock = transportClockText(m_controller->timeline(), position, m_controller->audioSeconds());
    m_clock->setText(qs(clock.time));
    m_clockBar->setText(qs(clock.bar));
    m_play->setAccessibleName(m_player->isPlaying() ? "Pause" : "Play");
    m_timeline->waveform().setMixPeaks(m_player->visiblePeaks());
    m_timeline->waveform().setMixPreparing(m_player->preparingPreview(), m_player->urls().size());
    m_preparing->setVisible(m_player->preparingPreview());
    m_timeline->setPlayhead(position);
    if (m_follow->isChecked() && m_player->isPlaying()) scrollToPlayhead();
    // Everything that acts at the playhead waits for the song's audio: the meter row, the lane
    // rows' add menus and the transport's own controls.
    const bool songAudio = m_controller->audioSeconds() > 0;
    m_controller->playerChanged();
    // Every beat's place follows the song's length, which comes with its mix: the lanes, the
    // bars and the markers laid out before it are laid out again (a playhead move alone only
    // repaints the line).
    if (m_controller->audioSeconds() != m_laidOutSeconds) refresh();
    m_meterRow->setSongAudioKnown(songAudio);
    m_laneRows->setSongAudio(songAudio);
    for (QWidget* control : m_needSongAudio) control->setEnabled(songAudio);
}

void SectionsTab::scrollToPlayhead()
{
    const double x = m_controller->timeline().xOfSeconds(music::Seconds(m_player->position()), m_timeline->contentWidth());
    m_scroll->horizontalScrollBar()->setValue(static_cast<int>(x - m_scroll->viewport()->width() / 2.0));
}

bool SectionsTab::following() const
{
    return m_follow->isChecked();
}

void SectionsTab::setFollowing(bool on)
{
    const bool was = m_follow->isChecked();
    m_follow->setChecked(on);
    tintFollow();
    // Turning it on brings the playhead back at once; pressing it while on changes nothing.
    if (on && !was) scrollToPlayhead();
}

void SectionsTab::tintFollow()
{
    // The accent says the view follows; plain, it stays where the user scrolled it.
    const QColor ink = m_follow->isChecked() ? selvy::ui::Theme::accent() : palette().color(QPalette::ButtonText);
    m_follow->setIcon(selvy::ui::Symbols::icon("scope", ink));
}

void SectionsTab::showSpotTaken()
{
    if (m_alert) return;
    m_alert = new QMessageBox(QMessageBox::Warning, qs(std::string(spotTakenTitle)), qs(std::string(spotTakenMessage)), QMessageBox::Ok, this);
    m_alert->setObjectName("overlapAlert");
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_alert, &QObject::destroyed, this, [this] { m_alert = nullptr; });
    m_alert->open();
}

QMenu* SectionsTab::makeCueMenu(const std::string& cueKey)
{
    const std::vector<LaneCue>& cues = m_controller->laneCues();
    const auto found = std::find_if(cues.begin(), cues.end(), [&](const LaneCue& cue) { return cue.id == cueKey; });
    if (found == cues.end()) return nullptr;
    const LaneCue cue = *found;
    const SectionsController& controller = *m_controller;
    CueMenuContext context;
    context.guideStem = controller.recording().stem().has_value();
    context.library = controller.job().loadedFromLibrary;
    context.teaching = controller.recording().teaching();
    context.unclaimedPhraseNear =
        unclaimedPhraseNear(controller.recording().songPhrases(), controller.recording().claimedPhrases(), controller.timeline(), cue.beat).has_value();
    auto* menu = new QMenu(this);
    menu->setObjectName("sectionsCueMenu");
    menu->setAccessibleName("Cue " + qs(cue.label));
    for (const CueMenuItem& item : laneCueMenu(cue, context)) {
        const QIcon icon = item.symbol.empty() ? QIcon() : selvy::ui::Symbols::icon(item.symbol, selvy::ui::Theme::primary(palette()));
        switch (item.kind) {
        case CueMenuItem::Kind::hearGuide:
            menu->addAction(icon, qs(item.text), this, [this, cue] { hearOriginalGuide(cue); });
            break;
        case CueMenuItem::Kind::makeCue:
            // Cutting a cue needs the crop sheet; without one the item is left out.
            if (m_services.openCropSheet) menu->addAction(icon, qs(item.text), this, [this, cue] { makeCueFromGuideCue(cue); });
            break;
        case CueMenuItem::Kind::teach:
            menu->addAction(icon, qs(item.text), this, [this, cue] { m_controller->recording().teachLaneCues({cue}); })->setEnabled(item.enabled);
            break;
        case CueMenuItem::Kind::divider:
            menu->addSeparator();
            break;
        case CueMenuItem::Kind::changeTo: {
            QMenu* names = menu->addMenu(qs(item.text));
            names->setObjectName("sectionsChangeTo");
            for (const std::string& name : changeToNames(controller.guideSamples(), controller.laneContext().laneLang))
                names->addAction(qs(name), this, [this, cue, name] { m_controller->edit([&](ConvertJob& job) { renameLaneCue(job, cue, name); }); });
            names->setEnabled(!names->isEmpty());
            break;
        }
        case CueMenuItem::Kind::deleteCue:
            menu->addAction(icon, qs(item.text), this, [this, cue] { m_controller->edit([&](ConvertJob& job) { deleteLaneCue(job, cue); }); });
            break;
        case CueMenuItem::Kind::note:
            menu->addAction(qs(item.text))->setEnabled(false);
            break;
        }
    }
    return menu;
}

void SectionsTab::fillGuideLaneAddMenu(QMenu& menu)
{
    // What the guide lane can hold, titled as the lane spells it; the cue stored is the English name.
    const SectionsController& controller = *m_controller;
    const std::string& laneLang = controller.laneContext().laneLang;
    const auto add = [&](const std::string& name, const std::string& title) {
        menu.addAction(qs(title), this, [this, name] { addCueAtPlayhead(name); });
    };
    menu.addSection("Count-in");
    for (const char* countIn : {"COUNTIN 4/4", "COUNTIN 6/8"}) add(countIn, countIn);
    for (const char* word : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}) add(word, spelledLabel(word, laneLang));
    menu.addSection("Performance");
    for (const std::string& name : addCueNames(controller.guideSamples(), laneLang).performance) add(name, spelledLabel(name, laneLang));
    menu.addSection("Sections");
    for (const std::string& section : SectionPreset::standardNames()) {
        const std::string name = selvy::Text::upper(section);
        add(name, spelledLabel(name, laneLang));
    }
}

QMenu* SectionsTab::makeLaneMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("sectionsLaneMenu");
    menu->setAccessibleName("Guide lane");
    fillGuideLaneAddMenu(*menu);
    if (m_controller->recording().stem() && m_services.openCropSheet) {
        menu->addSeparator();
        menu->addAction(selvy::ui::Symbols::icon("plus.viewfinder", selvy::ui::Theme::primary(palette())), "Make New Cue…", this, &SectionsTab::makeNewCueAtPlayhead);
    }
    return menu;
}

void SectionsTab::hearOriginalGuide(const LaneCue& cue)
{
    const std::optional<std::filesystem::path>& stem = m_controller->recording().stem();
    if (!stem || !m_services.guidePreviewer) return;
    if (const std::optional<GuideSnippet> snippet = guideSnippet(m_controller->job(), cue))
        m_services.guidePreviewer->play(*stem, snippet->start, snippet->seconds);
}

void SectionsTab::hearGuideAt(double beat)
{
    const SectionsTimeline& timeline = m_controller->timeline();
    m_player->pause();
    m_player->seek(timeline.secondsAt(beat).value());
    const std::optional<std::filesystem::path>& stem = m_controller->recording().stem();
    // The tap plays the recording where the strip draws it (one rule for both).
    if (stem && m_services.guidePreviewer) m_services.guidePreviewer->play(*stem, guideRecordingSeconds(m_controller->job(), timeline, beat), 3.0);
}

void SectionsTab::makeCueFromGuideCue(const LaneCue& cue)
{
    if (!m_controller->recording().stem() || !m_services.openCropSheet || !m_services.askForCueName) return;
    const std::optional<std::string> name = m_services.askForCueName(this, std::string(selvy::Text::trimBlanks(cue.label)));
    if (!name) return;
    if (const std::optional<GuideCue> crop = cueToCrop(m_controller->job(), cue, *name, m_controller->timeline()))
        m_services.openCropSheet(*this, *crop);
}

void SectionsTab::makeNewCueAtPlayhead()
{
    if (!m_controller->recording().stem() || !m_services.openCropSheet || !m_services.askForCueName) return;
    const std::optional<std::string> name = m_services.askForCueName(this, "");
    if (!name) return;
    m_services.openCropSheet(*this, cueAtPlayhead(m_controller->timeline(), music::Seconds(m_player->position()), *name));
}

void SectionsTab::addCueAtPlayhead(const std::string& label)
{
    const std::vector<LaneCue> cues = m_controller->laneCues();
    const SectionsTimeline timeline = m_controller->timeline();
    Placement result = Placement::gone;
    m_controller->edit([&](ConvertJob& job) { result = sections::addCueAtPlayhead(job, timeline, cues, music::Seconds(m_player->position()), label); });
    if (result == Placement::taken) showSpotTaken();
}

void SectionsTab::addSectionAtPlayhead()
{
    const SectionsTimeline timeline = m_controller->timeline();
    m_controller->edit([&](ConvertJob& job) {
        addSectionHere(job, timeline, music::Seconds(m_player->position()), newSectionPreset(m_services.colors.standardSections()));
    });
}

void SectionsTab::addSectionFromList()
{
    const SectionsTimeline timeline = m_controller->timeline();
    const bool playing = m_player->isPlaying();
    m_controller->edit([&](ConvertJob& job) {
        sections::addSectionFromList(job, timeline, music::Seconds(m_player->position()), playing, newSectionPreset(m_services.colors.standardSections()));
    });
}

void SectionsTab::addMeterAtPlayhead(int num, int den)
{
    const SectionsTimeline timeline = m_controller->timeline();
    m_controller->edit([&](ConvertJob& job) { addMeterChangeAtPlayhead(job, timeline, music::Seconds(m_player->position()), num, den); });
}

void SectionsTab::openCCSheet(const selvy::Uuid& laneID, const selvy::Uuid& spotID)
{
    const ConvertJob& job = m_controller->job();
    for (const CustomLaneModel& lane : job.customLanes) {
        if (lane.id != laneID) continue;
        for (const CustomSpot& spot : lane.spots)
            if (spot.id == spotID) m_ccEdit.open(lane, spot, m_controller->timeline().baseMeter());
    }
    if (!m_ccEdit.editing()) return;
    auto* sheet = new SectionsCCSheet(m_ccEdit, [this] { m_controller->edit([this](ConvertJob& song) { m_ccEdit.save(song); }); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void SectionsTab::openOscSheet(const selvy::Uuid& laneID, const selvy::Uuid& spotID, bool removeOnCancel)
{
    QString text;
    for (const CustomLaneModel& lane : m_controller->job().customLanes)
        for (const CustomSpot& spot : lane.spots)
            if (lane.id == laneID && spot.id == spotID) text = qs(spot.name);
    auto* sheet = new SectionsOscSheet(text, m_oscSuggestions, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet, laneID, spotID, removeOnCancel](int result) {
        const std::string command(selvy::Text::trimBlanks(sheet->text().toStdString()));
        m_controller->edit([&](ConvertJob& job) {
            for (CustomLaneModel& lane : job.customLanes) {
                if (lane.id != laneID) continue;
                const auto spot = std::find_if(lane.spots.begin(), lane.spots.end(), [&](const CustomSpot& s) { return s.id == spotID; });
                if (spot == lane.spots.end()) return;  // deleted meanwhile: only close
                if (result == QDialog::Accepted) {
                    spot->name = command;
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

/// The click sounds chosen in Settings, as the pad lookups on workers read them.
struct ClickChoice {
    std::mutex lock;
    std::vector<std::string> pads;
    std::map<std::string, std::string> families;
    std::map<std::string, int64_t> pitches;
};

/// The guide pack read once and shared by the workers that ask for it.
struct PackRead {
    std::mutex lock;
    bool read = false;
    std::shared_ptr<const selvy::GuidePackIndex> pack;
    std::shared_ptr<const selvy::GuidePackIndex> get(const std::optional<std::filesystem::path>& folder)
    {
        const std::lock_guard hold(lock);
        if (!read) {
            read = true;
            std::optional<selvy::GuidePackIndex> index = folder ? selvy::GuidePackIndex::build(*folder) : std::nullopt;
            if (index) pack = std::make_shared<const selvy::GuidePackIndex>(std::move(*index));
        }
        return pack;
    }
};

/// The song's files as the load reads them: on a worker.
SongFiles readSongFiles(const ConvertJob& job, const std::vector<std::string>& skipWords, const selvy::Environment& environment)
{
    SongFiles files;
    const std::filesystem::path folder = job.stemsFolderPath();
    files.stems = previewStemFiles(folder, skipWords);
    std::error_code missing;
    if (!folder.empty() && std::filesystem::is_directory(folder, missing)) files.stemsFolder = folder;
    if (job.isManual) {
        // A click and a guide recording among the song's own files, for the two imports.
        if (!job.sourceFolder.empty()) {
            files.foundClick = selvy::GuideClickDetector::audioFile("click", job.sourceFolder);
            files.foundGuide = selvy::GuideClickDetector::audioFile("guide", job.sourceFolder);
        }
        return files;
    }
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(it->path());
    if (error && std::filesystem::exists(folder)) files.problems.push_back("The stems folder " + folder.filename().string() + " could not be read.");
    // The first guide of the sorted listing, so every load finds the same one.
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries)
        if (selvy::cues::isGuideAudio(entry)) {
            files.guideStem = entry;
            break;
        }
    SongTiming timing = readSongTiming(job, environment);
    files.songTempo = std::move(timing.tempo);
    files.songMeters = std::move(timing.meters);
    files.problems.insert(files.problems.end(), timing.problems.begin(), timing.problems.end());
    return files;
}

/// Upper-cased cue name → sample of a family: the pack's own recordings, then the user's
/// imported ones; the first of a name wins. On a worker.
std::map<std::string, std::filesystem::path> familySamples(const std::string& family, const std::optional<std::filesystem::path>& pack,
                                                           const LibraryLookup& lookup)
{
    std::map<std::string, std::filesystem::path> samples;
    if (family.empty()) return samples;
    if (pack)
        if (const std::optional<selvy::GuidePackIndex> index = selvy::GuidePackIndex::build(*pack))
            for (const selvy::GuidePack::NamedFile& file : index->cueList(family)) samples.emplace(selvy::Text::upper(file.name), file.url);
    for (const selvy::GuidePack::NamedFile& file : selvy::GuidePack::importedSamples(family, lookup.find())) samples.emplace(selvy::Text::upper(file.name), file.url);
    return samples;
}

/// Scores of library songs scored in this run of the program: a song opened again is not
/// listened to again.
LibraryScoreCache& libraryScoreCache()
{
    static LibraryScoreCache cache;
    return cache;
}

/// A library song's cue scores: those stored with it, else those of an earlier run, else a fresh
/// listen to its guide recording. On a worker.
std::map<selvy::Uuid, float> scoreSong(const ScoreRequest& request, const std::optional<std::filesystem::path>& pack)
{
    const ConvertJob& song = request.song;
    switch (libraryScoreSource(song, libraryScoreCache())) {
    case ScoreSource::confirmations:
        return scoresByKey(song, song.cueConfirmations);
    case ScoreSource::cache:
        return scoresByKey(song, libraryScoreCache().find(song.alsURL).value_or(KeyedScores{}));
    case ScoreSource::run:
        break;
    }
    std::vector<selvy::TempoMap::Point> tempo;
    for (const TempoStep& step : request.tempo) tempo.push_back({step.beat, step.bpm});
    const std::optional<selvy::GuidePackIndex> index = pack ? selvy::GuidePackIndex::build(*pack) : std::nullopt;
    const std::optional<LibraryScores> scores =
        scoreLibraryCues(libraryScoreRequest(song, request.recording, std::move(tempo), request.family), index ? &*index : nullptr);
    if (!scores) return {};
    libraryScoreCache().store(song.alsURL, scores->byKey);
    return scores->byId;
}

/// Learns the family's voice from the song's recording for the cues of the labels asked for.
/// On a worker.
void teachSong(const TeachRequest& request, const std::optional<std::filesystem::path>& pack, const LibraryLookup& lookup)
{
    libraryScoreCache().forget(request.set);
    const std::optional<selvy::GuidePackIndex> index = pack ? selvy::GuidePackIndex::build(*pack) : std::nullopt;
    if (!index || !request.beatOf) return;
    std::set<std::string> labels;
    for (const LaneCue& cue : request.cues) labels.insert(cue.label);
    std::vector<selvy::VoiceLearner::LaneCue> cues;
    selvy::VoiceLearner::TeachOptions options;
    options.only.emplace();
    for (std::size_t i = 0; i < request.laneCues.size(); ++i) {
        const LaneCue& cue = request.laneCues[i];
        cues.push_back({cue.beat, cue.label, cue.score});
        if (labels.contains(cue.label)) options.only->insert(i);
    }
    std::vector<selvy::GuideSlicer::Phrase> phrases;
    for (const GuidePhrase& phrase : request.phrases) phrases.push_back({phrase.start, phrase.end});
    selvy::VoiceLearner::teach(request.recording, phrases, request.beatOf, cues, request.family, *index, lookup.find(), options);
}

}  // namespace

SongEditorTab SectionsTab::entry()
{
    SongEditorTab tab;
    tab.tag = 3;
    tab.title = "Sections";
    tab.symbol = "waveform.path";
    tab.make = [](const SongEditorTabContext& context, QWidget* parent) -> QWidget* {
        const SongEditorServices& app = context.services;
        const ConvertJob* job = app.jobs.job(context.jobID);
        if (!job) return new QWidget(parent);
        // A mix still rendering on a worker holds the cache, so a tab that goes first leaves it whole.
        std::shared_ptr<preview::MixCache> cache =
            context.mixCache ? context.mixCache : std::make_shared<preview::MixCache>(AppFolders::applicationSupport());
        // The peaks the tab draws (the mix's and the guide recording's) come from the app's one
        // peak cache, so a song opened again reads them from disk instead of decoding.
        std::shared_ptr<selvy::ui::WaveformPeaks> peaks =
            context.peaks ? context.peaks : std::make_shared<selvy::ui::WaveformPeaks>(AppFolders::applicationSupport().parent_path());
        preview::PlayerServices playerServices = preview::playerServices(*cache, peaks);
        playerServices.runInBackground = startsOn(app.backgroundWork);
        playerServices.mixLocation = [cache, find = std::move(playerServices.mixLocation)](const preview::PlayerServices::Stems& stems) { return find(stems); };
        playerServices.renderedMix = [cache, render = std::move(playerServices.renderedMix)](const preview::PlayerServices::Stems& stems) { return render(stems); };
        auto player = std::make_unique<preview::StemMixPlayer>(std::make_unique<preview::SinkOutput>(), std::move(playerServices));
        auto port = std::make_unique<SectionsStemPlayer>(*player);

        const LibraryLookup lookup = app.libraryLookup;
        const std::vector<std::string> skipWords = lookup.defaults ? selvy::StemLocator::previewSkipWords(*lookup.defaults) : std::vector<std::string>{};
        if (!app.templatePads.clickPadsCache()) app.templatePads.loadClickPads();
        SectionsServices services;
        services.runInBackground = startsOn(app.workers);
        services.readSong = [skipWords, environment = app.workerEnvironment](const ConvertJob& song) { return readSongFiles(song, skipWords, environment); };
        QPointer<SettingsService> settings(&app.settings);
        QPointer<SongChoicesService> songChoices(&app.songChoices);
        QPointer<SoundLibraryService> soundLibrary(&app.soundLibrary);
        QPointer<JobListService> jobs(&app.jobs);
        QPointer<DraftService> drafts(&app.drafts);
        QPointer<EditsService> edits(&app.edits);
        services.laneSettings = [settings](const ConvertJob& song) {
            if (!settings) return GuideLaneSettings{};
            const ControlTrackSettings& tracks = settings->controlTracks();
            return GuideLaneSettings{static_cast<int64_t>(tracks.guideModeForJob(song)), tracks.trkLoopGuide(), tracks.trkJumpGuide()};
        };
        services.guideFamily = [songChoices, soundLibrary](const ConvertJob& song) {
            return songChoices && soundLibrary ? songChoices->guideVoiceForJob(song, soundLibrary->guideVoice()) : song.guideVoice;
        };
        services.sampleMap = [pack = app.soundLibrary.guidePackURL(), lookup](const std::string& family) { return familySamples(family, pack, lookup); };
        services.readGuide = [peaks](const std::filesystem::path& file) {
            GuideRecording recording;
            auto [bins, seconds] = preview::StemMixPlayer::waveformPeaks(*peaks, file);
            recording.peaks = std::move(bins);
            recording.duration = seconds;
            for (const selvy::GuideSlicer::Phrase& phrase : selvy::GuideSlicer::phrases(file)) recording.phrases.push_back({phrase.start, phrase.end});
            return recording;
        };
        // The user's click sounds with a song's mutes; the tab's own click preview and the click
        // import's share it. The pads are looked up on workers, so they read a copy of the sounds
        // chosen in Settings that the window's thread keeps current while the tab is open.
        auto clickChoice = std::make_shared<ClickChoice>();
        clickChoice->pads = app.templatePads.clickPadsCache().value_or(std::vector<std::string>{});
        clickChoice->families = app.clickSounds.clickPadFamilies();
        clickChoice->pitches = app.clickSounds.clickPitches();
        ClickPadSetup clickPads = [clickChoice, lookup](const std::map<std::string, bool>& mutes) {
            std::vector<std::string> pads;
            std::map<std::string, std::string> families;
            std::map<std::string, int64_t> pitches;
            {
                const std::lock_guard hold(clickChoice->lock);
                pads = clickChoice->pads;
                families = clickChoice->families;
                pitches = clickChoice->pitches;
            }
            const std::filesystem::path library = lookup.find();
            return preview::ClickLane::padSetup(pads, pitches, mutes,
                                                [&](std::string_view pad) { return preview::ClickLane::padSample(pad, families, library); });
        };
        services.scoreCues = [pack = app.soundLibrary.guidePackURL()](const ScoreRequest& request) { return scoreSong(request, pack); };
        services.teach = [pack = app.soundLibrary.guidePackURL(), lookup](const TeachRequest& request) { teachSong(request, pack, lookup); };
        services.padSetup = [clickPads](const ConvertJob& song) { return clickPads(song.clickMutes); };
        // The pack is read once for the tab, by whichever worker asks first: the labels' spelling
        // and a library song's re-spelling share it.
        auto packRead = std::make_shared<PackRead>();
        services.guidePack = [pack = app.soundLibrary.guidePackURL(), packRead] { return packRead->get(pack); };
        services.spellingPack = services.guidePack;
        PreviewRenderers renderers;
        auto samples = std::make_shared<preview::SampleCache>();
        const preview::SampleSource source = [samples](const std::filesystem::path& file) { return samples->samples(file, preview::PreviewMixer::rate); };
        renderers.click = [source](const preview::ClickLane::Params& params) { return preview::ClickLane::render(params, source); };
        renderers.guide = [source](const GuideSchedule& schedule) -> RenderFile {
            const std::optional<preview::MonoBuffer> buffer = preview::renderSampleSchedule(schedule.events, schedule.length, source);
            return buffer ? preview::writeTemporaryRender(*buffer, "guide") : nullptr;
        };
        renderers.runInBackground = services.runInBackground;
        auto controller = std::make_unique<SectionsController>(*job, *port, std::move(renderers), std::move(services));
        const selvy::Uuid jobID = context.jobID;
        auto write = [jobs, drafts, jobID](const ConvertJob& edited) {
            if (!jobs) return;
            jobs->updateJob(jobID, [&](ConvertJob& song) {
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
                // The click import's fields, and the stems' warp modes.
                song.clickImportURL = edited.clickImportURL;
                song.warpMarkers = edited.warpMarkers;
                song.warpModes = edited.warpModes;
                song.meta.bpm = edited.meta.bpm;
            });
            if (drafts) drafts->saveDraft(jobID);
        };
        SectionsTabServices tabServices;
        tabServices.colors.templateColor = [edits](std::string_view name) -> std::optional<std::string> {
            return edits ? edits->templateColorHex(name) : std::nullopt;
        };
        tabServices.colors.defaults = lookup.defaults;
        tabServices.guidePreviewer = std::make_unique<preview::AudioPreviewer>(
            std::make_unique<preview::SinkOutput>(), startsOn(app.workers));
        tabServices.askForCueName = selvy::ui::CuePrompts::dialogs().askForCueName;
        tabServices.laneDefaults = &app.laneDefaults;
        tabServices.openCropSheet = [](SectionsTab& sheetTab, const GuideCue& cue) { openCropSheetFor(sheetTab, cue); };
        auto* made = new SectionsTab(std::move(player), std::move(controller), std::move(port), std::move(write), app.osc.oscCommandSuggestions(),
                                     std::move(tabServices), parent);
        made->setTools(makeSectionsTabTools(app, *made, std::move(clickPads), std::move(samples)));
        // A song that follows the app's voice speaks, and previews, in the one chosen in Settings.
        QObject::connect(&app.soundLibrary, &SoundLibraryService::guideVoiceChanged, made,
                         [made](const std::string&) { followSettingsVoice(*made); });
        // A click sound or pitch changed in Settings, or the template's pads read after the tab
        // opened, is heard at once: the refresh renders the click again (or reuses it when the
        // song's pads did not change).
        QObject::connect(&app.clickSounds, &ClickSoundsService::clickPadFamiliesChanged, made,
                         [made, clickChoice](const std::map<std::string, std::string>& families) {
                             {
                                 const std::lock_guard hold(clickChoice->lock);
                                 clickChoice->families = families;
                             }
                             made->controller().previews().refreshPreviewAudio();
                         });
        // The template's pads, when they were not read yet as the tab opened.
        QObject::connect(&app.templatePads, &TemplatePads::clickPadsCacheChanged, made,
                         [made, clickChoice](const std::optional<std::vector<std::string>>& pads) {
                             {
                                 const std::lock_guard hold(clickChoice->lock);
                                 clickChoice->pads = pads.value_or(std::vector<std::string>{});
                             }
                             made->controller().previews().refreshPreviewAudio();
                         });
        QObject::connect(&app.clickSounds, &ClickSoundsService::clickPitchesChanged, made,
                         [made, clickChoice](const std::map<std::string, int64_t>& pitches) {
                             {
                                 const std::lock_guard hold(clickChoice->lock);
                                 clickChoice->pitches = pitches;
                             }
                             made->controller().previews().refreshPreviewAudio();
                         });
        return made;
    };
    return tab;
}

}  // namespace kestrova
