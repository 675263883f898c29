/*
 * Scores guide families by how many of a song's section names they have cues for, and settles
 * ties. Section names and cue names pass through the same key function into sets, so a name the
 * song repeats counts once and a score is the size of the two sets' intersection. The current
 * family is weighed against the best score before the tied ones are sorted.
 */
#include "cues/GuideFamilyChoice.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <set>

namespace selvy::GuidePack {

namespace {

// The cue lists are looked up by the lower-cased family name; a family without a list gives an
// empty set and so scores 0.
std::set<std::string> cueKeys(const GuidePackIndex& pack, const std::string& family)
{
    std::set<std::string> keys;
    const auto list = pack.familyCueList().find(Text::lower(family));
    if (list == pack.familyCueList().end()) return keys;
    for (const auto& cue : list->second) keys.insert(familyNameKey(cue.name));
    return keys;
}

size_t overlap(const std::set<std::string>& a, const std::set<std::string>& b)
{
    return static_cast<size_t>(std::count_if(a.begin(), a.end(), [&](const std::string& key) { return b.count(key) > 0; }));
}

}  // namespace

std::string familyNameKey(std::string_view name)
{
    static const Regex spaces(R"(\s+)");
    // Hyphens become blanks before the runs are collapsed, so "Pre - Chorus" and "pre-chorus" both
    // end as "PRE CHORUS".
    std::string key = Text::upper(Text::trimWhitespace(name));
    std::replace(key.begin(), key.end(), '-', ' ');
    return spaces.replaceAll(key, " ");
}

std::string familySpeaking(const GuidePackIndex& pack, const std::vector<std::string>& names, const std::string& current,
                           const std::optional<std::vector<std::string>>& candidates)
{
    std::set<std::string> sections;
    for (const auto& name : names) {
        if (auto key = familyNameKey(name); !key.empty()) sections.insert(std::move(key));
    }
    if (sections.empty()) return current;

    std::vector<std::pair<std::string, size_t>> scored;
    for (const auto& family : candidates ? *candidates : pack.familyNames()) {
        if (!family.empty()) scored.emplace_back(family, overlap(cueKeys(pack, family), sections));
    }
    size_t best = 0;
    for (const auto& [family, count] : scored) best = std::max(best, count);
    if (scored.empty() || best < 1) return current;
    if (!current.empty() && overlap(cueKeys(pack, current), sections) == best) return current;

    std::vector<std::string> tied;
    for (const auto& [family, count] : scored) {
        if (count == best) tied.push_back(family);
    }
    // Plain byte order of UTF-8 is code-point order.
    std::stable_sort(tied.begin(), tied.end());
    if (const size_t slash = current.find('/'); slash != std::string::npos) {
        // The slash stays in the prefix, so "North/" does not match a family of "Northern/". The
        // list is sorted, so the first match is also the first in name order.
        const std::string vendor = current.substr(0, slash + 1);
        for (const auto& family : tied) {
            if (family.starts_with(vendor)) return family;
        }
    }
    return tied.front();
}

}  // namespace selvy::GuidePack
