/*
 * Loads and rewrites the small JSON object that maps a cue to another name within one guide
 * family. Nothing is cached: each lookup reads the file again, and a change reads the whole map,
 * alters one member and writes the whole map back. A file that cannot be read counts as an empty
 * map on both paths.
 */
#include "packs/FamilyAliases.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "foundation/detail/Blanks.h"
#include "packs/GuidePack.h"
#include "packs/PackNameError.h"

#include <nlohmann/json.hpp>
#include <system_error>

namespace selvy::GuidePack {

namespace fs = std::filesystem;

namespace {

using detail::trimBlanks;

constexpr const char* aliasesFileName = "aliases.json";

std::optional<fs::path> aliasesFile(std::string_view family, const fs::path& userLibrary)
{
    try {
        return familyFolderURL(family, userLibrary) / aliasesFileName;
    } catch (const PackNameError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::map<std::string, std::string>> readAliasesFile(const fs::path& file)
{
    std::string bytes;
    try {
        bytes = readFile(file);
    } catch (const FileError&) {
        return std::nullopt;
    }
    // With exceptions turned off, malformed text parses to a discarded value, which is no object
    // and so fails the next test along with arrays and bare values.
    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    std::map<std::string, std::string> members;
    for (const auto& [key, value] : json.items()) {
        // One value that is not text rejects the whole file: {"A": "B", "C": 1} yields no aliases,
        // not just the first.
        if (!value.is_string()) return std::nullopt;
        members.emplace(key, value.get<std::string>());
    }
    return members;
}

std::map<std::string, std::string> aliases(std::string_view family, const fs::path& userLibrary)
{
    const auto file = aliasesFile(family, userLibrary);
    if (!file) return {};
    return readAliasesFile(*file).value_or(std::map<std::string, std::string>{});
}

void setAlias(std::string_view family, std::string_view cueName, const std::optional<std::string>& target,
              const fs::path& userLibrary)
{
    const auto file = aliasesFile(family, userLibrary);
    if (!file) return;
    auto members = readAliasesFile(*file).value_or(std::map<std::string, std::string>{});
    // Upper-casing makes " chorus " and "Chorus" change the same member, "CHORUS".
    const std::string key = Text::upper(trimBlanks(cueName));
    const std::string value = trimBlanks(target.value_or(std::string()));
    if (!value.empty())
        members[key] = value;
    else
        members.erase(key);

    std::error_code ignored;
    if (members.empty()) {
        fs::remove(*file, ignored);
        return;
    }
    fs::create_directories(file->parent_path(), ignored);
    try {
        // The replace handler substitutes invalid UTF-8; the default one would throw a JSON
        // exception, which the catch below does not cover.
        writeFileAtomically(*file, nlohmann::json(members).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } catch (const FileError&) {
        // Aliases are a convenience; the next index simply shows what is on disk.
    }
}

}  // namespace selvy::GuidePack
