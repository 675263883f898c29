#include "SelvyUI/IndicatorStyle.h"

#include "SelvyUI/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace selvy::ui {

namespace {

/// The square the indicator is drawn in: centred in the option's rectangle, a pixel in from
/// its edges, on half pixels so a one-pixel ring is sharp.
QRectF indicatorBox(const QRect& rect)
{
    const double side = std::max(6, std::min(rect.width(), rect.height()) - 2) - 1;
    const QPointF centre = QRectF(rect).center();
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

}  // namespace

IndicatorStyle::IndicatorStyle(QStyle* base) : QProxyStyle(base) {}

QColor IndicatorStyle::ring(const QPalette& palette)
{
    // A choice sits on the window or on a list's base: the faintest mix of the text into the
    // window that reads at 3:1 on both, so the ring is seen without outweighing its label.
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    QColor ink = palette.color(QPalette::Text);
    QColor shown = ink;
    for (int alpha = 100; alpha <= 255; alpha += 5) {
        ink.setAlpha(alpha);
        shown = Theme::over(ink, window);
        if (Theme::contrast(shown, window) >= 3.2 && Theme::contrast(shown, base) >= 3.2) break;
    }
    return shown;
}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const bool radio = element == PE_IndicatorRadioButton;
    if (!option || !(radio || element == PE_IndicatorCheckBox)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette& palette = option->palette;
    const bool enabled = option->state & State_Enabled;
    const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    QColor edge = focused ? palette.color(QPalette::Highlight) : ring(palette);
    QColor face = palette.color(QPalette::Base);
    if (option->state & State_Sunken) face = Theme::over(QColor(edge.red(), edge.green(), edge.blue(), 60), face);
    QColor mark = palette.color(QPalette::Text);
    if (!enabled) {
        // A switched-off choice fades with its label.
        edge.setAlphaF(0.45f);
        mark.setAlphaF(0.45f);
    }
    const QRectF box = indicatorBox(option->rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(edge, focused ? 1.5 : 1.0));
    painter->setBrush(face);
    if (radio) {
        painter->drawEllipse(box);
        if (option->state & State_On) {
            const double inset = box.width() * 0.3;
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            painter->drawEllipse(box.adjusted(inset, inset, -inset, -inset));
        }
    } else {
        painter->drawRoundedRect(box, 2, 2);
        const double w = box.width(), h = box.height();
        if (option->state & State_NoChange) {
            painter->setPen(QPen(mark, std::max(1.5, h * 0.14), Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()), QPointF(box.right() - w * 0.25, box.center().y()));
        } else if (option->state & State_On) {
            QPainterPath tick;
            tick.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
            tick.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
            tick.lineTo(box.left() + w * 0.78, box.top() + h * 0.3);
            painter->setPen(QPen(mark, std::max(1.5, h * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
    }
    painter->restore();
}

}  // namespace selvy::ui
