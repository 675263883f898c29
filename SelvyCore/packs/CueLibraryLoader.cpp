/*
 * Works out which recording of a guide family plays each cue, both for the built-in vocabulary and
 * for the cues of a second family. The selected family's recordings are first reduced to one per
 * name and indexed by file and by name; every row is then answered from those tables, the family's
 * aliases and the pack index. The filters at the end sort finished rows into lists by how they
 * were answered. They rely on the fields the row look-up sets and consult neither the index nor
 * the disk.
 */
#include "packs/CueLibraryLoader.h"

#include "cuenames/GuideCueVocabulary.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace selvy::CueLibrarySheet {

namespace fs = std::filesystem;

namespace {

// The generic form has "/" on every platform, so one search text is enough. The slashes on both
// sides demand a whole folder name, in exactly this letter case.
bool isOwnFile(const fs::path& file) { return file.generic_string().find("/_Imported/") != std::string::npos; }

struct PathHash {
    size_t operator()(const fs::path& path) const { return fs::hash_value(path); }
};

/// The family's recordings with the tables every row looks its answer up in.
class FamilyRows {
public:
    // Keeps one recording per upper-cased name, sorts them, then fills the two look-up tables. The
    // index and the aliases are held by reference and must outlive this object.
    FamilyRows(const GuidePackIndex& index, std::string_view family, const std::map<std::string, std::string>& aliases)
        : m_index(index), m_family(family), m_aliases(aliases)
    {
        std::unordered_map<std::string, GuidePack::NamedFile> kept;
        std::vector<std::string> keyOrder;
        std::unordered_set<std::string> stockNames;
        for (GuidePack::NamedFile& entry : index.cueList(family)) {
            std::string key = Text::upper(entry.name);
            const bool own = isOwnFile(entry.url);
            // Stock names are noted even when the stock file loses its place, since the override
            // flag needs them afterwards.
            if (!own) stockNames.insert(key);
            const auto existing = kept.find(key);
            if (existing == kept.end()) {
                keyOrder.push_back(key);
                // With a stock, an own and another stock file of one name, in that order, the own
                // file replaces the first and the third is ignored.
                kept.emplace(std::move(key), std::move(entry));
            } else if (own || !isOwnFile(existing->second.url)) {
                // An own recording always wins over a stock one; of two alike the later wins.
                existing->second = std::move(entry);
            }
        }
        // The hash map has no useful order, so the keys are visited in the order they were first
        // listed.
        for (const std::string& key : keyOrder) {
            GuidePack::NamedFile& entry = kept.at(key);
            // Ownership is read before the path is moved out of the entry.
            const bool own = isOwnFile(entry.url);
            m_recordings.push_back(Recording{std::move(entry.name), std::move(entry.url), own, own && stockNames.contains(key)});
        }
        std::stable_sort(m_recordings.begin(), m_recordings.end(), [](const Recording& a, const Recording& b) {
            const int order = Text::finderCompare(a.name, b.name);
            return order != 0 ? order < 0 : a.name < b.name;
        });
        for (const Recording& recording : m_recordings) {
            m_nameByFile.emplace(recording.url, recording.name);
            m_fileByName.emplace(Text::upper(recording.name), recording.url);
        }
    }

    const std::vector<Recording>& recordings() const { return m_recordings; }

    /// The row of cue `cue` looked up under `key`.
    MatchRow row(std::string cue, std::string key) const
    {
        // Tries three answers in order: an alias that names a recording of this family, the
        // index's own look-up, and finally a mere suggestion. `plays` and `url` are set together
        // or not at all, and `isExplicit` is set only with them; the row filters depend on this.
        MatchRow row{std::move(cue), std::move(key), std::nullopt, std::nullopt, false, std::nullopt};
        if (const auto alias = m_aliases.find(Text::upper(row.key)); alias != m_aliases.end()) {
            // An answer naming no recording of the family is passed over.
            if (const auto file = m_fileByName.find(Text::upper(alias->second)); file != m_fileByName.end()) {
                // The name is shown as the alias spells it, which may differ in letter case from
                // the recording's listed name.
                row.plays = alias->second;
                row.url = file->second;
                row.isExplicit = true;
                return row;
            }
        }
        if (auto file = m_index.sampleURL(row.key, m_family)) {
            // The name is taken before the path is moved into the row.
            row.plays = nameOf(*file);
            row.url = std::move(file);
            return row;
        }
        row.suggestion = suggestion(row.key);
        return row;
    }

private:
    // The index may answer with a file that is not among the kept recordings, for instance one
    // that lost its name to another; such a file goes by its name without extension.
    std::string nameOf(const fs::path& file) const
    {
        const auto found = m_nameByFile.find(file);
        return found != m_nameByFile.end() ? found->second : file.stem().string();
    }

    /// The recording of the cue without its trailing number ("VERSE 3" → Verse); none for a
    /// cue without one.
    std::optional<std::string> suggestion(const std::string& key) const
    {
        static const Regex trailingNumber(R"(\s+\d+$)");
        // "VERSE 3" matches from position 5, which leaves "VERSE" to look up. "VERSE3" has no
        // blank before the number and gets no suggestion.
        const auto match = trailingNumber.search(key);
        if (!match) return std::nullopt;
        const std::string base(Text::trimBlanks(std::string_view(key).substr(0, match->start)));
        // A key that is only blanks and a number, such as " 3", leaves nothing to look up.
        if (base.empty()) return std::nullopt;
        const auto file = m_index.sampleURL(base, m_family);
        if (!file) return std::nullopt;
        return nameOf(*file);
    }

