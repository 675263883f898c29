/*
 * Draws a version capsule whose look depends on one flag. setUpdateAvailable() starts or removes
 * an endless animation, whose ticks write m_glow and request a repaint; paintEvent() uses that
 * value as the opacity of an extra orange layer.
 */
#include "SelvyUI/UpdatePill.h"

#include "SelvyUI/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace selvy::ui {

UpdatePill::UpdatePill(QString version, QString idleHelp, QWidget* parent)
    : QAbstractButton(parent), m_idleHelp(std::move(idleHelp))
{
    setObjectName("updatePill");
    setText("v" + version);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_idleHelp);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Repeated calls with the same value are harmless: a running pulse is neither restarted nor
// doubled, and m_pulse is non-null exactly while an update is flagged.
void UpdatePill::setUpdateAvailable(bool available)
{
    m_updateAvailable = available;
    setToolTip(available ? QStringLiteral("A new version is available") : m_idleHelp);
    if (available && !m_pulse) {
        m_pulse = new QVariantAnimation(this);
        m_pulse->setStartValue(0.0);
        // The glow peaks halfway, at 1200 of 2400 ms, and ends where it began, so the loop has no
        // visible jump.
        m_pulse->setKeyValueAt(0.5, 1.0);
        m_pulse->setEndValue(0.0);
        m_pulse->setDuration(2400);
        m_pulse->setEasingCurve(QEasingCurve::InOutSine);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_glow = value.toDouble();
            update();
        });
        m_pulse->start();
    } else if (!available && m_pulse) {
        delete m_pulse;
        m_pulse = nullptr;
        // Deleting the animation stops its ticks, so the glow has to be cleared here.
        m_glow = 0;
    }
    update();
}

QSize UpdatePill::sizeHint() const
{
    // Measures the font set in the constructor; the extra 10 px leave 5 on each side of the
    // centred text.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 10, metrics.height() + 2};
}

void UpdatePill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    QColor orange = Theme::orange();
    QColor fill = m_updateAvailable ? orange : Theme::secondary(palette());
    fill.setAlphaF(m_updateAvailable ? 0.10f : 0.14f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(capsule, radius, radius);
    if (m_updateAvailable) {
        QColor outline = orange;
        outline.setAlphaF(0.25f);
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(capsule, radius, radius);
        // Painter opacity multiplies the alphas below: at m_glow 0.5 the fill shows at 0.1 and the
        // line at 0.3. It is set back to 1 afterwards, or the text would fade with the pulse.
        p.setOpacity(m_glow);
        QColor glowFill = orange, glowLine = orange;
        glowFill.setAlphaF(0.2f);
        glowLine.setAlphaF(0.6f);
        p.setPen(QPen(glowLine, 1));
        p.setBrush(glowFill);
        p.drawRoundedRect(capsule, radius, radius);
        p.setOpacity(1);
    }
    p.setPen(m_updateAvailable ? orange : Theme::secondary(palette()));
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace selvy::ui
