#include "SelvyUI/AppStyle.h"

#include "SelvyUI/IndicatorStyle.h"
#include "SelvyUI/Theme.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>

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

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The base style's groove and arrows, and a thumb of our own: its thumb is a shade
        // lighter than the groove, which on a light window hardly shows where the view stands.
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarSlider;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
        const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
        if (slider.isEmpty()) return;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
        const QRectF thumb = QRectF(slider).adjusted(horizontal ? 1 : 3, horizontal ? 3 : 1, horizontal ? -1 : -3, horizontal ? -3 : -1);
        if (thumb.width() <= 0 || thumb.height() <= 0) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppStyle::scrollThumb(bar->palette, active));
        const double radius = std::min(thumb.width(), thumb.height()) / 2;
        painter->drawRoundedRect(thumb, radius, radius);
        painter->restore();
    }
};

}  // namespace

QStyle* AppStyle::make() { return new IndicatorStyle(new ButtonRoomStyle); }

QColor AppStyle::scrollGroove(const QPalette& palette)
{
    // As the base style shades it: the button colour lifted the more the darker it is, then
    // a shade darker.
    const QColor button = palette.color(QPalette::Button);
    return button.lighter(100 + std::max(1, (180 - qGray(button.rgb())) / 6)).darker(105);
}

QColor AppStyle::palestButtonFace(const QPalette& palette)
{
    // As the base style shades a button: the button colour lifted the more the darker it is,
    // its saturation eased, then a gradient whose top end is lifted a quarter again.
    QColor face = palette.color(QPalette::Button);
    face = face.lighter(100 + std::max(1, (180 - qGray(face.rgb())) / 6));
    face.setHsv(face.hue(), face.saturation() * 3 / 4, face.value());
    return face.lighter(124);
}

QColor AppStyle::scrollThumb(const QPalette& palette, bool active)
{
    // The faintest mix of the text into the groove that stands out of it at 3:1; a touch
    // stronger under the pointer or while dragged.
    const QColor groove = scrollGroove(palette);
    QColor ink = palette.color(QPalette::WindowText);
    QColor shown = ink;
    for (int alpha = 60; alpha <= 255; alpha += 5) {
        ink.setAlpha(alpha);
        shown = Theme::over(ink, groove);
        if (Theme::contrast(shown, groove) >= 3.1) break;
    }
    if (!active) return shown;
    ink.setAlpha(std::min(ink.alpha() + 40, 255));
    return Theme::over(ink, groove);
}

int AppStyle::buttonTextInset(const QStyle* style)
{
    return style->pixelMetric(QStyle::PM_ButtonMargin) + style->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

}  // namespace selvy::ui
