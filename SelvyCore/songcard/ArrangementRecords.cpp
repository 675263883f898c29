/*
 * Turns the song map and saved arrangements into card JSON and back, with a `toJSON` and a
 * `fromJSON` for each record that must agree on key names. The records nest: an arrangement holds
 * sections, a section may hold click-loop lyrics, and those hold sections again, so writing and
 * reading both recurse until a section has no lyrics. Most readers are lenient, filling in
 * defaults and collecting what was lost in one flag for the caller. Chart lanes are the exception:
 * they are read whole or not at all.
 */
#include "songcard/ArrangementRecords.h"

#include "songcard/detail/CardValues.h"

#include <memory>

namespace selvy::songcard {

using namespace detail;

namespace {

// Text that names no known content and a value that is not text both give nothing. The caller
// decides what that means: `LoopLyrics` falls back to lyrics, while a chart lane is rejected.
std::optional<liveset::LoopLyrics::ChartContent> readChartContent(const CardJSON& json)
{
    const auto text = readText(json);
    if (!text) return std::nullopt;
    return liveset::chartContentFromRaw(*text);
}

}  // namespace

CardJSON toJSON(const MapSection& section)
{
    CardJSON json = CardJSON::object();
    json["name"] = section.name;
    json["beat"] = section.beat;
    json["endBeat"] = section.endBeat;
    json["bar"] = section.bar;
    json["barCount"] = section.barCount;
    json["color"] = section.color;
    return json;
}

CardJSON toJSON(const liveset::ArrangedSection& section)
{
    CardJSON json = CardJSON::object();
    json["mapIndex"] = section.mapIndex;
    json["trimStartBars"] = section.trimStartBars;
    json["trimEndBars"] = section.trimEndBars;
    json["countIn"] = section.countIn;
    json["loopCount"] = section.loopCount;
    json["renameTo"] = section.renameTo;
    json["crossfade"] = section.crossfade;
    // The key carries a "Beats" suffix that the field lacks; the reader has to use the same longer
    // name, or the length falls back to its default.
    json["crossfadeBeforeBeats"] = section.crossfadeBefore;
    json["crossfadeAfterBeats"] = section.crossfadeAfter;
    json["clickLoopBars"] = section.clickLoopBars;
    json["clickLoopBPM"] = section.clickLoopBPM;
    json["clickLoopNumerator"] = section.clickLoopNumerator;
    json["clickLoopDenominator"] = section.clickLoopDenominator;
    json["clickLoopCountIn"] = section.clickLoopCountIn;
    json["clickLoopCountInBars"] = section.clickLoopCountInBars;
    json["clickLoopName"] = section.clickLoopName;
    json["restOfLyrics"] = section.restOfLyrics;
    json["clickLoopKey"] = section.clickLoopKey;
    // The step that makes the writing recursive. With no lyrics the key is left out altogether,
    // which the reader takes as none.
    if (section.clickLoopLyrics) json["clickLoopLyrics"] = toJSON(*section.clickLoopLyrics);
    return json;
}

CardJSON toJSON(const NamedArrangement& arrangement)
{
    CardJSON json = CardJSON::object();
    json["name"] = arrangement.name;
    json["sections"] = writeList(arrangement.sections, [](const liveset::ArrangedSection& s) { return toJSON(s); });
    json["updated"] = arrangement.updated;
    json["viaAbleSet"] = arrangement.viaAbleSet;
    return json;
}

CardJSON toJSON(const liveset::LoopLyrics& lyrics)
{
    CardJSON json = CardJSON::object();
    json["song"] = lyrics.song;
    json["title"] = lyrics.title;
    json["arrangement"] = lyrics.arrangement;
    json["sections"] = writeList(lyrics.sections, [](const liveset::ArrangedSection& s) { return toJSON(s); });
    // Tests for presence, not for content: an empty chart text is still written, so it stays
    // distinct from no chart.
    if (lyrics.chart) json["chart"] = *lyrics.chart;
    // Stored as the raw name, the form `readChartContent` turns back into a value; changing a raw
    // name would make existing cards read as the default.
    json["chartContent"] = std::string(rawValue(lyrics.chartContent));
    json["chartLanes"] = writeList(lyrics.chartLanes, [](const liveset::LoopLyrics::ChartLane& lane) { return toJSON(lane); });
    if (lyrics.chartSource) json["chartSource"] = *lyrics.chartSource;
    return json;
}

CardJSON toJSON(const liveset::LoopLyrics::ChartLane& lane)
{
    CardJSON json = CardJSON::object();
    json["id"] = lane.id.text();
    json["name"] = lane.name;
    json["content"] = std::string(rawValue(lane.content));
    return json;
}

template <>
std::optional<MapSection> fromJSON<MapSection>(const CardJSON& json, bool* incomplete)
{
    // The only case that gives no record. An empty object still yields a section, made up of the
    // defaults below.
    if (!json.is_object()) return std::nullopt;
    // One flag is handed to every key read and reported once at the end, so a damaged key is noted
    // without giving up the rest of the section.
    bool lost = false;
    MapSection section;
    section.name = lenientKey(json, "name", std::string(), readText, lost);
    section.beat = lenientKey(json, "beat", 0.0, readDouble, lost);
    section.endBeat = lenientKey(json, "endBeat", 0.0, readDouble, lost);
    // The defaults repeat the initial values of `MapSection` and have to change with them. A
    // section with just the name "Verse" and beat 16 reads as bar 1, bar count 0, end beat 0 and
    // colour -1. The type is spelled out because the literal is an `int` while the field has 64
    // bits.
    section.bar = lenientKey<int64_t>(json, "bar", 1, readInteger, lost);
    section.barCount = lenientKey<int64_t>(json, "barCount", 0, readInteger, lost);
    section.color = lenientKey<int64_t>(json, "color", -1, readInteger, lost);
    reportIncomplete(incomplete, lost);
    return section;
}

template <>
std::optional<liveset::ArrangedSection> fromJSON<liveset::ArrangedSection>(const CardJSON& json, bool* incomplete)
{
    if (!json.is_object()) return std::nullopt;
    bool lost = false;
    liveset::ArrangedSection s;
    s.mapIndex = lenientKey<int64_t>(json, "mapIndex", 0, readInteger, lost);
    s.trimStartBars = lenientKey<int64_t>(json, "trimStartBars", 0, readInteger, lost);
    s.trimEndBars = lenientKey<int64_t>(json, "trimEndBars", 0, readInteger, lost);
    s.countIn = lenientKey(json, "countIn", false, readBool, lost);
    s.loopCount = lenientKey<int64_t>(json, "loopCount", 0, readInteger, lost);
    s.renameTo = lenientKey(json, "renameTo", std::string(), readText, lost);
    s.crossfade = lenientKey(json, "crossfade", true, readBool, lost);
    // These lengths are in beats, so their duration depends on the tempo: at 120 BPM the default
    // 0.125 beat before is 62.5 ms and the 1 beat after is 500 ms.
    s.crossfadeBefore = lenientKey(json, "crossfadeBeforeBeats", 0.125, readDouble, lost);
    s.crossfadeAfter = lenientKey(json, "crossfadeAfterBeats", 1.0, readDouble, lost);
    s.clickLoopBars = lenientKey<int64_t>(json, "clickLoopBars", 0, readInteger, lost);
    s.clickLoopBPM = lenientKey(json, "clickLoopBPM", 0.0, readDouble, lost);
    s.clickLoopNumerator = lenientKey<int64_t>(json, "clickLoopNumerator", 0, readInteger, lost);
    s.clickLoopDenominator = lenientKey<int64_t>(json, "clickLoopDenominator", 0, readInteger, lost);
    s.clickLoopCountIn = lenientKey(json, "clickLoopCountIn", false, readBool, lost);
    s.clickLoopCountInBars = lenientKey<int64_t>(json, "clickLoopCountInBars", 1, readInteger, lost);
    s.clickLoopName = lenientKey(json, "clickLoopName", std::string(), readText, lost);
    s.restOfLyrics = lenientKey(json, "restOfLyrics", false, readBool, lost);
    s.clickLoopKey = lenientKey(json, "clickLoopKey", std::string(), readText, lost);
    // Reads the nested record through its own `fromJSON`, which may come back here for the
    // sections inside. The result is held as shared and const, so copies of the section can point
    // to the same lyrics without one changing them for another.
    if (auto lyrics = optionalKey<liveset::LoopLyrics>(json, "clickLoopLyrics", recordReader<liveset::LoopLyrics>(), lost))
        s.clickLoopLyrics = std::make_shared<const liveset::LoopLyrics>(std::move(*lyrics));
    reportIncomplete(incomplete, lost);
    return s;
}

template <>
std::optional<NamedArrangement> fromJSON<NamedArrangement>(const CardJSON& json, bool* incomplete)
{
    if (!json.is_object()) return std::nullopt;
    bool lost = false;
    NamedArrangement arrangement;
    arrangement.name = lenientKey(json, "name", std::string(), readText, lost);
    // The list reader gets a flag of its own through the lambda, so a loss inside a single section
    // can be reported for the whole arrangement and not just a bad "sections" value.
    arrangement.sections = lenientKey(
        json, "sections", std::vector<liveset::ArrangedSection>(),
        [](const CardJSON& value, bool& sectionsLost) { return readList<liveset::ArrangedSection>(value, recordReader<liveset::ArrangedSection>(), sectionsLost); },
        lost);
    arrangement.updated = lenientKey(json, "updated", std::string(), readText, lost);
    arrangement.viaAbleSet = lenientKey(json, "viaAbleSet", false, readBool, lost);
    reportIncomplete(incomplete, lost);
    return arrangement;
}

template <>
std::optional<liveset::LoopLyrics> fromJSON<liveset::LoopLyrics>(const CardJSON& json, bool* incomplete)
{
    if (!json.is_object()) return std::nullopt;
    bool lost = false;
    liveset::LoopLyrics lyrics;
    lyrics.song = lenientKey(json, "song", std::string(), readText, lost);
    lyrics.title = lenientKey(json, "title", std::string(), readText, lost);
    lyrics.arrangement = lenientKey(json, "arrangement", std::string(), readText, lost);
    // Same list reading as for an arrangement; this is where the recursion from `clickLoopLyrics`
    // returns to sections.
    lyrics.sections = lenientKey(
        json, "sections", std::vector<liveset::ArrangedSection>(),
        [](const CardJSON& value, bool& sectionsLost) { return readList<liveset::ArrangedSection>(value, recordReader<liveset::ArrangedSection>(), sectionsLost); },
        lost);
    // Read as optional rather than with an empty default, so a card without a chart does not come
    // back with an empty one.
    lyrics.chart = optionalKey<std::string>(json, "chart", readText, lost);
    lyrics.chartContent = lenientKey(json, "chartContent", liveset::LoopLyrics::ChartContent::lyrics, readChartContent, lost);
    lyrics.chartLanes = lenientKey(
        json, "chartLanes", std::vector<liveset::LoopLyrics::ChartLane>(),
        [](const CardJSON& value, bool& lanesLost) {
            return readList<liveset::LoopLyrics::ChartLane>(value, recordReader<liveset::LoopLyrics::ChartLane>(), lanesLost);
        },
        lost);
    lyrics.chartSource = optionalKey<std::string>(json, "chartSource", readText, lost);
    reportIncomplete(incomplete, lost);
    return lyrics;
}

// The `incomplete` flag stays unused because a lane that is returned has all three of its values;
// there is no partly read lane to report.
template <>
std::optional<liveset::LoopLyrics::ChartLane> fromJSON<liveset::LoopLyrics::ChartLane>(const CardJSON& json, bool* /*incomplete*/)
{
    if (!json.is_object()) return std::nullopt;
    // Text that `Uuid::parse` does not accept counts the same as a missing "id", and no new
    // identifier is made up in its place.
    auto id = strictKey(json, "id", [](const CardJSON& value) -> std::optional<Uuid> {
        const auto text = readText(value);
        return text ? Uuid::parse(*text) : std::nullopt;
    });
    auto name = strictKey(json, "name", readText);
    auto content = strictKey(json, "content", readChartContent);
    if (!id || !name || !content) return std::nullopt;
    // Filled by position, so the order must follow the field order of `ChartLane`.
    return liveset::LoopLyrics::ChartLane{*id, std::move(*name), *content};
}

}  // namespace selvy::songcard
