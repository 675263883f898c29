#pragma once

#include "foundation/Uuid.h"
#include "music/MusicalTime.h"
#include "music/StoredTime.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The small records a song job is made of, with their JSON forms inside a draft. Records
/// whose identity only serves list views (`SongText`, `ManualCue`, `MeterChange`,
/// `TempoPoint`, `WarpPoint`, `GuideCue`, `CCPoint`) get a fresh id each time they are read;
/// the others (`CustomLaneModel`, `CustomSpot`, `CCLane`, `ReturnBus`) read their id back.
/// Equality is member-wise, ids included (never for `CCPoint`), texts by canonical
/// equivalence. Readers throw `strict::DecodeError` (JsonFields.h) for a missing required key,
/// null or a value of the wrong type.
namespace kestrova {

/// True when the two texts are canonically equivalent (equal after NFC).
bool sameText(std::string_view a, std::string_view b);

/// One lyric, chord or number lane of a song.
struct SongText {
    selvy::Uuid id = selvy::Uuid::random();
    std::string name{};
    std::string body{};
    bool strip = false;
    std::vector<std::optional<double>> lineBeats{};  ///< per non-blank line; absent = not timed
    std::vector<double> stops{};

    bool operator==(const SongText& other) const;
};

/// A cue placed by hand on a guide lane.
struct ManualCue {
    selvy::Uuid id = selvy::Uuid::random();
    selvy::music::StoredBeatPosition beat{};
    std::string label{};
    bool operator==(const ManualCue& other) const;
};

/// A time-signature change of a stem-folder song.
struct MeterChange {
    selvy::Uuid id = selvy::Uuid::random();
    selvy::music::StoredBeatPosition beat{};
    int64_t num = 4;
    int64_t den = 4;
    bool operator==(const MeterChange& other) const = default;
};

/// A tempo-map point of a stem-folder song.
struct TempoPoint {
    selvy::Uuid id = selvy::Uuid::random();
    selvy::music::StoredBeatPosition beat{};
    double bpm = 120;
    bool operator==(const TempoPoint& other) const = default;
};

/// A warp marker pinning seconds of the stems to a beat.
struct WarpPoint {
    selvy::Uuid id = selvy::Uuid::random();
    selvy::music::Seconds sec{};
    selvy::music::StoredBeatPosition beat{};
    bool operator==(const WarpPoint& other) const = default;
};

/// A spoken cue found in (or made by hand from) the guide recording.
struct GuideCue {
    selvy::Uuid id = selvy::Uuid::random();
    selvy::music::Seconds start{};  ///< in the guide recording
    selvy::music::Seconds end{};
    selvy::music::StoredBeatPosition beat{};
    std::string label{};
    bool enabled = true;
    std::string source{};  ///< the detector's tag, or "user"
    float score = 0;
    bool operator==(const GuideCue& other) const;
};

/// One point of a controller envelope. Its id tells points apart in editors only: it is not
/// written, is renewed on reading and takes no part in equality.
struct CCPoint {
    double beat = 0;
    int64_t value = 0;
    double curve = 0;
    selvy::Uuid id = selvy::Uuid::random();
    bool operator==(const CCPoint& other) const { return beat == other.beat && value == other.value && curve == other.curve; }
};

/// One controller envelope of a MIDI clip.
struct CCLane {
    selvy::Uuid id = selvy::Uuid::random();
    int64_t controller = 0;
    std::vector<CCPoint> points;
    int64_t value = 0;
    bool operator==(const CCLane& other) const = default;
};

/// The MIDI content of a custom clip or a saved command.
struct MidiMsg {
    bool isCC = false;
    int64_t number = 0;
    int64_t value = 0;
    std::vector<CCPoint> ccPoints;
    double lengthBeats = 0;
    std::optional<std::vector<CCLane>> ccLanes;
    bool operator==(const MidiMsg& other) const = default;
};

/// One clip of a custom lane.
struct CustomSpot {
    selvy::Uuid id = selvy::Uuid::random();
    selvy::music::StoredBeatPosition beat{};
    std::string name;  ///< on an OSC lane, the command text
    std::optional<MidiMsg> midi;
    bool operator==(const CustomSpot& other) const;
};

/// A custom clip lane of a song (OSC commands or MIDI).
struct CustomLaneModel {
    selvy::Uuid id = selvy::Uuid::random();
    std::string name;
    std::vector<CustomSpot> spots;
    bool operator==(const CustomLaneModel& other) const;
};

/// A return track of a song.
struct ReturnBus {
    selvy::Uuid id = selvy::Uuid::random();
    std::string name{};
    int64_t outputCode = 1005;
    /// For an output into another track of the song's set: that track's name when the set was
    /// read, shown for the output (its Id means nothing to a user); empty otherwise.
    std::string outputName{};
    bool operator==(const ReturnBus& other) const;
};

/// How a song's spoken guide is delivered.
enum class GuideMode : int64_t { audio = 0, rack = 1, cues = 2 };

/// The mode of a raw value; absent for anything but 0, 1 and 2.
std::optional<GuideMode> guideModeFromRaw(int64_t raw);

/// Where a click, guide or stems group or a return track is routed.
class Output {
public:
    enum class Kind { ext, extStereo, master, group, sendsOnly, track };

