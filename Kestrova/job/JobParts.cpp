/*
 * Gives the parts of a job their equality and their JSON form, and translates an Output between
 * its integer code, the routing text of a set and a label. Names and other free text are compared
 * through sameText, so a different Unicode spelling is no change. The readers mirror the toJSON
 * overloads key by key and throw through the strict helpers at the first field that does not fit.
 * Larger records hand nested ones on: a custom lane reads its spots, a spot its MIDI message, and
 * a message its CC lanes and points.
 */
#include "job/JobParts.h"

#include "foundation/Text.h"
#include "common/JsonFields.h"

#include <algorithm>
#include <charconv>

namespace kestrova {

using nlohmann::json;

// Equal bytes settle it without normalising. Otherwise both sides are compared in NFC, so an é
// stored as one code point equals an e followed by a combining accent; the texts themselves stay
// as stored.
bool sameText(std::string_view a, std::string_view b)
{
    return a == b || selvy::Text::nfc(a) == selvy::Text::nfc(b);
}

// The id counts, so two text tracks with the same content but different ids are unequal. Beats are
// compared exactly, and a line without a beat matches just another line without one.
bool SongText::operator==(const SongText& other) const
{
    return id == other.id && sameText(name, other.name) && sameText(body, other.body) && strip == other.strip &&
           lineBeats == other.lineBeats && stops == other.stops;
}

bool ManualCue::operator==(const ManualCue& other) const
{
    return id == other.id && beat == other.beat && sameText(label, other.label);
}

bool GuideCue::operator==(const GuideCue& other) const
{
    return id == other.id && start == other.start && end == other.end && beat == other.beat &&
           sameText(label, other.label) && enabled == other.enabled && sameText(source, other.source) &&
           score == other.score;
}

bool CustomSpot::operator==(const CustomSpot& other) const
{
    return id == other.id && beat == other.beat && sameText(name, other.name) && midi == other.midi;
}

bool CustomLaneModel::operator==(const CustomLaneModel& other) const
{
    return id == other.id && sameText(name, other.name) && spots == other.spots;
}

bool ReturnBus::operator==(const ReturnBus& other) const
{
    return id == other.id && sameText(name, other.name) && outputCode == other.outputCode && outputName == other.outputName;
}

std::optional<GuideMode> guideModeFromRaw(int64_t raw)
{
    // The range test has to come before the cast: 3 or -1 gives absent and does not become a
    // GuideMode.
    if (raw >= 0 && raw <= 2) return static_cast<GuideMode>(raw);
    return std::nullopt;
}

// Reads the numbers that code() gives. The track test comes first and takes everything at or below
// kTrackCodeBase, with the base itself as track 0 and base - 7 as track 7. The fixed codes -3 to
// -1 follow, and from 1000 up the rest is a stereo number, so 1003 becomes extStereo(3).
Output Output::fromCode(int64_t code)
{
    if (code <= kTrackCodeBase) return track(kTrackCodeBase - code);
    if (code == -3) return sendsOnly();
    if (code == -2) return group();
    if (code == -1) return master();
    if (code >= 1000) return extStereo(code - 1000);
    // Left over are 1 to 999, which are kept as they are, and 0 or an unassigned negative code,
    // which becomes output 1.
    return ext(std::max<int64_t>(code, 1));
}

namespace {

/// The whole decimal number that makes up all of `text`; absent otherwise.
std::optional<int64_t> wholeNumberAfter(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus and stops at the first character that is no digit, so
    // both need a test: "-5" fails on the sign, "12a" because the end is not reached, and a number
    // past int64_t on the error code.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

Output Output::fromRoutingTarget(std::string_view target)
{
    if (target == "AudioOut/Main" || target == "AudioOut/Master") return master();
    if (target == "AudioOut/GroupTrack") return group();
    // A return or track heard only through its sends keeps that: read as the main output, a
    // song written back unchanged would start playing it straight to the speakers.
    if (target == "AudioOut/None") return sendsOnly();
    // A return feeding another track of the set (a bus track) keeps feeding it: read as the
    // main output, an unchanged write-back would take it off that track.
    constexpr std::string_view trackIn = "AudioOut/Track.";
    constexpr std::string_view trackInEnd = "/TrackIn";
    // The size test demands at least one character between the two fixed parts, so the length
    // worked out for substr below is at least 1.
    if (target.starts_with(trackIn) && target.ends_with(trackInEnd) && target.size() > trackIn.size() + trackInEnd.size()) {
        const std::string_view id = target.substr(trackIn.size(), target.size() - trackIn.size() - trackInEnd.size());
        // The bound of 2^40 keeps the number small against the int64_t range, with room for the
        // sums made from it: 2k + 1 below, and 1000 + n and kTrackCodeBase - n in code().
        if (const auto k = wholeNumberAfter(id); k && *k < (int64_t(1) << 40)) return track(*k);
        return master();
    }
    constexpr std::string_view stereo = "AudioOut/External/S";
    constexpr std::string_view mono = "AudioOut/External/M";
    if (target.substr(0, stereo.size()) == stereo) {
        // Pairs count from 0 in the text and are held by their first output: S0 gives 1, shown as
        // 1/2, and S1 gives 3, shown as 3/4.
        if (const auto k = wholeNumberAfter(target.substr(stereo.size())); k && *k < (int64_t(1) << 40)) return extStereo(2 * *k + 1);
        return master();
    }
    if (target.substr(0, mono.size()) == mono) {
        // Mono outputs count from 0 in the text too, so M0 is output 1. A number that does not
        // parse falls through to master().
        if (const auto k = wholeNumberAfter(target.substr(mono.size())); k && *k < (int64_t(1) << 40)) return ext(*k + 1);
    }
    return master();
}

// Stereo 3 becomes 1003 and track 7 becomes kTrackCodeBase - 7. The ranges are shared with
// fromCode, so a change to a number here has to be made there as well.
int64_t Output::code() const
{
    switch (m_kind) {
    case Kind::ext: return m_number;
    case Kind::extStereo: return 1000 + m_number;
    case Kind::master: return -1;
    case Kind::group: return -2;
    case Kind::sendsOnly: return -3;
    case Kind::track: return kTrackCodeBase - m_number;
    }
    return -1;
}

// Snaps a stereo number to the odd output its pair starts on: 4 becomes 3, 3 stays, 0 or less
// becomes 1. Other kinds return their number unchanged.
int64_t Output::firstOfPair() const
{
    if (m_kind != Kind::extStereo) return m_number;
    const int64_t first = std::max<int64_t>(m_number, 1);
    return first % 2 == 0 ? first - 1 : first;
}

std::string Output::label() const
{
    switch (m_kind) {
    case Kind::ext: return "Ext. Out " + std::to_string(m_number);
    case Kind::extStereo: return "Ext. Out " + std::to_string(firstOfPair()) + "/" + std::to_string(firstOfPair() + 1);
    case Kind::master: return "Master";
    case Kind::group: return "Group";
    case Kind::sendsOnly: return "Sends Only";
    case Kind::track: return "Track " + std::to_string(m_number) + " In";
    }
    return "Master";
}

// --- JSON -------------------------------------------------------------------------------------

json toJSON(const SongText& value)
{
    // A line without a beat is written as null and not left out, so the beats after it keep their
    // place in the list.
    json lineBeats = json::array();
    for (const auto& beat : value.lineBeats) lineBeats.push_back(beat ? json(*beat) : json(nullptr));
    return {{"id", value.id.text()}, {"name", value.name},   {"body", value.body},
            {"strip", value.strip},  {"lineBeats", lineBeats}, {"stops", value.stops}};
}

json toJSON(const ManualCue& value) { return {{"id", value.id.text()}, {"beat", value.beat.beats()}, {"label", value.label}}; }

json toJSON(const MeterChange& value)
{
    return {{"id", value.id.text()}, {"beat", value.beat.beats()}, {"num", value.num}, {"den", value.den}};
}

json toJSON(const TempoPoint& value) { return {{"id", value.id.text()}, {"beat", value.beat.beats()}, {"bpm", value.bpm}}; }

json toJSON(const WarpPoint& value)
{
    return {{"id", value.id.text()}, {"sec", value.sec.value()}, {"beat", value.beat.beats()}};
}

// Widening score from float to double is exact, so casting back in guideCueFromJSON returns the
// same float; 0.1f appears in the draft as 0.10000000149011612.
json toJSON(const GuideCue& value)
{
    return {{"id", value.id.text()},     {"start", value.start.value()}, {"end", value.end.value()},
            {"beat", value.beat.beats()}, {"label", value.label},   {"enabled", value.enabled},
            {"source", value.source},    {"score", static_cast<double>(value.score)}};
}

json toJSON(const CCPoint& value) { return {{"beat", value.beat}, {"value", value.value}, {"curve", value.curve}}; }

json toJSON(const CCLane& value)
{
    return {{"id", value.id.text()}, {"controller", value.controller}, {"points", toJSONArray(value.points)}, {"value", value.value}};
}

json toJSON(const MidiMsg& value)
{
    json out = {{"isCC", value.isCC},
                {"number", value.number},
                {"value", value.value},
                {"ccPoints", toJSONArray(value.ccPoints)},
                {"lengthBeats", value.lengthBeats}};
    // Left out when unset and written as [] when set but empty, so midiMsgFromJSON can tell the
    // two apart.
    if (value.ccLanes) out["ccLanes"] = toJSONArray(*value.ccLanes);
    return out;
}

json toJSON(const CustomSpot& value)
{
    json out = {{"id", value.id.text()}, {"beat", value.beat.beats()}, {"name", value.name}};
    if (value.midi) out["midi"] = toJSON(*value.midi);
    return out;
}

json toJSON(const CustomLaneModel& value)
{
    return {{"id", value.id.text()}, {"name", value.name}, {"spots", toJSONArray(value.spots)}};
}

json toJSON(const ReturnBus& value)
{
    json out = {{"id", value.id.text()}, {"name", value.name}, {"outputCode", value.outputCode}};
    // Only a bus read from a set that routes into one of its tracks has the name.
    if (!value.outputName.empty()) out["outputName"] = value.outputName;
    return out;
}

namespace {

/// The record's "beat", kept exactly as stored: a draft read and written again keeps its bytes.
selvy::music::StoredBeatPosition storedBeat(const json& in, const char* what)
{
    return selvy::music::StoredBeatPosition::fromBeats(strict::toDouble(strict::required(in, "beat"), what));
}

selvy::music::Seconds storedSeconds(const json& in, const char* key, const char* what)
{
    return selvy::music::Seconds(strict::toDouble(strict::required(in, key), what));
}

}  // namespace

// The record's id is not read, so out keeps the one it was made with. The same holds for cues,
// meter changes, tempo points, warp markers and guide cues; CC lanes, spots, custom lanes and
// return buses read theirs and fail without it.
SongText songTextFromJSON(const json& in)
{
    strict::object(in, "text track");
    SongText out;
    out.name = strict::toString(strict::required(in, "name"), "text track name");
    out.body = strict::toString(strict::required(in, "body"), "text track body");
    out.strip = strict::toBool(strict::required(in, "strip"), "text track strip");
    for (const json& beat : strict::toArray(strict::required(in, "lineBeats"), "lineBeats"))
        out.lineBeats.push_back(beat.is_null() ? std::nullopt : std::optional<double>(strict::toDouble(beat, "lineBeats")));
    out.stops = strict::toDoubles(strict::required(in, "stops"), "stops");
    return out;
}

ManualCue manualCueFromJSON(const json& in)
{
    strict::object(in, "cue");
    ManualCue out;
    out.beat = storedBeat(in, "cue beat");
    out.label = strict::toString(strict::required(in, "label"), "cue label");
    return out;
}

MeterChange meterChangeFromJSON(const json& in)
{
    strict::object(in, "meter change");
    MeterChange out;
    out.beat = storedBeat(in, "meter beat");
    out.num = strict::toInt(strict::required(in, "num"), "meter numerator");
    out.den = strict::toInt(strict::required(in, "den"), "meter denominator");
    return out;
}

TempoPoint tempoPointFromJSON(const json& in)
{
    strict::object(in, "tempo point");
    TempoPoint out;
    out.beat = storedBeat(in, "tempo beat");
    out.bpm = strict::toDouble(strict::required(in, "bpm"), "tempo bpm");
    return out;
}

WarpPoint warpPointFromJSON(const json& in)
{
    strict::object(in, "warp marker");
    WarpPoint out;
    out.sec = storedSeconds(in, "sec", "warp seconds");
    out.beat = storedBeat(in, "warp beat");
    return out;
}

GuideCue guideCueFromJSON(const json& in)
{
    strict::object(in, "guide cue");
    GuideCue out;
    out.start = storedSeconds(in, "start", "guide cue start");
    out.end = storedSeconds(in, "end", "guide cue end");
    out.beat = storedBeat(in, "guide cue beat");
    out.label = strict::toString(strict::required(in, "label"), "guide cue label");
    out.enabled = strict::toBool(strict::required(in, "enabled"), "guide cue enabled");
    out.source = strict::toString(strict::required(in, "source"), "guide cue source");
    out.score = static_cast<float>(strict::toDouble(strict::required(in, "score"), "guide cue score"));
    return out;
}

CCPoint ccPointFromJSON(const json& in)
{
    strict::object(in, "CC point");
    CCPoint out;
    out.beat = strict::toDouble(strict::required(in, "beat"), "CC point beat");
    out.value = strict::toInt(strict::required(in, "value"), "CC point value");
    out.curve = strict::toDouble(strict::required(in, "curve"), "CC point curve");
    return out;
}

CCLane ccLaneFromJSON(const json& in)
{
    strict::object(in, "CC lane");
    CCLane out;
    out.id = strict::toUuid(strict::required(in, "id"), "CC lane id");
    out.controller = strict::toInt(strict::required(in, "controller"), "CC lane controller");
    out.points = strict::toList<CCPoint>(strict::required(in, "points"), "CC lane points", ccPointFromJSON);
    out.value = strict::toInt(strict::required(in, "value"), "CC lane value");
    return out;
}

// isCC does not decide which fields are needed: number, value, ccPoints and lengthBeats are
// required for either kind, and ccLanes may be missing.
MidiMsg midiMsgFromJSON(const json& in)
{
    strict::object(in, "MIDI message");
    MidiMsg out;
    out.isCC = strict::toBool(strict::required(in, "isCC"), "MIDI isCC");
    out.number = strict::toInt(strict::required(in, "number"), "MIDI number");
    out.value = strict::toInt(strict::required(in, "value"), "MIDI value");
    out.ccPoints = strict::toList<CCPoint>(strict::required(in, "ccPoints"), "MIDI ccPoints", ccPointFromJSON);
    out.lengthBeats = strict::toDouble(strict::required(in, "lengthBeats"), "MIDI lengthBeats");
    if (const json* lanes = strict::optional(in, "ccLanes"))
        out.ccLanes = strict::toList<CCLane>(*lanes, "MIDI ccLanes", ccLaneFromJSON);
    return out;
}

CustomSpot customSpotFromJSON(const json& in)
{
    strict::object(in, "custom spot");
    CustomSpot out;
    out.id = strict::toUuid(strict::required(in, "id"), "custom spot id");
    out.beat = storedBeat(in, "custom spot beat");
    out.name = strict::toString(strict::required(in, "name"), "custom spot name");
    if (const json* midi = strict::optional(in, "midi")) out.midi = midiMsgFromJSON(*midi);
    return out;
}

// An error in a nested spot, message or point ends the whole read; no lane comes back with entries
// dropped.
CustomLaneModel customLaneFromJSON(const json& in)
{
    strict::object(in, "custom lane");
    CustomLaneModel out;
    out.id = strict::toUuid(strict::required(in, "id"), "custom lane id");
    out.name = strict::toString(strict::required(in, "name"), "custom lane name");
    out.spots = strict::toList<CustomSpot>(strict::required(in, "spots"), "custom lane spots", customSpotFromJSON);
    return out;
}

ReturnBus returnBusFromJSON(const json& in)
{
    strict::object(in, "return bus");
    ReturnBus out;
    out.id = strict::toUuid(strict::required(in, "id"), "return bus id");
    out.name = strict::toString(strict::required(in, "name"), "return bus name");
    out.outputCode = strict::toInt(strict::required(in, "outputCode"), "return bus outputCode");
    // The name may be missing, matching toJSON, which omits an empty one. The contains test must
    // come first, because operator[] on a const json must not be asked for a key that is absent.
    if (in.contains("outputName")) out.outputName = strict::toString(in["outputName"], "return bus outputName");
    return out;
}

}  // namespace kestrova
