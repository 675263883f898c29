/*
 * Picks the family whose cues cover the most section names of a song. Section names and cue names
 * both go through familyNameKey, so they meet in one normal form, and each family scores the
 * number of distinct keys it shares with the song. The best score then passes through the tie
 * rules: the current family, the current vendor, and last the sorted order.
 */
#include "packs/GuideFamilyChoice.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <set>

namespace selvy::GuidePack {

namespace {

using KeySet = std::set<std::string>;

// A set, so several cues with the same key count once and a family gains nothing from extra takes
// of one section.
KeySet keysOf(const std::vector<NamedFile>& files)
{
    KeySet keys;
    for (const NamedFile& file : files) {
        std::string key = familyNameKey(file.name);
        if (!key.empty()) keys.insert(std::move(key));
    }
    return keys;
}

size_t overlap(const KeySet& a, const KeySet& b)
{
    size_t shared = 0;
    // count is 0 or 1 for a set, so the sum is the size of the intersection.
    for (const std::string& key : a) shared += b.count(key);
    return shared;
}

}  // namespace

std::string familyNameKey(std::string_view name)
{
    static const Regex runsOfSpace("\\s+");
    std::string key = Text::upper(Text::trimWhitespace(name));
    // Hyphens become blanks before runs are collapsed, so "Pre - Chorus" turns into "PRE   CHORUS"
    // and then "PRE CHORUS".
    std::replace(key.begin(), key.end(), '-', ' ');
    return runsOfSpace.replaceAll(key, " ");
}

std::string familySpeaking(const GuidePackIndex& pack, const std::vector<std::string>& names, std::string_view current,
                           const std::optional<std::vector<std::string>>& candidates)
{
    KeySet sections;
    for (const std::string& name : names) {
        std::string key = familyNameKey(name);
        if (!key.empty()) sections.insert(std::move(key));
    }
    if (sections.empty()) return std::string(current);

    std::vector<std::pair<std::string, size_t>> scored;
    size_t best = 0;
    // A candidate list that is given but empty is not replaced by the pack's families; nothing is
    // scored and the current family comes back.
    for (const std::string& family : candidates ? *candidates : pack.familyNames()) {
        if (family.empty()) continue;
        // The cue lists are looked up by lower-cased family name. A family without a list scores 0
        // and stays in the running.
        const auto listed = pack.familyCueList().find(Text::lower(family));
        const size_t shared = listed == pack.familyCueList().end() ? 0 : overlap(keysOf(listed->second), sections);
        scored.emplace_back(family, shared);
        best = std::max(best, shared);
    }
    if (scored.empty() || best < 1) return std::string(current);
    // The current family is scored separately because it may not be among the candidates. If the
    // best score is 2 and it also shares 2 keys, it stays, whatever the sort order says.
    if (!current.empty() && overlap(keysOf(pack.cueList(current)), sections) == best) return std::string(current);

    std::vector<std::string> tied;
    for (const auto& [family, shared] : scored) {
        if (shared == best) tied.push_back(family);
    }
    // Both sides are composed first, so an accented name sorts the same however its accents are
    // stored.
    auto codePointLess = [](const std::string& a, const std::string& b) { return Text::nfc(a) < Text::nfc(b); };
    std::sort(tied.begin(), tied.end(), codePointLess);
    if (const size_t slash = current.find('/'); slash != std::string_view::npos) {
        // The slash stays in the prefix so that "Stock/" does not match a vendor such as
        // "Stockholm/". The list is already sorted, so the first match is also the first in order.
        const std::string vendor = std::string(current.substr(0, slash)) + "/";
        for (const std::string& family : tied) {
            if (family.starts_with(vendor)) return family;
        }
    }
    return tied.front();
}

}  // namespace selvy::GuidePack
