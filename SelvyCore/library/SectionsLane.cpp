/*
 * Edits a parsed set in place so that one MIDI lane holds a named, coloured clip for each song
 * section, and then names locators after those clips. The rebuild finds the lane or copies one
 * from an existing track, then fills just the songs whose span is still empty. Locator naming
 * reads the lane's clips, so it has something to work on only once clips have been written.
 * Counting and renaming share one routine. Between calls only the template's colours are
 * remembered; Id counters and old-to-new Id maps belong to the caller.
 */
#include "library/SectionsLane.h"

#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "cuenames/CueNames.h"
#include "liveset/MidiClipContent.h"
#include "liveset/SetClips.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "cuenames/CueNameSpelling.h"
#include "library/SetlistRegions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace selvy::library {

namespace {

constexpr std::string_view kLaneName = "SECTIONS +CC";
// In beats. Positions are read from decimal text, so two that mean the same beat may differ by a
// rounding error; comparisons with song bounds and clip edges allow for this much.
constexpr double kTolerance = 0.000001;
// Used for a section whose cue has no colour in the template, and for all of them when the
// template could not be read.
constexpr int64_t kUnknownSectionColor = 12;

std::optional<int64_t> parseDecimal(std::string_view text)
{
    // std::from_chars accepts a minus sign but no plus sign, so one leading plus is taken off
    // first: "+12" gives 12.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12a", "1.5", an empty text and a value too large for 64
    // bits all give none, not a partial result.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> clipNumber(pugi::xml_node clip, std::string_view child)
{
    const auto text = XMLElement::valueAtPath(clip, child);
    return text ? music::parseNumber(*text) : std::nullopt;
}

bool isTopLevel(pugi::xml_node track)
{
    // A track without a TrackGroupId counts as top-level, just like one that states "-1".
    return XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1") == "-1";
}

void removeChildren(pugi::xml_node element)
{
    while (element.first_child()) element.remove_child(element.first_child());
}

// Every Id attribute below `element` (not its own).
void collectIds(pugi::xml_node element, std::set<std::string>& ids)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (const pugi::xml_attribute id = child.attribute("Id")) ids.insert(id.value());
        collectIds(child, ids);
    }
}

// The lane only carries clip names and positions. A copied instrument (a Drum Rack, the
// AbleSet Cues plugin) or copied session clips would play, load or speak on stage beside the
// track they came from, so the copy keeps the track's structure and drops its content.
void stripContent(pugi::xml_node copy)
{
    // The slots themselves stay and only their contents go, so the copy keeps as many session
    // slots as its source track.
    for (const pugi::xml_node list : XMLElement::descendantsNamed(copy, "ClipSlotList"))
        for (const pugi::xml_node slot : XMLElement::childrenNamed(list, "ClipSlot"))
            removeChildren(XMLElement::elementAtPath(slot, "ClipSlot/Value"));

    const pugi::xml_node chain = XMLElement::elementAtPath(copy, "DeviceChain/DeviceChain");
    std::set<std::string> removedIds;
    for (const char* name : {"Devices", "SignalModulations"}) {
        const pugi::xml_node holder = XMLElement::firstChildNamed(chain, name);
        // The Ids must be collected before the holder is emptied; the envelope pass below has no
        // other way to tell which parameters are gone.
        collectIds(holder, removedIds);
        removeChildren(holder);
    }
    // Envelopes aimed at parameters of the removed devices would point at nothing.
    pugi::xml_node envelopes = XMLElement::elementAtPath(copy, "AutomationEnvelopes/Envelopes");
    for (const pugi::xml_node envelope : XMLElement::childrenNamed(envelopes, "AutomationEnvelope")) {
        const auto target = XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId");
        if (target && removedIds.contains(*target)) envelopes.remove_child(envelope);
    }
}

