// The Sections timeline's tiled layers: a fill in bands gives the pixels of one fill at any pixel
// ratio (a row blended twice shows as a line through a tinted band), and a tiled layer copies
// what it drew, draws again when its key changes and after its oldest tiles were let go; a
// recording of the window's painting (what the view checks read) sees the texts in the layer.
#include "sections/views/SectionsLayerTiles.h"

#include "SelvyUI/PaintRecorder.h"
#include "support/ParamNames.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestrova {

namespace sectionslayertiles {

using selvy::test::LabelName;

struct BandCase {
    std::string label;
    qreal ratio = 1;
    QRectF rect;
};
void PrintTo(const BandCase& value, std::ostream* out) { *out << value.label; }

class FillInBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(FillInBands, GivesThePixelsOfOneFill)
{
    const BandCase& c = GetParam();
    const QColor tint(0, 0, 255, 64);
    const auto image = [&](const std::function<void(QPainter&)>& fill) {
        QImage made(QSize(120, 400) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(c.ratio);
        made.fill(Qt::white);
        QPainter painter(&made);
        fill(painter);
        return made;
    };
    const QImage banded = image([&](QPainter& painter) { fillInBands(painter, c.rect, tint); });
    const QImage single = image([&](QPainter& painter) { painter.fillRect(c.rect, tint); });
    EXPECT_EQ(banded, single) << "a row left out or blended twice";
    EXPECT_NE(banded.pixel(QPoint(30, static_cast<int>(c.rect.center().y())) * c.ratio), qRgb(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Cases, FillInBands,
                         ::testing::Values(BandCase{"taller than many bands", 1, QRectF(10, 0, 50, 390)},
                                           BandCase{"a fractional top and height", 1, QRectF(10, 3.4, 50, 170.3)},
                                           BandCase{"double pixel ratio", 2, QRectF(10, 0, 50, 170)},
                                           BandCase{"a ratio of one and a half", 1.5, QRectF(10, 5, 50, 200)},
                                           BandCase{"one row", 1, QRectF(10, 7, 50, 1)}),
                         LabelName{});

TEST(SectionsLayerTiles, CopiesWhatItDrewAndDrawsAgainOnANewKeyOrAfterLettingATileGo)
{
    const int width = SectionsLayerTiles::tileWidth * static_cast<int>(SectionsLayerTiles::maxTiles + 2);
    int drawnAreas = 0;
    QColor color(200, 30, 30);
    const auto draw = [&](QPainter& painter, const QRect& area) {
        ++drawnAreas;
        painter.fillRect(area, color);
    };
    SectionsLayerTiles tiles;
    QImage target(width, 40, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](const QRect& exposed, uint64_t key) {
        target.fill(Qt::white);
        QPainter painter(&target);
        tiles.paint(painter, exposed, 10, width, 20, key, draw);
    };

    // Two tiles under a strip across their border; the rows outside the layer stay untouched.
    const QRect border(SectionsLayerTiles::tileWidth - 3, 0, 6, 40);
    paint(border, 1);
    EXPECT_EQ(tiles.tilesDrawn(), 2u);
    EXPECT_EQ(target.pixelColor(SectionsLayerTiles::tileWidth - 2, 15), color);
    EXPECT_EQ(target.pixelColor(SectionsLayerTiles::tileWidth + 2, 29), color);
    EXPECT_EQ(target.pixelColor(SectionsLayerTiles::tileWidth + 2, 5), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(SectionsLayerTiles::tileWidth + 8, 15), QColor(Qt::white)) << "only the exposed part is copied";

    // The same key copies again; a new key draws again with what it now shows.
    paint(border, 1);
    EXPECT_EQ(tiles.tilesDrawn(), 2u);
    color = QColor(30, 30, 200);
    paint(border, 2);
    EXPECT_EQ(tiles.tilesDrawn(), 4u);
    EXPECT_EQ(target.pixelColor(SectionsLayerTiles::tileWidth, 15), color);

    // Past the most it keeps, the least recently used tile goes and is drawn again when wanted.
    paint(QRect(0, 0, width, 40), 2);
    EXPECT_EQ(tiles.tilesDrawn(), 4u + SectionsLayerTiles::maxTiles);
    const std::size_t before = tiles.tilesDrawn();
    paint(QRect(width - 4, 0, 4, 40), 2);
    EXPECT_EQ(tiles.tilesDrawn(), before) << "the last tile drawn is kept";
    paint(QRect(0, 0, 4, 40), 2);
    EXPECT_EQ(tiles.tilesDrawn(), before + 1) << "the first went to make room";
    EXPECT_EQ(drawnAreas, static_cast<int>(tiles.tilesDrawn()));

    tiles.clear();
    paint(QRect(0, 0, 4, 40), 2);
    EXPECT_EQ(tiles.tilesDrawn(), before + 2);
}

namespace {

/// A layer with a caption on a fill, drawn through tiles as the timeline's waveform panel is.
class TiledCaption : public QWidget {
public:
    TiledCaption() { resize(SectionsLayerTiles::tileWidth + 100, 60); }
    SectionsLayerTiles tiles;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        tiles.paint(painter, event->rect(), 10, width(), 40, 1, [](QPainter& layer, const QRect& area) {
            layer.fillRect(area, QColor(60, 70, 110));
            layer.setPen(QColor(150, 150, 150));
            layer.drawText(QPointF(SectionsLayerTiles::tileWidth + 10, 40), "Chorus");
        });
    }
};

}  // namespace

TEST(SectionsLayerTiles, ARecordingOfThePaintingSeesTheLayersTextAndItsFillWhereTheyLie)
{
    TiledCaption widget;
    widget.show();
    QApplication::processEvents();
    const std::size_t drawnOnScreen = widget.tiles.tilesDrawn();
    const std::vector<selvy::ui::PaintRecorder::Mark> marks = selvy::ui::PaintRecorder::record(&widget);
    const auto text = std::find_if(marks.begin(), marks.end(), [](const auto& mark) { return mark.text == "Chorus"; });
    ASSERT_NE(text, marks.end()) << "a tile's pixels hid the text from the recording";
    EXPECT_EQ(text->colour, QColor(150, 150, 150));
    EXPECT_GT(text->shown.left(), SectionsLayerTiles::tileWidth) << "where it lies in the widget, in the second tile";
    EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](const auto& mark) {
        return mark.kind == selvy::ui::PaintRecorder::Mark::Kind::shape && mark.colour == QColor(60, 70, 110) && mark.shown.top() >= 10 &&
               mark.shown.bottom() <= 50;
    })) << "the fill, clipped to the layer";
    EXPECT_EQ(widget.tiles.tilesDrawn(), drawnOnScreen) << "a recording draws no tiles to keep";
    // The pixels still come from the tiles.
    widget.grab();
    EXPECT_EQ(widget.tiles.tilesDrawn(), drawnOnScreen == 0 ? 2u : drawnOnScreen);
}

}  // namespace sectionslayertiles

}  // namespace kestrova
