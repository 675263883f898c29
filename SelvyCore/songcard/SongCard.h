#pragma once

#include "songcard/ArrangementRecords.h"
#include "songcard/CardJSON.h"
#include "liveset/SetTracks.h"
#include "merger/ALSMergerTracks.h"
#include "racks/ClickRack.h"
#include "settools/SetlistLanes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The song card: what a built song's set holds and how the song was built, kept as one JSON
/// file beside the set or in the Cards folder so that the library, the editors and the set
/// tools can answer questions without opening the set. Plain values; safe on any thread.
namespace selvy::songcard {

/// A named position: a section start or a spoken cue.
struct CueRec {
    double beat = 0;  // the card's stored numbers, read and written back unchanged
    std::string name;
    bool operator==(const CueRec&) const = default;
};

/// One tempo point.
struct TempoRec {
    double beat = 0;  // the card's stored numbers, read and written back unchanged
    double bpm = 0;
    bool operator==(const TempoRec&) const = default;
};

/// One time-signature point: Live's code, (numerator − 1) + 99 × log2(denominator).
struct MeterPointRec {
    double beat = 0;  // the card's stored numbers, read and written back unchanged
    int64_t encoded = 0;
    bool operator==(const MeterPointRec&) const = default;
};

/// One meter label of the song map ("3/4").
struct MeterRec {
    double beat = 0;  // the card's stored numbers, read and written back unchanged
    std::string label;
    bool operator==(const MeterRec&) const = default;
};

/// One lyrics lane: its name and its lines in time order.
struct LaneRec {
    std::string name;
    std::vector<std::string> lines;
    bool operator==(const LaneRec&) const = default;
};

/// One clip of a song-map lane.
struct MapClipRec {
    double beat = 0;  // the card's stored numbers, read and written back unchanged
    std::string name;
    double length = 0;
    bool operator==(const MapClipRec&) const = default;
};

/// One lane of the song map; `isCustom` marks the song's own clip lanes.
struct MapLaneRec {
    std::string name;
    bool isCustom = false;
    std::vector<MapClipRec> clips;
    bool operator==(const MapLaneRec&) const = default;
};

/// One song track of the set.
struct TrackRec {
    std::string name;                ///< the set's name without a " [noshift]" tag
    int64_t color = -1;              ///< Live palette colour; -1 when none
    std::string kind = "AudioTrack"; ///< the track's element name
    int64_t returnIndex = 0;         ///< position in `returns` of the return it feeds
    std::string rawName;             ///< the name exactly as the set has it
    bool operator==(const TrackRec&) const = default;
};

/// One return track of the set.
struct ReturnRec {
    std::string name;
    std::string output;              ///< its output as Live shows it
    std::vector<std::string> stems;  ///< the song tracks that feed it, in track order
    std::string outputTarget;
    bool hasDevice = false;
    bool operator==(const ReturnRec&) const = default;
};

/// What a card file held that the card's fields could not take in, kept so that writing the
/// card back loses none of it.
struct CardLeftovers {
    /// A known key whose value was read only in part.
    struct PartlyRead {
        CardJSON asRead;                      ///< the value as the file held it
        std::optional<CardJSON> asDecoded;    ///< the field, written, as it was read; absent when not written
        std::vector<CardJSON> unreadable;     ///< list elements that could not be read at all
    };
    /// Members whose keys this version does not know, in file order.
    CardJSON unknownKeys = CardJSON::object();
    /// Known keys by name.
    std::map<std::string, PartlyRead, std::less<>> partlyRead;
};

/// A song card. Fields are declared in the order they are written; the last three carry the
/// keys "tags", "tagsInTitle" and "color" and are written only when present.
struct SongCard {
    /// The version every card written now carries.
    static constexpr int64_t currentVersion = 18;

    int64_t version = 0;
    std::string guide;        ///< raw `GuideLaneKind`
    std::string click;        ///< raw `ClickLaneKind`
    std::string voice;        ///< the guide voice the song was built with
    std::string clickFamily;  ///< the click family the click rack plays
    bool loopGuide = true;
    bool jumpGuide = true;
    std::vector<CueRec> sections;
    std::vector<CueRec> cues;
    std::map<std::string, std::string> clickPads;  ///< pad name → sample base name
    std::string updated;      ///< ISO 8601 UTC, whole seconds, "Z"
    std::string source;       ///< the name of the folder the song was built from
    std::string sourceSig;    ///< `sourceSignature` of that folder
    int64_t missingMedia = 0;
    int64_t liveMajor = 0;    ///< 0 when the set does not tell
    std::vector<TrackRec> tracks;
    std::vector<ReturnRec> returns;
    std::vector<LaneRec> lyricLanes;
    std::vector<MapLaneRec> mapLanes;
    std::vector<MeterRec> mapMeter;
    bool isMultiTracks = false;
    std::vector<bool> returnsUsed;
    std::vector<SetlistLanes::ControlLane> controlLanes;
    std::vector<MapSection> songMap;
    std::vector<NamedArrangement> arrangements;
    std::vector<std::string> guidePads;
    bool locatorsNeedNaming = false;
    std::string alsTimeSig;   ///< "4:4"
    double alsTempo = 0;
    int64_t alsTempoChanges = 0;
    std::string guideFamily;
    std::map<std::string, float> cueConfirmations;  ///< `cueConfirmationKey` → score
    std::vector<TempoRec> tempoMap;
    std::vector<MeterPointRec> meterMap;
    std::optional<std::vector<std::string>> storedTags;  ///< never an empty list when read
    std::optional<bool> storedTagsInTitle;               ///< only ever false when read
    std::optional<std::string> storedColor;

    /// What the file held beyond these fields; not part of the card's value.
    CardLeftovers leftovers;

    /// The stored tags, or none.
    std::vector<std::string> tags() const { return storedTags.value_or(std::vector<std::string>{}); }
    /// Stores the tags; an empty list is stored as absent.
    void setTags(std::vector<std::string> tags);
    /// The stored flag; true when absent.
    bool tagsInTitle() const { return storedTagsInTitle.value_or(true); }
    /// Stores false as false and true as absent.
    void setTagsInTitle(bool inTitle);
    const std::optional<std::string>& color() const { return storedColor; }
    void setColor(std::optional<std::string> color) { storedColor = std::move(color); }

    /// The guide kind `guide` names exactly; absent for any other text.
    std::optional<liveset::GuideLaneKind> guideKind() const { return liveset::guideLaneKindFromRaw(guide); }
    /// The click kind `click` names exactly; absent for any other text.
    std::optional<racks::ClickLaneKind> clickKind() const { return racks::clickLaneKindFromRaw(click); }

    /// The returns as the set merger plans with them (their stems left out).
    std::vector<ALSMerger::ReturnInfo> returnInfos() const;
    /// The tracks as the set merger plans with them: the raw name when there is one.
    std::vector<ALSMerger::SongTrack> songTracks() const;

    /// Compares the 37 fields; the leftovers do not count.
    bool operator==(const SongCard& other) const;
};

/// The key a cue's confirmation score is stored under: the beat rounded to the nearest half
/// (halves away from zero) as the shortest decimal with a fraction ("12.0", "12.5", "-0.5"),
/// "|", and the name trimmed of blanks and tabs, upper-cased.
std::string cueConfirmationKey(std::string_view cueName, double beat);  // keyed by the beat the card stores

}  // namespace selvy::songcard
