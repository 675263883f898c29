/*
 * Works out a song's title, key, tempo and meter from folder and set names, and turns key and
 * tempo text into usable values. downloadNaming parses the song folder's name first, then fills
 * empty fields from the names leading to the set.
 */
#include "sources/DownloadNaming.h"

#include "foundation/FileNames.h"
#include "music/MusicalKey.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace selvy::sources {

namespace fs = std::filesystem;

using FileNames::standardizedFolder;

LibraryScanner::ParsedName parseDownloadName(const std::string& name)
{
    if (name.find('|') != std::string::npos) return LibraryScanner::parseName(name);
    if (auto parsed = LibraryScanner::parseMultiTracksName(name)) return *parsed;
    return LibraryScanner::parseName(name);
}

LibraryScanner::ParsedName downloadNaming(const fs::path& songFolder, const fs::path& setFile)
{
    LibraryScanner::ParsedName naming = parseDownloadName(standardizedFolder(songFolder).filename().string());
    const auto complete = [&] { return !naming.key.empty() && !naming.bpm.empty() && !naming.timesig.empty(); };
    if (complete()) return naming;
    std::vector<std::string> names;
    // For a song folder /d/Song and a set /d/Song/A/B/x.als this is A/B, so A, B and x are tried
    // in that order; a set directly inside gives ".", which is skipped.
    const fs::path below = setFile.parent_path().lexically_normal().lexically_relative(standardizedFolder(songFolder));
    for (const fs::path& part : below)
        if (!part.empty() && part != ".") names.push_back(part.string());
    names.push_back(setFile.stem().string());
    for (const std::string& name : names) {
        const LibraryScanner::ParsedName parsed = parseDownloadName(name);
        if (naming.key.empty() && !parsed.key.empty()) {
            naming.key = parsed.key;
            // Taken only from the name that also gave the key.
            if (naming.endKey.empty()) naming.endKey = parsed.endKey;
        }
        if (naming.bpm.empty()) naming.bpm = parsed.bpm;
        if (naming.timesig.empty()) naming.timesig = parsed.timesig;
        if (complete()) break;
    }
    return naming;
}

std::string canonicalKey(const std::string& key)
{
    if (auto parsed = MusicalKey::parse(key)) return parsed->description();
    return key;
}

double tempoOf(const std::string& text)
{
    double bpm = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bpm);
    // from_chars stops at the first character it cannot use, so the end check rejects trailing
    // text: "72.5" gives 72.5, but "72bpm" gives 120.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(bpm) || bpm <= 0) return 120;
    return bpm;
}

}  // namespace selvy::sources
