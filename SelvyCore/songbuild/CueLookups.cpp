/*
 * Converts cues between analysis rows and guide-lane entries, shifts and searches them, and picks
 * the guide stem from a file list. The functions work on their arguments alone and return new
 * values, keeping the order of the input.
 */
#include "songbuild/CueLookups.h"

#include "foundation/Text.h"

namespace selvy::songbuild {

std::vector<CueEntry> cueEntries(const std::vector<liveset::TimedName>& rows)
{
    std::vector<CueEntry> entries;
    entries.reserve(rows.size());
    for (const liveset::TimedName& row : rows) entries.push_back({row.name, row.beat.beats(), std::nullopt});
    return entries;
}

std::vector<liveset::TimedName> cueNamesAndBeats(const std::vector<CueEntry>& entries)
{
    std::vector<liveset::TimedName> rows;
    rows.reserve(entries.size());
    for (const CueEntry& entry : entries) rows.push_back({music::BeatPosition::fromBeats(entry.beat), entry.name});
    return rows;
}

std::vector<CueEntry> shiftedCueEntries(const std::vector<CueEntry>& entries, double offset)
{
    std::vector<CueEntry> shifted = entries;
    // Results are not held at zero: beat 2 with offset -4 becomes -2.
    for (CueEntry& entry : shifted) entry.beat += offset;
    return shifted;
}

bool hasCue(const std::vector<liveset::TimedName>& cues, std::string_view name, double beat)
{
    for (const liveset::TimedName& cue : cues) {
        // For beat 16, cues from 12 to 20 match and one at 20.5 does not.
        if (std::fabs(cue.beat.beats() - beat) <= 4 && Text::caseInsensitiveCompare(cue.name, name) == 0) return true;
    }
    return false;
}

std::optional<std::filesystem::path> guideStemFile(const std::vector<std::filesystem::path>& files,
                                                   const std::set<std::string>& extensions)
{
    for (const std::filesystem::path& file : files) {
        const std::string name = file.filename().string();
        // macOS keeps metadata in "._" files, so "._Guide.wav" has a fitting name and extension
        // but no audio.
        if (name.starts_with("._")) continue;
        std::string extension = Text::lower(file.extension().string());
        // ".WAV" is looked up as "wav", so `extensions` must hold lower-case entries without the
        // dot.
        if (!extension.empty()) extension.erase(0, 1);
        if (!extensions.count(extension)) continue;
        if (Text::lower(file.stem().string()).find("guide") != std::string::npos) return file;
    }
    return std::nullopt;
}

}  // namespace selvy::songbuild
