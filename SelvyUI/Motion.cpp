/*
 * Supplies the shared animation timings and a button whose label shrinks while it is held down.
 * The pressed and released signals go to animateTo(), which drives one QVariantAnimation. Each
 * value it yields is stored in m_scale and asks for a repaint, and paintEvent() scales the painter
 * before paintLabel() draws. A subclass that overrides paintLabel() therefore gets the press
 * effect without handling it.
 */
#include "SelvyUI/Motion.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace selvy::ui {

const Motion::Animation& Motion::enter()
{
    static const Animation animation{QEasingCurve::OutCubic, 200};
    return animation;
}

const Motion::Animation& Motion::exit()
{
    static const Animation animation{QEasingCurve::OutCubic, 160};
    return animation;
}

const Motion::Animation& Motion::move()
{
    static const Animation animation{QEasingCurve::InOutCubic, 220};
    return animation;
}

// Letting go is the press going away, so it takes the timing of anything that leaves.
int Motion::pressMilliseconds(bool pressed) { return pressed ? 80 : exit().milliseconds; }

PressButton::PressButton(QWidget* parent) : QAbstractButton(parent), m_animation(new QVariantAnimation(this))
{
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toDouble();
        update();
    });
    // Qt marks the button down before it emits pressed, so targetScale() already sees isDown()
    // here. With reduce-motion on it gives 1.0 instead.
    connect(this, &QAbstractButton::pressed, this, [this] { animateTo(targetScale(), Motion::pressMilliseconds(true)); });
    connect(this, &QAbstractButton::released, this, [this] { animateTo(1.0, Motion::pressMilliseconds(false)); });
}

double PressButton::targetScale() const { return isDown() && !m_still ? Motion::pressScale : 1.0; }

void PressButton::setReduceMotion(bool still)
{
    m_still = still;
    // A press under way snaps back to full size. The animation is stopped first, or its next tick
    // would overwrite m_scale.
    if (still) {
        m_animation->stop();
        m_scale = 1.0;
        update();
    }
}

int PressButton::animationMilliseconds() const
{
    return m_animation->state() == QAbstractAnimation::Running ? m_animation->duration() : 0;
}

void PressButton::animateTo(double scale, int milliseconds)
{
    // Stopping keeps the scale reached so far, and the next run starts from it: released at 0.98,
    // the label eases from 0.98 to 1.0 without a jump.
    m_animation->stop();
    if (scale == m_scale) return;
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(scale);
    m_animation->setDuration(milliseconds);
    m_animation->start();
}

QSize PressButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    const bool hasIcon = !icon().isNull();
    const int iconWidth = hasIcon ? iconSize().width() + (text.isEmpty() ? 0 : 5) : 0;
    return {text.width() + iconWidth, std::max(text.height(), hasIcon ? iconSize().height() : 0)};
}

void PressButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is taken in floating point, since QRect::center() rounds and would shift the
    // label slightly as it scales.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    paintLabel(painter, rect());
}

void PressButton::paintLabel(QPainter& painter, const QRect& area)
{
    QRect textArea = area;
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QRect iconArea(area.left(), area.center().y() - size.height() / 2, size.width(), size.height());
        icon().paint(&painter, iconArea);
        // right() is the last pixel inside the icon, so 6 leaves the 5-pixel gap that sizeHint()
        // counts: a 16-wide icon at 0 ends at 15 and the text starts at 21.
        textArea.setLeft(iconArea.right() + 6);
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, text());
}

QColor color(LiveRoute route)
{
    switch (route) {
    case LiveRoute::ableSet: return QColor::fromRgbF(0.25f, 0.56f, 1.0f);
    case LiveRoute::extensions: return QColor::fromRgbF(0.18f, 0.78f, 0.45f);
    }
    return {};
}

}  // namespace selvy::ui
