/*
 * Shifts a song's pitch by whole semitones in the set's XML. MIDI clips get new key numbers; audio
 * is shifted either clip by clip, which needs the clip warped first, or by one pitch device
 * appended to each audio track. `transposeSet` picks the tracks of a whole set and hands them to
 * `transposeSong`, then rewrites the keys in the locator names. Tempo events become points through
 * `tempoPointsFromEvents`, from which `warpToTempoPoints` builds the markers of unwarped clips.
 */
#include "merger/ALSMergerTranspose.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerKeys.h"
#include "merger/ALSMergerTimeline.h"
#include "merger/ALSMergerTracks.h"
#include "merger/ALSMergerWarp.h"
#include "merger/AUPitchDevice.h"
#include "merger/detail/ElementValues.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace selvy::ALSMerger {

namespace {

std::optional<double> valueNumber(pugi::xml_node clip, const char* path)
{
    return detail::numberIn(XMLElement::elementAtPath(clip, path).attribute("Value"));
}

void shiftMidiClip(pugi::xml_node clip, int semitones)
{
    // One `KeyTrack` holds the notes of one pitch, so changing its single `MidiKey` moves them
    // all.
    for (pugi::xml_node keyTrack : XMLElement::descendantsNamed(clip, "KeyTrack")) {
        pugi::xml_node key = keyTrack.child("MidiKey");
        const std::optional<int64_t> note = music::parseInteger(key.attribute("Value").value());
        if (!note) continue;
        // The result is held within the MIDI range: key 120 raised by 12 becomes 127, not 132.
        XMLElement::setAttributeValue(key, "Value", std::to_string(std::clamp<int64_t>(*note + semitones, 0, 127)));
    }
}

/// One more than the largest list Id among the devices already in the list: a device's Id
/// tells it from its siblings.
int64_t nextDeviceId(pugi::xml_node devices)
{
    // Starting at 0 gives the first device of an empty list the Id "0"; Ids 0 and 3 give 4. Ids
    // that are no number are ignored.
    int64_t next = 0;
    for (pugi::xml_node device : XMLElement::childElements(devices))
        if (const std::optional<int64_t> id = music::parseInteger(device.attribute("Id").value())) next = std::max(next, *id + 1);
    return next;
}

/// Appends a pitch-shifter set to `semitones` after the track's devices; nothing when the
/// built-in device text is missing or the track has no device list. The built-in text is a
/// rack holding the plug-in (Live keeps a set's Audio Unit effect inside a rack's chain), so
/// the pitch and the state are found below it.
void addPitchDevice(pugi::xml_node track, int semitones, IdSource& ids)
{
    const std::optional<std::string>& text = AUPitchDevice::presetXML();
    pugi::xml_node devices = XMLElement::elementAtPath(track, "DeviceChain/DeviceChain/Devices");
    if (!text || !devices) return;
    pugi::xml_document fresh;
    // The text is parsed anew for each track, so the edits below never reach the shared built-in
    // text. Whitespace nodes are kept as they stand in it.
    if (!fresh.load_buffer(text->data(), text->size(), pugi::parse_default | pugi::parse_ws_pcdata)) return;
    const pugi::xml_node device = fresh.document_element();
    if (!device) return;
    // The pitch is written in two places, the parameter and the plug-in's state, and both have to
    // carry the same amount.
    AUPitchDevice::setPitchParameter(device, semitones);
    AUPitchDevice::setPitchState(device, semitones);
    assignFreshIds(device, ids, ZeroIds::keep);
    const int64_t listId = nextDeviceId(devices);
    // `fresh` is a separate document that ends with this call, so the device is copied into the
    // set rather than moved. The list Id is written last, after the fresh Ids, so that renumbering
    // cannot overwrite it.
    XMLElement::setAttributeValue(devices.append_copy(device), "Id", std::to_string(listId));
}

}  // namespace

bool isNoShiftName(const std::optional<std::string>& name)
{
    if (!name) return false;
    // Only letters and digits are kept, in lower case, so "No-Shift", "NO SHIFT" and "noshift 2"
    // all match.
    std::u32string kept;
    for (char32_t c : Text::codePoints(Text::lower(*name)))
        if (Text::isLetter(c) || Text::isDigit(c)) kept.push_back(c);
    return Text::fromCodePoints(kept).find("noshift") != std::string::npos;
}