// Returns the number after the largest Id among the direct children, not the largest itself: Ids
// 3, 8 and 5 give 9. Children without a numeric Id are passed over, and 1 is returned when none
// has one.
int64_t largestChildId(pugi::xml_node parent)
{
    std::optional<int64_t> largest;
    for (const pugi::xml_node child : XMLElement::childElements(parent)) {
        if (const auto id = XMLElement::attributeValue(child, "Id"))
            if (const auto value = parseDecimal(*id)) largest = std::max(largest.value_or(*value), *value);
    }
    return largest ? *largest + 1 : 1;
}

// The template's section colours never change while the program runs: read them once.
const std::map<std::string, int64_t>& templateSectionColors()
{
    // Initialised on the first call. A failed load is caught inside the initialiser, so the empty
    // map counts as the result and the template is not tried again in this run.
    static const std::map<std::string, int64_t> colors = [] {
        try {
            const ALSDocument templateSet = ALSDocument::load(MultiTracksImporter::bundledTemplate());
            return clipSlotColors(liveset::requireTrack(templateSet.liveSet(), kLaneName));
        } catch (const std::exception&) {
            // Without the template every section is written in the default colour.
            return std::map<std::string, int64_t>{};
        }
    }();
    return colors;
}

// Builds a clip without notes in a document of its own. The caller must keep the returned pointer
// while it uses the clip's node, since the node lives in that document. The loop is as long as the
// clip, so a section from beat 16 to 48 gets a loop length of 32.
std::unique_ptr<pugi::xml_document> sectionClip(double start, double end, const std::string& name, int64_t color)
{
    liveset::MidiClipFields fields;
    fields.start = start;
    fields.end = end;
    fields.loopLength = end - start;
    fields.name = name;
    fields.color = color;
    fields.numerator = 4;
    fields.denominator = 4;
    fields.keyTracks = "<KeyTracks />";
    fields.nextNoteId = 1;
    return liveset::loopingMidiClip(fields);
}

}  // namespace

std::map<std::string, int64_t> clipSlotColors(pugi::xml_node track)
{
    std::map<std::string, int64_t> colors;
    const pugi::xml_node slots = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    if (!slots) return colors;
    for (const pugi::xml_node clip : XMLElement::descendantsNamed(slots, "MidiClip")) {
        const auto name = XMLElement::valueAtPath(clip, "Name");
        const auto colorText = XMLElement::valueAtPath(clip, "Color");
        if (!name || !colorText || colorText->empty()) continue;
        const auto color = parseDecimal(*colorText);
        if (!color) continue;
        // Keys are upper-cased, so "Chorus" and "CHORUS" share one entry; lookups must use
        // upper-case names too.
        colors[Text::upper(*name)] = *color;
    }
    return colors;
}

