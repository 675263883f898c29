/*
 * Reduces names to a normalised key and compares the keys, to pair stems with tracks and to give
 * equal names equal colours. `bestTrackMatch` goes from strict to loose: equal keys, then shared
 * whole words, then prefixes, and a later stage runs only when the earlier ones found nothing.
 * `colorForName` relies on a map the caller keeps, so its answers depend on the order of calls and
 * on passing the same map again.
 */
#include "importer/TrackMatching.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>

namespace selvy::MultiTracksImporter {

namespace {

std::vector<std::string> words(std::string_view key)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < key.size()) {
        const size_t blank = key.find(' ', start);
        const size_t end = blank == std::string_view::npos ? key.size() : blank;
        if (end > start) out.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// `candidate` points into the caller's list, which must outlive this entry. Key and length are
// stored so that sorting need not normalise the names again.
struct Normalized {
    const NamedCandidate* candidate;
    std::string key;
    size_t length;  ///< in user-perceived characters
};

}  // namespace

std::string normalizedTrackName(std::string_view name)
{
    // The lazy `.*?` stops at the nearest closing parenthesis, so "(L) Bass (R)" keeps its Bass.
    static const Regex parenthesised(R"(\(.*?\))");
    // The word boundaries spare digits attached to letters: "Gtr2" keeps its 2.
    static const Regex number(R"(\b\d+\b)");
    static const Regex groupOrTrack(R"(\b(group|track)\b)", Regex::Options{.caseInsensitive = true});
    static const Regex space(R"(\s+)");
    std::string text = parenthesised.replaceAll(name, "");
    text = number.replaceAll(text, "");
    text = groupOrTrack.replaceAll(text, "");
    // Runs after the removals, since they leave gaps: "Electric Gtr 2 (Lead)" has two trailing
    // blanks by now, which become one and are then trimmed.
    text = space.replaceAll(text, " ");
    const size_t first = text.find_first_not_of(' ');
    // Nothing but blanks is left of a name like "Track 12"; without this return, `substr` would
    // throw at npos.
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return Text::lower(text);
}

bool longerNormalizedName(const NamedCandidate& a, const NamedCandidate& b)
{
    return Text::graphemeCount(normalizedTrackName(a.name)) > Text::graphemeCount(normalizedTrackName(b.name));
}

std::optional<int> bestTrackMatch(std::string_view name, const std::vector<NamedCandidate>& candidates)
{
    const std::string key = normalizedTrackName(name);
    std::vector<Normalized> normalized;
    normalized.reserve(candidates.size());
    for (const NamedCandidate& candidate : candidates) {
        std::string candidateKey = normalizedTrackName(candidate.name);
        const size_t length = Text::graphemeCount(candidateKey);
        normalized.push_back({&candidate, std::move(candidateKey), length});
    }
    for (const Normalized& n : normalized) {
        if (n.key == key) return n.candidate->payload;
    }

    // Longest first lets the more specific name win: for "Electric Gtr Lead", "Electric Gtr" comes
    // before "Gtr".
    std::stable_sort(normalized.begin(), normalized.end(), [](const Normalized& a, const Normalized& b) { return a.length > b.length; });
    const std::vector<std::string> nameWords = words(key);
    auto isNameWord = [&](const std::string& word) { return std::find(nameWords.begin(), nameWords.end(), word) != nameWords.end(); };
    for (const Normalized& n : normalized) {
        const std::vector<std::string> candidateWords = words(n.key);
        // `all_of` is true for an empty list, so without the first test a candidate with an empty
        // key would match any name.
        if (!candidateWords.empty() && std::all_of(candidateWords.begin(), candidateWords.end(), isNameWord)) return n.candidate->payload;
    }

    for (const Normalized& n : normalized) {
        const std::vector<std::string> candidateWords = words(n.key);
        if (candidateWords.size() != 1) continue;
        const std::string& w = candidateWords.front();
        // The minimum keeps a short word such as "b" from matching "bass"; "perc" still finds
        // "percussion", in either direction.
        if (Text::graphemeCount(w) < 3) continue;
        for (const std::string& word : nameWords) {
            if (Text::graphemeCount(word) < 3) continue;
            if (word.starts_with(w) || w.starts_with(word)) return n.candidate->payload;
        }
    }
    return std::nullopt;
}

int colorForName(std::string_view name, std::map<std::string, int>& assigned, const std::vector<int>& freeColors)
{
    std::string key = normalizedTrackName(name);
    if (const auto found = assigned.find(key); found != assigned.end()) return found->second;
    // The map's size before the insertion picks the colour: with free colours 5 and 9 and an empty
    // map, three new names get 5, 9, 5. Entries already in the map shift the starting point.
    const int color = freeColors.empty() ? 0 : freeColors[assigned.size() % freeColors.size()];
    assigned.emplace(std::move(key), color);
    return color;
}

}  // namespace selvy::MultiTracksImporter
