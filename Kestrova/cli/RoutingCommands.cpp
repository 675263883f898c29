// kestrova routing places | apply: the places the app keeps, with their returns and routing
// rules, and a place's routing put on a song already built.
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"
#include "cards/ReturnRouting.h"
#include "cards/SongCardRebuild.h"
#include "foundation/Text.h"
#include "importer/MultiTracksDetector.h"
#include "job/BuildInputs.h"
#include "defaults/PlacesService.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

/// The app's settings with every write dropped: the places are read, never stored back.
class ReadOnlyDefaults : public selvy::UserDefaults {
public:
    // Keeps a reference only, so the wrapped settings must outlive this object.
    explicit ReadOnlyDefaults(const selvy::UserDefaults& base) : m_base(base) {}
    std::optional<nlohmann::json> object(std::string_view key) const override { return m_base.object(key); }
    void set(std::string_view, nlohmann::json) override {}
    void remove(std::string_view) override {}

private:
    const selvy::UserDefaults& m_base;
};

// The label is worked out from the code through Output::fromCode, so the two printed values cannot
// disagree.
ordered_json busJSON(const ReturnBus& bus)
{
    return {{"name", bus.name}, {"outputCode", bus.outputCode}, {"label", Output::fromCode(bus.outputCode).label()}};
}

// The caller says whether the place is active, since a place does not know it itself. A rule's
// replacement is printed as "return" because it names the bus that matching stems go to.
ordered_json placeJSON(const ReturnPlace& place, bool active)
{
    ordered_json returns = ordered_json::array();
    for (const ReturnBus& bus : place.returns) returns.push_back(busJSON(bus));
    ordered_json rules = ordered_json::array();
    for (const RenameRule& rule : place.rules) rules.push_back({{"pattern", rule.pattern}, {"return", rule.replacement}});
    return {{"name", place.name}, {"active", active}, {"returns", returns}, {"rules", rules}};
}

// The active place is found by id rather than by name, so a second place with the same name is not
// marked active with it.
int placesCommand(const PlacesService& places)
{
    ordered_json list = ordered_json::array();
    for (const ReturnPlace& place : places.returnPlaces()) list.push_back(placeJSON(place, place.id == places.activePlace().id));
    printJson(ordered_json{{"active", places.activePlace().name}, {"places", list}}, -1);
    return 0;
}

// The first match wins when two names differ only in case. The pointer leads into the list that
// places holds, so it must not be kept longer than places itself; null means no such name.
const ReturnPlace* placeNamed(const PlacesService& places, const std::string& name)
{
    for (const ReturnPlace& place : places.returnPlaces())
        if (selvy::Text::caseInsensitiveCompare(place.name, name) == 0) return &place;
    return nullptr;
}

// The place, the file and its stems are all checked before anything is written, and each failed
// check returns 1 with its reason on stderr. A card that fails to rebuild afterwards still gives
// exit code 0, with "cardWritten" false in the JSON.
int applyRoutingCommand(const PlacesService& places, const Arguments& args, const selvy::UserDefaults& settings)
{
    const fs::path set = fs::absolute(args.required("SONG.als"));
    const std::optional<std::string> placeName = args.value("--place");
    const bool dryRun = args.has("--dry-run");

    // Without --place the active place is taken, so a null here means that a name was given; that
    // is why the message below can read *placeName.
    const ReturnPlace* place = placeName ? placeNamed(places, *placeName) : &places.activePlace();
    if (!place) {
        std::string known;
        for (const ReturnPlace& each : places.returnPlaces()) known += (known.empty() ? "" : ", ") + ("\u201c" + each.name + "\u201d");
        std::cerr << "There is no place named \u201c" << *placeName << "\u201d. The places are " << known << "." << std::endl;
        return 1;
    }
    std::error_code error;
    // The error_code form returns false instead of throwing when the path cannot be reached. A
    // folder is refused here as well.
    if (!fs::is_regular_file(set, error)) {
        std::cerr << "The built song \u201c" << set.string() << "\u201d does not exist." << std::endl;
        return 1;
    }
    // A download's own set is the source of later builds: routing goes into built songs only.
    if (selvy::MultiTracksDetector::isMultiTracksSet(set)) {
        std::cerr << "\u201c" << set.string() << "\u201d is a MultiTracks download, not a built song." << std::endl;
        return 1;
    }

    std::vector<std::string> stems;
    try {
        stems = selvy::cards::readStemTrackNames(set);
    } catch (const std::exception& e) {
        std::cerr << "\u201c" << set.string() << "\u201d is not a Live set Kestrova can read: " << e.what() << std::endl;
        return 1;
    }
    // returns is the list of buses and routing maps a stem to the name of its bus. The place is
    // passed on so that --place works without changing the active one.
    const auto [returns, routing] = places.returnRoutingForStems(stems, place);
    std::vector<selvy::songbuild::ReturnBus> buses;
    for (const ReturnBus& bus : returns) buses.push_back({bus.name, builderOutput(Output::fromCode(bus.outputCode))});
    // Tracks reach their bus by its position; the rules name buses ignoring case.
    std::map<std::string, int64_t> byIndex;
    // The difference of the two pointers is the bus's zero-based position: the third bus gives 2.
    // It fits buses too, because that list was filled in the same order. A stem whose target names
    // no bus gets no entry.
    for (const auto& [stem, target] : routing)
        if (const ReturnBus* found = PlacesService::returnBus(target, returns)) byIndex[stem] = found - returns.data();

    const selvy::cards::RoutingRewrite rewrite = selvy::cards::rewriteReturnRouting(set, buses, byIndex, dryRun);
    bool cardWritten = false;
    if (rewrite.setWritten) {
        try {
            (void)selvy::cards::rebuildSongCard(set, {}, settings);
            cardWritten = true;
        } catch (const std::exception& e) {
            // The routing stands without a card; the next rebuild writes one.
            std::cerr << "The song's card was not rebuilt: " << e.what() << std::endl;
        }
    }

    ordered_json returnList = ordered_json::array();
    for (const ReturnBus& bus : returns) returnList.push_back(busJSON(bus));
    ordered_json routes = ordered_json::object();
    // Listed in the order of the set's tracks. A stem whose target matched no bus still appears
    // here with that target, and tracks sharing a name share one key.
    for (const std::string& stem : stems) routes[stem] = routing.at(stem);
    const ordered_json out{{"set", set.string()},
                           {"place", place->name},
                           {"returns", returnList},
                           {"routing", routes},
                           {"dryRun", dryRun},
                           {"changed", rewrite.changed},
                           {"setWritten", rewrite.setWritten},
                           {"cardWritten", cardWritten},
                           {"backup", rewrite.backup ? ordered_json(rewrite.backup->string()) : ordered_json()},
                           {"backupMade", rewrite.backupMade}};
    printJson(out, -1);
    return 0;
}

}  // namespace

int routingCommand(const Arguments& args)
{
    // The User Library decides the guide family the rebuilt card names.
    Host host(args.userLibrary());
    // PlacesService gets the view that drops writes, while the card rebuild is handed the host's
    // own settings. Any subcommand other than "places" takes the apply path.
    ReadOnlyDefaults defaults(host.settings());
    const PlacesService places(defaults);
    if (args.subcommand() == "places") return placesCommand(places);
    return applyRoutingCommand(places, args, host.settings());
}

}  // namespace kestrova::cli
