/*
 * Scans a guide pack folder into lookup tables and defines the name rules those tables rest on.
 * build walks the tree and files each accepted recording under its base name and, where it has
 * one, its family; recordings in "_Imported" hold their cue keys against pack files. Languages,
 * sorted name lists and aliases are then derived from the finished tables. Cue keys go through
 * normalizedCueName and family keys through Text::lower, so a lookup must form its key the same
 * way. The filled Data becomes shared const content, paired with an empty memo.
 */
#include "packs/GuidePackIndex.h"

#include "audio/AudioKinds.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "cuenames/CueLanguages.h"
#include "packs/FamilyAliases.h"
#include "foundation/detail/Blanks.h"
#include "packs/detail/FolderWalk.h"
#include "packs/detail/GuidePackMemo.h"

#include <algorithm>
#include <unordered_set>

namespace selvy {

namespace fs = std::filesystem;

namespace GuidePack {

const std::set<std::string, std::less<>>& audioExtensions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const auto extensions = audio::extensionsFor<std::set<std::string, std::less<>>>(&audio::AudioKind::packSample);
    return extensions;
}

const std::set<std::string, std::less<>>& familyRecordingExtensions()
{
    static const auto extensions = audio::extensionsFor<std::set<std::string, std::less<>>>(&audio::AudioKind::familyRecording);
    return extensions;
}

const std::set<std::string, std::less<>>& ownRecordingExtensions()
{
    static const auto extensions = audio::extensionsFor<std::set<std::string, std::less<>>>(&audio::AudioKind::stem);
    return extensions;
}

bool isSampleFileName(const std::string& fileName)
{
    // rfind with position 0 can match only at the start, so this is a prefix test: "._a.wav" is
    // refused, "a._b.wav" is not.
    return fileName.rfind("._", 0) != 0 && audioExtensions().count(detail::lowerExtension(fileName)) > 0;
}

bool isFamilyRecordingFileName(const std::string& fileName)
{
    return fileName.rfind("._", 0) != 0 && familyRecordingExtensions().count(detail::lowerExtension(fileName)) > 0;
}

bool isOwnRecordingFileName(const std::string& fileName)
{
    return fileName.rfind("._", 0) != 0 && ownRecordingExtensions().count(detail::lowerExtension(fileName)) > 0;
}

std::string normalizedCueName(std::string_view name)
{
    static const Regex separators("[-_/]+");
    static const Regex whiteSpace(R"(\s+)");
    std::string key = Text::lower(Text::foldDiacritics(Text::nfc(name)));
    // Separators must become blanks before white space is collapsed: "verse - 2" turns into
    // "verse", three blanks, "2", and the next step makes that "verse 2". The other way round the
    // three blanks would stay.
    key = separators.replaceAll(key, " ");
    key = whiteSpace.replaceAll(key, " ");
    return detail::trimBlanks(key);
}

std::map<std::string, std::string> detectLanguages(const FamilyLookup& lookup)
{
    // The translated names never change, so their keys are computed once.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> languages = [] {
        std::vector<std::pair<std::string, std::vector<std::string>>> keys;
        for (const char* code : {"es", "fr", "pt"}) {
            std::vector<std::string> names;
            // Kept as a list, so two English cues that share a translation both count when a
            // family holds that key.
            for (const auto& [english, translated] : translationTable(code)) names.push_back(normalizedCueName(translated));
            keys.emplace_back(code, std::move(names));
        }
        return keys;
    }();

    std::map<std::string, std::string> result;
    for (const auto& [family, names] : lookup) {
        std::string bestCode = "en";
        size_t bestCount = 0;
        for (const auto& [code, translated] : languages) {
            const size_t count = static_cast<size_t>(
                std::count_if(translated.begin(), translated.end(), [&familyNames = names](const std::string& key) { return familyNames.count(key) > 0; }));
            // A tie keeps the earlier language: with 4 matches each for es and fr, the result is
            // es.
            if (count > bestCount) {
                bestCode = code;
                bestCount = count;
            }
        }
        // With a best count of 2 the family gets no entry, and language() then falls back to "en".
        if (bestCount >= 3) result[family] = bestCode;
    }
    return result;
}

bool nameOrderLess(const std::string& a, const std::string& b)
{
    const bool aEnglish = Text::lower(a).rfind("english", 0) == 0;
    const bool bEnglish = Text::lower(b).rfind("english", 0) == 0;
    if (aEnglish != bEnglish) return aEnglish;
    const int order = Text::finderCompare(a, b);
    // Names that Finder order treats as equal are told apart by their bytes. The names sorted here
    // come out of hash sets, so without this their order could vary.
    return order != 0 ? order < 0 : a < b;
}

}  // namespace GuidePack

namespace {

void sortNames(std::vector<std::string>& names) { std::sort(names.begin(), names.end(), GuidePack::nameOrderLess); }

}  // namespace

