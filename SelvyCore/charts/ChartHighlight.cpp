#include "charts/ChartHighlight.h"

namespace selvy::charts {

namespace {

/// The ranges from each `open` to the next `close`, left to right, never overlapping.
template <class Emit>
void bracketRuns(std::u16string_view text, char16_t open, char16_t close, Emit&& emit)
{
    size_t from = 0;
    while (true) {
        const size_t start = text.find(open, from);
        if (start == std::u16string_view::npos) return;
        const size_t end = text.find(close, start + 1);
        // Without a closing bracket after this one, there is none after any later one either.
        if (end == std::u16string_view::npos) return;
        emit(start, end + 1 - start);
        from = end + 1;
    }
}

}  // namespace

std::vector<HighlightRange> highlightRanges(std::u16string_view text)
{
    std::vector<HighlightRange> ranges;
    bracketRuns(text, u'[', u']', [&](size_t start, size_t length) {
        const std::u16string_view token = text.substr(start, length);
        const bool pickup = token == u"[>]" || token == u"[<]";
        ranges.push_back({start, length, pickup ? HighlightRange::Kind::pickup : HighlightRange::Kind::chord});
    });
    bracketRuns(text, u'{', u'}', [&](size_t start, size_t length) {
        ranges.push_back({start, length, HighlightRange::Kind::section});
    });
    return ranges;
}

}  // namespace selvy::charts
