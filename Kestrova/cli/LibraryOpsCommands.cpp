#include "cli/Commands.h"

#include "model/LibraryTrash.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>

namespace kestrova::cli {

namespace {

int trash(const std::vector<std::string>& args)
{
    std::optional<std::filesystem::path> set;
    std::optional<std::filesystem::path> library;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--library") {
            if (i + 1 >= args.size()) throw UsageError("--library needs a folder.");
            library = args[++i];
        } else if (!set && !args[i].starts_with("--")) {
            set = args[i];
        } else {
            throw UsageError("library trash takes one set file and --library DIR.");
        }
    }
    if (!set || !library) throw UsageError("library trash takes one set file and --library DIR.");
    const auto result = librarytrash::moveSongToTrash(*set, *library);
    const nlohmann::ordered_json out{{"set", set->string()},
                                     {"folder", result.folder.string()},
                                     {"files", result.stats.files},
                                     {"bytes", result.stats.bytes},
                                     {"moved", result.moved}};
    std::cout << out.dump() << std::endl;
    if (!result.moved) {
        std::cerr << result.message << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace

int librarySongCommand(const std::vector<std::string>& args)
{
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args.at(0) == "trash") return trash(rest);
    throw UsageError("Unknown library subcommand \"" + args[0] + "\".");
}

}  // namespace kestrova::cli