    static Output ext(int64_t n) { return Output(Kind::ext, n); }
    static Output extStereo(int64_t n) { return Output(Kind::extStereo, n); }
    static Output master() { return Output(Kind::master, 0); }
    static Output group() { return Output(Kind::group, 0); }
    /// No output of its own: the track is heard only through its sends ("AudioOut/None").
    static Output sendsOnly() { return Output(Kind::sendsOnly, 0); }
    /// Into another track of the same set, named by its element Id ("AudioOut/Track.N/TrackIn"):
    /// a return feeding a bus track. The Id means something only in the set it was read from.
    static Output track(int64_t id) { return Output(Kind::track, std::clamp<int64_t>(id, 0, kLargestTrackId)); }

    /// The output of a stored code: -1000 and below the track whose Id is -1000 - code, -3 sends
    /// only, -2 group, -1 master, 1000 and above the stereo pair from code - 1000, anything else
    /// `ext(max(code, 1))`. Every integer gives an output.
    static Output fromCode(int64_t code);
    /// The output a Live routing target names; `master` for any text outside the known forms.
    static Output fromRoutingTarget(std::string_view target);

    Kind kind() const { return m_kind; }
    /// The output (or first output) number, or the track's Id; 0 for master, group and sends only.
    int64_t number() const { return m_number; }
    /// -1000 - Id, -3, -2, -1, n or 1000 + n.
    int64_t code() const;
    /// The first output of the stereo pair the sound reaches: Live routes to pairs 1/2, 3/4, ...,
    /// so an even start lands in the pair below it (and a start below 1 in the first pair).
    /// The number itself for the other kinds.
    int64_t firstOfPair() const;
    /// "Ext. Out 3", "Ext. Out 5/6", "Master", "Group", "Sends Only", "Track 12 In"; a stereo
    /// pair named as it is reached.
    std::string label() const;

    bool operator==(const Output&) const = default;

private:
    /// The code of the track with Id 0; the codes below it name the following Ids.
    static constexpr int64_t kTrackCodeBase = -1000;
    /// The largest Id whose code is still a 64-bit integer.
    static constexpr int64_t kLargestTrackId = INT64_MAX + kTrackCodeBase + 1;

    Output(Kind kind, int64_t number) : m_kind(kind), m_number(number) {}
    Kind m_kind;
    int64_t m_number;
};

// JSON forms. `fromJSON` throws `strict::DecodeError`.
nlohmann::json toJSON(const SongText& value);
nlohmann::json toJSON(const ManualCue& value);
nlohmann::json toJSON(const MeterChange& value);
nlohmann::json toJSON(const TempoPoint& value);
nlohmann::json toJSON(const WarpPoint& value);
nlohmann::json toJSON(const GuideCue& value);
nlohmann::json toJSON(const CCPoint& value);
nlohmann::json toJSON(const CCLane& value);
nlohmann::json toJSON(const MidiMsg& value);
nlohmann::json toJSON(const CustomSpot& value);
nlohmann::json toJSON(const CustomLaneModel& value);
nlohmann::json toJSON(const ReturnBus& value);

SongText songTextFromJSON(const nlohmann::json& json);
ManualCue manualCueFromJSON(const nlohmann::json& json);
MeterChange meterChangeFromJSON(const nlohmann::json& json);
TempoPoint tempoPointFromJSON(const nlohmann::json& json);
WarpPoint warpPointFromJSON(const nlohmann::json& json);
GuideCue guideCueFromJSON(const nlohmann::json& json);
CCPoint ccPointFromJSON(const nlohmann::json& json);
CCLane ccLaneFromJSON(const nlohmann::json& json);
MidiMsg midiMsgFromJSON(const nlohmann::json& json);
CustomSpot customSpotFromJSON(const nlohmann::json& json);
CustomLaneModel customLaneFromJSON(const nlohmann::json& json);
ReturnBus returnBusFromJSON(const nlohmann::json& json);

/// Encodes a list of records as a JSON array.
template <class T>
nlohmann::json toJSONArray(const std::vector<T>& values);

}  // namespace kestrova

#include <nlohmann/json.hpp>

template <class T>
nlohmann::json kestrova::toJSONArray(const std::vector<T>& values)
{
    nlohmann::json out = nlohmann::json::array();
    for (const T& value : values) out.push_back(toJSON(value));
    return out;
}
