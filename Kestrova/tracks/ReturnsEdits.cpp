/*
 * Changes a song's stems, returns and notes, and the places whose rules can fill in those returns.
 * A stem is tied to its return by the return's name, not its id, so renaming or removing a return
 * must also rewrite the matching routing entries. Callers name a return by id, and an id that is
 * gone gives a default or no change. Place edits work on a copy of the active place's list and
 * hand it back to the service only when something was changed.
 */
#include "tracks/ReturnsEdits.h"

#include "foundation/Text.h"
#include "common/Palette.h"
#include "defaults/PlacesService.h"

#include <algorithm>

namespace kestrova {

namespace {

// Return names are compared this way, while stem names are exact map keys.
bool sameReturnName(std::string_view a, std::string_view b) { return selvy::Text::caseInsensitiveCompare(a, b) == 0; }

// The result points into the vector, so it must not be used after an element is added or erased.
// Null means the id is unknown.
ReturnBus* busOf(std::vector<ReturnBus>& buses, const selvy::Uuid& id)
{
    for (ReturnBus& bus : buses)
        if (bus.id == id) return &bus;
    return nullptr;
}

const ReturnBus* busOf(const std::vector<ReturnBus>& buses, const selvy::Uuid& id)
{
    for (const ReturnBus& bus : buses)
        if (bus.id == id) return &bus;
    return nullptr;
}

/// What a typed track name stores: the text as typed, or none for a blank text or the stem's
/// own name.
std::optional<std::string> storedRename(const std::string& stem, const std::string& text)
{
    // Trimming serves only the test. For the stem BASS, " BASS " stores nothing, while " BASS 2"
    // is stored with its leading blank.
    const std::string_view trimmed = selvy::Text::trimBlanks(text);
    if (trimmed.empty() || trimmed == stem) return std::nullopt;
    return text;
}

// A snapshot in list order: a return added, removed, moved or renamed makes it differ, but a
// changed output does not.
std::vector<std::pair<selvy::Uuid, std::string>> busNames(const std::vector<ReturnBus>& buses)
{
    std::vector<std::pair<selvy::Uuid, std::string>> out;
    out.reserve(buses.size());
    for (const ReturnBus& bus : buses) out.emplace_back(bus.id, bus.name);
    return out;
}

}  // namespace

namespace ReturnsEdits {

std::vector<std::string> trackStemNames(const ConvertJob& job)
{
    std::vector<std::string> out;
    // The linear search keeps the order of first appearance, which a set would lose.
    for (std::string& name : job.playbackStems())
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    return out;
}

bool stemMuted(const ConvertJob& job, const std::string& stem) { return job.mutedStems && job.mutedStems->count(stem); }

void toggleStemMute(ConvertJob& job, const std::string& stem, bool shownMuted)
{
    // The direction comes from what the row showed, not from the set, so a repeated call with the
    // same value changes nothing more.
    std::set<std::string> muted = job.mutedStems.value_or(std::set<std::string>{});
    if (shownMuted) muted.erase(stem);
    else muted.insert(stem);
    job.mutedStems = muted.empty() ? std::nullopt : std::optional(std::move(muted));
}

std::string paletteHex(int64_t index)
{
    const auto& palette = Palette::hexes();
    // The clamp comes before the cast, because a negative index turned into size_t would be huge.
    // Thus -3 gives the first entry.
    return palette[static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(palette.size()) - 1))];
}

int64_t stemColorIndex(const ConvertJob& job, const std::string& stem, const std::map<std::string, int64_t>& defaultColors)
{
    if (job.trackColors)
        if (const auto picked = job.trackColors->find(stem); picked != job.trackColors->end()) return picked->second;
    const auto fallback = defaultColors.find(stem);
    return fallback == defaultColors.end() ? 0 : fallback->second;
}

int64_t controlStemColorIndex(const ConvertJob& job, const std::string& stem)
{
    if (job.trackColors)
        if (const auto picked = job.trackColors->find(stem); picked != job.trackColors->end()) return picked->second;
    return static_cast<int64_t>(Palette::hexes().size()) - 1;
}

void setStemColor(ConvertJob& job, const std::string& stem, std::string_view hex)
{
    // The map is created with the first pick; until then its absence means that every stem has its
    // default colour.
    if (!job.trackColors) job.trackColors.emplace();
    (*job.trackColors)[stem] = Palette::nearestSwatch(hex);
}

