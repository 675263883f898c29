#include "converter/ControlTrackNames.h"

#include "converter/JobListService.h"
#include "defaults/PlacesService.h"
#include "foundation/Text.h"

namespace kestrova {

namespace {

std::string inQuotes(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

/// The name as names are compared: blanks around it aside, in lower case.
std::string comparable(std::string_view name) { return selvy::Text::lower(selvy::Text::trimHorizontal(name)); }

}  // namespace

std::optional<std::string> controlTrackNameProblem(const PlacesService& places, const std::vector<ConvertJob>& songs, const std::string& name,
                                                   const std::string& key)
{
    if (std::optional<std::string> problem = places.trackNameProblem(name, key)) return problem;
    const std::string wanted = comparable(name);
    // The track's own name stays free: a song's stems live beside the lane that has it ("Click"
    // beside "CLICK").
    if (wanted.empty() || selvy::Text::trimHorizontal(name) == key) return std::nullopt;
    const auto refused = [&](const char* kind, const std::string& track, const ConvertJob& song) {
        return inQuotes(selvy::Text::trimHorizontal(name)) + " names the " + kind + " " + inQuotes(track) + " of " + inQuotes(song.meta.title) +
               ": give the " + key + " track a name of its own.";
    };
    for (const ConvertJob& song : songs) {
        if (!JobListService::onConvertScreen(song)) continue;
        for (const std::string& stem : song.stems) {
            // A stem keeps its own name unless the song gives it another.
            const auto renamed = song.trackRenames.find(stem);
            const std::string given = renamed == song.trackRenames.end() ? std::string() : selvy::Text::trimHorizontal(renamed->second);
            const std::string track = given.empty() ? stem : given;
            if (comparable(track) == wanted) return refused("stem", track, song);
        }
        for (const ReturnBus& bus : song.returns)
            if (comparable(bus.name) == wanted) return refused("return", bus.name, song);
    }
    return std::nullopt;
}

}  // namespace kestrova
