#include "cli/Commands.h"
#include "cli/Host.h"

#include "library/LibraryScan.h"
#include "packs/GuidePack.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kestrova::cli {

namespace {

using nlohmann::json;

template <typename T, typename F>
json optionalValue(const std::optional<T>& value, F&& convert)
{
    return value ? json(convert(*value)) : json(nullptr);
}

json describe(const selvy::Song& song)
{
    auto same = [](const auto& value) { return value; };
    auto keyText = [](const selvy::MusicalKey& key) { return key.description(); };
    return json{
        {"id", song.id.string()},
        {"folderName", song.folderName},
        {"title", song.title},
        {"artist", optionalValue(song.artist, same)},
        {"key", optionalValue(song.key, keyText)},
        {"endKey", optionalValue(song.endKey, keyText)},
        {"bpm", optionalValue(song.bpm, same)},
        {"timeSignature", optionalValue(song.timeSignature, [](const selvy::TimeSignature& meter) {
             return meter.description();
         })},
        {"coLocatedProjectCount", optionalValue(song.coLocatedProjectCount, same)},
        {"cardColor", optionalValue(song.cardColor, same)},
        {"nameTags", song.nameTags},
        {"nameAttributes", song.nameAttributes},
        {"cardTags", song.cardTags},
        {"tagsInTitle", song.tagsInTitle},
    };
}

int scan(const std::vector<std::string>& args)
{
    std::optional<std::filesystem::path> folder;
    std::optional<std::filesystem::path> userLibrary;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--user-library") {
            if (i + 1 >= args.size()) throw UsageError("--user-library needs a folder.");
            userLibrary = args[++i];
        } else if (!folder) {
            folder = args[i];
        } else {
            throw UsageError("library scan takes one folder.");
        }
    }
    if (!folder) throw UsageError("library scan takes one folder.");
    std::error_code ec;
    if (!std::filesystem::is_directory(*folder, ec)) {
        std::cerr << "\"" << folder->string() << "\" is not a folder." << std::endl;
        return 1;
    }
    const Host host(userLibrary);
    userLibrary = host.environment().userLibrary;

    json songs = json::array();
    for (const auto& song : selvy::LibraryScanner::scan(*folder, *userLibrary)) songs.push_back(describe(song));
    std::cout << songs.dump(2) << std::endl;
    return 0;
}

}  // namespace

int libraryCommand(const std::vector<std::string>& args)
{
    if (args.empty()) throw UsageError("library needs a subcommand.");
    const std::string sub = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (sub == "scan") return scan(rest);
    throw UsageError("Unknown library subcommand \"" + sub + "\".");
}

}  // namespace kestrova::cli