std::string trackRename(const ConvertJob& job, const std::string& stem)
{
    const auto found = job.trackRenames.find(stem);
    return found == job.trackRenames.end() ? std::string() : found->second;
}

void setTrackRename(ConvertJob& job, const std::string& stem, const std::string& text)
{
    // Typing the stem's own name or clearing the field erases the entry, so no rename equal to the
    // default stays behind.
    if (std::optional<std::string> name = storedRename(stem, text)) job.trackRenames[stem] = std::move(*name);
    else job.trackRenames.erase(stem);
}

std::string shownTrackRename(const ConvertJob& job, const std::string& stem, const std::string& fieldText)
{
    const auto found = job.trackRenames.find(stem);
    const std::optional<std::string> held = found == job.trackRenames.end() ? std::nullopt : std::optional(found->second);
    // Both sides are compared in stored form. With stem BASS and no entry, a field reading "BASS "
    // stores none and stays as typed; if the job now holds "Sub", the forms differ and the field
    // shows "Sub".
    return storedRename(stem, fieldText) == held ? fieldText : trackRename(job, stem);
}

bool isClickStem(std::string_view stem) { return selvy::Text::lower(stem).find("click") != std::string::npos; }

bool controlStemKept(const ConvertJob& job, std::string_view stem)
{
    // Any name without "click" in it counts as the guide here, so pass only click and guide stems.
    return (isClickStem(stem) ? job.keepClickStem : job.keepGuideStem).value_or(true);
}

bool controlStemMuted(const ConvertJob& job, std::string_view stem, ControlTrackToggles toggles)
{
    if (isClickStem(stem)) return job.clickStemMuted.value_or(toggles.click);
    // A mute set by hand wins over the guide mode. A missing mode becomes -1 and so reaches the
    // default branch with the converter's toggle.
    if (job.guideStemMuted) return *job.guideStemMuted;
    switch (job.guideModeRaw.value_or(-1)) {
    case 0: return false;
    case 1:
    case 2: return true;
    default: return toggles.guide;
    }
}

void setControlStemKept(ConvertJob& job, std::string_view stem, bool kept)
{
    (isClickStem(stem) ? job.keepClickStem : job.keepGuideStem) = kept ? std::nullopt : std::optional(false);
}

// Playing is stored as an explicit false, not as none, so from then on the guide mode and the
// converter's toggles no longer decide.
void toggleControlStemMute(ConvertJob& job, std::string_view stem, bool shownMuted)
{
    (isClickStem(stem) ? job.clickStemMuted : job.guideStemMuted) = !shownMuted;
}

std::string stemReturnName(const ConvertJob& job, const std::string& stem)
{
    // An entry wins even if no return has that name; the first return stands in only for a stem
    // with no entry.
    if (const auto found = job.trackReturns.find(stem); found != job.trackReturns.end()) return found->second;
    return job.returns.empty() ? std::string() : job.returns.front().name;
}

std::optional<size_t> returnIndex(const ConvertJob& job, std::string_view name)
{
    for (size_t i = 0; i < job.returns.size(); ++i)
        if (sameReturnName(job.returns[i].name, name)) return i;
    return std::nullopt;
}

void setStemReturn(ConvertJob& job, const std::string& stem, const std::string& busName) { job.trackReturns[stem] = busName; }

std::string freeReturnName(const std::vector<ReturnBus>& buses)
{
    // Stems are routed by a return's name, so a name already given would join two returns.
    for (size_t n = buses.size() + 1;; ++n) {
        // With two returns, KEYS and "return 3", the count starts at 3, finds that name taken
        // despite its case, and gives "Return 4".
        const std::string name = "Return " + std::to_string(n);
        if (std::none_of(buses.begin(), buses.end(), [&](const ReturnBus& bus) { return sameReturnName(bus.name, name); })) return name;
    }
}

selvy::Uuid addReturn(ConvertJob& job)
{
    ReturnBus bus{selvy::Uuid::random(), freeReturnName(job.returns), 1005};
    job.returns.push_back(bus);
    return bus.id;
}

std::string returnName(const ConvertJob& job, const selvy::Uuid& bus)
{
    const ReturnBus* found = busOf(job.returns, bus);
    return found ? found->name : std::string();
}

