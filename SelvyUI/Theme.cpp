#include "SelvyUI/Theme.h"

#include <QApplication>
#include <QLabel>

namespace selvy::ui {

bool Theme::isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor Theme::primary(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor Theme::secondary(const QPalette& palette)
{
    QColor c = primary(palette);
    c.setAlphaF(isDark(palette) ? 0.62f : 0.58f);
    return c;
}

QColor Theme::tertiary(const QPalette& palette)
{
    QColor c = primary(palette);
    c.setAlphaF(isDark(palette) ? 0.42f : 0.40f);
    return c;
}

QColor Theme::green() { return {52, 199, 89}; }
QColor Theme::orange() { return {255, 149, 0}; }
QColor Theme::red() { return {255, 59, 48}; }
QColor Theme::accent() { return {245, 166, 35}; }

QFont Theme::font(TextStyle style)
{
    QFont f = QApplication::font();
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
    const QPalette palette = QApplication::palette();
    const QColor color = ink == Ink::primary ? primary(palette) : ink == Ink::secondary ? secondary(palette) : tertiary(palette);
    return text(content, style, color, wrap);
}

QLabel* Theme::text(const QString& content, TextStyle style, const QColor& color, bool wrap)
{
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
        {QPalette::ButtonText, paper, ink},                              {QPalette::PlaceholderText, QColor(236, 236, 236, 110), QColor(28, 28, 30, 110)},
        {QPalette::ToolTipBase, QColor(50, 50, 54), QColor(255, 255, 255)}, {QPalette::ToolTipText, paper, ink},
        {QPalette::Light, QColor(80, 80, 86), QColor(255, 255, 255)},    {QPalette::Midlight, QColor(70, 70, 74), QColor(240, 240, 240)},
        {QPalette::Mid, QColor(50, 50, 54), QColor(200, 200, 200)},      {QPalette::Dark, QColor(20, 20, 22), QColor(160, 160, 160)},
        {QPalette::Shadow, QColor(0, 0, 0), QColor(100, 100, 100)},
        {QPalette::Link, QColor(100, 170, 255), QColor(0, 100, 210)},
    };
    QPalette p;
    for (const Role& entry : roles) p.setColor(entry.role, dark ? entry.darkColor : entry.lightColor);
    QColor faded = dark ? paper : ink;
    faded.setAlpha(90);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(QPalette::Disabled, role, faded);
    p.setColor(QPalette::Highlight, Theme::accent());
    p.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
    return p;
}

}  // namespace selvy::ui
