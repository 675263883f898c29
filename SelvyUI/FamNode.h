#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy::ui {

/// One folder level of the guide family tree that family menus show: families are paths of
/// folder names below "Guide Samples" joined by "/" ("Stock/English"). Plain value.
struct FamNode {
    std::string id;                   ///< the folder names from the top down to this one, joined by "/"
    std::string name;                 ///< this folder's own name
    std::optional<std::string> path;  ///< the family ending here exactly as listed; none when no family ends here
    std::vector<FamNode> children;    ///< the next level, in the order the families were listed

    /// The top-level nodes of the listed family paths. Empty pieces of a path ("/A//B/") are
    /// dropped, a path with no piece left is left out, and nothing is sorted: nodes keep the
    /// order in which their first family came. A path listed twice counts once, the first time.
    static std::vector<FamNode> tree(const std::vector<std::string>& families);

    bool operator==(const FamNode&) const = default;
};

/// A family path as the user reads it: every "/" shown as " ▸ ", and "—" for no family.
std::string familyDisplayName(std::string_view family);

}  // namespace selvy::ui
