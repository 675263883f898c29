/*
 * Checks the structural snapshot of a set and the comparison of two snapshots. The snapshot tests
 * parse small sets and look at lanes, clip order, counts and the times of locators and automation.
 * The diff tests skip parsing: they fill Snapshot values by hand, change one aspect of a common
 * base and compare the full list of differences with its wording and order. Numbers that cannot be
 * read are left out of a snapshot instead of failing it, and a lane that was already bad before is
 * not reported again.
 */
#include "merger/ALSStructureDiff.h"

#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace selvy {

namespace ALSStructureDiff {
// googletest finds this through argument-dependent lookup, so it has to stand in the namespace of
// Difference and not in the anonymous one. A failed comparison then prints the three texts.
void PrintTo(const Difference& d, std::ostream* os) { *os << "{" << d.what << " | " << d.before << " | " << d.after << "}"; }
}  // namespace ALSStructureDiff

namespace {

namespace D = ALSStructureDiff;

using Clip = std::pair<const char*, const char*>;  // CurrentStart, CurrentEnd texts ("" leaves it out)

// Both pointers are dereferenced to test for an empty text, so a clip must use "" and not a null
// pointer for a value it leaves out.
std::string clipXml(const Clip& clip)
{
    std::string xml = "<AudioClip>";
    if (*clip.first) xml += std::string("<CurrentStart Value=\"") + clip.first + "\"/>";
    if (*clip.second) xml += std::string("<CurrentEnd Value=\"") + clip.second + "\"/>";
    return xml + "</AudioClip>";
}

// A null name omits the Name element, which the snapshot shows as a lane called "?".
std::string audioTrack(const char* name, std::initializer_list<Clip> clips)
{
    std::string xml = "<AudioTrack>";
    if (name) xml += std::string("<Name><EffectiveName Value=\"") + name + "\"/></Name>";
    xml += "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>";
    for (const Clip& clip : clips) xml += clipXml(clip);
    return xml + "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

// The second text lands beside Tracks inside LiveSet, where locators, the main track and scenes
// belong.
std::string setXml(const std::string& tracks, const std::string& rest = "")
{
    return "<Ableton><LiveSet><Tracks>" + tracks + "</Tracks>" + rest + "</LiveSet></Ableton>";
}

// The document is destroyed on return, so a snapshot has to carry its own values and no nodes of
// the document.
D::Snapshot snapshotOf(const std::string& xml)
{
    const ALSDocument document = ALSDocument::parse(xml, "test.als");
    return D::snapshot(document.root());
}

D::LaneSummary onlyLane(std::initializer_list<Clip> clips)
{
    const D::Snapshot shot = snapshotOf(setXml(audioTrack("Bass", clips)));
    // ASSERT is not possible in a function that returns a value. The check is therefore an EXPECT,
    // and the next line avoids calling front() on an empty list.
    EXPECT_EQ(shot.lanes.size(), 1u);
    return shot.lanes.empty() ? D::LaneSummary{} : shot.lanes.front();
}

}  // namespace

TEST(StructureSnapshot, ClipOrderAndOverlapCompareEachClipWithTheOneAheadOfItInTheFile)
{
    struct Case {
        const char* label;
        std::initializer_list<Clip> clips;
        bool outOfOrder;
        bool overlapping;
        int64_t count;
    };
    // A start of 3.9999995 after an end of 4 is within the tolerance, while 3.5 overlaps. In the
    // third-against-second case, start 5 lies before both the start 10 and the end 12 of the clip
    // ahead. A clip with an unreadable or missing number is neither compared nor counted, hence 2
    // of 3; if the clip at 1 took part, it would overlap the first. A single clip has nothing
    // ahead of it, so its end before its start raises no flag.
    const Case cases[] = {
        {"touching clips", {{"0", "4"}, {"4", "8"}}, false, false, 2},
        {"within the tolerance", {{"0", "4"}, {"3.9999995", "8"}}, false, false, 2},
        {"overlap only", {{"0", "4"}, {"3.5", "8"}}, false, true, 2},
        {"swapped", {{"4", "8"}, {"0", "2"}}, true, true, 2},
        {"third against second", {{"0", "10"}, {"10", "12"}, {"5", "6"}}, true, true, 3},
        {"first two alone", {{"0", "10"}, {"10", "12"}}, false, false, 2},
        {"an unreadable end is skipped", {{"0", "4"}, {"1", "x"}, {"4", "8"}}, false, false, 2},
        {"a missing start is skipped", {{"0", "4"}, {"", "2"}, {"4", "8"}}, false, false, 2},
        {"blanks are no number", {{"0", "4"}, {" 1", "2"}, {"4", "8"}}, false, false, 2},
        {"one clip", {{"3", "1"}}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const D::LaneSummary lane = onlyLane(c.clips);
        EXPECT_EQ(lane.clipCount, c.count);
        EXPECT_EQ(lane.outOfOrder, c.outOfOrder);
        EXPECT_EQ(lane.overlapping, c.overlapping);
    }
}

TEST(StructureSnapshot, FirstStartAndLastEndDoNotDependOnFileOrder)
{
    // The earliest start comes from the second clip and the latest end from the first, so neither
    // can be taken simply from the ends of the list.
    const D::LaneSummary lane = onlyLane({{"8", "12"}, {"0", "2"}});
    EXPECT_EQ(lane.firstStart, 0.0);
    EXPECT_EQ(lane.lastEnd, 12.0);
    EXPECT_EQ(lane.kind, "AudioTrack");
}

TEST(StructureSnapshot, ReadsLanesCountsLocatorsAndMainTrackAutomation)
{
    const std::string group = "<GroupTrack><Name><EffectiveName Value=\"Band\"/></Name></GroupTrack>";
    const std::string returns = "<ReturnTrack/><ReturnTrack/>";
    // The times are unsorted, one is not a number and one locator has no Time, so only three of
    // the five can be reported.
    const std::string locators =
        "<Locators><Locators>"
        "<Locator><Time Value=\"32\"/></Locator><Locator><Time Value=\"0\"/></Locator>"
        "<Locator><Time Value=\"16\"/></Locator><Locator><Time Value=\"soon\"/></Locator><Locator/>"
        "</Locators></Locators>";
    // An envelope belongs to tempo or meter through its PointeeId, which has to equal the Id of
    // the AutomationTarget there: 8 for tempo, 9 for the time signature. The tempo events include
    // an initial one, two out of order and one without a Time.
    const std::string main =
        "<MasterTrack><DeviceChain><Mixer><Tempo><AutomationTarget Id=\"8\"/></Tempo>"
        "<TimeSignature><AutomationTarget Id=\"9\"/></TimeSignature></Mixer></DeviceChain>"
        "<AutomationEnvelopes><Envelopes>"
        "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"8\"/></EnvelopeTarget><Automation><Events>"
        "<FloatEvent Time=\"-63072000\" Value=\"120\"/><FloatEvent Time=\"64\" Value=\"90\"/>"
        "<FloatEvent Time=\"16\" Value=\"100\"/><FloatEvent Value=\"100\"/></Events></Automation></AutomationEnvelope>"
        "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"9\"/></EnvelopeTarget><Automation><Events>"
        "<EnumEvent Time=\"-63072000\" Value=\"201\"/></Events></Automation></AutomationEnvelope>"
        "</Envelopes></AutomationEnvelopes></MasterTrack>";
    // Tracks stand in the file as Keys, Band, an unnamed one and Bass, so the expected lane order
    // cannot come from the file.
    const D::Snapshot shot = snapshotOf(setXml(audioTrack("Keys", {}) + group + audioTrack(nullptr, {{"0", "1"}}) +
                                                   audioTrack("Bass", {{"0", "4"}}) + returns,
                                               locators + main + "<Scenes><Scene/><Scene/><Scene/></Scenes>"));

    // Return tracks get no lane but do count as tracks, which gives 4 lanes and a trackCount of 6.
    ASSERT_EQ(shot.lanes.size(), 4u);
    std::vector<std::string> names;
    for (const D::LaneSummary& lane : shot.lanes) names.push_back(lane.name);
    // Lanes are sorted by name, and "?" comes before the letters in character order.
    EXPECT_EQ(names, (std::vector<std::string>{"?", "Band", "Bass", "Keys"}));
    const D::LaneSummary& band = shot.lanes[1];
    EXPECT_EQ(band.kind, "GroupTrack");
    EXPECT_EQ(band.clipCount, 0);
    // A lane without clips has neither a first start nor a last end, and its flags stay false.
    EXPECT_FALSE(band.firstStart || band.lastEnd || band.outOfOrder || band.overlapping);
    EXPECT_EQ(shot.trackCount, 6);
    EXPECT_EQ(shot.sceneCount, 3);
    EXPECT_EQ(shot.totalClips(), 2);
    EXPECT_EQ(shot.locatorTimes, (std::vector<double>{0, 16, 32}));
    // The initial event far before beat 0 is not a change and is left out, as is the event without
    // a Time. The rest is sorted, so 64 and 16 come back as 16 and 64.
    EXPECT_EQ(shot.tempoTimes, (std::vector<double>{16, 64}));
    // The meter envelope holds nothing but its initial event, so no time remains.
    EXPECT_TRUE(shot.meterTimes.empty());
}

TEST(StructureSnapshot, ASetWithoutItsPartsGivesEmptyListsAndZeroCounts)
{
    // Each text stops one level deeper, and all of them must equal a default-constructed Snapshot.
    for (const char* xml : {"<Ableton/>", "<Ableton><LiveSet/></Ableton>", "<Ableton><LiveSet><Tracks/></LiveSet></Ableton>"}) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(snapshotOf(xml), D::Snapshot{});
    }
}

TEST(StructureSnapshot, EqualNamesKeepSetOrderAndProblemLanesAreListedInLaneOrder)
{
    // The first Bass has its clips swapped, the second is empty, and the clips of Alto overlap
    // from 2 to 4. Sorting by name must not exchange the two equal names, which their clip counts
    // reveal.
    const D::Snapshot shot =
        snapshotOf(setXml(audioTrack("Bass", {{"4", "8"}, {"0", "2"}}) + audioTrack("Bass", {}) + audioTrack("Alto", {{"0", "4"}, {"2", "6"}})));
    ASSERT_EQ(shot.lanes.size(), 3u);
    EXPECT_EQ(shot.lanes[1].clipCount, 2);  // the first Bass stays ahead of the second
    EXPECT_EQ(shot.lanes[2].clipCount, 0);
    // The empty Bass has no problem and is left out, and the other two keep the sorted lane order.
    const std::vector<D::LaneSummary> problems = shot.problemLanes();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].name, "Alto");
    EXPECT_EQ(problems[1].name, "Bass");
}

