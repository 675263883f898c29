#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

/// Where the chart editor colours a chart text: "[chord]" tokens, the timing markers "[>]" and
/// "[<]", and "{Section}" headers. A token runs from its opening bracket to the next closing one,
/// line breaks included, so an unclosed "[" colours up to the next "]" wherever it is; with no
/// closing bracket after it nothing is coloured from it. Offsets are UTF-16 code units, as the
/// editor's document counts them. Pure; any thread.
namespace selvy::charts {

/// One coloured range of a chart text.
struct HighlightRange {
    enum class Kind { chord, pickup, section };
    size_t start = 0;
    size_t length = 0;
    Kind kind = Kind::chord;
    bool operator==(const HighlightRange&) const = default;
};

/// Every chord and marker range in text order, then every section range in text order: a range
/// applied later wins, so text inside both takes the section's colour.
std::vector<HighlightRange> highlightRanges(std::u16string_view text);

}  // namespace selvy::charts
