/*
 * Renders a widget tree into a paint device that makes no pixels, and returns the texts and shapes
 * drawn. record() sets up the device and runs QWidget::render() while PaintWatch, an
 * application-wide event filter, tells the engine which widget is painting. QPainter reports state
 * changes through updateState() before the draw calls that depend on them. Each recorded draw call
 * maps its geometry to device coordinates and takes its colour from the pen or brush. It ends in
 * keep(), which adds the painting widget and the clipped rectangle.
 */
#include "SelvyUI/PaintRecorder.h"

#include <QApplication>
#include <QEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextItem>
#include <QWidget>

#include <optional>

namespace selvy::ui {

namespace {

/// A paint engine that draws nothing and notes every text and shape with the state it was
/// drawn in. It keeps the painter's transform and clip the way the painter hands them to an
/// engine of this (unaccelerated) kind: a clip comes with the transform it was set under.
class RecordingEngine : public QPaintEngine {
public:
    // Claiming every feature stops QPainter from emulating missing ones. Emulation can go through
    // an image, and drawImage() here records nothing.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& now) override
    {
        // Only the parts flagged dirty are read; the rest keep their earlier values. The transform
        // must be taken before the clip, because both clip lines map through m_transform and would
        // otherwise place a new clip with the old transform.
        const DirtyFlags dirty = now.state();
        if (dirty & DirtyPen) m_pen = now.pen();
        if (dirty & DirtyBrush) m_brush = now.brush();
        if (dirty & DirtyOpacity) m_opacity = now.opacity();
        if (dirty & DirtyTransform) m_transform = now.transform();
        if (dirty & DirtyClipEnabled) m_clipOn = now.isClipEnabled();
        // A clip is reduced to its bounding rectangle, so a rounded or rotated one counts as the
        // box around it.
        if (dirty & DirtyClipRegion) clipTo(m_transform.map(regionPath(now.clipRegion())).boundingRect(), now.clipOperation());
        if (dirty & DirtyClipPath) clipTo(m_transform.map(now.clipPath()).boundingRect(), now.clipOperation());
    }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        PaintRecorder::Mark mark;
        mark.kind = PaintRecorder::Mark::Kind::text;
        mark.text = item.text();
        mark.font = item.font();
        mark.colour = withOpacity(m_pen.color());
        // Text is positioned by its baseline, so the box starts one ascent higher: a baseline at y
        // 20 with ascent 11 and descent 3 gives a box from 9 to 23.
        mark.rect = m_transform.mapRect(QRectF(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        keep(std::move(mark));
    }

    // A path of one move and one line has two elements and encloses nothing, so it can only be
    // stroked, whatever brush is set.
    void drawPath(const QPainterPath& path) override { shape(m_transform.map(path).boundingRect(), !path.isEmpty() && path.elementCount() > 2); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // A polyline is open and is never treated as filled; the other modes enclose an area.
        shape(m_transform.map(QPolygonF(QList<QPointF>(points, points + count))).boundingRect(), mode != PolylineMode);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) polygon << QPointF(points[i]);
        shape(m_transform.map(polygon).boundingRect(), mode != PolylineMode);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) shape(m_transform.mapRect(rects[i]), true);
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) shape(m_transform.mapRect(QRectF(rects[i])), true);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) line(lines[i]);
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) line(QLineF(lines[i]));
    }
    void drawEllipse(const QRectF& rect) override { shape(m_transform.mapRect(rect), true); }
    void drawEllipse(const QRect& rect) override { shape(m_transform.mapRect(QRectF(rect)), true); }
    // Points are overridden as empty because the base class would draw them as small shapes, which
    // would then be recorded.
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}

    std::vector<PaintRecorder::Mark> marks;
    QPointer<QWidget> painting;  ///< the widget whose paint event runs now