TEST(StructureSnapshot, OfAFileIsAbsentWhenTheFileIsNoSet)
{
    test::TempDir dir;
    EXPECT_FALSE(D::snapshotOfFile(dir / "missing.als"));
    // The stream is a temporary, so the file is closed at the end of this statement and its text
    // is on disk before it is read.
    std::ofstream(dir / "text.als") << "not a set";
    EXPECT_FALSE(D::snapshotOfFile(dir / "text.als"));
    // Writing and reading back shows that the absent results above come from the files and not
    // from the function itself.
    ALSDocument::parse(setXml(audioTrack("Bass", {{"0", "4"}})), "set.als").write(dir / "set.als");
    const std::optional<D::Snapshot> shot = D::snapshotOfFile(dir / "set.als");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->totalClips(), 1);
}

TEST(StructureSnapshot, ARealSetReadsWithoutProblemsAndEqualsItself)
{
    SKIP_WITHOUT_CORPUS();
    const std::optional<D::Snapshot> shot = D::snapshotOfFile(test::corpusDir() / "als/live11-locators.als");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->locatorTimes.size(), 6u);
    // Comparing a snapshot with itself must report nothing, even for a set with this much content.
    EXPECT_TRUE(D::diff(*shot, *shot).empty());
}

TEST(StructureDiff, ReportsCountsThenLanesWordedAndOrderedAsTheyStand)
{
    // Builds a lane without a first start. Designated initialisers have to follow the order in
    // which LaneSummary declares its members.
    const auto lane = [](const char* name, int64_t clips, std::optional<double> end, bool order = false, bool overlap = false) {
        D::LaneSummary summary{.name = name, .kind = "AudioTrack", .clipCount = clips, .firstStart = {}, .lastEnd = end,
                               .outOfOrder = order, .overlapping = overlap};
        return summary;
    };
    struct Case {
        const char* label;
        D::Snapshot before;
        D::Snapshot after;
        std::vector<D::Difference> expected;
    };
    // The common base has 3 clips in total, 2 in Bass and 1 in Keys. Each variant below copies it,
    // so a reported difference can come only from the line that was changed.
    D::Snapshot base;
    base.lanes = {lane("Bass", 2, 8.0), lane("Keys", 1, 4.0)};
    base.locatorTimes = {0, 16};
    base.tempoTimes = {8};
    base.sceneCount = 2;
    base.trackCount = 4;

    D::Snapshot moved = base;  // kinds, first starts and where points lie are not compared
    moved.lanes[0].kind = "MidiTrack";
    moved.lanes[0].firstStart = 3.0;
    moved.locatorTimes = {4, 20};
    moved.tempoTimes = {12};

    D::Snapshot scenes = base;
    scenes.sceneCount = 3;

    // Lanes are matched by name, so a rename reads as one lane removed and one added. The counts
    // stay equal and add no lines.
    D::Snapshot renamed = base;
    renamed.lanes = {lane("Bass 2", 2, 8.0), lane("Keys", 1, 4.0)};

    D::Snapshot swapped = base;
    swapped.lanes[0].outOfOrder = swapped.lanes[0].overlapping = true;

    D::Snapshot emptied = base;
    emptied.lanes[0] = lane("Bass", 0, std::nullopt);

    // This lane has no end at all, while its counterpart below ends at -1.0. A missing end is
    // compared as -1, so only the clip counts differ.
    D::Snapshot endsAtMinusOne = base;
    endsAtMinusOne.lanes[0] = lane("Bass", 0, std::nullopt);
    D::Snapshot minusOneClips = base;
    minusOneClips.lanes[0] = lane("Bass", 3, -1.0);

    // Both flags are set here, and stillBad clears only the order flag. Neither a flag that stays
    // nor one that goes away is reported.
    D::Snapshot alreadyBad = swapped;
    D::Snapshot stillBad = swapped;
    stillBad.lanes[0].outOfOrder = false;

    // With two lanes called Bass, only the first is compared. The second gains 2 clips and a later
    // end, which shows solely in the total, going from 8 to 10.
    D::Snapshot twoBass = base;
    twoBass.lanes = {lane("Bass", 2, 8.0), lane("Bass", 5, 9.0), lane("Keys", 1, 4.0)};
    D::Snapshot twoBassChanged = twoBass;
    twoBassChanged.lanes[1].clipCount = 7;
    twoBassChanged.lanes[1].lastEnd = 11.0;

    // Alto is new and sorts first, which moves Bass and Keys back by one. They must still be
    // paired by name and not by position.
    D::Snapshot reordered = base;
    reordered.lanes = {lane("Alto", 1, 2.0), lane("Bass", 2, 8.5), lane("Keys", 1, 4.0)};
    reordered.trackCount = 5;

    // Counts come before lanes, and lanes follow by name. An emptied lane yields three lines: the
    // total falls from 3 to 1, its clips from 2 to 0, and its last end from 8.0 to the -1.0 that
    // stands for none. The texts are compared exactly, so a change to the wording must be made
    // here too.
    const std::vector<Case> cases = {
        {"equal", base, base, {}},
        {"only kinds, starts and point places", base, moved, {}},
        {"scenes", base, scenes, {{"scene count", "2", "3"}}},
        {"renamed", base, renamed,
         {{"lane \"Bass\"", "present", "REMOVED"}, {"lane \"Bass 2\"", "absent", "added"}}},
        {"swapped clips", base, swapped,
         {{"lane \"Bass\" ORDER", "ascending", "OUT OF ORDER \u2014 Live will silently drop clips"},
          {"lane \"Bass\" OVERLAP", "clean", "clips overlap \u2014 Live rejects or truncates"}}},
        {"lost its clips", base, emptied,
         {{"total clips", "3", "1"}, {"lane \"Bass\" clips", "2", "0"}, {"lane \"Bass\" last end", "8.0", "-1.0"}}},
        {"an end of -1 equals no end", endsAtMinusOne, minusOneClips,
         {{"total clips", "1", "4"}, {"lane \"Bass\" clips", "0", "3"}}},
        {"already out of order", alreadyBad, swapped, {}},
        {"stops being out of order", alreadyBad, stillBad, {}},
        {"only the first of equal names", twoBass, twoBassChanged, {{"total clips", "8", "10"}}},
        {"lanes by name", base, reordered,
         {{"track count", "4", "5"}, {"total clips", "3", "4"}, {"lane \"Alto\"", "absent", "added"},
          {"lane \"Bass\" last end", "8.0", "8.5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Compares the whole list, so a surplus line or a changed order fails as much as a missing
        // one.
        EXPECT_EQ(D::diff(c.before, c.after), c.expected);
    }
}

}  // namespace selvy
