/*
 * Reads section, guide and lyric clips from a song set and pulls out the clips that lead into a
 * section. The readers leave the tree as it is, but `takeGuideCallouts` and `takeLyricPickups`
 * save a clip's XML text and then detach the clip from its lane. Both find section starts in the
 * sections lane, so they must run while that lane still holds the source sections.
 * `guideClipTemplate` sees only clips still in the guide lane, so it must run before callouts are
 * taken if those are to count as models.
 */
#include "arrange/SourceLanes.h"

#include "arrange/detail/StepXml.h"
#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "liveset/SetLocators.h"
#include "liveset/SetTracks.h"
#include "liveset/ControlLanes.h"
#include "liveset/XMLElement.h"
#include "songbuild/BuildNames.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::childNumber;
using detail::childValue;

namespace {

// Callers can walk a null result without a check, since a null pugixml node has no children.
pugi::xml_node laneEvents(pugi::xml_node root, liveset::ControlLane lane)
{
    return X::arrangerEvents(liveset::controlLane(root, lane));
}


}  // namespace

std::vector<liveset::TimedName> sectionClips(pugi::xml_node root)
{
    std::vector<liveset::TimedName> clips;
    pugi::xml_node events = laneEvents(root, liveset::ControlLane::sections);
    for (pugi::xml_node child = events.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::optional<double> start = childNumber(child, "CurrentStart");
        const std::optional<std::string> name = childValue(child, "Name");
        // A clip without a name is dropped here, so it marks no section start for callouts or
        // pickups either.
        if (start && name && !name->empty()) clips.push_back({music::BeatPosition::fromBeats(*start), *name});
    }
    return clips;
}

std::vector<liveset::TimedName> sortedSectionClips(pugi::xml_node root)
{
    std::vector<liveset::TimedName> clips = sectionClips(root);
    std::stable_sort(clips.begin(), clips.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    return clips;
}

std::optional<std::string> sectionClipTemplate(pugi::xml_node root)
{
    const std::vector<pugi::xml_node> clips = detail::clipsIn(laneEvents(root, liveset::ControlLane::sections));
    if (clips.empty()) return std::nullopt;
    // Returned as text rather than as a node, so the model stays usable after the lane's clips are
    // changed or removed.
    return detail::xmlText(clips.front());
}

std::optional<std::string> guideClipTemplate(pugi::xml_node root)
{
    const std::vector<pugi::xml_node> clips = detail::clipsIn(laneEvents(root, liveset::ControlLane::guide));
    if (clips.empty()) return std::nullopt;
    // For clips with 3, 1 and 1 key tracks the second is chosen. The first clip serves only when
    // no clip has exactly one.
    for (const pugi::xml_node clip : clips)
        if (detail::keyTrackCount(clip) == 1) return detail::xmlText(clip);
    return detail::xmlText(clips.front());
}

// The order of the cuts matters: ">>Verse 2 {x2}" becomes "Verse 2 ", then "VERSE 2", and the cue
// base name drops the number. Upper-casing comes after the search for "+LOOP", so only that
// spelling in capitals cuts the name.
std::string phraseKey(std::string_view name)
{
    while (!name.empty() && name.front() == '>') name.remove_prefix(1);
    // When the mark is not found, `find` gives `npos`, and `substr` then keeps the whole name.
    name = name.substr(0, name.find('{'));
    name = name.substr(0, name.find("+LOOP"));
    return songbuild::cueBaseName(Text::upper(Text::trimWhitespace(name)));
}

std::vector<pugi::xml_node> lyricsTracks(pugi::xml_node root)
{
    std::vector<pugi::xml_node> tracks;
    pugi::xml_node list = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    for (pugi::xml_node track = list.first_child(); track; track = track.next_sibling()) {
        if (track.type() != pugi::node_element) continue;
        const std::optional<std::string> name = X::valueAtPath(track, "Name/EffectiveName");
        if (name && name->find("+LYRICS") != std::string::npos) tracks.push_back(track);
    }
    return tracks;
}

std::vector<std::vector<LyricClip>> lyricClipLists(pugi::xml_node root) { return lyricClipLists(lyricsTracks(root)); }

std::vector<std::vector<LyricClip>> lyricClipLists(const std::vector<pugi::xml_node>& tracks)
{
    std::vector<std::vector<LyricClip>> lists;
    lists.reserve(tracks.size());
    for (const pugi::xml_node track : tracks) {
        // The list is added before any clip is read, so a track without clips still has its entry
        // and list indexes match track indexes.
        std::vector<LyricClip>& clips = lists.emplace_back();
        for (const pugi::xml_node clip : detail::clipsIn(X::arrangerEvents(track))) {
            const std::optional<double> start = childNumber(clip, "CurrentStart");
            const std::optional<double> end = childNumber(clip, "CurrentEnd");
            std::optional<std::string> name = childValue(clip, "Name");
            if (start && end && name) clips.push_back({*start, *end, std::move(*name)});
        }
        std::stable_sort(clips.begin(), clips.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    }
    return lists;
}

std::optional<char> lyricPickupMarker(std::string_view name)
{
    for (size_t at = name.find('['); at != std::string_view::npos; at = name.find('[', at + 1)) {
        // The length test comes first so that both lookahead characters exist. In "[x] line [>]"
        // the first bracket fails and the search goes on to the second, giving ">".
        if (at + 2 < name.size() && (name[at + 1] == '<' || name[at + 1] == '>') && name[at + 2] == ']')
            return name[at + 1];
    }
    return std::nullopt;
}

std::string withoutPickupMarkers(std::string_view name)
{
    std::string kept;
    kept.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        // Only the two exact markers are dropped: "[>]Hold [x] on" becomes "Hold [x] on".
        if (name[at] == '[' && at + 2 < name.size() && (name[at + 1] == '<' || name[at + 1] == '>') && name[at + 2] == ']') {
            at += 3;
            continue;
        }
        kept.push_back(name[at++]);
    }
    return Text::trimHorizontal(kept);
}

// Takes the same two steps as `readSongEnd` on an open set, and the two must stay alike for both
// to report one end.
double songEndOf(pugi::xml_node root)
{
    // The end as stored: a song end may lie off the grid, where the audio stops.
    if (const auto end = liveset::storedSongEnd(root)) return *end;
    const std::vector<liveset::StoredLocator> locators = liveset::storedLocators(root);
    return locators.empty() ? 0 : locators.back().time;
}

}  // namespace selvy::arrange