pugi::xml_node addSectionsLane(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    if (!tracks) return {};
    pugi::xml_node source;
    for (const pugi::xml_node track : XMLElement::childrenNamed(tracks, "MidiTrack")) {
        if (isTopLevel(track)) {
            source = track;
            break;
        }
    }
    if (!source) return {};

    // Track Ids are numbered among the tracks alone, apart from the set-wide counter used for the
    // elements inside the lane.
    const int64_t trackId = largestChildId(tracks);
    const pugi::xml_node nextPointee = XMLElement::firstChildNamed(liveSet, "NextPointeeId");
    const auto storedNext = parseDecimal(XMLElement::attributeValue(nextPointee, "Value").value_or(""));
    // A set whose NextPointeeId is missing or stale must still get Ids no element holds.
    int64_t counter = std::max(storedNext.value_or(30000), ALSMerger::maxId(liveSet) + 1);

    const pugi::xml_node lane = tracks.insert_copy_after(source, source);
    if (!lane) return {};
    // Must run before renumbering: envelopes are matched to the removed devices by the Ids both
    // still share with the source track.
    stripContent(lane);

    std::map<std::string, std::string> renumbered;
    renumberTrackIds(lane, counter, renumbered);
    // References inside the lane still name the source track's elements. Those whose target was
    // renumbered are moved to the copy's own element; a PointeeId that is not in the map points
    // outside the lane and keeps its value.
    for (const pugi::xml_node pointee : XMLElement::descendantsNamed(lane, "PointeeId")) {
        const auto value = XMLElement::attributeValue(pointee, "Value");
        if (!value) continue;
        if (const auto found = renumbered.find(*value); found != renumbered.end())
            XMLElement::setAttributeValue(pointee, "Value", found->second);
    }
    // Reset so that the copy does not repeat the values of the track it was made from.
    for (const char* name : {"LomId", "LomIdView"})
        for (const pugi::xml_node element : XMLElement::descendantsNamed(lane, name))
            XMLElement::setAttributeValue(element, "Value", "0");

    // Comes after renumbering, which also gave the lane element itself a number from the counter;
    // this replaces it with the track Id.
    XMLElement::setAttributeValue(lane, "Id", std::to_string(trackId));
    MultiTracksImporter::setTrackName(lane, kLaneName);
    removeChildren(XMLElement::arrangerEvents(lane));
    // The counter already stands one past the last Id given out, so the stored value lies above
    // all of them: after a last Id of 840 the counter is 841 and 842 is stored. A set without the
    // element does not get one.
    if (nextPointee) XMLElement::setAttributeValue(nextPointee, "Value", std::to_string(counter + 1));
    return lane;
}

int rebuildSectionsClips(pugi::xml_node root)
{
    if (!XMLElement::firstChildNamed(root, "LiveSet")) return 0;
    pugi::xml_node lane = liveset::trackNamed(root, kLaneName);
    if (!lane) lane = addSectionsLane(root);
    if (!lane) return 0;
    pugi::xml_node container = XMLElement::arrangerEvents(lane);
    if (!container) return 0;

    // Taken once, before anything is written, so the check for each song sees only the clips that
    // were there at the start and not those added for an earlier song.
    std::vector<pugi::xml_node> existing;
    for (const pugi::xml_node child : XMLElement::childElements(container))
        if (std::string_view(child.name()).ends_with("Clip")) existing.push_back(child);

    const std::map<std::string, int64_t>& colors = templateSectionColors();

    // New clips are numbered after the highest Id already in the lane, starting from 1 in an empty
    // lane.
    int64_t nextId = 1;
    for (const pugi::xml_node clip : existing)
        if (const auto id = parseDecimal(XMLElement::attributeValue(clip, "Id").value_or("")))
            nextId = std::max(nextId, *id + 1);

    int written = 0;
    for (const SetlistRegions::Region& region : SetlistRegions::regions(root)) {
        // Only a clip's start decides which song it belongs to, and the end beat belongs to the
        // next song: for a song from 0 to 64, a clip at 64 does not count, nor does one that began
        // earlier and runs in.
        const bool hasClip = std::any_of(existing.begin(), existing.end(), [&](pugi::xml_node clip) {
            const auto start = clipNumber(clip, "CurrentStart");
            return start && *start >= region.startBeat - kTolerance && *start < region.endBeat - kTolerance;
        });
        // One clip is enough to leave the whole song alone, which keeps lanes edited by hand. A
        // song without sections gets no clip at all, not even a count-in.
        if (hasClip || region.sections.empty()) continue;

        // A song from 100 to 180 with sections at 116 and 148 gives clips 100–116, 116–148 and
        // 148–180. A section standing on the song's first beat is left out, because the count-in
        // takes that place.
        std::vector<std::pair<double, std::string>> entries{{region.startBeat, "COUNT-IN"}};
        for (const auto& section : region.sections)
            if (section.beat > region.startBeat + kTolerance && section.beat < region.endBeat - kTolerance)
                entries.emplace_back(section.beat, section.name);
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        for (size_t i = 0; i < entries.size(); ++i) {
            const double start = entries[i].first;
            const double end = i + 1 < entries.size() ? entries[i + 1].first : region.endBeat;
            // Of several sections on one beat, all but the last get an end equal to their start
            // and are dropped here; the stable sort makes that the last one in the set's order.
            if (!(end > start)) continue;

            const std::string cue = cuenames::canonicalCueName(entries[i].second);
            const std::string name =
                cue == "COUNT-IN" ? cue : CueNameSpelling::canonicalName(Text::upper(entries[i].second));
            // The colour is looked up by the canonical cue and not by the name written on the
            // clip, so spelling changes made for display do not affect it.
            const auto color = colors.find(cue);
            const auto holder =
                sectionClip(start, end, name, color == colors.end() ? kUnknownSectionColor : color->second);
            const pugi::xml_node clip = holder->document_element();
            XMLElement::setAttributeValue(clip, "Id", std::to_string(nextId++));

            // A clip running over the new clip's start would hide it: cut it there.
            for (const pugi::xml_node child : XMLElement::childElements(container)) {
                const auto childStart = clipNumber(child, "CurrentStart");
                const auto childEnd = clipNumber(child, "CurrentEnd");
                // A clip from 90 to 130 is cut to end at 116 when a new one starts there. One that
                // starts on the same beat is not touched.
                if (childStart && childEnd && *childStart < start - kTolerance && *childEnd > start + kTolerance)
                    XMLElement::setAttributeValue(XMLElement::firstChildNamed(child, "CurrentEnd"), "Value",
                                                  music::xmlNumber(start));
            }

            // Keeps the container ordered by start: the new clip goes before the first one that
            // starts later, or at the end when there is none.
            pugi::xml_node before;
            for (const pugi::xml_node child : XMLElement::childElements(container)) {
                const auto childStart = clipNumber(child, "CurrentStart");
                if (childStart && *childStart > start) {
                    before = child;
                    break;
                }
            }
            // The clip is copied into the set because its own document is freed with `holder` at
            // the end of this round.
            if (before)
                container.insert_copy_before(clip, before);
            else
                container.append_copy(clip);
            ++written;
        }
    }
    return written;
}

