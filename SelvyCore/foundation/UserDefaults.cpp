/*
 * Serves typed settings by key, from memory or from one JSON file, and works out the user's
 * config, data and cache folders. The typed readers go through the virtual `object`, so they work
 * over either store and report a value of another type as absent. The file store reads its file
 * once, at construction; later reads come from memory under the mutex, and a change reaches memory
 * only after it has been written to disk.
 */
#include "foundation/UserDefaults.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/JsonNumbers.h"
#include "foundation/PathName.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace selvy {

std::optional<bool> UserDefaults::boolValue(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<int64_t> UserDefaults::integer(std::string_view key) const
{
    auto value = object(key);
    if (!value) return std::nullopt;
    return JsonNumbers::wholeNumber(*value);
}

std::optional<std::string> UserDefaults::string(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<nlohmann::json> InMemoryDefaults::object(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

void InMemoryDefaults::set(std::string_view key, nlohmann::json value)
{
    std::lock_guard lock(m_mutex);
    m_values.insert_or_assign(std::string(key), std::move(value));
}

void InMemoryDefaults::remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_values.find(key); it != m_values.end()) m_values.erase(it);
}

FileDefaults::FileDefaults(std::filesystem::path file) : m_file(std::move(file))
{
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec)) return;
    try {
        auto parsed = nlohmann::json::parse(readFile(m_file));
        // Valid JSON such as `[]` parses without an exception yet has no keys. `m_values` then
        // stays the empty object it starts as, so lookups still work and find nothing.
        if (!parsed.is_object()) {
            m_loadError = "\"" + m_file.string() + "\" does not hold a settings object.";
            return;
        }
        m_values = std::move(parsed);
    } catch (const std::exception& e) {
        m_loadError = "Could not read settings \"" + m_file.string() + "\": " + e.what();
    }
}

std::filesystem::path FileDefaults::appDomainFile() { return configHome() / "Kestrova12" / "defaults.json"; }
std::filesystem::path FileDefaults::companionDomainFile() { return configHome() / "Corvanta" / "defaults.json"; }

std::optional<nlohmann::json> FileDefaults::object(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return *it;
}

void FileDefaults::set(std::string_view key, nlohmann::json value)
{
    std::lock_guard lock(m_mutex);
    // The change is made on a copy and saved first. When `save` throws, `m_values` still holds
    // what it held before, so memory never runs ahead of the file.
    nlohmann::json next = m_values;
    next[std::string(key)] = std::move(value);
    save(next);
    m_values = std::move(next);
}

void FileDefaults::remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    // An absent key returns before any write, so removing it neither touches the disk nor throws.
    if (!m_values.contains(key)) return;
    nlohmann::json next = m_values;
    next.erase(std::string(key));
    save(next);
    m_values = std::move(next);
}

void FileDefaults::save(const nlohmann::json& values) const
{
    // After a failed load `m_values` is empty, and writing it out would wipe whatever the
    // unreadable file still holds.
    if (m_loadError)
        throw FileError(m_file, "Settings were not saved: " + *m_loadError + " Fix or remove the file, then try again.");
    // The error code only keeps this call from throwing; a folder that could not be made is left
    // for the write below to run into.
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    writeFileAtomically(m_file, values.dump(2) + "\n");
}

std::filesystem::path homeFolder()
{
    // A home given relative ("HOME=.") is read from the working folder once, here: every path
    // made from it is written into settings and sets that are read from anywhere.
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home).is_absolute() ? std::filesystem::path(home) : PathName::fromWorkingFolder(home);
    // Reached when HOME is unset or empty; the temporary folder is the last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return std::filesystem::temp_directory_path();
}

namespace {
std::filesystem::path xdg(const char* variable, const char* fallback)
{
    // A relative value counts as unset: with XDG_DATA_HOME="data" the result is `.local/share`
    // under the home folder, not a folder that shifts with the working folder.
    if (const char* value = std::getenv(variable); value && *value && std::filesystem::path(value).is_absolute()) return value;
    return homeFolder() / fallback;
}
}  // namespace

std::filesystem::path configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }

}  // namespace selvy
