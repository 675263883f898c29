/*
 * Checks the sort helpers, which reorder the caller's vector in place, and one helper that
 * collects enabled names. Most inputs hold ties on the sort key, and the names or tags show
 * whether tied entries kept their input order. Others hold values that are awkward to compare,
 * such as NaN, unreadable times, mixed case and numbers inside names. Small local records carry
 * just the fields that a sort reads and a label to recognise each entry by.
 */
#include "liveset/ALSDocument.h"
#include "racks/ClipWriters.h"
#include "racks/SetReaders.h"
#include "liveset/Orderings.h"
#include "liveset/XMLElement.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>

namespace selvy {


namespace {

/// Stands for the beat-keyed records of the builder (cue candidates, cues to write, text lines).
struct BeatItem {
    double beat;
    std::string tag;
    bool operator==(const BeatItem&) const = default;
};

struct Hit {
    std::string name;
    double seconds;
    bool operator==(const Hit&) const = default;
};

// The sort compares g, then c, then v, and looks at the name only when all three are equal.
struct PadPlanEntry {
    std::string name;
    int g;
    int c;
    int v;
    bool operator==(const PadPlanEntry&) const = default;
};

// The branch handle stays null in these tests, since the order depends on the note alone.
struct BranchEntry {
    pugi::xml_node branch;
    std::string name;
    int64_t note;
};

// Reduces the sorted records to their names, which is enough to see where each one went, tied ones
// included.
template <typename T>
std::vector<std::string> namesOf(const std::vector<T>& items)
{
    std::vector<std::string> out;
    for (const T& item : items) out.push_back(item.name);
    return out;
}

}  // namespace

TEST(Orderings, DetectionsComeHighestScoreFirstAndTiesKeepTheirSequence)
{
    // VERSE, BRIDGE and TAG tie at 0.87 and keep that order. The NaN score goes last, even behind
    // 0.1. It needs its own rule because NaN compares false with everything, and a plain
    // comparison would then give the sort an inconsistent order, which is undefined behaviour.
    std::vector<GuideCueDetection> detections = {
        {"VERSE", 1.0, 0.87f, 0.5}, {"CHORUS", 2.0, 0.92f, 0.5}, {"BRIDGE", 3.0, 0.87f, 0.5},
        {"OUTRO", 4.0, std::numeric_limits<float>::quiet_NaN(), 0.5}, {"INTRO", 5.0, 0.1f, 0.5}, {"TAG", 6.0, 0.87f, 0.5},
    };
    liveset::orderDetectionsByScore(detections);
    EXPECT_EQ(namesOf(detections), (std::vector<std::string>{"CHORUS", "VERSE", "BRIDGE", "TAG", "INTRO", "OUTRO"}));

    std::vector<GuideCueDetection> none;
    liveset::orderDetectionsByScore(none);
    EXPECT_TRUE(none.empty());
}

TEST(Orderings, BeatKeyedListsSortAscendingAndStably)
{
    struct Case {
        const char* what;
        std::vector<BeatItem> items;
        std::vector<BeatItem> expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one", {{3, "a"}}, {{3, "a"}}},
        {"ascending with ties in input order",
         {{8, "a"}, {0, "b"}, {4, "c"}, {0, "d"}, {-1, "e"}, {4, "f"}},
         {{-1, "e"}, {0, "b"}, {0, "d"}, {4, "c"}, {4, "f"}, {8, "a"}}},
        {"a NaN beat goes last", {{std::nan(""), "n"}, {2, "a"}, {1, "b"}}, {{1, "b"}, {2, "a"}, {std::nan(""), "n"}}},
    };
    // Each case is copied because the sort changes its list in place and the table is const.
    for (Case c : cases) {
        liveset::orderByBeat(c.items);
        ASSERT_EQ(c.items.size(), c.expected.size()) << c.what;
        // Tags are compared and not whole items, because a NaN beat is not equal even to itself.
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(c.items[i].tag, c.expected[i].tag) << c.what << " at " << i;
    }
}

TEST(Orderings, CustomClipsAndControllerPointsSortByBeat)
{
    std::vector<racks::CustomClip> clips = {{8, "C", {}, {}}, {0, "A", {}, {}}, {8, "D", {}, {}}, {4, "B", {}, {}}};
    liveset::orderByBeat(clips);
    EXPECT_EQ(namesOf(clips), (std::vector<std::string>{"A", "B", "C", "D"}));

    std::vector<racks::ReadCustomClip> read = {{2, 1, "B", {}, {}}, {1, 1, "A", {}, {}}};
    liveset::orderByBeat(read);
    EXPECT_EQ(namesOf(read), (std::vector<std::string>{"A", "B"}));

    // The two points at 1.5 form a jump from 10 to 30, and swapping them would turn the jump
    // round.
    std::vector<racks::CustomClip::CC::Point> points = {{1.5, 10, 0}, {0, 20, 0}, {1.5, 30, 0}};
    liveset::orderByBeat(points);
    EXPECT_EQ(points, (std::vector<racks::CustomClip::CC::Point>{{0, 20, 0}, {1.5, 10, 0}, {1.5, 30, 0}}));

    std::vector<racks::ReadCCPoint> readPoints = {{3, 1, 0}, {1, 2, 0.5}};
    liveset::orderByBeat(readPoints);
    EXPECT_EQ(readPoints, (std::vector<racks::ReadCCPoint>{{1, 2, 0.5}, {3, 1, 0}}));
}

TEST(Orderings, CueHitsSortBySeconds)
{
    std::vector<Hit> hits = {{"B", 12.5}, {"A", 3}, {"C", 12.5}, {"Z", 0}};
    liveset::orderBySeconds(hits);
    EXPECT_EQ(namesOf(hits), (std::vector<std::string>{"Z", "A", "B", "C"}));
}

TEST(Orderings, ClipsSortByTimeWithUnreadableTimesAsZero)
{
    auto doc = parseFragment(
        "<Events>"
        "<MidiClip Id='a' Time='8'/>"
        "<MidiClip Id='b'/>"
        "<MidiClip Id='c' Time='4'/>"
        "<MidiClip Id='d' Time='abc'/>"
        "<AudioClip Id='e' Time='0'/>"
        "<MidiClip Id='f' Time='4'/>"
        "<MidiClip Id='g' Time='-2'/>"
        "<MidiClip Id='h' Time='nan'/>"
        "<MidiClip Id='i' Time='2.5e1'/>"
        "</Events>",
        "clips");
    std::vector<pugi::xml_node> clips = XMLElement::childElements(doc->document_element());
    // Copies the handles in document order before the sort. Comparing pugixml nodes compares which
    // element they point to, not its content.
    const std::vector<pugi::xml_node> original = clips;
    liveset::orderClipsByTime(clips);
    std::string ids;
    for (pugi::xml_node clip : clips) ids += clip.attribute("Id").value();
    // The times read as g -2, then b, d, e and h as 0, c and f 4, a 8, and i 25. A missing time,
    // "abc" and "nan" all count as 0 and stay in document order together with the real 0 of e.
    EXPECT_EQ(ids, "gbdehcfai");
    // Sorting the handles never moves the elements in the document.
    EXPECT_EQ(XMLElement::childElements(doc->document_element()), original);

    EXPECT_EQ(liveset::clipTime(clips.front()), -2.0);
    // A null node has no Time attribute either and also gives 0.
    EXPECT_EQ(liveset::clipTime(pugi::xml_node()), 0.0);
}

TEST(Orderings, PadPlanSortsByGroupThenCueThenVariantThenName)
{
    // The four entries with 0, 0, 0 come first, by name, with letter case ignored and digits read
    // as numbers, so Cue 2 precedes Cue 10. Then z follows with v 1, a with c 1, and b with g 1.
    std::vector<PadPlanEntry> pads = {
        {"Cue 10", 0, 0, 0}, {"Cue 2", 0, 0, 0}, {"b", 1, 0, 0}, {"a", 0, 1, 0},
        {"z", 0, 0, 1},      {"cue 2", 0, 0, 0}, {"A", 0, 0, 0},
    };
    liveset::orderPadPlan(pads);
    EXPECT_EQ(namesOf(pads), (std::vector<std::string>{"A", "Cue 2", "cue 2", "Cue 10", "z", "a", "b"}));
}

TEST(Orderings, SampleFilesSortByFileNameInFinderOrder)
{
    // The folders run against the expected order, so sorting by full path would fail. The path
    // with a trailing slash has an empty filename() in the standard library, yet it must sort as
    // Verse.wav and not as an empty name at the front.
    std::vector<std::filesystem::path> files = {"/a/Cue 10.wav", "/z/Cue 2.wav", "/b/cue 1.wav", "/0/Verse.wav/", "Bridge.aif"};
    liveset::orderSampleFiles(files);
    EXPECT_EQ(files, (std::vector<std::filesystem::path>{"Bridge.aif", "/b/cue 1.wav", "/z/Cue 2.wav", "/a/Cue 10.wav", "/0/Verse.wav/"}));
}

TEST(Orderings, RackEntriesSortByNote)
{
    std::vector<std::tuple<std::string, int64_t, std::string>> pads = {{"B", 38, "x"}, {"A", 36, "y"}, {"C", 38, "z"}};
    liveset::orderByNote(pads);
    EXPECT_EQ(std::get<0>(pads[0]) + std::get<0>(pads[1]) + std::get<0>(pads[2]), "ABC");

    // The two entries on note 10 keep their input order, lo before lo2.
    std::vector<BranchEntry> branches = {{{}, "hi", 90}, {{}, "lo", 10}, {{}, "mid", 50}, {{}, "lo2", 10}};
    liveset::orderByNote(branches);
    EXPECT_EQ(namesOf(branches), (std::vector<std::string>{"lo", "lo2", "mid", "hi"}));
}

TEST(Orderings, CueNamesPutUnnumberedFirstThenByNumber)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // Names without a number come first, in alphabetical order. The others go by number before
    // name, so CHORUS 1 and VERSE 1 both precede VERSE 2, and 10 follows 2. Case does not count:
    // "verse 1" stays ahead of "VERSE 1" because it came first, where byte order would put the
    // capitals in front.
    const std::vector<Case> cases = {
        {{"VERSE", "VERSE 2", "CHORUS 1", "VERSE 1", "CHORUS"}, {"CHORUS", "VERSE", "CHORUS 1", "VERSE 1", "VERSE 2"}},
        {{"VERSE 10", "VERSE2", "VERSE 2", "VERSE"}, {"VERSE", "VERSE2", "VERSE 2", "VERSE 10"}},
        {{"verse 1", "VERSE 1", "Verse"}, {"Verse", "verse 1", "VERSE 1"}},
        {{}, {}},
        {{"ONLY"}, {"ONLY"}},
    };
    for (Case c : cases) {
        liveset::orderCueNames(c.names);
        EXPECT_EQ(c.names, c.expected);
    }
}

TEST(Orderings, ClipSpansSortByStart)
{
    // C and D both start at 16 and keep their order although D ends earlier, so the end is not
    // used to break ties.
    std::vector<std::tuple<double, std::string, double>> spans = {{16, "C", 24}, {0, "A", 8}, {16, "D", 20}, {8, "B", 16}};
    liveset::orderClipSpans(spans);
    std::string names;
    for (const auto& span : spans) names += std::get<1>(span);
    EXPECT_EQ(names, "ABCD");
}

TEST(Orderings, EnabledNamesAreUpperCased)
{
    // The disabled name is dropped, and "bridge" and "BRIDGE" become one entry once they are in
    // upper case.
    EXPECT_EQ(liveset::upperCasedEnabledNames({{"Verse", true}, {"chorus", false}, {"bridge", true}, {"BRIDGE", true}}),
              (std::set<std::string>{"BRIDGE", "VERSE"}));
    EXPECT_TRUE(liveset::upperCasedEnabledNames({}).empty());
}

}  // namespace selvy