std::optional<GuidePackIndex> GuidePackIndex::build(const fs::path& root)
{
    auto data = std::make_shared<Data>();
    data->root = root;

    std::unordered_set<std::string> voices;
    std::unordered_set<std::string> families;
    // Whether the entry a lookup key holds lies in a user's "_Imported" folder, which no pack
    // file may displace.
    std::unordered_map<std::string, std::unordered_map<std::string, bool>> heldByImported;

    const bool listed = detail::walkFiles(root, [&](const detail::WalkedFile& walked) {
        const std::string& fileName = walked.entry.name;
        const std::vector<std::string>& folders = walked.folders;
        // Alternate reference recordings of learned voices are not pack cues, and their
        // folders are no family.
        if (std::find(folders.begin(), folders.end(), "_AltRefs") != folders.end()) return;
        // Every own recording's format is one a family plays, so "_Imported" needs no rule of
        // its own.
        if (!GuidePack::isFamilyRecordingFileName(fileName)) return;
        // True only when the file lies directly in "_Imported"; such a file may replace whatever
        // holds its key.
        const bool inImported = !folders.empty() && folders.back() == "_Imported";

        const fs::path& file = walked.entry.path;
        const std::string base = detail::baseName(fileName);
        const std::string normalizedBase = GuidePack::normalizedCueName(base);
        data->filesByBase[base] = file;
        data->filesByBaseNorm[normalizedBase] = file;
        // Only the first " - " splits the name: "Anna - Verse - Soft" gives the voice "Anna" and
        // the cue "Verse - Soft".
        const size_t dash = base.find(" - ");
        if (dash != std::string::npos) voices.insert(base.substr(0, dash));

        std::vector<std::string> dirs = folders;
        // One trailing storage folder is dropped, so "Spanish/MAIN" and "Spanish/_Imported" both
        // feed the family "Spanish".
        if (!dirs.empty() && (dirs.back() == "MAIN" || dirs.back() == "_Imported")) dirs.pop_back();
        // A file in the root, or directly in the root's own "MAIN" or "_Imported", stays reachable
        // by base name but belongs to no family.
        if (dirs.empty()) return;

        const std::string family = Text::join(dirs, "/");
        const std::string key = Text::lower(family);
        families.insert(family);
        const std::string name = dash == std::string::npos ? base : base.substr(dash + 3);
        data->familyCueList[key].push_back(GuidePack::NamedFile{name, file});

        // Wider than inImported: for "Spanish/_Imported/Old/a.wav" this is true while inImported
        // is false. Such a file holds its key against pack files but cannot displace an imported
        // one.
        const bool anywhereInImported = std::find(folders.begin(), folders.end(), "_Imported") != folders.end();
        auto& lookup = data->familyLookup[key];
        auto& imported = heldByImported[key];
        // "Anna - Verse 2" is found both as "verse 2" and as "anna verse 2". Without a voice the
        // two keys are equal and the second pass changes nothing.
        for (const std::string& lookupKey : {GuidePack::normalizedCueName(name), normalizedBase}) {
            const auto existing = lookup.find(lookupKey);
            // Makes the outcome independent of walk order: a pack file walked after an imported
            // one is skipped here, and one walked before it is overwritten below. Between two pack
            // files the later wins.
            if (!inImported && existing != lookup.end() && imported[lookupKey]) continue;
            lookup[lookupKey] = file;
            imported[lookupKey] = anywhereInImported;
        }
    });
    if (!listed || data->filesByBase.empty()) return std::nullopt;

    // Needs the complete familyLookup, since a family's files may be spread over several folders.
    data->detectedLanguage = GuidePack::detectLanguages(data->familyLookup);
    data->voices.assign(voices.begin(), voices.end());
    sortNames(data->voices);
    data->familyNames.assign(families.begin(), families.end());
    sortNames(data->familyNames);

    // In name order, so that of two family paths differing only in case the same one wins
    // every time.
    for (const std::string& family : data->familyNames) {
        const auto members = GuidePack::readAliasesFile(root / family / "aliases.json");
        if (!members) continue;
        std::map<std::string, std::string> normalized;
        for (const auto& [key, target] : *members) normalized[GuidePack::normalizedCueName(key)] = target;
        // Replaces the whole map: aliases of two family paths differing only in case are not
        // merged.
        data->familyAliases[Text::lower(family)] = std::move(normalized);
    }

    GuidePackIndex index;
    // From here the content is reachable only as const, which lets copies of the index read it
    // without a lock.
    index.m_data = std::move(data);
    index.m_memo = std::make_shared<Memo>();
    return index;
}

// The pointer leads into the shared content and is valid while some copy of the index lives; null
// means an unknown family.
const std::vector<GuidePack::NamedFile>* GuidePackIndex::cuesOf(std::string_view family) const
{
    const auto found = m_data->familyCueList.find(Text::lower(family));
    return found == m_data->familyCueList.end() ? nullptr : &found->second;
}

}  // namespace selvy
