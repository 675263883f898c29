#include "merger/MergePlanTypes.h"

namespace selvy::ALSMerger {

std::filesystem::path projectRoot(const std::filesystem::path& set)
{
    const auto own = set.parent_path();
    for (auto folder = own; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        std::error_code ec;
        if (std::filesystem::exists(folder / "Ableton Project Info", ec)) return folder;
    }
    return own;
}

}  // namespace selvy::ALSMerger
