/*
 * Turns the file references below an element into ones resolved from the folder of the set they
 * were read from. `rebaseSampleRefs` looks at the children of each reference and either rebuilds
 * it from scratch (old layout) or edits it in place (current layout). One `FileFacts` object lasts
 * for the call and serves both ways, so existence, sizes and the project folder are remembered
 * from one reference to the next. File system errors arrive as error codes and are read as
 * defaults: not there, size 0, path as given.
 */
#include "merger/ALSMergerSampleRefs.h"

#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "liveset/XMLElement.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace selvy::ALSMerger {

namespace {

namespace fs = std::filesystem;

/// The path made absolute without touching the file system beyond the working folder.
fs::path absoluteForm(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

/// What one pass learns about the file system, so that a sample many clips share, or the
/// project folder every project-relative reference needs, is looked up once.
class FileFacts {
public:
    // Keeps the set file as given; `projectFolder` makes it absolute itself.
    explicit FileFacts(fs::path setFile) : m_setFile(std::move(setFile)) {}

    bool exists(const fs::path& path)
    {
        // `added` is true only for a path text not seen before, so the disk is asked once and an
        // entry that could not be tested counts as missing for the rest of the call.
        const auto [at, added] = m_exists.try_emplace(path.string(), false);
        if (added) {
            std::error_code error;
            at->second = fs::exists(path, error) && !error;
        }
        return at->second;
    }

    std::string sizeText(const fs::path& path)
    {
        // "0" is stored first and replaced only when the size could be read, which gives a missing
        // file the size "0".
        const auto [at, added] = m_sizes.try_emplace(path.string(), "0");
        if (added) {
            std::error_code error;
            const uintmax_t size = fs::file_size(path, error);
            if (!error) at->second = std::to_string(size);
        }
        return at->second;
    }

    const fs::path& projectFolder()
    {
        // Searched on the first request only. The qualified name is needed because this method
        // hides the namespace function of the same name.
        if (!m_project) m_project = ALSMerger::projectFolder(m_setFile);
        return *m_project;
    }

private:
    fs::path m_setFile;
    std::optional<fs::path> m_project;
    std::unordered_map<std::string, bool> m_exists;
    std::unordered_map<std::string, std::string> m_sizes;
};

// Empty text when the child or its attribute is missing, since pugixml's null handles can be read
// without a check.
std::string firstChildValue(pugi::xml_node fileRef, const char* child) { return fileRef.child(child).attribute("Value").value(); }

// One of the two children is enough. `convertLegacy` writes neither, so a converted reference
// counts as current if it is passed in again.
bool isLegacyFileRef(pugi::xml_node fileRef) { return fileRef.child("Name") || fileRef.child("HasRelativePath"); }

// Reads all it needs into strings of its own, then clears the element and writes the new children.
// Folders "Samples" and "Imported" with the name "kick.wav" give the `RelativePath`
// "Samples/Imported/kick.wav".
void convertLegacy(pugi::xml_node fileRef, const fs::path& setFolder, FileFacts& facts)
{
    std::vector<std::string> folders;
    if (const pugi::xml_node relative = fileRef.child("RelativePath")) {
        const std::string_view value = relative.attribute("Value").value();
        if (!value.empty()) {
            folders = PathName::relativeComponents(value);
        } else {
            for (pugi::xml_node element : relative.children("RelativePathElement")) {
                const std::string_view dir = element.attribute("Dir").value();
                if (!dir.empty()) folders.emplace_back(dir);
            }
        }
    }
    const std::string name = firstChildValue(fileRef, "Name");
    const pugi::xml_attribute typeValue = fileRef.child("RelativePathType").attribute("Value");
    // Only a missing attribute becomes "1"; a value that is there is kept, even an empty one.
    const std::string type = typeValue ? typeValue.value() : "1";

    fs::path resolved = PathName::appliedComponents(setFolder, folders);
    // Appending an empty name would leave a trailing separator on the path.
    if (!name.empty()) resolved /= name;
    const std::string size = facts.sizeText(resolved);
    std::vector<std::string> relativeParts = folders;
    if (!name.empty()) relativeParts.push_back(name);
    const std::string relativeText = Text::join(relativeParts, "/");

    for (pugi::xml_node child = fileRef.first_child(); child;) {
        // The next sibling is taken first because removing a child destroys it. Children that are
        // not elements stay.
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element) fileRef.remove_child(child);
        child = next;
    }
    const std::pair<const char*, std::string> children[] = {
        {"RelativePathType", type}, {"RelativePath", relativeText}, {"Path", resolved.string()}, {"Type", "2"},
        {"LivePackName", ""},       {"LivePackId", ""},             {"OriginalFileSize", size}, {"OriginalCrc", "0"},
        {"SourceHint", ""}};
    for (const auto& [element, value] : children) fileRef.append_child(element).append_attribute("Value").set_value(value.c_str());
}

// Every check comes before the first write, so a reference that fails one keeps its relative form
// whole.
void updateCurrent(pugi::xml_node fileRef, const fs::path& setFolder, FileFacts& facts)
{
    pugi::xml_attribute type = fileRef.child("RelativePathType").attribute("Value");
    if (!type) return;
    // A view into the attribute's own text: it must not be read after `type` is set below.
    const std::string_view anchor = type.value();
    if (anchor != "1" && anchor != "3") return;
    pugi::xml_attribute relative = fileRef.child("RelativePath").attribute("Value");
    if (!relative || std::string_view(relative.value()).empty()) return;

    const fs::path start = anchor == "3" ? facts.projectFolder() : setFolder;
    const fs::path resolved = PathName::appliedComponents(start, PathName::relativeComponents(relative.value()));
    if (!facts.exists(resolved)) return;
    XMLElement::setAttributeValue(fileRef.child("Path") ? fileRef.child("Path") : fileRef.append_child("Path"), "Value",
                                  resolved.string());
    type.set_value("0");
    relative.set_value("");
}

}  // namespace

fs::path projectFolder(const fs::path& setFile)
{
    const fs::path setFolder = absoluteForm(setFile).parent_path();
    // The parent of a root folder is the root itself, so without the root test the loop would not
    // end. For "/Music/Gig/Sets/a.als" it tries "/Music/Gig/Sets", "/Music/Gig" and "/Music".
    for (fs::path folder = setFolder; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        std::error_code error;
        if (fs::exists(folder / "Ableton Project Info", error) && !error) return folder;
    }
    return setFolder;
}

void rebaseSampleRefs(pugi::xml_node element, const fs::path& setFile)
{
    const fs::path setFolder = absoluteForm(setFile).parent_path();
    FileFacts facts(setFile);
    for (pugi::xml_node fileRef : XMLElement::descendantsNamed(element, "FileRef")) {
        // A reference takes one way only: a legacy one is not also passed to `updateCurrent`, so
        // it keeps its relative type and path beside the absolute one.
        if (isLegacyFileRef(fileRef))
            convertLegacy(fileRef, setFolder, facts);
        else
            updateCurrent(fileRef, setFolder, facts);
    }
}

}  // namespace selvy::ALSMerger
