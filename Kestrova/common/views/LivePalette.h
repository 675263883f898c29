#pragma once

#include <QColor>
#include <QPen>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Live's 70-colour palette as colours for the views, and MIDI note names. The table itself is
/// the model's (`Palette::hexes`). Pure; safe on any thread.
namespace kestrova::AbletonPalette {

/// The 70 entries, six upper-case hex digits each, index order.
const std::vector<std::string>& hexes();
/// The colour of hex text: spaces and tabs trimmed (not line breaks), one "#" dropped, then
/// exactly six hex digits; absent for anything else.
std::optional<QColor> colorFromHex(std::string_view text);
/// The platform's standard gray, the fallback of every colour lookup.
QColor standardGray();
/// Gray for a negative index; indices above 69 give entry 69.
QColor color(int64_t index);

}  // namespace kestrova::AbletonPalette

namespace kestrova {

/// "C3" for 60, "C-2" for 0, "B-2" for -1: sharps only, octave = n / 12 truncated − 2.
std::string abletonNoteName(int64_t note);

}  // namespace kestrova

/// The statics of the swatch picker the editors also call. Pure.
namespace kestrova::AbletonSwatchPicker {

/// The colour of the entry, the index clamped into 0 … 69 (so −5 gives entry 0).
QColor swatchColor(int64_t index);
/// The nearest entry by squared RGB distance, the lower index on a tie; 0 for unparsable text.
int64_t nearestSwatch(std::string_view hex);
/// Whether a swatch fades into the background it is drawn on: their contrast (the ratio of
/// the lighter relative luminance to the darker, each plus 0.05) is under 1.5. White and the
/// pale yellows on a light window, the darkest grays and blues on a dark one.
bool needsOutline(const QColor& swatch, const QColor& background);
/// The pen a swatch is drawn with on that background: a thin line in `ink` when it needs an
/// outline, `otherwise` when it does not.
QPen outlinePen(const QColor& swatch, const QColor& background, const QColor& ink, const QPen& otherwise = QPen(Qt::NoPen));

}  // namespace kestrova::AbletonSwatchPicker
