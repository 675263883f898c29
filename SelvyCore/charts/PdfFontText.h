#pragma once

#include "charts/CharacterMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What a simple PDF font without a character map still tells about its text: which character
/// each code stands for by the font's encoding, and, for the fourteen standard fonts a PDF may
/// name without widths of its own, how wide each character is. Pure functions; any thread.
namespace selvy::charts {

/// The text of every code of a simple font by its encoding: the base encoding named
/// ("WinAnsiEncoding", "MacRomanEncoding", "StandardEncoding"; any other name gives no base)
/// with the differences (code → glyph name) laid over it. A glyph name this reader does not
/// know leaves its code without text.
CharacterMap encodingMap(std::string_view baseEncoding, const std::vector<std::pair<uint32_t, std::string>>& differences);

/// The text a glyph name stands for: the Latin letters, digits, signs and accented letters
/// text fonts name their glyphs by, "uniXXXX" and "uXXXX"; absent for any other name.
std::optional<std::string> glyphNameText(std::string_view name);

/// The widths, in thousandths of the size, of one of the standard fonts.
class StandardFontMetrics {
public:
    /// The metrics of the font a /BaseFont names (a subset prefix "ABCDEF+" ignored): the
    /// Courier, Helvetica and Times faces in every weight and slant, and the names that stand
    /// for them (Arial for Helvetica, Times New Roman for Times, Courier New for Courier).
    /// Absent for any other font.
    static std::optional<StandardFontMetrics> named(std::string_view baseFont);

    /// The advance of the text: the sum of its characters' widths; a character the font's
    /// metrics do not list counts as its base letter when it is an accented Latin letter, else
    /// as the face's typical width.
    double widthOf(std::string_view text) const;

private:
    enum class Face { courier, helvetica, helveticaBold, timesRoman, timesBold, timesItalic, timesBoldItalic };
    explicit StandardFontMetrics(Face face) : m_face(face) {}
    double widthOfCharacter(char32_t c) const;
    Face m_face;
};

}  // namespace selvy::charts
