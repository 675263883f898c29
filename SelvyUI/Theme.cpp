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

QPalette Theme::palette(bool dark)
{
    QPalette p;
    if (dark) {
        p.setColor(QPalette::Window, QColor(38, 38, 41));
        p.setColor(QPalette::WindowText, QColor(236, 236, 236));
        p.setColor(QPalette::Base, QColor(54, 54, 58));
        p.setColor(QPalette::AlternateBase, QColor(46, 46, 50));
        p.setColor(QPalette::Text, QColor(236, 236, 236));
        p.setColor(QPalette::Button, QColor(60, 60, 64));
        p.setColor(QPalette::ButtonText, QColor(236, 236, 236));
        p.setColor(QPalette::PlaceholderText, QColor(236, 236, 236, 110));
        p.setColor(QPalette::ToolTipBase, QColor(50, 50, 54));
        p.setColor(QPalette::ToolTipText, QColor(236, 236, 236));
        p.setColor(QPalette::Light, QColor(80, 80, 86));
        p.setColor(QPalette::Midlight, QColor(70, 70, 74));
        p.setColor(QPalette::Mid, QColor(50, 50, 54));
        p.setColor(QPalette::Dark, QColor(20, 20, 22));
        p.setColor(QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(236, 236, 236, 90));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(236, 236, 236, 90));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(236, 236, 236, 90));
    } else {
        p.setColor(QPalette::Window, QColor(236, 236, 236));
        p.setColor(QPalette::WindowText, QColor(28, 28, 30));
        p.setColor(QPalette::Base, QColor(255, 255, 255));
        p.setColor(QPalette::AlternateBase, QColor(244, 244, 246));
        p.setColor(QPalette::Text, QColor(28, 28, 30));
        p.setColor(QPalette::Button, QColor(250, 250, 250));
        p.setColor(QPalette::ButtonText, QColor(28, 28, 30));
        p.setColor(QPalette::PlaceholderText, QColor(28, 28, 30, 110));
        p.setColor(QPalette::ToolTipBase, QColor(255, 255, 255));
        p.setColor(QPalette::ToolTipText, QColor(28, 28, 30));
        p.setColor(QPalette::Light, QColor(255, 255, 255));
        p.setColor(QPalette::Midlight, QColor(240, 240, 240));
        p.setColor(QPalette::Mid, QColor(200, 200, 200));
        p.setColor(QPalette::Dark, QColor(160, 160, 160));
        p.setColor(QPalette::Shadow, QColor(100, 100, 100));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(28, 28, 30, 90));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(28, 28, 30, 90));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(28, 28, 30, 90));
    }
    p.setColor(QPalette::Highlight, Theme::accent());
    p.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
    return p;
}

}  // namespace selvy::ui
