#pragma once

#include "SelvyUI/Motion.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QToolButton;
class QPushButton;

namespace selvy::ui {

/// A song's AbleSet colour as a dot (filled with the colour, the secondary colour for a name
/// outside the 18, a hollow tertiary ring for none) that opens a popover below itself with the
/// 18 colours and "No color". The button never changes the colour it shows: it reports the
/// pick through `onPick` (a name, or none for "No color") and shows what the caller passes to
/// `setColor`. Main thread only.
class SongColorButton : public PressButton {
    Q_OBJECT
public:
    using Pick = std::function<void(const std::optional<std::string>&)>;
    SongColorButton(std::optional<std::string> color, Pick onPick, QWidget* parent = nullptr);

    void setColor(std::optional<std::string> color);
    const std::optional<std::string>& color() const { return m_color; }
    /// True while the popover is open.
    bool picking() const;
    /// The open popover; null when closed.
    QFrame* popover() const;

    /// "AbleSet color: " + name + ". Click to change it." or "Pick an AbleSet color for this song".
    static QString helpText(const std::optional<std::string>& color);
    /// "AbleSet color, " + name or "No AbleSet color".
    static QString accessibilityText(const std::optional<std::string>& color);

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintLabel(QPainter& painter, const QRect& area) override;

private:
    void openPopover();
    void pick(const std::optional<std::string>& color);
    std::optional<std::string> m_color;
    Pick m_onPick;
    QPointer<QFrame> m_popover;
};

}  // namespace selvy::ui
