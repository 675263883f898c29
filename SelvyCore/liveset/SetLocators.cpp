#include "liveset/SetLocators.h"

#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "liveset/SetLimits.h"

#include <algorithm>
#include <cmath>

namespace selvy::liveset {

std::vector<StoredLocator> storedLocators(pugi::xml_node root)
{
    std::vector<StoredLocator> locators;
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return locators;
    for (pugi::xml_node locator : XMLElement::descendantsNamed(liveSet, "Locator")) {
        const auto timeText = XMLElement::attributeValue(XMLElement::firstChildNamed(locator, "Time"), "Value");
        const auto time = timeText ? music::parseNumber(*timeText) : std::nullopt;
        // A NaN time has no place in time and would break the ordering of the sort.
        if (!time || std::isnan(*time)) continue;
        const auto name = XMLElement::attributeValue(XMLElement::firstChildNamed(locator, "Name"), "Value");
        if (!name || name->empty()) continue;
        // Names are cut where they are read: a name of megabytes would slow every step after.
        std::string trimmed = Text::trimHorizontal(SetLimits::boundedName(*name));
        // A locator named "error" carries no section name of its own: list it as a plain section.
        if (Text::lower(trimmed) == "error") trimmed = "Section";
        locators.push_back({*time, std::move(trimmed)});
    }
    std::stable_sort(locators.begin(), locators.end(), [](const StoredLocator& a, const StoredLocator& b) { return a.time < b.time; });
    return locators;
}

std::optional<double> storedSongEnd(pugi::xml_node root)
{
    std::optional<double> end;
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return end;
    for (pugi::xml_node locator : XMLElement::descendantsNamed(liveSet, "Locator")) {
        const auto name = XMLElement::attributeValue(XMLElement::firstChildNamed(locator, "Name"), "Value");
        if (!name || !cuenames::isSongEndName(SetLimits::boundedName(*name))) continue;
        const auto timeText = XMLElement::attributeValue(XMLElement::firstChildNamed(locator, "Time"), "Value");
        const auto time = timeText ? music::parseNumber(*timeText) : std::nullopt;
        if (!time || std::isnan(*time)) continue;
        if (!end || *time >= *end) end = *time;
    }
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
