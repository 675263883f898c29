#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QEasingCurve>

class QVariantAnimation;

namespace selvy::ui {

/// The shared timings, so that views move alike.
namespace Motion {

/// An animation's curve and length.
struct Animation {
    QEasingCurve::Type curve = QEasingCurve::OutCubic;
    int milliseconds = 0;
    bool operator==(const Animation&) const = default;
};

/// Ease-out, 0.2 s: something appearing (a card turning done).
const Animation& enter();
/// Ease-out, 0.16 s: something going away.
const Animation& exit();
/// Ease-in-out, 0.22 s: something moving.
const Animation& move();
/// The scale of a pressed control.
inline constexpr double pressScale = 0.97;
/// The press animation's length: 0.08 s into the pressed state, 0.16 s back out.
int pressMilliseconds(bool pressed);

}  // namespace Motion

/// A button that draws only its label and presses it in: the label shrinks to
/// `Motion::pressScale` about its centre while the button is down (0.08 s in, 0.16 s out, both
/// ease-out), and keeps its size when reduce-motion is on. Subclasses draw the label in
/// `paintLabel`; the default draws the button's icon and text. Main thread only.
class PressButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PressButton(QWidget* parent = nullptr);

    /// The label's current scale (1.0 at rest).
    double scale() const { return m_scale; }
    /// The scale the label is heading for in the current state.
    double targetScale() const;
    /// With reduce-motion on a pressed label keeps its size.
    void setReduceMotion(bool still);
    bool reduceMotion() const { return m_still; }
    /// The running press animation's length in milliseconds; 0 when none runs.
    int animationMilliseconds() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Draws the label into `area` (the painter is already scaled about its centre).
    virtual void paintLabel(QPainter& painter, const QRect& area);

private:
    void animateTo(double scale, int milliseconds);
    double m_scale = 1.0;
    bool m_still = false;
    QVariantAnimation* m_animation;
};

/// The two ways an open set can be carried live, each with its tint.
enum class LiveRoute { ableSet, extensions };
/// AbleSet blue (0.25, 0.56, 1.0) or Extensions green (0.18, 0.78, 0.45), opaque sRGB.
QColor color(LiveRoute route);

}  // namespace selvy::ui
