/*
 * Rearranges Guide Samples on disk into families with a flat "MAIN", then removes language
 * prefixes from sample names. normalizeGuideSamples handles the top-level folders one by one: it
 * renames or merges "X Guides" folders, and layOutFamily pulls loose and nested recordings into
 * "MAIN". Prefixes are stripped last, because that step looks only in "MAIN" and "_Imported" and
 * so needs the recordings already moved there. Moves go only to free names, and a recording is
 * deleted only after its bytes were compared with the copy that stays.
 */
#include "packs/GuideLibraryTidy.h"

#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "foundation/detail/Blanks.h"
#include "packs/detail/FolderWalk.h"
#include "packs/detail/PackFiles.h"

#include <array>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

/// Live's analysis file of a sample ("X.wav.asd"), which follows its sample.
fs::path analysisFile(const fs::path& sample) { return sample.parent_path() / (sample.filename().string() + ".asd"); }

void moveWithAnalysis(const fs::path& from, const fs::path& to)
{
    // The analysis file follows only after its sample has moved; otherwise it would be parted from
    // the sample it describes.
    if (!detail::moveIfFree(from, to)) return;
    detail::moveIfFree(analysisFile(from), analysisFile(to));
}

/// Removes the folders below `folder`, and then `folder` itself, that hold nothing or only
/// hidden entries once their own empty folders are gone. Files are never removed.
void pruneEmptyFolders(const fs::path& folder)
{
    // Children go first, so a folder that held nothing but empty folders is empty itself by the
    // time it is tested.
    for (const FolderListing::Entry& entry : FolderListing::entries(folder))
        if (entry.isFolder) pruneEmptyFolders(entry.path);
    removeFolderIfEmpty(folder);
}

/// The family name of a MultiTracks "X Guides" folder; "" when the rest cannot name a folder.
std::string languageFamilyName(const std::string& folderName)
{
    std::string name = folderName;
    static constexpr std::string_view suffix = " Guides";
    // Removes every occurrence, not just the one at the end: "Spanish Guides" and "Spanish Guides
    // Guides" both give "Spanish".
    for (size_t at = name.find(suffix); at != std::string::npos; at = name.find(suffix)) name.erase(at, suffix.size());
    name = detail::trimBlanks(name);
    return PathName::isValidComponent(name) ? name : std::string();
}

void layOutFamily(const fs::path& family)
{
    // The caller may pass a name whose rename failed. Without this test, create_directories would
    // make a new, empty family there.
    if (!isDirectory(family)) return;
    const fs::path main = family / "MAIN";
    std::error_code ec;
    fs::create_directories(main, ec);
    fs::create_directories(family / "_Imported", ec);
    for (const FolderListing::Entry& entry : FolderListing::entries(family)) {
        // "_AltRefs" holds alternate takes of each cue for cue detection, not pack structure.
        if (entry.name == "MAIN" || entry.name == "_Imported" || entry.name == "_AltRefs") continue;
        if (entry.isFolder) {
            // Nested recordings land directly in "MAIN". The old folder then goes if nothing
            // visible is left in it, and stays if it still holds other files or a take whose name
            // was taken.
            gatherAudio(entry.path, main);
            pruneEmptyFolders(entry.path);
        } else if (isSampleFileName(entry.name)) {
            moveWithAnalysis(entry.path, main / entry.name);
        }
    }
}

}  // namespace

bool isLanguagePrefix(std::string_view text)
{
    const std::string word = Text::upper(detail::trimBlanks(text));
    // Only the start has to match, so the stem "PORTUG" covers more than one spelling of the
    // language, and "English Female" counts as well.
    for (const char* language : {"ENGLISH", "SPANISH", "FRENCH", "PORTUG", "GERMAN"})
        if (word.rfind(language, 0) == 0) return true;
    return false;
}

// Decides whether normalizeGuideSamples leaves a folder alone. "X/Takes/Verse.wav" makes X a
// collection, since "Takes" holds audio directly. With "X/Takes/Old/Verse.wav" no family lies
// directly below X, so X is laid out as a family and the recording moves to its "MAIN".
bool isCollection(const fs::path& folder)
{
    if (isDirectory(folder / "MAIN") || holdsAudioDirectly(folder)) return false;
    for (const FolderListing::Entry& entry : FolderListing::entries(folder)) {
        if (!entry.isFolder || entry.name == "_Imported") continue;
        if (isDirectory(entry.path / "MAIN") || holdsAudioDirectly(entry.path)) return true;
    }
    return false;
}

