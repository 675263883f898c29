/*
 * Keeps return places, stem rename rules and control-track names in memory and in the user
 * defaults. Construction loads them through the same setters that later edits use, so what is read
 * is written back at once. Edits to a place work on a copy of the list and pass through
 * `replacePlaces`, while the active place is looked up by id on demand. Renaming and routing are
 * computed from the rules for the stems given and change nothing stored.
 */
#include "defaults/PlacesService.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "common/SettingsKeys.h"
#include "common/StoredValues.h"

#include <algorithm>

namespace kestrova {

using nlohmann::json;

// These keys are both the tracks' own names and the keys of the name map, so changing one
// separates it from the names users have stored under it.
const std::vector<std::string>& controlTrackKeys()
{
    static const std::vector<std::string> keys{"SONG TITLE", "TEMPO",  "TIME SIG",   "CLICK",
                                               "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "OSC Commands +OSC"};
    return keys;
}

PlacesService::PlacesService(selvy::UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    // Each track starts out named by its own key. This must come before the stored names are read,
    // because the filter below accepts keys already in the map.
    for (const std::string& key : controlTrackKeys()) m_trackNames[key] = key;

    if (auto list = stored::jsonData(m_defaults.object(SettingsKey::renameRules)))
        if (auto rules = decodeList<RenameRule>(*list, renameRuleFromJSON)) setRenameRules(*rules);
    std::optional<std::vector<ReturnPlace>> places;
    if (auto list = stored::jsonData(m_defaults.object(SettingsKey::returnPlaces))) places = decodeList<ReturnPlace>(*list, returnPlaceFromJSON);
    // An empty stored list is treated like a missing one, so a start always ends with at least one
    // place.
    if (places && !places->empty()) {
        setReturnPlaces(*places);
    } else {
        // Starts from the default place and overlays the older values: stored buses replace the
        // default ones if there are any, while a stored rule list replaces the rules even when
        // empty. Storing the result makes the next start take the branch above.
        ReturnPlace migrated = ReturnPlace::defaultPlace();
        if (auto list = stored::jsonData(m_defaults.object(SettingsKey::legacyReturns)))
            if (auto buses = decodeList<ReturnBus>(*list, returnBusFromJSON); buses && !buses->empty()) migrated.returns = *buses;
        if (auto list = stored::jsonData(m_defaults.object(SettingsKey::legacyReturnRules)))
            if (auto rules = decodeList<RenameRule>(*list, renameRuleFromJSON)) migrated.rules = *rules;
        setReturnPlaces({migrated});
    }
    std::optional<selvy::Uuid> active;
    if (auto text = m_defaults.string(SettingsKey::activeReturnPlace)) active = selvy::Uuid::parse(*text);
    // The id is not checked against the places; one that names none is kept, and `activePlace`
    // then answers the first place.
    setActivePlaceID(active);

    // Only the keys a name field names (the eight and "+JUMPGUIDE", which the track name fields
    // also set), and only from a dictionary of strings.
    if (auto names = m_defaults.object(SettingsKey::trackNames)) {
        if (auto entries = stored::stringDictionary(*names)) {
            for (const auto& [key, name] : *entries) {
                if (!m_trackNames.count(key) && key != jumpGuideTrackKey) continue;
                // Works on a copy because `setTrackNames` compares the new map with the current
                // one. Each accepted name is stored at once, so after the first one the skipped
                // keys are gone from the stored dictionary.
                auto updated = m_trackNames;
                updated[key] = name;
                setTrackNames(std::move(updated));
            }
        }
    }
}

PlacesService::~PlacesService() = default;

std::map<std::string, std::string> PlacesService::renamesByRules(const std::vector<RenameRule>& rules,
                                                                 const std::vector<std::string>& stems)
{
    std::map<std::string, std::string> out;
    for (const std::string& stem : stems) {
        for (const RenameRule& rule : rules) {
            const auto result = rule.apply(stem);
            // A rule that leaves the stem as it is does not end the search. If the first rule
            // turns "Bass" into "Bass" and the second into "Low", the entry is "Bass" to "Low"; a
            // stem no rule changes gets no entry.
            if (!result || *result == stem) continue;
            out[stem] = *result;
            break;
        }
    }
    return out;
}

std::map<std::string, std::string> PlacesService::autoTrackRenames(const std::vector<std::string>& stems) const
{
    return renamesByRules(m_renameRules, stems);
}

void PlacesService::setRenameRules(std::vector<RenameRule> rules)
{
    // Copied before the assignment overwrites it, since the signal hands listeners both lists.
    // Here storing comes before the signal, so listeners find the new rules in the user defaults
    // as well.
    std::vector<RenameRule> previous = m_renameRules;
    const bool differs = stored::assign(m_renameRules, std::move(rules));
    stored::storeJSONData(m_defaults, SettingsKey::renameRules, toJSONArray(m_renameRules));
    if (differs) emit renameRulesChanged(m_renameRules, previous);
}

void PlacesService::setReturnPlaces(std::vector<ReturnPlace> places)
{
    // `activePlace` takes the front of the list when no id matches, which needs at least one
    // place.
    if (places.empty()) places = {ReturnPlace::defaultPlace()};
    if (stored::assign(m_returnPlaces, std::move(places))) emit returnPlacesChanged(m_returnPlaces);
    stored::storeJSONData(m_defaults, SettingsKey::returnPlaces, toJSONArray(m_returnPlaces));
}

void PlacesService::replacePlaces(std::vector<ReturnPlace> places)
{
    m_returnPlaces = std::move(places);
    emit returnPlacesChanged(m_returnPlaces);
    // The list was already replaced and announced above, whether or not it differed. The setter
    // gets a copy equal to it, so it normally sends no second signal and just stores.
    setReturnPlaces(m_returnPlaces);
}

void PlacesService::setActivePlaceID(std::optional<selvy::Uuid> id)
{
    if (stored::assign(m_activePlaceID, id)) emit activePlaceIDChanged(m_activePlaceID);
    // Without an active place the key is removed, so the next start reads no id.
    if (m_activePlaceID) m_defaults.set(SettingsKey::activeReturnPlace, m_activePlaceID->text());
    else m_defaults.remove(SettingsKey::activeReturnPlace);
}

// Falls back to the first place when no id is set or the id names no place. The reference points
// into `m_returnPlaces` and must not be used after the list is replaced.
const ReturnPlace& PlacesService::activePlace() const
{
    if (m_activePlaceID)
        for (const ReturnPlace& place : m_returnPlaces)
            if (place.id == *m_activePlaceID) return place;
    return m_returnPlaces.front();
}

size_t PlacesService::activePlaceIndex() const
{
    // Going through `activePlace` gives the index the same fallback to the first place, so both
    // functions agree on which place is active.
    const selvy::Uuid id = activePlace().id;
    for (size_t i = 0; i < m_returnPlaces.size(); ++i)
        if (m_returnPlaces[i].id == id) return i;
    return 0;
}

void PlacesService::setActivePlaceReturns(std::vector<ReturnBus> buses)
{
    // A place edited this way keeps at least one bus, whose name `returnRoutingForStems` uses for
    // stems without a matching rule.
    if (buses.empty()) buses = {ReturnPlace::defaultBus()};
    auto places = m_returnPlaces;
    places[activePlaceIndex()].returns = std::move(buses);
    replacePlaces(std::move(places));
}

void PlacesService::setActivePlaceRules(std::vector<RenameRule> rules)
{
    auto places = m_returnPlaces;
    places[activePlaceIndex()].rules = std::move(rules);
    replacePlaces(std::move(places));
}

void PlacesService::addPlace(std::string name)
{
    // `source` refers into the list that `replacePlaces` overwrites, so its buses and rules are
    // copied before that. The copies get ids of their own, which keeps them distinct from the rows
    // of the place they came from.
    const ReturnPlace& source = activePlace();
    ReturnPlace place{selvy::Uuid::random(), std::move(name), {}, {}};
    for (const ReturnBus& bus : source.returns) place.returns.push_back({selvy::Uuid::random(), bus.name, bus.outputCode});
    for (const RenameRule& rule : source.rules) place.rules.push_back({selvy::Uuid::random(), rule.pattern, rule.replacement});
    const selvy::Uuid id = place.id;
    auto places = m_returnPlaces;
    places.push_back(std::move(place));
    replacePlaces(std::move(places));
    // Made active after the list holds it, so a listener to the id's signal can already find the
    // new place.
    setActivePlaceID(id);
}

void PlacesService::removePlace(selvy::Uuid id)
{
    // The last place cannot be removed.
    if (m_returnPlaces.size() < 2) return;
    auto places = m_returnPlaces;
    places.erase(std::remove_if(places.begin(), places.end(), [&](const ReturnPlace& place) { return place.id == id; }), places.end());
    replacePlaces(std::move(places));
    // With places A, B and C and B active, removing B leaves A and C and makes A active. While the
    // list's own signal runs, the id still names B, and `activePlace` already answers A through
    // its fallback.
    if (m_activePlaceID == id) setActivePlaceID(m_returnPlaces.empty() ? std::nullopt : std::optional(m_returnPlaces.front().id));
}

const ReturnBus* PlacesService::returnBus(std::string_view name, const std::vector<ReturnBus>& buses)
{
    // The answer points into the caller's vector and is valid until that vector changes.
    for (const ReturnBus& bus : buses)
        if (selvy::Text::caseInsensitiveCompare(bus.name, name) == 0) return &bus;
    return nullptr;
}

std::pair<std::vector<ReturnBus>, std::map<std::string, std::string>> PlacesService::returnRoutingForStems(
    const std::vector<std::string>& stems, const ReturnPlace* place) const
{
    const ReturnPlace& source = place ? *place : activePlace();
    std::vector<ReturnBus> buses;
    for (const ReturnBus& bus : source.returns) buses.push_back({selvy::Uuid::random(), bus.name, bus.outputCode});
    // Taken before rules can add buses, so it is the place's own first bus whenever it has one.
    const std::string fallback = buses.empty() ? std::string("TRACKS +G:TRACKS") : buses.front().name;
    std::map<std::string, std::string> map;
    for (const std::string& stem : stems) {
        std::optional<std::string> target;
        for (const RenameRule& rule : source.rules) {
            const auto result = rule.apply(stem);
            // Unlike in `renamesByRules`, a result equal to the stem counts here: the text names a
            // bus, and a stem may share its name. No result or an empty one moves on to the next
            // rule.
            if (!result || result->empty()) continue;
            // A missing bus is added once, and later stems find it because the search covers the
            // growing list.
            if (!returnBus(*result, buses)) buses.push_back({selvy::Uuid::random(), *result, 1005});
            // Looked up again to take the bus's own spelling: if a rule gives "drums" and the bus
            // is "Drums", the stem maps to "Drums".
            target = returnBus(*result, buses)->name;
            break;
        }
        map[stem] = target.value_or(fallback);
    }
    return {std::move(buses), std::move(map)};
}

std::string PlacesService::trackName(const std::string& key) const
{
    const auto found = m_trackNames.find(key);
    // A key without an entry is its own name, so "+JUMPGUIDE" reads as itself until a name is set
    // for it.
    return found == m_trackNames.end() ? key : found->second;
}

void PlacesService::setTrackName(const std::string& name, const std::string& key)
{
    // Changes the one entry in place, then stores and signals on each call, also when the name is
    // the same.
    m_trackNames[key] = name;
    m_defaults.set(SettingsKey::trackNames, json(m_trackNames));
    emit trackNamesChanged(m_trackNames);
}

std::optional<std::string> PlacesService::trackNameProblem(const std::string& name, const std::string& key) const
{
    const std::string wanted = selvy::Text::lower(selvy::Text::trimHorizontal(name));
    // Blank means the track keeps its own name, so there is nothing to compare.
    if (wanted.empty()) return std::nullopt;
    std::vector<std::string> others(controlTrackKeys());
    others.emplace_back(jumpGuideTrackKey);
    // Adds keys that came into the map through the setters. Most repeat the ones above, which just
    // repeats the same check.
    for (const auto& [stored, given] : m_trackNames) others.push_back(stored);
    for (const std::string& other : others) {
        // A track may be given its own key or keep its present name.
        if (other == key) continue;
        // The build finds a control track by its own name before it renames it: neither the name
        // another track is given nor the one it keeps may be taken twice.
        const std::string given = selvy::Text::trimHorizontal(trackName(other));
        // If "+GUIDE" is called "Voice", then for "CLICK" both " voice " and "+guide" are refused.
        // A blank given name counts as the other track's key.
        if (wanted == selvy::Text::lower(given.empty() ? other : given) || wanted == selvy::Text::lower(other))
            return "\u201c" + selvy::Text::trimHorizontal(name) + "\u201d names the " + other + " track: give the " + key +
                   " track a name of its own.";
    }
    return std::nullopt;
}

void PlacesService::setTrackNames(std::map<std::string, std::string> names)
{
    // Replaces the whole map: a key left out goes back to its own name in `trackName`. Listeners
    // are told before the names are stored, the reverse of `setTrackName`.
    if (stored::assign(m_trackNames, std::move(names))) emit trackNamesChanged(m_trackNames);
    m_defaults.set(SettingsKey::trackNames, json(m_trackNames));
}

}  // namespace kestrova
