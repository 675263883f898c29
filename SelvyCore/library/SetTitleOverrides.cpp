/*
 * Writes the title overrides of set list entries into a set file that already holds their songs.
 * Entries and title locators are walked in parallel, both in playing order, and each entry that
 * finds its locator leads on to the song's group track. An override then replaces the text of the
 * locator, of the lane clips up to the next title and of the group. The file is written back once
 * at the end, and only if an override was applied.
 */
#include "library/SetTitles.h"

#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SetItem.h"
#include "library/detail/TitleLanes.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <limits>

namespace selvy::SetTitles {

namespace {

std::string trimmedTitle(std::string_view text) { return Text::trimHorizontal(text); }

// The key two titles are matched by: tags and attributes removed, "_" read as "/", lower-cased.
std::string overrideMatchKey(std::string_view title)
{
    std::string key = LibraryScanner::splitAttributes(LibraryScanner::splitTags(title).rest).rest;
    std::replace(key.begin(), key.end(), '_', '/');
    return Text::lower(key);
}

std::vector<pugi::xml_node> topLevelGroups(pugi::xml_node root)
{
    const pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    std::vector<pugi::xml_node> groups;
    // A track without a TrackGroupId counts as top level, like one that stores -1; groups nested
    // in another group are left out.
    for (const pugi::xml_node track : XMLElement::childrenNamed(tracks, "GroupTrack"))
        if (XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1") == "-1") groups.push_back(track);
    return groups;
}

}  // namespace

std::string locatorHead(std::string_view name)
{
    const size_t brace = name.find('{');
    if (brace == std::string_view::npos) return trimmedTitle(name);
    if (brace > 0) return trimmedTitle(name.substr(0, brace));
    // A name that opens with its brace group: the first non-empty run between braces.
    size_t from = 0;
    while (from < name.size()) {
        const size_t next = name.find('{', from);
        const std::string_view piece = name.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
        if (!piece.empty()) return trimmedTitle(piece);
        if (next == std::string_view::npos) break;
        from = next + 1;
    }
    return {};
}

std::string groupBaseName(std::string_view name)
{
    // The last " - " separates the suffix, so "Song - Live - Band" gives "Song - Live".
    const size_t dash = name.rfind(" - ");
    return trimmedTitle(dash == std::string_view::npos ? name : name.substr(0, dash));
}

pugi::xml_node findGroupTrack(std::string_view head, pugi::xml_node root, const std::set<pugi::xml_node>& claimed)
{
    const std::vector<pugi::xml_node> groups = topLevelGroups(root);
    const auto plain = [](std::string_view text) { return std::string(text); };
    const auto untagged = [](std::string_view text) { return LibraryScanner::splitTags(text).rest; };
    const auto bare = [](std::string_view text) {
        return LibraryScanner::splitAttributes(LibraryScanner::splitTags(text).rest).rest;
    };
    // The passes go from strict to loose, and a hit in an earlier pass wins even if a later one
    // would match a longer name.
    const std::vector<std::string (*)(std::string_view)> passes{+plain, +untagged, +bare};
    for (const auto pass : passes) {
        const std::string title = Text::lower(pass(head));
        pugi::xml_node best;
        size_t bestLength = 0;
        for (const pugi::xml_node group : groups) {
            const std::string name = Text::lower(pass(groupBaseName(ALSMerger::effectiveName(group).value_or(""))));
            // An empty name has to be skipped because it is a prefix of every title.
            if (name.empty() || claimed.contains(group) || !title.starts_with(name)) continue;
            // The longest prefix wins: for the head "Amazing Grace", a group "Amazing Grace" beats
            // a group "Amazing". Between equal names the first unclaimed one in track order stays.
            if (name.size() > bestLength) {
                best = group;
                bestLength = name.size();
            }
        }
        if (best) return best;
    }
    return {};
}

void applyToSetFile(const std::filesystem::path& setFile, const std::vector<SetItem>& items)
{
    ALSDocument document = ALSDocument::load(setFile);
    const pugi::xml_node root = document.root();
    if (!root) return;
    const std::vector<pugi::xml_node> locators = titleLocators(root);
    size_t cursor = 0;
    std::set<pugi::xml_node> claimed;
    int applied = 0;

    for (size_t i = 0; i < items.size(); ++i) {
        const SetItem& item = items[i];
        // A click loop entry takes no locator and does not move the cursor.
        if (item.clickLoop) continue;
        const std::string override = cleanTitle(item.titleOverride);
        const std::string key = overrideMatchKey(item.song.title);

        std::optional<size_t> chosen;
        // The search starts after the last locator used, so a song that appears twice gets its two
        // locators in turn: for A, B, A the third entry starts at index 2 and cannot find the
        // first A again.
        for (size_t at = cursor; at < locators.size(); ++at) {
            const std::string name = XMLElement::valueAtPath(locators[at], "Name").value_or("");
            if (overrideMatchKey(locatorHead(name)) == key) {
                chosen = at;
                break;
            }
        }
        // When no title matches, the entry's own index serves, but only if locators and entries
        // are equal in number and that locator lies at or after the cursor.
        if (!chosen && locators.size() == items.size() && i >= cursor) chosen = i;
        if (!chosen) continue;
        cursor = *chosen + 1;

        const pugi::xml_node locator = locators[*chosen];
        const std::string name = XMLElement::valueAtPath(locator, "Name").value_or("");
        const std::string head = locatorHead(name);
        const pugi::xml_node group = findGroupTrack(head, root, claimed);
        // The group is claimed even when the entry has no override, so that a later entry with the
        // same title finds its own group and not this one.
        if (group) claimed.insert(group);
        if (override.empty()) continue;

        // The title locator: the override, the old head's attributes it does not already
        // mention, then the brace group as it was.
        const size_t brace = name.find('{');
        const std::string bracePart = brace == std::string::npos ? std::string() : " " + name.substr(brace);
        const std::string loweredOverride = Text::lower(override);
        std::vector<std::string> words{override};
        // Tags of the old head are dropped here; an attribute is left out when the override
        // contains it in any case, which keeps it from appearing twice.
        for (const std::string& attribute : LibraryScanner::splitAttributes(LibraryScanner::splitTags(head).rest).attributes)
            if (loweredOverride.find(Text::lower(attribute)) == std::string::npos) words.push_back(attribute);
        XMLElement::setAttributeValue(XMLElement::firstChildNamed(locator, "Name"), "Value", Text::join(words, " ") + bracePart);

        // The lane clips from this title (not from the lowest double, even for the first song)
        // to the next one.
        const double start = locatorPosition(locator);
        const double end = *chosen + 1 < locators.size() ? locatorPosition(locators[*chosen + 1]) : std::numeric_limits<double>::max();
        const std::string upperOverride = Text::upper(override);
        detail::renameLaneClips(root, start, end, [&](const std::string& clip) {
            return detail::isInCapitals(clip) ? upperOverride : override;
        });

        // The group keeps its suffix from the last " - " on: "Song - Band" with the override "New"
        // becomes "New - Band".
        if (group && XMLElement::firstChildNamed(group, "Name")) {
            const std::string groupName = ALSMerger::effectiveName(group).value_or("");
            const size_t dash = groupName.rfind(" - ");
            const std::string renamed = override + (dash == std::string::npos ? std::string() : groupName.substr(dash));
            for (const char* path : {"Name/EffectiveName", "Name/UserName"})
                if (pugi::xml_node element = XMLElement::elementAtPath(group, path)) XMLElement::setAttributeValue(element, "Value", renamed);
        }
        ++applied;
    }
    if (applied > 0) document.write(setFile);
}

}  // namespace selvy::SetTitles
