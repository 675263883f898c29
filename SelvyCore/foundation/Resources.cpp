/*
 * Locates a resource folder at run time and resolves files in it. Both lookups go through
 * bundleFolder, which probes its candidates afresh on each call and caches nothing. Failure
 * travels up as an absent optional until require, which ends the program instead.
 */
#include "foundation/Resources.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace selvy::Resources {

namespace {

std::optional<std::filesystem::path> executableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.parent_path();
}

bool isFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::optional<std::filesystem::path> bundleFolder()
{
    // An unset or empty variable, or one that names no folder, falls through to the next
    // candidate.
    if (const char* env = std::getenv("SELVYCORE_RESOURCES"); env && *env && isFolder(env))
        return std::filesystem::path(env);
    if (const auto exe = executableFolder()) {
        for (const auto& candidate : {*exe / "../share/kestrova/SelvyCore", *exe / "share/kestrova/SelvyCore"}) {
            // The disk check uses the path with its ".." still in place; the clean-up afterwards
            // is purely textual, so /opt/bin/../share becomes /opt/share.
            if (isFolder(candidate)) return candidate.lexically_normal();
        }
    }
#ifdef SELVYCORE_BUILD_RESOURCES
    if (isFolder(SELVYCORE_BUILD_RESOURCES)) return std::filesystem::path(SELVYCORE_BUILD_RESOURCES);
#endif
    return std::nullopt;
}

std::optional<std::filesystem::path> url(std::string_view name, std::string_view extension)
{
    const auto folder = bundleFolder();
    if (!folder) return std::nullopt;
    auto file = *folder / (std::string(name) + "." + std::string(extension));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

std::filesystem::path require(std::string_view name, std::string_view extension)
{
    if (auto found = url(name, extension)) return *found;
    std::cerr << "SelvyCore bundle is missing its " << name << "." << extension << " resource." << std::endl;
    std::abort();
}

}  // namespace selvy::Resources