std::vector<TempoMap::Point> tempoPointsFromEvents(const TempoEvents& events)
{
    double start = 120;
    // The initial event lies at a fixed time far before beat 0 and is found by exact equality; the
    // first one counts, and an unreadable value gives 120.
    for (const auto& [time, value] : events)
        if (time == kInitialEventTime) {
            start = music::parseNumber(value).value_or(120);
            break;
        }
    // The map sorts the changes by beat, and a later event at the same beat replaces the earlier
    // one. Events before beat 0 are left out, the initial one included.
    std::map<double, double> changes;
    for (const auto& [time, value] : events)
        if (time >= 0)
            if (const std::optional<double> bpm = music::parseNumber(value)) changes[time] = *bpm;
    // An event exactly at beat 0 overrules the initial value. With 100 as the initial value, 120
    // at beat 0 and 140 at beat 16, the points are (0, 120) and (16, 140).
    if (const auto atZero = changes.find(0.0); atZero != changes.end()) start = atZero->second;
    std::vector<TempoMap::Point> points = {{0, start}};
    for (const auto& [time, bpm] : changes)
        if (time > 0) points.push_back({time, bpm});
    return points;
}

std::optional<double> loopLength(pugi::xml_node clip)
{
    const pugi::xml_node loop = clip.child("Loop");
    const std::optional<double> end = detail::numberIn(loop.child("LoopEnd").attribute("Value"));
    if (!loop || !end) return std::nullopt;
    const double length = *end - detail::numberIn(loop.child("LoopStart").attribute("Value")).value_or(0);
    // Written as a negation so that a NaN length is refused along with zero and negative ones.
    if (!(length > 0)) return std::nullopt;
    return length;
}

void prepareClipForPitch(pugi::xml_node clip, const std::optional<std::vector<TempoMap::Point>>& tempo)
{
    // A clip without a readable `IsWarped` counts as unwarped.
    const bool warped = std::string_view(clip.child("IsWarped").attribute("Value").value()) == "true";
    if (!warped) {
        const pugi::xml_attribute loopStart = XMLElement::elementAtPath(clip, "Loop/LoopStart").attribute("Value");
        // The loop start is noted before the clip is changed, and only for clips that arrive
        // unwarped; "0" stands in when there is none.
        XMLElement::setAttributeValue(clip, kNativeWarpFromAttribute, loopStart ? loopStart.value() : "0");
    }
    const double length = valueNumber(clip, "CurrentEnd").value_or(0) - valueNumber(clip, "CurrentStart").value_or(0);
    double furthest = 0;
    for (pugi::xml_node marker : clip.child("WarpMarkers").children("WarpMarker"))
        if (const std::optional<double> beat = detail::numberIn(marker.attribute("BeatTime"))) furthest = std::max(furthest, *beat);
    // Markers are rebuilt only for an unwarped clip with known tempo whose existing markers cover
    // less than half of it. In a clip 64 beats long, a last marker at beat 16 leads to a rebuild,
    // while one at beat 40 is kept and warping is merely switched on. Clips already warped keep
    // their own markers.
    if (!warped && tempo && (length <= 0 || furthest < length / 2)) {
        warpToTempoPoints(clip, *tempo);
    } else {
        setChildValue(clip, "IsWarped", "true");
    }
    setChildValue(clip, "WarpMode", "4");
}

void warpToTempoPoints(pugi::xml_node clip, const std::vector<TempoMap::Point>& tempo)
{
    const double start = valueNumber(clip, "CurrentStart").value_or(0);
    const double end = valueNumber(clip, "CurrentEnd").value_or(start);
    // This is a length in seconds, since the loop of an unwarped clip is stored in seconds; it is
    // compared with marker seconds below. The arrangement length is only the fallback when the
    // loop gives none.
    const double length = std::max(0.0, loopLength(clip).value_or(end - start));

    // The song's tempo as every converter reads it: points in beat order, tempos that are no
    // number or not above 0 left out, 120 bpm without any. A marker stands at each change and,
    // when the sample runs on past the last one, at the sample's end; markers only ever move
    // forwards, as Live needs them to.
    const TempoMap map = TempoMap::make(tempo);
    std::vector<std::pair<double, double>> markers = {{0, 0}};  // (beat, second)
    for (const TempoMap::Point& point : map.points())
        if (std::isfinite(point.beat) && point.beat > markers.back().first) markers.emplace_back(point.beat, map.seconds(point.beat));
    // Take 60 seconds of audio at 120 bpm that drops to 60 bpm at beat 64. The change falls at
    // second 32, the remaining 28 seconds last 28 beats, and the end marker stands at beat 92,
    // second 60.
    if (length - markers.back().second > 0) {
        const double beat = map.beat(length);
        if (beat > markers.back().first) markers.emplace_back(beat, length);
    }

    pugi::xml_node list = clip.child("WarpMarkers");
    if (!list) list = clip.append_child("WarpMarkers");
    while (pugi::xml_node child = list.first_child()) list.remove_child(child);
    // The pairs hold the beat first and the second after it, so `.second` goes to `SecTime` and
    // `.first` to `BeatTime`.
    for (size_t i = 0; i < markers.size(); ++i) {
        pugi::xml_node marker = list.append_child("WarpMarker");
        marker.append_attribute("Id").set_value(std::to_string(i).c_str());
        marker.append_attribute("SecTime").set_value(NumberFormat::shortest(markers[i].second).c_str());
        marker.append_attribute("BeatTime").set_value(NumberFormat::shortest(markers[i].first).c_str());
    }
    // Once warped, the clip is measured in beats, so its ends must be rewritten together with the
    // flag. For the 92-beat example starting at beat 32, `CurrentEnd` becomes 124 and both loop
    // ends become 92.
    const double lastBeat = markers.back().first;
    setChildValue(clip, "IsWarped", "true");
    setChildValue(clip, "CurrentEnd", NumberFormat::shortest(start + lastBeat));
    if (pugi::xml_node loop = clip.child("Loop")) {
        setChildValue(loop, "LoopEnd", NumberFormat::shortest(lastBeat));
        setChildValue(loop, "HiddenLoopEnd", NumberFormat::shortest(lastBeat));
    }
}

