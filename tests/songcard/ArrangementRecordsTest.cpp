// The song map and saved arrangements in a card: defaults, key names and round trips.
#include "songcard/ArrangementRecords.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace songcard;

namespace {

// An unreadable record is reported as a failure together with its text, but a default T is still
// returned so the calling test can carry on without an empty optional.
template <typename T>
T readRecord(const std::string& text, bool* incomplete = nullptr)
{
    const auto record = fromJSON<T>(CardJSON::parse(text), incomplete);
    EXPECT_TRUE(record.has_value()) << text;
    return record.value_or(T{});
}

// Goes through dumped text, not just the JSON object, so a value that loses precision or type when
// written is caught. The assertion keeps an empty result from being dereferenced, but it leaves
// this helper only, not the test that called it.
template <typename T>
void expectRoundTrip(const T& record)
{
    const auto back = fromJSON<T>(CardJSON::parse(toJSON(record).dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
}

using test::keysOf;

}  // namespace

TEST(ArrangementRecords, EmptyObjectIsAPlainSectionEntry)
{
    const liveset::ArrangedSection section = readRecord<liveset::ArrangedSection>("{}");
    EXPECT_EQ(section, liveset::ArrangedSection{});
    EXPECT_EQ(section.mapIndex, 0);
    EXPECT_TRUE(section.crossfade);
    EXPECT_EQ(section.crossfadeBefore, 0.125);
    EXPECT_EQ(section.crossfadeAfter, 1.0);
    EXPECT_EQ(section.clickLoopCountInBars, 1);
    EXPECT_FALSE(section.clickLoopLyrics);
    // The crossfade lengths are written under keys ending in Beats, unlike their field names.
    // There is no clickLoopLyrics key, because a section without lyrics leaves it out.
    EXPECT_EQ(keysOf(toJSON(section)),
              (std::vector<std::string>{"mapIndex", "trimStartBars", "trimEndBars", "countIn", "loopCount", "renameTo", "crossfade",
                                        "crossfadeBeforeBeats", "crossfadeAfterBeats", "clickLoopBars", "clickLoopBPM",
                                        "clickLoopNumerator", "clickLoopDenominator", "clickLoopCountIn", "clickLoopCountInBars",
                                        "clickLoopName", "restOfLyrics", "clickLoopKey"}));
}

TEST(ArrangementRecords, KeysThatDoNotReadTakeTheirDefaults)
{
    bool incomplete = false;
    // The text "2" is not converted to a number, and a list is not accepted as lyrics, so both
    // fields fall back to their defaults and the record is marked incomplete. mapIndex is still
    // read.
    const liveset::ArrangedSection section =
        readRecord<liveset::ArrangedSection>(R"({"crossfadeBefore": 0.5, "mapIndex": 3, "loopCount": "2", "clickLoopLyrics": [1]})", &incomplete);
    EXPECT_EQ(section.crossfadeBefore, 0.125) << "the field's name is not its key";
    EXPECT_EQ(section.mapIndex, 3);
    EXPECT_EQ(section.loopCount, 0);
    EXPECT_FALSE(section.clickLoopLyrics);
    EXPECT_TRUE(incomplete);

    EXPECT_FALSE(readRecord<NamedArrangement>(R"({"viaAbleSet": "true"})").viaAbleSet);
    EXPECT_EQ(readRecord<MapSection>(R"({"name": "Verse"})"), (MapSection{"Verse", 0, 0, 1, 0, -1}));
    // A bad field costs only that field, but JSON that is not an object gives no record at all.
    EXPECT_FALSE(fromJSON<MapSection>(CardJSON::parse("[]")));
    EXPECT_FALSE(fromJSON<liveset::ArrangedSection>(CardJSON::parse("3")));

    // Cleared because the earlier read left it true.
    incomplete = false;
    readRecord<MapSection>(R"({"name": "Verse", "extra": true})", &incomplete);
    EXPECT_FALSE(incomplete) << "keys a record does not know are not its own";
}

TEST(ArrangementRecords, LoopLyricsKeepWhatReads)
{
    // "verse" is not a known content, so the default of lyrics is used and the title beside it
    // still reads.
    const liveset::LoopLyrics verse = readRecord<liveset::LoopLyrics>(R"({"chartContent": "verse", "title": "T"})");
    EXPECT_EQ(verse.chartContent, liveset::LoopLyrics::ChartContent::lyrics);
    EXPECT_EQ(verse.title, "T");

    const liveset::LoopLyrics song = liveset::LoopLyrics::forSong("/songs/a.als", "A", "Short", {liveset::ArrangedSection::make(1, 0, 0, false, "", 0)});
    // The chart and chartSource keys are left out when the lyrics come from a song.
    EXPECT_EQ(keysOf(toJSON(song)), (std::vector<std::string>{"song", "title", "arrangement", "sections", "chartContent", "chartLanes"}));
    expectRoundTrip(song);

    const std::string id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // Four lanes, one good: the second has no id, the third has an id that does not parse, and the
    // fourth has a valid id but an unknown content.
    const liveset::LoopLyrics chart = readRecord<liveset::LoopLyrics>(R"({"chart": "{Verse}", "chartContent": "both", "chartLanes": [
        {"id": ")" + id + R"(", "name": "Lyrics", "content": "lyrics"},
        {"name": "Chords", "content": "chords"},
        {"id": "not an id", "name": "Both", "content": "both"},
        {"id": ")" + id + R"(", "name": "Bad", "content": "verse"}], "chartSource": "/a.pdf"})");
    ASSERT_EQ(chart.chartLanes.size(), 1u) << "lanes without a valid id or content do not read; the others stay";
    EXPECT_EQ(chart.chartLanes[0].id.text(), id);
    EXPECT_EQ(chart.chartLanes[0].name, "Lyrics");
    EXPECT_EQ(chart.chart, "{Verse}");
    EXPECT_EQ(chart.chartContent, liveset::LoopLyrics::ChartContent::both);
    EXPECT_EQ(chart.chartSource, "/a.pdf");
    expectRoundTrip(chart);
}

