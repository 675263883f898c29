#pragma once
#include <QWidget>

#include "sections/views/SectionsTimelinePanels.h"
#include "sections/SectionsController.h"
#include "cliplibrary/SectionsCCEdit.h"
#include "sections/lanes/SectionsPlacement.h"
#include "sections/SectionsCueStatus.h"

#include <QUuid>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTimer;

namespace kestrova {

/// The beat timeline of the Sections tab: the waveform panel with its sections, grid and
/// markers, the guide recording strip, and one row per lane (guide, Loop Guide, Jump Guide,
/// custom lanes) with their cues and clips, and the playhead. Paints only the exposed part; a
/// playhead move repaints the old and new line only. Cues and clips are dragged along their
/// lane; a drop on a taken spot is refused and `spotTaken` is raised. A guide-lane cue's status
/// shows in the hover help once the pointer has rested on its tick for `cueStatusDelay`
/// seconds. Main thread.
class SectionsTimelineView : public QWidget {
    Q_OBJECT
public:
    static constexpr int waveHeight = 170;
    static constexpr int stripHeight = 54;
    static constexpr int laneHeight = 26;
    static constexpr int rowSpacing = 6;
    /// Seconds the pointer rests on a guide-lane tick before its status shows.
    static constexpr double cueStatusDelay = 0.45;

    /// One lane row.
    struct Lane {
        enum class Kind { guide, loopGuide, jumpGuide, custom };
        Kind kind = Kind::guide;
        std::optional<selvy::Uuid> customID;
        QString name;
    };

    explicit SectionsTimelineView(sections::SectionsController& controller, QWidget* parent = nullptr);

    /// The waveform panel at the top, and the guide recording strip under it.
    SectionsWaveformPanel& waveform() { return m_waveform; }
    SectionsGuideStrip& strip() { return m_strip; }

    double zoom() const { return m_zoom; }
    /// Sets the zoom (1 to 80) for a viewport `visibleWidth` wide.
    void setZoom(double zoom, double visibleWidth);
    double contentWidth() const;
    const std::vector<Lane>& lanes() const { return m_lanes; }
    /// Rebuilds the rows after the job or the lanes changed.
    void relayout();
    /// Moves the playhead line: repaints the old and the new line only.
    void setPlayhead(double seconds);
    /// The y of a lane's row.
    int laneTop(std::size_t lane) const;
    /// x of a beat.
    double xOfBeat(double beat) const;
    /// Drops a guide, Loop or Jump cue (by the id the lane shows) at a beat, as a drag would.
    sections::Placement dropCue(std::size_t lane, const std::string& cueKey, double beat);

