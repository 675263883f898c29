/*
 * Gives tracks and their clips a colour worked out from the track's name. The name is normalised,
 * then tried against the instrument keywords in ever looser steps; if none fits, it takes the next
 * fallback colour, remembered in the caller's `ColorMemory` under the normalised name. Passing the
 * same memory to later calls keeps those colours consistent. The patterns and the length-ordered
 * keyword table are built on first use and then reused.
 */
#include "merger/ALSMergerColors.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <set>

namespace selvy::ALSMerger {

namespace {

struct NamePatterns {
    // The match is lazy, so in "Bass (DI) Lead (wet)" each bracket goes separately and "Lead"
    // survives.
    Regex parenthesised{R"(\(.*?\))"};
    // Only free-standing numbers match: "808" goes, but the 2 in "Gtr2" stays.
    Regex number{R"(\b\d+\b)"};
    Regex groupOrTrack{R"((?i)\b(group|track)\b)"};
    Regex blanks{R"(\s+)"};
};

const NamePatterns& namePatterns()
{
    static const NamePatterns patterns;
    return patterns;
}

// The results are views into `text`, which must outlive them.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    size_t start = 0;
    // Runs of blanks give empty pieces, which are skipped. The last word ends at the text's size,
    // and the step past it ends the loop.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

/// The table ordered by keyword length, longest first, table order kept among equals.
const std::vector<std::pair<std::string_view, std::string_view>>& byLength()
{
    static const auto ordered = [] {
        std::vector<std::pair<std::string_view, std::string_view>> rows(instrumentColors.begin(), instrumentColors.end());
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return rows;
    }();
    return ordered;
}

// Counts code points rather than bytes, so an accented letter counts once towards the minimum
// lengths.
size_t characters(std::string_view text) { return Text::codePoints(text).size(); }

}  // namespace

std::string normalizedTrackName(const std::optional<std::string>& name)
{
    const NamePatterns& patterns = namePatterns();
    std::string text = name.value_or("");
    // Each removal leaves a blank so that the words around it don't run together; the blanks are
    // merged afterwards. "Track 3 Lead (wet) Vox" ends up as "lead vox".
    text = patterns.parenthesised.replaceAll(text, " ");
    text = patterns.number.replaceAll(text, " ");
    text = patterns.groupOrTrack.replaceAll(text, " ");
    text = patterns.blanks.replaceAll(text, " ");
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(' ');
    return Text::lower(std::string_view(text).substr(first, last - first + 1));
}

std::optional<std::string> keywordColor(const std::optional<std::string>& name)
{
    const std::string normalized = normalizedTrackName(name);
    const std::vector<std::string_view> nameWords = words(normalized);
    if (nameWords.empty()) return std::nullopt;
    // An exact match comes first, so a looser rule can't override it.
    for (const auto& [keyword, color] : instrumentColors)
        if (keyword == normalized) return std::string(color);

    const std::set<std::string_view> wordSet(nameWords.begin(), nameWords.end());
    // A keyword of several words needs all of them in the name, in whatever order and with other
    // words between. Longer keywords are tried first, so the more specific one wins.
    for (const auto& [keyword, color] : byLength()) {
        const std::vector<std::string_view> keywordWords = words(keyword);
        if (keywordWords.size() < 2) continue;
        if (std::all_of(keywordWords.begin(), keywordWords.end(), [&](std::string_view w) { return wordSet.count(w) > 0; }))
            return std::string(color);
    }
    // Single words match when either begins the other, so a keyword "guitar" would fit both
    // "guitars" and "guit". The minimum of three characters keeps short fragments from matching.
    for (const auto& [keyword, color] : byLength()) {
        if (keyword.find(' ') != std::string_view::npos || characters(keyword) < 3) continue;
        for (std::string_view word : nameWords)
            if (characters(word) >= 3 && (word.starts_with(keyword) || keyword.starts_with(word))) return std::string(color);
    }
    return std::nullopt;
}

void setColor(pugi::xml_node element, std::string_view color)
{
    while (pugi::xml_node old = element.child("ColorIndex")) element.remove_child(old);
    pugi::xml_node target = element.child("Color");
    if (!target) target = element.append_child("Color");
    XMLElement::setAttributeValue(target, "Value", color);
}

void colorTracksByName(const std::vector<pugi::xml_node>& tracks, ColorMemory& memory)
{
    for (pugi::xml_node track : tracks) {
        if (std::string_view(track.name()) == "GroupTrack") continue;
        const std::optional<std::string> name = effectiveName(track);
        std::string color;
        if (std::optional<std::string> instrument = keywordColor(name)) {
            color = std::move(*instrument);
        } else {
            // "Choir 1" and "Choir 2" share a key and so a colour, as do all tracks whose names
            // normalise to nothing.
            const std::string key = normalizedTrackName(name);
            const auto known = memory.assigned.find(key);
            if (known != memory.assigned.end()) {
                color = known->second;
            } else {
                // The counter moves on only for a new name and wraps round when the fallback
                // colours run out.
                color = std::string(fallbackColors[memory.next % fallbackColors.size()]);
                ++memory.next;
                memory.assigned.emplace(key, color);
            }
        }
        setColor(track, color);
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip")) setColor(clip, color);
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "MidiClip")) setColor(clip, color);
    }
}

}  // namespace selvy::ALSMerger
