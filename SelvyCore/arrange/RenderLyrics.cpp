/*
 * Fills the lyrics lanes once the song's clips stand at their output places: one pass pastes
 * pickup clips back in front of their sections, the other writes a single clip of unplayed lyrics
 * over a final loop. Both take output positions from plan.placed and pair lanes with their
 * per-lane input by index alone, so a differing lane count ends either pass before it edits
 * anything. Pickups go in first, and neither pass keeps state between calls.
 */
#include "arrange/RenderLyrics.h"

#include "arrange/ClipEdits.h"
#include "arrange/LyricClipWriter.h"
#include "arrange/LyricLines.h"
#include "arrange/detail/StepXml.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/LyricsLane.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <map>

#include <cmath>
#include <set>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::kSlack;

namespace {

/// The nearest integer to beat × 1000, halves away from zero: a key that matches a beat read
/// back from text.
int64_t milliBeatKey(double beat)
{
    // Rounding absorbs the noise of decimal text: 16.0004 and 16 both give 16000, while 16.001
    // gives 16001.
    const double key = std::round(beat * 1000);
    // The bound lies below 2^53, about 9.007e15, up to which a double holds every integer exactly,
    // and it keeps the cast defined. NaN, infinity and larger values share key 0 with beat 0.
    if (!std::isfinite(key) || std::abs(key) > 9.0e15) return 0;
    return static_cast<int64_t>(key);
}

}  // namespace

void insertLyricPickups(pugi::xml_node root, const Plan& plan, const std::vector<PickupMap>& pickups)
{
    const std::vector<pugi::xml_node> lanes = lyricsTracks(root);
    if (lanes.size() != pickups.size()) return;
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
        const PickupMap& map = pickups[lane];
        if (map.empty()) continue;
        pugi::xml_node events = X::arrangerEvents(lanes[lane]);
        if (!events) continue;
        // A pickup's first copy keeps its own Id when the lane does not hold it (a song played in
        // its own order keeps its lyrics as they were); later copies count on above every Id.
        int64_t nextId = detail::nextChildId(events);
        // Holds the Id each pickup arrived with until its first copy is written. The loop also
        // lifts nextId past these Ids: a pickup with Id 90 on a lane whose next Id is 41 makes
        // fresh Ids start at 91.
        std::map<music::BeatPosition, std::optional<int64_t>> ownIds;
        for (const auto& [beat, pickup] : map) {
            std::optional<int64_t> own;
            if (const detail::ParsedElement parsed = detail::parseElement(pickup.xml))
                own = music::parseInteger(parsed.element.attribute("Id").value());
            if (own) nextId = std::max(nextId, *own + 1);
            ownIds[beat] = own;
        }

        for (size_t j = 0; j < plan.placed.size(); ++j) {
            const auto found = map.find(music::BeatPosition::fromBeats(plan.placed[j].srcBeat));
            if (found == map.end()) continue;
            const LyricPickup& pickup = found->second;
            // Entries with a negative mapIndex directly in front belong to the section's lead-in,
            // so the pickup goes before the whole run. With a count-in at 36 and the section at
            // 40, a lead of 2 gives a start of 34 instead of 38, and a length of 6 is cut from 40
            // to 36.
            size_t a = j;
            while (a > 0 && plan.placed[a - 1].mapIndex < 0) --a;
            const double anchor = plan.placed[a].beat;
            const double start = anchor - pickup.lead;
            if (start < -kSlack) continue;
            double end = start + pickup.length;
            // Behind count-in bars or a click loop the pickup stops where they begin.
            if (anchor < plan.placed[j].beat - kSlack && anchor < start + pickup.length) end = anchor;

            // The scan only marks clips for removal, and end can shrink on the way, so later clips
            // are tested against the shorter span. For a copy over 34 to 38, a clip over 30 to 35
            // is cut to end at 34, one over 35 to 36 goes, and one over 37 to 41 pulls end back to
            // 37. A clip crossing start loses everything after it, even a part beyond end.
            std::vector<pugi::xml_node> doomed;
            for (const pugi::xml_node clip : detail::clipsIn(events)) {
                const std::optional<double> s = detail::childNumber(clip, "CurrentStart");
                const std::optional<double> e = detail::childNumber(clip, "CurrentEnd");
                if (!s || !e) continue;
                if (*s < start - kSlack && *e > start + kSlack)
                    detail::setChildNumber(clip, "CurrentEnd", start);
                else if (*s >= start - kSlack && *e <= end + kSlack)
                    doomed.push_back(clip);
                else if (*s >= start - kSlack && *e > end + kSlack && *s < end - kSlack)
                    end = *s;
            }
            for (const pugi::xml_node clip : doomed) events.remove_child(clip);
            // A clip that begins right at start and runs past end pulls end back onto start; that
            // clip then stays and no copy is placed.
            if (end - start <= detail::kNothing) continue;

            const detail::ParsedElement copy = detail::parseElement(pickup.xml);
            if (!copy) continue;
            std::optional<int64_t>& kept = ownIds[found->first];
            // The lane is read again here so the Id test sees it after the removals and with the
            // copies added so far.
            const std::vector<pugi::xml_node> onLane = detail::clipsIn(events);
            const bool idFree = kept && std::none_of(onLane.begin(), onLane.end(), [&](pugi::xml_node clip) {
                return music::parseInteger(clip.attribute("Id").value()) == kept;
            });
            X::setAttributeValue(copy.element, "Id", std::to_string(idFree ? *kept : nextId++));
            // Clears the entry in ownIds through the reference, so a repeat of the section draws
            // its Id from nextId.
            kept.reset();
            detail::resetLomIds(copy.element);
            detail::setChildNumber(copy.element, "CurrentStart", start);
            detail::setChildNumber(copy.element, "CurrentEnd", end);
            detail::setAttributeNumber(copy.element, "Time", start);
            events.append_copy(copy.element);
        }
        // Copies were appended behind the existing clips, so start order is restored once the lane
        // has them all.
        sortClips(events);
    }
}