    const GuidePackIndex& m_index;
    std::string m_family;
    const std::map<std::string, std::string>& m_aliases;
    std::vector<Recording> m_recordings;
    std::unordered_map<fs::path, std::string, PathHash> m_nameByFile;
    std::unordered_map<std::string, fs::path> m_fileByName;
};

// Alias answers are excluded even when the words agree, which keeps the explicit and identical
// lists apart.
bool playsTheSameWord(const MatchRow& row)
{
    return row.plays && !row.isExplicit && comparisonForm(row.cue) == comparisonForm(*row.plays);
}

template <class Keep>
std::vector<MatchRow> rowsWhere(const std::vector<MatchRow>& rows, Keep keep)
{
    std::vector<MatchRow> kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), keep);
    return kept;
}

}  // namespace

// Since separators vanish completely, "Intro/Verse 2" becomes "INTROVERSE2"; the form serves for
// comparing, not for display.
std::string comparisonForm(std::string_view name)
{
    static const Regex separators("[-_/ ]+");
    return separators.replaceAll(Text::upper(Text::foldDiacritics(name)), "");
}

Loaded loadFamily(const GuidePackIndex& index, std::string_view family, std::string_view compare,
                  const std::map<std::string, std::string>& aliases)
{
    if (family.empty()) return {};
    const FamilyRows lined(index, family, aliases);
    Loaded loaded;
    loaded.recordings = lined.recordings();

    if (!compare.empty()) {
        // Upper-casing merges spellings that differ only in case, so each compare cue gives one
        // row.
        std::set<std::string> cues;  // byte order of UTF-8 is code point order
        for (const GuidePack::NamedFile& entry : index.cueList(compare)) cues.insert(Text::upper(entry.name));
        for (const std::string& cue : cues) {
            // The row is looked up under the compare family's file name for the cue, so aliases
            // are matched against that name and not against the cue.
            MatchRow row = lined.row(cue, index.sampleBaseName(cue, compare));
            // Counted before the row is moved into the list.
            if (playsTheSameWord(row)) ++loaded.identicalCount;
            loaded.rows.push_back(std::move(row));
        }
    }

    // A vocabulary name serves as both cue and key.
    const auto vocabularyRows = [&lined](const std::vector<std::string>& names) {
        std::vector<MatchRow> rows;
        rows.reserve(names.size());
        for (const std::string& name : names) rows.push_back(lined.row(name, name));
        return rows;
    };
    loaded.sectionRows = vocabularyRows(GuideCueVocabulary::sections());
    loaded.performanceRows = vocabularyRows(GuideCueVocabulary::performance());
    loaded.countRows = vocabularyRows(GuideCueVocabulary::counts());

    // Recordings count as played by file, not by name, and only through vocabulary rows. One that
    // plays just a compare cue therefore still appears among the others.
    std::unordered_set<fs::path, PathHash> played;
    for (const auto* rows : {&loaded.sectionRows, &loaded.performanceRows, &loaded.countRows})
        for (const MatchRow& row : *rows)
            if (row.url) played.insert(*row.url);
    for (const Recording& recording : loaded.recordings)
        if (!played.contains(recording.url)) loaded.otherRecordings.push_back(recording);
    return loaded;
}

// One index serves both families, so the folder is scanned once. The aliases come from the User
// Library, whichever root is scanned.
Loaded loadFamily(const fs::path& root, std::string_view family, std::string_view compare, const fs::path& userLibrary)
{
    if (family.empty()) return {};
    const std::optional<GuidePackIndex> index = GuidePackIndex::build(root);
    if (!index) return {};
    return loadFamily(*index, family, compare, GuidePack::aliases(family, userLibrary));
}

std::vector<MatchRow> missingRows(const std::vector<MatchRow>& rows)
{
    return rowsWhere(rows, [](const MatchRow& row) { return !row.plays; });
}

std::vector<MatchRow> explicitRows(const std::vector<MatchRow>& rows)
{
    return rowsWhere(rows, [](const MatchRow& row) { return row.isExplicit; });
}

// Takes the played rows that neither an alias nor an equal word accounts for. With the missing,
// explicit and identical rows this covers each row exactly once.
std::vector<MatchRow> renamedRows(const std::vector<MatchRow>& rows)
{
    return rowsWhere(rows, [](const MatchRow& row) { return row.plays && !row.isExplicit && !playsTheSameWord(row); });
}

std::vector<MatchRow> identicalRows(const std::vector<MatchRow>& rows) { return rowsWhere(rows, playsTheSameWord); }

// A subset of the missing rows, so these rows appear in both lists.
std::vector<MatchRow> suggestedRows(const std::vector<MatchRow>& rows)
{
    return rowsWhere(rows, [](const MatchRow& row) { return !row.plays && row.suggestion; });
}

std::vector<MatchRow> vocabularyRows(const Loaded& loaded)
{
    std::vector<MatchRow> rows = loaded.sectionRows;
    rows.insert(rows.end(), loaded.performanceRows.begin(), loaded.performanceRows.end());
    rows.insert(rows.end(), loaded.countRows.begin(), loaded.countRows.end());
    return rows;
}

}  // namespace selvy::CueLibrarySheet
