/*
 * Compares cue names as lists of upper-cased words, so spacing and letter case do not matter.
 */
#include "cuenames/CueNameMatching.h"

#include "foundation/Text.h"

#include <algorithm>
#include <vector>

namespace selvy::cuenames {

namespace {

std::vector<std::u32string> upperWords(std::string_view name)
{
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t c : Text::codePoints(Text::upper(name))) {
        if (Text::isHorizontalSpace(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has unspecified content, so it is cleared before the next word.
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

bool cueNamesMatch(std::string_view a, std::string_view b)
{
    const std::vector<std::u32string> wordsA = upperWords(a);
    const std::vector<std::u32string> wordsB = upperWords(b);
    // Without this test an empty name would compare zero words and match everything.
    if (wordsA.empty() || wordsB.empty()) return false;
    // Whole words are compared, so "Verse 1" does not match "Verse 10".
    const size_t count = std::min(wordsA.size(), wordsB.size());
    return std::equal(wordsA.begin(), wordsA.begin() + static_cast<std::ptrdiff_t>(count), wordsB.begin());
}

}  // namespace selvy::cuenames
