/*
 * Decides which differently spelled track names mean the same stem and which spelling the others
 * should take. Each name is reduced to a key by removing markers, splitting off a trailing number
 * and folding aliases. Names with equal keys form a group, a group without a number joins its "1"
 * group, and the best spelling in each group becomes the target of the renames. The functions at
 * the end are separate helpers for judging and tidying a spelling.
 */
#include "liveset/TrackMergeDefaults.h"

#include "foundation/Text.h"
#include "liveset/detail/NameMarkers.h"

#include <charconv>
#include <unordered_map>

namespace selvy::TrackMergeDefaults {

namespace {

struct Split {
    // Kept unfolded so that `strictlyBetter` can tell a canonical base from an alias.
    std::string lowerBase;  ///< before the alias lookup
    std::optional<int64_t> number;
};

/// Reads "+12", "-1", "007"; absent for anything else or outside 64 bits.
std::optional<int64_t> plainInteger(std::string_view text)
{
    // from_chars takes a '-' but no '+'; "+-1" must not read.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Markers go first, so that a number in front of one becomes the last word: "BGV  2 [NoShift]"
// turns into "BGV 2", then base "bgv" and number 2.
Split split(std::string_view name)
{
    std::string text = detail::removingIgnoringCase(name, "[noshift]");
    text = detail::removingIgnoringCase(text, "[no shift]");
    text = detail::removingIgnoringCase(text, "(live)");
    // Every run of spaces ends as one space.
    std::string collapsed;
    collapsed.reserve(text.size());
    for (char c : text)
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed.push_back(c);
    const std::string trimmed = Text::trimHorizontal(collapsed);

    Split result{std::string(), std::nullopt};
    std::string base = trimmed;
    // A number counts only after a space, so a name such as "808" stays a base without a number
    // and the base is never emptied.
    if (const size_t space = trimmed.rfind(' '); space != std::string::npos) {
        const std::string_view last = std::string_view(trimmed).substr(space + 1);
        if (!last.empty()) {
            if (auto number = plainInteger(last)) {
                result.number = number;
                base = Text::trimHorizontal(std::string_view(trimmed).substr(0, space));
            }
        }
    }
    result.lowerBase = Text::lower(base);
    return result;
}

/// The name as an excluded set may list it: every "[noshift]" removed ignoring case, and
/// trimmed. Other spellings of the marker and blanks inside the name stay as they are.
std::string withoutNoShiftMarker(std::string_view name) { return Text::trimHorizontal(detail::removingIgnoringCase(name, "[noshift]")); }

// Expects a lower-cased base without its number, so "BGV 2" and "Background Vocals 2" both land on
// "bgvs" with number 2.
std::string aliasKey(const std::string& lowerBase)
{
    if (lowerBase == "percussion") return "perc";
    if (lowerBase == "bgv" || lowerBase == "background vocals") return "bgvs";
    return lowerBase;
}

/// Criteria in the order they decide; true when `a` is strictly better than `b`.
bool strictlyBetter(const std::string& a, const std::string& b)
{
    const bool liveA = detail::containsIgnoringCase(a, "(live)");
    const bool liveB = detail::containsIgnoringCase(b, "(live)");
    if (liveA != liveB) return !liveA;

    const Split splitA = split(a);
    const Split splitB = split(b);
    // A numbered name wins, which settles the mixed groups `pairings` makes: "Drums 1" is
    // preferred to "Drums".
    if (splitA.number.has_value() != splitB.number.has_value()) return splitA.number.has_value();

    const bool canonicalA = aliasKey(splitA.lowerBase) == splitA.lowerBase;
    const bool canonicalB = aliasKey(splitB.lowerBase) == splitB.lowerBase;
    // "Perc" beats the longer "Percussion" here, but so would "BGVS" beat the shorter "BGV", which
    // the length test below would decide the other way.
    if (canonicalA != canonicalB) return canonicalA;

    return Text::graphemeCount(a) < Text::graphemeCount(b);
}

}  // namespace

MergeKey stem(std::string_view name)
{
    Split parts = split(name);
    return {aliasKey(parts.lowerBase), parts.number};
}

std::string groupKey(const MergeKey& key)
{
    if (!key.trailingNumber) return key.baseKey;
    // Printing the parsed number again removes differences in its spelling: "Drums 01", "Drums +1"
    // and "Drums 1" all give "drums 1".
    return key.baseKey + " " + std::to_string(*key.trailingNumber);
}

std::map<std::string, std::string> pairings(const std::vector<std::string>& names, const std::set<std::string>& excluded)
{
    // Groups keep the order their keys first appeared in, so the outcome never depends on
    // hashing; within a group names keep input order.
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::vector<std::string>> groups;
    for (const std::string& name : names) {
        const std::string key = groupKey(stem(name));
        auto [it, inserted] = groups.try_emplace(key);
        if (inserted) keys.push_back(key);
        it->second.push_back(name);
    }

    auto endsWithOne = [](const std::string& key) { return key.size() >= 2 && key.compare(key.size() - 2, 2, " 1") == 0; };
    for (const std::string& key : keys) {
        // Receiving groups always end in " 1" and are skipped as sources, so names move at most
        // once and the order of the keys cannot matter. "drums 11" does not count, as the space
        // must stand right before the last 1.
        if (endsWithOne(key)) continue;
        auto target = groups.find(key + " 1");
        if (target == groups.end()) continue;
        auto source = groups.find(key);
        target->second.insert(target->second.end(), source->second.begin(), source->second.end());
        // The key stays in `keys` after its group is gone, which is why the next loop looks each
        // group up again and skips missing ones.
        groups.erase(source);
    }

    std::map<std::string, std::string> renames;
    for (const std::string& key : keys) {
        auto group = groups.find(key);
        if (group == groups.end()) continue;

        std::vector<std::string> distinct;
        std::set<std::string> seen;
        for (const std::string& name : group->second)
            if (seen.insert(name).second) distinct.push_back(name);
        // Repeats of one identical name need no rename; a group matters only with two different
        // spellings.
        if (distinct.size() < 2) continue;

        const std::string* target = &distinct.front();
        for (const std::string& name : distinct)
            if (strictlyBetter(name, *target)) target = &name;

        // An excluded target leaves its whole group alone; no second-best spelling is tried.
        if (excluded.count(*target) || excluded.count(withoutNoShiftMarker(*target))) continue;
        for (const std::string& name : distinct)
            if (name != *target) renames[name] = *target;
    }
    return renames;
}

std::string noShiftBaseName(std::string_view name)
{
    const std::string text = detail::removingIgnoringCase(detail::removingIgnoringCase(name, "[noshift]"), "[no shift]");
    std::string halved;
    for (size_t i = 0; i < text.size(); ++i) {
        halved += text[i];
        // Halves runs of spaces in a single pass rather than collapsing them: two become one, but
        // four become two. "Pad [noshift] L" leaves two spaces behind and ends as "Pad L".
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return std::string(Text::trimBlanks(halved));
}

// A word counts as glued when the letters after its first one mix cases: "LeadVox" counts, "Lead"
// and "GTR" do not.
size_t gluedWordCount(std::string_view name)
{
    size_t count = 0;
    size_t start = 0;
    // Start may equal the size, after a trailing space or for an empty name; that gives one empty
    // piece, which adds nothing, and then the loop ends.
    while (start <= name.size()) {
        size_t end = name.find(' ', start);
        if (end == std::string_view::npos) end = name.size();
        const std::u32string piece = Text::codePoints(name.substr(start, end - start));
        bool first = true;
        bool upper = false;
        bool lower = false;
        for (char32_t c : piece) {
            // Skipped characters do not use up the first-letter allowance, so in "2Keys" the K is
            // still the ignored capital.
            if (!Text::isLetter(c)) continue;
            if (first) {
                first = false;
                continue;
            }
            upper = upper || Text::isUppercase(c);
            lower = lower || Text::isLowercase(c);
        }
        if (upper && lower) ++count;
        start = end + 1;
    }
    return count;
}

std::string cleanerSpelling(const std::string& a, const std::string& b)
{
    // On equal counts `a` stays, so the order of the arguments decides ties; "LeadVox" against
    // "Lead Vox" is 1 to 0 and gives the second.
    return gluedWordCount(b) < gluedWordCount(a) ? b : a;
}

}  // namespace selvy::TrackMergeDefaults
