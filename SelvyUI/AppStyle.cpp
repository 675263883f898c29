#include "SelvyUI/AppStyle.h"

#include "SelvyUI/IndicatorStyle.h"

#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <algorithm>

namespace selvy::ui {

namespace {

class ButtonRoomStyle : public QProxyStyle {
public:
    ButtonRoomStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
    {
        QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (type != CT_PushButton || !button || button->text.isEmpty()) return out;
        // The text with its inset on both sides, however the base style counted it.
        const int indicator = (button->features & QStyleOptionButton::AutoDefaultButton) ? 2 * pixelMetric(PM_ButtonDefaultIndicator, option, widget) : 0;
        out.setWidth(std::max(out.width(), size.width() + 2 * AppStyle::buttonTextInset(this) + indicator));
        return out;
    }
};

}  // namespace

QStyle* AppStyle::make() { return new IndicatorStyle(new ButtonRoomStyle); }

int AppStyle::buttonTextInset(const QStyle* style)
{
    return style->pixelMetric(QStyle::PM_ButtonMargin) + style->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

}  // namespace selvy::ui
