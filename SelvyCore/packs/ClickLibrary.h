#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The click sounds in the system folder's "Click Samples": each sample's family ("Classic")
/// and sound ("quarter"), the family list, the look-up of one sound and the families as a
/// folder tree. Every call walks the folder again (in Finder order, hidden items and links
/// to folders skipped); nothing throws, and an unreadable folder gives empty answers.
namespace selvy::GuidePack {

/// One click sample.
struct ClickSample {
    std::string family;
    std::string sound;
    std::filesystem::path url;

    bool operator==(const ClickSample&) const = default;
};

/// A node of the click family tree: the folder it stands for ("" at the root), the families
/// lying directly at its path, and the folders below that lead to more families.
struct ClickNode {
    std::string name;
    std::vector<std::string> families;
    std::vector<ClickNode> children;

    /// Adds the family at the end of `path` (folder names below this node), making missing
    /// nodes; a family already there in any letter case is not added again.
    void insertFamily(const std::vector<std::string>& path, const std::string& family, size_t from = 0);
    /// Sorts families and children by name in Finder order, all the way down.
    void sortTree();

    bool operator==(const ClickNode&) const = default;
};

/// "Click Samples" in the system folder; not created.
std::filesystem::path clickSamplesFolderURL(const std::filesystem::path& userLibrary);
/// The click folder's "Click Tracks" folder when there is one (a MultiTracks pack keeps its
/// clicks there), else the click folder itself.
std::filesystem::path clickBaseFolder(const std::filesystem::path& clickFolder);

/// Family and sound of a name "New Click - family - sound" (prefix in any letter case; the
/// sound keeps any further "-"); none when the name is not of that form.
std::optional<std::pair<std::string, std::string>> parseClickFileName(std::string_view baseName);
/// The sound a name's keywords tell: "accents", "sixteenth", "eighth" or "quarter" (the first
/// rule that matches, digits anywhere counting); none otherwise.
std::optional<std::string> clickSoundName(std::string_view baseName);

/// Every click sample below the base folder, in walk order. A file named by keywords only
/// takes its folder's name as its family, and one lying in the base folder itself is none.
std::vector<ClickSample> clickSamples(const std::filesystem::path& clickFolder);
/// The distinct families (exact text) in Finder order.
std::vector<std::string> clickFamilies(const std::filesystem::path& clickFolder);
/// `clickFamilies` of the User Library's click folder.
std::vector<std::string> clickFamiliesInLibrary(const std::filesystem::path& userLibrary);
/// The first sample of that family and sound (both in any letter case); none otherwise.
std::optional<std::filesystem::path> clickSampleURL(const std::filesystem::path& clickFolder, std::string_view family,
                                                    std::string_view sound);
/// The families arranged by the folders they lie in (a family's own folder is no node),
/// sorted; the root node is empty when there are no samples.
ClickNode clickTree(const std::filesystem::path& clickFolder);

}  // namespace selvy::GuidePack
