/*
 * Fills and rewrites the spoken guide lane, where each word is a MIDI clip whose key picks a pad
 * of the lane's rack. Every step looks up the lane and its pads afresh, works on the clips the
 * lane holds at that moment, and finds output positions from the plan's placements. Stored
 * callouts are copied in with their own timing and length, while counts are stamped from one model
 * clip by a shared writer. Steps that add clips append them and sort the lane at the end.
 * Announcements are changed where they stand, so that step reaches only cues already on the lane.
 */
#include "arrange/RenderGuide.h"

#include "arrange/ClipEdits.h"
#include "arrange/detail/StepXml.h"
#include "foundation/Text.h"
#include "liveset/ControlLanes.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"
#include "songbuild/BuildNames.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::kSlack;

namespace {

// The word for beat k is at index k - 1, and the size of this table is the limit on how far any
// count goes.
constexpr std::string_view kCountWords[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};

/// The text before the first "{", trimmed and upper-cased: how a cue or pad is named.
std::string padKey(std::string_view name) { return Text::upper(Text::trimWhitespace(name.substr(0, name.find('{')))); }

// Moves every key track of the clip to the same note, so a clip with several keys ends up with all
// of them on one pad.
void rekeyCue(pugi::xml_node clip, int64_t note)
{
    const std::string text = std::to_string(note);
    for (const pugi::xml_node keyTrack : X::descendantsNamed(clip, "KeyTrack"))
        if (const pugi::xml_node key = X::firstChildNamed(keyTrack, "MidiKey")) X::setAttributeValue(key, "Value", text);
}

// A clip with a single key track can be moved to another pad without merging different words,
// which makes it the preferred model. Gives a null node when there is none.
pugi::xml_node firstOneKeyClip(const std::vector<pugi::xml_node>& clips)
{
    for (const pugi::xml_node clip : clips)
        if (detail::keyTrackCount(clip) == 1) return clip;
    return {};
}

// The start is stored twice, as a child and as the clip's Time attribute, and both must move
// together.
void placeCueClip(pugi::xml_node clip, double start, double end)
{
    detail::setChildNumber(clip, "CurrentStart", start);
    detail::setChildNumber(clip, "CurrentEnd", end);
    detail::setAttributeNumber(clip, "Time", start);
}

/// Makes spoken cues from one model clip: each a fresh copy with the next Id.
class CueWriter {
public:
    // The model is kept as text, so later edits to the lane do not reach it. The next Id is read
    // from the lane once, here, so nothing else should add clips while a writer is in use.
    CueWriter(pugi::xml_node events, std::string model)
        : m_events(events), m_model(std::move(model)), m_nextId(detail::nextChildId(events))
    {
        if (const detail::ParsedElement parsed = detail::parseElement(m_model))
            m_length = detail::childNumber(parsed.element, "CurrentEnd").value_or(0) -
                       detail::childNumber(parsed.element, "CurrentStart").value_or(0);
    }

    // Appends one cue without regard to order, so the caller sorts the lane after the last one.
    // Without a note the copy keeps the model's key.
    void write(double time, double beatUnit, std::string_view word, std::optional<int64_t> note)
    {
        const detail::ParsedElement cue = detail::parseElement(m_model);
        if (!cue) return;
        X::setAttributeValue(cue.element, "Id", std::to_string(m_nextId++));
        detail::resetLomIds(cue.element);
        // A cue lasts no longer than one beat or the model, but at least a quarter beat: a model
        // of 0.5 under a beat of 1 gives 0.5, and a model without readable bounds gives 0.25.
        placeCueClip(cue.element, time, time + std::max(std::min(beatUnit, m_length), 0.25));
        ALSMerger::setChildValue(cue.element, "Name", word);
        // The model may be a muted clip, and its copies have to sound.
        ALSMerger::setChildValue(cue.element, "Disabled", "false");
        if (note) rekeyCue(cue.element, *note);
        m_events.append_copy(cue.element);
    }

private:
    pugi::xml_node m_events;
    std::string m_model;
    int64_t m_nextId = 0;
    double m_length = 0;
};

/// Quarter-note beats of one beat of the meter; absent when the meter has no usable length.
std::optional<double> beatUnitOf(const TimeSignature& meter)
{
    // Rules out division by zero. For 7/8 the result is 0.5, for 4/4 it is 1.
    if (meter.denominator <= 0) return std::nullopt;
    return 4.0 / static_cast<double>(meter.denominator);
}

/// The index of the entry that leads into placement `j`: `j` itself, or the first of the run of
/// count-ins and click loops directly before it.
size_t leadInAnchor(const std::vector<PlacedSection>& placed, size_t j)
{
    while (j > 0 && placed[j - 1].mapIndex < 0) --j;
    // For a verse, a count-in, a click loop and a chorus in that order, index 3 walks back to 1,
    // so the chorus is called before the count-in begins.
    return j;
}

}  // namespace

