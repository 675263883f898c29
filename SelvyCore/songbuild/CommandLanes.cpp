/*
 * Writes command-carrying MIDI lanes into a Live set's XML. `writeCustomLanes` copies the OSC lane
 * as a model, sweeps out old custom lanes, builds each new lane in a document of its own and
 * inserts it. Envelope targets are set in a second pass, because they refer to Ids that are
 * settled only after the inserted tracks are renumbered. `writeCommandLanes` runs the custom lanes
 * before the OSC command: a command written first would give the OSC lane content, and the sweep
 * would then remove it.
 */
#include "songbuild/CommandLanes.h"

#include "songbuild/detail/ClipModels.h"
#include "foundation/Text.h"
#include "importer/SetElements.h"
#include "liveset/MidiClipContent.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/ClipWriters.h"

#include <algorithm>

namespace selvy::songbuild {

namespace {
constexpr std::string_view kOscLane = "OSC Commands +OSC";
constexpr double kCommandLength = 0.5;
constexpr double kShortestClip = 0.25;

/// The clips of one written lane whose envelopes still need their targets: the clip's
/// position in the lane and the controllers of its envelope lanes, in order.
struct PendingEnvelopes {
    // Counted after the clips are sorted by beat, so it is the position in the written lane and
    // not in the job's list.
    size_t clipIndex = 0;
    std::vector<int64_t> controllers;
};

// Decides what the sweep in `writeCustomLanes` removes. Whatever MIDI track is not recognised here
// as unnamed, lyric, control or empty OSC lane counts as an old custom lane, so a new kind of
// built-in MIDI track has to be added to `controlTrackNames` to survive.
bool isOldCustomLane(pugi::xml_node track)
{
    if (!XMLElement::isNamed(track, "MidiTrack")) return false;
    const std::string name = liveset::trackName(track);
    const std::string trimmed = Text::trimWhitespace(name);
    if (trimmed.empty() || trimmed.find("+LYRICS") != std::string::npos) return false;
    for (const std::string& control : controlTrackNames())
        if (name.starts_with(control)) return false;
    // An empty OSC lane stays, since it is the place the OSC command is written to later.
    return name != kOscLane || racks::laneHasContent(track);
}

/// Fills the lane copy's clip container with the lane's clips; the clips with envelopes.
std::vector<PendingEnvelopes> writeLaneClips(pugi::xml_node container, std::vector<racks::CustomClip> clips, int64_t color)
{
    // The stable sort leaves clips on the same beat in the order the job gave them.
    std::stable_sort(clips.begin(), clips.end(), [](const racks::CustomClip& a, const racks::CustomClip& b) { return a.beat < b.beat; });
    std::vector<PendingEnvelopes> pending;
    int64_t id = 1;
    for (size_t i = 0; i < clips.size(); ++i) {
        const racks::CustomClip& clip = clips[i];
        liveset::MidiClipFields fields;
        if (!clip.notes.empty()) {
            std::vector<liveset::ClipNote> notes;
            for (int64_t note : clip.notes) notes.push_back({note, 0});
            const liveset::KeyTracksText keyTracks = liveset::keyTracksXML(notes);
            fields.keyTracks = keyTracks.xml;
            fields.nextNoteId = keyTracks.nextNoteId;
        }
        double length = kShortestClip;
        if (clip.cc) {
            fields.envelopes = racks::clipEnvelopesXML(clip.cc->lanes);
            // Envelopes shorter than a quarter beat still get a quarter-beat clip: 0.1 becomes
            // 0.25, while 4 stays 4.
            length = std::max(clip.cc->lengthBeats, kShortestClip);
            PendingEnvelopes entry{i, {}};
            for (const racks::CustomClip::CC::Lane& lane : clip.cc->lanes) entry.controllers.push_back(lane.controller);
            pending.push_back(std::move(entry));
        }
        // A clip before the start is moved to 0 with its full length: beat -1 with length 0.25
        // runs from 0 to 0.25.
        fields.start = std::max(clip.beat, 0.0);
        fields.end = fields.start + length;
        fields.loopLength = length;
        fields.name = clip.name;
        fields.color = color;
        pugi::xml_node written = container.append_copy(liveset::loopingMidiClip(fields)->document_element());
        XMLElement::setAttributeValue(written, "Id", std::to_string(id++));
    }
    return pending;
}

/// Aims each envelope of the pending clips at the lane's controller target.
void linkEnvelopes(pugi::xml_node lane, const std::vector<PendingEnvelopes>& pending)
{
    // The stored positions hold because the container was emptied before the lane's clips were
    // appended in sorted order.
    const std::vector<pugi::xml_node> clips = XMLElement::childElements(XMLElement::arrangerEvents(lane));
    for (const PendingEnvelopes& entry : pending) {
        if (entry.clipIndex >= clips.size()) continue;
        const auto envelopes = XMLElement::childrenNamed(XMLElement::elementAtPath(clips[entry.clipIndex], "Envelopes/Envelopes"), "ClipEnvelope");
        // Envelope k is paired with controller k, so the envelopes must stand in the clip in the
        // same order as `cc->lanes`.
        for (size_t k = 0; k < envelopes.size() && k < entry.controllers.size(); ++k) {
            // The target element's number is the controller's plus 2, so controller 1 looks for
            // "ControllerTargets.3".
            const std::string targetName = "ControllerTargets." + std::to_string(entry.controllers[k] + 2);
            const pugi::xml_node target = lane.find_node([&](pugi::xml_node n) { return XMLElement::isNamed(n, targetName); });
            const std::optional<std::string> id = XMLElement::attributeValue(target, "Id");
            // A controller without a target in this lane leaves its envelope as it was written.
            if (!id) continue;
            if (pugi::xml_node pointee = XMLElement::elementAtPath(envelopes[k], "EnvelopeTarget/PointeeId"))
                XMLElement::setAttributeValue(pointee, "Value", *id);
        }
    }
}

}  // namespace

const std::vector<std::string>& controlTrackNames()
{
    static const std::vector<std::string> names = {"SONG TITLE", "TEMPO", "TIME SIG", "CLICK", "SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};
    return names;
}

std::vector<CustomLane> shiftedCustomLanes(const std::vector<CustomLane>& lanes, double offset)
{
    std::vector<CustomLane> shifted = lanes;
    // Beats may fall below 0 here; `writeLaneClips` raises them to 0 when the clip is written.
    for (CustomLane& lane : shifted)
        for (racks::CustomClip& clip : lane.clips) clip.beat += offset;
    return shifted;
}

void writeOscCommandClips(pugi::xml_node root, std::string_view command, double beat)
{
    const pugi::xml_node track = liveset::requireTrack(XMLElement::firstChildNamed(root, "LiveSet"), kOscLane);
    const int64_t color = detail::paletteClipColor(track).value_or(0);
    pugi::xml_node container = detail::requireClipContainer(track, std::string(kOscLane));
    // Both lookups that can throw come first, so a missing track or container leaves the old clips
    // in place.
    detail::removeChildren(container);

    liveset::MidiClipFields fields;
    // A beat of -2 gives a clip from 0 to 0.5.
    fields.start = std::max(beat, 0.0);
    fields.end = fields.start + kCommandLength;
    fields.loopLength = kCommandLength;
    fields.name = std::string(command);
    fields.color = color;
    container.append_copy(liveset::loopingMidiClip(fields)->document_element());
}

void writeCustomLanes(pugi::xml_node root, const std::vector<CustomLane>& lanes)
{
    std::vector<const CustomLane*> kept;
    for (const CustomLane& lane : lanes)
        if (!Text::trimWhitespace(lane.name).empty() && !lane.clips.empty()) kept.push_back(&lane);
    // With nothing to write, the old custom lanes stay as well.
    if (kept.empty()) return;

    pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    const pugi::xml_node templateLane = liveset::trackNamed(root, kOscLane);
    if (!tracks || !templateLane) return;
    pugi::xml_document modelHolder;
    // The model is a copy outside the set because the sweep below may remove the template lane
    // itself when it holds content.
    const pugi::xml_node model = modelHolder.append_copy(templateLane);
    const pugi::xml_node anchor = XMLElement::firstChildNamed(tracks, "GroupTrack");
    // The last of the checks that leave the set unchanged; the sweep comes after it.
    if (!anchor) return;
    const int64_t color = detail::paletteClipColor(model).value_or(0);

    // The children are collected into a list first, so removing a track does not disturb the walk.
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (isOldCustomLane(track)) tracks.remove_child(track);

    std::vector<pugi::xml_node> inserted;
    std::vector<std::vector<PendingEnvelopes>> pendingByLane;
    for (const CustomLane* lane : kept) {
        // Each lane is made whole beside the set and inserted only once all its clips are built.
        pugi::xml_document work;
        pugi::xml_node copy = work.append_copy(model);
        XMLElement::forEachElement(copy, [](pugi::xml_node n) {
            if (XMLElement::isNamed(n, "LomId")) XMLElement::setAttributeValue(n, "Value", "0");
        });
        MultiTracksImporter::setTrackName(copy, lane->name);
        pugi::xml_node container = detail::requireClipContainer(copy, lane->name);
        detail::removeChildren(container);
        std::vector<PendingEnvelopes> pending = writeLaneClips(container, lane->clips, color);

        pugi::xml_node before;
        // Looked up again for each lane. Lanes A and B both go right before the same lyric track
        // and so end up in the order A, B, as long as no lane's own name contains "+LYRICS".
        for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "MidiTrack")) {
            if (liveset::trackName(track).find("+LYRICS") != std::string::npos) {
                before = track;
                break;
            }
        }
        if (!before && anchor.parent() == tracks) before = anchor;
        inserted.push_back(before ? tracks.insert_copy_before(copy, before) : tracks.append_copy(copy));
        pendingByLane.push_back(std::move(pending));
    }

    // Must come after all insertions and before the linking, so that each `PointeeId` takes the Id
    // its target finally has in the set.
    MultiTracksImporter::renumberIds(inserted, root);
    // `inserted` and `pendingByLane` grow together, so index i means the same lane in both.
    for (size_t i = 0; i < inserted.size(); ++i) linkEnvelopes(inserted[i], pendingByLane[i]);
}

void writeCommandLanes(pugi::xml_node root, const std::vector<CustomLane>& lanes, bool withOsc, std::string_view command,
                       double oscBeat)
{
    writeCustomLanes(root, lanes);
    if (!withOsc) return;
    const std::string trimmed = Text::trimWhitespace(command);
    // A blank command writes nothing and leaves the clips already on the OSC lane alone.
    if (!trimmed.empty()) writeOscCommandClips(root, trimmed, oscBeat);
}

}  // namespace selvy::songbuild
