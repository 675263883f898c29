/*
 * Answers bounds-checked questions about a fixed song map: lookups go through one checked
 * accessor, and bar counts are summed with barsPlus. Pad names are cut down to their spoken part
 * on request, leaving the stored pads as they were.
 */
#include "arrange/DraftSong.h"

#include "arrange/detail/Bars.h"
#include "foundation/Text.h"

#include <algorithm>

namespace selvy::arrange {

using detail::barsPlus;

namespace {

// The result is a view into the given text, so it must not outlive it; without the mark the whole
// text comes back.
std::string_view cutBefore(std::string_view text, std::string_view mark)
{
    const size_t at = text.find(mark);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

}  // namespace

DraftSong::DraftSong(std::vector<songcard::MapSection> map, BarMap barMap, double songEnd, std::vector<std::string> guidePads)
    : m_map(std::move(map)), m_barMap(std::move(barMap)), m_songEnd(songEnd), m_guidePads(std::move(guidePads))
{
}

const songcard::MapSection* DraftSong::section(int64_t mapIndex) const
{
    if (mapIndex < 0 || static_cast<uint64_t>(mapIndex) >= m_map.size()) return nullptr;
    return &m_map[static_cast<size_t>(mapIndex)];
}

std::optional<std::pair<double, double>> DraftSong::mapBeatRange(int64_t mapIndex) const
{
    const songcard::MapSection* m = section(mapIndex);
    // Written as a negated comparison so that a NaN beat also answers none.
    if (!m || !(m->endBeat > m->beat)) return std::nullopt;
    return std::pair{m->beat, m->endBeat};
}

int64_t DraftSong::mapBars() const
{
    int64_t total = 0;
    for (const songcard::MapSection& s : m_map) total = barsPlus(total, s.barCount);
    return total;
}

int64_t DraftSong::playedBars(const liveset::ArrangedSection& arranged) const
{
    if (arranged.isClickLoop()) return barsPlus(arranged.clickLoopBars, arranged.clickLoopCountInClass());
    const songcard::MapSection* m = section(arranged.mapIndex);
    if (!m) return 0;
    // A negative trim counts as 0 and so cannot lengthen the section. Trims of 3 and 6 on an 8-bar
    // section play 0 bars, not -1.
    const int64_t trims = barsPlus(std::max<int64_t>(0, arranged.trimStartBars), std::max<int64_t>(0, arranged.trimEndBars));
    return std::max<int64_t>(0, barsPlus(m->barCount, -trims));
}

std::vector<std::string> DraftSong::guidePadNames() const
{
    std::vector<std::string> names;
    names.reserve(m_guidePads.size());
    // The three cuts together end the name at whichever mark comes first, in any order: "Verse +A
    // {b}" gives "Verse".
    for (const std::string& pad : m_guidePads)
        names.push_back(Text::trimHorizontal(cutBefore(cutBefore(cutBefore(pad, "{"), " +"), ">>>")));
    return names;
}

}  // namespace selvy::arrange