std::set<std::string> stemsSentTo(const ConvertJob& job, const selvy::Uuid& bus)
{
    std::set<std::string> stems;
    // Stems without an entry are left out even when they fall back to this bus. If the returns are
    // Keys and KEYS, an entry KEYS counts for the first, and the second gets none.
    for (const auto& [stem, target] : job.trackReturns)
        if (const std::optional<size_t> index = returnIndex(job, target); index && job.returns[*index].id == bus) stems.insert(stem);
    return stems;
}

void renameReturn(ConvertJob& job, const selvy::Uuid& bus, const std::string& text, ReturnNameTyping* typing)
{
    ReturnBus* found = busOf(job.returns, bus);
    if (!found) return;
    // An empty state has no bus, so a call without typing collects the stems afresh.
    ReturnNameTyping once;
    ReturnNameTyping& current = typing ? *typing : once;
    // Stems are routed by name, so while the name being typed matches another return's the job
    // alone no longer tells whose stems are whose: the stems are settled when the typing begins.
    if (current.bus != bus || current.returnsLeft != busNames(job.returns) || current.routingLeft != job.trackReturns)
        current = ReturnNameTyping{bus, stemsSentTo(job, bus), {}, {}};
    // The stems had to be gathered before this write, since they are found by the old name. Say
    // bass goes to BAND and keys to X, and X is retyped: at BAND both entries read alike, but only
    // keys is in the kept set, so at BAND 2 keys moves on and bass stays.
    found->name = text;
    for (const std::string& stem : current.stems)
        if (const auto entry = job.trackReturns.find(stem); entry != job.trackReturns.end()) entry->second = text;
    // Taken after the writes, so the next key finds the state this one left. Older snapshots would
    // make the rename itself look like an outside change and restart the typing.
    current.returnsLeft = busNames(job.returns);
    current.routingLeft = job.trackReturns;
}

Output returnOutput(const ConvertJob& job, const selvy::Uuid& bus)
{
    const ReturnBus* found = busOf(job.returns, bus);
    return found ? Output::fromCode(found->outputCode) : Output::extStereo(5);
}

std::string returnOutputLabel(const ConvertJob& job, const selvy::Uuid& bus, const Output& choice)
{
    const ReturnBus* found = busOf(job.returns, bus);
    // The stored track name applies only while the choice equals the bus's present output; another
    // track choice reads by its own label.
    if (found && choice.kind() == Output::Kind::track && !found->outputName.empty() && Output::fromCode(found->outputCode) == choice)
        return found->outputName;
    return choice.label();
}

void setReturnOutput(ConvertJob& job, const selvy::Uuid& bus, const Output& output)
{
    // Only the code changes and the stored output name stays, which is why the label compares
    // codes before using that name.
    if (ReturnBus* found = busOf(job.returns, bus)) found->outputCode = output.code();
}

void removeReturn(ConvertJob& job, const selvy::Uuid& bus)
{
    const ReturnBus* found = busOf(job.returns, bus);
    if (!found) return;
    // Copied because erasing from the vector invalidates the pointer, and the name is still needed
    // to find the stems.
    const std::string removed = found->name;
    std::erase_if(job.returns, [&](const ReturnBus& each) { return each.id == bus; });
    // Read after the erase, so it is the first return that remains. Removing MAIN from MAIN and
    // KEYS sends its stems to KEYS; removing KEYS as well leaves their entries with an empty name.
    const std::string fallback = job.returns.empty() ? std::string() : job.returns.front().name;
    for (auto& [stem, target] : job.trackReturns)
        if (sameReturnName(target, removed)) target = fallback;
}

void applyRouting(ConvertJob& job, std::pair<std::vector<ReturnBus>, std::map<std::string, std::string>> routing)
{
    // List and routing are replaced together, because the entries name returns of this list and
    // old entries could name none of them.
    job.returns = std::move(routing.first);
    job.trackReturns = std::move(routing.second);
}

void applyPlace(ConvertJob& job, PlacesService& places, const selvy::Uuid& place)
{
    for (const ReturnPlace& each : places.returnPlaces()) {
        if (each.id != place) continue;
        // The routing is worked out before the place is made active, and the loop ends right after
        // that call, so the list is not walked further once the service has changed.
        applyRouting(job, places.returnRoutingForStems(job.stems, &each));
        places.setActivePlaceID(place);
        return;
    }
}

