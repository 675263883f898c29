#pragma once

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QColor;
class QPainter;
class QRectF;

namespace kestrova {

/// One layer of the Sections timeline (the waveform panel, the guide recording strip) drawn once
/// into tiles and copied from them on every paint after: a playhead move or a scroll copies
/// pixels and never draws the layer again. The tiles are kept while the layer's key, size and
/// pixel ratio stay the same; the least recently used go first past `maxTiles`. Main thread.
class SectionsLayerTiles {
public:
    /// Draws the layer's `area` (layer coordinates: the layer's top is its `top`) with `painter`,
    /// which is clipped to it.
    using Draw = std::function<void(QPainter& painter, const QRect& area)>;
    static constexpr int tileWidth = 512;
    static constexpr std::size_t maxTiles = 12;

    /// Paints the part of `exposed` that lies in the layer (x from 0 to `width`, y from `top`,
    /// `height` high), drawing the tiles it lacks with `draw`.
    void paint(QPainter& painter, const QRect& exposed, int top, int width, int height, uint64_t key, const Draw& draw);
    /// Throws every tile away (the look changed: light or dark, fonts).
    void clear();
    /// How many tiles have been drawn since the layer was made.
    std::size_t tilesDrawn() const { return m_drawn; }

private:
    struct Tile {
        int index = 0;
        QImage image;
        uint64_t used = 0;
    };
    Tile& tile(int index, int top, int width, int height, qreal ratio, const Draw& draw);

    std::vector<Tile> m_tiles;
    uint64_t m_key = 0;
    QSize m_size;
    int m_top = 0;
    qreal m_ratio = 0;
    uint64_t m_clock = 0;
    std::size_t m_drawn = 0;
};

/// Fills `rect` with `color` without antialiasing, in bands short enough that Qt's raster engine
/// blends each on the painting thread: it hands a fill of more than about a hundred rows to its
/// thread pool, and on a busy machine the hand-over costs many times the fill.
void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color);
/// `fillInBands` with corners rounded by `radius`; only the corner rows are antialiased.
void fillRoundedInBands(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

}  // namespace kestrova
