/*
 * Moves section and guide-cue names from the spelling of old guide families to that of a new one.
 * Each name is first led back to a common spelling through the old families and then looked up
 * among the new family's recordings. The same respelling serves clip names on the matching tracks
 * and the names of section locators, and one counter covers both.
 */
#include "racks/GuideRevoicing.h"

#include "foundation/Text.h"
#include "cuenames/CueNames.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetSelections.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>

namespace selvy::racks {

namespace {

constexpr std::string_view kRevoicedPrefixes[] = {"SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};

bool isRevoicedTrack(pugi::xml_node track)
{
    return std::any_of(std::begin(kRevoicedPrefixes), std::end(kRevoicedPrefixes),
                       [&](std::string_view prefix) { return liveset::answersToName(track, prefix); });
}

}  // namespace

std::string respellCueName(std::string_view name, const std::vector<std::string>& oldFamilies, const GuidePackIndex& pack,
                           std::string_view newFamily)
{
    const std::string trimmed = Text::trimHorizontal(name);
    if (trimmed.empty()) return std::string(name);
    std::string working = trimmed;
    const std::string key = GuidePack::normalizedCueName(trimmed);
    for (const std::string& family : oldFamilies) {
        // The first old family whose spelling differs from the given name decides. A family that
        // returns the name unchanged settles nothing, so the search goes on to the next.
        const std::map<std::string, std::string> spellings = pack.spellingMap(family);
        const auto entry = spellings.find(key);
        if (entry != spellings.end() && entry->second != trimmed) {
            working = entry->second;
            break;
        }
    }
    // The file's base name is taken as it stands, so the clip name and the recording match.
    // Without a recording the common spelling remains, or the trimmed name if no old family
    // changed it.
    if (const auto recording = pack.sampleURL(working, newFamily)) return recording->stem().string();
    return working;
}

int revoice(pugi::xml_node root, const std::vector<std::string>& from, std::string_view to, const GuidePackIndex& pack)
{
    std::vector<std::string> sources;
    // Without this filter, names already in the target spelling would be led back through their
    // own family.
    for (const std::string& family : from)
        if (Text::caseInsensitiveCompare(family, to) != 0) sources.push_back(family);
    if (sources.empty()) return 0;
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return 0;

    int changes = 0;
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(liveSet, "Tracks"))) {
        if (!isRevoicedTrack(track)) continue;
        for (pugi::xml_node events : XMLElement::descendantsNamed(track, "Events")) {
            for (pugi::xml_node clip : liveset::clipElements(XMLElement::childElements(events))) {
                const pugi::xml_node nameElement = XMLElement::firstChildNamed(clip, "Name");
                const std::optional<std::string> name = XMLElement::attributeValue(nameElement, "Value");
                if (!name) continue;
                const std::string respelled = respellCueName(*name, sources, pack, to);
                // Compares with the untrimmed name, so losing outer blanks alone also counts as a
                // change.
                if (respelled == *name) continue;
                XMLElement::setAttributeValue(nameElement, "Value", respelled);
                ++changes;
            }
        }
    }

    for (pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(liveSet, "Locators/Locators"), "Locator")) {
        const pugi::xml_node nameElement = XMLElement::firstChildNamed(locator, "Name");
        const std::optional<std::string> name = XMLElement::attributeValue(nameElement, "Value");
        // Locators that do not start with ">" are not sections and keep their names.
        if (!name || !name->starts_with(">")) continue;
        const std::string rest = Text::trimWhitespace(std::string_view(*name).substr(1));
        const std::string respelled = respellCueName(rest, sources, pack, to);
        // Compares with the text after the ">", so a locator that differs only in its spacing is
        // left alone.
        if (respelled == rest) continue;
        XMLElement::setAttributeValue(nameElement, "Value", cuenames::sectionLocatorName(respelled));
        ++changes;
    }
    return changes;
}

}  // namespace selvy::racks
