/*
 * Turns song cards and their records into JSON and back. One table, keyCodings, pairs each key of
 * the card with a reader and a writer; songCardFromJSON and songCardJSON both walk it, so its
 * order is the order of the written keys. While reading, values taken in only partly and keys not
 * in the table go into the card's leftovers, and writing puts them back. The text functions at the
 * end add parsing, the check for finite numbers and the final dump.
 */
#include "songcard/SongCardJSON.h"

#include "songcard/detail/CardValues.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <set>

namespace selvy::songcard {

using namespace detail;

namespace {

/// The float's shortest decimal, read as a double, so that 0.8 is written "0.8" rather than
/// the double nearest the float.
double floatForJSON(float value)
{
    // Infinity and NaN pass through unchanged, so that encodeSongCard finds them and refuses the
    // card.
    if (!std::isfinite(value)) return static_cast<double>(value);
    char text[32];
    // A direct cast of 0.1f would be written as 0.10000000149011612; its shortest text is "0.1",
    // which reads back as the double 0.1. The result still converts to the same float.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double widened = static_cast<double>(value);
    std::from_chars(text, written.ptr, widened);
    return widened;
}

// Binds the text reader to readList in the two-argument form, so that lenientKey can pass on its
// flag for stems that were dropped.
auto textList = [](const CardJSON& json, bool& incomplete) { return readList<std::string>(json, readText, incomplete); };

// ---- The card's keys ---------------------------------------------------------------------

/// How one key of the card is read and written. `read` is called for a present, non-null
/// value; it leaves the field at its default when the value does not read, and reports what
/// it could not take in. `write` gives nothing for a key that is not written.
struct KeyCoding {
    // Must outlive the table and the reading loop, which keeps views of it; the string literals
    // used below do.
    const char* key;
    std::function<void(SongCard&, const CardJSON&, bool& incomplete, std::vector<CardJSON>& unreadable)> read;
    std::function<std::optional<CardJSON>(const SongCard&)> write;
};

// Builds the coding of a key that is always written. The member pointer is captured by both
// lambdas, so one table entry serves every card.
template <typename T, typename Read, typename Write>
KeyCoding valueKey(const char* key, T SongCard::*field, Read read, Write write)
{
    return KeyCoding{key,
                     [field, read](SongCard& card, const CardJSON& json, bool& incomplete, std::vector<CardJSON>&) {
                         // Accepts plain readers such as readText as well as readers that also
                         // report partial loss, such as those of the two maps below.
                         auto value = readWith(read, json, incomplete);
                         if (value)
                             card.*field = T(std::move(*value));
                         else
                             incomplete = true;
                     },
                     [field, write](const SongCard& card) -> std::optional<CardJSON> { return CardJSON(write(card.*field)); }};
}

// For fields that CardJSON can be built from directly, so the writer only hands the value over.
template <typename T, typename Read>
KeyCoding plainKey(const char* key, T SongCard::*field, Read read)
{
    return valueKey(key, field, read, [](const T& value) { return value; });
}

/// A list whose elements are read on their own; elements that do not read are set aside.
template <typename T, typename ReadElement, typename WriteElement>
KeyCoding listKey(const char* key, std::vector<T> SongCard::*field, ReadElement readElement, WriteElement writeElement)
{
    return KeyCoding{key,
                     [field, readElement](SongCard& card, const CardJSON& json, bool& incomplete, std::vector<CardJSON>& unreadable) {
                         // With three elements of which the second does not read, the field gets
                         // two, the third argument is set and the odd one lands in unreadable. A
                         // value that is no list leaves the field at its default.
                         if (auto list = readList<T>(json, readElement, incomplete, &unreadable))
                             card.*field = std::move(*list);
                         else
                             incomplete = true;
                     },
                     [field, writeElement](const SongCard& card) -> std::optional<CardJSON> {
                         return writeList(card.*field, writeElement);
                     }};
}

// For lists of records. The compiler picks the toJSON overload by T, so a new record type needs
// one, along with its fromJSON.
template <typename T>
KeyCoding recordListKey(const char* key, std::vector<T> SongCard::*field)
{
    return listKey(key, field, recordReader<T>(), [](const T& record) { return toJSON(record); });
}

const std::vector<KeyCoding>& keyCodings()
{
    // Built once, on first use; C++ makes that initialisation thread-safe, and the table is never
    // changed afterwards.
    static const std::vector<KeyCoding> codings = [] {
        std::vector<KeyCoding> k;
        // Entries follow the order of the fields in SongCard. A new field needs an entry here, as
        // a key without one is treated as unknown and only carried along.
        k.push_back(plainKey("version", &SongCard::version, readInteger));
        k.push_back(plainKey("guide", &SongCard::guide, readText));
        k.push_back(plainKey("click", &SongCard::click, readText));
        k.push_back(plainKey("voice", &SongCard::voice, readText));
        k.push_back(plainKey("clickFamily", &SongCard::clickFamily, readText));
        k.push_back(plainKey("loopGuide", &SongCard::loopGuide, readBool));
        k.push_back(plainKey("jumpGuide", &SongCard::jumpGuide, readBool));
        k.push_back(recordListKey("sections", &SongCard::sections));
        k.push_back(recordListKey("cues", &SongCard::cues));
        k.push_back(valueKey(
            "clickPads", &SongCard::clickPads,
            [](const CardJSON& json, bool& incomplete) { return readMap<std::string>(json, readText, incomplete); },
            [](const std::map<std::string, std::string>& pads) {
                CardJSON object = CardJSON::object();
                // The map iterates in key order, so pads are written sorted by name, whatever
                // order the file had.
                for (const auto& [pad, sample] : pads) object[pad] = sample;
                return object;
            }));
        k.push_back(plainKey("updated", &SongCard::updated, readText));
        k.push_back(plainKey("source", &SongCard::source, readText));
        k.push_back(plainKey("sourceSig", &SongCard::sourceSig, readText));
        k.push_back(plainKey("missingMedia", &SongCard::missingMedia, readInteger));
        k.push_back(plainKey("liveMajor", &SongCard::liveMajor, readInteger));
        k.push_back(recordListKey("tracks", &SongCard::tracks));
        k.push_back(recordListKey("returns", &SongCard::returns));
        k.push_back(recordListKey("lyricLanes", &SongCard::lyricLanes));
        k.push_back(recordListKey("mapLanes", &SongCard::mapLanes));
        k.push_back(recordListKey("mapMeter", &SongCard::mapMeter));
        k.push_back(plainKey("isMultiTracks", &SongCard::isMultiTracks, readBool));
        // The writer takes its bool by value because std::vector<bool> hands out proxies or
        // values, not references to bool.
        k.push_back(listKey("returnsUsed", &SongCard::returnsUsed, readBool, [](bool used) { return CardJSON(used); }));
        k.push_back(recordListKey("controlLanes", &SongCard::controlLanes));
        k.push_back(recordListKey("songMap", &SongCard::songMap));
        k.push_back(recordListKey("arrangements", &SongCard::arrangements));
        k.push_back(listKey("guidePads", &SongCard::guidePads, readText, [](const std::string& pad) { return CardJSON(pad); }));
        k.push_back(plainKey("locatorsNeedNaming", &SongCard::locatorsNeedNaming, readBool));
        k.push_back(plainKey("alsTimeSig", &SongCard::alsTimeSig, readText));
        k.push_back(plainKey("alsTempo", &SongCard::alsTempo, readDouble));
        k.push_back(plainKey("alsTempoChanges", &SongCard::alsTempoChanges, readInteger));
        k.push_back(plainKey("guideFamily", &SongCard::guideFamily, readText));
        k.push_back(valueKey(
            "cueConfirmations", &SongCard::cueConfirmations,
            [](const CardJSON& json, bool& incomplete) { return readMap<float>(json, readFloat, incomplete); },
            [](const std::map<std::string, float>& scores) {
                CardJSON object = CardJSON::object();
                // Keeps scores short in the file, and reading one back as a float gives the same
                // score.
                for (const auto& [key, score] : scores) object[key] = floatForJSON(score);
                return object;
            }));
        k.push_back(recordListKey("tempoMap", &SongCard::tempoMap));
        k.push_back(recordListKey("meterMap", &SongCard::meterMap));

        // The three optional keys, written only when present and normalised on reading.
        k.push_back(KeyCoding{
            "tags",
            [](SongCard& card, const CardJSON& json, bool& incomplete, std::vector<CardJSON>& unreadable) {
                auto tags = readList<std::string>(json, readText, incomplete, &unreadable);
                if (!tags) incomplete = true;
                // An empty list counts as read but leaves the tags absent, matching setTags. It is
                // not marked incomplete, so the key is not written back.
                if (tags && !tags->empty()) card.storedTags = std::move(*tags);
            },
            [](const SongCard& card) -> std::optional<CardJSON> {
                if (!card.storedTags) return std::nullopt;
                return CardJSON(*card.storedTags);
            }});
        k.push_back(KeyCoding{
            "tagsInTitle",
            [](SongCard& card, const CardJSON& json, bool& incomplete, std::vector<CardJSON>&) {
                const auto inTitle = readBool(json);
                if (!inTitle) incomplete = true;
                // Only false is stored, since an absent flag already means true; a file's explicit
                // true is therefore left out on writing.
                if (inTitle && !*inTitle) card.storedTagsInTitle = false;
            },
            [](const SongCard& card) -> std::optional<CardJSON> {
                if (!card.storedTagsInTitle) return std::nullopt;
                return CardJSON(*card.storedTagsInTitle);
            }});
        k.push_back(KeyCoding{
            "color",
            [](SongCard& card, const CardJSON& json, bool& incomplete, std::vector<CardJSON>&) {
                if (auto color = readText(json))
                    card.storedColor = std::move(*color);
                else
                    incomplete = true;
            },
            [](const SongCard& card) -> std::optional<CardJSON> {
                // No colour means no key, rather than a null or an empty text.
                if (!card.storedColor) return std::nullopt;
                return CardJSON(*card.storedColor);
            }});
        return k;
    }();
    return codings;
}

// Walks the value to the bottom and stops at the first infinity or NaN.
bool allNumbersFinite(const CardJSON& json)
{
    if (json.is_number_float()) return std::isfinite(json.get<double>());
    // Covers arrays and objects alike; looping over an object visits its values. Texts, booleans,
    // integers and nulls fall through to true.
    if (json.is_structured()) {
        for (const CardJSON& element : json) {
            if (!allNumbersFinite(element)) return false;
        }
    }
    return true;
}

}  // namespace

// ---- Records ----------------------------------------------------------------------------

CardJSON toJSON(const CueRec& r) { return CardJSON{{"beat", r.beat}, {"name", r.name}}; }
// The order of the pairs in these writers is the order of the keys in the file, as CardJSON keeps
// insertion order.
CardJSON toJSON(const TempoRec& r) { return CardJSON{{"beat", r.beat}, {"bpm", r.bpm}}; }
// The code goes out as stored: 6/8 is 5 + 99 × 3 = 302, and 4/4 is 3 + 99 × 2 = 201.
CardJSON toJSON(const MeterPointRec& r) { return CardJSON{{"beat", r.beat}, {"encoded", r.encoded}}; }
CardJSON toJSON(const MeterRec& r) { return CardJSON{{"beat", r.beat}, {"label", r.label}}; }
CardJSON toJSON(const LaneRec& r) { return CardJSON{{"name", r.name}, {"lines", r.lines}}; }
CardJSON toJSON(const MapClipRec& r) { return CardJSON{{"beat", r.beat}, {"name", r.name}, {"length", r.length}}; }

CardJSON toJSON(const MapLaneRec& r)
{
    // Clips are records, so they need their own writer, unlike the plain lines of a lyrics lane.
    return CardJSON{{"name", r.name}, {"isCustom", r.isCustom}, {"clips", writeList(r.clips, [](const MapClipRec& c) { return toJSON(c); })}};
}

CardJSON toJSON(const TrackRec& r)
{
    return CardJSON{{"name", r.name}, {"color", r.color}, {"kind", r.kind}, {"returnIndex", r.returnIndex}, {"rawName", r.rawName}};
}

CardJSON toJSON(const ReturnRec& r)
{
    return CardJSON{{"name", r.name}, {"output", r.output}, {"stems", r.stems}, {"outputTarget", r.outputTarget}, {"hasDevice", r.hasDevice}};
}

CardJSON toJSON(const SetlistLanes::ControlLane& lane)
{
    CardJSON json{{"name", lane.name}, {"kind", lane.kind}, {"isTopLevel", lane.isTopLevel}};
    // Each of the two flags is written only when it holds a value, so "not known" stays distinct
    // from false after a round trip.
    if (lane.hostsRack) json["hostsRack"] = *lane.hostsRack;
    if (lane.hostsPlugin) json["hostsPlugin"] = *lane.hostsPlugin;
    return json;
}

template <>
std::optional<CueRec> fromJSON<CueRec>(const CardJSON& json, bool*)
{
    if (!json.is_object()) return std::nullopt;
    // Both keys are tried and both must read. The flag parameter stays unnamed, as a strict record
    // is taken whole or not at all: {"beat": 4} without a name gives none, and the list holding it
    // sets the element aside.
    auto beat = strictKey(json, "beat", readDouble);
    auto name = strictKey(json, "name", readText);
    if (!beat || !name) return std::nullopt;
    return CueRec{*beat, std::move(*name)};
}

template <>
std::optional<TempoRec> fromJSON<TempoRec>(const CardJSON& json, bool*)
{
    if (!json.is_object()) return std::nullopt;
    auto beat = strictKey(json, "beat", readDouble);
    auto bpm = strictKey(json, "bpm", readDouble);
    if (!beat || !bpm) return std::nullopt;
    return TempoRec{*beat, *bpm};
}

template <>
std::optional<MeterPointRec> fromJSON<MeterPointRec>(const CardJSON& json, bool*)
{
    if (!json.is_object()) return std::nullopt;
    auto beat = strictKey(json, "beat", readDouble);
    // Read as an integer, since the code is a packed number that has to match exactly.
    auto encoded = strictKey(json, "encoded", readInteger);
    if (!beat || !encoded) return std::nullopt;
    return MeterPointRec{*beat, *encoded};
}

template <>
std::optional<MeterRec> fromJSON<MeterRec>(const CardJSON& json, bool*)
{
    if (!json.is_object()) return std::nullopt;
    auto beat = strictKey(json, "beat", readDouble);
    auto label = strictKey(json, "label", readText);
    if (!beat || !label) return std::nullopt;
    return MeterRec{*beat, std::move(*label)};
}

template <>
std::optional<LaneRec> fromJSON<LaneRec>(const CardJSON& json, bool*)
{
    if (!json.is_object()) return std::nullopt;
    auto name = strictKey(json, "name", readText);
    // A lane is strict, so its lines are read as a whole list, with no flag through which a lost
    // line could be reported.
    auto lines = strictKey(json, "lines", [](const CardJSON& value) { return readWholeList<std::string>(value, readText); });
    if (!name || !lines) return std::nullopt;
    return LaneRec{std::move(*name), std::move(*lines)};
}

template <>
std::optional<MapClipRec> fromJSON<MapClipRec>(const CardJSON& json, bool*)
{
    if (!json.is_object()) return std::nullopt;
    auto beat = strictKey(json, "beat", readDouble);
    auto name = strictKey(json, "name", readText);
    auto length = strictKey(json, "length", readDouble);
    if (!beat || !name || !length) return std::nullopt;
    return MapClipRec{*beat, std::move(*name), *length};
}

template <>
std::optional<MapLaneRec> fromJSON<MapLaneRec>(const CardJSON& json, bool*)
{
    if (!json.is_object()) return std::nullopt;
    auto name = strictKey(json, "name", readText);
    auto isCustom = strictKey(json, "isCustom", readBool);
    // The clips must read for the lane to exist. A lane refused here is kept by the card's list
    // among its unreadable elements.
    auto clips = strictKey(json, "clips", [](const CardJSON& value) { return readWholeList<MapClipRec>(value, recordReader<MapClipRec>()); });
    if (!name || !isCustom || !clips) return std::nullopt;
    return MapLaneRec{std::move(*name), *isCustom, std::move(*clips)};
}

template <>
std::optional<TrackRec> fromJSON<TrackRec>(const CardJSON& json, bool* incomplete)
{
    if (!json.is_object()) return std::nullopt;
    // Collects losses locally, because the caller's pointer may be null; they are reported once,
    // at the end.
    bool lost = false;
    TrackRec track;
    track.name = lenientKey(json, "name", std::string(), readText, lost);
    // The type is spelled out because the literal -1 would otherwise be deduced as int. The
    // default equals the one in TrackRec, so a missing colour reads as none.
    track.color = lenientKey<int64_t>(json, "color", -1, readInteger, lost);
    track.kind = lenientKey(json, "kind", std::string("AudioTrack"), readText, lost);
    track.returnIndex = lenientKey<int64_t>(json, "returnIndex", 0, readInteger, lost);
    track.rawName = lenientKey(json, "rawName", std::string(), readText, lost);
    reportIncomplete(incomplete, lost);
    return track;
}

template <>
std::optional<ReturnRec> fromJSON<ReturnRec>(const CardJSON& json, bool* incomplete)
{
    if (!json.is_object()) return std::nullopt;
    bool lost = false;
    ReturnRec entry;
    entry.name = lenientKey(json, "name", std::string(), readText, lost);
    entry.output = lenientKey(json, "output", std::string(), readText, lost);
    // Stems that read are kept even when others do not; the loss shows in the flag, and the card
    // then remembers the original value of its whole returns list.
    entry.stems = lenientKey(json, "stems", std::vector<std::string>(), textList, lost);
    entry.outputTarget = lenientKey(json, "outputTarget", std::string(), readText, lost);
    entry.hasDevice = lenientKey(json, "hasDevice", false, readBool, lost);
    reportIncomplete(incomplete, lost);
    return entry;
}

template <>
std::optional<SetlistLanes::ControlLane> fromJSON<SetlistLanes::ControlLane>(const CardJSON& json, bool* incomplete)
{
    if (!json.is_object()) return std::nullopt;
    bool lost = false;
    SetlistLanes::ControlLane lane;
    lane.name = lenientKey(json, "name", std::string(), readText, lost);
    lane.kind = lenientKey(json, "kind", std::string("AudioTrack"), readText, lost);
    lane.isTopLevel = lenientKey(json, "isTopLevel", true, readBool, lost);
    // Has no default to fall back on: a missing key stays an empty optional, which toJSON leaves
    // out again.
    lane.hostsRack = optionalKey<bool>(json, "hostsRack", readBool, lost);
    lane.hostsPlugin = optionalKey<bool>(json, "hostsPlugin", readBool, lost);
    reportIncomplete(incomplete, lost);
    return lane;
}

// ---- The card -----------------------------------------------------------------------------

std::optional<SongCard> songCardFromJSON(const CardJSON& json)
{
    if (!json.is_object()) return std::nullopt;
    SongCard card;
    // Holds views of the keys in the static table, so nothing is copied and nothing dangles.
    std::set<std::string_view> known;
    for (const KeyCoding& coding : keyCodings()) {
        known.insert(coding.key);
        const auto found = json.find(coding.key);
        // A null is treated like a missing key: the field keeps its default. The key was already
        // noted as known, so the null is not carried along as an unknown one either.
        if (found == json.end() || found->is_null()) continue;
        bool incomplete = false;
        std::vector<CardJSON> unreadable;
        coding.read(card, *found, incomplete, unreadable);
        // Writes the field straight back after reading it. This snapshot is what songCardJSON
        // later compares with to tell whether the field has been changed, so it must be taken
        // before anyone edits the card.
        if (incomplete) card.leftovers.partlyRead[coding.key] = {*found, coding.write(card), std::move(unreadable)};
    }
    // Runs after the table, when all known keys have been gathered. Values are kept as they are,
    // in file order.
    for (const auto& [key, value] : json.items()) {
        if (!known.count(key)) card.leftovers.unknownKeys[key] = value;
    }
    return card;
}

CardJSON songCardJSON(const SongCard& card)
{
    CardJSON json = CardJSON::object();
    for (const KeyCoding& coding : keyCodings()) {
        std::optional<CardJSON> value = coding.write(card);
        // Two absent values match as well: when a "color" did not read, the field and its snapshot
        // are both absent, and the file's value is written back until a colour is set.
        const auto partly = card.leftovers.partlyRead.find(coding.key);
        if (partly != card.leftovers.partlyRead.end()) {
            // Untouched since it was read: the file's own value, unreadable parts and all.
            if (value == partly->second.asDecoded) {
                json[coding.key] = partly->second.asRead;
                continue;
            }
            // The field was changed, so its new list is written and the unreadable elements follow
            // at the end. With [a, bad, b] in the file and c added since, the result is [a, b, c,
            // bad].
            if (value && value->is_array()) {
                for (const CardJSON& element : partly->second.unreadable) value->push_back(element);
            }
        }
        if (value) json[coding.key] = std::move(*value);
    }
    // Unknown keys come after the known ones, wherever the file had them. One that is already
    // present is skipped, so a carried value cannot overwrite a field.
    for (const auto& [key, value] : card.leftovers.unknownKeys.items()) {
        if (!json.contains(key)) json[key] = value;
    }
    return json;
}

std::optional<SongCard> decodeSongCard(std::string_view text)
{
    // The last argument turns exceptions off; bad text gives a discarded value instead.
    const CardJSON json = CardJSON::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return songCardFromJSON(json);
}

std::optional<std::string> encodeSongCard(const SongCard& card)
{
    const CardJSON json = songCardJSON(card);
    // JSON has no infinity or NaN. The library would write null, which reads back as a missing
    // key, so such a card is refused before anything reaches the disk.
    if (!allNumbersFinite(json)) return std::nullopt;
    // Writes one line without indentation and leaves non-ASCII text as UTF-8. Invalid UTF-8, say
    // in a track name, becomes the replacement character, where the default handler would throw.
    return json.dump(-1, ' ', false, CardJSON::error_handler_t::replace);
}

}  // namespace selvy::songcard
