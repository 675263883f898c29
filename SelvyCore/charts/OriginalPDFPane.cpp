/*
 * Turns the caret's line into a phrase and a count of earlier lines with the same phrase, then
 * uses that count to pick among the PDF's matches. `target` runs `searchable` on the caret's line
 * and on the lines above it, so both sides are normalised alike. `follow` drops a repeated target
 * before `pageFor` runs the search.
 */
#include "charts/OriginalPDFPane.h"

#include "charts/ChartPdf.h"
#include "charts/ChartText.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>
#include <vector>

namespace selvy::OriginalPDFPane {

std::optional<std::string> searchable(std::string_view line)
{
    const std::string trimmed = Text::trimHorizontal(line);
    // "{}" is too short for this branch and ends up absent for want of letters, while "{ }" gives
    // a present but empty phrase.
    if (trimmed.size() > 2 && trimmed.front() == '{' && trimmed.back() == '}')
        return Text::trimHorizontal(std::string_view(trimmed).substr(1, trimmed.size() - 2));

    static const Regex chordToken("\\[[^\\]]*\\]");
    static const Regex blankRun(" {2,}");
    std::string words = chordToken.replaceAll(trimmed, "");
    // Done before blanks are collapsed, so that "A - men" becomes "A men".
    std::replace(words.begin(), words.end(), '-', ' ');
    words = Text::trimHorizontal(blankRun.replaceAll(words, " "));
    const std::u32string points = Text::codePoints(words);
    const auto letters = std::count_if(points.begin(), points.end(), [](char32_t c) { return Text::isLetter(c); });
    if (letters <= 2) return std::nullopt;
    return words;
}

std::optional<Target> target(std::string_view text, int64_t caretLine)
{
    const std::vector<std::string_view> lines = charts::splitAtLineFeeds(text);
    if (caretLine < 0 || static_cast<uint64_t>(caretLine) >= lines.size()) return std::nullopt;
    const size_t index = static_cast<size_t>(caretLine);
    std::optional<std::string> phrase = searchable(lines[index]);
    if (!phrase) return std::nullopt;
    size_t occ = 0;
    for (size_t i = 0; i < index; ++i)
        if (searchable(lines[i]) == phrase) ++occ;
    return Target{std::move(*phrase), occ};
}

std::string searchKey(size_t occurrence, std::string_view query)
{
    return std::to_string(occurrence) + "|" + Text::trimHorizontal(query);
}

std::optional<size_t> pageFor(const charts::ChartPdf& pdf, std::string_view query, size_t occurrence)
{
    const std::string trimmed = Text::trimHorizontal(query);
    std::vector<std::string> words;
    for (std::string_view word : charts::splitAtBlanks(trimmed))
        if (!word.empty()) words.emplace_back(word);
    // A line the PDF splits or hyphenates differently still lands near its place: the words at
    // the end are dropped one by one until the rest is found.
    std::vector<std::string> phrases;
    phrases.reserve(words.size());
    // Stopping at one word keeps the empty phrase out; a blank query leaves the list empty.
    for (size_t k = words.size(); k >= 1; --k)
        phrases.push_back(Text::join(std::vector<std::string>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(k)), " "));
    const std::vector<size_t> pages = pdf.findFirstText(phrases);
    if (pages.empty()) return std::nullopt;
    // The chart may repeat a phrase more often than the PDF does: occurrence 5 with three matches
    // takes index 2.
    return pages[std::min(occurrence, pages.size() - 1)];
}

std::optional<size_t> Coordinator::follow(const charts::ChartPdf& pdf, std::string_view query, size_t occurrence)
{
    const std::string trimmed = Text::trimHorizontal(query);
    if (trimmed.empty()) return std::nullopt;
    std::string key = searchKey(occurrence, trimmed);
    if (key == last) return std::nullopt;
    // Stored before the search, so a phrase that was not found is not searched again on each
    // update.
    last = std::move(key);
    return pageFor(pdf, trimmed, occurrence);
}

}  // namespace selvy::OriginalPDFPane
