/*
 * Brings a guide pack, given as a folder or a zip archive, into the User Library. importPack
 * drives the whole path: an archive is unpacked into a temporary folder, packContentRoot steps
 * down to the folder with the actual content, detectVendor chooses an importer from the names
 * there, and that importer copies the recordings into the MAIN folder of each family. The guide
 * importers gather a family's recordings before they copy them, and call normalizeGuideSamples
 * last so that it works on the finished copies. The temporary folder must outlive the copying,
 * because the content path points inside it.
 */
#include "packs/PackImport.h"

#include "foundation/FileError.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"
#include "packs/ClickLibrary.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuideLibraryTidy.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackNameError.h"
#include "packs/ZipArchive.h"
#include "foundation/detail/Blanks.h"
#include "packs/detail/FolderWalk.h"
#include "packs/detail/PackFiles.h"

#include <algorithm>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

/// A temporary folder of one import, removed when the import ends however it ends.
class TemporaryFolder {
public:
    // The random part of the name keeps two imports running at once out of each other's folder.
    explicit TemporaryFolder(std::string_view prefix)
        : m_path(fs::temp_directory_path() / (std::string(prefix) + Uuid::random().text()))
    {
        std::error_code ec;
        fs::create_directories(m_path, ec);
        // When this throws, the object was never built and the destructor does not run, so no
        // import goes on with a missing folder.
        if (ec) throw FileError(m_path, "Could not create the folder \"" + m_path.string() + "\": " + ec.message() + ".");
    }
    ~TemporaryFolder()
    {
        // The error is dropped on purpose: the destructor may run while an import error is already
        // on its way up, and a second exception would end the program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other owner still
    // reads from it. Users hold it in a std::optional and build it in place with emplace.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Decided by the extension alone, in any letter case ("Pack.ZIP" counts); the content is not
// opened here.
bool isZip(const fs::path& source) { return Text::lower(source.extension().string()) == ".zip"; }

// Succeeds when the folder already exists, also as a link to a folder, so importing into an
// existing family is fine.
void makeFolders(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The second test catches a plain file standing at the path when no error code was set; the
    // message then says so instead of quoting an empty error.
    if (ec || !detail::isFolderOrLinkToOne(folder))
        throw FileError(folder, "Could not create the folder \"" + folder.string() + "\": " +
                                    (ec ? ec.message() : std::string("a file is in the way")) + ".");
}

/// The name after removing every " Guides" and trimming; "" when nothing usable is left.
std::string withoutGuides(const std::string& name)
{
    std::string text = name;
    static constexpr std::string_view suffix = " Guides";
    // Each pass searches from the start again and shortens the text, so the loop ends and repeats
    // go too: "English Guides Guides" becomes "English".
    for (size_t at = text.find(suffix); at != std::string::npos; at = text.find(suffix)) text.erase(at, suffix.size());
    return detail::trimBlanks(text);
}

/// The extension as the file spells it, without the dot; "" when it has none.
std::string spelledExtension(const fs::path& file)
{
    const std::string ext = file.extension().string();
    // A name ending in a bare dot has the extension ".", which counts as none here.
    return ext.size() > 1 ? ext.substr(1) : std::string();
}

/// Removes `folder` and its "MAIN" and "_Imported" when this import made them and they are
/// still empty, so a failed import leaves no empty family behind.
void removeUnusedFamily(const fs::path& folder)
{
    // This function cannot tell who made the folders: the caller must first make sure that the
    // family did not exist before the import.
    std::error_code ec;
    // The subfolders go first, since the family folder can only be empty once they are gone. A
    // folder that holds anything, or cannot be read, is left alone.
    for (const char* sub : {"MAIN", "_Imported"})
        if (fs::is_empty(folder / sub, ec) && !ec) fs::remove(folder / sub, ec);
    if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
}

// Raises the first letter of each word and lowers the rest: "new song CUES" gives "New Song Cues".
std::string capitalisedWords(std::string_view text)
{
    std::u32string points = Text::codePoints(text);
    std::u32string out;
    bool wordStart = true;
    for (char32_t c : points) {
        // Each code point is mapped as a string of its own, so a letter whose upper case is more
        // than one code point still fits.
        const std::string one = Text::fromCodePoints(std::u32string(1, c));
        const std::u32string mapped = Text::codePoints(wordStart ? Text::upper(one) : Text::lower(one));
        out += mapped;
        wordStart = Text::isWhitespace(c);
    }
    return Text::fromCodePoints(out);
}

}  // namespace

// These texts are also what guideVendorFromRawValue compares with, so the two directions cannot
// drift apart. The return after the switch is reached only by a value outside the enum.
std::string_view rawValue(GuideVendor vendor)
{
    switch (vendor) {
    case GuideVendor::multiTracks: return "multiTracks";
    case GuideVendor::loopCommunity: return "loopCommunity";
    case GuideVendor::generic: return "generic";
    }
    return "generic";
}

std::optional<GuideVendor> guideVendorFromRawValue(std::string_view raw)
{
    // The match is exact, letter case included. A new vendor has to be added to this list to be
    // found.
    for (GuideVendor vendor : {GuideVendor::multiTracks, GuideVendor::loopCommunity, GuideVendor::generic})
        if (rawValue(vendor) == raw) return vendor;
    return std::nullopt;
}

void unzip(const fs::path& archive, const fs::path& destination, const Progress& progress)
{
    try {
        // Only ZipError is turned into an ImportError; other exceptions pass through unchanged, so
        // a caller can still tell them from a bad archive.
        ZipArchive::extract(archive, destination, {}, progress);
    } catch (const ZipArchive::ZipError& e) {
        throw ImportError(ImportError::Kind::unzipFailed, e.what());
    }
}

// Traced for an archive holding "My Pack/Cues/one.wav": the first round steps into "My Pack", the
// second into "Cues", and the third finds a recording and stops, so "Cues" is the content folder.
fs::path packContentRoot(const fs::path& folder)
{
    fs::path current = folder;
    for (int descent = 0; descent < 4; ++descent) {
        std::vector<FolderListing::Entry> entries = FolderListing::entries(current);
        // macOS adds this folder to archives beside the real one. Counted, it would be a second
        // folder and stop the descent at once.
        std::erase_if(entries, [](const FolderListing::Entry& e) { return e.name == "__MACOSX"; });
        if (entries.empty()) break;
        if (std::any_of(entries.begin(), entries.end(),
                        [](const FolderListing::Entry& e) { return audioExtensions().count(detail::lowerExtension(e.name)) > 0; }))
            break;
        // A vendor's own top level ("WAV", "X Guides", "Click Tracks") is the content even
        // when it is the only folder beside a few documents: going into it would import the
        // languages of a pack as one family.
        if (std::any_of(entries.begin(), entries.end(), [](const FolderListing::Entry& e) {
                return Text::upper(e.name) == "WAV" || e.name.ends_with(" Guides") || e.name == "Click Tracks";
            }))
            break;
        const auto folders = std::count_if(entries.begin(), entries.end(), [](const FolderListing::Entry& e) { return e.isFolder; });
        // Plain documents beside the folder do not matter, but with two or more folders there is
        // no single way down. Exactly one is also what lets the search below use its result
        // without a check.
        if (folders != 1) break;
        current = std::find_if(entries.begin(), entries.end(), [](const FolderListing::Entry& e) { return e.isFolder; })->path;
    }
    return current;
}

// Looks at the names of files and folders alike, one level deep.
GuideVendor detectVendor(const fs::path& contentFolder)
{
    std::vector<std::string> names;
    for (const FolderListing::Entry& entry : FolderListing::entries(contentFolder))
        if (entry.name != "__MACOSX") names.push_back(entry.name);
    // All names are tried for MultiTracks before any is tried for Loop Community, so a pack with
    // both "WAV" and "English Guides" is MultiTracks whatever the listing order.
    for (const std::string& name : names)
        if (name.ends_with(" Guides") || name == "Click Tracks") return GuideVendor::multiTracks;
    for (const std::string& name : names) {
        const std::string upper = Text::upper(name);
        if (upper == "WAV" || upper.find("CUEPACK") != std::string::npos || upper.find("CUE PACK") != std::string::npos)
            return GuideVendor::loopCommunity;
    }
    return GuideVendor::generic;
}

std::string importFolderFamily(const fs::path& source, const std::optional<std::string>& family, const fs::path& userLibrary)
{
    // Declared outside the zip branch so that the unpacked files live until the copies below are
    // done.
    std::optional<TemporaryFolder> unpacked;
    fs::path content = source;
    std::optional<std::string> name = family;
    if (isZip(source)) {
        unpacked.emplace("guideimport-");
        unzip(source, unpacked->path());
        content = packContentRoot(unpacked->path());
        // Recordings at the archive's top level have no folder to name the family after.
        if (!name && content == unpacked->path()) name = source.stem().string();
    }

    // A folder's whole name is the family's ("Cues 2.0" stays "Cues 2.0"): only files have
    // extensions.
    std::string cleaned = detail::trimBlanks(name ? *name : content.filename().string());
    // A slash left in the name would be read as another folder level: "AC/DC" becomes the single
    // folder "AC-DC".
    std::replace(cleaned.begin(), cleaned.end(), '/', '-');
    if (cleaned.empty()) throw ImportError(ImportError::Kind::emptyName, "The pack has no name to give its family.");
    // Checked before the name joins a path, so nothing has been created yet when a name is
    // refused.
    if (const auto problem = PathName::problem(cleaned)) throw PackNameError("family", cleaned, *problem);

    const fs::path familyFolder = guideSamplesFolderURL(userLibrary) / cleaned;
    // Must be read before makeFolders, which would make the answer true every time; noAudio relies
    // on it to spare a family that was there before.
    const bool existed = detail::somethingExists(familyFolder);
    const fs::path main = familyFolder / "MAIN";
    makeFolders(main);
    makeFolders(familyFolder / "_Imported");

    // Cleans up and hands back the error for the caller to throw.
    const auto noAudio = [&] {
        if (!existed) removeUnusedFamily(familyFolder);
        return ImportError(ImportError::Kind::noAudio,
                           "No guide recordings were found in \"" + source.filename().string() + "\".");
    };
    std::vector<fs::path> recordings;
    const bool walked = detail::walkFiles(content, [&](const detail::WalkedFile& file) {
        if (isSampleFileName(file.entry.name)) recordings.push_back(file.entry.path);
    });
    // A walk that reports failure counts as no audio even if it gathered some files, so nothing is
    // copied from a folder read only in part.
    if (!walked || recordings.empty()) throw noAudio();
    // The subfolders of the source are dropped: "a/one.wav" is copied to "MAIN/one.wav".
    for (const fs::path& recording : recordings) detail::replaceWithCopy(recording, main / recording.filename());
    normalizeGuideSamples(userLibrary);
    return cleaned;
}

std::vector<std::string> importMultiTracksGuides(const fs::path& contentFolder, const fs::path& userLibrary)
{
    std::vector<std::string> families;
    for (const FolderListing::Entry& entry : FolderListing::entries(contentFolder, {.skipHidden = false})) {
        if (!entry.name.ends_with("Guides")) continue;
        const std::string language = withoutGuides(entry.name);
        // A name that cannot be a folder skips this language only; the rest of the pack still
        // comes in, unlike importFolderFamily, which throws.
        if (language.empty() || !PathName::isValidComponent(language)) continue;
        const std::string family = "MultiTracks/" + language;
        std::vector<fs::path> recordings;
        detail::walkFiles(entry.path, [&](const detail::WalkedFile& file) {
            if (isSampleFileName(file.entry.name)) recordings.push_back(file.entry.path);
        });
        // A language folder without recordings makes no empty family.
        if (recordings.empty()) continue;
        const fs::path familyFolder = guideSamplesFolderURL(userLibrary) / "MultiTracks" / language;
        makeFolders(familyFolder / "MAIN");
        makeFolders(familyFolder / "_Imported");
        int copied = 0;
        for (const fs::path& recording : recordings) {
            // The cue comes from the name without its extension, which is put back below in the
            // file's own spelling, so a ".WAV" stays ".WAV".
            const std::string cue = canonicalSampleCue(recording.stem().string());
            const std::string ext = spelledExtension(recording);
            const std::string fileName = ext.empty() ? cue : cue + "." + ext;
            // The cue is a newly made name, so it is checked again before it becomes part of a
            // path; a bad one skips just this recording.
            if (cue.empty() || !PathName::isValidComponent(fileName)) continue;
            detail::replaceWithCopy(recording, familyFolder / "MAIN" / fileName);
            ++copied;
        }
        // The folders may exist while each recording was skipped, so the count of copies decides
        // whether the family is reported.
        if (copied > 0) families.push_back(family);
    }
    normalizeGuideSamples(userLibrary);
    return families;
}

int importMultiTracksClicks(const fs::path& contentFolder, const fs::path& userLibrary)
{
    const fs::path clicks = contentFolder / "Click Tracks";
    if (!detail::somethingExists(clicks)) return 0;
    const fs::path target = clickSamplesFolderURL(userLibrary) / "Multitracks" / "Initial Pack";
    std::error_code ec;
    // A failure is not reported here: the copies below then fail as well and the answer is 0, and
    // the guides can still be imported.
    fs::create_directories(target, ec);
    int copied = 0;
    for (const FolderListing::Entry& entry : FolderListing::entries(clicks, {.skipHidden = false})) {
        // Only files directly in "Click Tracks" are taken; its subfolders are not entered.
        if (entry.isFolder || !isSampleFileName(entry.name)) continue;
        if (detail::somethingExists(target / entry.name)) continue;
        std::error_code copyError;
        // With an error code instead of an exception, a click that cannot be copied is left out of
        // the count and the loop goes on.
        if (fs::copy_file(entry.path, target / entry.name, fs::copy_options::none, copyError) && !copyError) ++copied;
    }
    return copied;
}

std::string loopCommunityFamilyName(std::string_view folderName)
{
    // Composing after upper-casing lets an "ñ" stored as "n" plus a separate tilde, as folder
    // names from macOS may be, match the literals below: "Español" becomes "ESPAÑOL" and gives
    // "Spanish".
    const std::string upper = Text::nfc(Text::upper(folderName));
    std::string language;
    if (upper == "ENGLISH")
        language = "English";
    else if (upper == "ESPANOL" || upper == "ESPAÑOL" || upper == "SPANISH")
        language = "Spanish";
    else if (upper == "FRENCH" || upper == "FRANCAIS" || upper == "FRANÇAIS")
        language = "French";
    else if (upper == "GERMAN" || upper == "DEUTSCH")
        language = "German";
    else if (upper == "GOSPEL")
        language = "Gospel";
    else
        language = capitalisedWords(folderName);
    return "Loop Community/" + language;
}

std::vector<std::string> importLoopCommunityGuides(const fs::path& contentFolder, const fs::path& userLibrary)
{
    // Stays the content folder when there is no "WAV" folder, so the languages may lie directly at
    // the top.
    fs::path languages = contentFolder;
    for (const FolderListing::Entry& entry : FolderListing::entries(contentFolder, {.skipHidden = false}))
        if (entry.isFolder && Text::upper(entry.name) == "WAV") {
            languages = entry.path;
            break;
        }

    std::vector<std::string> families;
    for (const FolderListing::Entry& entry : FolderListing::entries(languages, {.skipHidden = false})) {
        if (!entry.isFolder) continue;
        const std::string family = loopCommunityFamilyName(entry.name);
        // Cuts off the prefix that loopCommunityFamilyName puts in front, so "Loop
        // Community/Spanish" gives "Spanish". The prefix must be spelled the same in both places.
        const std::string language = family.substr(std::string_view("Loop Community/").size());
        if (!PathName::isValidComponent(language)) continue;
        std::vector<fs::path> recordings;
        detail::walkFiles(entry.path, [&](const detail::WalkedFile& file) {
            if (isSampleFileName(file.entry.name)) recordings.push_back(file.entry.path);
        });
        // Checked before any folder is made, so a language without recordings leaves nothing
        // behind.
        if (recordings.empty()) continue;
        const fs::path familyFolder = guideSamplesFolderURL(userLibrary) / "Loop Community" / language;
        makeFolders(familyFolder / "MAIN");
        makeFolders(familyFolder / "_Imported");
        for (const fs::path& recording : recordings) detail::replaceWithCopy(recording, familyFolder / "MAIN" / recording.filename());
        families.push_back(family);
    }
    normalizeGuideSamples(userLibrary);
    return families;
}

std::vector<std::string> importPack(const fs::path& source, const fs::path& userLibrary, const Progress& progress)
{
    progress.step(0, "Reading the pack");
    // Lives until the function returns or throws, so content stays valid through the import and
    // the folder is removed either way.
    std::optional<TemporaryFolder> unpacked;
    fs::path content;
    if (!isZip(source)) {
        content = packContentRoot(source);
    } else {
        unpacked.emplace("guideimport-");
        unzip(source, unpacked->path(), progress);
        content = packContentRoot(unpacked->path());
    }
    // The last point a cancel is taken: from here the pack is copied in, and a copy stopped
    // half-way would leave a family half there.
    progress.step(0.5, "Importing the pack");
    std::vector<std::string> families;
    switch (detectVendor(content)) {
    case GuideVendor::multiTracks:
        // The number of clicks copied is not used: a pack without clicks is still a valid import,
        // and the answer lists guide families only.
        importMultiTracksClicks(content, userLibrary);
        families = importMultiTracksGuides(content, userLibrary);
        break;
    case GuideVendor::loopCommunity:
        families = importLoopCommunityGuides(content, userLibrary);
        break;
    case GuideVendor::generic: {
        // Recordings at an archive's top level have no folder to name the family after.
        std::optional<std::string> family;
        if (unpacked && content == unpacked->path()) family = source.stem().string();
        // Passes the content folder rather than the archive, so it is not unpacked a second time.
        // With no family given, importFolderFamily names it after that folder. A pack without
        // recordings throws here, while the vendor importers answer an empty list.
        families = {importFolderFamily(content, family, userLibrary)};
        break;
    }
    }
    progress.finish("Imported the pack");
    return families;
}

}  // namespace selvy::GuidePack