std::map<std::string, int64_t> guidePadNotes(pugi::xml_node track)
{
    // One walk of the rack (a guide rack is megabytes): each branch takes the first
    // `ReceivingNote` below it in document order, as nested racks may hold their own.
    std::vector<pugi::xml_node> branches;
    std::unordered_map<size_t, pugi::xml_node> firstNote;
    X::forEachElement(track, [&](pugi::xml_node node) {
        if (X::isNamed(node, "DrumBranch")) {
            branches.push_back(node);
        } else if (X::isNamed(node, "ReceivingNote")) {
            // A note is offered to every branch around it up to the track, and emplace keeps the
            // one a branch already has.
            for (pugi::xml_node up = node.parent(); up && up != track; up = up.parent())
                if (X::isNamed(up, "DrumBranch")) firstNote.emplace(up.hash_value(), node);
        }
    });
    std::map<std::string, int64_t> notes;
    for (const pugi::xml_node branch : branches) {
        const auto receiving = firstNote.find(branch.hash_value());
        if (receiving == firstNote.end()) continue;
        const std::optional<int64_t> value = music::parseInteger(receiving->second.attribute("Value").value());
        // The bounds keep the subtraction below within range; a branch with an unreadable or
        // absurd note gives no pad.
        if (!value || *value < -1'000'000 || *value > 1'000'000) continue;
        const std::string name = padKey(X::valueAtPath(branch, "Name/EffectiveName").value_or(""));
        if (name.empty()) continue;
        // The set stores pad notes counted down from 128, so a stored 92 is note 36.
        notes.emplace(name, 128 - *value);
    }
    return notes;
}

void placeGuideCallouts(pugi::xml_node root, const Plan& plan, const CalloutMap& callouts)
{
    if (callouts.empty()) return;
    const pugi::xml_node lane = liveset::controlLane(root, liveset::ControlLane::guide);
    pugi::xml_node events = X::arrangerEvents(lane);
    if (!events) return;
    const std::map<std::string, int64_t> pads = guidePadNotes(lane);

    // A callout's first copy keeps its own Id when the lane does not hold it (so that a song
    // played in its own order keeps its guide as it was); later copies take fresh Ids above
    // every Id of the lane and of the callouts.
    std::set<int64_t> usedIds;
    for (const pugi::xml_node clip : detail::clipsIn(events))
        if (const std::optional<int64_t> id = music::parseInteger(clip.attribute("Id").value())) usedIds.insert(*id);
    std::map<const Callout*, std::optional<int64_t>> ownIds;
    int64_t nextId = detail::nextChildId(events);
    std::vector<const Callout*> counts;
    for (const auto& [start, list] : callouts)
        for (const Callout& callout : list) {
            if (callout.isCount) counts.push_back(&callout);
            std::optional<int64_t> own;
            if (const detail::ParsedElement parsed = detail::parseElement(callout.xml))
                own = music::parseInteger(parsed.element.attribute("Id").value());
            if (own) nextId = std::max(nextId, *own + 1);
            ownIds[&callout] = own;
        }

    // What already sounds on the lane (the song's own count words, cues at section starts) keeps
    // its place: a callout that would sound over it is left out, as the guide cannot say both.
    std::vector<std::pair<double, double>> sounding;
    for (const pugi::xml_node clip : detail::clipsIn(events))
        if (const std::optional<std::pair<double, double>> span = clipSpan(clip)) sounding.push_back(*span);
    // Clips that merely touch do not overlap: one ending at 28 leaves room for another starting at
    // 28.
    const auto overlaps = [&](double start, double end) {
        return std::any_of(sounding.begin(), sounding.end(),
                           [&](const std::pair<double, double>& s) { return start < s.second - kSlack && end > s.first + kSlack; });
    };

    // Count-ins are passed over here, so the song's count words lead into real material. When
    // every placement is a count-in this stays empty and no index equals it.
    std::optional<size_t> firstMain;
    for (size_t j = 0; j < plan.placed.size() && !firstMain; ++j)
        if (!songbuild::isCountInName(plan.placed[j].name)) firstMain = j;

    for (size_t j = 0; j < plan.placed.size(); ++j) {
        const PlacedSection& section = plan.placed[j];
        const auto own = callouts.find(music::BeatPosition::fromBeats(section.srcBeat));
        std::vector<const Callout*> list;
        // Here only section names and count words are taken from the section's own callouts.
        if (j == firstMain) {
            std::vector<double> ownCountLeads;
            if (own != callouts.end()) {
                for (const Callout& callout : own->second) {
                    if (callout.isSectionName || callout.isCount) list.push_back(&callout);
                    if (callout.isCount) ownCountLeads.push_back(callout.lead);
                }
            }
            // The song's count-in words come before the arrangement's first main section,
            // wherever they stood in the source.
            for (const Callout* count : counts) {
                // The collected counts include this section's own, so a word with the same lead as
                // one already listed is dropped rather than placed twice.
                const bool repeated = std::any_of(ownCountLeads.begin(), ownCountLeads.end(),
                                                  [&](double lead) { return std::abs(lead - count->lead) < kSlack; });
                if (!repeated) list.push_back(count);
            }
        } else if (own != callouts.end()) {
            for (const Callout& callout : own->second)
                if (!callout.isCount) list.push_back(&callout);
        }
        if (list.empty()) continue;

        const double anchor = plan.placed[leadInAnchor(plan.placed, j)].beat;
        for (const Callout* callout : list) {
            const double position = anchor - callout->lead;
            // Copies placed earlier join the sounding list, so between two callouts that collide
            // the first one handled stays. With an anchor of 32, a lead of 4 and a length of 1,
            // the copy needs 28 to 29 free.
            if (position < -kSlack || overlaps(position, position + callout->length)) continue;
            const detail::ParsedElement clip = detail::parseElement(callout->xml);
            if (!clip) continue;
            std::optional<int64_t>& kept = ownIds[callout];
            const int64_t id = kept && !usedIds.count(*kept) ? *kept : nextId++;
            // Clearing the kept Id sends every later copy of this callout to a fresh one. Checking
            // the used Ids as well covers two callouts that carry the same Id.
            kept.reset();
            usedIds.insert(id);
            X::setAttributeValue(clip.element, "Id", std::to_string(id));
            detail::resetLomIds(clip.element);
            placeCueClip(clip.element, position, position + callout->length);
            // Compared as phrases, so a difference that the phrase key ignores does not count as a
            // new name. On a lane without pads the callout is left as recorded.
            if (callout->isSectionName && phraseKey(callout->originalName) != phraseKey(section.name) && !pads.empty()) {
                const std::string name = padKey(section.name);
                ALSMerger::setChildValue(clip.element, "Name", name);
                if (const auto pad = pads.find(name); pad != pads.end()) rekeyCue(clip.element, pad->second);
            }
            events.append_copy(clip.element);
            sounding.emplace_back(position, position + callout->length);
        }
    }
    sortClips(events);
}

