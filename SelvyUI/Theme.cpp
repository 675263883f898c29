/*
 * Supplies the colours, fonts and palettes the widgets are drawn with, and adjusts tints until
 * they stand out from their background. Inks are the palette's window text at lower alpha, so they
 * blend with what lies beneath. Contrast is measured on opaque colours, which is why a translucent
 * tint is first laid on its background with `over`. The widget helpers write the colours they work
 * out into the widget at the time of the call, so they have to be called again after a change of
 * appearance.
 */
#include "SelvyUI/Theme.h"
#include "SelvyUI/SmallText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace selvy::ui {

// Judges by HSL lightness, the mean of the largest and smallest channel on a scale of 0 to 255: a
// window of (38, 38, 41) comes to about 39 and is dark, one of (236, 236, 236) is light.
bool Theme::isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor Theme::primary(const QPalette& palette) { return palette.color(QPalette::WindowText); }

// Fainter inks still read at 4.5:1 on the window, on lists and on the tinted cards: the steps
// between the three are kept small for that.
QColor Theme::secondary(const QPalette& palette)
{
    QColor c = primary(palette);
    c.setAlphaF(isDark(palette) ? 0.76f : 0.74f);
    return c;
}

QColor Theme::tertiary(const QPalette& palette)
{
    QColor c = primary(palette);
    c.setAlphaF(isDark(palette) ? 0.66f : 0.68f);
    return c;
}

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The lambda undoes the
// sRGB curve before the channels are weighted. Alpha is ignored.
double luminance(const QColor& c)
{
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Runs from 1 for equal luminance to 21 for black on white, whichever way round the colours are
// given. A translucent colour counts as if it were opaque, so lay it on its background first.
double contrastOf(const QColor& a, const QColor& b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace

QColor Theme::readable(const QColor& tint, const QColor& background)
{
    if (contrastOf(over(tint, background), background) >= 4.5) return tint;
    // A little over 4.5:1, so the tint still reads on a card a shade off the background.
    return readableAt(tint, background, 5.0);
}

// Keeps hue and saturation and moves only the lightness, in steps of 0.01, away from the
// background until the ratio is met. A tint that already passes comes back as given, alpha
// included; an adjusted one is opaque.
QColor Theme::readableAt(const QColor& tint, const QColor& background, double wanted)
{
    if (contrastOf(over(tint, background), background) >= wanted) return tint;
    QColor opaque = tint;
    opaque.setAlpha(255);
    // Near a luminance of 0.18 black and white contrast equally with the background, at about
    // 4.6:1. Above it darkening has more room, below it lightening has.
    const bool darken = luminance(background) > 0.18;
    float hue = 0, saturation = 0, lightness = 0, alpha = 0;
    opaque.getHslF(&hue, &saturation, &lightness, &alpha);
    // A hundred steps span the whole lightness range, so the loop ends even when the ratio is out
    // of reach; the result is then close to black or white.
    for (int step = 0; step < 100 && contrastOf(opaque, background) < wanted; ++step) {
        lightness = std::clamp(lightness + (darken ? -0.01f : 0.01f), 0.0f, 1.0f);
        opaque = QColor::fromHslF(hue, saturation, lightness);
    }
    return opaque;
}

QColor Theme::readable(const QColor& tint, const QPalette& palette) { return readable(tint, palette.color(QPalette::Window)); }

QColor Theme::divider(const QPalette& palette)
{
    QColor ink = primary(palette);
    ink.setAlphaF(0.15f);
    return ink;
}

void Theme::makeDivider(QFrame* line)
{
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    QPalette colours = line->palette();
    // A plain frame line is drawn in WindowText, so that role carries the colour. Calling this
    // twice does no harm, as `divider` sets the alpha and does not scale it.
    colours.setColor(QPalette::WindowText, divider(colours));
    line->setPalette(colours);
}

double Theme::contrast(const QColor& a, const QColor& b) { return contrastOf(a, b); }

// Plain alpha blending that takes `bottom` as opaque: black at alpha 0.15 over white gives 0.85 in
// each channel.
QColor Theme::over(const QColor& top, const QColor& bottom)
{
    const double alpha = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            static_cast<float>(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            static_cast<float>(top.blueF() * alpha + bottom.blueF() * (1 - alpha)), 1.0f);
}

// The text is checked against the fill, not against `under`, because the fill is what lies behind
// it. Green (52, 199, 89) over white fills with about (218, 245, 225), and the text is then a
// darkened green.
Theme::Pill Theme::pill(const QColor& tint, const QColor& under)
{
    QColor laid = tint;
    laid.setAlphaF(0.18f);
    const QColor fill = over(laid, under);
    return {fill, readable(tint, fill)};
}

QColor Theme::green() { return {52, 199, 89}; }
QColor Theme::orange() { return {255, 149, 0}; }
QColor Theme::red() { return {255, 59, 48}; }
QColor Theme::accent() { return {245, 166, 35}; }

QColor Theme::yellow() { return {255, 204, 0}; }

QFont Theme::font(TextStyle style)
{
    QFont f = QApplication::font();
    // The point size is -1 when the application font was set in pixels; 10 then stands in. With a
    // base of 10, caption is 8.5 and title3 is 12.
    const double base = f.pointSizeF() > 0 ? f.pointSizeF() : 10;
    switch (style) {
    case TextStyle::body: break;
    case TextStyle::callout: f.setPointSizeF(base * 0.93); break;
    case TextStyle::caption: f.setPointSizeF(base * 0.85); break;
    case TextStyle::caption2: f.setPointSizeF(base * 0.8); break;
    case TextStyle::headline: f.setBold(true); break;
    case TextStyle::subheadline: f.setPointSizeF(base * 0.9); break;
    case TextStyle::title3: f.setPointSizeF(base * 1.2); break;
    }
    return f;
}

void Theme::style(QLabel* label, TextStyle text, const QColor& color)
{
    label->setFont(font(text));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QLabel* Theme::text(const QString& content, TextStyle style, Ink ink, bool wrap)
{
    // Reads the application's palette, not that of the future parent, since the label has none
    // yet.
    const QPalette palette = QApplication::palette();
    const QColor color = ink == Ink::primary ? primary(palette) : ink == Ink::secondary ? secondary(palette) : tertiary(palette);
    return text(content, style, color, wrap);
}

QLabel* Theme::text(const QString& content, TextStyle style, const QColor& color, bool wrap)
{
    // Created without a parent, so the caller must put it in a layout or widget, or delete it.
    auto* label = new QLabel(content);
    label->setWordWrap(wrap);
    Theme::style(label, style, color);
    return label;
}

QPalette Theme::palette(bool dark)
{
    struct Role {
        QPalette::ColorRole role;
        QColor darkColor, lightColor;
    };
    const QColor ink(28, 28, 30), paper(236, 236, 236);
    const Role roles[] = {
        {QPalette::Window, QColor(38, 38, 41), QColor(236, 236, 236)},   {QPalette::WindowText, paper, ink},
        {QPalette::Base, QColor(54, 54, 58), QColor(255, 255, 255)},     {QPalette::AlternateBase, QColor(46, 46, 50), QColor(244, 244, 246)},
        {QPalette::Text, paper, ink},                                    {QPalette::Button, QColor(60, 60, 64), QColor(250, 250, 250)},
        {QPalette::ButtonText, paper, ink},                              {QPalette::PlaceholderText, QColor(236, 236, 236, 170), QColor(28, 28, 30, 170)},
        {QPalette::ToolTipBase, QColor(50, 50, 54), QColor(255, 255, 255)}, {QPalette::ToolTipText, paper, ink},
        {QPalette::Light, QColor(80, 80, 86), QColor(255, 255, 255)},    {QPalette::Midlight, QColor(70, 70, 74), QColor(240, 240, 240)},
        {QPalette::Mid, QColor(50, 50, 54), QColor(200, 200, 200)},      {QPalette::Dark, QColor(20, 20, 22), QColor(160, 160, 160)},
        {QPalette::Shadow, QColor(0, 0, 0), QColor(100, 100, 100)},
        {QPalette::Link, QColor(100, 170, 255), QColor(0, 100, 210)},
    };
    QPalette p;
    // Without a group, `setColor` fills the active, inactive and disabled groups alike, so the
    // faded inks below must come after this loop or they would be overwritten.
    for (const Role& entry : roles) p.setColor(entry.role, dark ? entry.darkColor : entry.lightColor);
    QColor faded = dark ? paper : ink;
    faded.setAlpha(90);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(QPalette::Disabled, role, faded);
    p.setColor(QPalette::Highlight, Theme::accent());
    p.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
    return p;
}

// White text reads on the light appearance's chosen segment with room to spare, as its small
// strokes show it, not only as its pen is.
QColor Theme::segmentFace(bool dark) { return dark ? accent() : QColor(160, 82, 0); }

QColor Theme::segmentText(bool dark) { return dark ? QColor(20, 20, 20) : QColor(255, 255, 255); }

void Theme::makeSegments(const std::vector<QAbstractButton*>& buttons)
{
    for (QAbstractButton* button : buttons) {
        // Each button is judged by its own palette, so one call can serve buttons of differing
        // appearance.
        const bool dark = isDark(button->palette());
        QPalette palette = button->palette();
        palette.setColor(QPalette::Highlight, segmentFace(dark));
        palette.setColor(QPalette::HighlightedText, segmentText(dark));
        button->setPalette(palette);
        button->setProperty(segmentProperty, true);
        button->setCheckable(true);
        // The sheet's selector has to name a class the button has. Whatever is not a QToolButton
        // is styled as a QPushButton, so another kind of button would match neither rule.
        const char* kind = qobject_cast<QToolButton*>(button) ? "QToolButton" : "QPushButton";
        const QColor edge = tertiary(palette);
        // Written out as rgba because `name()`, used for the other colours, drops the alpha that
        // makes this edge faint.
        const QString border = QString("rgba(%1,%2,%3,%4)").arg(edge.red()).arg(edge.green()).arg(edge.blue()).arg(edge.alpha());
        // All six texts go into one `arg` call, which fills the repeated %1 and %5 everywhere and
        // does not scan inserted text for further markers.
        button->setStyleSheet(QString("%1 { border: 1px solid %2; padding: 2px 8px; background: %3; color: %4; }"
                                      "%1:checked { background: %5; color: %6; border-color: %5; }")
                                  .arg(kind, border, palette.color(QPalette::Button).name(), palette.color(QPalette::ButtonText).name(),
                                       segmentFace(dark).name(), segmentText(dark).name()));
    }
}

}  // namespace selvy::ui
