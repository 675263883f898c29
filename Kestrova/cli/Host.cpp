/*
 * Answers settings from the app's settings file, except that a User Library given by the caller
 * takes the place of the stored one when read, and builds the environment on top of them.
 */
#include "cli/Host.h"

#include "packs/GuidePack.h"
#include "packs/HostEnvironment.h"

namespace kestrova::cli {

Host::Settings::Settings(std::filesystem::path file, std::optional<std::filesystem::path> userLibrary)
    : m_file(std::move(file)), m_userLibrary(std::move(userLibrary))
{
}

std::optional<nlohmann::json> Host::Settings::object(std::string_view key) const
{
    if (m_userLibrary && key == selvy::GuidePack::userLibraryDefaultsKey) return nlohmann::json(m_userLibrary->string());
    return m_file.object(key);
}

void Host::Settings::set(std::string_view key, nlohmann::json value) { m_file.set(key, std::move(value)); }

void Host::Settings::remove(std::string_view key) { m_file.remove(key); }

// Members are built in the order the class declares them, so m_settings and m_executor must stand
// before m_environment, which is handed their addresses.
Host::Host(const std::optional<std::filesystem::path>& userLibrary)
    : m_settings(selvy::FileDefaults::appDomainFile(), userLibrary),
      m_environment(selvy::environmentFor(userLibrary, &m_settings, &m_executor))
{
}

}  // namespace kestrova::cli
