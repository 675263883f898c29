// Restyling the chart editor after a keystroke: the whole text's highlight ranges are found
// again on every change, so a 2,000-line chart must stay well inside one frame (16 ms).
#include "charts/ChartHighlight.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::u16string longChart(int lines)
{
    std::u16string text;
    for (int line = 0; line < lines; ++line) {
        if (line % 8 == 0) text += u"{Verse " + std::u16string(1, static_cast<char16_t>(u'1' + line % 9)) + u"}\n";
        else if (line % 8 == 1) text += u"[>][G]Lanterns on the [D/F#]water, [Em7]lights along the [C]shore\n";
        else text += u"[G]Carry every [Am7]sailor home to [C]harbour ever[D]more and [Bbmaj7]on\n";
    }
    // The keystroke: an opening bracket whose chord is not closed yet, near the top.
    text.insert(40, u"[");
    return text;
}

void BM_ChartHighlightRestyle(benchmark::State& state)
{
    const std::u16string text = longChart(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(selvy::charts::highlightRanges(text));
    state.SetLabel("budget 16 ms per restyle");
}
BENCHMARK(BM_ChartHighlightRestyle)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
