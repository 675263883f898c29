/*
 * Turns palette indexes and hex texts into QColors or channel values, and note numbers into names.
 * The table and the parsing come from Palette; this code adds the Qt colours, the index limits and
 * the gray used when an entry cannot be parsed.
 */
#include "app/LivePalette.h"

#include "model/Palette.h"

#include <algorithm>

namespace kestrova {

namespace {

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

// A negative index means gray, while one past the end takes the table's last colour.
QColor AbletonPalette::color(int64_t index)
{
    if (index < 0) return standardGray();
    const auto& table = hexes();
    const auto clamped = static_cast<size_t>(std::min<int64_t>(index, static_cast<int64_t>(table.size()) - 1));
    return colorFromHex(table[clamped]).value_or(standardGray());
}

// Octaves count from -2, so note 60 gives 60 / 12 - 2 = 3 and is named "C3"; 61 is "C#3".
std::string abletonNoteName(int64_t note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    int64_t pitchClass = note % 12;
    if (pitchClass < 0) pitchClass += 12;
    return std::string(names[pitchClass]) + std::to_string(note / 12 - 2);
}

// Channels stay on the 0 to 255 scale: FF8000 gives 255, 128, 0.
std::optional<std::array<double, 3>> AbletonSwatchPicker::rgbFromHex(std::string_view text)
{
    const std::optional<uint32_t> value = Palette::parseHex(text);
    if (!value) return std::nullopt;
    return std::array<double, 3>{static_cast<double>((*value >> 16) & 0xFF), static_cast<double>((*value >> 8) & 0xFF),
                                 static_cast<double>(*value & 0xFF)};
}

// Here a negative index takes the first swatch, not gray as in AbletonPalette::color.
QColor AbletonSwatchPicker::swatchColor(int64_t index)
{
    const auto& table = AbletonPalette::hexes();
    const auto clamped = static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(table.size()) - 1));
    return AbletonPalette::colorFromHex(table[clamped]).value_or(AbletonPalette::standardGray());
}

int64_t AbletonSwatchPicker::nearestSwatch(std::string_view hex) { return Palette::nearestSwatch(hex); }

}  // namespace kestrova
