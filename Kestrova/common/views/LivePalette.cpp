/*
 * Puts colours and drawing rules on top of the plain palette model. Text is parsed by Palette and
 * wrapped into a QColor here, and lookups by index go through the same parsing with gray as the
 * fallback. The outline rule compares luminances, and outlinePen builds on it to choose the pen.
 */
#include "common/views/LivePalette.h"

#include "common/Palette.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// QRgb holds alpha, red, green and blue from the top byte down, so the parsed value fits in below
// the alpha.
QColor colorOfValue(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb) | 0xFF000000u); }

}  // namespace

const std::vector<std::string>& AbletonPalette::hexes() { return Palette::hexes(); }

std::optional<QColor> AbletonPalette::colorFromHex(std::string_view text)
{
    const std::optional<uint32_t> value = Palette::parseHex(text);
    if (!value) return std::nullopt;
    return colorOfValue(*value);
}

QColor AbletonPalette::standardGray() { return {142, 142, 147}; }

QColor AbletonPalette::color(int64_t index)
{
    if (index < 0) return standardGray();
    const auto& table = hexes();
    // Negative indices have returned already, so only the upper end needs a bound: 75 becomes 69.
    const auto clamped = static_cast<size_t>(std::min<int64_t>(index, static_cast<int64_t>(table.size()) - 1));
    return colorFromHex(table[clamped]).value_or(standardGray());
}

std::string abletonNoteName(int64_t note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    int64_t pitchClass = note % 12;
    // The remainder takes the sign of the note: -1 % 12 is -1, which becomes 11, "B".
    if (pitchClass < 0) pitchClass += 12;
    return std::string(names[pitchClass]) + std::to_string(note / 12 - 2);
}

QColor AbletonSwatchPicker::swatchColor(int64_t index)
{
    const auto& table = AbletonPalette::hexes();
    const auto clamped = static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(table.size()) - 1));
    return AbletonPalette::colorFromHex(table[clamped]).value_or(AbletonPalette::standardGray());
}

int64_t AbletonSwatchPicker::nearestSwatch(std::string_view hex) { return Palette::nearestSwatch(hex); }

namespace {

double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB transfer curve, since luminance is a weighted sum of linear light; channels
    // run from 0 to 1.
    const auto linear = [](double channel) { return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

bool AbletonSwatchPicker::needsOutline(const QColor& swatch, const QColor& background)
{
    // The added 0.05 also keeps the divisor above zero for black. White on black gives 1.05 / 0.05
    // = 21, equal colours give 1.
    const double a = relativeLuminance(swatch) + 0.05;
    const double b = relativeLuminance(background) + 0.05;
    return std::max(a, b) / std::min(a, b) < 1.5;
}

QPen AbletonSwatchPicker::outlinePen(const QColor& swatch, const QColor& background, const QColor& ink, const QPen& otherwise)
{
    if (!needsOutline(swatch, background)) return otherwise;
    QColor line = ink;
    line.setAlphaF(0.55f);
    QPen pen(line, 1);
    // A cosmetic pen keeps its width when the painter is scaled.
    pen.setCosmetic(true);
    return pen;
}

}  // namespace kestrova