std::string applyTitle(const PlacesService& places)
{
    if (places.returnPlaces().size() < 2) return "Apply Return Rules";
    return "Apply Return Rules: " + places.activePlace().name;
}

std::string applyHelp(const PlacesService& places)
{
    return "Replace this song's returns with " + places.activePlace().name +
           "'s and send each track where its rules say. The arrow picks another place.";
}

uint32_t stemPaletteColor(int64_t index)
{
    // Blue, orange, green, purple, pink, teal, yellow, red, mint, indigo.
    static constexpr uint32_t palette[10] = {0x007AFF, 0xFF9500, 0x34C759, 0xAF52DE, 0xFF2D55,
                                             0x30B0C7, 0xFFCC00, 0xFF3B30, 0x00C7BE, 0x5856D6};
    // The remainder of a negative number can be negative in C++, so ten is added and the remainder
    // taken again: -1 gives 9 and 12 gives 2.
    return palette[((index % 10) + 10) % 10];
}

// The prefixes keep stem and return keys apart in the one map of frames.
std::string stemFrameKey(const std::string& stem) { return "s:" + stem; }

std::string returnFrameKey(const selvy::Uuid& bus) { return "r:" + bus.text(); }

std::vector<RouteLine> routeLines(const ConvertJob& job, const std::map<std::string, QRectF>& frames)
{
    std::vector<RouteLine> lines;
    for (const std::string& stem : trackStemNames(job)) {
        const std::string target = stemReturnName(job, stem);
        // A line joins a return of exactly the stem's return name. Of two returns of that name
        // it ends on the first, where the build sends the stem.
        const auto bus = std::find_if(job.returns.begin(), job.returns.end(), [&](const ReturnBus& each) { return each.name == target; });
        if (bus == job.returns.end()) continue;
        const std::optional<size_t> index = returnIndex(job, target);
        const auto from = frames.find(stemFrameKey(stem));
        const auto to = frames.find(returnFrameKey(bus->id));
        // A row that has not reported its rectangle yet gets no line, so the result can be empty
        // until the rows are laid out.
        if (from == frames.end() || to == frames.end()) continue;
        const QPointF start(from->second.right(), from->second.center().y());
        const QPointF end(to->second.left(), to->second.center().y());
        // Both control points sit halfway across, each at its own end's height, so the curve
        // leaves and arrives level. From (100, 20) to (300, 80) they are (200, 20) and (200, 80).
        const double middle = (start.x() + end.x()) / 2;
        lines.push_back({stem, start, QPointF(middle, start.y()), QPointF(middle, end.y()), end,
                         stemPaletteColor(index ? static_cast<int64_t>(*index) : 0)});
    }
    return lines;
}

}  // namespace ReturnsEdits

