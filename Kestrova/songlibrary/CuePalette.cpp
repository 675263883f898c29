/*
 * Edits the ordered groups of cues and matches numbered cues to their base name. The free
 * functions take the groups by value and hand back the result, unchanged when an id, index or cue
 * does not fit. The editor keeps a working copy, the last stored copy and the selected cue, and
 * runs its edits through one commit step that calls the store callback only on a real difference.
 * Name edits stay in the working copy until a later commit.
 */
#include "songlibrary/CuePalette.h"

#include "foundation/Text.h"
#include "common/Palette.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kestrova::cuepalette {

namespace {

constexpr int64_t kNewGroupColor = 13;
constexpr int64_t kLastColor = 69;

// The cast is needed because isspace is undefined for negative values, which bytes of non-ASCII
// text can be where char is signed.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

void sortFinder(std::vector<std::string>& names)
{
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return selvy::Text::finderLess(a, b); });
}

/// The group and position of the cue's first occurrence; none when no group holds it.
std::optional<std::pair<size_t, size_t>> firstOccurrence(const Groups& groups, std::string_view cue)
{
    // Groups are searched in order, so a cue held by several groups resolves to the earliest one,
    // and the moves below act on that copy.
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& cues = groups[g].cues;
        const auto found = std::find(cues.begin(), cues.end(), cue);
        if (found != cues.end()) return std::make_pair(g, static_cast<size_t>(found - cues.begin()));
    }
    return std::nullopt;
}

}  // namespace

// Drops a trailing number only when a blank precedes it. For "Verse 2", `digits` stops at 6 and
// `space` at 5, giving "Verse".
std::string baseName(std::string_view name)
{
    size_t end = name.size();
    size_t digits = end;
    while (digits > 0 && isDigit(name[digits - 1])) --digits;
    if (digits == end) return std::string(name);
    size_t space = digits;
    while (space > 0 && isBlank(name[space - 1])) --space;
    // Without a blank the digits belong to the name, so "Verse2" and "808" stay whole.
    if (space == digits) return std::string(name);
    return selvy::Text::trimHorizontal(name.substr(0, space));
}

std::set<std::string> groupedBaseNames(const Groups& groups)
{
    std::set<std::string> out;
    for (const auto& group : groups)
        for (const std::string& cue : group.cues) out.insert(selvy::Text::upper(baseName(cue)));
    return out;
}

// One grouped variant covers its whole family: with "Verse 1" in a group, "verse 3" is not listed
// either.
std::vector<std::string> ungroupedCues(const Groups& groups, const std::vector<std::string>& familyCues)
{
    const std::set<std::string> grouped = groupedBaseNames(groups);
    std::vector<std::string> out;
    for (const std::string& cue : familyCues)
        if (!grouped.contains(selvy::Text::upper(baseName(cue)))) out.push_back(cue);
    sortFinder(out);
    return out;
}

// The bare base name is left out, but the cue itself is not: "Verse 2" against "Verse", "Verse 1"
// and "Verse 2" yields the last two.
std::vector<std::string> variants(std::string_view cue, const std::vector<std::string>& familyCues)
{
    const std::string base = selvy::Text::upper(baseName(cue));
    std::vector<std::string> out;
    for (const std::string& family : familyCues)
        if (selvy::Text::upper(family) != base && selvy::Text::upper(baseName(family)) == base) out.push_back(family);
    sortFinder(out);
    return out;
}

Groups addGroup(Groups groups)
{
    selvy::SoundLibrary::CueGroup added;
    added.name = "New Group";
    added.color = kNewGroupColor;
    groups.push_back(std::move(added));
    return groups;
}

Groups moveGroup(Groups groups, size_t index, bool up)
{
    if (up) {
        // The lower bound keeps index - 1 from wrapping below zero for the first group.
        if (index >= 1 && index < groups.size()) std::swap(groups[index], groups[index - 1]);
    } else if (index + 1 < groups.size()) {
        std::swap(groups[index], groups[index + 1]);
    }
    return groups;
}

Groups deleteGroup(Groups groups, const selvy::Uuid& id)
{
    std::erase_if(groups, [&](const auto& group) { return group.id == id; });
    return groups;
}

