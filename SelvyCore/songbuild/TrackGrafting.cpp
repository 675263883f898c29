/*
 * Adds tracks to a parsed Live set and adjusts those it has, keeping numbers and references
 * consistent. graftLane is the core: it copies a track in, moves its Ids clear of the set's, then
 * fits slots, sends and the next free Id, in an order where later steps rely on earlier numbers.
 * composeGuideTemplate applies it between two set files. For stems, prepareStemTrack makes a
 * detached copy of a template track with its name, colour and routing, and takes colours from a
 * ColorPicker whose copies share one state. Renaming checks every new name before it writes the
 * first.
 */
#include "songbuild/TrackGrafting.h"

#include "foundation/Text.h"
#include "importer/SetElements.h"
#include "importer/TrackMatching.h"
#include "liveset/ALSDocument.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ControlLanes.h"
#include "merger/ALSMergerEdits.h"
#include "merger/ALSMergerIds.h"
#include "merger/ALSMergerSends.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <limits>
#include <set>

namespace selvy::songbuild {

namespace {

// The highest palette index in use here; with 0 included the palette has 70 colours.
constexpr int kLastColor = 69;
using detail::kNoShift;

// The search is depth-first in document order and does not test the starting element itself, so
// the result is the first match strictly below it, or an empty handle.
pugi::xml_node firstDescendant(pugi::xml_node element, std::string_view name)
{
    return element.find_node([name](pugi::xml_node n) { return XMLElement::isNamed(n, name); });
}

// An empty handle is ignored, which lets callers pass a lookup's result without testing it; a
// missing element is not created.
void setValue(pugi::xml_node element, std::string_view value)
{
    if (element) XMLElement::setAttributeValue(element, "Value", value);
}

// The clip container a graft moves: the MIDI one first, as the graft has always looked.
pugi::xml_node graftedClipContainer(pugi::xml_node track)
{
    if (pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

// A value that does not parse as a number is left as it stands.
void moveValue(pugi::xml_node element, double beats)
{
    const auto value = music::parseNumber(XMLElement::attributeValue(element, "Value").value_or(""));
    if (value) XMLElement::setAttributeValue(element, "Value", music::xmlNumber(*value + beats));
}

// Time, CurrentStart and CurrentEnd are all places in the arrangement and must move together, or
// the clip's length would change. A clip from 0 to 16 moved by 32 gets 32, 32 and 48. Loop
// positions count from the clip's own start and are not touched.
void moveClips(pugi::xml_node container, double beats)
{
    for (pugi::xml_node clip : XMLElement::childElements(container)) {
        if (const auto time = music::parseNumber(XMLElement::attributeValue(clip, "Time").value_or("")))
            XMLElement::setAttributeValue(clip, "Time", music::xmlNumber(*time + beats));
        moveValue(XMLElement::firstChildNamed(clip, "CurrentStart"), beats);
        moveValue(XMLElement::firstChildNamed(clip, "CurrentEnd"), beats);
    }
}

void setEveryValue(pugi::xml_node subtree, std::string_view name, std::string_view value)
{
    XMLElement::forEachElement(subtree, [&](pugi::xml_node n) {
        if (XMLElement::isNamed(n, name)) XMLElement::setAttributeValue(n, "Value", value);
    });
}

}  // namespace

pugi::xml_node graftLane(pugi::xml_node track, pugi::xml_node root, double startBeat)
{
    pugi::xml_node tracks = firstDescendant(root, "Tracks");
    if (!tracks || !track) return {};

    // Taken before the copy goes in, so it covers the set's own Ids only. Were the copy already
    // counted, the shift would start from the wrong number.
    const int64_t largest = ALSMerger::maxId(root);
    const auto returns = XMLElement::childrenNamed(tracks, "ReturnTrack");
    const int64_t returnCount = static_cast<int64_t>(returns.size());

    // pugixml moves nodes only within a document: the set receives a copy, which is then
    // fitted in place. The caller's element stays as it was.
    pugi::xml_node grafted = returns.empty() ? tracks.append_copy(track) : tracks.insert_copy_before(track, returns.front());

    // Works on the copy, so the source track keeps its clip times and can be grafted again
    // elsewhere.
    if (startBeat != 0) moveClips(graftedClipContainer(grafted), startBeat);
    // With a largest Id of 500 the shift is 501, so even an Id of 0 in the copy lands above every
    // Id the set had. This has to come before the slots and send holders are renumbered, or it
    // would move those numbers too.
    ALSMerger::shiftIds(grafted, largest + 1);
    setEveryValue(grafted, "LomId", "0");
    pugi::xml_node group = XMLElement::firstChildNamed(grafted, "TrackGroupId");
    if (!group) group = XMLElement::addChildNamed(grafted, "TrackGroupId");
    // The group the copy named belonged to its source set; -1 means no group, so the track stands
    // at the top level here.
    setValue(group, "-1");
    setEveryValue(grafted, "IsContentSelectedInDocument", "false");
    // Clip slots are numbered by their place, not by the set's Id counter that the shift moved,
    // and a track has one per scene of the set it joins.
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet") ? XMLElement::firstChildNamed(root, "LiveSet") : root;
    // A set without a Scenes element leaves the copied slots as they came.
    if (const pugi::xml_node scenes = XMLElement::firstChildNamed(liveSet, "Scenes"))
        ALSMerger::fitClipSlots(grafted, static_cast<int64_t>(XMLElement::childElements(scenes).size()), true);

    // Only the grafted track changed: the set's largest Id is the larger of the one before and
    // the track's own, found without another walk of the whole set.
    int64_t nextId = std::max(largest, ALSMerger::maxId(grafted)) + 1;
    ALSMerger::addSend(grafted, returnCount, nextId);
    // Holders are numbered by place, as the clip slots are, so the large Ids the shift gave them
    // are replaced: two return tracks give holders 0 and 1. This waits for addSend, which settles
    // how many holders there are.
    int64_t position = 0;
    for (pugi::xml_node holder : XMLElement::childrenNamed(XMLElement::elementAtPath(grafted, "DeviceChain/Mixer/Sends"), "TrackSendHolder"))
        XMLElement::setAttributeValue(holder, "Id", std::to_string(position++));

    // The copy is measured once more because the sends may have brought in Ids above the earlier
    // maximum.
    if (pugi::xml_node next = firstDescendant(root, "NextPointeeId"))
        XMLElement::setAttributeValue(next, "Value", std::to_string(std::max(largest, ALSMerger::maxId(grafted)) + 1));
    return grafted;
}

void composeGuideTemplate(const std::filesystem::path& base, const std::filesystem::path& donor,
                          const std::vector<std::string>& trackNames, const std::filesystem::path& out)
{
    ALSDocument baseSet = ALSDocument::load(base);
    const ALSDocument donorSet = ALSDocument::load(donor);
    // A handle into baseSet, not a copy: the const covers the handle only, so the grafts below
    // change the document that is written at the end.
    const pugi::xml_node baseLiveSet = baseSet.liveSet();
    const pugi::xml_node donorTracks = XMLElement::firstChildNamed(donorSet.liveSet(), "Tracks");
    if (!baseLiveSet || !donorTracks) return;

    std::set<std::string, std::less<>> present;
    for (pugi::xml_node t : XMLElement::childElements(XMLElement::firstChildNamed(baseLiveSet, "Tracks")))
        present.insert(liveset::trackName(t));
    // Grafts follow the order of trackNames, not the donor's. For each name the first donor track
    // that matches is taken, and a name the donor lacks is passed over without an error.
    for (const std::string& name : trackNames) {
        if (present.count(name)) continue;
        for (pugi::xml_node t : XMLElement::childElements(donorTracks)) {
            if (ALSMerger::effectiveName(t) != name) continue;
            graftLane(t, baseLiveSet, 0);
            break;
        }
    }
    baseSet.write(out);
}

std::vector<TrackColor> existingTrackColors(const std::vector<pugi::xml_node>& tracks)
{
    std::vector<TrackColor> pairs;
    for (pugi::xml_node track : tracks) {
        const auto name = XMLElement::valueAtPath(track, "Name/EffectiveName");
        const auto color = music::parseInteger(XMLElement::valueAtPath(track, "Color").value_or(""));
        // The range is tested on the wide integer before the cast, since a value outside int would
        // not survive it. A track that fails is left out, so positions in the result need not
        // match those in the input list.
        if (!name || !color || *color < std::numeric_limits<int>::min() || *color > std::numeric_limits<int>::max()) continue;
        pairs.push_back({*name, static_cast<int>(*color)});
    }
    return pairs;
}

const std::map<std::string, int, std::less<>>& familyColors()
{
    // Keys must be written in the form normalizedTrackName returns, because stemColor looks up
    // that form and nothing else. A key has to match the whole name: "vox fx" gets 16 and does not
    // fall back to the 3 of "vox".
    static const std::map<std::string, int, std::less<>> table = {
        {"drums", 14},     {"aux drums", 14}, {"percussion", 0}, {"perc", 0},     {"loop", 56},    {"claps", 56},
        {"ag", 21},        {"eg", 22},        {"bass", 65},      {"sub", 64},     {"strings", 24}, {"lead", 3},
        {"synth bass", 66}, {"synth loop", 67}, {"synth", 67},    {"pad", 68},     {"keys", 5},     {"piano", 19},
        {"organ", 4},      {"dulcimer", 18},  {"rhodes", 5},     {"wurli", 5},    {"cello", 24},   {"vox", 3},
        {"violin", 24},    {"bells", 10},     {"glock", 10},     {"chimes", 10},  {"choir", 1},    {"bgvs", 15},
        {"bgv", 17},       {"alto", 29},      {"tenor", 43},     {"soprano", 57}, {"sop", 57},     {"vox fx", 16},
    };
    return table;
}

int stemColor(std::string_view stemName, const std::vector<TrackColor>& templateTracks, int64_t& counter,
              const std::vector<int>& freeColors)
{
    const auto& table = familyColors();
    if (const auto hit = table.find(MultiTracksImporter::normalizedTrackName(stemName)); hit != table.end()) return hit->second;

    std::vector<MultiTracksImporter::NamedCandidate> candidates;
    candidates.reserve(templateTracks.size());
    for (const TrackColor& t : templateTracks) candidates.push_back({t.name, t.color});
    // Asked only when the table has no entry, so a family colour wins over the colour of a
    // template track with a similar name.
    if (const auto matched = MultiTracksImporter::bestTrackMatch(stemName, candidates)) return *matched;

    // Only this last resort uses up a colour; hits in the table or among the template tracks
    // return earlier and leave the counter alone. With free colours 2, 7 and 9, four unmatched
    // stems get 2, 7, 9 and then 2 again.
    const int color = freeColors.empty() ? 0 : freeColors[static_cast<size_t>(counter) % freeColors.size()];
    ++counter;
    return color;
}

// Free colours are listed in rising order: if the tracks use 14 and 65, the other 68 are free. A
// track colour outside the palette takes nothing away. The list is moved into the state last,
// because the loop above still reads it.
ColorPicker::ColorPicker(std::vector<TrackColor> templateTracks) : m_state(std::make_shared<State>())
{
    std::set<int> used;
    for (const TrackColor& t : templateTracks) used.insert(t.color);
    for (int c = 0; c <= kLastColor; ++c)
        if (!used.count(c)) m_state->freeColors.push_back(c);
    m_state->templateTracks = std::move(templateTracks);
}

// Changes the shared counter, so the colour of an unmatched stem depends on how many such stems
// came before it, through this picker or a copy.
int ColorPicker::operator()(std::string_view stemName)
{
    return stemColor(stemName, m_state->templateTracks, m_state->counter, m_state->freeColors);
}

ColorPicker makeColorPicker(const std::vector<TrackColor>& existing) { return ColorPicker(existing); }

std::unique_ptr<pugi::xml_document> prepareStemTrack(std::string_view name, const AudioOutput& output,
                                                     pugi::xml_node templateTrack,
                                                     const std::map<std::string, int, std::less<>>& chosenColors,
                                                     ColorPicker& picker)
{
    // A pugixml node cannot live without a document, so the copy gets one of its own. The returned
    // holder must outlive every use of the track inside it; graftLane can then copy that track
    // into a set.
    auto holder = std::make_unique<pugi::xml_document>();
    pugi::xml_node track = holder->append_copy(templateTrack);
    setValue(XMLElement::firstChildNamed(track, "TrackGroupId"), "-1");
    MultiTracksImporter::setTrackName(track, name);
    if (pugi::xml_node color = XMLElement::firstChildNamed(track, "Color")) {
        const auto chosen = chosenColors.find(name);
        // A chosen colour bypasses the picker, so it does not advance the turn of the free
        // colours. Out-of-range choices are pulled to the nearest end: 80 becomes 69 and -3
        // becomes 0.
        const int index = chosen != chosenColors.end() ? std::clamp(chosen->second, 0, kLastColor) : picker(name);
        setValue(color, std::to_string(index));
    }
    setAudioOutput(track, output);
    pugi::xml_node events = XMLElement::elementAtPath(firstDescendant(track, "Sample"), "ArrangerAutomation/Events");
    // Asks for the first child again after each removal, since a removed node can no longer lead
    // to its sibling. If the path does not exist, the empty handle has no children and the loop
    // does not run.
    for (pugi::xml_node clip = events.first_child(); clip; clip = events.first_child()) events.remove_child(clip);
    return holder;
}

void setAudioOutput(pugi::xml_node track, const AudioOutput& output)
{
    const pugi::xml_node routing = XMLElement::elementAtPath(track, "DeviceChain/AudioOutputRouting");
    if (!routing) return;
    setValue(XMLElement::firstChildNamed(routing, "Target"), output.target);
    setValue(XMLElement::firstChildNamed(routing, "UpperDisplayString"), output.upper);
    setValue(XMLElement::firstChildNamed(routing, "LowerDisplayString"), output.lower);
}

void setSendLevels(pugi::xml_node track, std::optional<int64_t> returnIndex, std::string_view otherLevel)
{
    int64_t k = 0;
    for (pugi::xml_node holder : XMLElement::childrenNamed(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder")) {
        const pugi::xml_node manual = XMLElement::elementAtPath(holder, "Send/Manual");
        // Without a returnIndex every send gets otherLevel. With index 1 and three holders the
        // levels are otherLevel, "1", otherLevel.
        if (manual) setValue(manual, returnIndex && *returnIndex == k ? std::string_view("1") : otherLevel);
        // Counts holders without a Manual element too, so that k stays the holder's place in the
        // list.
        ++k;
    }
}

// Works in three passes: gather every name, check the new ones, then write. Because writing waits
// for all checks, a throw leaves the set unchanged, and two tracks may swap names.
void renameInstrumentTracks(pugi::xml_node root, const std::map<std::string, std::string>& renames)
{
    std::map<std::string, std::string, std::less<>> working;
    for (const auto& [from, to] : renames) {
        std::string oldName = Text::trimHorizontal(from);
        std::string newName = Text::trimHorizontal(to);
        if (oldName.empty() || newName.empty() || oldName == newName) continue;
        // emplace keeps the first entry when two keys are equal after trimming. Entries come in
        // key order, so " Bass" is met before "Bass" and its new name is used.
        working.emplace(std::move(oldName), std::move(newName));
    }
    const pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    if (working.empty() || !tracks) return;

    // Every track's name once the renames are made, without its " [noshift]" marker: a renamed
    // track may take no name another track keeps or takes, nor a control lane's.
    struct Named {
        pugi::xml_node track;
        std::string oldBase;
        std::string base;
        std::string suffix;
        bool renamed = false;
    };
    std::vector<Named> named;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        const std::string_view kind = track.name();
        if (kind != "AudioTrack" && kind != "MidiTrack" && kind != "GroupTrack" && kind != "ReturnTrack") continue;
        const std::string name = liveset::trackName(track);
        // The marker is set aside so that renames match the plain name, then put back: renaming
        // "Bass" to "Sub" turns "Bass [noshift]" into "Sub [noshift]".
        const size_t marker = name.find(kNoShift);
        Named entry{track, marker == std::string::npos ? name : name.substr(0, marker), {},
                    marker == std::string::npos ? std::string() : std::string(kNoShift)};
        entry.base = entry.oldBase;
        // Return and group tracks are not renamed, but they stay in the list so that their names
        // count as taken.
        if (kind != "ReturnTrack" && kind != "GroupTrack")
            if (const auto hit = working.find(entry.oldBase); hit != working.end()) {
                entry.base = hit->second;
                entry.renamed = true;
            }
        named.push_back(std::move(entry));
    }
    // Names that stay are gathered before any new name is tested, so the result does not depend on
    // track order. Old names of renamed tracks are left out, which is what makes a swap from A to
    // B and B to A pass.
    std::set<std::string, std::less<>> taken;
    for (const Named& entry : named)
        if (!entry.renamed) taken.insert(entry.base);
    for (const Named& entry : named) {
        if (!entry.renamed) continue;
        for (const liveset::ControlLane lane : {liveset::ControlLane::songTitle, liveset::ControlLane::tempo, liveset::ControlLane::timeSig,
                                                liveset::ControlLane::click, liveset::ControlLane::sections, liveset::ControlLane::guide,
                                                liveset::ControlLane::loopGuide, liveset::ControlLane::jumpGuide})
            if (Text::caseInsensitiveCompare(entry.base, liveset::controlLaneName(lane)) == 0)
                throw TrackRenameError(entry.oldBase, entry.base, TrackRenameError::Reason::controlLane);
        // Each accepted name joins the set at once, so two renamed tracks cannot end up alike. Two
        // tracks that share an old name would both get the new one, and the second throws here.
        // Unlike the control lane test, this comparison heeds letter case.
        if (!taken.insert(entry.base).second) throw TrackRenameError(entry.oldBase, entry.base, TrackRenameError::Reason::taken);
    }
    for (const Named& entry : named)
        if (entry.renamed) MultiTracksImporter::setTrackName(entry.track, entry.base + entry.suffix);
}

TrackRenameError::TrackRenameError(const std::string& from, const std::string& to, Reason reason)
    : std::runtime_error("The track \u201c" + from + "\u201d cannot be renamed \u201c" + to + "\u201d: " +
                         (reason == Reason::controlLane ? std::string("that is the name of a control lane the song's playback relies on.")
                                                        : std::string("another track of the song has that name.")) +
                         " Choose another name.")
{
}

bool hasTemplateTrackLayout(pugi::xml_node root)
{
    const pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    return tracks && liveset::trackNamed(root, "OSC Commands +OSC") && XMLElement::firstChildNamed(tracks, "GroupTrack");
}

bool isAudioTrackInGroup(pugi::xml_node element, std::string_view groupId)
{
    if (!XMLElement::isNamed(element, "AudioTrack")) return false;
    const pugi::xml_node group = XMLElement::firstChildNamed(element, "TrackGroupId");
    // The ids are compared as text, so "07" is not "7". A group element without a Value attribute
    // matches no id, not even an empty one.
    return group && XMLElement::attributeValue(group, "Value") == groupId;
}

ControlStemKind controlStemKind(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    // Only the last extension is cut: "My.Click.wav" becomes "my.click" and counts as click. A
    // name whose only dot comes first, such as ".guide", is kept whole, as cutting there would
    // leave nothing to search.
    const std::string stem = Text::lower(dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot));
    return {stem.find("click") != std::string::npos, stem.find("guide") != std::string::npos};
}

bool hasTrackNamedLike(bool click, const std::vector<pugi::xml_node>& tracks)
{
    // Must be lower case, because it is searched for in lower-cased names. It may stand anywhere
    // in the name, so "CLICK L" counts; an empty track list gives false.
    const std::string_view word = click ? "click" : "guide";
    return std::any_of(tracks.begin(), tracks.end(),
                       [word](pugi::xml_node t) { return Text::lower(liveset::trackName(t)).find(word) != std::string::npos; });
}

}  // namespace selvy::songbuild