namespace {

/// The section a locator or a clip name stands for, in its canonical spelling: no ">" marks,
/// nothing from the first "{" ("> Pre chorus {soft}" and "PRE-CHORUS" stand for one).
std::string sectionBase(std::string_view name)
{
    const std::string bare = cuenames::sectionNameFromLocator(name);
    // Without a "{" the search gives npos, and substr then keeps the whole name.
    return cuenames::normalizedCueName(std::string_view(bare).substr(0, bare.find('{')));
}

/// The locators whose names differ from their SECTIONS clips' names, renamed when `rename`.
int nameLocators(pugi::xml_node root, bool rename)
{
    const pugi::xml_node list =
        XMLElement::elementAtPath(XMLElement::firstChildNamed(root, "LiveSet"), "Locators/Locators");
    if (!list) return 0;
    const auto clips = liveset::clipsOnTrack(root, kLaneName);
    if (clips.empty()) return 0;
    std::map<music::BeatPosition, std::string> clipAt;
    // emplace keeps the first clip when two stand at one position, so that clip names the locator.
    for (const auto& clip : clips) clipAt.emplace(clip.beat, clip.name);

    // The section locators standing at each clip's time, in the set's order.
    std::map<music::BeatPosition, std::vector<std::pair<pugi::xml_node, std::string>>> atClip;
    for (const pugi::xml_node locator : XMLElement::childrenNamed(list, "Locator")) {
        const auto time = XMLElement::valueAtPath(locator, "Time");
        const auto beat = time ? music::parseNumber(*time) : std::nullopt;
        if (!beat) continue;
        const pugi::xml_node nameElement = XMLElement::firstChildNamed(locator, "Name");
        if (!nameElement) continue;
        const std::string name = XMLElement::attributeValue(nameElement, "Value").value_or("");

        // A "{" marks a title unless the name starts with ">": "Chorus" and "> Chorus {2x}" are
        // sections, "Morning Light {72}" is not.
        const bool isSection = name.starts_with('>') || name.find('{') == std::string::npos;
        if (!isSection || cuenames::isSongEndName(name)) continue;
        const music::BeatPosition at = music::BeatPosition::fromBeats(*beat);
        if (clipAt.count(at)) atClip[at].emplace_back(nameElement, name);
    }

    // One locator is the section's; another at its time was placed there by hand and keeps
    // its name, so two locators never come out named after one section.
    int renamed = 0;
    for (const auto& [beat, here] : atClip) {
        const std::string wanted = cuenames::sectionLocatorName(clipAt.at(beat));
        // If a locator here already has the exact name, none is changed, even when another would
        // be picked below. This also makes a second run over the same clips rename nothing.
        if (std::any_of(here.begin(), here.end(), [&](const auto& entry) { return entry.second == wanted; })) continue;
        std::vector<std::string> names;
        for (const auto& entry : here) names.push_back(entry.second);
        // The result can be dereferenced: an entry of `atClip` comes into being only when a
        // locator is added to it, so `names` is not empty.
        const size_t own = *sectionsOwnLocator(names, clipAt.at(beat));
        // The only difference between renaming and counting, so the count given beforehand matches
        // what a rename of the same set then does.
        if (rename) XMLElement::setAttributeValue(here[own].first, "Value", wanted);
        ++renamed;
    }
    return renamed;
}

}  // namespace

