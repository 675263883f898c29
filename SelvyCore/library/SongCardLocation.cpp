#include "library/SongCardLocation.h"

#include "foundation/Sha256.h"
#include "foundation/Text.h"
#include "importer/MultiTracksDetector.h"
#include "liveset/SetTracks.h"
#include "packs/GuidePack.h"

#include <array>
#include <mutex>
#include <string>
#include <system_error>

namespace selvy::TemplateSongBuilder {

namespace fs = std::filesystem;

namespace {

std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<fs::path>& overrideFolder()
{
    static std::optional<fs::path> folder;
    return folder;
}

/// The set's absolute path with "." and ".." resolved (links not followed), without a
/// trailing slash: the text the card name's digest is taken of.
std::string standardizedPath(const fs::path& setFile)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(setFile, ec);
    if (ec) absolute = setFile;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

/// The first 10 lower-case hex digits of the SHA-256 of the text.
std::string digestPrefix(const std::string& text)
{
    return sha256Hex(text).substr(0, 10);
}

bool isFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::optional<fs::path> cardsFolderOverride()
{
    std::lock_guard lock(overrideMutex());
    return overrideFolder();
}

void setCardsFolderOverride(std::optional<fs::path> folder)
{
    std::lock_guard lock(overrideMutex());
    overrideFolder() = std::move(folder);
}

fs::path cardsFolder(const UserDefaults& defaults)
{
    if (auto chosen = cardsFolderOverride()) return *chosen;
    return GuidePack::appFolder(GuidePack::userLibraryURL(defaults)) / "Cards";
}

fs::path sidecarCardURL(const fs::path& setFile)
{
    fs::path card = setFile;
    return card.replace_extension(".selvycore.json");
}

fs::path legacyCardURL(const fs::path& setFile)
{
    fs::path card = setFile;
    return card.replace_extension(".kestrova.json");
}

fs::path libraryCardURL(const fs::path& setFile, const UserDefaults& defaults)
{
    const std::string name = setFile.stem().string() + "-" + digestPrefix(standardizedPath(setFile)) + ".selvycore.json";
    return cardsFolder(defaults) / name;
}

fs::path songCardURL(const fs::path& setFile, const UserDefaults& defaults)
{
    if (isProjectSetOutsideDownload(setFile)) return sidecarCardURL(setFile);
    return libraryCardURL(setFile, defaults);
}

bool isMultiTracksSong(const fs::path& setFile)
{
    const fs::path folder = setFile.parent_path();
    std::error_code ec;
    if (!fs::exists(folder / "Ableton Project Info", ec)) return false;
    if (Text::lower(setFile.filename().string()) == "multitrack.als") return true;
    return MultiTracksDetector::folderHoldsStems(folder / MultiTracksDetector::kStemsFolderName);
}

std::optional<fs::path> existingSongCardURL(const fs::path& setFile, const UserDefaults& defaults)
{
    for (const fs::path& candidate : {songCardURL(setFile, defaults), sidecarCardURL(setFile), legacyCardURL(setFile)}) {
        if (isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace selvy::TemplateSongBuilder
