/*
 * Decides from file names, set headers and archive listings whether something is a MultiTracks
 * download, and takes title, key and tempo out of a download's folder name. Both public set checks
 * end in one private test that weighs the set's name, its creator and major version, and the stems
 * folder beside it. They differ only in where the header values come from: a file read here, or a
 * set already open. Nothing found is kept between calls.
 */
#include "importer/MultiTracksDetector.h"

#include "audio/AudioKinds.h"
#include "foundation/ArchiveListing.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/SetHeader.h"
#include "music/MusicalKey.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <vector>

namespace selvy::MultiTracksDetector {

namespace fs = std::filesystem;

const std::vector<std::string>& stemExtensions()
{
    // Built on the first call and kept from then on, so the returned reference stays valid for
    // callers.
    static const auto extensions = audio::extensionsFor<std::vector<std::string>>(&audio::AudioKind::stem, ".");
    return extensions;
}

bool isStemFileName(std::string_view name)
{
    return !name.starts_with("._") && audio::nameEndsWithKind(name, &audio::AudioKind::stem);
}

bool folderHoldsStems(const fs::path& folder)
{
    std::error_code ec;
    // A folder that cannot be opened, or a listing that fails midway, ends the loop through ec and
    // counts as holding no stems.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (isStemFileName(it->path().filename().string())) return true;
    }
    return false;
}

namespace {

bool isNamedMultiTracksSet(const fs::path& setFile) { return Text::lower(setFile.filename().string()) == "multitrack.als"; }

bool isMultiTracksSet(const fs::path& setFile, const std::optional<std::string>& creator, const std::optional<std::string>& major)
{
    const bool named = isNamedMultiTracksSet(setFile);
    const bool stems = folderHoldsStems(setFile.parent_path() / kStemsFolderName);
    // A Live 8 creator settles the version, so the major is not consulted. Otherwise stems count
    // only with major "4"; without a major the name alone decides.
    if (creator && creator->starts_with("Ableton Live 8")) return named || stems;
    if (!major) return named;
    return named || (stems && *major == "4");
}

}  // namespace

bool isMultiTracksSet(const fs::path& setFile)
{
    try {
        const SetHeader header = readSetHeader(setFile);
        return isMultiTracksSet(setFile, header.creator(), header.majorVersion());
    } catch (const std::exception&) {
        return isNamedMultiTracksSet(setFile);
    }
}

bool isMultiTracksSet(const SetView& set) { return isMultiTracksSet(set.file(), set.creator(), set.majorVersion()); }

std::string liveVersion(const fs::path& setFile)
{
    std::string creator;
    try {
        creator = readSetHeader(setFile).creator().value_or("");
    } catch (const std::exception&) {
        return {};
    }
    // "Ableton Live 11.3" gives "11", while a Live 8 creator matches none and gives an empty
    // string.
    for (std::string_view major : {"12", "11", "10", "9"}) {
        if (creator.find("Live " + std::string(major)) != std::string::npos) return std::string(major);
    }
    return {};
}

bool isMultiTracksEntry(std::string_view entryPath)
{
    const std::string lower = Text::lower(entryPath);
    return lower.find("multitrack.als") != std::string::npos || lower.find("multitracks/") != std::string::npos;
}

bool zipHoldsMultiTracks(const fs::path& zip)
{
    const auto paths = ArchiveListing::entryPaths(zip);
    return paths && std::any_of(paths->begin(), paths->end(), [](const std::string& path) { return isMultiTracksEntry(path); });
}

ParsedName parseDownloadName(std::string_view folderName)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // The bound includes the size itself: after a trailing dash, start equals the size and substr
    // still gives a valid empty piece, which is dropped.
    while (start <= folderName.size()) {
        const size_t dash = folderName.find('-', start);
        const size_t end = dash == std::string_view::npos ? folderName.size() : dash;
        std::string piece = Text::trimHorizontal(folderName.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (pieces.empty()) return ParsedName{std::string(folderName), std::nullopt, std::nullopt};

    ParsedName parsed;
    parsed.title = pieces.front();
    // The key is the piece before the last one, but only a piece of its own that reads as a
    // key: in "Title - Artist" that piece is the title, and a set would name the title its key.
    if (pieces.size() >= 3 && MusicalKey::parse(pieces[pieces.size() - 2])) parsed.key = pieces[pieces.size() - 2];
    // Only the last piece is searched: "72 BPM" gives 72, while digits and dots that form no
    // number, as in "1.2.3 bpm", leave the tempo absent.
    static const Regex tempoPattern(R"(([\d.]+)\s*bpm)", Regex::Options{.caseInsensitive = true});
    if (const auto match = tempoPattern.search(pieces.back()); match && (*match)[1])
        parsed.tempo = music::parseNumber(*(*match)[1]);
    return parsed;
}

}  // namespace selvy::MultiTracksDetector
