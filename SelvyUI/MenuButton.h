#pragma once

#include <QToolButton>

namespace selvy::ui {

/// A tool button that opens its menu on a click, as `QToolButton::InstantPopup` does, and that
/// a screen reader can open too: on the accessibility bus it is a menu button whose press and
/// show-menu actions both open the menu (Qt's own tool button offers an action that does
/// nothing in this mode). Its drop-down arrow, when shown, sits in room of its own right of
/// the text, never over it. Main thread only.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);

    /// Whether the drop-down arrow shows (default true); a button whose label already says it
    /// opens a menu, or an icon-only one, leaves it out.
    void setArrowShown(bool shown);
    bool arrowShown() const { return m_arrow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_arrow = true;
};

}  // namespace selvy::ui
