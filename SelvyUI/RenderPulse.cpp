/*
 * Fades a widget in and out through an opacity effect, and uses that to put a pulsing outline
 * around another widget. In RenderPulse, new values, showing and hiding all lead to restart(),
 * which alone decides whether the pulse rests, holds still or runs. Pulsing creates a RenderPulse
 * when switched on and deletes it when switched off. In between, its event filter on the target
 * keeps the outline's place and visibility in step.
 */
#include "SelvyUI/RenderPulse.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace selvy::ui {

namespace {

/// The outline drawn by `Pulsing`: a rounded rectangle stroked inside its border.
class PulseOutline : public QWidget {
public:
    explicit PulseOutline(QColor color) : m_color(color) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_color, 1.5);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half the line inside the edge keeps the whole stroke inside the shape.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }

private:
    QColor m_color;
};

}  // namespace

RenderPulse::RenderPulse(QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content), m_effect(new QGraphicsOpacityEffect(this)), m_animation(new QSequentialAnimationGroup(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content->setParent(this);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_effect->setOpacity(m_spec.from);
    // The content takes ownership of the effect, and the pulse owns the content, so all three go
    // together.
    m_content->setGraphicsEffect(m_effect);
    // The first leg fades out to the far value, the second back. restart() fetches them by index
    // and casts them, so their order and type must stay.
    for (int leg = 0; leg < 2; ++leg) {
        auto* fade = new QPropertyAnimation(m_effect, "opacity", m_animation);
        fade->setEasingCurve(QEasingCurve::InOutSine);
        m_animation->addAnimation(fade);
    }
    m_animation->setLoopCount(-1);
    restart();
}

void RenderPulse::apply(const Spec& spec)
{
    if (spec == m_spec) {
        // An active pulse that is not running goes on to restart(), since it may have been hidden
        // when the values were first applied.
        if (!m_spec.active || isPulsing()) return;
    } else {
        m_spec = spec;
    }
    restart();
}

bool RenderPulse::isPulsing() const { return m_animation->state() == QAbstractAnimation::Running; }

double RenderPulse::opacity() const { return m_effect->opacity(); }

QSize RenderPulse::sizeHint() const { return m_content->sizeHint(); }

namespace {

bool pulsesStill = false;

}  // namespace

void RenderPulse::setReduceMotion(bool still) { pulsesStill = still; }

bool RenderPulse::reduceMotion() { return pulsesStill; }

void RenderPulse::restart()
{
    m_animation->stop();
    m_effect->setOpacity(m_spec.from);
    if (!m_spec.active || !isVisible()) return;
    if (pulsesStill) {
        m_effect->setOpacity(m_spec.to);
        return;
    }
    // Rounds to whole milliseconds, so 0.9 s becomes 900. The minimum of 1 keeps a zero or
    // negative duration from giving an endless loop of no length.
    const int milliseconds = std::max(1, static_cast<int>(m_spec.duration * 1000.0 + 0.5));
    auto* out = static_cast<QPropertyAnimation*>(m_animation->animationAt(0));
    auto* back = static_cast<QPropertyAnimation*>(m_animation->animationAt(1));
    out->setStartValue(m_spec.from);
    out->setEndValue(m_spec.to);
    out->setDuration(milliseconds);
    back->setStartValue(m_spec.to);
    back->setEndValue(m_spec.from);
    back->setDuration(milliseconds);
    m_animation->start();
}

void RenderPulse::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the content, so it is fitted by hand.
    m_content->setGeometry(rect());
}

void RenderPulse::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restart();
}

void RenderPulse::hideEvent(QHideEvent* event)
{
    // Qt has already cleared the visible flag, so restart() stops the fade and leaves the opacity
    // at its starting value.
    QWidget::hideEvent(event);
    restart();
}

Pulsing::Pulsing(QWidget* target, const QColor& color) : QObject(target), m_target(target), m_color(color)
{
    target->installEventFilter(this);
}

// The outline belongs to the host widget, not to this object, so it is deleted here. If the host
// went first, the pointer is null and nothing happens.
Pulsing::~Pulsing() { delete m_pulse.data(); }

void Pulsing::setActive(bool active)
{
    if (active == m_active || !m_target) return;
    m_active = active;
    if (!active) {
        delete m_pulse.data();
        return;
    }
    // A child is clipped to its parent, so the outline can reach beyond the target only from the
    // target's parent.
    QWidget* host = m_target->parentWidget() ? m_target->parentWidget() : m_target.data();
    m_pulse = new RenderPulse(new PulseOutline(m_color), host);
    m_pulse->setObjectName("pulsingOutline");
    place();
    // The new pulse is still hidden, so this only stores the values; the fade starts with its show
    // event.
    m_pulse->apply({true, 0.0, 0.85, 0.9});
    m_pulse->setVisible(m_target->isVisible());
    m_pulse->raise();
}

void Pulsing::place()
{
    if (!m_pulse || !m_target) return;
    // Inside the target, the outline uses the target's own coordinates; as a sibling, it uses the
    // parent's. A target at (10, 20) sized 100 by 30 then gives (7, 17) and 106 by 36.
    const QRect bounds = m_pulse->parentWidget() == m_target ? m_target->rect() : m_target->geometry();
    m_pulse->setGeometry(bounds.adjusted(-3, -3, 3, 3));
}

bool Pulsing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && m_pulse) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize: place(); break;
        case QEvent::Show: m_pulse->show(); m_pulse->raise(); break;
        case QEvent::Hide: m_pulse->hide(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

StaticDisplayNudge::StaticDisplayNudge(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

}  // namespace selvy::ui
