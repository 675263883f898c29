#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QSequentialAnimationGroup;

namespace selvy::ui {

/// Fades its content in and out without end: `from` → `to` over `duration` seconds and back,
/// ease-in-ease-out, for as long as it is active and shown in a window. The animation runs on
/// an opacity effect, so the content is never rebuilt per frame. Re-applying the same values
/// leaves a running pulse alone; changing any of them restarts the cycle at `from`. A pulse
/// that is not shown rests at `from`. Clicks pass through to what lies beneath. Main thread only.
class RenderPulse : public QWidget {
    Q_OBJECT
public:
    /// The four values of a pulse.
    struct Spec {
        bool active = false;
        double from = 0;
        double to = 1;
        double duration = 1;
        bool operator==(const Spec&) const = default;
    };

    /// Takes ownership of `content`, which fills the pulse.
    explicit RenderPulse(QWidget* content, QWidget* parent = nullptr);

    /// Applies new values; see the class comment for when the cycle restarts.
    void apply(const Spec& spec);
    /// With reduce-motion on, for every pulse of the process, an active pulse holds still at
    /// `to` (shown, never fading), so it reads the same whenever it is looked at.
    static void setReduceMotion(bool still);
    static bool reduceMotion();
    const Spec& spec() const { return m_spec; }
    /// True while the fade runs.
    bool isPulsing() const;
    /// The content's opacity now.
    double opacity() const;
    QWidget* content() const { return m_content; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restart();
    QWidget* m_content;
    QGraphicsOpacityEffect* m_effect;
    QSequentialAnimationGroup* m_animation;
    Spec m_spec{};
};

/// A pulsing outline around a widget: a rounded rectangle (radius 8, line 1.5) in `color`,
/// reaching 3 points beyond the widget on every side, fading between 0 and 0.85 opacity, 0.9 s
/// each way. Inactive, it draws nothing. The outline follows the widget as it moves and
/// resizes; it lives in the widget's parent (or the widget itself when it has none).
class Pulsing : public QObject {
    Q_OBJECT
public:
    Pulsing(QWidget* target, const QColor& color);
    ~Pulsing() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }
    /// The outline's pulse; null while inactive.
    RenderPulse* outline() const { return m_active ? m_pulse.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QWidget> m_target;
    QColor m_color;
    bool m_active = false;
    QPointer<RenderPulse> m_pulse;
};

/// A nearly invisible pulsing dot that keeps one animation running in a window where a system
/// needs it to refresh a static display. No system this build runs on does, so it is empty:
/// no size, nothing drawn.
class StaticDisplayNudge : public QWidget {
    Q_OBJECT
public:
    explicit StaticDisplayNudge(QWidget* parent = nullptr);
    /// Whether this system needs the nudge (never here).
    static bool needed() { return false; }
    QSize sizeHint() const override { return {0, 0}; }
};

}  // namespace selvy::ui
