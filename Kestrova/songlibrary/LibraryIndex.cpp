/*
 * Keeps the last library scan as a small JSON file and reads it back for the same root folder.
 * save encodes the index and writes it to the path from fileURL; load takes the same path and
 * leaves the checks to loadFrom. Failures come back as an absent value or false, so a caller can
 * simply go on without an index.
 */
#include "songlibrary/LibraryIndex.h"

#include "foundation/AtomicFile.h"
#include "common/AppFolders.h"
#include "common/JsonFields.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::optional<fs::path> LibraryIndex::fileURL()
{
    const fs::path folder = AppFolders::applicationSupport();
    std::error_code error;
    fs::create_directories(folder, error);
    // The error of create_directories is not looked at; what counts is whether a folder stands
    // there afterwards, which also covers one that existed before.
    if (!fs::is_directory(folder, error)) return std::nullopt;
    return folder / "library-index.json";
}

std::optional<LibraryIndex> LibraryIndex::load(const fs::path& root)
{
    const auto file = fileURL();
    if (!file) return std::nullopt;
    return loadFrom(*file, root);
}

std::optional<LibraryIndex> LibraryIndex::loadFrom(const fs::path& file, const fs::path& root)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    LibraryIndex stored;
    try {
        // Empty or cut-off text makes the parser throw, which ends in the catch below like a
        // missing key does.
        const nlohmann::json document = nlohmann::json::parse(bytes.str());
        strict::object(document, "library index");
        stored.version = strict::toInt(strict::required(document, "version"), "version");
        stored.root = strict::toString(strict::required(document, "root"), "root");
        stored.songs = strict::toList<Song>(strict::required(document, "songs"), "songs", [](const nlohmann::json& song) {
            strict::object(song, "song");
            return Song{strict::toString(strict::required(song, "folder"), "folder"),
                        strict::toString(strict::required(song, "als"), "als")};
        });
        stored.unconverted = strict::toInt(strict::required(document, "unconverted"), "unconverted");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Roots are compared as text, so "/Songs" and "/Songs/" count as different folders.
    if (stored.version != 1 || stored.root != root.string() || stored.songs.empty()) return std::nullopt;
    LibraryIndex out{1, stored.root, {}, stored.unconverted};
    for (const Song& song : stored.songs) {
        std::error_code error;
        // The error_code form does not throw: a path that cannot be checked is dropped like a
        // missing one. The unconverted count is kept as stored.
        if (fs::exists(song.als, error)) out.songs.push_back(song);
    }
    if (out.songs.empty()) return std::nullopt;
    return out;
}

std::string LibraryIndex::encoded() const
{
    // ordered_json writes keys in the order they are added, so equal indexes give equal text.
    ordered_json songList = ordered_json::array();
    for (const Song& song : songs) songList.push_back(ordered_json{{"folder", song.folder}, {"als", song.als}});
    ordered_json document{{"version", version}, {"root", root}, {"songs", songList}, {"unconverted", unconverted}};
    return document.dump();
}

bool LibraryIndex::save() const
{
    const auto file = fileURL();
    if (!file) return false;
    // Encoding is inside the try as well, because dump throws on text that is not valid UTF-8.
    try {
        selvy::writeFileAtomically(*file, encoded());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kestrova