Groups moveCue(Groups groups, std::string_view cue, int offset)
{
    const auto at = firstOccurrence(groups, cue);
    if (!at) return groups;
    auto& cues = groups[at->first].cues;
    // Signed arithmetic lets a step before the first cue come out as -1 and be rejected. The two
    // cues trade places, so offset 2 on the first of A, B, C gives C, B, A.
    const auto target = static_cast<int64_t>(at->second) + offset;
    if (target < 0 || target >= static_cast<int64_t>(cues.size())) return groups;
    std::swap(cues[at->second], cues[static_cast<size_t>(target)]);
    return groups;
}

// A group holds a cue at most once through this call; copies in other groups stay.
Groups addCueToGroup(Groups groups, std::string_view cue, const selvy::Uuid& target)
{
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == target; });
    if (group == groups.end()) return groups;
    if (std::find(group->cues.begin(), group->cues.end(), cue) != group->cues.end()) return groups;
    group->cues.emplace_back(cue);
    return groups;
}

Groups moveCueToGroup(Groups groups, std::string_view cue, const selvy::Uuid& target)
{
    // Moving to a group that is gone would lose the cue from its own group.
    if (std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return g.id == target; })) return groups;
    // The cue is taken out before it is appended, so moving A within its own group A, B, C gives
    // B, C, A. A cue found in no group is simply added.
    if (const auto at = firstOccurrence(groups, cue))
        groups[at->first].cues.erase(groups[at->first].cues.begin() + static_cast<std::ptrdiff_t>(at->second));
    return addCueToGroup(std::move(groups), cue, target);
}

// Limits the value without changing the stored one: -1 gives 0 and 80 gives 69.
int64_t shownColor(int64_t stored) { return std::clamp<int64_t>(stored, 0, kLastColor); }

Groups setColor(Groups groups, const selvy::Uuid& id, std::string_view hex)
{
    for (auto& group : groups)
        if (group.id == id) group.color = Palette::nearestSwatch(hex);
    return groups;
}

Groups rename(Groups groups, const selvy::Uuid& id, std::string name)
{
    for (auto& group : groups)
        if (group.id == id) group.name = name;
    return groups;
}

Groups defaults() { return selvy::SoundLibrary::defaultCueGroups(); }

// ---- The sheet's edits --------------------------------------------------------------------

Editor::Editor(Groups groups, std::function<void(const Groups&)> store)
    : m_groups(groups), m_stored(std::move(groups)), m_store(std::move(store))
{
}

// The stored copy is updated before the callback runs, so a callback that reads the editor sees
// the new state. A pending name edit goes out with whichever commit comes next.
void Editor::commit(Groups groups)
{
    m_groups = std::move(groups);
    if (m_groups == m_stored) return;
    m_stored = m_groups;
    if (m_store) m_store(m_stored);
}

// Takes outside groups as already stored, so the callback is not called; pending name edits are
// overwritten and the selection stays.
void Editor::replace(Groups groups)
{
    m_stored = groups;
    m_groups = std::move(groups);
}

void Editor::toggleSelection(const std::string& cue)
{
    if (m_selected == cue) {
        m_selected.reset();
    } else {
        m_selected = cue;
    }
}

void Editor::addGroup() { commit(cuepalette::addGroup(m_groups)); }

void Editor::moveGroup(size_t index, bool up) { commit(cuepalette::moveGroup(m_groups, index, up)); }

void Editor::deleteGroup(const selvy::Uuid& id)
{
    commit(cuepalette::deleteGroup(m_groups, id));
    // The selection is cleared even when the selected cue sits in another group.
    m_selected.reset();
}

void Editor::moveCue(const std::string& cue, int offset) { commit(cuepalette::moveCue(m_groups, cue, offset)); }

void Editor::moveCueToGroup(const std::string& cue, const selvy::Uuid& target)
{
    commit(cuepalette::moveCueToGroup(m_groups, cue, target));
}

void Editor::addCueToGroup(const std::string& cue, const selvy::Uuid& target)
{
    commit(cuepalette::addCueToGroup(m_groups, cue, target));
}

void Editor::setColor(const selvy::Uuid& id, std::string_view hex) { commit(cuepalette::setColor(m_groups, id, hex)); }

void Editor::editName(const selvy::Uuid& id, std::string name) { m_groups = rename(std::move(m_groups), id, std::move(name)); }

// A name changed and then typed back equals the stored copy, so nothing is sent.
void Editor::finishEditing() { commit(m_groups); }

// The result tells whether the reset was confirmed, not whether anything changed: it is true even
// if the groups already were the defaults.
bool Editor::resetToDefault(bool confirmed)
{
    if (!confirmed) return false;
    commit(defaults());
    m_selected.reset();
    return true;
}

}  // namespace kestrova::cuepalette
