/*
 * Paints a switch by hand from the button's checked, enabled and focus states; QAbstractButton
 * handles the clicks and keys.
 */
#include "SelvyUI/ToggleSwitch.h"

#include "SelvyUI/Theme.h"

#include <QPainter>

namespace selvy::ui {

ToggleSwitch::ToggleSwitch(QColor tint, QWidget* parent) : QAbstractButton(parent), m_tint(tint)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge and focus ring near whole pixels. At 32x18
    // the track is 31x17.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor off = Theme::primary(palette());
    off.setAlphaF(0.18f);
    QColor fill = isChecked() ? m_tint : off;
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // A 17 px track gives a 13 px knob with 2 px around it: x is 2.5 when off and 31.5 - 2 - 13 =
    // 16.5 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}

}  // namespace selvy::ui
