#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

/// What a window paints, as a list of the texts and shapes its widgets (and the style for them)
/// draw: each with the colour it was drawn in and where it landed in the window. The view checks
/// measure these against the pixels under them, so text a widget paints itself is held to the
/// same contrast as a label's. Main thread only.
namespace selvy::ui::PaintRecorder {

/// One text or shape as painted.
struct Mark {
    enum class Kind { text, shape };
    Kind kind = Kind::text;
    QString text;      ///< the text drawn (empty for a shape)
    QFont font;        ///< the font it was drawn in (a shape: the painter's font, unused)
    QColor colour;     ///< the pen (text, stroked shape) or brush (filled shape), opacity applied to its alpha
    QRectF rect;       ///< where it landed, in the root's coordinates
    QRectF shown;      ///< the part of `rect` the clip left visible (empty when clipped away)
    bool stroked = false;  ///< a shape drawn as outline or line only
    QLineF line;           ///< a straight line's ends, in the root's coordinates (null for other shapes)
    QPointer<QWidget> painter;  ///< the widget whose paint event drew it (null when not known)
};

/// Renders `root` with everything on it and returns each text and shape in painting order;
/// empty for a hidden widget. Pixmaps and images (symbols, waveforms drawn to a picture) are not
/// listed.
std::vector<Mark> record(QWidget* root);

}  // namespace selvy::ui::PaintRecorder