private:
    static QPainterPath regionPath(const QRegion& region)
    {
        QPainterPath path;
        path.addRegion(region);
        return path;
    }

    void clipTo(const QRectF& rect, Qt::ClipOperation operation)
    {
        // This drops the stored clip, whereas switching clipping off through DirtyClipEnabled
        // keeps it, so that switching it on again restores it.
        if (operation == Qt::NoClip) {
            m_clip.reset();
            m_clipOn = false;
            return;
        }
        m_clipOn = true;
        // Intersecting needs an earlier clip; without one the new rectangle stands alone. A clip
        // spanning x 0 to 100, intersected with 60 to 160, leaves 60 to 100.
        m_clip = operation == Qt::IntersectClip && m_clip ? m_clip->intersected(rect) : rect;
    }

    QColor withOpacity(QColor colour) const
    {
        // The two multiply: a half-transparent pen under painter opacity 0.5 ends at alpha 0.25.
        colour.setAlphaF(static_cast<float>(colour.alphaF() * m_opacity));
        return colour;
    }

    void line(const QLineF& line)
    {
        if (m_pen.style() == Qt::NoPen) return;
        const QLineF mapped = m_transform.map(line);
        // A pen of width 0 still draws a thin line, so at least 1 is assumed. The margin also
        // gives a level line some height, without which intersecting it with a clip would come out
        // empty: from (10, 5) to (50, 5) at width 1, it covers y 4.5 to 5.5.
        const double half = std::max(1.0, m_pen.widthF()) / 2;
        PaintRecorder::Mark mark;
        mark.kind = PaintRecorder::Mark::Kind::shape;
        mark.colour = withOpacity(m_pen.color());
        mark.rect = QRectF(mapped.p1(), mapped.p2()).normalized().adjusted(-half, -half, half, half);
        mark.stroked = true;
        mark.line = mapped;
        keep(std::move(mark));
    }

    void shape(const QRectF& rect, bool closed)
    {
        // Solid and hatched brushes come before the gradients in Qt's enum and have one colour to
        // report. A shape filled with a gradient or texture does not, so it is recorded by its
        // outline alone, or not at all without a pen.
        const bool filled = closed && m_brush.style() != Qt::NoBrush && m_brush.style() < Qt::LinearGradientPattern;
        if (!filled && m_pen.style() == Qt::NoPen) return;
        PaintRecorder::Mark mark;
        mark.kind = PaintRecorder::Mark::Kind::shape;
        mark.colour = withOpacity(filled ? m_brush.color() : m_pen.color());
        mark.rect = rect;
        mark.stroked = !filled;
        // Passed as a copy, because the outline below reuses the same mark.
        keep(mark);
        // A filled shape's outline is a mark of its own, drawn over the fill.
        if (filled && m_pen.style() != Qt::NoPen) {
            mark.colour = withOpacity(m_pen.color());
            mark.stroked = true;
            keep(std::move(mark));
        }
    }

    void keep(PaintRecorder::Mark mark)
    {
        mark.painter = painting;
        mark.shown = mark.rect;
        // The system clip is the area Qt lets the current widget paint in, in device coordinates.
        // An empty one is taken as no limit, not as everything hidden.
        if (const QRegion system = systemClip(); !system.isEmpty()) mark.shown = mark.shown.intersected(QRectF(system.boundingRect()));
        if (m_clipOn && m_clip) mark.shown = mark.shown.intersected(*m_clip);
        marks.push_back(std::move(mark));
    }

    QPen m_pen;
    QBrush m_brush;
    double m_opacity = 1.0;
    QTransform m_transform;
    bool m_clipOn = false;
    std::optional<QRectF> m_clip;
};

/// A device as big as the window, at the window's own resolution, so fonts measure as shown.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(const QWidget* like) : m_like(like) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_like->width();
        case PdmHeight: return m_like->height();
        case PdmWidthMM: return m_like->widthMM();
        case PdmHeightMM: return m_like->heightMM();
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX: return m_like->logicalDpiX();
        case PdmDpiY: return m_like->logicalDpiY();
        case PdmPhysicalDpiX: return m_like->physicalDpiX();
        case PdmPhysicalDpiY: return m_like->physicalDpiY();
        // A ratio of 1 keeps the marks in the widget's logical coordinates, even on a high-density
        // screen. The next case gives the same ratio in Qt's fixed-point form.
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    // Not owned; the widget must outlive the device, which asks it for its size and resolution.
    const QWidget* m_like;
    // Mutable because paintEngine() is const yet must return a pointer through which the engine
    // can be changed.
    mutable RecordingEngine m_engine;
};

}  // namespace

namespace {

/// Notes which widget paints as each paint event is sent during the render.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(RecordingEngine& engine) : m_engine(engine) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A widget's own paint event comes before those of its children, so the last widget to be
        // sent one is the one drawing. Returning false below lets the event go on to it.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) m_engine.painting = static_cast<QWidget*>(watched);
        return false;
    }

private:
    RecordingEngine& m_engine;
};

}  // namespace

std::vector<PaintRecorder::Mark> PaintRecorder::record(QWidget* root)
{
    if (!root || !root->isVisible()) return {};
    RecordingDevice device(root);
    {
        // The inner scope ends the painter and then removes the event filter before the marks are
        // taken.
        const PaintWatch watch(device.engine());
        // Anything drawn before the first paint event, such as the window background, is credited
        // to the root.
        device.engine().painting = root;
        QPainter painter(&device);
        root->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // The list is a member of the local device, so without the explicit move it would be copied.
    return std::move(device.engine().marks);
}

}  // namespace selvy::ui