namespace selvy::arrange {

namespace {

std::vector<double> sortedSectionStarts(pugi::xml_node root)
{
    std::vector<double> starts;
    for (const liveset::TimedName& clip : sortedSectionClips(root)) starts.push_back(clip.beat.beats());
    return starts;
}

}  // namespace

// Compares exactly, so the phrase must already be upper-case, as `phraseKey` supplies it.
bool isCountWord(std::string_view phrase)
{
    static constexpr std::string_view kWords[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"};
    return std::find(std::begin(kWords), std::end(kWords), phrase) != std::end(kWords);
}

// Works in two passes: first how far before each section a callout may start, then a match of each
// guide clip against those reaches. Returning early on a missing lane or no sections leaves the
// lane as it was.
CalloutMap takeGuideCallouts(pugi::xml_node root, const BarMap& barMap)
{
    CalloutMap callouts;
    pugi::xml_node events = laneEvents(root, liveset::ControlLane::guide);
    if (!events) return callouts;
    const std::vector<liveset::TimedName> sections = sortedSectionClips(root);
    if (sections.empty()) return callouts;

    // A section is announced a whole bar of the meter played before it. Where the meter changes
    // in mid-bar at the section, the set's bar before it is a shorter piece, which that bar
    // reaches past.
    std::vector<double> barBefore;
    barBefore.reserve(sections.size());
    for (const liveset::TimedName& section : sections) {
        // Stepping back by the tolerance reads the meter played before the section rather than one
        // that begins on it.
        const std::optional<TimeSignature> before = barMap.signatureAt(section.beat - barMap.tolerance());
        const double whole = before && before->denominator > 0 ? before->barBeats() : 0;
        // If a meter change leaves a 1-beat piece before a section in a 4/4 passage, the whole bar
        // of 4 beats wins and a callout 3 beats ahead is still found.
        barBefore.push_back(std::max({barMap.lengthOfBarBefore(section.beat).beats(), whole, detail::kNothing}));
    }

    // `clipsIn` returns its own list of handles, so removing a clip inside the loop does not
    // disturb the walk.
    for (const pugi::xml_node clip : detail::clipsIn(events)) {
        const std::optional<double> s = childNumber(clip, "CurrentStart");
        const std::optional<double> e = childNumber(clip, "CurrentEnd");
        const std::optional<std::string> n = childValue(clip, "Name");
        if (!s || !e || !n) continue;
        const std::string key = phraseKey(*n);
        if (key.empty() || songbuild::isCountInName(*n)) continue;
        // Checked against every section before matching: with sections at 16 and 20 in 4/4, a clip
        // at 16 lies a bar before 20 but belongs to the section it starts on, so it stays in the
        // lane.
        const bool onStart = std::any_of(sections.begin(), sections.end(),
                                         [&](const auto& section) { return std::abs(*s - section.beat.beats()) <= detail::kSlack; });
        if (onStart) continue;
        for (size_t i = 0; i < sections.size(); ++i) {
            const double u = sections[i].beat.beats();
            // Sections are in start order and the first match wins. With sections at 16 and 18 in
            // 4/4, a clip at 15 is in reach of both and goes to 16.
            if (!(u >= *s - detail::kSlack && *s >= u - barBefore[i] - detail::kSlack)) continue;
            // A clip at 14 for a section at 16 gets a lead of 2. The XML text must be saved before
            // the removal below, after which the handle is dead; the `break` then keeps the clip
            // from being used again.
            callouts[music::BeatPosition::fromBeats(u)].push_back({detail::xmlText(clip), u - *s, *e - *s, *n, key == phraseKey(sections[i].name), isCountWord(key)});
            events.remove_child(clip);
            break;
        }
    }
    // Clips arrive in document order, which need not be time order. Sorting by falling lead puts
    // them in playing order, with equal leads left as they were.
    for (auto& [start, list] : callouts)
        std::stable_sort(list.begin(), list.end(), [](const Callout& a, const Callout& b) { return a.lead > b.lead; });
    return callouts;
}

std::vector<PickupMap> takeLyricPickups(pugi::xml_node root)
{
    const std::vector<pugi::xml_node> tracks = lyricsTracks(root);
    // One map per lyrics track, made up front, keeps indexes in step with `lyricsTracks` even when
    // a lane yields nothing.
    std::vector<PickupMap> pickups(tracks.size());
    const std::vector<double> starts = sortedSectionStarts(root);
    if (starts.empty()) return pickups;
    for (size_t lane = 0; lane < tracks.size(); ++lane) {
        pugi::xml_node events = X::arrangerEvents(tracks[lane]);
        for (const pugi::xml_node clip : detail::clipsIn(events)) {
            const std::optional<double> s = childNumber(clip, "CurrentStart");
            const std::optional<double> e = childNumber(clip, "CurrentEnd");
            const std::optional<std::string> n = childValue(clip, "Name");
            if (!s || !e || !n) continue;
            // The section start must lie inside the clip by more than the slack at both ends, so a
            // clip that merely touches it does not count. A clip across several starts is tested
            // against the earliest only.
            const auto straddled = std::find_if(starts.begin(), starts.end(),
                                                [&](double u) { return *s + detail::kSlack < u && u < *e - detail::kSlack; });
            // Each start takes one pickup per lane. Later clips in document order that straddle it
            // stay in the lane.
            if (straddled == starts.end() || pickups[lane].count(music::BeatPosition::fromBeats(*straddled))) continue;
            const double u = *straddled;
            const std::optional<char> marker = lyricPickupMarker(*n);
            // A marker overrides the lengths. Without one, a clip from 14 to 20 around a start at
            // 16 has 4 beats after and 2 before, so it is taken; one from 14 to 18 is even and
            // stays.
            const bool take = marker ? *marker == '>' : *e - u > u - *s;
            if (!take) continue;
            pickups[lane][music::BeatPosition::fromBeats(u)] = {detail::xmlText(clip), u - *s, *e - *s};
            events.remove_child(clip);
        }
    }
    return pickups;
}

}  // namespace selvy::arrange