void writeRestOfLyrics(pugi::xml_node root, const Plan& plan, const std::vector<std::vector<LyricClip>>& laneClips,
                       const std::vector<liveset::TimedName>& sectionClips)
{
    const PlacedSection* last = nullptr;
    for (auto entry = plan.placed.rbegin(); entry != plan.placed.rend() && !last; ++entry)
        if (!entry->flags.skip) last = &*entry;
    if (!last || !last->restOfLyrics) return;
    // The entry has to repeat: a song section needs a positive loopCount, and an entry without a
    // map section passes unless countBar marks it as a count-in.
    if (last->mapIndex >= 0 ? last->loopCount <= 0 : last->countBar.has_value()) return;

    // Ends up as the last played song section in output order, which need not be the one furthest
    // into the source.
    const PlacedSection* lastSong = nullptr;
    std::set<int64_t> playedKeys;
    for (const PlacedSection& entry : plan.placed) {
        if (entry.flags.skip || entry.mapIndex < 0) continue;
        lastSong = &entry;
        playedKeys.insert(milliBeatKey(entry.srcBeat));
    }
    if (!lastSong) return;

    const std::vector<SongSection> sections = songSections(sectionClips, plan.sourceEnd);
    std::vector<SongSection> rest;
    // With source sections at 0, 16, 32 and 48 played in the order 0, 32, 16, the cut-off is 16:
    // 32 drops out as played and 48 remains.
    for (const SongSection& section : sections)
        if (section.start > lastSong->srcBeat + kSlack && !playedKeys.count(milliBeatKey(section.start))) rest.push_back(section);
    // Tested before the looping section itself is added, so its own lyrics alone never lead to a
    // new clip.
    if (rest.empty()) return;
    if (last->mapIndex >= 0) {
        for (const SongSection& section : sections) {
            if (std::abs(section.start - last->srcBeat) <= kSlack) {
                rest.insert(rest.begin(), section);
                break;
            }
        }
    }

    const std::vector<pugi::xml_node> lanes = lyricsTracks(root);
    if (lanes.size() != laneClips.size()) return;
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
        const std::vector<liveset::LyricSection> lines = lyricLinesBySection(laneClips[lane], rest);
        const bool anyLine = std::any_of(lines.begin(), lines.end(), [](const auto& s) { return !s.lines.empty(); });
        if (anyLine) writeLyricClip(lanes[lane], liveset::encodeLyricSections(lines), last->beat, last->endBeat);
    }
}

}  // namespace selvy::arrange