void rewriteAnnouncements(pugi::xml_node root, const Plan& plan)
{
    const pugi::xml_node lane = liveset::controlLane(root, liveset::ControlLane::guide);
    pugi::xml_node events = X::arrangerEvents(lane);
    if (!events) return;
    const std::map<std::string, int64_t> pads = guidePadNotes(lane);

    // Only a cue whose phrase is in this set counts as announcing a section; other words in the
    // same bar stay as they are. The song end is included because it can be announced too.
    std::set<std::string> sectionNames{std::string(kSongEndName)};
    for (const PlacedSection& section : plan.placed) sectionNames.insert(phraseKey(section.name));

    for (size_t i = 0; i < plan.placed.size(); ++i) {
        const PlacedSection& section = plan.placed[i];
        if (!section.announce) continue;
        const double end = i + 1 < plan.placed.size() ? plan.placed[i + 1].beat : section.endBeat;
        // The bar is measured just before the end, so a meter change at the next section does not
        // alter the window. With an end of 64 and a bar of 4 beats, cues starting from 60 up to,
        // but not at, 64 are considered.
        const double barLength = std::max(plan.barMap.lengthOfBarBefore(music::BeatPosition::fromBeats(end)).beats(), detail::kNothing);
        const std::string announceKey = padKey(*section.announce);
        const std::string announcePhrase = phraseKey(*section.announce);

        for (const pugi::xml_node clip : detail::clipsIn(events)) {
            const std::optional<double> start = detail::childNumber(clip, "CurrentStart");
            const std::optional<std::string> name = detail::childValue(clip, "Name");
            if (!start || !name) continue;
            if (!(end - barLength - kSlack <= *start && *start < end - kSlack)) continue;
            const std::string phrase = phraseKey(*name);
            if (!sectionNames.count(phrase) || phrase == announcePhrase) continue;
            if (pads.empty()) {
                ALSMerger::setChildValue(clip, "Name", *section.announce);
            } else if (const auto pad = pads.find(announceKey); pad != pads.end()) {
                rekeyCue(clip, pad->second);
                ALSMerger::setChildValue(clip, "Name", *section.announce);
            }
        }
    }
}

