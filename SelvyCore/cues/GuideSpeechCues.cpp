/*
 * Finds vocabulary cues in a transcript's timed words. Names, alternative spellings and spoken
 * words are all reduced to the same kind of key, upper-case letters, marks and digits without
 * blanks, so that they can be compared directly. The scan tries the longest run of words first,
 * looks its key up exactly and then, under limits, within one edit; the hits are sorted by time
 * and close repeats merged.
 */
#include "cues/GuideSpeechCues.h"

#include "foundation/Text.h"
#include "cuenames/CueLanguages.h"

#include <algorithm>
#include <map>
#include <unicode/uchar.h>

namespace selvy::GuideSpeechCues {

namespace {

// The order matters: a word's index plus one is its digit, both in the table of heard spellings
// and in the number words.
const std::vector<std::string>& countWords()
{
    static const std::vector<std::string> words = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
    return words;
}

bool isCountWord(const std::string& name)
{
    const auto& words = countWords();
    return std::find(words.begin(), words.end(), name) != words.end();
}

bool isAlphanumeric(char32_t c)
{
    // Marks count as well as letters and numbers, so a combining accent stays part of the key.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool hasNumber(std::u32string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; });
}

// The names kept for matching: no "COUNTIN…", and no counts unless they are wanted.
std::vector<std::string> activeVocabulary(const std::set<std::string>& vocabulary, bool includeCounts)
{
    std::vector<std::string> active;
    for (const auto& name : vocabulary) {
        if (name.starts_with("COUNTIN")) continue;
        if (!includeCounts && isCountWord(name)) continue;
        active.push_back(name);
    }
    return active;
}

// The one cue whose key is within one edit of `key`, among keys of five or more letters;
// none when no key or more than one qualifies.
std::optional<std::string> fuzzyCue(const std::u32string& key, const std::map<std::u32string, std::string>& cueByKey)
{
    std::optional<std::string> found;
    int matches = 0;
    for (const auto& [candidate, cue] : cueByKey) {
        if (candidate.size() < 5) continue;
        const size_t longer = std::max(candidate.size(), key.size());
        const size_t shorter = std::min(candidate.size(), key.size());
        // The length difference is a lower bound on the edit distance, so this spares the full
        // computation for keys that cannot qualify.
        if (longer - shorter > 1) continue;
        if (editDistance(candidate, key) > 1) continue;
        found = cue;
        if (++matches > 1) return std::nullopt;
    }
    return found;
}

}  // namespace

std::string alphanumericKey(std::string_view text)
{
    std::u32string kept;
    for (const char32_t c : Text::codePoints(text)) {
        if (isAlphanumeric(c)) kept.push_back(c);
    }
    return Text::fromCodePoints(kept);
}

// Levenshtein distance in code points, keeping just two rows of the table. After each pass the
// swap leaves the finished row in `previous`, which is why the answer is read from there; with `a`
// empty it is the length of `b`. "BRIGE" to "BRIDGE" gives 1.
size_t editDistance(std::u32string_view a, std::u32string_view b)
{
    std::vector<size_t> previous(b.size() + 1);
    std::vector<size_t> current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::vector<SpokenCue> cues(const std::vector<SpokenToken>& words, const std::set<std::string>& vocabulary,
                            double mergeSeconds, bool includeCounts, std::string_view language)
{
    const auto active = activeVocabulary(vocabulary, includeCounts);
    if (words.empty() || active.empty()) return {};
    const std::set<std::string> activeSet(active.begin(), active.end());
    auto keyOf = [](std::string_view text) { return Text::codePoints(alphanumericKey(Text::upper(text))); };

    // Names visited later win a shared key; the set's order makes that choice repeatable.
    std::map<std::u32string, std::string> cueByKey;
    for (const auto& name : active) cueByKey[keyOf(name)] = name;

    std::map<std::string, std::string> heard = {
        {"acapella", "ACAPELLA"}, {"acapela", "ACAPELLA"}, {"exhortation", "EXHORTATION"}, {"exhortaion", "EXHORTATION"}};
    if (includeCounts) {
        // A spoken "two" is turned into "2" before its key is made, so a lone count is found
        // through these digit entries and not through the name "TWO".
        for (size_t i = 0; i < countWords().size(); ++i) heard[std::to_string(i + 1)] = countWords()[i];
    }
    const auto& spellings = GuidePack::translationTable(language);
    if (language != "en") {
        for (const auto& [english, native] : spellings) heard[Text::lower(native)] = english;
    }
    for (const auto& [text, cue] : heard) {
        // Spellings of cues outside the active vocabulary are dropped here. These entries come
        // after the names, so they win where both give the same key.
        if (activeSet.count(cue)) cueByKey[keyOf(text)] = cue;
    }

    // Number words become digits so that "chorus two" gives the key CHORUS2, the same as the name
    // "CHORUS 2".
    std::map<std::string, std::string> numberWords = {{"one", "1"}, {"two", "2"},   {"three", "3"}, {"four", "4"},
                                                      {"five", "5"}, {"six", "6"}, {"seven", "7"}};
    if (language != "en") {
        for (size_t i = 0; i < countWords().size(); ++i) {
            if (auto found = spellings.find(countWords()[i]); found != spellings.end())
                numberWords[Text::lower(found->second)] = std::to_string(i + 1);
        }
    }

    // Whether a pause parts word w from the next one.
    auto pauseAfter = [&](size_t w) {
        // A word without an end time never counts as followed by a pause. The next word is read
        // unchecked, so `w` must not be the last one.
        return words[w].end && words[w + 1].start - *words[w].end > joinPauseSeconds;
    };

    std::vector<SpokenCue> recorded;
    const size_t n = words.size();
    size_t i = 0;
    while (i < n) {
        bool matched = false;
        // Up to three words are tried, longest first, so "verse two" is taken as "VERSE 2" before
        // "VERSE" alone gets a turn. A run broken by a pause is skipped and the shorter ones are
        // still tried.
        for (size_t length = std::min<size_t>(3, n - i); length >= 1 && !matched; --length) {
            bool parted = false;
            for (size_t w = i; w + 1 < i + length; ++w) parted = parted || pauseAfter(w);
            if (parted) continue;
            std::vector<std::string> parts;
            for (size_t w = i; w < i + length; ++w) {
                const auto number = numberWords.find(alphanumericKey(Text::lower(words[w].text)));
                parts.push_back(number != numberWords.end() ? number->second : words[w].text);
            }
            const std::u32string key = keyOf(Text::join(parts, " "));
            if (key.empty()) continue;
            std::optional<std::string> cue;
            if (const auto found = cueByKey.find(key); found != cueByKey.end()) {
                cue = found->second;
            } else if (key.size() >= 5 && (length == 1 || !hasNumber(key))) {
                cue = fuzzyCue(key, cueByKey);
            }
            if (cue) {
                recorded.push_back({*cue, words[i].start});
                // The matched words are used up, so none of them can start or join another cue.
                i += length;
                matched = true;
            }
        }
        if (!matched) ++i;
    }

    std::stable_sort(recorded.begin(), recorded.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    std::vector<SpokenCue> merged;
    std::map<std::string, double> lastSeen;
    for (const auto& cue : recorded) {
        const auto seen = lastSeen.find(cue.name);
        const bool repeat = seen != lastSeen.end() && cue.seconds - seen->second < mergeSeconds;
        // The time moves on even for a dropped repeat, so the gap is measured from the last
        // hearing, not the last kept cue. With a merge time of 3 s, the same name at 0, 2 and 4 s
        // leaves just the one at 0.
        lastSeen[cue.name] = cue.seconds;
        if (!repeat) merged.push_back(cue);
    }
    return merged;
}

}  // namespace selvy::GuideSpeechCues
