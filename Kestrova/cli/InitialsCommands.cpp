/*
 * Lists or changes the artist initials kept for one User Library, which a Host resolves; a change
 * that succeeds prints the whole map as a listing does.
 */
#include "Commands.h"
#include "Host.h"
#include "JsonOutput.h"

#include "library/ArtistInitials.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kestrova::cli {

namespace {

/// The store's whole map, artist → initials.
void printAll(const std::filesystem::path& userLibrary)
{
    // Keeps the order in which the store yields its artists, where plain json would sort them by
    // key.
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    for (const auto& [artist, initials] : selvy::ArtistInitials::all(userLibrary)) all[artist] = initials;
    printJson(all);
}

}  // namespace

int initialsCommand(const Arguments& args)
{
    const std::string sub = args.subcommand();
    const Host host(args.userLibrary());
    const std::filesystem::path library = host.environment().userLibrary;
    if (sub == "list") {
        printAll(library);
        return 0;
    }
    const bool set = sub == "set";
    const std::string artist = args.required("ARTIST");
    // INITIALS is demanded for set alone; any other subcommand that gets this far passes nullopt.
    const std::optional<std::string> initials = set ? std::optional<std::string>(args.required("INITIALS")) : std::nullopt;
    // Tested on the key, not the raw text, so an artist whose key comes out empty is refused
    // before the store is changed.
    if (selvy::ArtistInitials::key(artist).empty()) throw UsageError("initials " + sub + " needs an artist that is not blank.");
    if (set && selvy::ArtistInitials::key(*initials).empty()) throw UsageError("initials set needs initials that are not blank.");
    // A failed save leaves stdout empty and exits with 1.
    if (!selvy::ArtistInitials::set(artist, initials, library)) {
        std::cerr << "The initials could not be saved to \"" << selvy::ArtistInitials::file(library).string() << "\"." << std::endl;
        return 1;
    }
    printAll(library);
    return 0;
}

}  // namespace kestrova::cli
