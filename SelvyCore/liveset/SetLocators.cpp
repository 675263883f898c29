#include "liveset/SetLocators.h"

#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "liveset/SetLimits.h"

#include <algorithm>
#include <cmath>

namespace selvy::liveset {

namespace {

/// Calls `take(time, name)` for every locator below root › `LiveSet` with a time and a
/// non-empty name, the name cut to its bounded length but otherwise as written. A NaN time is
/// left out: it has no place in time and would break the ordering of a sort.
template <typename Take>
void eachLocator(pugi::xml_node root, Take&& take)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return;
    for (pugi::xml_node locator : XMLElement::descendantsNamed(liveSet, "Locator")) {
        const auto timeText = XMLElement::attributeValue(XMLElement::firstChildNamed(locator, "Time"), "Value");
        const auto time = timeText ? music::parseNumber(*timeText) : std::nullopt;
        if (!time || std::isnan(*time)) continue;
        const auto name = XMLElement::attributeValue(XMLElement::firstChildNamed(locator, "Name"), "Value");
        if (!name || name->empty()) continue;
        // Names are cut where they are read: a name of megabytes would slow every step after.
        take(*time, SetLimits::boundedName(*name));
    }
}

}  // namespace

std::vector<StoredLocator> storedLocators(pugi::xml_node root)
{
    std::vector<StoredLocator> locators;
    eachLocator(root, [&](double time, auto&& name) {
        std::string trimmed = Text::trimHorizontal(name);
        // A locator named "error" carries no section name of its own: list it as a plain section.
        if (Text::lower(trimmed) == "error") trimmed = "Section";
        locators.push_back({time, std::move(trimmed)});
    });
    std::stable_sort(locators.begin(), locators.end(), [](const StoredLocator& a, const StoredLocator& b) { return a.time < b.time; });
    return locators;
}

std::optional<double> storedSongEnd(pugi::xml_node root)
{
    std::optional<double> end;
    eachLocator(root, [&](double time, auto&& name) {
        if (cuenames::isSongEndName(name) && (!end || time >= *end)) end = time;
    });
    return end;
}

std::vector<TimedName> locatorList(pugi::xml_node root)
{
    std::vector<TimedName> locators;
    for (StoredLocator& stored : storedLocators(root))
        locators.push_back({music::BeatPosition::fromBeats(stored.time), std::move(stored.name)});
    return locators;
}

}  // namespace selvy::liveset
