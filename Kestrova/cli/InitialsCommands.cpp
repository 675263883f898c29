#include "Commands.h"
#include "Host.h"

#include "library/ArtistInitials.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kestrova::cli {

namespace {

/// The store's whole map, artist → initials.
void printAll(const std::filesystem::path& userLibrary)
{
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    for (const auto& [artist, initials] : selvy::ArtistInitials::all(userLibrary)) all[artist] = initials;
    std::cout << all.dump(2) << std::endl;
}

}  // namespace

int initialsCommand(const std::vector<std::string>& args)
{
    std::optional<std::string> userLibrary;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--user-library") {
            if (i + 1 >= args.size()) throw UsageError("--user-library needs a value.");
            userLibrary = args[++i];
        } else if (args[i].starts_with("--")) {
            throw UsageError("initials has no option " + args[i] + ".");
        } else {
            words.push_back(args[i]);
        }
    }
    const std::string sub = words.empty() ? std::string("list") : words.front();
    const Host host(userLibrary);
    const std::filesystem::path library = host.environment().userLibrary;
    if (sub == "list") {
        if (words.size() > 1) throw UsageError("initials list takes no argument.");
        printAll(library);
        return 0;
    }
    if (sub == "set" || sub == "remove") {
        const bool set = sub == "set";
        if (words.size() != (set ? 3u : 2u)) throw UsageError(set ? "initials set takes ARTIST and INITIALS." : "initials remove takes ARTIST.");
        const std::string& artist = words[1];
        if (selvy::ArtistInitials::key(artist).empty()) throw UsageError("initials " + sub + " needs an artist that is not blank.");
        if (set && selvy::ArtistInitials::key(words[2]).empty()) throw UsageError("initials set needs initials that are not blank.");
        if (!selvy::ArtistInitials::set(artist, set ? std::optional<std::string>(words[2]) : std::nullopt, library)) {
            std::cerr << "The initials could not be saved to \"" << selvy::ArtistInitials::file(library).string() << "\"." << std::endl;
            return 1;
        }
        printAll(library);
        return 0;
    }
    throw UsageError("initials takes list, set ARTIST INITIALS or remove ARTIST.");
}

}  // namespace kestrova::cli