bool isNamedAfterSection(std::string_view locatorName, std::string_view sectionName)
{
    const std::string base = sectionBase(sectionName);
    // An empty base matches nothing; otherwise two names with nothing left after trimming would
    // count as the same section.
    return !base.empty() && sectionBase(locatorName) == base;
}

std::optional<size_t> sectionsOwnLocator(const std::vector<std::string>& namesAtBeat, std::string_view sectionName)
{
    if (namesAtBeat.empty()) return std::nullopt;
    // For the section "Chorus", the names "Band enters", "> Bridge", "CHORUS" give 2. Without
    // "CHORUS" the marked name wins and gives 1, and "Band enters" alone gives 0.
    for (size_t i = 0; i < namesAtBeat.size(); ++i)
        if (isNamedAfterSection(namesAtBeat[i], sectionName)) return i;
    for (size_t i = 0; i < namesAtBeat.size(); ++i)
        if (Text::trimWhitespace(namesAtBeat[i]).starts_with('>')) return i;
    return 0;
}

int nameLocatorsFromSections(pugi::xml_node root) { return nameLocators(root, true); }

int locatorsToNameFromSections(pugi::xml_node root) { return nameLocators(root, false); }

void renumberTrackIds(pugi::xml_node root, int64_t& counter, std::map<std::string, std::string>& renumbered)
{
    // Their Ids are positions in a list, not pointers.
    static const std::set<std::string, std::less<>> positional = {"ClipSlot", "ExpressionLane", "GroupTrackSlot"};
    renumberSubtreeIds(root, positional, counter, renumbered);
}

void renumberSubtreeIds(pugi::xml_node element, const std::set<std::string, std::less<>>& skip, int64_t& counter,
                        std::map<std::string, std::string>& renumbered)
{
    if (!element) return;
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        if (skip.count(std::string_view(node.name()))) return;
        pugi::xml_attribute id = node.attribute("Id");
        // An Id of "0" is kept and uses up no number: with the counter at 900, Ids 12, 0 and 15
        // become 900, 0 and 901, and the counter ends at 902.
        if (!id || std::string_view(id.value()) == "0") return;
        // Copied before set_value, which may change the text that id.value() points to.
        const std::string old = id.value();
        const std::string next = std::to_string(counter++);
        id.set_value(next.c_str());
        renumbered[old] = next;
    });
}

}  // namespace selvy::library