TEST(ArrangementRecords, NestedRecordsRoundTrip)
{
    // The fields set here differ from their defaults, so one that is lost on the way out or back
    // makes the comparison fail.
    liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(8);
    loop.clickLoopBPM = 92.5;
    loop.clickLoopNumerator = 6;
    loop.clickLoopDenominator = 8;
    loop.clickLoopCountIn = true;
    loop.clickLoopCountInBars = 2;
    loop.clickLoopName = "Walk-in";
    loop.clickLoopKey = "Ab";
    loop.restOfLyrics = true;
    // Reading back creates a new lyrics object at another address, so this passes only if sections
    // compare the lyrics themselves and not the pointers.
    loop.clickLoopLyrics = std::make_shared<const liveset::LoopLyrics>(
        liveset::LoopLyrics::forChart(std::nullopt, "Chart", liveset::LoopLyrics::ChartContent::chords,
                             {liveset::LoopLyrics::ChartLane::make("Chords", liveset::LoopLyrics::ChartContent::chords)}, std::nullopt));
    const NamedArrangement arrangement{"Festival", {liveset::ArrangedSection::make(0, 1, 2, true, "Opener", 3, false, 0.25, 2), loop},
                                       "2025-03-01T18:20:05Z", true};
    expectRoundTrip(arrangement);
    expectRoundTrip(MapSection{"Chorus", 48, 80, 13, 8, 12});
    // A round trip would also pass if writer and reader shared a wrong key, so the written name is
    // checked directly.
    EXPECT_EQ(toJSON(arrangement)["sections"][0]["crossfadeBeforeBeats"], 0.25);
}

TEST(ArrangementRecords, ClickLoopQueries)
{
    // A click loop refers to no section of the map, hence the index of -1; a plain section starts
    // at 0.
    liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(4);
    EXPECT_TRUE(loop.isClickLoop());
    EXPECT_EQ(loop.mapIndex, -1);
    EXPECT_FALSE(liveset::ArrangedSection{}.isClickLoop());
    // The class is 0 while the count-in is off, whatever the number of bars. Once it is on, one
    // bar gives 1 and three bars give 2.
    EXPECT_EQ(loop.clickLoopCountInClass(), 0);
    loop.clickLoopCountIn = true;
    EXPECT_EQ(loop.clickLoopCountInClass(), 1);
    loop.clickLoopCountInBars = 3;
    EXPECT_EQ(loop.clickLoopCountInClass(), 2);
    // The raw names match in exact case, so "Chords" gives no value.
    EXPECT_EQ(liveset::chartContentFromRaw("chords"), liveset::LoopLyrics::ChartContent::chords);
    EXPECT_FALSE(liveset::chartContentFromRaw("Chords"));
    // Each call makes a fresh id, so two lanes with equal name and content can still be told
    // apart.
    EXPECT_NE(liveset::LoopLyrics::ChartLane::make("A", liveset::LoopLyrics::ChartContent::lyrics).id,
              liveset::LoopLyrics::ChartLane::make("A", liveset::LoopLyrics::ChartContent::lyrics).id);
}

}  // namespace selvy
