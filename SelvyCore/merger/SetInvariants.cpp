/*
 * Checks a Live set's XML tree against the rules a consistent set keeps and returns the breaches
 * as sorted messages. One walk over the whole tree reports what an element or its children can
 * show by themselves and collects targets, references, envelopes, MIDI clips and the largest Id in
 * `TreeFacts`; later checks read these facts, so the walk has to come first. The track checks go
 * down from tracks to lanes and clips and need the tempo points to turn beats into seconds. A
 * breach is text appended to one shared list, and checking goes on after it where the data still
 * allows.
 */
#include "merger/SetInvariants.h"

#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerClipAudio.h"
#include "merger/ALSMergerIdSource.h"
#include "merger/ALSMergerIds.h"
#include "merger/ALSMergerProbes.h"
#include "merger/ALSMergerTime.h"
#include "merger/ALSMergerWarp.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>
#include <limits>
#include <unordered_set>

namespace selvy::ALSMerger {

namespace {

// `checkAutomation` compares event times with this value exactly; it is a whole number that a
// double holds without rounding, so no slack is needed.
constexpr double kInvariantInitialTime = -63072000;
// Room for rounding when beats or seconds read from text are compared: a clip starting at beat
// 15.9999995 after one ending at 16 does not count as overlapping.
constexpr double kInvariantSlack = 0.000001;
// In seconds: how far a clip may play past the measured end of its file before it is reported.
constexpr double kInvariantAudioSlack = 0.05;
constexpr int kMaxGroupDepth = 64;

using InvariantList = std::vector<std::string>;

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// pugixml answers a missing element or attribute with an empty text, so callers may pass the
// result of a failed lookup and get "" back.
std::string valueText(pugi::xml_node element) { return element.attribute("Value").value(); }

std::optional<double> valueNumber(pugi::xml_node element) { return music::parseNumber(element.attribute("Value").value()); }

// A track without an effective name is shown with empty quotes, so the Id is what tells it apart
// in a message.
std::string trackLabel(pugi::xml_node track)
{
    return std::string(track.name()) + " " + inQuotes(effectiveName(track).value_or("")) + " (Id " + track.attribute("Id").value() + ")";
}

/// The track (a child of `Tracks`, or the main track) an element lies in; empty outside tracks.
pugi::xml_node enclosingTrack(pugi::xml_node element)
{
    // Climbs from the element itself, so a track gives itself. The test is on the parent's name,
    // which means that an element in any other child of `LiveSet` gives that child and not an
    // empty node; callers that print the result therefore look at its name first.
    for (pugi::xml_node node = element; node && node.parent(); node = node.parent()) {
        const std::string_view parent = node.parent().name();
        if (parent == "Tracks" || parent == "LiveSet") return node;
    }
    return {};
}

/// The element by name and Id, and where it lies: "PointeeId in AudioTrack "Bass" (Id 12)".
std::string elementLabel(pugi::xml_node element)
{
    std::string text = element.name();
    if (const pugi::xml_attribute id = element.attribute("Id")) text += " Id " + std::string(id.value());
    const pugi::xml_node track = enclosingTrack(element);
    // A track is not said to lie in itself. The four track kinds get their name and Id; anything
    // else under `LiveSet`, such as the main track, is named by its element alone.
    if (track && track != element) {
        const std::string_view kind = track.name();
        if (kind == "AudioTrack" || kind == "MidiTrack" || kind == "GroupTrack" || kind == "ReturnTrack")
            text += " in " + trackLabel(track);
        else
            text += " in " + std::string(kind);
    }
    return text;
}

// The beat is left out when `CurrentStart` cannot be read, so `checkClip` can use the label in the
// very message that reports this. Example: AudioClip "Verse" at beat 16 on AudioTrack "Bass" (Id
// 12).
std::string clipLabel(pugi::xml_node clip, pugi::xml_node track)
{
    const std::string name = clip.child("Name").attribute("Value").value();
    std::string text = std::string(clip.name()) + " " + inQuotes(name);
    if (const std::optional<double> start = childNumber(clip, "CurrentStart")) text += " at beat " + music::xmlNumber(*start);
    return text + " on " + trackLabel(track);
}

std::string shortNumber(double value) { return music::xmlNumber(value); }

/// Everything one walk of the whole tree learns.
struct TreeFacts {
    // The keys are views into the document's attribute text, not copies: the tree must stay alive
    // and these Ids unchanged as long as the facts are in use.
    std::unordered_map<std::string_view, pugi::xml_node> targets;  // AutomationTarget, …ModulationTarget, Pointee
    std::vector<pugi::xml_node> references;
    std::vector<pugi::xml_node> grooveRefs;
    std::vector<pugi::xml_node> envelopes;
    std::vector<pugi::xml_node> midiClips;
    // Taken over every element the walk visits, not just targets, since `NextPointeeId` is
    // measured against it. Stays 0 when no positive Id is read.
    int64_t maxId = 0;
    /// The tracks holding a clip flagged as tempo leader: Live lets any number of one track's
    /// clips lead (the TEMPO lane has one per tempo), but two leading tracks fight.
    std::set<pugi::xml_node> tempoLeaderTracks;
};

// Anything that must be looked up elsewhere in the set is put in `facts` instead of being judged
// here, because the thing it points at may come later in the tree.
void walkSetTree(pugi::xml_node root, const InvariantOptions& options, TreeFacts& facts, InvariantList& out)
{
    const auto& referenceNames = idReferenceNames();
    // Sorted per parent: most parents have a handful of children, and a set cleared for each
    // of them would cost more than the sort.
    std::vector<std::pair<std::string_view, pugi::xml_node>> siblingIds;
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        const std::string_view name = node.name();
        if (const pugi::xml_attribute id = node.attribute("Id")) {
            if (const std::optional<int64_t> number = music::parseInteger(id.value())) facts.maxId = std::max(facts.maxId, *number);
            if (isTargetElement(node) || name == "Pointee" || name.starts_with("ControllerTargets.")) {
                // `try_emplace` keeps the first element with an Id and hands it back for a repeat,
                // so the message can name both; with three elements of one Id, the second and the
                // third are each reported against the first.
                const auto [at, added] = facts.targets.try_emplace(id.value(), node);
                if (!added) out.push_back(elementLabel(node) + " repeats the target Id of " + elementLabel(at->second) + ".");
            }
        }
        if (node.first_child() && node.first_child().next_sibling()) {
            siblingIds.clear();
            // Element names are not compared: an AudioTrack and a MidiTrack with the same Id under
            // one parent count as a repeat.
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                if (const pugi::xml_attribute id = child.attribute("Id"); id && child.type() == pugi::node_element)
                    siblingIds.emplace_back(id.value(), child);
            if (siblingIds.size() > 1) {
                // Sorting brings equal Ids side by side, and being stable it keeps them in
                // document order, so the one reported is the later sibling. Ids 3, 7, 3 sort to 3,
                // 3, 7 and give one message, for the third child.
                std::stable_sort(siblingIds.begin(), siblingIds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                for (size_t i = 1; i < siblingIds.size(); ++i)
                    if (siblingIds[i].first == siblingIds[i - 1].first)
                        out.push_back(elementLabel(siblingIds[i].second) + " repeats the Id of an earlier sibling.");
            }
        }
        for (const pugi::xml_attribute attribute : node.attributes()) {
            if (std::strstr(attribute.value(), "__GROUP_")) out.push_back(elementLabel(node) + " still holds the placeholder " + inQuotes(attribute.value()) + ".");
            if (std::string_view(attribute.name()) == kNativeWarpFromAttribute)
                out.push_back(elementLabel(node) + " still carries the native-warp mark.");
        }
        if (referenceNames.count(name) != 0) facts.references.push_back(node);
        if (name == "GrooveId") facts.grooveRefs.push_back(node);
        if (name == "AutomationEnvelope") facts.envelopes.push_back(node);
        if (name == "MidiClip") facts.midiClips.push_back(node);
        // Collected as tracks, not clips, so several leading clips on one track count once. Either
        // element name is accepted for the flag.
        if ((name == "IsSongTempoLeader" || name == "IsSongTempoMaster") && valueText(node) == "true")
            facts.tempoLeaderTracks.insert(enclosingTrack(node));
        if (name == "PitchCoarse" && XMLElement::isNamed(node.parent(), "AudioClip")) {
            const std::optional<double> pitch = valueNumber(node);
            if (!pitch || *pitch < -48 || *pitch > 48) out.push_back("PitchCoarse " + inQuotes(valueText(node)) + " of " + elementLabel(node.parent()) + " is outside -48…48.");
        }
        // Samples are found through their absolute Path once the set lives elsewhere; preset and
        // library references keep paths relative to their pack, as Live writes them.
        if (name == "FileRef" && XMLElement::isNamed(node.parent(), "SampleRef")) {
            // A missing Path reads as empty and is not reported; the file test runs only for an
            // absolute one.
            const std::string path = XMLElement::valueAtPath(node, "Path").value_or("");
            // Drive letter, colon, then either slash: "C:/Loops/a.wav" is absolute, "Loops/a.wav"
            // is reported.
            const bool windowsAbsolute = path.size() > 2 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
            if (!path.empty() && path.front() != '/' && !windowsAbsolute)
                out.push_back(elementLabel(node) + " has the relative Path " + inQuotes(path) + ".");
            else if (!path.empty() && options.checkFiles) {
                // With an `error_code`, `exists` does not throw on a file-system error, so one
                // path that cannot be tested does not end the walk.
                std::error_code error;
                if (!std::filesystem::exists(path, error)) out.push_back(elementLabel(node) + " names the missing file " + inQuotes(path) + ".");
            }
        }
    });
}

/// The Ids of the elements of one kind among a list's children.
std::unordered_set<std::string> childIds(pugi::xml_node list, const char* name)
{
    // Looks at direct children only. A missing list gives an empty set, and then every Id looked
    // up in it counts as not found.
    std::unordered_set<std::string> ids;
    for (pugi::xml_node child : list.children(name)) ids.insert(child.attribute("Id").value());
    return ids;
}

void checkReferences(pugi::xml_node liveSet, const TreeFacts& facts, const std::unordered_set<std::string>& groupIds, InvariantList& out)
{
    const std::unordered_set<std::string> linkedGroups = childIds(liveSet.child("LinkedTrackGroups"), "LinkedTrackGroup");
    const std::unordered_set<std::string> grooves = childIds(liveSet.child("GroovePool").child("Grooves"), "Groove");
    // Only these three point inside the set. Live 12 sets keep device identifiers in
    // BranchDeviceId, and LockId and ReWireDeviceMidiTargetId name things outside it.
    for (pugi::xml_node reference : facts.references) {
        const std::string_view name = reference.name();
        // Null stands for the two remaining cases: `PointeeId`, looked up in `facts.targets`, and
        // names that are not checked at all, which the next line drops.
        const std::unordered_set<std::string>* within = name == "TrackGroupId" ? &groupIds : name == "LinkedTrackGroupId" ? &linkedGroups : nullptr;
        if (!within && name != "PointeeId") continue;
        const std::string value = valueText(reference);
        const std::optional<int64_t> number = music::parseInteger(value);
        if (!number) {
            out.push_back(elementLabel(reference) + " holds " + inQuotes(value) + ", which is no Id.");
            continue;
        }
        // -1 means no reference for all three names. For a `PointeeId`, 0 and other negative
        // numbers are skipped too, while a group Id of 0 is looked up like any other.
        if (*number == -1 || (!within && *number <= 0)) continue;
        const bool found = within ? within->count(value) != 0 : facts.targets.count(value) != 0;
        if (!found) out.push_back(elementLabel(reference) + " points at Id " + value + ", which nothing in the set carries.");
    }
    for (pugi::xml_node reference : facts.grooveRefs) {
        const std::string value = valueText(reference);
        // Only the exact text "-1" stands for no groove; an empty or unreadable value goes to the
        // lookup like any other.
        if (value != "-1" && grooves.count(value) == 0)
            out.push_back(elementLabel(reference) + " points at groove " + inQuotes(value) + ", which the groove pool does not hold.");
    }
}

/// Whether `count` children named `name` are numbered 0, 1, 2 … in order.
void checkNumbered(pugi::xml_node list, const char* name, size_t expected, const std::string& what, InvariantList& out)
{
    // A wrong count suppresses the message about order. With 3 expected, Ids 0, 1 give the count
    // message and 0, 2, 1 the order message. A missing list counts as 0 children, which is right
    // only when 0 are expected.
    size_t index = 0;
    bool inOrder = true;
    for (pugi::xml_node child : list.children(name)) {
        if (std::string_view(child.attribute("Id").value()) != std::to_string(index)) inOrder = false;
        ++index;
    }
    if (index != expected)
        out.push_back(what + " has " + std::to_string(index) + " " + name + " where " + std::to_string(expected) + " belong.");
    else if (!inOrder)
        out.push_back(what + " does not number its " + name + " 0 to " + std::to_string(expected == 0 ? 0 : expected - 1) + " in order.");
}

/// Seconds between two beats on the set's tempo automation.
double secondsBetween(const std::vector<TempoMap::Point>& tempo, double from, double to)
{
    return secondsAtBeat(tempo, to) - secondsAtBeat(tempo, from);
}

void checkClip(pugi::xml_node clip, pugi::xml_node track, const InvariantOptions& options, const std::vector<TempoMap::Point>& tempo,
               AudioLengths& lengths, InvariantList& out)
{
    const std::optional<double> start = childNumber(clip, "CurrentStart");
    const std::optional<double> end = childNumber(clip, "CurrentEnd");
    const std::string what = clipLabel(clip, track);
    // Without both ends nothing else about the clip can be measured, so this breach returns at
    // once; the next few are added side by side.
    if (!start || !end) {
        out.push_back(what + " has no readable CurrentStart or CurrentEnd.");
        return;
    }
    if (*start < -kInvariantSlack) out.push_back(what + " starts before beat 0.");
    // Negated so that a clip of no length, or a NaN on either side, is reported as well as one
    // that runs backwards.
    if (!(*end > *start)) out.push_back(what + " does not end after it starts.");
    // The clip's position is stored twice, in the `Time` attribute and in `CurrentStart`; the two
    // have to agree.
    const std::optional<double> time = music::parseNumber(clip.attribute("Time").value());
    if (!time || std::abs(*time - *start) > kInvariantSlack) out.push_back(what + " has a Time that is not its CurrentStart.");

    const bool warped = valueText(clip.child("IsWarped")) == "true";
    // The length in the unit of the fades: beats for a warped clip, seconds for an unwarped one.
    // From beat 8 to 12 at a steady 120 BPM that is 4 for a warped clip and 2 for an unwarped one,
    // so a fade of 3 fits the first only.
    const double length = warped ? *end - *start : secondsBetween(tempo, *start, *end);
    if (const pugi::xml_node fades = clip.child("Fades")) {
        for (const char* fade : {"FadeInLength", "FadeOutLength"}) {
            // Each fade is held against the whole clip by itself, not together with the other; a
            // missing or unreadable one passes.
            const std::optional<double> value = valueNumber(fades.child(fade));
            if (value && *value > length + kInvariantSlack)
                out.push_back(what + " has a " + fade + " of " + shortNumber(*value) + ", longer than the clip.");
        }
    }
    if (!XMLElement::isNamed(clip, "AudioClip") || !warped || !clip.child("WarpMarkers")) return;
    std::vector<ValueAtPosition> points;
    for (pugi::xml_node marker : clip.child("WarpMarkers").children("WarpMarker")) {
        const std::optional<double> seconds = music::parseNumber(marker.attribute("SecTime").value());
        const std::optional<double> beat = music::parseNumber(marker.attribute("BeatTime").value());
        if (!seconds || !beat) {
            out.push_back(what + " has a warp marker without readable times.");
            return;
        }
        // Seconds and beats must both rise strictly, as two markers on one beat would leave no
        // slope to interpolate along. The first bad marker ends the check, since the length test
        // below relies on the order.
        if (!points.empty() && (*seconds <= points.back().value || *beat <= points.back().position)) {
            out.push_back(what + " has warp markers that do not increase.");
            return;
        }
        points.push_back({*seconds, *beat});
    }
    // A looped clip returns to its loop start instead of running on through the file, so its
    // length says nothing about the last second played; fewer than two markers give no line to
    // read it from.
    if (!options.checkFiles || points.size() < 2 || valueText(XMLElement::elementAtPath(clip, "Loop/LoopOn")) == "true") return;
    const std::optional<std::filesystem::path> file = sampleFileURL(clip);
    const std::optional<double> duration = file ? lengths.seconds(*file) : std::nullopt;
    if (!duration) return;
    // The clip's end as a beat of its content, read through the markers as a second of the file.
    // With LoopStart 4 and the clip from beat 16 to 24 the content ends at beat 12; markers at
    // beat 0, second 0 and beat 16, second 8 put that at second 6, which is reported for a file
    // shorter than 5.95 s.
    const double loopStart = childNumber(clip.child("Loop"), "LoopStart").value_or(0);
    const double lastSecond = interpolate(points, loopStart + (*end - *start));
    if (lastSecond > *duration + kInvariantAudioSlack)
        out.push_back(what + " plays to second " + shortNumber(lastSecond) + " of a file that lasts " + shortNumber(*duration) + " s.");
}

void checkLane(pugi::xml_node events, pugi::xml_node track, const InvariantOptions& options, const std::vector<TempoMap::Point>& tempo,
               AudioLengths& lengths, InvariantList& out)
{
    std::optional<double> previousStart;
    std::optional<double> previousEnd;
    for (pugi::xml_node clip : events.children()) {
        const std::string_view kind = clip.name();
        if (kind != "AudioClip" && kind != "MidiClip") continue;
        checkClip(clip, track, options, tempo, lengths, out);
        const std::optional<double> start = childNumber(clip, "CurrentStart");
        const std::optional<double> end = childNumber(clip, "CurrentEnd");
        // `checkClip` has reported this already; the clip is skipped, and the next one is held
        // against the readable ones before it.
        if (!start || !end) continue;
        // A clip out of order is not tested for overlap as well, so it gets at most one of the two
        // messages.
        if (previousStart && *start < *previousStart - kInvariantSlack)
            out.push_back(clipLabel(clip, track) + " comes after a clip that starts later.");
        else if (previousEnd && *start < *previousEnd - kInvariantSlack)
            out.push_back(clipLabel(clip, track) + " overlaps the clip before it.");
        previousStart = start;
        // The furthest end so far, not the last clip's: after clips from 0 to 16 and from 4 to 8,
        // one at 10 still overlaps the first, which an end of 8 would miss.
        previousEnd = previousEnd ? std::max(*previousEnd, *end) : *end;
    }
}

std::string routingTarget(pugi::xml_node track)
{
    // Takes the first `AudioOutputRouting` in a depth-first search of the track. A track without
    // one gives an empty text, which matches none of the routing tests.
    const pugi::xml_node routing = track.find_node([](pugi::xml_node node) { return XMLElement::isNamed(node, "AudioOutputRouting"); });
    return valueText(routing.child("Target"));
}

void checkTracks(pugi::xml_node liveSet, const InvariantOptions& options, LiveVersion version, const std::vector<TempoMap::Point>& tempo,
                 InvariantList& out)
{
    const pugi::xml_node tracks = liveSet.child("Tracks");
    const std::vector<pugi::xml_node> all = XMLElement::childElements(tracks);
    // Two passes over the tracks: counts, Ids and group parents have to be complete before the
    // second pass judges a track, because its sends depend on the number of returns and its
    // routing may name a track further down.
    size_t returns = 0;
    std::unordered_set<std::string> trackIds;
    std::unordered_map<std::string, std::string> parentOfGroup;
    std::unordered_map<std::string, int> members;
    for (pugi::xml_node track : all) {
        if (XMLElement::isNamed(track, "ReturnTrack")) ++returns;
        if (!trackIds.insert(track.attribute("Id").value()).second) out.push_back(trackLabel(track) + " repeats the Id of another track.");
        const std::string group = valueText(track.child("TrackGroupId"));
        if (XMLElement::isNamed(track, "GroupTrack")) parentOfGroup[track.attribute("Id").value()] = group;
        if (!group.empty() && group != "-1") ++members[group];
    }
    const size_t scenes = XMLElement::childrenNamed(liveSet.child("Scenes"), "Scene").size();
    checkNumbered(liveSet.child("SendsPre"), "SendPreBool", returns, "LiveSet SendsPre", out);

    bool seenReturn = false;
    std::vector<std::string> open;  // Ids of the groups whose block the walk is in, outermost first
    AudioLengths lengths;
    for (pugi::xml_node track : all) {
        const std::string what = trackLabel(track);
        const std::string_view kind = track.name();
        const bool isReturn = kind == "ReturnTrack";
        if (isReturn) seenReturn = true;
        else if (seenReturn) out.push_back(what + " comes after a return track.");

        const std::string group = isReturn ? "-1" : valueText(track.child("TrackGroupId"));
        // The track's own group has to be on the stack; groups inside it are closed by popping
        // down to it. With group 10 holding group 11, a track back in 10 pops 11; a later track
        // naming 11 pops everything and, with the stack empty, is reported. Group "-1" empties the
        // stack too, but is no breach.
        if (!isReturn) {
            if (group.empty()) out.push_back(what + " has no TrackGroupId.");
            while (!open.empty() && open.back() != group) open.pop_back();
            if (group != "-1" && !group.empty() && open.empty())
                out.push_back(what + " is not inside the block of its group " + group + ".");
            if (kind == "GroupTrack") open.push_back(track.attribute("Id").value());
        }
        if (kind == "GroupTrack") {
            const std::string id = track.attribute("Id").value();
            if (members.count(id) == 0) out.push_back(what + " holds no tracks.");
            std::string up = group;
            // Climbs from parent to parent; meeting the starting Id again means a ring. A ring
            // further up that leaves this group out never leads back to it, and there the depth
            // limit stops the climb. An Id that no group carries ends it as well and is left to
            // `checkReferences`.
            for (int depth = 0; depth < kMaxGroupDepth && up != "-1" && !up.empty(); ++depth) {
                if (up == id) {
                    out.push_back(what + " lies inside itself through its groups.");
                    break;
                }
                const auto parent = parentOfGroup.find(up);
                if (parent == parentOfGroup.end()) break;
                up = parent->second;
            }
        }

        // Return tracks are held to this too: each track needs one send per return track of the
        // set, numbered in order.
        checkNumbered(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder", returns, what + " Sends", out);
        if (kind == "GroupTrack") {
            checkNumbered(track.child("Slots"), "GroupTrackSlot", scenes, what + " Slots", out);
            // Live 12 saves a group's freeze slots either empty or one per scene; Live 11 keeps none.
            const pugi::xml_node freeze = XMLElement::elementAtPath(track, "DeviceChain/FreezeSequencer/ClipSlotList");
            // Expecting 0 for an empty list lets it pass in either version, while a Live 12 list
            // with any slot has to have one for every scene.
            const bool emptyFreeze = !freeze.child("ClipSlot");
            checkNumbered(freeze, "ClipSlot", version == LiveVersion::live11 || emptyFreeze ? 0 : scenes, what + " freeze ClipSlotList", out);
        } else if (kind == "AudioTrack" || kind == "MidiTrack") {
            checkNumbered(XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList"), "ClipSlot", scenes, what + " ClipSlotList", out);
            checkNumbered(XMLElement::elementAtPath(track, "DeviceChain/FreezeSequencer/ClipSlotList"), "ClipSlot", scenes,
                          what + " freeze ClipSlotList", out);
        }

        const std::string target = routingTarget(track);
        // The main output's name in the other version: Live 12 writes Main where Live 11 writes
        // Master.
        const char* foreignMain = version == LiveVersion::live12 ? "AudioOut/Master" : "AudioOut/Main";
        if (target == foreignMain)
            out.push_back(what + " routes to " + inQuotes(target) + ", which Live " + std::string(shortLabel(version)) + " does not know.");
        if (target == "AudioOut/GroupTrack" && (group == "-1" || isReturn))
            out.push_back(what + " routes to its group track but lies in no group.");
        if (target.starts_with("AudioOut/Track.")) {
            // Takes the Id between the prefix and the next slash: "AudioOut/Track.12/TrackIn"
            // gives "12". Without a slash `find` returns npos, and the count, still far too large,
            // makes `substr` take the rest.
            const std::string id = target.substr(std::strlen("AudioOut/Track."), target.find('/', std::strlen("AudioOut/Track.")) - std::strlen("AudioOut/Track."));
            if (trackIds.count(id) == 0) out.push_back(what + " routes to track Id " + id + ", which the set does not hold.");
        }

        // Both lane places are tried on every track; one that the track does not have is skipped.
        for (const char* lane : {"DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events",
                                 "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"})
            if (const pugi::xml_node events = XMLElement::elementAtPath(track, lane)) checkLane(events, track, options, tempo, lengths, out);
    }
}

/// The main track's own parameter targets: the ids its envelopes may point at.
std::unordered_set<std::string> targetIdsIn(pugi::xml_node element)
{
    // The whole subtree is walked, so targets of devices on the track count as well as those of
    // its mixer.
    std::unordered_set<std::string> ids;
    XMLElement::forEachElement(element, [&ids](pugi::xml_node node) {
        if ((isTargetElement(node) || XMLElement::isNamed(node, "Pointee")) && node.attribute("Id")) ids.insert(node.attribute("Id").value());
    });
    return ids;
}

void checkAutomation(pugi::xml_node liveSet, const TreeFacts& facts, InvariantList& out)
{
    // Live 12 names the main track `MainTrack`, Live 11 `MasterTrack`; trying both makes this
    // check independent of the version.
    pugi::xml_node main = liveSet.child("MainTrack");
    if (!main) main = liveSet.child("MasterTrack");
    const pugi::xml_node mixer = XMLElement::elementAtPath(main, "DeviceChain/Mixer");
    // An empty Id here means that the target was not found. The tests further down rule that out
    // first, or an envelope without a target would pass for tempo or meter.
    const std::string tempoTarget = XMLElement::elementAtPath(mixer, "Tempo/AutomationTarget").attribute("Id").value();
    const std::string meterTarget = XMLElement::elementAtPath(mixer, "TimeSignature/AutomationTarget").attribute("Id").value();
    const std::unordered_set<std::string> mainTargets = targetIdsIn(main);
    // 20 and 999 are allowed. A missing or unreadable manual tempo is not reported here, unlike an
    // unreadable tempo event below.
    if (const std::optional<double> manual = valueNumber(XMLElement::elementAtPath(mixer, "Tempo/Manual")); manual && (*manual < 20 || *manual > 999))
        out.push_back("The main track's tempo " + shortNumber(*manual) + " lies outside 20…999 BPM.");
    if (facts.tempoLeaderTracks.size() > 1)
        out.push_back("The set has " + std::to_string(facts.tempoLeaderTracks.size()) + " tracks leading the tempo.");

    for (pugi::xml_node envelope : facts.envelopes) {
        const std::string target = valueText(XMLElement::elementAtPath(envelope, "EnvelopeTarget/PointeeId"));
        const pugi::xml_node owner = enclosingTrack(envelope);
        const std::string_view ownerKind = owner.name();
        const std::string place = ownerKind == "AudioTrack" || ownerKind == "MidiTrack" || ownerKind == "GroupTrack" || ownerKind == "ReturnTrack"
                                      ? trackLabel(owner)
                                      : std::string(ownerKind);
        const std::string what = "AutomationEnvelope of target " + target + (owner ? " in " + place : "");
        // Tighter than the test in `checkReferences`, which accepts a target anywhere in the set:
        // an envelope of the main track has to point at something inside that track.
        if (owner == main && mainTargets.count(target) == 0)
            out.push_back(what + " automates nothing on the main track.");
        const std::vector<pugi::xml_node> events = XMLElement::childElements(XMLElement::elementAtPath(envelope, "Automation/Events"));
        if (events.empty()) continue;
        if (timeOf(events.front()) != kInvariantInitialTime) out.push_back(what + " does not begin with its initial event.");
        // Starting from the initial time makes an event placed before it count as out of order.
        // Equal times pass, so two events may share a beat. The first step backwards ends the
        // loop, so it is reported once per envelope.
        double previous = kInvariantInitialTime;
        for (size_t i = 0; i < events.size(); ++i) {
            const double time = timeOf(events[i]);
            if (i > 0 && time == kInvariantInitialTime) out.push_back(what + " has more than one initial event.");
            if (time < previous) {
                out.push_back(what + " has events out of time order.");
                break;
            }
            previous = time;
        }
        const bool tempo = !tempoTarget.empty() && target == tempoTarget;
        const bool meter = !meterTarget.empty() && target == meterTarget;
        // One bad value is enough: `break` keeps an envelope to a single message here. Envelopes
        // of other parameters pass through untested.
        for (pugi::xml_node event : events) {
            const std::optional<double> value = music::parseNumber(event.attribute("Value").value());
            if (tempo && (!value || *value < 20 || *value > 999)) {
                out.push_back(what + " has the tempo " + inQuotes(event.attribute("Value").value()) + ", outside 20…999 BPM.");
                break;
            }
            // A whole number from 0 to 494 passes, 99 * 5 being 495; 495, -1 and 3.5 are reported,
            // and so is a value that cannot be read.
            if (meter && (!value || *value < 0 || *value != std::floor(*value) || *value >= 99 * 5)) {
                out.push_back(what + " has the meter code " + inQuotes(event.attribute("Value").value()) + ", which is no time signature.");
                break;
            }
        }
    }
}

void checkMidiKeys(const TreeFacts& facts, InvariantList& out)
{
    // Emptied for each clip, as the same key in two clips is no repeat.
    std::unordered_set<std::string> keys;
    for (pugi::xml_node clip : facts.midiClips) {
        keys.clear();
        for (pugi::xml_node keyTrack : XMLElement::elementAtPath(clip, "Notes/KeyTracks").children("KeyTrack")) {
            const std::string key = valueText(keyTrack.child("MidiKey"));
            const std::optional<int64_t> number = music::parseInteger(key);
            const std::string what = elementLabel(clip) + (clip.child("Name") ? " " + inQuotes(valueText(clip.child("Name"))) : "");
            if (!number || *number < 0 || *number > 127) out.push_back(what + " has the MIDI key " + inQuotes(key) + ", outside 0…127.");
            else if (!keys.insert(key).second) out.push_back(what + " has two key tracks for MIDI key " + key + ".");
        }
    }
}

/// Live gives a note added to a clip the clip's `NoteIdGenerator` › `NextId`: every `NoteId`
/// of the clip must be below it and used once.
void checkNoteIds(const TreeFacts& facts, InvariantList& out)
{
    std::unordered_set<int64_t> seen;
    for (pugi::xml_node clip : facts.midiClips) {
        const std::vector<pugi::xml_node> events = XMLElement::descendantsNamed(clip, "MidiNoteEvent");
        // A clip without notes is skipped, whatever its generator holds.
        if (events.empty()) continue;
        const std::string what = elementLabel(clip) + (clip.child("Name") ? " " + inQuotes(valueText(clip.child("Name"))) : "");
        const pugi::xml_node next = XMLElement::elementAtPath(clip, "Notes/NoteIdGenerator/NextId");
        const std::optional<int64_t> nextId = music::parseInteger(valueText(next));
        // A missing generator is accepted; one that is there but holds no integer is reported.
        if (next && !nextId) out.push_back(what + " has the note Id generator " + inQuotes(valueText(next)) + ", which is no Id.");
        // A clip without a readable generator bounds nothing.
        const int64_t limit = next && nextId ? *nextId : std::numeric_limits<int64_t>::max();
        seen.clear();
        for (pugi::xml_node event : events) {
            const std::string text = event.attribute("NoteId").value();
            const std::optional<int64_t> id = music::parseInteger(text);
            // Each note gets the first message that fits, so a repeated Id is not tested against
            // the limit too. With NextId 5, the Ids 1, 2 and 4 pass and 5 is reported.
            if (!id) {
                out.push_back(what + " has the NoteId " + inQuotes(text) + ", which is no Id.");
            } else if (!seen.insert(*id).second) {
                out.push_back(what + " repeats the NoteId " + text + ".");
            } else if (*id >= limit) {
                out.push_back(what + " has the NoteId " + text + ", not below its NextId " + std::to_string(limit) + ".");
            }
        }
    }
}

LiveVersion versionOf(pugi::xml_node root)
{
    // The dot keeps the test to major version 11. Any other text, and a missing attribute, counts
    // as Live 12.
    const std::string_view minor = root.attribute("MinorVersion").value();
    return minor.starts_with("11.") ? LiveVersion::live11 : LiveVersion::live12;
}

std::vector<TempoMap::Point> tempoPoints(pugi::xml_node root)
{
    std::vector<TempoMap::Point> points;
    for (pugi::xml_node event : tempoAndMeterEvents(root).tempo.children("FloatEvent")) {
        const std::optional<double> beat = music::parseNumber(event.attribute("Time").value());
        const std::optional<double> bpm = music::parseNumber(event.attribute("Value").value());
        // Events with an unreadable time or value are left out, so the conversion to seconds works
        // on the rest; `checkAutomation` judges the tempo values themselves.
        if (beat && bpm) points.push_back({*beat, *bpm});
    }
    return points;
}

}  // namespace

std::vector<std::string> setInvariantViolations(pugi::xml_node root, const InvariantOptions& options)
{
    const pugi::xml_node liveSet = root.child("LiveSet");
    // Without tracks the other checks have nothing to go by, so this message is then the whole
    // result.
    if (!liveSet || !liveSet.child("Tracks")) return {"The set has no LiveSet with Tracks."};
    const LiveVersion version = options.version.value_or(versionOf(root));

    InvariantList out;
    TreeFacts facts;
    walkSetTree(root, options, facts, out);

    const std::unordered_set<std::string> groupIds = childIds(liveSet.child("Tracks"), "GroupTrack");
    checkReferences(liveSet, facts, groupIds, out);
    checkTracks(liveSet, options, version, tempoPoints(root), out);
    checkAutomation(liveSet, facts, out);
    checkMidiKeys(facts, out);
    checkNoteIds(facts, out);

    // `NextPointeeId` has to lie above every integer Id in the set, so that an Id taken from it is
    // free. With a largest Id of 812, 813 passes and 812 is reported.
    const std::optional<int64_t> next = music::parseInteger(valueText(liveSet.child("NextPointeeId")));
    if (!next || *next <= facts.maxId)
        out.push_back("LiveSet NextPointeeId " + inQuotes(valueText(liveSet.child("NextPointeeId"))) + " is not above the largest Id " +
                      std::to_string(facts.maxId) + ".");

    // Orders the messages by their text, so the result does not depend on which check ran first.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> setInvariantViolations(const std::filesystem::path& setFile, const InvariantOptions& options)
{
    // `document` owns the tree that the nodes point into and has to live until the call returns;
    // the messages are strings of their own and outlast it.
    const ALSDocument document = ALSDocument::load(setFile);
    return setInvariantViolations(document.root(), options);
}

}  // namespace selvy::ALSMerger
