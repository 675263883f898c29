#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace selvy {

/// The settings the core reads. Values keep their type: bool, integer, double, string,
/// array or dictionary, as JSON values. The app implements it over its defaults domains;
/// tests use `InMemoryDefaults`. Implementations are safe to call from any thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    /// The stored value; absent when the key was never set or was removed.
    virtual std::optional<nlohmann::json> object(std::string_view key) const = 0;
    /// Stores the value under the key, replacing any earlier value.
    virtual void set(std::string_view key, nlohmann::json value) = 0;
    /// Removes the key; nothing happens when it is absent.
    virtual void remove(std::string_view key) = 0;

    /// The value when it is stored as a Boolean; absent otherwise.
    std::optional<bool> boolValue(std::string_view key) const;
    /// The value when it is stored as an integer; absent otherwise.
    std::optional<int64_t> integer(std::string_view key) const;
    /// The value when it is stored as a string; absent otherwise.
    std::optional<std::string> string(std::string_view key) const;
};

/// Defaults held in memory only.
class InMemoryDefaults : public UserDefaults {
public:
    std::optional<nlohmann::json> object(std::string_view key) const override;
    void set(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, nlohmann::json, std::less<>> m_values;
};

/// Defaults of one domain kept in a JSON file. Every change is written at once, atomically.
/// A file that cannot be parsed is never overwritten by defaults: the store then stays
/// read-only in memory and `loadError()` says why.
class FileDefaults : public UserDefaults {
public:
    /// Loads the file when it exists. Never throws.
    explicit FileDefaults(std::filesystem::path file);

    /// The app's domain file: `$XDG_CONFIG_HOME/Kestrova12/defaults.json` (or `~/.config/...`).
    static std::filesystem::path appDomainFile();
    /// The companion's domain file: `$XDG_CONFIG_HOME/Corvanta/defaults.json`.
    static std::filesystem::path companionDomainFile();

    std::optional<nlohmann::json> object(std::string_view key) const override;
    /// Throws `FileError` when the file cannot be written; the value is then not kept.
    void set(std::string_view key, nlohmann::json value) override;
    /// Throws `FileError` when the file cannot be written.
    void remove(std::string_view key) override;

    /// Why the file could not be read; absent when it was read or did not exist.
    const std::optional<std::string>& loadError() const { return m_loadError; }

private:
    void save(const nlohmann::json& values) const;

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
    std::optional<std::string> m_loadError;
};

/// `$HOME`, falling back to the password database's home folder.
std::filesystem::path homeFolder();
/// `$XDG_CONFIG_HOME` or `~/.config`.
std::filesystem::path configHome();
/// `$XDG_DATA_HOME` or `~/.local/share`.
std::filesystem::path dataHome();
/// `$XDG_CACHE_HOME` or `~/.cache`.
std::filesystem::path cacheHome();

}  // namespace selvy