namespace PlacesEdits {

namespace {

/// The active place's buses or rules, changed by `edit` and stored when it says so.
template <class Edit>
void editReturns(PlacesService& places, Edit edit)
{
    // The edit gets a copy and returns whether it changed anything; false drops the copy and
    // nothing is written.
    std::vector<ReturnBus> buses = places.activePlace().returns;
    if (edit(buses)) places.setActivePlaceReturns(std::move(buses));
}

template <class Edit>
void editRules(PlacesService& places, Edit edit)
{
    std::vector<RenameRule> rules = places.activePlace().rules;
    if (edit(rules)) places.setActivePlaceRules(std::move(rules));
}

// Like busOf, this points into the vector, here the copy inside editRules, so the pointer is valid
// only during the edit.
RenameRule* ruleOf(std::vector<RenameRule>& rules, const selvy::Uuid& id)
{
    for (RenameRule& rule : rules)
        if (rule.id == id) return &rule;
    return nullptr;
}

}  // namespace

bool renameActivePlace(PlacesService& places, std::string_view text)
{
    const std::string name(selvy::Text::trimBlanks(text));
    if (name.empty()) return false;
    std::vector<ReturnPlace> list = places.returnPlaces();
    // The index must belong to the list just copied, so no place may be added or removed between
    // the two calls.
    list[places.activePlaceIndex()].name = name;
    places.setReturnPlaces(std::move(list));
    return true;
}

bool addPlace(PlacesService& places, std::string_view text)
{
    const std::string name(selvy::Text::trimBlanks(text));
    if (name.empty()) return false;
    places.addPlace(name);
    return true;
}

std::string returnName(const PlacesService& places, const selvy::Uuid& bus)
{
    const ReturnBus* found = busOf(places.activePlace().returns, bus);
    return found ? found->name : std::string();
}

Output returnOutput(const PlacesService& places, const selvy::Uuid& bus)
{
    const ReturnBus* found = busOf(places.activePlace().returns, bus);
    return found ? Output::fromCode(found->outputCode) : Output::extStereo(5);
}

void renameReturn(PlacesService& places, const selvy::Uuid& bus, const std::string& text)
{
    editReturns(places, [&](std::vector<ReturnBus>& buses) {
        ReturnBus* found = busOf(buses, bus);
        if (found) found->name = text;
        return found != nullptr;
    });
}

void setReturnOutput(PlacesService& places, const selvy::Uuid& bus, const Output& output)
{
    editReturns(places, [&](std::vector<ReturnBus>& buses) {
        ReturnBus* found = busOf(buses, bus);
        if (found) found->outputCode = output.code();
        return found != nullptr;
    });
}

void removeReturn(PlacesService& places, const selvy::Uuid& bus)
{
    // The number of erased returns decides the write, so an unknown id does not cause a save.
    editReturns(places, [&](std::vector<ReturnBus>& buses) { return std::erase_if(buses, [&](const ReturnBus& each) { return each.id == bus; }) > 0; });
}

void addReturn(PlacesService& places)
{
    editReturns(places, [](std::vector<ReturnBus>& buses) {
        buses.push_back({selvy::Uuid::random(), ReturnsEdits::freeReturnName(buses), 1005});
        return true;
    });
}

void addRule(PlacesService& places)
{
    editRules(places, [](std::vector<RenameRule>& rules) {
        // A new rule has an empty pattern and an empty return name, which ruleReturnChoice reports
        // as choice 0.
        rules.push_back({selvy::Uuid::random(), {}, {}});
        return true;
    });
}

void setRulePattern(PlacesService& places, const selvy::Uuid& rule, const std::string& text)
{
    editRules(places, [&](std::vector<RenameRule>& rules) {
        RenameRule* found = ruleOf(rules, rule);
        if (found) found->pattern = text;
        return found != nullptr;
    });
}

void setRuleReturn(PlacesService& places, const selvy::Uuid& rule, const std::string& name)
{
    editRules(places, [&](std::vector<RenameRule>& rules) {
        RenameRule* found = ruleOf(rules, rule);
        if (found) found->replacement = name;
        return found != nullptr;
    });
}

void removeRule(PlacesService& places, const selvy::Uuid& rule)
{
    editRules(places, [&](std::vector<RenameRule>& rules) { return std::erase_if(rules, [&](const RenameRule& each) { return each.id == rule; }) > 0; });
}

std::optional<size_t> ruleReturnChoice(const ReturnPlace& place, const RenameRule& rule)
{
    if (rule.replacement.empty()) return 0;
    // Names must match exactly here. With TRACKS and KEYS in the place, KEYS gives 2 and "keys"
    // gives none.
    for (size_t i = 0; i < place.returns.size(); ++i)
        if (place.returns[i].name == rule.replacement) return i + 1;
    return std::nullopt;
}

}  // namespace PlacesEdits

namespace SectionNotesEdits {

std::string noteAt(const ConvertJob& job, size_t index) { return index < job.sectionNotes.size() ? job.sectionNotes[index] : std::string(); }

void setNote(ConvertJob& job, size_t index, const std::string& text)
{
    // The list only grows: with two notes, writing at index 3 makes it four long with an empty
    // note at 2. Clearing a note stores an empty text, so later notes keep their positions.
    if (job.sectionNotes.size() <= index) job.sectionNotes.resize(index + 1);
    job.sectionNotes[index] = text;
}

std::string sheetTitle(const ConvertJob& job)
{
    return job.meta.title.empty() ? std::string("Section Notes") : "Section Notes \u2014 " + job.meta.title;
}

}  // namespace SectionNotesEdits

}  // namespace kestrova
