/*
 * Checks the small lookups a merge makes on warp points, clips, locators and tempo events. Two
 * tables drive parameterised tests for interpolation and clip bounds; the rest parse short XML
 * fragments and call the functions on their nodes. The nodes are handles into the parsed document,
 * so a test keeps its document alive while it uses them. Much of the checking is about what
 * missing or unreadable input yields: no value, 0 or a default text, depending on the function.
 */
#include "merger/ALSMergerProbes.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

using ALSMerger::ValueAtPosition;

struct LookupCase {
    const char* label;
    std::vector<ValueAtPosition> points;
    double position;
    double value;
};

void PrintTo(const LookupCase& value, std::ostream* out) { *out << value.label; }

// A point is written value first, then position: {{0, 0}, {10, 4}} at position 2 is halfway to 4
// and gives 5. Before the first point the first value holds, but past the last one the final
// segment is extended, so position 6 gives 10 + 2 * 2.5 = 15. When the last two points share a
// position there is no slope to extend, and the last value is returned, 12 in the final row.
const LookupCase kLookupCases[] = {
    {"Between", {{0, 0}, {10, 4}}, 2, 5},
    {"BeforeFirstIsFirst", {{0, 0}, {10, 4}}, -1, 0},
    {"AtFirst", {{3, 1}, {10, 4}}, 1, 3},
    {"PastEndExtends", {{0, 0}, {10, 4}}, 6, 15},
    {"FlatLastSegment", {{0, 0}, {10, 4}, {10, 4}}, 6, 10},
    {"AtAnInnerPoint", {{0, 0}, {5, 2}, {9, 6}}, 2, 5},
    {"SecondSegment", {{0, 0}, {10, 4}, {30, 8}}, 6, 20},
    {"ZeroWidthLastSegmentPast", {{0, 0}, {10, 4}, {12, 4}}, 8, 12},
};

class WarpPointLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(WarpPointLookup, AnswersTheValueAtThePosition)
{
    EXPECT_DOUBLE_EQ(ALSMerger::interpolate(GetParam().points, GetParam().position), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, WarpPointLookup, ::testing::ValuesIn(kLookupCases), test::LabelName{});

struct ClipEndCase {
    const char* label;
    const char* clip;
    std::optional<double> start;
    std::optional<double> end;
};

void PrintTo(const ClipEndCase& value, std::ostream* out) { *out << value.label; }

// A clip's end needs a readable start: the rows with "x" or no Value as the start expect no end
// although CurrentEnd is 48. A missing end leaves the start readable.
const ClipEndCase kClipEndCases[] = {
    {"Warped", R"(<AudioClip><CurrentStart Value="16"/><CurrentEnd Value="48"/><IsWarped Value="true"/></AudioClip>)", 16, 48},
    // The arrangement end is a beat for unwarped clips too: the song tempo never scales it.
    {"UnwarpedStaysInBeats", R"(<AudioClip><CurrentStart Value="16"/><CurrentEnd Value="48"/><IsWarped Value="false"/></AudioClip>)", 16, 48},
    {"CapitalTrueStaysInBeats", R"(<AudioClip><CurrentStart Value="16"/><CurrentEnd Value="48"/><IsWarped Value="True"/></AudioClip>)", 16, 48},
    {"NoEnd", R"(<AudioClip><CurrentStart Value="16"/></AudioClip>)", 16, std::nullopt},
    {"UnreadableStart", R"(<AudioClip><CurrentStart Value="x"/><CurrentEnd Value="48"/></AudioClip>)", std::nullopt, std::nullopt},
    {"StartWithoutValue", R"(<AudioClip><CurrentStart/><CurrentEnd Value="48"/></AudioClip>)", std::nullopt, std::nullopt},
};

class ClipBounds : public ::testing::TestWithParam<ClipEndCase> {};

TEST_P(ClipBounds, StartAndEndInArrangementBeats)
{
    const auto doc = parseFragment(GetParam().clip, "clip");
    EXPECT_EQ(ALSMerger::clipStartBeat(doc->document_element()), GetParam().start);
    // Three tempos have to give the same end, as scaling by tempo would make at least two of them
    // differ.
    for (const double tempo : {60.0, 120.0, 174.0}) EXPECT_EQ(ALSMerger::clipEndBeat(doc->document_element(), tempo), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipBounds, ::testing::ValuesIn(kClipEndCases), test::LabelName{});

TEST(TimeProbes, EarliestLocatorKeepsTheFirstOfEqualTimes)
{
    const auto doc = parseFragment(R"(<L><Locator><Time Value="8"/></Locator><Locator><Time Value="0"/></Locator>)"
                                   R"(<Locator><Time Value="0"/></Locator><Locator><Time Value="zz"/></Locator><Locator/></L>)",
                                   "locators");
    const std::vector<pugi::xml_node> all = XMLElement::childElements(doc->document_element());
    EXPECT_EQ(ALSMerger::earliestLocator(all), all[1]);
    EXPECT_EQ(ALSMerger::earliestLocator({all[0], all[3]}), all[3]) << "an unreadable time counts as 0";
    EXPECT_FALSE(ALSMerger::earliestLocator({}));

    const std::vector<ALSMerger::LocatorRecord> records = {{all[0], 8, 0, "A"}, {all[1], 0, 1, "B"}, {all[2], 0, 2, "C"}};
    EXPECT_EQ(ALSMerger::earliestRecord(records)->name, "B");
    EXPECT_FALSE(ALSMerger::earliestRecord({}));
}

TEST(TimeProbes, SongEndLocatorNames)
{
    // Letter case is ignored, but the text has to match in full: doubled, leading, trailing or
    // absent spaces and further words make it an ordinary locator.
    const std::pair<const char*, bool> cases[] = {
        {"SONG END", true}, {"song end", true},  {"Song End", true},  {"SONG  END", false},
        {" SONG END", false}, {"SONG END ", false}, {"SONGEND", false}, {"SONG END 2", false}, {"", false}};
    for (const auto& [name, expected] : cases) {
        const auto doc = parseFragment(std::string(R"(<Locator><Name Value=")") + name + R"("/></Locator>)", "locator");
        EXPECT_EQ(ALSMerger::isSongEndLocator(doc->document_element()), expected) << name;
    }
    const auto bare = parseFragment("<Locator/>", "locator");
    EXPECT_FALSE(ALSMerger::isSongEndLocator(bare->document_element()));
}

TEST(TimeProbes, TempoInForceAtASongStart)
{
    const auto doc = parseFragment(R"(<Events><FloatEvent Time="-63072000" Value="100"/><FloatEvent Time="0" Value="120"/>)"
                                   R"(<FloatEvent Time="64" Value="90"/><FloatEvent Time="64" Value="95"/><FloatEvent Time="x" Value="1"/>)"
                                   R"(<FloatEvent Time="70"/></Events>)",
                                   "events");
    const std::vector<pugi::xml_node> events = XMLElement::childElements(doc->document_element());
    // Events are first filtered by the limit, then the latest of those kept supplies the tempo.
    // List position settles ties, so at 64 the event with 95 beats the one with 90. The event with
    // Time "x" must be dropped, not read as 0: standing later in the list, it would win the tie at
    // 0 and turn the answer for 63.99 from 120 into 1.
    const auto tempoAt = [&events](double limit) -> std::string {
        std::vector<ALSMerger::EventRecord> records;
        for (size_t i = 0; i < events.size(); ++i)
            if (auto record = ALSMerger::eventAtOrBefore(static_cast<int64_t>(i), events[i], "111", limit)) records.push_back(*record);
        const auto latest = ALSMerger::latestEvent(records);
        return latest ? latest->value : "default";
    };
    EXPECT_EQ(tempoAt(64), "95") << "of two events at one time the later one in the list";
    // The limit has a small tolerance: 64 lies 0.0000005 past it and still counts, while for 63.99
    // the gap of 0.01 is too wide.
    EXPECT_EQ(tempoAt(63.9999995), "95");
    EXPECT_EQ(tempoAt(63.99), "120");
    EXPECT_EQ(tempoAt(-70000000), "default");
    EXPECT_EQ(tempoAt(80), "111") << "an event without a Value takes the default text";
}

TEST(TimeProbes, SmallReaders)
{
    EXPECT_EQ(ALSMerger::mostCommonCount({}), std::nullopt);
    EXPECT_EQ(ALSMerger::mostCommonCount({{8, 3}, {16, 5}, {4, 1}}), 16);

    const auto doc = parseFragment(R"(<Tracks><AudioTrack><AudioClip Time="4" Ord="2"><CurrentStart Value="4"/><SampleRef><FileRef><Path Value=""/></FileRef></SampleRef>)"
                                   R"(<X><FileRef><Path Value="/a/b.wav"/></FileRef></X></AudioClip><MidiClip/></AudioTrack>)"
                                   R"(<AudioTrack><G><AudioClip Time="x"><SampleRef><FileRef><Path Value="/s/k.wav"/></FileRef></SampleRef></AudioClip></G></AudioTrack></Tracks>)",
                                   "tracks");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(doc->document_element());
    const std::vector<pugi::xml_node> clips = ALSMerger::audioClips(tracks);
    // The clip nested in G is found as well, and the MidiClip is left out. The checks below index
    // both clips, so a wrong count has to stop the test here.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(ALSMerger::sampleFileURL(clips[0]), std::nullopt) << "the first FileRef decides";
    EXPECT_EQ(ALSMerger::sampleFileURL(clips[1]), std::filesystem::path("/s/k.wav"));
    EXPECT_EQ(ALSMerger::childNumber(clips[0], "CurrentStart"), 4);
    EXPECT_EQ(ALSMerger::childNumber(clips[0], "CurrentEnd"), std::nullopt);
    EXPECT_EQ(ALSMerger::childNumber(pugi::xml_node(), "CurrentStart"), std::nullopt);
    EXPECT_DOUBLE_EQ(ALSMerger::timeOf(clips[0]), 4);
    EXPECT_DOUBLE_EQ(ALSMerger::timeOf(clips[1]), 0);
    EXPECT_TRUE(ALSMerger::byTime(clips[1], clips[0]));
    EXPECT_FALSE(ALSMerger::byTime(clips[0], clips[1]));
    // clips[1] has no Ord and still sorts before 2, just as its unreadable Time reads as 0 and
    // sorts before 4.
    EXPECT_TRUE(ALSMerger::byNumericAttribute(clips[1], clips[0], "Ord"));
}

}  // namespace
}  // namespace selvy
