#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// A PDF font's character map (its ToUnicode stream): which text each character code of the
/// font stands for. Read by patterns over the bfchar and bfrange sections only. Any thread.
namespace selvy::charts {

using CharacterMap = std::map<uint32_t, std::string>;

/// The code-to-text map of the stream's bytes. Ranges map at most 5000 codes each and the
/// whole map at most `Limits::maxChartCharacterMapCodes`; malformed entries are skipped.
CharacterMap parseToUnicode(std::string_view bytes);
/// The texts strictly between each begin keyword and the next end keyword after it.
std::vector<std::string_view> cmapSections(std::string_view text, std::string_view begin, std::string_view end);
/// UTF-16 code units written as hex digits, four per unit, as UTF-8 text ('00E900E8' is 'éè').
std::string hexToText(std::string_view hex);

}  // namespace selvy::charts
