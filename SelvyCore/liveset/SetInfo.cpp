#include "liveset/SetInfo.h"

#include "music/TimeSignature.h"
#include "liveset/SetLocators.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"

#include <string_view>
#include <unordered_map>

namespace selvy::SetInfo {

nlohmann::ordered_json describe(const ALSDocument& document)
{
    nlohmann::ordered_json out;
    // The ordered object finds a key by a linear search: the header is made once, with a
    // hash of the names seen, so a root with many attributes costs one pass. A repeated
    // name keeps its first place and takes the last value, as assigning by key would.
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    auto& entries = header.get_ref<nlohmann::ordered_json::object_t&>();
    std::unordered_map<std::string_view, size_t> seen;
    const pugi::xml_node root = document.root();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        const auto [at, added] = seen.emplace(a.name(), entries.size());
        if (added)
            entries.emplace_back(a.name(), a.value());
        else
            (entries.begin() + static_cast<std::ptrdiff_t>(at->second))->second = a.value();
    }
    out["header"] = std::move(header);

    nlohmann::ordered_json tracks = nlohmann::ordered_json::array();
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(document.liveSet(), "Tracks"))) {
        nlohmann::ordered_json entry{{"kind", track.name()}, {"name", liveset::trackName(track)}};
        const auto group = XMLElement::valueAtPath(track, "TrackGroupId");
        entry["groupId"] = group ? nlohmann::ordered_json(*group) : nlohmann::ordered_json();
        tracks.push_back(std::move(entry));
    }
    out["tracks"] = tracks;

    nlohmann::ordered_json locators = nlohmann::ordered_json::array();
    for (const auto& locator : liveset::storedLocators(root)) locators.push_back({{"time", locator.time}, {"name", locator.name}});
    out["locators"] = locators;

    nlohmann::ordered_json tempo = nlohmann::ordered_json::array();
    for (const auto& point : liveset::tempoEvents(root)) tempo.push_back({{"time", point.beat}, {"bpm", point.bpm}});
    out["tempo"] = tempo;

    nlohmann::ordered_json meters = nlohmann::ordered_json::array();
    for (const auto& event : liveset::timeSignatureEvents(root)) {
        const TimeSignature meter = TimeSignature::fromAbletonEncoded(event.code);
        meters.push_back({{"time", event.beat}, {"numerator", meter.numerator}, {"denominator", meter.denominator}});
    }
    out["timeSignatures"] = meters;
    return out;
}

}  // namespace selvy::SetInfo
