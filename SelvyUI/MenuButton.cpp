#include "SelvyUI/MenuButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace selvy::ui {

namespace {

/// The button as a screen reader sees it: its name (the accessible name, else its text), and
/// the actions that open its menu.
class MenuButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(MenuButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text kind) const override
    {
        QString out = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && out.isEmpty()) out = button()->text().remove('&');
        return out;
    }

    QAccessible::State state() const override
    {
        QAccessible::State out = QAccessibleWidget::state();
        out.hasPopup = true;
        out.pressed = button()->isDown();
        return out;
    }

    QStringList actionNames() const override
    {
        if (!button()->isEnabled()) return QAccessibleWidget::actionNames();
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if ((action == pressAction() || action == showMenuAction()) && button()->isEnabled() && button()->menu()) {
            button()->showMenu();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    MenuButton* button() const { return static_cast<MenuButton*>(widget()); }
};

/// The arrow's room right of the label: the arrow and a gap either side.
constexpr int arrowRoom = 12;

QAccessibleInterface* menuButtonFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(MenuButton::staticMetaObject.className()) && object && object->isWidgetType())
        return new MenuButtonAccessible(static_cast<MenuButton*>(object));
    return nullptr;
}

}  // namespace

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(menuButtonFactory);
        return true;
    }();
    (void)installed;
    setPopupMode(QToolButton::InstantPopup);
}

void MenuButton::setArrowShown(bool shown)
{
    if (shown == m_arrow) return;
    m_arrow = shown;
    updateGeometry();
    update();
}

QSize MenuButton::sizeHint() const
{
    QSize size = QToolButton::sizeHint();
    if (m_arrow) size.rwidth() += arrowRoom;
    return size;
}

QSize MenuButton::minimumSizeHint() const { return sizeHint(); }

void MenuButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Qt draws an open-on-click button's arrow over the corner of its label: the arrow is
    // drawn here instead, in room of its own.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    if (!m_arrow) {
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        return;
    }
    QStyleOptionToolButton frame = option;
    frame.text.clear();
    frame.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, frame);
    const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QStyleOptionToolButton label = option;
    label.rect = style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, this).adjusted(edge, edge, -edge - arrowRoom, -edge);
    // The arrow keeps to the button's edge however wide the button is made, as a drop-down's does.
    const int arrowLeft = label.rect.right() + 3;
    // Made wider than its words (pickers set in one column), a text button shows them from the
    // left, as a drop-down does, not floating in its middle.
    if (!option.text.isEmpty() && option.icon.isNull()) {
        const int words = option.fontMetrics.horizontalAdvance(option.text) + 2 * style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
        if (words < label.rect.width()) label.rect.setWidth(words);
    }
    painter.drawControl(QStyle::CE_ToolButtonLabel, label);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(arrowLeft, rect().center().y() - 3, 7, 7);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}

}  // namespace selvy::ui
