/*
 * Builds a song card from a Live set and prints it as JSON, or with --check compares the set with
 * its stored card and prints the differences. In both cases --write stores the newly built card.
 * The card is built and encoded before it is written, so a failure in those steps leaves the
 * stored one as it was. Failures print a sentence to standard error and return 1 without any JSON.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"

#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "library/SongCardLocation.h"
#include "cards/SongCardRebuild.h"
#include "cards/LibraryOpTexts.h"
#include "racks/CardCheck.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <optional>

namespace kestrova::cli {

namespace {

/// Compares the set with its card and prints the rows as JSON; with `rewrite` the card is then
/// rebuilt from the set, keeping the stored voice and guide switches. A set that cannot be
/// read fails before anything is written, so no card is made up for it.
int checkCard(const std::filesystem::path& set, bool rewrite, const Host& host)
{
    const std::string name = set.stem().string();
    const auto rows = selvy::racks::verifySongCard(set, host.environment());
    // No value means the comparison could not be made; an empty list means that card and set
    // agree.
    if (!rows) {
        std::cerr << selvy::cards::cardUnreadableMessage(name) << " (" << set.string() << ")" << std::endl;
        return 1;
    }
    nlohmann::ordered_json mismatches = nlohmann::ordered_json::array();
    // The rows are collected before any rewrite, so the output tells how the old card differed
    // even when it has just been replaced.
    for (const auto& row : *rows)
        mismatches.push_back({{"field", row.field}, {"card", row.card}, {"file", row.file}, {"text", row.description()}});
    nlohmann::ordered_json out{{"set", set.string()},
                               {"matches", rows->empty()},
                               {"mismatches", std::move(mismatches)},
                               {"summary", selvy::cards::cardCheckSummary(name, *rows)}};
    if (rewrite) {
        selvy::cards::CardInputs inputs;
        inputs.updated = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
        const auto card = selvy::cards::songCardFromSet(set, inputs, host.settings());
        if (!card) {
            std::cerr << selvy::cards::songCardFailure(set) << std::endl;
            return 1;
        }
        const auto text = selvy::songcard::encodeSongCard(*card);
        // Encoding can give no text, so it is tested before the write, which is then skipped.
        if (!text || !selvy::songcard::writeSongCard(*text, set, host.environment())) {
            std::cerr << "The song card could not be written to \"" << selvy::library::songCardURL(set, host.environment()).string()
                      << "\"." << std::endl;
            return 1;
        }
        // The key is present only after a successful write.
        out["rewritten"] = selvy::library::songCardURL(set, host.environment()).string();
    }
    // Differences are a result and not a failure: the command still returns 0, and a caller must
    // read "matches".
    printJson(out);
    return 0;
}

}  // namespace

int cardCommand(const Arguments& args)
{
    const std::filesystem::path set = args.required("SET");
    const bool write = args.has("--write");
    const bool check = args.has("--check");

    const Host host(args.userLibrary());
    // The check takes over the whole run, and --write then means rewriting after the comparison.
    if (check) return checkCard(set, write, host);
    const selvy::Environment& environment = host.environment();

    selvy::cards::CardInputs inputs;
    inputs.updated = selvy::songcard::cardTimestamp(std::chrono::system_clock::now());
    const auto card = selvy::cards::songCardFromSet(set, inputs, host.settings());
    if (!card) {
        std::cerr << selvy::cards::songCardFailure(set) << std::endl;
        return 1;
    }
    const auto text = selvy::songcard::encodeSongCard(*card);
    // Encoding is tested even when nothing will be written, so a number that is not finite fails a
    // plain print as well.
    if (!text) {
        std::cerr << "The song card of \"" << set.string() << "\" holds a number that is not finite." << std::endl;
        return 1;
    }
    if (write) {
        if (!selvy::songcard::writeSongCard(*text, set, environment)) {
            std::cerr << "The song card could not be written to \"" << selvy::library::songCardURL(set, environment).string() << "\"."
                      << std::endl;
            return 1;
        }
        // Goes to standard error to stay apart from the JSON result.
        std::cerr << "Wrote " << selvy::library::songCardURL(set, environment).string() << std::endl;
    }
    printJson(selvy::songcard::songCardJSON(*card));
    return 0;
}

}  // namespace kestrova::cli
