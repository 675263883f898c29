/*
 * Compares two XML trees in step, using an explicit stack of node pairs, so deep nesting grows the
 * heap and not the call stack. One `IdPairing` serves the whole walk, so Ids met in one branch
 * constrain those in every other. The first mismatch ends the walk with false; an emptied stack
 * means true.
 */
#include "liveset/SameUpToIds.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace selvy::liveset {

namespace {

// Only plain text nodes qualify, so a CDATA section of spaces is still compared.
bool isBlankText(pugi::xml_node node)
{
    if (node.type() != pugi::node_pcdata) return false;
    for (const char* c = node.value(); *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    return true;
}

pugi::xml_node nextCompared(pugi::xml_node node)
{
    while (node && (isBlankText(node) || node.type() == pugi::node_comment)) node = node.next_sibling();
    return node;
}

/// A one-to-one pairing of the Ids of two trees, built as they are walked.
class IdPairing {
public:
    bool pair(std::string_view a, std::string_view b)
    {
        // `try_emplace` keeps an existing entry, so a repeated Id is checked against its first
        // partner. After ("5", "9"), the pair ("5", "8") fails in the forward map and ("6", "9")
        // in the backward one; a single map would miss one of these.
        const auto [forward, addedForward] = m_forward.try_emplace(std::string(a), b);
        const auto [backward, addedBackward] = m_backward.try_emplace(std::string(b), a);
        return forward->second == b && backward->second == a;
    }

private:
    std::unordered_map<std::string, std::string> m_forward, m_backward;
};

}  // namespace

bool sameUpToIds(pugi::xml_node a, pugi::xml_node b)
{
    IdPairing ids;
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> pending{{a, b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x.type() != y.type() || std::string_view(x.name()) != y.name() || std::string_view(x.value()) != y.value()) return false;
        const std::string_view name = x.name();
        const bool valueIsId = name == "PointeeId";
        const bool valueIgnored = name == "NextPointeeId";
        // Attributes are matched by position, so the same attributes in another order count as a
        // difference.
        pugi::xml_attribute ax = x.first_attribute(), ay = y.first_attribute();
        for (; ax && ay; ax = ax.next_attribute(), ay = ay.next_attribute()) {
            const std::string_view attribute = ax.name();
            if (attribute != ay.name()) return false;
            if (attribute == "Id" || (valueIsId && attribute == "Value")) {
                if (!ids.pair(ax.value(), ay.value())) return false;
            } else if (!(valueIgnored && attribute == "Value") && std::string_view(ax.value()) != ay.value()) {
                return false;
            }
        }
        if (ax || ay) return false;
        pugi::xml_node cx = nextCompared(x.first_child()), cy = nextCompared(y.first_child());
        for (; cx && cy; cx = nextCompared(cx.next_sibling()), cy = nextCompared(cy.next_sibling())) pending.emplace_back(cx, cy);
        if (cx || cy) return false;
    }
    return true;
}

}  // namespace selvy::liveset