void writeCountInCues(pugi::xml_node root, const Plan& plan)
{
    std::vector<const PlacedSection*> sections;
    for (const PlacedSection& section : plan.placed)
        if (section.countIn) sections.push_back(&section);
    if (sections.empty()) return;
    const pugi::xml_node lane = liveset::controlLane(root, liveset::ControlLane::guide);
    pugi::xml_node events = X::arrangerEvents(lane);
    const std::vector<pugi::xml_node> clips = detail::clipsIn(events);
    // Without a one-key clip there is nothing to copy, and the lane stays as it is.
    const pugi::xml_node model = firstOneKeyClip(clips);
    if (!model) return;
    const std::map<std::string, int64_t> pads = guidePadNotes(lane);
    CueWriter writer(events, detail::xmlText(model));

    for (const PlacedSection* section : sections) {
        const double start = section->beat;
        TimeSignature meter;
        // The last segment that has begun by the section's start wins, which relies on the
        // segments being in order. A meter change right at the section therefore sets the count
        // that leads into it.
        for (const BarMap::Segment& segment : plan.barMap.segments())
            if (segment.start.beats() - kSlack <= start) meter = segment.signature;
        const std::optional<double> unit = beatUnitOf(meter);
        if (!unit) continue;
        if (meter.numerator > 1'000'000) continue;
        // Meters of one or two beats still get "TWO", one beat before the section.
        const int64_t n = meter.numerator < 3 ? 2 : meter.numerator;
        const int64_t spoken = std::min<int64_t>(n, std::size(kCountWords));
        for (int64_t k = 2; k <= spoken; ++k) {
            const std::string_view word = kCountWords[k - 1];
            const auto pad = pads.find(std::string(word));
            if (pad == pads.end()) continue;
            // Beats are counted back from the section start. In 4/4 before beat 16, "TWO" falls on
            // 13, "THREE" on 14 and "FOUR" on 15. Beat one gets no cue from this loop.
            const double time = start - static_cast<double>(n + 1 - k) * *unit;
            if (time < -kSlack) continue;
            writer.write(time, *unit, word, pad->second);
        }
    }
    sortClips(events);
}

void writeCountBarCues(pugi::xml_node root, const Plan& plan, const std::optional<std::string>& fallbackTemplate)
{
    std::vector<const PlacedSection*> sections;
    for (const PlacedSection& section : plan.placed)
        if (section.countBar) sections.push_back(&section);
    if (sections.empty()) return;
    const pugi::xml_node lane = liveset::controlLane(root, liveset::ControlLane::guide);
    pugi::xml_node events = X::arrangerEvents(lane);
    if (!events) return;
    const std::map<std::string, int64_t> pads = guidePadNotes(lane);
    const std::vector<pugi::xml_node> clips = detail::clipsIn(events);
    // A clip with several keys is used only when no one-key clip exists, and the template only on
    // a lane with no clips at all.
    std::optional<std::string> model;
    if (const pugi::xml_node oneKey = firstOneKeyClip(clips))
        model = detail::xmlText(oneKey);
    else if (!clips.empty())
        model = detail::xmlText(clips.front());
    else
        model = fallbackTemplate;
    if (!model) return;
    CueWriter writer(events, *model);

    for (const PlacedSection* section : sections) {
        const TimeSignature& meter = *section->countBar;
        const std::optional<double> unit = beatUnitOf(meter);
        if (!unit) continue;
        const double barLength = static_cast<double>(meter.numerator) * *unit;
        if (!(barLength > 0) || !std::isfinite(barLength)) continue;
        // Rounding absorbs small errors in the positions, so a length of 7.9999 beats in 4/4 still
        // counts as two bars.
        const double bars = std::round((section->endBeat - section->beat) / barLength);
        if (!std::isfinite(bars)) continue;
        std::vector<std::pair<std::string_view, double>> cues;
        double lastBar = section->beat;
        // A count-in of two 4/4 bars from beat 0 says "ONE" at 0 and "TWO" at 2, then counts 4, 5,
        // 6 and 7. With three bars the middle one is silent. A single bar has only the
        // beat-by-beat count, from its own start.
        if (bars >= 2) {
            cues.emplace_back(kCountWords[0], section->beat);
            cues.emplace_back(kCountWords[1], section->beat + barLength / 2);
            lastBar = section->beat + barLength * (bars - 1);
        }
        // In 9/8 the count stops at "SEVEN", and the last two beats have no word.
        const int64_t beats = std::min<int64_t>(std::max<int64_t>(meter.numerator, 1), std::size(kCountWords));
        for (int64_t k = 1; k <= beats; ++k) cues.emplace_back(kCountWords[k - 1], lastBar + static_cast<double>(k - 1) * *unit);

        for (const auto& [word, time] : cues) {
            std::optional<int64_t> note;
            if (!pads.empty()) {
                const auto pad = pads.find(std::string(word));
                if (pad == pads.end()) continue;
                note = pad->second;
            }
            writer.write(time, *unit, word, note);
        }
    }
    sortClips(events);
}

}  // namespace selvy::arrange
