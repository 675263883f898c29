#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Live's 70 clip colours and the nearest-colour rule that turns hexadecimal RGB text into a
/// palette index. Pure; safe on any thread.
namespace kestrova::Palette {

/// The 70 colours as six upper-case hex digits, entry i being Live colour index i.
const std::vector<std::string>& hexes();

/// The RGB value of colour text: trimmed of spaces and tabs, one leading "#" dropped, then
/// exactly six hex digits. Absent for anything else.
std::optional<uint32_t> parseHex(std::string_view text);

/// Red, green and blue of colour text (as `parseHex` reads it) on the 0–255 scale; absent for
/// text that is not a colour.
std::optional<std::array<double, 3>> rgbFromHex(std::string_view text);

/// The index of the palette entry nearest the colour (squared RGB distance; the lower index
/// wins a tie); 0 for text that is not a colour or an empty palette.
int64_t nearestSwatch(std::string_view hex, const std::vector<std::string>& palette = hexes());

}  // namespace kestrova::Palette
