#pragma once

#include "songcard/CardJSON.h"
#include "songcard/SongCard.h"

#include <optional>
#include <string>
#include <string_view>

/// The JSON form of the song card: one object whose keys are the card's field names (the
/// last three "tags", "tagsInTitle" and "color"). Every key is read on its own, so a card of
/// an older or newer version, or one with a damaged key, loses nothing else. What a read
/// cannot take in (keys this version does not know, values of the wrong type, list elements
/// that do not read) is kept in the card's leftovers and written back as it was, as long as
/// the field it belongs to was not changed; a changed list keeps its unreadable elements
/// after its own. Keys are written in the order of the card's fields, unknown keys after them.
namespace selvy::songcard {

/// The card a JSON value holds; absent only when the value is not an object. Readable
/// elements of a list are kept even when another element of it does not read. An empty
/// "tags" list reads as absent, a "tagsInTitle" of true as absent.
std::optional<SongCard> songCardFromJSON(const CardJSON& json);

/// The card as a JSON object: 34 keys, "tags", "tagsInTitle" and "color" when present, then
/// the leftovers' unknown keys. Numbers that are not finite are written as they are (JSON
/// null); `encodeSongCard` refuses them.
CardJSON songCardJSON(const SongCard& card);

/// The card of a card file's text; absent when the text is not JSON or not an object.
std::optional<SongCard> decodeSongCard(std::string_view text);

/// The card's file text, compact; absent when a number of the card is not finite. Text that
/// is not valid UTF-8 is written with replacement characters.
std::optional<std::string> encodeSongCard(const SongCard& card);

// The records held by the card. `CueRec`, `TempoRec`, `MeterPointRec`, `MeterRec`, `LaneRec`,
// `MapClipRec` and `MapLaneRec` are strict: every key is required. `TrackRec`, `ReturnRec` and
// `SetlistLanes::ControlLane` are lenient.

CardJSON toJSON(const CueRec& record);
CardJSON toJSON(const TempoRec& record);
CardJSON toJSON(const MeterPointRec& record);
CardJSON toJSON(const MeterRec& record);
CardJSON toJSON(const LaneRec& record);
CardJSON toJSON(const MapClipRec& record);
CardJSON toJSON(const MapLaneRec& record);
CardJSON toJSON(const TrackRec& record);
CardJSON toJSON(const ReturnRec& record);
/// "hostsRack" and "hostsPlugin" only when present.
CardJSON toJSON(const SetlistLanes::ControlLane& lane);

template <>
std::optional<CueRec> fromJSON<CueRec>(const CardJSON& json, bool* incomplete);
template <>
std::optional<TempoRec> fromJSON<TempoRec>(const CardJSON& json, bool* incomplete);
template <>
std::optional<MeterPointRec> fromJSON<MeterPointRec>(const CardJSON& json, bool* incomplete);
template <>
std::optional<MeterRec> fromJSON<MeterRec>(const CardJSON& json, bool* incomplete);
template <>
std::optional<LaneRec> fromJSON<LaneRec>(const CardJSON& json, bool* incomplete);
template <>
std::optional<MapClipRec> fromJSON<MapClipRec>(const CardJSON& json, bool* incomplete);
template <>
std::optional<MapLaneRec> fromJSON<MapLaneRec>(const CardJSON& json, bool* incomplete);
/// Defaults: empty name, colour -1, kind "AudioTrack", return 0, empty raw name.
template <>
std::optional<TrackRec> fromJSON<TrackRec>(const CardJSON& json, bool* incomplete);
/// Defaults: empty texts, no stems, no device.
template <>
std::optional<ReturnRec> fromJSON<ReturnRec>(const CardJSON& json, bool* incomplete);
/// Defaults: empty name, kind "AudioTrack", top level, both flags absent.
template <>
std::optional<SetlistLanes::ControlLane> fromJSON<SetlistLanes::ControlLane>(const CardJSON& json, bool* incomplete);

}  // namespace selvy::songcard
