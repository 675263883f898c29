/*
 * Draws the interface's small marks in code, by name, in a given colour and size. `pixmap` looks
 * in the shared pixmap cache first; on a miss it paints onto a transparent pixmap through
 * `drawSymbol`, a long chain of name tests, and caches the result. A name without a drawing gets a
 * plain dot and is noted in a list that `undrawnAsked` returns. `drawn` runs the same chain on a
 * scratch image, so the question and the drawing cannot disagree. Shapes are given as fractions of
 * the side, so one drawing serves all sizes.
 */
#include "SelvyUI/Symbols.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <numbers>
#include <string>
#include <vector>

namespace selvy::ui {

namespace {

// Strokes a check mark in `r`. On a side of 100 it runs from (28, 52) down to (44, 68) and up to
// (72, 34), with a pen 11 wide. The caller decides the ink: the symbol's colour when the check
// stands alone, the contrasting one on a disc.
void drawCheck(QPainter& p, const QRectF& r, const QColor& ink)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
    path.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.34);
    p.setPen(QPen(ink, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A filled disc leaves its brush on the painter, and `drawPath` fills even an open path, so
    // the brush has to be cleared or the angle of the check would be filled in.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Strokes two diagonals inside `r`. `inset` is the share of each side left free: at 0.33 on a side
// of 100 the strokes run between 33 and 67, at 0.3 between 30 and 70. The round caps reach
// slightly beyond that.
void drawCross(QPainter& p, const QRectF& r, const QColor& ink, double inset)
{
    p.setPen(QPen(ink, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap));
    const QRectF in = r.adjusted(r.width() * inset, r.height() * inset, -r.width() * inset, -r.height() * inset);
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
}

/// The hook and dot of a question mark inside a circle of `r`.
void drawQuestionMark(QPainter& p, const QRectF& r, const QColor& ink)
{
    // Vertical positions also use the width, so `r` is expected to be square. Two curves form the
    // hook: on a side of 100 it goes from (36, 38) over the top to (64, 40), then bends in to end
    // at (50, 62).
    const double w = r.width();
    p.setPen(QPen(ink, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(r.left() + w * 0.36, r.top() + w * 0.38);
    hook.cubicTo(r.left() + w * 0.36, r.top() + w * 0.2, r.right() - w * 0.34, r.top() + w * 0.2, r.right() - w * 0.36, r.top() + w * 0.4);
    hook.cubicTo(r.right() - w * 0.38, r.top() + w * 0.52, r.center().x(), r.top() + w * 0.5, r.center().x(), r.top() + w * 0.62);
    p.drawPath(hook);
    // A point drawn with a wide, round-capped pen is a filled dot of the pen's width, here a tenth
    // of the side.
    p.drawPoint(QPointF(r.center().x(), r.top() + w * 0.76));
}

// Picks the ink that shows on a fill. The colour channels are turned into linear light and
// weighted by how bright the eye finds them, and a result above 0.5 gets the dark ink. White gives
// 1 and yellow about 0.93, so both take dark ink; pure red gives 0.21 and takes white. Mid-grey at
// 0.5 per channel gives only about 0.21, so it takes white too. Alpha plays no part.
QColor markOn(const QColor& fill)
{
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    const double luminance = 0.2126 * channel(fill.redF()) + 0.7152 * channel(fill.greenF()) + 0.0722 * channel(fill.blueF());
    return luminance > 0.5 ? QColor(28, 28, 30) : QColor(255, 255, 255);
}

/// Draws the named symbol; false (and a dot in its place) for a name without a drawing.
bool drawSymbol(QPainter& p, std::string_view name, const QColor& color, const QRectF& r)
{
    // The mark inside a filled symbol: white on a dark or saturated fill, near-black on a pale
    // one (the dark appearance's text colour), so a check on a white disc still shows.
    const QColor paper = markOn(color);
    // The width is the unit for heights as well, so the drawings expect a square `r`. Positions
    // quoted in the comments below are for a side of 100, measured from the top left with y
    // growing downwards.
    const double w = r.width();
    // The shared disc or ring is 88 across. An outline 8 wide reaches 4 further out, which leaves
    // 2 free at the edge, so nothing is clipped.
    const QRectF circle = r.adjusted(w * 0.06, w * 0.06, -w * 0.06, -w * 0.06);
    // The tests compare whole names, so a name must match exactly to reach its drawing. These
    // three share one: the seals, including the one without ".fill", are drawn as a filled disc
    // with a check.
    if (name == "checkmark.circle.fill" || name == "checkmark.seal.fill" || name == "checkmark.seal") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        drawCheck(p, r, paper);
    } else if (name == "checkmark") {
        drawCheck(p, r, color);
    } else if (name == "info.circle") {
        p.setPen(QPen(color, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        // The pen changes to round caps for the "i": the stem then covers about 39 to 77 and the
        // dot 25 to 35, which leaves a clear gap of 4 between them.
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.44), QPointF(r.center().x(), r.top() + w * 0.72));
        p.drawPoint(QPointF(r.center().x(), r.top() + w * 0.3));
    } else if (name == "play.circle" || name == "stop.circle") {
        p.setPen(QPen(color, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The triangle runs from x 40 to 70. Its centre of mass is at (40 + 70 + 40) / 3 = 50, so
        // it looks centred in the ring although its box is not.
        if (name == "play.circle") {
            QPainterPath play;
            play.moveTo(r.left() + w * 0.4, r.top() + w * 0.3);
            play.lineTo(r.left() + w * 0.7, r.center().y());
            play.lineTo(r.left() + w * 0.4, r.bottom() - w * 0.3);
            play.closeSubpath();
            p.drawPath(play);
        } else {
            // The stop square covers 34 to 66 both ways, which centres it in the ring.
            p.drawRoundedRect(QRectF(r.left() + w * 0.34, r.top() + w * 0.34, w * 0.32, w * 0.32), w * 0.04, w * 0.04);
        }
    } else if (name == "music.note") {
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(color);
        // The note head is centred at x 38 with a radius of 14, so its right side reaches 52 and
        // overlaps the stem at 50. Moving one without the other would part them.
        p.drawEllipse(QPointF(r.left() + w * 0.38, r.top() + w * 0.74), w * 0.14, w * 0.11);
        p.drawLine(QPointF(r.left() + w * 0.5, r.top() + w * 0.74), QPointF(r.left() + w * 0.5, r.top() + w * 0.14));
        p.drawLine(QPointF(r.left() + w * 0.5, r.top() + w * 0.14), QPointF(r.left() + w * 0.74, r.top() + w * 0.28));
    } else if (name == "waveform" || name == "waveform.badge.mic") {
        // At least a pixel wide, so the bars still read beside small text.
        p.setPen(QPen(color, std::max(w * 0.08, 1.0), Qt::SolidLine, Qt::RoundCap));
        // Bar heights as shares of the side, from left to right. The badge variant uses the first
        // four.
        const double heights[] = {0.2, 0.5, 0.32, 0.64, 0.4, 0.22};
        const bool badge = name == "waveform.badge.mic";
        // Bars sit 15 apart from x 12: six end at 87, while four end at 57 and leave the right
        // side free for the microphone.
        const int bars = badge ? 4 : 6;
        for (int i = 0; i < bars; ++i) {
            const double x = r.left() + w * (0.12 + 0.15 * i);
            // Each bar is centred on the middle line: a height of 0.64 covers 18 to 82.
            p.drawLine(QPointF(x, r.center().y() - w * heights[i] / 2), QPointF(x, r.center().y() + w * heights[i] / 2));
        }
        if (badge) {
            p.setBrush(color);
            // The corner radius is half the 16 width, which makes the microphone a capsule. The
            // short line below is its stand.
            p.drawRoundedRect(QRectF(r.left() + w * 0.72, r.top() + w * 0.46, w * 0.16, w * 0.28), w * 0.08, w * 0.08);
            p.drawLine(QPointF(r.left() + w * 0.8, r.top() + w * 0.78), QPointF(r.left() + w * 0.8, r.top() + w * 0.9));
        }
    } else if (name == "square.grid.3x3.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Cells of 24 at a step of 28 start at 10, 38 and 66. That leaves gaps of 4 and ends the
        // grid at 90, with equal margins on both sides.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRoundedRect(QRectF(r.left() + w * (0.1 + 0.28 * col), r.top() + w * (0.1 + 0.28 * row), w * 0.24, w * 0.24),
                                  w * 0.04, w * 0.04);
    } else if (name == "text.bubble.fill") {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(r.left() + w * 0.08, r.top() + w * 0.14, w * 0.84, w * 0.56), w * 0.14, w * 0.14);
        // Begins a second outline for the tail. Its upper points lie at y 66 and 68, inside the
        // body that ends at 70, so the two shapes overlap.
        bubble.moveTo(r.left() + w * 0.26, r.top() + w * 0.66);
        bubble.lineTo(r.left() + w * 0.2, r.bottom() - w * 0.1);
        bubble.lineTo(r.left() + w * 0.44, r.top() + w * 0.68);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Merges body and tail into one outline. Under the path's default odd-even rule the
        // overlap would otherwise count twice and show as a hole.
        p.drawPath(bubble.simplified());
        // Two lines of text across the bubble, in the ink that contrasts with the fill; the second
        // is shorter and stops at x 60.
        p.setPen(QPen(paper, w * 0.07, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.26, r.top() + w * 0.34), QPointF(r.right() - w * 0.26, r.top() + w * 0.34));
        p.drawLine(QPointF(r.left() + w * 0.26, r.top() + w * 0.5), QPointF(r.right() - w * 0.4, r.top() + w * 0.5));
    } else if (name == "tuningfork") {
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath fork;
        fork.moveTo(r.left() + w * 0.36, r.top() + w * 0.1);
        fork.lineTo(r.left() + w * 0.36, r.top() + w * 0.46);
        // The curve joining the prongs starts and ends at y 46 and has its control point at 66, so
        // its lowest point is at 56. That is where the stem begins, and the two have to be changed
        // together.
        fork.quadTo(r.center().x(), r.top() + w * 0.66, r.right() - w * 0.36, r.top() + w * 0.46);
        fork.lineTo(r.right() - w * 0.36, r.top() + w * 0.1);
        p.drawPath(fork);
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.56), QPointF(r.center().x(), r.bottom() - w * 0.08));
    } else if (name == "metronome") {
        QPainterPath body;
        // The case is 24 wide at the top and 68 at the bottom.
        body.moveTo(r.left() + w * 0.38, r.top() + w * 0.1);
        body.lineTo(r.right() - w * 0.38, r.top() + w * 0.1);
        body.lineTo(r.right() - w * 0.16, r.bottom() - w * 0.1);
        body.lineTo(r.left() + w * 0.16, r.bottom() - w * 0.1);
        body.closeSubpath();
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(body);
        // The pendulum goes from (50, 76) to (74, 20). At that height the case's side is near x
        // 65, so the tip stands clearly outside it.
        p.drawLine(QPointF(r.center().x(), r.bottom() - w * 0.24), QPointF(r.right() - w * 0.26, r.top() + w * 0.2));
    } else if (name == "folder.badge.plus") {
        QPainterPath folder;
        folder.moveTo(r.left() + w * 0.06, r.top() + w * 0.24);
        folder.lineTo(r.left() + w * 0.34, r.top() + w * 0.24);
        folder.lineTo(r.left() + w * 0.42, r.top() + w * 0.32);
        folder.lineTo(r.right() - w * 0.14, r.top() + w * 0.32);
        folder.lineTo(r.right() - w * 0.14, r.top() + w * 0.5);
        // Starts a second stroke and so leaves a gap: the outline stops at (86, 50) and picks up
        // again at (56, 78), which keeps the lower right corner free for the plus.
        folder.moveTo(r.left() + w * 0.56, r.bottom() - w * 0.22);
        folder.lineTo(r.left() + w * 0.06, r.bottom() - w * 0.22);
        folder.lineTo(r.left() + w * 0.06, r.top() + w * 0.24);
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The outline is open, so a brush left over from elsewhere would fill it across the gap.
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
        // The centre of the plus, at (80, 78). Its arms are 14 long, so it covers 66 to 94 across
        // and 64 to 92 down.
        const QPointF plus(r.right() - w * 0.2, r.bottom() - w * 0.22);
        p.drawLine(plus - QPointF(w * 0.14, 0), plus + QPointF(w * 0.14, 0));
        p.drawLine(plus - QPointF(0, w * 0.14), plus + QPointF(0, w * 0.14));
    } else if (name == "xmark.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        // A slightly larger inset than the bare "xmark" uses, so the cross keeps clear of the
        // disc's edge.
        drawCross(p, r, paper, 0.33);
    } else if (name == "pencil.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        // A pencil across the disc, its point at the lower left: a sharpened tip, the shaft and,
        // past a notch, the eraser. A bare stroke across a disc would read as a "no" sign.
        p.save();
        // Moves the origin to the disc's centre and turns the axes, so the pencil can be described
        // lying flat along x. Negative x ends up at the lower left.
        p.translate(r.center());
        p.rotate(-45);
        const double half = w * 0.1;
        QPainterPath pencil;
        // Along its length the pencil has its tip at -33, the shaft from -17 to 17, a notch of 4
        // and the eraser from 21 to 33, so it is balanced around the centre.
        pencil.moveTo(-w * 0.33, 0);
        pencil.lineTo(-w * 0.17, -half);
        pencil.lineTo(w * 0.17, -half);
        pencil.lineTo(w * 0.17, half);
        pencil.lineTo(-w * 0.17, half);
        pencil.closeSubpath();
        pencil.addRoundedRect(QRectF(w * 0.21, -half, w * 0.12, 2 * half), w * 0.03, w * 0.03);
        p.setBrush(paper);
        p.drawPath(pencil);
        // The lead at the very point, in the disc's colour.
        QPainterPath lead;
        // The lead follows the slope of the tip: the wood widens from 0 to 10 over a length of 16,
        // so 6 along it is 3.75 to each side, close to the 3.8 used here.
        lead.moveTo(-w * 0.33, 0);
        lead.lineTo(-w * 0.27, -half * 0.38);
        lead.lineTo(-w * 0.27, half * 0.38);
        lead.closeSubpath();
        p.setBrush(color);
        p.drawPath(lead);
        // Puts the painter's axes back, so the rotation does not reach anything drawn afterwards.
        p.restore();
    } else if (name == "exclamationmark.triangle.fill" || name == "exclamationmark.triangle") {
        QPainterPath tri;
        tri.moveTo(r.center().x(), r.top() + w * 0.08);
        tri.lineTo(r.right() - w * 0.04, r.bottom() - w * 0.1);
        tri.lineTo(r.left() + w * 0.04, r.bottom() - w * 0.1);
        tri.closeSubpath();
        // The suffix chooses between a solid triangle without an outline and an outlined one
        // without a fill.
        const bool filled = name.ends_with(".fill");
        p.setPen(filled ? Qt::NoPen : QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        p.drawPath(tri);
        // On the solid triangle the mark takes the contrasting ink; in the outlined one it takes
        // the symbol's own colour, since there is no fill behind it.
        const QColor mark = filled ? paper : color;
        p.setPen(QPen(mark, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.38), QPointF(r.center().x(), r.top() + w * 0.62));
        p.drawPoint(QPointF(r.center().x(), r.top() + w * 0.76));
    } else if (name == "music.note.list") {
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            // Lines at y 25, 45 and 65 end at x 48, which leaves the right half for the note.
            const double y = r.top() + w * (0.25 + 0.2 * i);
            p.drawLine(QPointF(r.left() + w * 0.1, y), QPointF(r.left() + w * 0.48, y));
        }
        p.setBrush(color);
        p.drawEllipse(QPointF(r.left() + w * 0.66, r.top() + w * 0.74), w * 0.11, w * 0.09);
        // The stem stands at x 76, just inside the note head's right edge at 77.
        p.drawLine(QPointF(r.left() + w * 0.76, r.top() + w * 0.74), QPointF(r.left() + w * 0.76, r.top() + w * 0.2));
        p.drawLine(QPointF(r.left() + w * 0.76, r.top() + w * 0.2), QPointF(r.left() + w * 0.92, r.top() + w * 0.3));
    } else if (name == "folder") {
        QPainterPath folder;
        // Traces the folder clockwise from the tab's left corner: the tab is flat to x 38 and
        // slopes down to the body's top edge at y 36.
        folder.moveTo(r.left() + w * 0.08, r.top() + w * 0.28);
        folder.lineTo(r.left() + w * 0.38, r.top() + w * 0.28);
        folder.lineTo(r.left() + w * 0.46, r.top() + w * 0.36);
        folder.lineTo(r.right() - w * 0.08, r.top() + w * 0.36);
        folder.lineTo(r.right() - w * 0.08, r.bottom() - w * 0.2);
        folder.lineTo(r.left() + w * 0.08, r.bottom() - w * 0.2);
        folder.closeSubpath();
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
    } else if (name == "questionmark.circle") {
        p.setPen(QPen(color, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        // Uses the same hook and dot as the filled variant, in the ring's colour instead of the
        // contrasting ink.
        drawQuestionMark(p, r, color);
    } else if (name == "minus") {
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.18, r.center().y()), QPointF(r.right() - w * 0.18, r.center().y()));
    } else if (name == "star" || name == "star.fill") {
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between the outer radius 44 and the inner radius
        // 19. The first is straight up, since -90 degrees points up when y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const double radius = (i % 2 == 0 ? 0.44 : 0.19) * w;
            const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            // The centre is moved down by 4 because a five-pointed star reaches less far down than
            // up. The top point lies at 54 - 44 = 10 and the lower ones near 54 + 35.6 = 89.6, so
            // the margins match.
            const QPointF point(r.center().x() + radius * std::cos(angle), r.center().y() + w * 0.04 + radius * std::sin(angle));
            if (i == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Both variants keep the outline, so the solid star is as large as the hollow one.
        p.setBrush(name == "star.fill" ? QBrush(color) : QBrush(Qt::NoBrush));
        p.drawPath(star);
    } else if (name == "arrow.down.doc") {
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The sheet covers 20 to 80 across and 8 to 92 down, and the arrow stays inside it from y
        // 26 to its tip at 70.
        p.drawRoundedRect(QRectF(r.left() + w * 0.2, r.top() + w * 0.08, w * 0.6, w * 0.84), w * 0.08, w * 0.08);
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.26), QPointF(r.center().x(), r.top() + w * 0.7));
        p.drawLine(QPointF(r.center().x() - w * 0.14, r.top() + w * 0.56), QPointF(r.center().x(), r.top() + w * 0.7));
        p.drawLine(QPointF(r.center().x() + w * 0.14, r.top() + w * 0.56), QPointF(r.center().x(), r.top() + w * 0.7));
    } else if (name == "text.append") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        // Three full lines; the fourth, drawn below, stops at x 50 to make room for a small plus
        // centred on (72, 82).
        for (double y : {0.22, 0.42, 0.62}) p.drawLine(QPointF(r.left() + w * 0.14, r.top() + w * y), QPointF(r.right() - w * 0.14, r.top() + w * y));
        p.drawLine(QPointF(r.left() + w * 0.14, r.top() + w * 0.82), QPointF(r.left() + w * 0.5, r.top() + w * 0.82));
        p.drawLine(QPointF(r.right() - w * 0.28, r.top() + w * 0.72), QPointF(r.right() - w * 0.28, r.top() + w * 0.92));
        p.drawLine(QPointF(r.right() - w * 0.38, r.top() + w * 0.82), QPointF(r.right() - w * 0.18, r.top() + w * 0.82));
    } else if (name == "mappin.and.ellipse" || name == "mappin") {
        // A pin standing on the spot it marks, with the spot's ellipse under it.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The head's diameter: a little larger when the pin stands alone, smaller when it shares
        // the height with the ellipse.
        const double head = name == "mappin" ? 0.36 : 0.32;
        p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.3), w * head / 2, w * head / 2);
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        // The needle starts at y 44, inside the head in both variants, so no gap opens. It runs to
        // 90 alone, or to 76 just above the middle of the ellipse at 80.
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.44), QPointF(r.center().x(), r.top() + w * (name == "mappin" ? 0.9 : 0.76)));
        if (name == "mappin.and.ellipse") {
            p.setPen(QPen(color, w * 0.06));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.8), w * 0.3, w * 0.09);
        }
    } else if (name == "scope") {
        // Cross hairs in a ring: the playhead kept in the middle of the view.
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.center(), w * 0.32, w * 0.32);
        // Each hair runs from 6 to 30 in from its edge and so crosses the ring, which lies at 18.
        // The middle from 30 to 70 stays open.
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.06), QPointF(r.center().x(), r.top() + w * 0.3));
        p.drawLine(QPointF(r.center().x(), r.bottom() - w * 0.3), QPointF(r.center().x(), r.bottom() - w * 0.06));
        p.drawLine(QPointF(r.left() + w * 0.06, r.center().y()), QPointF(r.left() + w * 0.3, r.center().y()));
        p.drawLine(QPointF(r.right() - w * 0.3, r.center().y()), QPointF(r.right() - w * 0.06, r.center().y()));
    } else if (name == "cursorarrow.rays") {
        // A pointer with three short rays at its tip: pick this one.
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath arrow;
        // The pointer's tip is at (42, 42), and the closed outline spreads from it to the lower
        // right. The three rays below stop short of the tip, so they read as separate strokes.
        arrow.moveTo(r.left() + w * 0.42, r.top() + w * 0.42);
        arrow.lineTo(r.left() + w * 0.56, r.bottom() - w * 0.1);
        arrow.lineTo(r.left() + w * 0.64, r.top() + w * 0.66);
        arrow.lineTo(r.right() - w * 0.1, r.top() + w * 0.58);
        arrow.closeSubpath();
        p.drawPath(arrow);
        p.drawLine(QPointF(r.left() + w * 0.3, r.top() + w * 0.3), QPointF(r.left() + w * 0.16, r.top() + w * 0.16));
        p.drawLine(QPointF(r.left() + w * 0.42, r.top() + w * 0.26), QPointF(r.left() + w * 0.42, r.top() + w * 0.08));
        p.drawLine(QPointF(r.left() + w * 0.26, r.top() + w * 0.42), QPointF(r.left() + w * 0.08, r.top() + w * 0.42));
    } else if (name == "megaphone" || name == "megaphone.fill") {
        // A horn opening to the right with its handle: a spoken cue.
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The fill is the one difference between the two variants; outline and handle are shared.
        p.setBrush(name == "megaphone.fill" ? QBrush(color) : QBrush(Qt::NoBrush));
        QPainterPath horn;
        horn.moveTo(r.left() + w * 0.14, r.top() + w * 0.4);
        horn.lineTo(r.left() + w * 0.34, r.top() + w * 0.4);
        // The horn flares from 22 high at x 34 to 60 high at x 86.
        horn.lineTo(r.right() - w * 0.14, r.top() + w * 0.16);
        horn.lineTo(r.right() - w * 0.14, r.bottom() - w * 0.24);
        horn.lineTo(r.left() + w * 0.34, r.top() + w * 0.62);
        horn.lineTo(r.left() + w * 0.14, r.top() + w * 0.62);
        horn.closeSubpath();
        p.drawPath(horn);
        p.drawLine(QPointF(r.left() + w * 0.3, r.top() + w * 0.62), QPointF(r.left() + w * 0.38, r.bottom() - w * 0.12));
    } else if (name == "circle" || name == "largecircle.fill.circle") {
        // A ring; selected, a filled dot inside it.
        p.setPen(QPen(color, w * 0.08));
        p.setBrush(Qt::NoBrush);
        // The ring is drawn further in than `circle`, 80 across. The dot of the selected state is
        // 48 across, which leaves a clear band between them.
        p.drawEllipse(circle.adjusted(w * 0.04, w * 0.04, -w * 0.04, -w * 0.04));
        if (name == "largecircle.fill.circle") {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(circle.adjusted(w * 0.2, w * 0.2, -w * 0.2, -w * 0.2));
        }
    } else if (name == "plus.circle") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(w * 0.04, w * 0.04, -w * 0.04, -w * 0.04));
        // The arms run from 30 to 70, well inside the ring.
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.3), QPointF(r.center().x(), r.bottom() - w * 0.3));
        p.drawLine(QPointF(r.left() + w * 0.3, r.center().y()), QPointF(r.right() - w * 0.3, r.center().y()));
    } else if (name == "plus.viewfinder") {
        // Four corners framing a plus: a new cue cut out of a recording.
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        // `a` is how far the corners stand from the edge and `b` is where their arms end, so each
        // arm is 20 long.
        const double a = 0.1, b = 0.3;
        // A corner's position is followed by the directions pointing inwards. The second one, at
        // (90, 10) with directions -1 and 1, draws one arm left to (70, 10) and one down to (90,
        // 30).
        for (const auto& [x, y, dx, dy] : {std::tuple{a, a, 1, 1}, std::tuple{1 - a, a, -1, 1}, std::tuple{a, 1 - a, 1, -1}, std::tuple{1 - a, 1 - a, -1, -1}}) {
            const QPointF corner(r.left() + w * x, r.top() + w * y);
            p.drawLine(corner, corner + QPointF(w * (b - a) * dx, 0));
            p.drawLine(corner, corner + QPointF(0, w * (b - a) * dy));
        }
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.32), QPointF(r.center().x(), r.bottom() - w * 0.32));
        p.drawLine(QPointF(r.left() + w * 0.32, r.center().y()), QPointF(r.right() - w * 0.32, r.center().y()));
    } else if (name == "waveform.badge.plus") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        const double heights[] = {0.2, 0.5, 0.32, 0.64};
        for (int i = 0; i < 4; ++i) {
            // The same four positions as in the microphone variant, ending at x 57. The plus is
            // centred on (80, 68) with arms of 18, so it starts at 62, clear of the last bar.
            const double x = r.left() + w * (0.12 + 0.15 * i);
            p.drawLine(QPointF(x, r.center().y() - w * heights[i] / 2), QPointF(x, r.center().y() + w * heights[i] / 2));
        }
        p.drawLine(QPointF(r.left() + w * 0.8, r.top() + w * 0.5), QPointF(r.left() + w * 0.8, r.top() + w * 0.86));
        p.drawLine(QPointF(r.left() + w * 0.62, r.top() + w * 0.68), QPointF(r.left() + w * 0.98, r.top() + w * 0.68));
    } else if (name == "textformat.123") {
        QFont digits = p.font();
        // Half the side, but at least one pixel: a font's pixel size must be above zero, and a
        // side of 1 would round down to 0.
        digits.setPixelSize(std::max(1, static_cast<int>(w * 0.5)));
        digits.setBold(true);
        p.setFont(digits);
        p.setPen(color);
        p.drawText(r, Qt::AlignCenter, "123");
    } else if (name == "lock.fill") {
        p.setPen(QPen(color, w * 0.1));
        p.setBrush(Qt::NoBrush);
        // `drawArc` counts in sixteenths of a degree, from three o'clock and counter-clockwise.
        // Starting at 0 and sweeping 180 degrees draws the upper half, which is the shackle.
        p.drawArc(QRectF(r.left() + w * 0.3, r.top() + w * 0.1, w * 0.4, w * 0.5), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(r.left() + w * 0.2, r.top() + w * 0.42, w * 0.6, w * 0.48), w * 0.08, w * 0.08);
    } else if (name == "magnifyingglass") {
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(r.left() + w * 0.12, r.top() + w * 0.12, w * 0.5, w * 0.5));
        // The lens is centred on 37 with a radius of 25, so its rim meets the diagonal near 54.7.
        // The handle starts at 56, and the two strokes overlap there.
        p.drawLine(QPointF(r.left() + w * 0.56, r.top() + w * 0.56), QPointF(r.right() - w * 0.12, r.bottom() - w * 0.12));
    } else if (name == "gearshape") {
        p.setPen(QPen(color, w * 0.12, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = r.center();
        for (int i = 0; i < 8; ++i) {
            // Saved and restored for each tooth, so the turns do not add up: tooth 3 is turned by
            // 135 degrees from upright, not from the tooth before it.
            p.save();
            p.translate(c);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -w * 0.3), QPointF(0, -w * 0.42));
            p.restore();
        }
        p.setPen(QPen(color, w * 0.1));
        p.setBrush(Qt::NoBrush);
        // With its pen of 10 the ring of radius 26 reaches out to 31, past the teeth's inner ends
        // at 30, so teeth and ring join. The small circle is the hub.
        p.drawEllipse(c, w * 0.26, w * 0.26);
        p.drawEllipse(c, w * 0.09, w * 0.09);
    } else if (name == "arrow.clockwise" || name == "arrow.uturn.backward") {
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QRectF arc = r.adjusted(w * 0.18, w * 0.18, -w * 0.18, -w * 0.18);
        const bool back = name == "arrow.uturn.backward";
        // Both arcs sweep 280 degrees and leave 80 open. "arrow.clockwise" runs from 110 to 390
        // degrees, which puts the opening at the upper right; the other runs from 30 to 310, with
        // the opening at the right.
        p.drawArc(arc, back ? 30 * 16 : 110 * 16, 280 * 16);
        // The head sits where the opening is, so its position and the slant of its two strokes
        // depend on the variant.
        const QPointF tip = back ? QPointF(arc.right() - w * 0.02, arc.center().y() - w * 0.18)
                                 : QPointF(arc.center().x() + w * 0.1, arc.top());
        p.drawLine(tip, tip + QPointF(back ? -w * 0.02 : -w * 0.14, back ? -w * 0.16 : -w * 0.1));
        p.drawLine(tip, tip + QPointF(back ? -w * 0.16 : -w * 0.1, back ? w * 0.04 : w * 0.12));
    } else if (name == "arrow.uturn.right") {
        // Up the left leg, over the top, down the right leg to a head pointing down.
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const double left = r.left() + w * 0.24;
        const double right = r.right() - w * 0.24;
        // The height at which the straight legs turn into the arch.
        const double bend = r.top() + w * 0.46;
        QPainterPath path;
        path.moveTo(left, r.bottom() - w * 0.14);
        path.lineTo(left, bend);
        // The arc's box is twice as high as the arch, because only its upper half is drawn. With
        // legs at 24 and 76 and the bend at 46, the box is 52 by 52, so the arch is a true half
        // circle. It starts at 180 degrees, exactly where the left leg ended, and the negative
        // sweep takes it clockwise over the top.
        path.arcTo(QRectF(left, r.top() + w * 0.2, right - left, (bend - r.top() - w * 0.2) * 2), 180, -180);
        path.lineTo(right, r.bottom() - w * 0.2);
        p.drawPath(path);
        // The same point as the end of the path, so the head's strokes meet the right leg.
        const QPointF tip(right, r.bottom() - w * 0.2);
        p.drawLine(tip, tip + QPointF(-w * 0.15, -w * 0.15));
        p.drawLine(tip, tip + QPointF(w * 0.15, -w * 0.15));
    } else if (name == "arrow.right.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setPen(QPen(paper, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shaft runs from 28 to 72, and the head's strokes go back 16 and out 16, which makes
        // them 45 degrees.
        p.drawLine(QPointF(r.left() + w * 0.28, r.center().y()), QPointF(r.right() - w * 0.28, r.center().y()));
        p.drawLine(QPointF(r.right() - w * 0.28, r.center().y()), QPointF(r.right() - w * 0.44, r.center().y() - w * 0.16));
        p.drawLine(QPointF(r.right() - w * 0.28, r.center().y()), QPointF(r.right() - w * 0.44, r.center().y() + w * 0.16));
    } else if (name == "slider.horizontal.3") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        // Where the knob sits on each of the three rails, as a share of the width. The uneven
        // values make the rails look set by hand.
        const double xs[] = {0.3, 0.65, 0.45};
        for (int i = 0; i < 3; ++i) {
            const double y = r.top() + w * (0.25 + 0.25 * i);
            p.drawLine(QPointF(r.left() + w * 0.1, y), QPointF(r.right() - w * 0.1, y));
            p.setBrush(color);
            p.drawEllipse(QPointF(r.left() + w * xs[i], y), w * 0.08, w * 0.08);
        }
    } else if (name == "square.and.arrow.down.on.square") {
        p.setPen(QPen(color, w * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r.left() + w * 0.14, r.top() + w * 0.4, w * 0.72, w * 0.5), w * 0.06, w * 0.06);
        // The shaft starts above the box and ends at y 66, inside the box that begins at 40, so
        // the arrow reads as going in.
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.08), QPointF(r.center().x(), r.top() + w * 0.66));
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.66), QPointF(r.center().x() - w * 0.14, r.top() + w * 0.52));
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.66), QPointF(r.center().x() + w * 0.14, r.top() + w * 0.52));
    } else if (name == "plus") {
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        // Both strokes run from 18 to 82, the same reach as "minus", so the two marks match side
        // by side.
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.18), QPointF(r.center().x(), r.bottom() - w * 0.18));
        p.drawLine(QPointF(r.left() + w * 0.18, r.center().y()), QPointF(r.right() - w * 0.18, r.center().y()));
    } else if (name == "square.and.arrow.down") {
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath tray;
        // Drawn as one open stroke from the left lip round the bottom to the right lip. The top
        // stays open between 32 and 68, and the arrow comes down through it. The cleared brush
        // matters here, or the tray would be filled.
        tray.moveTo(r.left() + w * 0.32, r.top() + w * 0.38);
        tray.lineTo(r.left() + w * 0.16, r.top() + w * 0.38);
        tray.lineTo(r.left() + w * 0.16, r.top() + w * 0.9);
        tray.lineTo(r.right() - w * 0.16, r.top() + w * 0.9);
        tray.lineTo(r.right() - w * 0.16, r.top() + w * 0.38);
        tray.lineTo(r.right() - w * 0.32, r.top() + w * 0.38);
        p.drawPath(tray);
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.08), QPointF(r.center().x(), r.top() + w * 0.64));
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.64), QPointF(r.center().x() - w * 0.14, r.top() + w * 0.5));
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.64), QPointF(r.center().x() + w * 0.14, r.top() + w * 0.5));
    } else if (name == "waveform.path") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        const double heights[] = {0.2, 0.45, 0.7, 0.35, 0.6, 0.25};
        for (int i = 0; i < 6; ++i) {
            // Six bars at a step of 14.4 run from x 14 to 86, which gives equal margins.
            const double x = r.left() + w * (0.14 + 0.144 * i);
            const double half = w * heights[i] / 2;
            p.drawLine(QPointF(x, r.center().y() - half), QPointF(x, r.center().y() + half));
        }
    } else if (name == "text.alignleft") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        // Line lengths as shares of the side. All start at x 14, and the longest ends at 86.
        const double lengths[] = {0.72, 0.5, 0.72, 0.4};
        for (int i = 0; i < 4; ++i) {
            const double y = r.top() + w * (0.22 + 0.19 * i);
            p.drawLine(QPointF(r.left() + w * 0.14, y), QPointF(r.left() + w * (0.14 + lengths[i]), y));
        }
    } else if (name == "quote.bubble") {
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(r.left() + w * 0.1, r.top() + w * 0.14, w * 0.8, w * 0.56), w * 0.14, w * 0.14);
        p.drawPath(bubble);
        // The tail is two strokes hung from the bubble's lower edge at y 70, meeting at (22, 88).
        // The edge between them stays visible, unlike in the merged, filled bubble.
        p.drawLine(QPointF(r.left() + w * 0.3, r.top() + w * 0.7), QPointF(r.left() + w * 0.22, r.top() + w * 0.88));
        p.drawLine(QPointF(r.left() + w * 0.22, r.top() + w * 0.88), QPointF(r.left() + w * 0.46, r.top() + w * 0.7));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(r.left() + w * 0.38, r.top() + w * 0.42), w * 0.07, w * 0.07);
        p.drawEllipse(QPointF(r.left() + w * 0.62, r.top() + w * 0.42), w * 0.07, w * 0.07);
    } else if (name == "hammer.fill") {
        // A claw hammer leaning right: a solid head across the top, the handle down to the left.
        p.setPen(QPen(color, w * 0.13, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.56, r.top() + w * 0.36), QPointF(r.left() + w * 0.16, r.bottom() - w * 0.1));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        // Moves the origin close to the handle's upper end before turning by 40 degrees, so the
        // head turns about the joint. It reaches 36 to one side and 30 to the other.
        p.translate(r.left() + w * 0.6, r.top() + w * 0.28);
        p.rotate(40);
        p.drawRoundedRect(QRectF(-w * 0.36, -w * 0.14, w * 0.66, w * 0.28), w * 0.05, w * 0.05);
        p.restore();
    } else if (name == "trash") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(r.left() + w * 0.16, r.top() + w * 0.26), QPointF(r.right() - w * 0.16, r.top() + w * 0.26));
        p.drawLine(QPointF(r.left() + w * 0.4, r.top() + w * 0.14), QPointF(r.right() - w * 0.4, r.top() + w * 0.14));
        // The can's body starts at y 30, just below the lid line at 26.
        p.drawRoundedRect(QRectF(r.left() + w * 0.24, r.top() + w * 0.3, w * 0.52, w * 0.58), w * 0.06, w * 0.06);
    } else if (name == "speaker.wave.2.fill" || name == "speaker.slash.fill" || name == "speaker.slash") {
        // A speaker body and cone, then sound waves or a slash across it.
        QPainterPath speaker;
        speaker.moveTo(r.left() + w * 0.1, r.top() + w * 0.38);
        speaker.lineTo(r.left() + w * 0.26, r.top() + w * 0.38);
        speaker.lineTo(r.left() + w * 0.48, r.top() + w * 0.18);
        speaker.lineTo(r.left() + w * 0.48, r.top() + w * 0.82);
        speaker.lineTo(r.left() + w * 0.26, r.top() + w * 0.62);
        speaker.lineTo(r.left() + w * 0.1, r.top() + w * 0.62);
        speaker.closeSubpath();
        // Here the name without ".fill" is outlined, while both ".fill" names give a solid
        // speaker.
        if (name == "speaker.slash") {
            p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
        }
        p.drawPath(speaker);
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        if (name == "speaker.wave.2.fill") {
            // Starting at -50 degrees and sweeping 100 centres the arc on three o'clock, so the
            // waves open away from the cone. Both boxes are centred on y 50, which keeps the waves
            // level with the speaker.
            p.drawArc(QRectF(r.left() + w * 0.38, r.top() + w * 0.3, w * 0.4, w * 0.4), -50 * 16, 100 * 16);
            p.drawArc(QRectF(r.left() + w * 0.3, r.top() + w * 0.16, w * 0.64, w * 0.68), -50 * 16, 100 * 16);
        } else {
            p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.12), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.12));
        }
    } else if (name == "ellipsis.circle") {
        p.setPen(QPen(color, w * 0.07));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Dots of radius 5.5 at 30, 50 and 70, spread evenly about the middle of the ring.
        for (const double x : {0.3, 0.5, 0.7}) {
            p.drawEllipse(QPointF(r.left() + w * x, r.center().y()), w * 0.055, w * 0.055);
        }
    } else if (name == "building.columns") {
        // A pediment over four columns on a base.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath roof;
        roof.moveTo(r.left() + w * 0.08, r.top() + w * 0.34);
        roof.lineTo(r.center().x(), r.top() + w * 0.1);
        roof.lineTo(r.right() - w * 0.08, r.top() + w * 0.34);
        roof.closeSubpath();
        p.drawPath(roof);
        // Columns 10 wide at a step of 19 start at 16, 35, 54 and 73. Gaps of 6 above and 4 below
        // keep them apart from the roof and the base.
        for (int column = 0; column < 4; ++column)
            p.drawRect(QRectF(r.left() + w * (0.16 + column * 0.19), r.top() + w * 0.4, w * 0.1, w * 0.36));
        p.drawRect(QRectF(r.left() + w * 0.08, r.top() + w * 0.8, w * 0.84, w * 0.1));
    } else if (name == "arrow.right") {
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(r.left() + w * 0.14, r.center().y()), QPointF(r.right() - w * 0.16, r.center().y()));
        // The head's strokes go back 24 and out 24 from the end of the shaft at x 84.
        p.drawLine(QPointF(r.right() - w * 0.16, r.center().y()), QPointF(r.right() - w * 0.4, r.center().y() - w * 0.24));
        p.drawLine(QPointF(r.right() - w * 0.16, r.center().y()), QPointF(r.right() - w * 0.4, r.center().y() + w * 0.24));
    } else if (name == "plus.circle.fill" || name == "minus.circle.fill") {
        // A white sign on a disc of the colour.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        // The sign uses the contrasting ink, so on a pale disc it comes out near-black instead of
        // white.
        p.setPen(QPen(paper, w * 0.11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.3, r.center().y()), QPointF(r.right() - w * 0.3, r.center().y()));
        // Minus is complete after the horizontal stroke; plus adds the vertical one.
        if (name == "plus.circle.fill") p.drawLine(QPointF(r.center().x(), r.top() + w * 0.3), QPointF(r.center().x(), r.bottom() - w * 0.3));
    } else if (name == "repeat" || name == "repeat.circle.fill") {
        const bool filled = name == "repeat.circle.fill";
        // Alone, the arrows take the symbol's colour. On the disc they switch to the contrasting
        // ink, or they would vanish into it.
        QColor ink = color;
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(circle);
            ink = paper;
        }
        // The loop's box is smaller on the disc, 48 by 36 against 76 by 52, so that its corners
        // stay within the circle.
        const QRectF loop = filled ? r.adjusted(w * 0.26, w * 0.32, -w * 0.26, -w * 0.32) : r.adjusted(w * 0.12, w * 0.24, -w * 0.12, -w * 0.24);
        p.setPen(QPen(ink, w * (filled ? 0.08 : 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Four strokes go round clockwise: up the left side's upper half, along the top, then down
        // the right side's lower half and back along the bottom. The two missing halves leave the
        // openings in front of the arrowheads at the upper right and lower left.
        p.drawLine(loop.topLeft() + QPointF(0, loop.height() * 0.5), loop.topLeft());
        p.drawLine(loop.topLeft(), loop.topRight());
        p.drawLine(loop.bottomRight() - QPointF(0, loop.height() * 0.5), loop.bottomRight());
        p.drawLine(loop.bottomRight(), loop.bottomLeft());
        const double head = w * 0.1;
        p.drawLine(loop.topRight(), loop.topRight() + QPointF(-head, -head));
        p.drawLine(loop.topRight(), loop.topRight() + QPointF(-head, head));
        p.drawLine(loop.bottomLeft(), loop.bottomLeft() + QPointF(head, -head));
        p.drawLine(loop.bottomLeft(), loop.bottomLeft() + QPointF(head, head));
    } else if (name == "scissors") {
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(r.left() + w * 0.25, r.top() + w * 0.75), w * 0.13, w * 0.13);
        p.drawEllipse(QPointF(r.left() + w * 0.75, r.top() + w * 0.75), w * 0.13, w * 0.13);
        // The blades cross near (50, 44), and each one ends on the side opposite its handle.
        p.drawLine(QPointF(r.left() + w * 0.33, r.top() + w * 0.65), QPointF(r.left() + w * 0.78, r.top() + w * 0.1));
        p.drawLine(QPointF(r.left() + w * 0.67, r.top() + w * 0.65), QPointF(r.left() + w * 0.22, r.top() + w * 0.1));
    } else if (name == "arrow.left.and.right.righttriangle.left.righttriangle.right.fill") {
        // Two triangles meeting at a seam.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPolygonF left, right;
        // The left triangle points outwards to x 8 and has its base at 44. The right one mirrors
        // it with its base at 56, so a seam of 12 stays open.
        left << QPointF(r.left() + w * 0.08, r.center().y()) << QPointF(r.left() + w * 0.44, r.top() + w * 0.2)
             << QPointF(r.left() + w * 0.44, r.bottom() - w * 0.2);
        right << QPointF(r.right() - w * 0.08, r.center().y()) << QPointF(r.right() - w * 0.44, r.top() + w * 0.2)
              << QPointF(r.right() - w * 0.44, r.bottom() - w * 0.2);
        p.drawPolygon(left);
        p.drawPolygon(right);
    } else if (name == "ellipsis") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Larger dots, spread wider than inside the ring, since no circle has to fit around them.
        for (const double x : {0.22, 0.5, 0.78}) p.drawEllipse(QPointF(r.left() + w * x, r.center().y()), w * 0.08, w * 0.08);
    } else if (name == "xmark") {
        drawCross(p, r, color, 0.3);
    } else if (name == "play.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPolygonF triangle;
        // Reaches from 25 to 85 across. The extra space on the left makes up for the triangle's
        // weight lying near its base.
        triangle << QPointF(r.left() + w * 0.25, r.top() + w * 0.15) << QPointF(r.right() - w * 0.15, r.center().y())
                 << QPointF(r.left() + w * 0.25, r.bottom() - w * 0.15);
        p.drawPolygon(triangle);
    } else if (name == "pause.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The bars cover 22 to 42 and 58 to 78, mirrored about the middle.
        p.drawRoundedRect(QRectF(r.left() + w * 0.22, r.top() + w * 0.15, w * 0.2, w * 0.7), w * 0.04, w * 0.04);
        p.drawRoundedRect(QRectF(r.right() - w * 0.42, r.top() + w * 0.15, w * 0.2, w * 0.7), w * 0.04, w * 0.04);
    } else if (name == "square.stack.3d.up.slash" || name == "square.stack.3d.down.right") {
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(r.left() + w * (0.14 + 0.1 * i), r.top() + w * (0.14 + 0.1 * i), w * 0.5, w * 0.5), w * 0.06, w * 0.06);
        // The stack is the same for both names, each square 10 further right and down; the slash
        // is what sets this one apart.
        if (name == "square.stack.3d.up.slash") p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.1), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
    } else if (name == "forward.end") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPolygonF triangle;
        triangle << QPointF(r.left() + w * 0.18, r.top() + w * 0.2) << QPointF(r.left() + w * 0.66, r.center().y())
                 << QPointF(r.left() + w * 0.18, r.bottom() - w * 0.2);
        p.drawPolygon(triangle);
        // The bar starts at x 70, 4 after the triangle's point, and has the triangle's height.
        p.drawRect(QRectF(r.left() + w * 0.7, r.top() + w * 0.2, w * 0.1, w * 0.6));
    } else if (name == "minus.magnifyingglass" || name == "plus.magnifyingglass") {
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QPointF centre(r.left() + w * 0.42, r.top() + w * 0.42);
        p.drawEllipse(centre, w * 0.26, w * 0.26);
        // The handle starts at 62, just outside the lens, whose rim meets the diagonal near 60.
        // Inside, the sign's arms of 12 leave room to the rim at 26.
        p.drawLine(QPointF(r.left() + w * 0.62, r.top() + w * 0.62), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
        p.drawLine(centre - QPointF(w * 0.12, 0), centre + QPointF(w * 0.12, 0));
        if (name == "plus.magnifyingglass") p.drawLine(centre - QPointF(0, w * 0.12), centre + QPointF(0, w * 0.12));
    } else if (name == "arrow.up" || name == "arrow.down") {
        // A shaft with its head at the top, turned over for "down".
        const double head = name == "arrow.up" ? r.top() + w * 0.16 : r.bottom() - w * 0.16;
        const double tail = name == "arrow.up" ? r.bottom() - w * 0.14 : r.top() + w * 0.14;
        const double wing = name == "arrow.up" ? w * 0.3 : -w * 0.3;
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(r.center().x(), head), QPointF(r.center().x(), tail));
        QPolygonF tip;
        tip << QPointF(r.center().x() - w * 0.28, head + wing) << QPointF(r.center().x(), head) << QPointF(r.center().x() + w * 0.28, head + wing);
        // A polyline stays open, so the head is two strokes and not a closed triangle.
        p.drawPolyline(tip);
    } else if (name == "waveform.slash") {
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap));
        const double heights[] = {0.2, 0.5, 0.32, 0.6, 0.24};
        for (int bar = 0; bar < 5; ++bar) {
            // Five bars at a step of 16 lie between x 18 and 82, so the middle one stands at the
            // centre.
            const double x = r.left() + w * (0.18 + 0.16 * bar);
            p.drawLine(QPointF(x, r.center().y() - w * heights[bar] / 2), QPointF(x, r.center().y() + w * heights[bar] / 2));
        }
        p.drawLine(QPointF(r.left() + w * 0.1, r.top() + w * 0.1), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
    } else if (name == "doc.on.doc.fill") {
        // Two sheets, the front one overlapping the one behind.
        p.setPen(Qt::NoPen);
        QColor back = color;
        // Scales the colour's own alpha, so a translucent colour gives a fainter back sheet still.
        // The back sheet is painted first and the front one over it.
        back.setAlphaF(color.alphaF() * 0.55f);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(r.left() + w * 0.14, r.top() + w * 0.08, w * 0.5, w * 0.62), w * 0.08, w * 0.08);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(r.left() + w * 0.36, r.top() + w * 0.3, w * 0.5, w * 0.62), w * 0.08, w * 0.08);
    } else if (name == "paintpalette") {
        // A palette with its thumb hole and three paint spots.
        QPainterPath palette;
        palette.addEllipse(circle.adjusted(0, w * 0.06, 0, -w * 0.06));
        QPainterPath hole;
        hole.addEllipse(QPointF(r.left() + w * 0.62, r.top() + w * 0.64), w * 0.1, w * 0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The thumb hole is cut out of the shape, so what lies behind the symbol shows through it.
        // The paint spots are painted on top in the contrasting ink instead.
        p.drawPath(palette.subtracted(hole));
        p.setBrush(paper);
        // Spot centres as shares of the side, scaled inside the loop.
        for (const QPointF spot : {QPointF(0.3, 0.42), QPointF(0.48, 0.28), QPointF(0.68, 0.36)})
            p.drawEllipse(QPointF(r.left() + w * spot.x(), r.top() + w * spot.y()), w * 0.07, w * 0.07);
    } else if (name == "ellipsis.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setBrush(paper);
        // Like the outlined variant, with slightly larger dots in the contrasting ink.
        for (const double x : {0.3, 0.5, 0.7}) p.drawEllipse(QPointF(r.left() + w * x, r.center().y()), w * 0.06, w * 0.06);
    } else if (name == "minus.circle") {
        p.setPen(QPen(color, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        // The sign gets a heavier, round-capped pen than the ring.
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.3, r.center().y()), QPointF(r.right() - w * 0.3, r.center().y()));
    } else if (name == "exclamationmark.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setPen(QPen(paper, w * 0.11, Qt::SolidLine, Qt::RoundCap));
        // With round caps the stem ends near 61.5 and the dot starts near 67.5, so a gap of 6
        // keeps them apart.
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.26), QPointF(r.center().x(), r.top() + w * 0.56));
        p.drawPoint(QPointF(r.center().x(), r.top() + w * 0.73));
    } else if (name == "line.3.horizontal") {
        // A drag handle: three even bars.
        p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap));
        for (const double y : {0.3, 0.5, 0.7}) p.drawLine(QPointF(r.left() + w * 0.16, r.top() + w * y), QPointF(r.right() - w * 0.16, r.top() + w * y));
    } else if (name == "bolt") {
        QPolygonF bolt;
        bolt << QPointF(0.58, 0.06) << QPointF(0.2, 0.56) << QPointF(0.46, 0.56) << QPointF(0.38, 0.94) << QPointF(0.8, 0.4) << QPointF(0.54, 0.4)
             << QPointF(0.58, 0.06);
        // The corners are listed as shares of the side and scaled in place, which is why the loop
        // takes them by reference: (0.58, 0.06) becomes (58, 6).
        for (QPointF& point : bolt) point = QPointF(r.left() + w * point.x(), r.top() + w * point.y());
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(bolt);
    } else if (name == "wand.and.stars") {
        // A wand laid from the lower left, with sparkles about its tip.
        p.setPen(QPen(color, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.12, r.bottom() - w * 0.12), QPointF(r.left() + w * 0.6, r.top() + w * 0.4));
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap));
        // Draws a small upright cross; `size` is the length of one arm. The largest, at (0.74,
        // 0.22) with 0.12, covers 62 to 86 across and 10 to 34 down.
        const auto sparkle = [&](double x, double y, double size) {
            const QPointF at(r.left() + w * x, r.top() + w * y);
            p.drawLine(at - QPointF(w * size, 0), at + QPointF(w * size, 0));
            p.drawLine(at - QPointF(0, w * size), at + QPointF(0, w * size));
        };
        sparkle(0.74, 0.22, 0.12);
        sparkle(0.42, 0.16, 0.07);
        sparkle(0.84, 0.56, 0.07);
    } else if (name == "arrow.up.forward.app") {
        // A rounded square open at its top right, an arrow leaving through the gap.
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath box;
        // Runs counter-clockwise from (46, 14) round to (88, 54), rounding three corners with
        // curves. The upper right corner is left out for the arrow.
        box.moveTo(r.left() + w * 0.46, r.top() + w * 0.14);
        box.lineTo(r.left() + w * 0.24, r.top() + w * 0.14);
        box.quadTo(r.left() + w * 0.12, r.top() + w * 0.14, r.left() + w * 0.12, r.top() + w * 0.26);
        box.lineTo(r.left() + w * 0.12, r.bottom() - w * 0.24);
        box.quadTo(r.left() + w * 0.12, r.bottom() - w * 0.12, r.left() + w * 0.24, r.bottom() - w * 0.12);
        box.lineTo(r.right() - w * 0.24, r.bottom() - w * 0.12);
        box.quadTo(r.right() - w * 0.12, r.bottom() - w * 0.12, r.right() - w * 0.12, r.bottom() - w * 0.24);
        box.lineTo(r.right() - w * 0.12, r.top() + w * 0.54);
        p.drawPath(box);
        // The shaft rises at 45 degrees from (44, 56) to this tip at (90, 10). The head's strokes
        // go straight left and straight down from it.
        const QPointF tip(r.right() - w * 0.1, r.top() + w * 0.1);
        p.drawLine(QPointF(r.left() + w * 0.44, r.top() + w * 0.56), tip);
        p.drawLine(tip, tip + QPointF(-w * 0.26, 0));
        p.drawLine(tip, tip + QPointF(0, w * 0.26));
    } else if (name == "pianokeys") {
        p.setPen(QPen(color, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QRectF body(r.left() + w * 0.1, r.top() + w * 0.16, w * 0.8, w * 0.68);
        p.drawRoundedRect(body, w * 0.06, w * 0.06);
        for (int key = 1; key < 4; ++key) {
            // Dividers stand at a quarter, half and three quarters of the body, x 30, 50 and 70,
            // giving four white keys.
            const double x = body.left() + body.width() * key / 4;
            p.drawLine(QPointF(x, body.top() + w * 0.36), QPointF(x, body.bottom()));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int key = 1; key < 4; ++key) {
            const double x = body.left() + body.width() * key / 4;
            // Each black key is centred on a divider and is 38 long, while the divider starts 36
            // down, so they overlap by 2 and no gap shows.
            p.drawRect(QRectF(x - w * 0.06, body.top(), w * 0.12, w * 0.38));
        }
    } else if (name == "clock.arrow.2.circlepath") {
        // Two arrows chasing round a clock face: timing worked out again.
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = r.adjusted(w * 0.1, w * 0.1, -w * 0.1, -w * 0.1);
        // The arcs cover 100 to 250 and 280 to 430 degrees, which leaves two openings of 30
        // opposite each other.
        p.drawArc(ring, 100 * 16, 150 * 16);
        p.drawArc(ring, 280 * 16, 150 * 16);
        // On a ring of radius 40, the arc's start at 100 degrees lies about 7 left of the centre,
        // which is where this 0.07 comes from. The lower head mirrors it at 280 degrees.
        const QPointF top(r.center().x() - w * 0.07, ring.top());
        p.drawLine(top, top + QPointF(w * 0.13, -w * 0.08));
        p.drawLine(top, top + QPointF(w * 0.13, w * 0.09));
        const QPointF bottom(r.center().x() + w * 0.07, ring.bottom());
        p.drawLine(bottom, bottom + QPointF(-w * 0.13, w * 0.08));
        p.drawLine(bottom, bottom + QPointF(-w * 0.13, -w * 0.09));
        p.drawLine(r.center(), r.center() + QPointF(0, -w * 0.2));
        p.drawLine(r.center(), r.center() + QPointF(w * 0.14, w * 0.08));
    } else if (name == "backward.end.circle") {
        p.setPen(QPen(color, w * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPolygonF triangle;
        // The triangle points left and ends at x 42, 2 after the bar that covers 32 to 40.
        triangle << QPointF(r.right() - w * 0.32, r.top() + w * 0.32) << QPointF(r.left() + w * 0.42, r.center().y())
                 << QPointF(r.right() - w * 0.32, r.bottom() - w * 0.32);
        p.drawPolygon(triangle);
        p.drawRect(QRectF(r.left() + w * 0.32, r.top() + w * 0.32, w * 0.08, w * 0.36));
    } else if (name == "play.circle.fill" || name == "pause.circle.fill") {
        // A filled disc with the mark cut out in the paper colour.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setBrush(paper);
        // The brush now holds the contrasting ink and the pen is still off, so either mark is a
        // plain filled shape on the disc.
        if (name == "play.circle.fill") {
            QPolygonF play;
            play << QPointF(r.left() + w * 0.4, r.top() + w * 0.3) << QPointF(r.left() + w * 0.72, r.center().y())
                 << QPointF(r.left() + w * 0.4, r.bottom() - w * 0.3);
            p.drawPolygon(play);
        } else {
            p.drawRoundedRect(QRectF(r.left() + w * 0.33, r.top() + w * 0.3, w * 0.12, w * 0.4), w * 0.03, w * 0.03);
            p.drawRoundedRect(QRectF(r.right() - w * 0.45, r.top() + w * 0.3, w * 0.12, w * 0.4), w * 0.03, w * 0.03);
        }
    } else if (name == "questionmark.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        drawQuestionMark(p, r, paper);
    } else if (name == "bolt.fill") {
        QPolygonF bolt;
        // The same corners as the outlined bolt. The thinner pen in the fill's colour serves to
        // round them off.
        bolt << QPointF(0.58, 0.06) << QPointF(0.2, 0.56) << QPointF(0.46, 0.56) << QPointF(0.38, 0.94) << QPointF(0.8, 0.4) << QPointF(0.54, 0.4);
        for (QPointF& point : bolt) point = QPointF(r.left() + w * point.x(), r.top() + w * point.y());
        p.setPen(QPen(color, w * 0.04, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPolygon(bolt);
    } else if (name == "hand.point.up.left.fill") {
        // A hand pointing up and to the left: a raised index finger over a closed fist.
        p.save();
        // Moving to the centre, turning and moving back makes the turn happen about the centre,
        // while the shapes below can still use ordinary positions in `r`. The negative angle leans
        // the finger to the left.
        p.translate(r.center());
        p.rotate(-25);
        p.translate(-r.center());
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The corner radius is half the finger's width, so its end is fully round. The finger
        // reaches down to y 56, into the fist that starts at 42, and the two read as one shape.
        p.drawRoundedRect(QRectF(r.left() + w * 0.38, r.top() + w * 0.06, w * 0.17, w * 0.5), w * 0.085, w * 0.085);
        p.drawRoundedRect(QRectF(r.left() + w * 0.3, r.top() + w * 0.42, w * 0.46, w * 0.48), w * 0.14, w * 0.14);
        // The folded fingers, marked off in the paper colour.
        p.setPen(QPen(paper, w * 0.045, Qt::SolidLine, Qt::RoundCap));
        for (const double y : {0.6, 0.74})
            p.drawLine(QPointF(r.left() + w * 0.56, r.top() + w * y), QPointF(r.left() + w * 0.72, r.top() + w * y));
        p.restore();
    } else if (name == "hourglass") {
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(r.left() + w * 0.22, r.top() + w * 0.12), QPointF(r.right() - w * 0.22, r.top() + w * 0.12));
        p.drawLine(QPointF(r.left() + w * 0.22, r.bottom() - w * 0.12), QPointF(r.right() - w * 0.22, r.bottom() - w * 0.12));
        QPainterPath glass;
        // Two crossing diagonals form both bulbs at once and meet at the centre; the bars above
        // and below close them.
        glass.moveTo(r.left() + w * 0.3, r.top() + w * 0.12);
        glass.lineTo(r.right() - w * 0.3, r.bottom() - w * 0.12);
        glass.moveTo(r.right() - w * 0.3, r.top() + w * 0.12);
        glass.lineTo(r.left() + w * 0.3, r.bottom() - w * 0.12);
        p.drawPath(glass);
        // The sand that is left, in the lower bulb.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPolygonF sand;
        // The pile's base at y 85 is 17 to each side, while the glass is about 18.4 there, so the
        // sand stays inside the walls.
        sand << QPointF(r.center().x(), r.center().y() + w * 0.1) << QPointF(r.right() - w * 0.33, r.bottom() - w * 0.15)
             << QPointF(r.left() + w * 0.33, r.bottom() - w * 0.15);
        p.drawPolygon(sand);
    } else {
        // Any other name ends here with a plain dot, so the layout keeps its mark. The false
        // result is how callers learn that the drawing is missing.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r.center(), w * 0.3, w * 0.3);
        return false;
    }
    return true;
}

/// The names asked for that have no drawing, in the order of first asking.
std::vector<std::string>& undrawn()
{
    // Created on first use and kept until the program ends, so the list gathers names across all
    // calls.
    static std::vector<std::string> names;
    return names;
}

}  // namespace

// Returns a square pixmap of `size` logical units, painted at the screen's pixel ratio. All that
// affects the picture, name, colour with alpha, size and ratio, is part of the cache key; a new
// input has to be added there too, or one variant would be handed out for another.
QPixmap Symbols::pixmap(std::string_view name, const QColor& color, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Cards and headers ask for the same few marks on every refresh: each is drawn once.
    const QString key = QStringLiteral("selvy.symbol/%1/%2/%3/%4")
                            .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
                            .arg(static_cast<qulonglong>(color.rgba64()), 16, 16, QLatin1Char('0'))
                            .arg(size)
                            .arg(ratio);
    QPixmap out;
    if (QPixmapCache::find(key, &out)) return out;
    // At a ratio of 2, a size of 9 allocates 18 by 18 pixels. Once the ratio is set on the pixmap,
    // the painter works in logical units again, so the symbol is still drawn into a 9 by 9 square.
    out = QPixmap(QSize(size, size) * ratio);
    out.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until it is filled.
    out.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is cached and returned, so painting has
        // finished when it is shared.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        // The name is noted on its first drawing only. The search is still needed, because the
        // same name in another colour or size misses the cache and comes here again.
        if (!drawSymbol(painter, name, color, QRectF(0, 0, size, size)) && std::find(undrawn().begin(), undrawn().end(), name) == undrawn().end())
            undrawn().emplace_back(name);
    }
    QPixmapCache::insert(key, out);
    return out;
}

QIcon Symbols::icon(std::string_view name, const QColor& color, int size) { return QIcon(pixmap(name, color, size)); }

// Answers by drawing the symbol on a throwaway image and passing on the result. It touches neither
// the cache nor the list of missing names, so asking leaves no trace in `undrawnAsked`.
bool Symbols::drawn(std::string_view name)
{
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    return drawSymbol(painter, name, Qt::black, QRectF(0, 0, 8, 8));
}

// Returns a copy, so the caller's list does not change when more names are noted later.
std::vector<std::string> Symbols::undrawnAsked() { return undrawn(); }

}  // namespace selvy::ui