void gatherAudio(const fs::path& source, const fs::path& destination)
{
    // Collect first: the walk must not see the folders change under it.
    std::vector<fs::path> recordings;
    detail::walkFiles(source, [&](const detail::WalkedFile& file) {
        if (isSampleFileName(file.entry.name)) recordings.push_back(file.entry.path);
    });
    for (const fs::path& recording : recordings) {
        const fs::path target = destination / recording.filename();
        std::error_code ec;
        // The destination may lie below the source, so the walk can come across a file that is
        // already in place. Without this test it would be compared with itself, found identical
        // and deleted as a duplicate.
        if (fs::equivalent(recording, target, ec)) continue;
        if (detail::somethingExists(target)) {
            // Two different takes with one name: both stay, the second where it was.
            if (!detail::sameContent(recording, target)) continue;
            fs::remove(recording, ec);
            // The duplicate's analysis file goes only when the duplicate was really removed and
            // the kept sample has an analysis file of its own.
            if (!ec && detail::somethingExists(analysisFile(target))) fs::remove(analysisFile(recording), ec);
            continue;
        }
        // Created only when there is something to move, so a source without recordings leaves no
        // empty folder behind.
        fs::create_directories(destination, ec);
        moveWithAnalysis(recording, target);
    }
}

bool containsAudio(const fs::path& folder)
{
    bool found = false;
    // The callback returns nothing and cannot end the walk, so the result is held in a flag that
    // stays true once set.
    detail::walkFiles(folder, [&](const detail::WalkedFile& file) { found = found || isSampleFileName(file.entry.name); });
    return found;
}

void removeFolderIfEmpty(const fs::path& folder)
{
    // A link to a folder fails this test and is left in place.
    if (!isDirectory(folder)) return;
    // Hidden entries must be listed here so that the loop sees everything; the first visible name
    // keeps the folder.
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.skipHidden = false}))
        if (entry.name.front() != '.') return;
    std::error_code ec;
    // Hidden entries may still be inside, and a plain remove would fail on a folder that is not
    // empty.
    fs::remove_all(folder, ec);
}

void stripLanguagePrefixes(const fs::path& userLibrary)
{
    const fs::path guideSamples = guideSamplesFolderURL(userLibrary);
    for (const std::string& family : installedFamilies(userLibrary)) {
        for (const char* subfolder : {"MAIN", "_Imported"}) {
            const fs::path folder = guideSamples / family / subfolder;
            for (const FolderListing::Entry& entry : FolderListing::entries(folder)) {
                if (entry.isFolder || !isSampleFileName(entry.name)) continue;
                const std::string base = detail::baseName(entry.name);
                // Splits at the first " - " only. In "ENGLISH - Verse - Soft" the dash is at 7,
                // the prefix is "ENGLISH", and the text from 10 on, "Verse - Soft", becomes the
                // cue name.
                const size_t dash = base.find(" - ");
                if (dash == std::string::npos || !isLanguagePrefix(base.substr(0, dash))) continue;
                const std::string cue = detail::trimBlanks(base.substr(dash + 3));
                if (cue.empty()) continue;
                const std::string renamed = cue + entry.path.extension().string();
                if (!PathName::isValidComponent(renamed)) continue;
                const fs::path target = folder / renamed;
                if (detail::somethingExists(target)) {
                    // The same recording under both names (two installs that ran at once):
                    // the prefixed copy is a duplicate. A different take keeps its name.
                    std::error_code ec;
                    // A folder or other non-file under the target name cannot be a duplicate, so
                    // the prefixed sample then keeps its name.
                    if (!fs::is_regular_file(target, ec) || !detail::sameContent(entry.path, target)) continue;
                    fs::remove(entry.path, ec);
                    if (!ec && detail::somethingExists(analysisFile(target))) fs::remove(analysisFile(entry.path), ec);
                    continue;
                }
                moveWithAnalysis(entry.path, target);
            }
        }
    }
}

void normalizeGuideSamples(const fs::path& userLibrary)
{
    const fs::path guideSamples = guideSamplesFolderURL(userLibrary);
    if (!isDirectory(guideSamples)) return;
    for (const FolderListing::Entry& entry : FolderListing::entries(guideSamples)) {
        if (!entry.isFolder || isCollection(entry.path)) continue;
        fs::path family = entry.path;
        static constexpr std::string_view suffix = " Guides";
        // The size is tested first because the subtraction would wrap around for names shorter
        // than the suffix.
        const bool languageFolder = entry.name.size() >= suffix.size() &&
                                    entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (const std::string name = languageFolder ? languageFamilyName(entry.name) : std::string(); !name.empty()) {
            const fs::path target = guideSamples / name;
            std::error_code ec;
            // With "Spanish Guides", an existing "Spanish" receives the recordings in its "MAIN";
            // otherwise the whole folder is renamed. If the target name already leads to this same
            // folder, neither branch runs.
            if (detail::somethingExists(target) && !fs::equivalent(target, entry.path, ec)) {
                gatherAudio(entry.path, target / "MAIN");
                // What is not a recording, and any take whose name was taken, stays behind.
                pruneEmptyFolders(entry.path);
            } else if (!detail::somethingExists(target)) {
                fs::rename(entry.path, target, ec);
            }
            family = target;
        }
        layOutFamily(family);
    }
    stripLanguagePrefixes(userLibrary);
}

}  // namespace selvy::GuidePack