void transposeSong(const std::vector<pugi::xml_node>& tracks, int semitones, const std::optional<TempoEvents>& tempoEvents, bool pitchDevice,
                   IdSource* ids, const std::set<std::string>& skipNames)
{
    if (semitones == 0 || tracks.empty()) return;
    std::optional<std::vector<TempoMap::Point>> tempo;
    // Without events `tempo` stays absent, and unwarped clips then keep their markers. An empty
    // event list is different: it yields a steady 120 bpm.
    if (tempoEvents) tempo = tempoPointsFromEvents(*tempoEvents);
    for (pugi::xml_node track : tracks) {
        const std::optional<std::string> name = effectiveName(track);
        // `skipNames` is matched against the exact name, with "" for an unnamed track.
        if (isNoShiftName(name) || isClickOrGuideName(name.value_or("")) || skipNames.count(name.value_or(""))) continue;
        for (pugi::xml_node automation : XMLElement::descendantsNamed(track, "ArrangerAutomation")) {
            // When a device does the shifting, the audio clips must stay as they are, or they
            // would be shifted twice.
            if (!pitchDevice) {
                for (pugi::xml_node clip : XMLElement::descendantsNamed(automation, "AudioClip")) {
                    prepareClipForPitch(clip, tempo);
                    setChildValue(clip, "PitchCoarse", std::to_string(semitones));
                }
            }
            // MIDI clips are shifted in both modes, because the device is added to audio tracks
            // only.
            for (pugi::xml_node clip : XMLElement::descendantsNamed(automation, "MidiClip")) shiftMidiClip(clip, semitones);
        }
        // The device is added once per track, outside the automation loop, as it acts on
        // everything the track plays.
        if (pitchDevice && ids && detail::hasTag(track, "AudioTrack")) addPitchDevice(track, semitones, *ids);
    }
}

void transposeLocatorKeys(const std::vector<pugi::xml_node>& locators, int semitones)
{
    if (semitones == 0) return;
    for (pugi::xml_node locator : locators) {
        pugi::xml_attribute name = locator.child("Name").attribute("Value");
        // Names without the exact text "Key:" are left untouched. The new text is complete before
        // `set_value` replaces the old one it was built from.
        if (name && std::string_view(name.value()).find("Key:") != std::string_view::npos)
            name.set_value(transposeKeysInText(name.value(), semitones).c_str());
    }
}

void transposeSet(pugi::xml_node root, int semitones, const std::optional<TempoEvents>& tempoEvents, bool pitchDevice, IdSource* ids,
                  const std::set<std::string>& skipNames)
{
    if (semitones == 0) return;
    const pugi::xml_node liveSet = root.child("LiveSet");
    const std::vector<pugi::xml_node> children = XMLElement::childElements(liveSet.child("Tracks"));
    std::vector<pugi::xml_node> grouped, audioAndMidi;
    for (pugi::xml_node track : children) {
        if (trackGroupId(track) != "-1") grouped.push_back(track);
        if (detail::hasTag(track, "AudioTrack") || detail::hasTag(track, "MidiTrack")) audioAndMidi.push_back(track);
    }
    // As soon as one track sits in a group, only grouped tracks are shifted and loose ones stay as
    // they are. A set without groups has all its audio and MIDI tracks shifted instead.
    transposeSong(grouped.empty() ? audioAndMidi : grouped, semitones, tempoEvents, pitchDevice, ids, skipNames);
    // The locator list is an element named `Locators` inside another of the same name, hence the
    // double step.
    const pugi::xml_node locators = liveSet.child("Locators").child("Locators");
    transposeLocatorKeys(XMLElement::childrenNamed(locators, "Locator"), semitones);
}

}  // namespace selvy::ALSMerger
