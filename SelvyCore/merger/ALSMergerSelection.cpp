/*
 * Answers the questions a merge asks about tracks, events and whole set files: what kind a track
 * is, whether another song takes it over, which candidate matches it, where a song ends. The
 * functions keep no state between calls. Those that gather over several songs write into maps and
 * lists of the caller (`hosts`, `pool`, `promoted`, `counts`), which must therefore be the same
 * ones from call to call. Tracks are passed as pugixml handles, so the documents they belong to
 * must outlive these containers.
 */
#include "merger/ALSMergerSelection.h"

#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerEdits.h"
#include "merger/ALSMergerReaders.h"
#include "merger/ALSMergerRouting.h"
#include "merger/ALSMergerTracks.h"
#include "merger/MergeInputs.h"
#include "music/SetNumbers.h"

#include <algorithm>

namespace selvy::ALSMerger {

namespace {

// Group and return tracks fail this test, so a group track is neither top-level nor grouped for
// the predicates below.
bool isPlainTrack(pugi::xml_node track)
{
    const std::string_view name = track.name();
    return name == "AudioTrack" || name == "MidiTrack";
}

// A time that is no number counts as 0, which sorts it after an initial event at -63072000.
double eventTime(pugi::xml_node element)
{
    return music::parseNumber(element.attribute("Time").value()).value_or(0);
}

}  // namespace

bool hasGroupTracks(const std::filesystem::path& setFile)
{
    try {
        // The handles below point into this document, so the answer is reduced to a bool before it
        // goes out of scope.
        const ALSDocument document = ALSDocument::load(setFile);
        const pugi::xml_node tracks = XMLElement::firstChildNamed(document.liveSet(), "Tracks");
        return tracks && XMLElement::firstChildNamed(tracks, "GroupTrack");
    } catch (const std::exception&) {
        // An unreadable template is treated as one without groups: the merge then keeps the
        // songs' own groups.
        return false;
    }
}

std::optional<bool> templateHasGroupTracks(const std::optional<std::filesystem::path>& setFile)
{
    // Absent means no template at all, which a caller can tell from a template without groups
    // (false).
    if (!setFile) return std::nullopt;
    return hasGroupTracks(*setFile);
}

bool isTopLevelTrack(pugi::xml_node track) { return isPlainTrack(track) && trackGroupId(track) == "-1"; }

// For an audio or MIDI track exactly one of this and `isTopLevelTrack` holds.
bool isGroupedTrack(pugi::xml_node track) { return isPlainTrack(track) && trackGroupId(track) != "-1"; }

bool isGroupedStemTrack(pugi::xml_node track)
{
    return std::string_view(track.name()) == "AudioTrack" && trackGroupId(track) != "-1" &&
           !isClickOrGuideName(effectiveName(track).value_or(""));
}

// An audio and a MIDI track both called "Bass" share the key "Bass" without `tellKinds`; with it
// the keys end in "AudioTrack" and "MidiTrack" and stay apart.
std::string trackNameKey(std::string_view name, pugi::xml_node track, bool tellKinds)
{
    return tellKinds ? joinKey(name, track.name()) : std::string(name);
}

bool absorbSharedTrack(pugi::xml_node track, const ConsolidationPlan& plan, int64_t songNumber,
                       std::map<std::string, pugi::xml_node>& hosts, std::map<std::string, std::vector<pugi::xml_node>>& pool,
                       std::vector<std::shared_ptr<pugi::xml_document>>& holders)
{
    if (!isPlainTrack(track)) return false;
    const std::optional<std::string> key = trackKey(track, &plan.hostBySong);
    if (!key) return false;
    // `at` throws for a key outside the map, so this relies on `trackKey`, given the same map, to
    // answer only with keys found in it.
    if (plan.hostBySong.at(*key) == songNumber) {
        hosts[*key] = track;
        return false;
    }
    ClipCopies copies = arrangementClips(track);
    std::vector<pugi::xml_node>& clips = pool[*key];
    // Clips are appended in call order, so the order in which songs are processed is the order in
    // the pool.
    clips.insert(clips.end(), copies.clips.begin(), copies.clips.end());
    // The pooled clips are handles into this document and dangle once `holders` lets go of it.
    holders.push_back(std::move(copies.holder));
    return true;
}

bool takePromotedTrack(pugi::xml_node track, const std::set<std::string>& promote, int64_t songNumber,
                       std::vector<pugi::xml_node>& promoted)
{
    if (!isPlainTrack(track)) return false;
    const std::optional<std::string> name = effectiveName(track);
    // The key joins song number, name and element name, so a track of the same name in another
    // song, or of the other kind, is not taken.
    if (!name || !promote.contains(promoteKey(songNumber, *name, track.name()))) return false;
    routeToMain(track);
    promoted.push_back(track);
    return true;
}

std::optional<pugi::xml_node> nthCandidate(const std::string& key, std::map<std::string, int64_t>& counts,
                                           const std::map<std::string, std::vector<pugi::xml_node>>& candidates)
{
    // The counter rises on a miss too. With two candidates, the first three requests for a key
    // give the first, the second and none.
    const int64_t n = counts[key]++;
    const auto found = candidates.find(key);
    if (found == candidates.end() || n >= static_cast<int64_t>(found->second.size())) return std::nullopt;
    return found->second[static_cast<size_t>(n)];
}

std::optional<std::string> firstTempoText(const std::vector<std::pair<double, std::string>>& events)
{
    for (const auto& [time, value] : events)
        if (time == -63072000.0) return value;
    return std::nullopt;
}

std::vector<std::string> idTexts(const std::vector<pugi::xml_node>& elements)
{
    std::vector<std::string> ids;
    // Elements without an "Id" are skipped, so positions in the result need not match those in
    // `elements`.
    for (pugi::xml_node element : elements)
        if (pugi::xml_attribute id = element.attribute("Id")) ids.emplace_back(id.value());
    return ids;
}

std::vector<TempoMap::Point> tempoMapFromEvents(const std::vector<pugi::xml_node>& events)
{
    std::vector<TempoMap::Point> points;
    for (pugi::xml_node event : events) {
        const pugi::xml_attribute time = event.attribute("Time");
        const pugi::xml_attribute value = event.attribute("Value");
        // An event with a missing or unreadable number is dropped whole, unlike in `sortedByTime`,
        // where such a time counts as 0.
        if (!time || !value) continue;
        const std::optional<double> beat = music::parseNumber(time.value());
        const std::optional<double> bpm = music::parseNumber(value.value());
        if (beat && bpm) points.push_back({*beat, *bpm});
    }
    return points;
}

std::vector<std::pair<size_t, pugi::xml_node>> sortedByTime(const std::vector<pugi::xml_node>& elements)
{
    std::vector<std::pair<size_t, pugi::xml_node>> pairs;
    pairs.reserve(elements.size());
    // The position in the input travels with each element. Times 8, 4, 4 come out as positions 1,
    // 2, 0: the stable sort keeps the two equal ones in their order.
    for (size_t i = 0; i < elements.size(); ++i) pairs.emplace_back(i, elements[i]);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return eventTime(a.second) < eventTime(b.second); });
    return pairs;
}

std::vector<bool> returnsInUseOfSet(const std::filesystem::path& setFile)
{
    // The flags leave the callback as 1 and 0 in a plain vector of `char` and become bools again
    // on return.
    std::vector<char> flags = withSetRoot<char>(setFile, [](pugi::xml_node root) {
        std::vector<char> out;
        for (bool used : returnsInUse(root)) out.push_back(used ? 1 : 0);
        return out;
    });
    return {flags.begin(), flags.end()};
}

std::optional<double> songEndOfSet(const std::filesystem::path& setFile)
{
    // The end travels in a list of one, so an empty list can mean that the set did not read.
    const std::vector<double> ends =
        withSetRoot<double>(setFile, [](pugi::xml_node root) { return std::vector<double>{songTimeline(root).end}; });
    // Written as a negated comparison so that an end that is not a number is refused as well.
    if (ends.empty() || !(ends.front() > 0)) return std::nullopt;
    return ends.front();
}

}  // namespace selvy::ALSMerger
