/*
 * Finds the sound files behind a Live set from the set's own references, with the files on disk as
 * fallback. `locateStems` takes the audio tracks that pass the skip words and sends each sample
 * reference through `resolveFileRef`; a reference that leads nowhere is looked up by file name. A
 * set that fails to load or yields no file hands over to `scanFolder`. Both folder searches share
 * one walker, whose callback decides when to stop. Skip words are normalised on storing and again
 * on reading, so a value written elsewhere behaves the same.
 */
#include "importer/StemLocator.h"

#include "audio/AudioKinds.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace selvy::StemLocator {

namespace fs = std::filesystem;

namespace {

// A missing separator gives npos, which `min` turns into the text's length; `start` then lands one
// past it and ends the loop. "a,,b" gives a and b, because at index 2 `end` equals `start` and
// nothing is added.
std::vector<std::string> splitPieces(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The error-code overload does not throw for a failed look-up: it answers false, as it does for a
// link whose target is gone.
bool itemExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Treats an empty Value like a missing one, so callers move on to their next field.
std::optional<std::string> nonEmptyValue(pugi::xml_node element)
{
    std::optional<std::string> value = XMLElement::attributeValue(element, "Value");
    if (value && value->empty()) return std::nullopt;
    return value;
}

/// Visits every audio file below `folder`, depth first, each folder in Finder order, hidden
/// items and their contents left out and links to folders not followed, until `visit`
/// answers false.
template <typename Visit>
void walkAudioFiles(const fs::path& folder, Visit&& visit)
{
    struct Level {
        std::vector<FolderListing::Entry> entries;
        size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({FolderListing::entries(folder), 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        // `next` advances before the push below, because growing the stack can leave `level`
        // dangling. Once the subfolder is used up, its parent resumes after this entry.
        const FolderListing::Entry entry = level.entries[level.next++];
        if (entry.isFolder) {
            stack.push_back({FolderListing::entries(entry.path), 0});
            continue;
        }
        // A folder named like a sound file is still a folder, also through a link.
        std::error_code error;
        if (fs::is_directory(entry.path, error) || !isAudioFile(entry.path)) continue;
        // Ends the whole walk, not just the current folder.
        if (!visit(entry.path)) return;
    }
}

using FileNames::lowerExtension;

}  // namespace

const std::set<std::string, std::less<>>& audioExtensions()
{
    static const auto extensions = audio::extensionsFor<std::set<std::string, std::less<>>>(&audio::AudioKind::looseStem);
    return extensions;
}

bool isAudioFile(const fs::path& file) { return audioExtensions().contains(lowerExtension(file)); }

const std::vector<std::string>& defaultPreviewSkipWords()
{
    static const std::vector<std::string> words = {"click", "guide"};
    return words;
}

std::vector<std::string> normalizeSkipWords(const std::vector<std::string>& words)
{
    std::vector<std::string> kept;
    for (const std::string& word : words) {
        std::string normal = Text::lower(Text::trimWhitespace(word));
        // Compares normalised forms, so "Click" and " click " collapse into one word.
        if (normal.empty() || std::find(kept.begin(), kept.end(), normal) != kept.end()) continue;
        kept.push_back(std::move(normal));
    }
    return kept;
}

// The split drops pieces without characters; a blank piece, as in "click, ,guide", passes it and
// falls away in the normalising.
std::vector<std::string> parseSkipWords(std::string_view text) { return normalizeSkipWords(splitPieces(text, ',')); }

// For normalised words without commas, `parseSkipWords` reads this text back to the same list,
// since it trims the blank after each comma.
std::string formatSkipWords(const std::vector<std::string>& words) { return Text::join(words, ", "); }

std::vector<std::string> previewSkipWords(const UserDefaults& defaults)
{
    std::vector<std::string> stored;
    if (const std::optional<nlohmann::json> value = defaults.object(previewSkipWordsKey); value && value->is_array()) {
        for (const nlohmann::json& item : *value) {
            if (!item.is_string()) {
                // One item that is not a string discards the words already collected too, which
                // leads to the default list below.
                stored.clear();
                break;
            }
            stored.push_back(item.get<std::string>());
        }
    }
    std::vector<std::string> words = normalizeSkipWords(stored);
    return words.empty() ? defaultPreviewSkipWords() : words;
}

void setPreviewSkipWords(UserDefaults& defaults, const std::vector<std::string>& words)
{
    const std::vector<std::string> normal = normalizeSkipWords(words);
    // An empty list is not stored, so clearing the words brings the defaults back on the next
    // read. The comparison minds order: guide, click is stored, while click, guide removes the
    // key.
    if (normal.empty() || normal == defaultPreviewSkipWords())
        defaults.remove(previewSkipWordsKey);
    else
        defaults.set(previewSkipWordsKey, normal);
}

bool passesSkipWords(std::string_view name, const std::vector<std::string>& words)
{
    const std::string lowered = Text::lower(name);
    for (const std::string& word : words) {
        // Callers may pass words that were not normalised. The test for an empty needle matters
        // because an empty string is found in any name and would reject them all. Matching is by
        // substring, so "guide" also rejects "Guided Tour".
        const std::string needle = Text::lower(Text::trimHorizontal(word));
        if (!needle.empty() && lowered.find(needle) != std::string::npos) return false;
    }
    return true;
}

// Reads the stored words on each call; `locateStems` fetches them once and uses the list form in
// its loop.
bool passesSkipWords(std::string_view name, const UserDefaults& defaults)
{
    return passesSkipWords(name, previewSkipWords(defaults));
}

std::optional<fs::path> resolveFileRef(pugi::xml_node fileRef, const fs::path& folder)
{
    const pugi::xml_node relative = XMLElement::firstChildNamed(fileRef, "RelativePath");
    if (const std::optional<std::string> value = nonEmptyValue(relative)) {
        const fs::path candidate = PathName::appliedComponents(folder, PathName::relativeComponents(*value));
        if (itemExists(candidate)) return candidate;
    }

    // Sets of older Live versions spell the relative path as one element per folder.
    std::vector<std::string> folders;
    for (pugi::xml_node element : XMLElement::childrenNamed(relative, "RelativePathElement")) {
        std::optional<std::string> dir = XMLElement::attributeValue(element, "Dir");
        if (dir && !dir->empty()) folders.push_back(std::move(*dir));
    }
    const std::optional<std::string> name = nonEmptyValue(XMLElement::firstChildNamed(fileRef, "Name"));
    // Either part is enough: a name without folders is tried directly in `folder`. With neither,
    // the candidate would be `folder` itself, which exists and would pass as the file.
    if (!folders.empty() || name) {
        fs::path candidate = PathName::appliedComponents(folder, folders);
        if (name) candidate /= *name;
        if (itemExists(candidate)) return candidate;
    }

    // Comes last so that files lying relative to the set win over a fixed location.
    if (const std::optional<std::string> absolute = nonEmptyValue(XMLElement::firstChildNamed(fileRef, "Path"))) {
        if (itemExists(*absolute)) return fs::path(*absolute);
    }
    return std::nullopt;
}

std::optional<std::string> fileRefName(pugi::xml_node fileRef)
{
    if (std::optional<std::string> name = nonEmptyValue(XMLElement::firstChildNamed(fileRef, "Name"))) return name;
    for (const char* field : {"RelativePath", "Path"}) {
        const std::optional<std::string> value = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, field), "Value");
        if (!value) continue;
        std::vector<std::string> pieces = PathName::relativeComponents(*value);
        // A value that splits into no pieces falls through to the next field.
        if (!pieces.empty()) return std::move(pieces.back());
    }
    return std::nullopt;
}

std::map<std::string, fs::path> audioFilesByName(const fs::path& folder)
{
    std::map<std::string, fs::path> index;
    walkAudioFiles(folder, [&](const fs::path& file) {
        // `try_emplace` leaves an existing entry alone, which keeps the first file met. The key is
        // lower-cased just as `locateStems` lower-cases the name it looks up.
        index.try_emplace(Text::lower(file.filename().string()), file);
        return true;
    });
    return index;
}

std::vector<fs::path> scanFolder(const fs::path& folder, const std::vector<std::string>& words, const StemSearch& search)
{
    std::vector<fs::path> found;
    std::unordered_set<std::string> seen;
    walkAudioFiles(folder, [&](const fs::path& file) {
        std::string base = Text::lower(file.stem().string());
        if (!search.includeSkipped && !passesSkipWords(base, words)) return true;
        // Folders do not count here: after "Bass.wav", a "bass.aif" in a subfolder is passed over,
        // and the walk goes on.
        if (!seen.insert(std::move(base)).second) return true;
        found.push_back(file);
        // The limit is tested after the addition, so a limit of 0 still gives one file.
        return found.size() < search.limit;
    });
    return found;
}

std::vector<fs::path> locateStems(const fs::path& set, const UserDefaults& defaults, const StemSearch& search)
{
    fs::path folder = set.parent_path();
    // A bare "Song.als" has an empty parent path; "." makes the current directory the set's
    // folder.
    if (folder.empty()) folder = ".";
    const std::vector<std::string> words = previewSkipWords(defaults);

    std::optional<ALSDocument> document;
    try {
        document.emplace(ALSDocument::load(set));
    } catch (const std::exception&) {
        return scanFolder(folder, words, search);
    }
    const std::vector<pugi::xml_node> tracks = XMLElement::descendantsNamed(document->root(), "AudioTrack");

    std::vector<fs::path> found;
    std::unordered_set<std::string> seenPaths;
    // Filled at the first unresolved reference, as building it walks the whole folder. An index
    // without entries still counts as built, so the walk is not repeated.
    std::optional<std::map<std::string, fs::path>> nameIndex;
    for (pugi::xml_node track : tracks) {
        // A track without a name becomes the empty string, which contains no skip word, and so
        // stays in.
        const std::string name = Text::lower(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""));
        if (!search.includeSkipped && !passesSkipWords(name, words)) continue;
        for (pugi::xml_node sampleRef : XMLElement::descendantsNamed(track, "SampleRef")) {
            const pugi::xml_node fileRef = XMLElement::firstChildNamed(sampleRef, "FileRef");
            if (!fileRef) continue;
            std::optional<fs::path> candidate = resolveFileRef(fileRef, folder);
            if (!candidate) {
                // The file was moved: look for its name anywhere in the set's folder.
                const std::optional<std::string> fileName = fileRefName(fileRef);
                if (!fileName) continue;
                if (!nameIndex) nameIndex = audioFilesByName(folder);
                const auto hit = nameIndex->find(Text::lower(*fileName));
                if (hit == nameIndex->end()) continue;
                candidate = hit->second;
            }
            // `resolveFileRef` accepts any existing item, so the extension is checked here for
            // both ways of finding a candidate.
            if (!isAudioFile(*candidate)) continue;
            // Normalising makes "a/../Bass.wav" and "Bass.wav" one path, so clips sharing a file
            // add it once. It works on the text alone: two links to one file remain two entries.
            // Unlike in `scanFolder`, equal base names in different folders are both kept.
            if (!seenPaths.insert(candidate->lexically_normal().string()).second) continue;
            found.push_back(std::move(*candidate));
            if (found.size() >= search.limit) return found;
        }
    }
    // The scan below also runs when the skip words ruled out every track; it then applies them to
    // file names instead.
    if (!found.empty()) return found;
    return scanFolder(folder, words, search);
}

}  // namespace selvy::StemLocator
