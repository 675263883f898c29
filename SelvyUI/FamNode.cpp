/*
 * Turns a flat list of "/"-joined family paths into a tree for menus. FamNode::tree() splits each
 * path into its non-empty pieces, then nodes() groups the entries by first piece and calls itself
 * on what is left, one level per call.
 */
#include "SelvyUI/FamNode.h"

#include <algorithm>

namespace selvy::ui {

namespace {

struct Entry {
    // Borrowed from the list given to tree(), which outlives the recursion.
    const std::string* path;
    std::vector<std::string> parts;  ///< what is left below the current level
};

// For "A/B", "C", "A" the result is A (path "A", child "A/B"), then C: A's place comes from the
// first entry, its path from the third.
std::vector<FamNode> nodes(std::vector<Entry> entries, const std::string& prefix)
{
    // Groups by first part, in the order each first part first came.
    std::vector<std::pair<std::string, std::vector<Entry>>> groups;
    for (Entry& entry : entries) {
        if (entry.parts.empty()) continue;
        std::string head = entry.parts.front();
        entry.parts.erase(entry.parts.begin());
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == head; });
        // insert() gives a fresh iterator, as growing the vector invalidates the old one.
        if (group == groups.end()) group = groups.insert(groups.end(), {std::move(head), {}});
        group->second.push_back(std::move(entry));
    }
    std::vector<FamNode> result;
    for (auto& [head, members] : groups) {
        FamNode node{prefix + head, head, std::nullopt, {}};
        std::vector<Entry> below;
        for (Entry& member : members) {
            if (member.parts.empty()) {
                if (!node.path) node.path = *member.path;
            } else {
                below.push_back(std::move(member));
            }
        }
        node.children = nodes(std::move(below), node.id + "/");
        result.push_back(std::move(node));
    }
    return result;
}

}  // namespace

std::vector<FamNode> FamNode::tree(const std::vector<std::string>& families)
{
    std::vector<Entry> entries;
    for (const std::string& family : families) {
        Entry entry{&family, {}};
        size_t start = 0;
        while (start <= family.size()) {
            // No further slash gives npos, which min() turns into the end, so the last piece is
            // taken and start then passes size().
            const size_t slash = std::min(family.find('/', start), family.size());
            if (slash > start) entry.parts.push_back(family.substr(start, slash - start));
            start = slash + 1;
        }
        entries.push_back(std::move(entry));
    }
    return nodes(std::move(entries), "");
}

std::string familyDisplayName(std::string_view family)
{
    if (family.empty()) return "—";
    std::string shown;
    // Going byte by byte is enough, since "/" never occurs inside a multi-byte UTF-8 character.
    for (const char c : family) {
        if (c == '/')
            shown += " ▸ ";
        else
            shown += c;
    }
    return shown;
}

}  // namespace selvy::ui
