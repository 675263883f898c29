/*
 * Recognizes click samples by file name and folder, and answers questions about their families and
 * sounds. A single walk over the base folder classifies the files; the flat list and the folder
 * tree are both built from it, while the family list and the look-up of one sound read the flat
 * list. Nothing is cached, so each question costs a new walk. Families are compared in any letter
 * case for look-up and in the tree, but by exact text in the family list.
 */
#include "packs/ClickLibrary.h"

#include "foundation/Text.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "foundation/detail/Blanks.h"
#include "packs/detail/FolderWalk.h"

#include <algorithm>
#include <set>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool sameText(std::string_view a, std::string_view b) { return Text::caseInsensitiveCompare(a, b) == 0; }

// Names that Finder order treats as equal fall back to byte order, so two different names never
// tie and the sorted result does not depend on walk order.
bool finderOrder(const std::string& a, const std::string& b)
{
    const int order = Text::finderCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

/// The samples with the folders between the base folder and each file.
void walkSamples(const fs::path& clickFolder, const std::function<void(const ClickSample&, const std::vector<std::string>&)>& visit)
{
    detail::walkFiles(clickBaseFolder(clickFolder), [&](const detail::WalkedFile& walked) {
        if (!isSampleFileName(walked.entry.name)) return;
        const std::string base = detail::baseName(walked.entry.name);
        // A full "New Click - family - sound" name decides by itself; the folders are passed on
        // but do not affect the family. Other names go through the keyword rules below.
        if (auto named = parseClickFileName(base)) {
            visit(ClickSample{named->first, named->second, walked.entry.path}, walked.folders);
            return;
        }
        const auto sound = clickSoundName(base);
        // A loose keyword-named file at the top belongs to no family.
        if (!sound || walked.folders.empty()) return;
        // The innermost folder is the family: "Rock/Soft/click 8.wav" gives family "Soft" and
        // sound "eighth".
        visit(ClickSample{walked.folders.back(), *sound, walked.entry.path}, walked.folders);
    });
}

}  // namespace

// Descends one folder name per call, with `from` as the position in `path`, and adds the family
// once the path is used up. Folder names match in any letter case, and the spelling met first
// stays.
void ClickNode::insertFamily(const std::vector<std::string>& path, const std::string& family, size_t from)
{
    if (from >= path.size()) {
        const bool present = std::any_of(families.begin(), families.end(), [&](const std::string& f) { return sameText(f, family); });
        if (!present) families.push_back(family);
        return;
    }
    auto child = std::find_if(children.begin(), children.end(), [&](const ClickNode& node) { return sameText(node.name, path[from]); });
    if (child == children.end()) {
        children.push_back(ClickNode{path[from], {}, {}});
        // Adding a child may move the vector's storage, so the iterator is taken anew.
        child = std::prev(children.end());
    }
    child->insertFamily(path, family, from + 1);
}

void ClickNode::sortTree()
{
    std::stable_sort(families.begin(), families.end(), finderOrder);
    std::stable_sort(children.begin(), children.end(), [](const ClickNode& a, const ClickNode& b) { return finderOrder(a.name, b.name); });
    for (ClickNode& child : children) child.sortTree();
}

fs::path clickSamplesFolderURL(const fs::path& userLibrary) { return appSubfolderURL(userLibrary, "Click Samples"); }

fs::path clickBaseFolder(const fs::path& clickFolder)
{
    const fs::path tracks = clickFolder / "Click Tracks";
    return isDirectory(tracks) ? tracks : clickFolder;
}

// "New Click - Classic - off-beat" is cut at its first dash to "Classic - off-beat", then at the
// next dash into "Classic" and "off-beat". "New Click - Classic" has no second dash and gives
// none, as does an empty family or sound.
std::optional<std::pair<std::string, std::string>> parseClickFileName(std::string_view baseName)
{
    if (Text::lower(baseName).rfind("new click", 0) != 0) return std::nullopt;
    const size_t firstDash = baseName.find('-');
    const std::string working = detail::trimBlanks(firstDash == std::string_view::npos ? baseName : baseName.substr(firstDash + 1));
    const size_t dash = working.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string family = detail::trimBlanks(std::string_view(working).substr(0, dash));
    std::string sound = detail::trimBlanks(std::string_view(working).substr(dash + 1));
    if (family.empty() || sound.empty()) return std::nullopt;
    return std::pair{std::move(family), std::move(sound)};
}

// The order of the tests decides names with several keywords. "Click 16th" is a sixteenth because
// "16" is tested before "click", and "Accent 8" counts as accents.
std::optional<std::string> clickSoundName(std::string_view baseName)
{
    const std::string name = Text::lower(baseName);
    if (contains(name, "accent")) return "accents";
    if (contains(name, "sixteen") || contains(name, "16")) return "sixteenth";
    if (contains(name, "eighth") || contains(name, "8")) return "eighth";
    if (contains(name, "quarter") || contains(name, "click") || contains(name, "4")) return "quarter";
    return std::nullopt;
}

std::vector<ClickSample> clickSamples(const fs::path& clickFolder)
{
    std::vector<ClickSample> samples;
    walkSamples(clickFolder, [&](const ClickSample& sample, const std::vector<std::string>&) { samples.push_back(sample); });
    return samples;
}

// The set removes duplicates by exact text, so "Classic" and "classic" both stay in the list.
std::vector<std::string> clickFamilies(const fs::path& clickFolder)
{
    std::set<std::string> distinct;
    for (const ClickSample& sample : clickSamples(clickFolder)) distinct.insert(sample.family);
    std::vector<std::string> families(distinct.begin(), distinct.end());
    std::stable_sort(families.begin(), families.end(), finderOrder);
    return families;
}

std::vector<std::string> clickFamiliesInLibrary(const fs::path& userLibrary)
{
    return clickFamilies(clickSamplesFolderURL(userLibrary));
}

// When several files share a family and sound, the first in walk order is returned.
std::optional<fs::path> clickSampleURL(const fs::path& clickFolder, std::string_view family, std::string_view sound)
{
    for (const ClickSample& sample : clickSamples(clickFolder))
        if (sameText(sample.family, family) && sameText(sample.sound, sound)) return sample.url;
    return std::nullopt;
}

// Samples of one family in one place collapse to a single entry, and the tree is sorted once after
// the last insertion.
ClickNode clickTree(const fs::path& clickFolder)
{
    ClickNode root;
    std::set<std::string> seen;
    walkSamples(clickFolder, [&](const ClickSample& sample, const std::vector<std::string>& folders) {
        std::vector<std::string> path = folders;
        // A folder named like the family is dropped from the path: "Rock/Classic" with family
        // "Classic" puts the family under "Rock", not under a node of its own name.
        if (!path.empty() && sameText(path.back(), sample.family)) path.pop_back();
        std::vector<std::string> keyParts = path;
        keyParts.push_back(sample.family);
        // The key is lower-cased to agree with the tree, which also treats names differing only in
        // case as one.
        if (!seen.insert(Text::lower(Text::join(keyParts, "/"))).second) return;
        root.insertFamily(path, sample.family);
    });
    root.sortTree();
    return root;
}

}  // namespace selvy::GuidePack