    /// The key of the cue or clip drawn nearest x on a lane (within a few points, under a clip,
    /// or under the label of the tick the pointer has opened); empty for none.
    std::string keyAt(std::size_t lane, int x) const;
    /// The cue or clip whose tick the pointer holds open (lane, key); none.
    std::optional<std::pair<std::size_t, std::string>> hoveredTick() const { return m_hoverTick; }
    /// Where a cue's or clip's marker is drawn now (its tick's capsule, or a CC clip's bar);
    /// empty for an unknown key.
    QRectF markerRect(std::size_t lane, const std::string& key);
    /// Where a lane's name plate is drawn now (it moves right past the ticks it would hide).
    QRectF namePlate(std::size_t lane);
    /// The part of a CC clip's bar its label is drawn in: the bar less 5 points each side.
    static QRectF barLabelRoom(const QRectF& bar) { return bar.adjusted(5, 0, -5, 0); }
    /// The text the guide lane shows while it holds no cue.
    static QString emptyGuideLaneHint();
    /// The status of a guide-lane cue as its tick's hover help words it; none for an unknown id.
    std::optional<sections::CueStatus> cueStatusOf(const std::string& cueKey) const;
    /// The owner the hover help's card names while it shows a cue's status.
    const QUuid& cueStatusOwner() const { return m_statusOwner; }
    /// The help shown where the pointer rests at `at`: the guide recording's counts, a derived
    /// Loop Guide tick; empty elsewhere.
    QString helpAt(QPoint at);

signals:
    /// The rows were laid out again: the timeline's size may have changed.
    void laidOut();
    void spotTaken();
    void scrubbed(double seconds, bool ended);
    /// A secondary click on a cue of the guide lane.
    void cueMenuRequested(const std::string& cueKey, const QPoint& globalPos);
    /// A secondary click on the waveform panel or on the guide lane beside its cues.
    void laneMenuRequested(const QPoint& globalPos);
    /// A secondary click on a clip of a custom lane.
    void clipMenuRequested(const sections::SpotRef& clip, const QPoint& globalPos);
    /// A secondary click on a stored cue of the Loop Guide or Jump Guide lane.
    void guideLaneCueMenuRequested(sections::LaneSel::Kind lane, const selvy::Uuid& cue, const QPoint& globalPos);
    /// A secondary click on a custom lane's strip beside its clips.
    void customLaneMenuRequested(const selvy::Uuid& lane, const QPoint& globalPos);
    /// A tap on the guide recording strip, at a song beat.
    void stripTapped(double beat);
    /// A tap on a cue or clip that moves the playhead to it, at a song time.
    void seekRequested(double seconds);
    /// A tap on a clip that holds CC envelopes: its envelopes open.
    void ccClipTapped(const sections::SpotRef& clip);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// A lane's name plate: inset around the name (at most `badgeMaxTextWidth` of it), 4 points
    /// in from the left edge of what is in view and 2 below the lane's top, moved right past
    /// the ticks (and the open tick's label) it would hide, while it still fits in view.
    static constexpr int badgeInsetX = 4;
    static constexpr int badgeInsetY = 1;
    static constexpr int badgeMaxTextWidth = 200;
    QRectF nameBadge(std::size_t lane, int visibleLeft);
    /// The part of the timeline in view, from `visibleLeft`.
    std::pair<double, double> shownSpan(int visibleLeft) const;
    /// How far the open label of `tick` (its centre at `x`) moves so it lies whole in view.
    double openShift(const ExpandingTick& tick, double x) const;
    struct Tick {
        std::string key;  ///< the cue's id text, or the clip's
        double beat = 0;
        QString label;
        QColor color;
        double length = 0;  ///< beats a CC clip's bar lasts; 0 for a tick
        std::optional<QColor> ring{};
        QColor textColor = Qt::white;
        bool preview = false;  ///< a derived Loop Guide cue: faint, no label, no taps
    };
    std::vector<Tick> ticksOf(std::size_t lane) const;
    void paintLane(QPainter& painter, std::size_t lane, const QRect& exposed, int visibleLeft);
    std::optional<std::size_t> laneAt(int y) const;
    int lanesTop() const;
    /// A press and release on a cue or clip without a drag.
    void tapItem(std::size_t lane, const std::string& key);
    /// How a guide-lane cue stands beside the song's own guide recording.
    sections::CueStanding standingOf(const sections::LaneCue& cue) const;
    /// Shows the hovered guide-lane tick's status, when the pointer still rests on it.
    void showCueStatus();
    void hideCueStatus();

    sections::SectionsController& m_controller;
    SectionsLabelCache m_labels;
    SectionsWaveformPanel m_waveform;
    SectionsGuideStrip m_strip;
    std::vector<Lane> m_lanes;
    double m_zoom = 1;
    double m_visibleWidth = 600;
    double m_playheadX = -1;
    /// One lane's cues or clips where they are drawn, by x, kept while the song, the width and
    /// a drag on it stay the same.
    struct LaneItem {
        std::string key;
        double x = 0;      ///< a tick's centre (kept 6 points inside the lane), a bar's start
        double x1 = 0;     ///< a bar's end (at least 12 points on)
        double right = 0;  ///< the end of what is drawn while nobody points at it
        ExpandingTick tick;
        bool bar = false;
        bool preview = false;
    };
    /// The centre line of a lane's ticks, from the lane's top.
    double tickCentreY(std::size_t lane) const;
    /// The item under the pointer on a lane, the open tick first; none.
    std::optional<std::string> tickAt(std::size_t lane, QPoint at);
    void setHoverTick(std::optional<std::pair<std::size_t, std::string>> hover);
    struct LaneLayout {
        uint64_t key = 0;
        bool built = false;
        std::vector<LaneItem> items;
        double reach = 0;  ///< the widest item, from its x
    };
    const LaneLayout& laneLayout(std::size_t lane);
    std::vector<LaneLayout> m_laneLayouts;
    std::optional<std::pair<std::size_t, std::string>> m_hoverTick;
    // A drag in progress.
    std::optional<std::size_t> m_dragLane;
    std::string m_dragKey;
    double m_dragFromBeat = 0;
    double m_dragBeat = 0;
    QPoint m_pressAt;
    bool m_dragging = false;
    bool m_scrubbing = false;
    QTimer* m_statusTimer = nullptr;
    QUuid m_statusOwner = QUuid::createUuid();
};

}  // namespace kestrova
