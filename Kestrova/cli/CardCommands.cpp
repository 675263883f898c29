#include "cli/Commands.h"
#include "cli/Host.h"

#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "library/SongCardLocation.h"
#include "cards/SongCardRebuild.h"

#include <chrono>
#include <iostream>
#include <optional>

namespace kestrova::cli {

int cardCommand(const std::vector<std::string>& args)
{
    std::optional<std::filesystem::path> set;
    std::optional<std::filesystem::path> userLibrary;
    bool write = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--write") {
            write = true;
        } else if (args[i] == "--user-library") {
            if (i + 1 >= args.size()) throw UsageError("--user-library needs a folder.");
            userLibrary = args[++i];
        } else if (!set && !args[i].starts_with("--")) {
            set = args[i];
        } else {
            throw UsageError("card takes one set file.");
        }
    }
    if (!set) throw UsageError("card takes one set file.");

    const Host host(userLibrary);
    const selvy::Environment& environment = host.environment();

    namespace Builder = selvy::TemplateSongBuilder;
    Builder::CardInputs inputs;
    inputs.updated = Builder::cardTimestamp(std::chrono::system_clock::now());
    const auto card = Builder::songCardFromSet(*set, inputs, host.settings());
    if (!card) {
        std::cerr << Builder::songCardFailure(*set) << std::endl;
        return 1;
    }
    const auto text = Builder::encodeSongCard(*card);
    if (!text) {
        std::cerr << "The song card of \"" << set->string() << "\" holds a number that is not finite." << std::endl;
        return 1;
    }
    if (write) {
        if (!Builder::writeSongCard(*text, *set, environment)) {
            std::cerr << "The song card could not be written to \"" << Builder::songCardURL(*set, environment).string() << "\"."
                      << std::endl;
            return 1;
        }
        std::cerr << "Wrote " << Builder::songCardURL(*set, environment).string() << std::endl;
    }
    std::cout << Builder::songCardJSON(*card).dump(2, ' ', false, Builder::CardJSON::error_handler_t::replace) << std::endl;
    return 0;
}

}  // namespace kestrova::cli
