#include "charts/detail/ChordPlacement.h"

#include <algorithm>
#include <numeric>

namespace selvy::charts::detail {

std::string placeChords(const std::vector<std::string>& characters, const std::vector<std::pair<size_t, std::string>>& chords,
                        SeparatorTest isSeparator)
{
    const size_t count = characters.size();
    // Where a word begins, seen from each character: one pass each way, so that a chord costs
    // the same however long the word or the gap it stands over.
    std::vector<size_t> landing(count);
    size_t wordStart = 0;
    for (size_t at = 0; at < count; ++at) {
        if (isSeparator(characters[at])) continue;
        if (at == 0 || isSeparator(characters[at - 1])) wordStart = at;
        landing[at] = wordStart;
    }
    size_t nextWord = count;
    for (size_t at = count; at-- > 0;) {
        if (isSeparator(characters[at])) landing[at] = nextWord;
        else nextWord = at;
    }
    const auto landingOf = [&](size_t column) { return column == 0 ? 0 : column >= count ? count : landing[column]; };

    // Chords of one place stand in column order, and of one column the later first: the order
    // they would take if each were put in front of those already there, rightmost first.
    std::vector<size_t> order(chords.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const size_t at = landingOf(chords[a].first);
        const size_t bt = landingOf(chords[b].first);
        if (at != bt) return at < bt;
        if (chords[a].first != chords[b].first) return chords[a].first < chords[b].first;
        return a > b;
    });

    size_t length = 0;
    for (const std::string& character : characters) length += character.size();
    for (const auto& [column, chord] : chords) length += chord.size() + 2;
    std::string merged;
    merged.reserve(length);
    size_t next = 0;
    for (size_t at = 0; at <= count; ++at) {
        for (; next < order.size() && landingOf(chords[order[next]].first) == at; ++next) merged.append("[").append(chords[order[next]].second).append("]");
        if (at < count) merged += characters[at];
    }
    return merged;
}

}  // namespace selvy::charts::detail
