#include "sections/views/SectionsLayerTiles.h"

#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

/// The most device rows one fill covers: below the raster engine's threshold for its pool.
constexpr double bandRows = 48;

qreal ratioOf(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device ? std::max<qreal>(1, device->devicePixelRatio()) : 1;
}

/// Whether `painter` paints into pixels, where a tile drawn once can be copied again.
bool paintsPixels(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine) return false;
    switch (engine->type()) {
    case QPaintEngine::Picture:
    case QPaintEngine::SVG:
    case QPaintEngine::Pdf: return false;
    default: return engine->type() < QPaintEngine::User;
    }
}

}  // namespace

void SectionsLayerTiles::clear()
{
    m_tiles.clear();
}

SectionsLayerTiles::Tile& SectionsLayerTiles::tile(int index, int top, int width, int height, qreal ratio, const Draw& draw)
{
    const auto found = std::find_if(m_tiles.begin(), m_tiles.end(), [index](const Tile& known) { return known.index == index; });
    if (found != m_tiles.end()) {
        found->used = ++m_clock;
        return *found;
    }
    if (m_tiles.size() >= maxTiles)
        m_tiles.erase(std::min_element(m_tiles.begin(), m_tiles.end(), [](const Tile& a, const Tile& b) { return a.used < b.used; }));
    const QRect area(index * tileWidth, top, std::min(tileWidth, width - index * tileWidth), height);
    Tile made;
    made.index = index;
    made.used = ++m_clock;
    made.image = QImage(QSize(static_cast<int>(std::ceil(area.width() * ratio)), static_cast<int>(std::ceil(area.height() * ratio))),
                        QImage::Format_ARGB32_Premultiplied);
    made.image.setDevicePixelRatio(ratio);
    made.image.fill(Qt::transparent);
    {
        QPainter painter(&made.image);
        painter.translate(-area.left(), -area.top());
        painter.setClipRect(area);
        draw(painter, area);
    }
    ++m_drawn;
    m_tiles.push_back(std::move(made));
    return m_tiles.back();
}

void SectionsLayerTiles::paint(QPainter& painter, const QRect& exposed, int top, int width, int height, uint64_t key, const Draw& draw)
{
    const QRect layer(0, top, width, height);
    const QRect wanted = exposed.intersected(layer);
    if (wanted.isEmpty()) return;
    if (!paintsPixels(painter)) {
        // A recording of what is drawn (the view checks read each text against what lies under
        // it), a picture or a printer: a tile's pixels would hide the texts and shapes in it.
        painter.save();
        painter.setClipRect(wanted, Qt::IntersectClip);
        draw(painter, wanted);
        painter.restore();
        return;
    }
    const qreal ratio = ratioOf(painter);
    if (key != m_key || m_size != layer.size() || m_top != top || m_ratio != ratio) {
        m_tiles.clear();
        m_key = key;
        m_size = layer.size();
        m_top = top;
        m_ratio = ratio;
    }
    for (int index = wanted.left() / tileWidth; index <= wanted.right() / tileWidth; ++index) {
        const Tile& made = tile(index, top, width, height, ratio, draw);
        const QRect part = wanted.intersected(QRect(index * tileWidth, top, tileWidth, height));
        const QRectF source((part.left() - index * tileWidth) * ratio, (part.top() - top) * ratio, part.width() * ratio, part.height() * ratio);
        painter.drawImage(QRectF(part), made.image, source);
    }
}

void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color)
{
    if (rect.isEmpty()) return;
    const double step = std::max(1.0, std::floor(bandRows / ratioOf(painter)));
    for (double y = rect.top(); y < rect.bottom(); y += step)
        painter.fillRect(QRectF(rect.left(), y, rect.width(), std::min(step, rect.bottom() - y)), color);
}

void fillRoundedInBands(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    // Painted away from both ends (a thin strip under the playhead), it is a plain fill.
    const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    const bool endsOutside = !clip.isEmpty() && clip.left() >= rect.left() + r && clip.right() <= rect.right() - r;
    if (r <= 0 || endsOutside) {
        fillInBands(painter, rect, color);
        return;
    }
    // The rows of the rounded ends are few: drawn smooth, through a clip so the two never overlap.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QRectF ends : {QRectF(rect.left(), rect.top(), rect.width(), r), QRectF(rect.left(), rect.bottom() - r, rect.width(), r)}) {
        painter.save();
        painter.setClipRect(ends, Qt::IntersectClip);
        painter.drawRoundedRect(rect, r, r);
        painter.restore();
    }
    painter.restore();
    fillInBands(painter, QRectF(rect.left(), rect.top() + r, rect.width(), rect.height() - 2 * r), color);
}

}  // namespace kestrova
