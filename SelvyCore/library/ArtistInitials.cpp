#include "library/ArtistInitials.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "packs/GuidePack.h"

#include <mutex>
#include <nlohmann/json.hpp>

namespace selvy::ArtistInitials {

namespace {

namespace fs = std::filesystem;
using Map = std::map<std::string, std::string>;

/// The file's JSON object; absent when the file is missing, unreadable or holds no object.
std::optional<nlohmann::json> readObject(const fs::path& path)
{
    try {
        nlohmann::json json = nlohmann::json::parse(readFile(path), nullptr, false);
        if (json.is_object()) return json;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

/// The string members of the object. Other members are skipped one by one, so that one
/// stray value never hides the user's other initials.
Map initialsIn(const std::optional<nlohmann::json>& object)
{
    Map map;
    if (!object) return map;
    for (const auto& [name, value] : object->items()) {
        if (value.is_string()) map.emplace(name, value.get<std::string>());
    }
    return map;
}

/// The read the calling thread answers from, when one lives.
thread_local const ReadOnce* currentRead = nullptr;

/// The read that answers for `userLibrary` on this thread; null when the file must be read.
const ReadOnce* readFor(const fs::path& userLibrary)
{
    return currentRead && currentRead->userLibrary() == userLibrary ? currentRead : nullptr;
}

/// Saves read, change and write the file as one step, so two saves in this process never
/// lose each other's entries.
std::mutex& saveLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

fs::path file(const fs::path& userLibrary) { return GuidePack::homeFolder(userLibrary) / "artist-initials.json"; }

std::string key(std::string_view artist)
{
    static const Regex whiteSpace("\\s+");
    return Text::lower(whiteSpace.replaceAll(Text::trimWhitespace(artist), " "));
}

// Read on every call: the file is small, and another process (the companion app) may have
// changed it since.
Map all(const fs::path& userLibrary)
{
    if (const ReadOnce* read = readFor(userLibrary)) return read->all();
    return initialsIn(readObject(file(userLibrary)));
}

std::optional<std::string> initials(std::string_view artist, const fs::path& userLibrary)
{
    if (const ReadOnce* read = readFor(userLibrary)) return read->initials(artist);
    const std::string wanted = key(artist);
    if (wanted.empty()) return std::nullopt;
    for (const auto& [name, value] : all(userLibrary)) {
        if (key(name) != wanted) continue;
        std::string trimmed = Text::trimHorizontal(value);
        if (trimmed.empty()) return std::nullopt;
        return trimmed;
    }
    return std::nullopt;
}

bool set(std::string_view artist, const std::optional<std::string>& initials, const fs::path& userLibrary)
{
    const std::string name = Text::trimHorizontal(artist);
    const std::string wanted = key(name);
    if (name.empty() || wanted.empty()) return true;
    const fs::path path = file(userLibrary);

    std::lock_guard save(saveLock());
    // Work on the file's whole object, not the map of initials: members this store does not
    // read stay as they are.
    nlohmann::json object = readObject(path).value_or(nlohmann::json::object());
    for (auto it = object.begin(); it != object.end();) {
        if (key(it.key()) == wanted) it = object.erase(it);
        else ++it;
    }
    const std::string value = Text::trimHorizontal(initials.value_or(std::string()));
    if (!value.empty()) object[name] = value;

    bool saved = true;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (object.empty()) {
        fs::remove(path, error);
        saved = !error;
    } else {
        try {
            writeFileAtomically(path, object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        } catch (const std::exception&) {
            saved = false;
        }
    }
    return saved;
}

ReadOnce::ReadOnce(const fs::path& userLibrary)
    : m_userLibrary(userLibrary), m_all(initialsIn(readObject(file(userLibrary)))), m_hidden(currentRead)
{
    // In name order, as `initials` looks through the file: the first spelling of an artist wins.
    for (const auto& [name, value] : m_all) m_byKey.emplace(key(name), Text::trimHorizontal(value));
    currentRead = this;
}

ReadOnce::~ReadOnce() { currentRead = m_hidden; }

std::optional<std::string> ReadOnce::initials(std::string_view artist) const
{
    const std::string wanted = key(artist);
    if (wanted.empty()) return std::nullopt;
    const auto found = m_byKey.find(wanted);
    if (found == m_byKey.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

}  // namespace selvy::ArtistInitials
