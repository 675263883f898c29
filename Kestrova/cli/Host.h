#pragma once

#include "foundation/Environment.h"
#include "foundation/Executor.h"
#include "foundation/UserDefaults.h"

#include <filesystem>
#include <optional>

namespace kestrova::cli {

/// What one run of a command works in: the app's settings file, a thread per background task
/// and the User Library (`--user-library`, else the one the settings and Live's Library.cfg
/// name), built once and handed to the core as `environment()`.
class Host {
public:
    explicit Host(const std::optional<std::filesystem::path>& userLibrary);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const selvy::Environment& environment() const { return m_environment; }
    /// The settings the run reads: the app's file, answering the chosen User Library when
    /// `--user-library` was given so that every reader of the settings agrees with it.
    const selvy::UserDefaults& settings() const { return m_settings; }
    selvy::UserDefaults& settings() { return m_settings; }

private:
    /// The settings file with the User Library key answered by the command line's choice.
    class Settings : public selvy::UserDefaults {
    public:
        Settings(std::filesystem::path file, std::optional<std::filesystem::path> userLibrary);
        std::optional<nlohmann::json> object(std::string_view key) const override;
        void set(std::string_view key, nlohmann::json value) override;
        void remove(std::string_view key) override;

    private:
        selvy::FileDefaults m_file;
        std::optional<std::filesystem::path> m_userLibrary;
    };

    Settings m_settings;
    selvy::ThreadExecutor m_executor;
    selvy::Environment m_environment;
};

}  // namespace kestrova::cli
