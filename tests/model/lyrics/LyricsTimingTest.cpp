// Timing a lyric lane by tapping along: the rows a lane opens as, the beat a tap stamps, every
// edit of marks and rows, and what is written back into the lane. The player's clock is a hand
// clock: each test says the time the tap is heard at. The song runs at 120 bpm (half a second a
// beat) unless a case says otherwise.
#include "lyrics/LyricsTiming.h"

#include "charts/LyricsChart.h"
#include "foundation/NumberFormat.h"
#include "racks/TextTrackClips.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

using Beats = std::vector<std::optional<double>>;
// An untimed entry in a Beats list: it holds the place of a lyric row that has no beat, so the
// entries after it still belong to the right rows.
constexpr std::optional<double> none = std::nullopt;

// The body is banners in braces with lyric lines under them. lineBeats pairs with the lyric lines
// by position, and stops holds the beats of the blank rows, which have no line in the body.
SongText laneOf(std::string body, Beats lineBeats = {}, std::vector<double> stops = {})
{
    SongText lane;
    lane.name = "Lyrics +LYRICS";
    lane.body = std::move(body);
    lane.lineBeats = std::move(lineBeats);
    lane.stops = std::move(stops);
    return lane;
}

// Sets no tempo points, so the one bpm holds for the whole song and beat 8 is heard at 4 seconds.
// Without a flow, the banners find no section to take a downbeat from.
LyricsTimingSong songAt120(std::vector<SectionStart> flow = {})
{
    LyricsTimingSong song;
    song.bpm = 120;
    song.sectionFlow = std::move(flow);
    return song;
}

/// Seconds of a beat at 120 bpm.
double at(double beat) { return beat / 2; }

// The shortest form keeps whole beats readable ("4") and still shows a tiny difference such as
// 7.9999995, which the opening cases depend on.
std::string markText(const std::optional<double>& mark) { return mark ? selvy::NumberFormat::shortestTrimmed(*mark) : "-"; }

/// A row as "block section text @mark", a blank row's text shown as "<blank>".
std::vector<std::string> rowTexts(const LyricsTiming& timing)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < timing.rows().size(); ++i) {
        const LyricsTiming::TimedLine& row = timing.rows()[i];
        // A row without a section leaves two spaces after the block number, as in "0  <blank> @3".
        out.push_back(std::to_string(row.block) + " " + row.section + " " + (row.isBlank ? "<blank>" : row.text) + " @" +
                      markText(timing.mark(static_cast<int>(i))));
    }
    return out;
}

/// Records every lane the timing writes.
struct LaneLog {
    // One copy per write, oldest first, so a test can count the writes as well as read the latest
    // lane.
    std::vector<SongText> written;
    // The returned function holds a pointer to this log, so the log has to outlive the timing and
    // stay where it is. The tests declare it before the timing, which is therefore destroyed
    // first.
    LyricsTiming::LaneWriter writer()
    {
        return [this](const SongText& lane) { written.push_back(lane); };
    }
    // Needs at least one write before it, since back() of an empty vector is undefined.
    const SongText& last() const { return written.back(); }
};

// ---- Opening a lane -----------------------------------------------------------------------------

struct OpenCase {
    std::string label;
    std::string body;
    Beats lineBeats;
    std::vector<double> stops;
    std::vector<std::string> rows;
    // The first row without a mark, or 0 when each row has one or the list is empty.
    int current;
};

// GoogleTest finds this by argument lookup and prints the label in a failure instead of the raw
// bytes of the struct. The other case types have one for the same reason.
void PrintTo(const OpenCase& value, std::ostream* out) { *out << value.label; }

class OpeningALane : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpeningALane, GivesItsRowsMarksAndCurrentRow)
{
    const OpenCase& c = GetParam();
    LaneLog log;
    // The timing is const, so what is checked below comes from the constructor alone, with no edit
    // in between.
    const LyricsTiming timing(laneOf(c.body, c.lineBeats, c.stops), songAt120(), log.writer());
    EXPECT_EQ(rowTexts(timing), c.rows);
    EXPECT_EQ(timing.current(), c.current);
    EXPECT_TRUE(log.written.empty()) << "opening a lane in the current form writes nothing";
}

// A stop goes after the row with the latest mark at or before it, after the first of them if marks
// are equal, and to the top if no mark is that early. The comparison has a small tolerance: with
// lines at 4 and 8, a stop at 7.9999995 lands after the line at 8. An empty banner uses up a block
// number but its lines take no beat, so with beats {1, 2} the 2 goes to z in block 2, not to y.
const OpenCase kOpenCases[] = {
    {"lines before the first banner give no rows", "intro words\n{Verse}\na\nb", {0, 4}, {}, {"0 Verse a @0", "0 Verse b @4"}, 0},
    {"a pickup marker is dropped from the text", "{Verse}\n[>] Hello\nworld", {0}, {}, {"0 Verse Hello @0", "0 Verse world @-"}, 1},
    {"an empty banner counts as a block but gives no rows", "{Intro}\nx\n{}\ny\n{Chorus}\nz", {1, 2}, {},
     {"0 Intro x @1", "2 Chorus z @2"}, 0},
    {"a stop before every mark leads with the first line's section", "{Verse}\na\nb", {4, 8}, {2},
     {"0 Verse <blank> @2", "0 Verse a @4", "0 Verse b @8"}, 0},
    {"a stop a hair before a line's beat follows that line", "{Verse}\na\nb", {4, 8}, {7.9999995},
     {"0 Verse a @4", "0 Verse b @8", "0 Verse <blank> @7.9999995"}, 0},
    {"a stop on a beat shared by two lines follows the first", "{Verse}\na\nb\nc", {4, 4, 8}, {4},
     {"0 Verse a @4", "0 Verse <blank> @4", "0 Verse b @4", "0 Verse c @8"}, 0},
    {"stops filed after one line keep their order", "{Verse}\na\nb", {0, 8}, {6, 2},
     {"0 Verse a @0", "0 Verse <blank> @2", "0 Verse <blank> @6", "0 Verse b @8"}, 0},
    {"untimed lines take no stops", "{Verse}\na\nb", {none, 4}, {2}, {"0 Verse <blank> @2", "0 Verse a @-", "0 Verse b @4"}, 1},
    {"short line beats leave the later rows unmarked", "{Verse}\na\nb\nc", {0, 1}, {}, {"0 Verse a @0", "0 Verse b @1", "0 Verse c @-"}, 2},
    {"windows line ends make no empty lines", "{Verse}\r\na\r\nb", {0, 1}, {}, {"0 Verse a @0", "0 Verse b @1"}, 0},
    {"a lane without lines has no rows", "{Verse}\n{Chorus}", {}, {}, {}, 0},
    {"stops without lines lead with no section", "{Verse}", {}, {3}, {"0  <blank> @3"}, 0},
};

// The last argument supplies the name of each case. GoogleTest wants these names unique within a
// suite and free of spaces, so labels in one table have to differ.
INSTANTIATE_TEST_SUITE_P(Cases, OpeningALane, ::testing::ValuesIn(kOpenCases), selvy::test::LabelName{});

TEST(LyricsTiming, AMissingLaneHasNoRowsAndIsNeverWritten)
{
    LaneLog log;
    LyricsTiming timing(std::nullopt, songAt120(), log.writer());
    EXPECT_TRUE(timing.rows().empty());
    EXPECT_EQ(timing.trackName(), "");
    // On a present lane with no rows, insertBlankAtPlayhead still adds a row and writes. It is the
    // missing lane, not the empty list, that makes these three calls do nothing.
    timing.markAndNext(at(4));
    timing.insertBlankAtPlayhead(at(4));
    timing.commit();
    EXPECT_TRUE(log.written.empty());
}

// ---- Empty lines of lanes stored in the old form ------------------------------------------------

struct BlankLinesCase {
    std::string label;
    // The lane as stored. The three fields after it are what it should hold once converted, and
    // equal the stored values where changed is false.
    SongText before;
    std::string body;
    Beats lineBeats;
    std::vector<double> stops;
    // Both the return value of normalizeBlankLines and whether opening the lane writes it.
    bool changed;
};

void PrintTo(const BlankLinesCase& value, std::ostream* out) { *out << value.label; }

class OldFormEmptyLines : public ::testing::TestWithParam<BlankLinesCase> {};

TEST_P(OldFormEmptyLines, BecomeStopsOnlyWhenTheyHoldBeats)
{
    const BlankLinesCase& c = GetParam();
    // normalizeBlankLines edits the lane in place, so it gets a copy and c.before stays as stored
    // for the second half of the test.
    SongText lane = c.before;
    EXPECT_EQ(LyricsTiming::normalizeBlankLines(lane), c.changed);
    EXPECT_EQ(lane.body, c.body);
    EXPECT_EQ(lane.lineBeats, c.lineBeats);
    EXPECT_EQ(lane.stops, c.stops);

    // Opening the lane writes it exactly when it was converted.
    LaneLog log;
    const LyricsTiming timing(c.before, songAt120(), log.writer());
    // Fatal on a mismatch, because last() below needs a written lane.
    ASSERT_EQ(log.written.size(), c.changed ? 1u : 0u);
    if (c.changed) {
        // Compares whole lanes, so the constructor must arrive at the same result as the direct
        // call, in the fields checked above and in the rest.
        EXPECT_EQ(log.last(), lane);
    }
}

// The number of beats tells the two forms apart. For a, an empty line and b, the beats {0, 4, 8}
// include one for the empty line, so it leaves the body and 4 becomes a stop. With {0, 8} there
// are beats for a and b only, and removing anything would be wrong. An untimed entry counts too:
// {0, none, 8} still loses its empty line, but gives no stop.
const BlankLinesCase kBlankLinesCases[] = {
    {"a timed empty line becomes a stop", laneOf("{Verse}\na\n\nb", {0, 4, 8}), "{Verse}\na\nb", {0, 8}, {4}, true},
    {"an untimed empty line leaves no stop", laneOf("{Verse}\na\n\nb", {0, none, 8}), "{Verse}\na\nb", {0, 8}, {}, true},
    {"old stops are kept and sorted with the found ones", laneOf("{Verse}\na\n\nb", {0, 4, 8}, {10}), "{Verse}\na\nb", {0, 8}, {4, 10}, true},
    {"lines under an empty banner take no beat", laneOf("{Verse}\na\n\n{}\nx\n{Chorus}\nb", {0, 4, 8}),
     "{Verse}\na\n{}\nx\n{Chorus}\nb", {0, 8}, {4}, true},
    {"lines before the first banner stay", laneOf("\nintro\n{Verse}\na\n\nb", {0, 4, 8}), "\nintro\n{Verse}\na\nb", {0, 8}, {4}, true},
    // Beats for the lyric lines only: an empty line typed after timing must not shift them.
    {"an empty line typed after timing leaves the lane alone", laneOf("{Verse}\na\n\nb", {0, 8}), "{Verse}\na\n\nb", {0, 8}, {}, false},
    {"a body ending in a line feed keeps its beats", laneOf("{Verse}\na\nb\n", {0, 8}), "{Verse}\na\nb\n", {0, 8}, {}, false},
    {"an untimed lane keeps its empty lines", laneOf("{Verse}\na\n\nb"), "{Verse}\na\n\nb", {}, {}, false},
    {"a lane without empty lines is left alone", laneOf("{Verse}\na\nb", {0, 8}), "{Verse}\na\nb", {0, 8}, {}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, OldFormEmptyLines, ::testing::ValuesIn(kBlankLinesCases), selvy::test::LabelName{});

TEST(LyricsTiming, AnOldFormLaneOpensWithItsEmptyLineAsABlankRow)
{
    // No writer is passed here. The conversion still shows in the rows, with the beat of the empty
    // line now on a blank row between a and b.
    const LyricsTiming timing(laneOf("{Verse}\na\n\nb", {0, 4, 8}), songAt120());
    EXPECT_EQ(rowTexts(timing), (std::vector<std::string>{"0 Verse a @0", "0 Verse <blank> @4", "0 Verse b @8"}));
}

// ---- The stamped beat ---------------------------------------------------------------------------

struct TapCase {
    std::string label;
    // Taken off the heard time before it is turned into a beat: at 120 bpm, 250 ms is half a beat,
    // so a tap heard at beat 4 stamps 3.5.
    int offsetMs;
    double audibleTime;
    double beat;
};

void PrintTo(const TapCase& value, std::ostream* out) { *out << value.label; }

class TheStampedBeat : public ::testing::TestWithParam<TapCase> {};

TEST_P(TheStampedBeat, IsTheNearestQuarterBeatOfTheTapLessTheOffset)
{
    const TapCase& c = GetParam();
    // 120 bpm, then 60 bpm from beat 16 (8 seconds in).
    LyricsTimingSong song = songAt120();
    // Each point is a beat and the bpm from there on. Sixteen beats at half a second put the
    // change at 8 seconds, and from then on a beat lasts a full second.
    song.tempoPoints = {{0, 120}, {16, 60}};
    LyricsTiming timing(laneOf("{Verse}\na"), song);
    timing.setTapOffsetMs(c.offsetMs);
    EXPECT_DOUBLE_EQ(timing.markBeat(c.audibleTime), c.beat);
}

// Beat 10.125 lies exactly between 10 and 10.25 and goes up; it and its time of 5.0625 seconds are
// exact in binary, so rounding errors cannot tip the case. After the tempo change, 9.25 seconds is
// 1.25 seconds past beat 16 and gives 17.25, where 120 bpm throughout would give 18.5. NaN has its
// own case because a test for "less than zero" is false for it.
const TapCase kTapCases[] = {
    {"an eighth past ten rounds up", 0, at(10.125), 10.25},
    {"just short of an eighth past ten rounds down", 0, at(10.124), 10},
    {"an offset past the tap's time stamps zero", 250, 0.1, 0},
    {"a positive offset stamps earlier", 250, at(4), 3.5},
    {"a negative offset stamps later", -250, at(4), 4.5},
    {"after a tempo change", 0, 9.25, 17.25},
    {"a time before the start stamps zero", 0, -1, 0},
    {"a time that is no number stamps zero", 0, std::nan(""), 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, TheStampedBeat, ::testing::ValuesIn(kTapCases), selvy::test::LabelName{});

TEST(LyricsTiming, TheTapOffsetStaysWithinThreeHundredMilliseconds)
{
    LyricsTiming timing(laneOf("{Verse}\na"), songAt120());
    // A value out of range is moved to the nearest limit rather than ignored, on both sides of
    // zero.
    timing.setTapOffsetMs(310);
    EXPECT_EQ(timing.tapOffsetMs(), 300);
    timing.setTapOffsetMs(-310);
    EXPECT_EQ(timing.tapOffsetMs(), -300);
}

// ---- Mark & next and Blank ----------------------------------------------------------------------

TEST(LyricsTiming, MarkAndNextStampsEachRowInTurnAndStopsPastTheLast)
{
    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}\na\nb"), songAt120(), log.writer());
    // Beat 4.1 is stamped as 4. The write that follows already has an entry for b, still untimed,
    // so the list matches the rows from the first press on.
    timing.markAndNext(at(4.1));
    EXPECT_EQ(timing.current(), 1);
    ASSERT_EQ(log.written.size(), 1u);
    EXPECT_EQ(log.last().lineBeats, (Beats{4, none}));
    timing.markAndNext(at(8));
    EXPECT_EQ(timing.current(), 2);
    EXPECT_EQ(log.last().lineBeats, (Beats{4, 8}));

    // The current index now equals the number of rows, which means that no row is left to mark.
    // The press therefore has to leave the index, the marks and the lane as they are.
    timing.markAndNext(at(12));
    EXPECT_EQ(timing.current(), 2);
    EXPECT_EQ(log.written.size(), 2u) << "a press past the last row changes nothing";
    EXPECT_EQ(timing.marks(), (Beats{4, 8}));
}

TEST(LyricsTiming, BlankWithNoEarlierMarkGoesToTheTopWithTheFirstRowsSection)
{
    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}\na\n{Chorus}\nb", {4, 8}), songAt120(), log.writer());
    // Beat 2 comes before the first mark at 4, so there is no row to follow. The blank row goes in
    // at index 0 and current moves from 0 to 1, which keeps line a current.
    timing.insertBlankAtPlayhead(at(2));
    EXPECT_EQ(rowTexts(timing), (std::vector<std::string>{"0 Verse <blank> @2", "0 Verse a @4", "1 Chorus b @8"}));
    EXPECT_EQ(timing.current(), 1);
    EXPECT_EQ(log.last().stops, (std::vector<double>{2}));
    EXPECT_EQ(log.last().lineBeats, (Beats{4, 8}));
}

TEST(LyricsTiming, BlankFollowsTheRowShownAtTheTapAndTakesItsSection)
{
    LyricsTiming timing(laneOf("{Verse}\na\n{Chorus}\nb\nc", {4, 8, none}), songAt120());
    // At beat 9 the latest mark is b's 8, so the blank row lands between b and c. The current
    // index goes from 2 to 3 with c, which is still the next line to mark.
    timing.insertBlankAtPlayhead(at(9));
    EXPECT_EQ(rowTexts(timing), (std::vector<std::string>{"0 Verse a @4", "1 Chorus b @8", "1 Chorus <blank> @9", "1 Chorus c @-"}));
    EXPECT_EQ(timing.current(), 3);
}

TEST(LyricsTiming, BlankIntoAnEmptyListMakesTheOnlyRow)
{
    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}"), songAt120(), log.writer());
    // With no row to copy from, the new row gets block 0 and an empty section. Current ends at 1,
    // one past the only row.
    timing.insertBlankAtPlayhead(at(3));
    EXPECT_EQ(rowTexts(timing), (std::vector<std::string>{"0  <blank> @3"}));
    EXPECT_EQ(timing.current(), 1);
    EXPECT_EQ(log.last().stops, (std::vector<double>{3}));
}

// ---- Row clicks and the row menu ----------------------------------------------------------------

TEST(LyricsTiming, ClickingARowMakesItCurrentAndSeeksOnlyWhenItIsMarked)
{
    LyricsTiming timing(laneOf("{Verse}\na\nb", {6, none}), songAt120());
    // The result is the time to seek to, in seconds. Nothing comes back for an unmarked row, yet
    // the row still becomes current.
    EXPECT_EQ(timing.selectRow(1), std::nullopt);
    EXPECT_EQ(timing.current(), 1);
    // Beat 6 at half a second a beat is 3 seconds.
    EXPECT_EQ(timing.selectRow(0), std::optional<double>(3));
    EXPECT_EQ(timing.current(), 0);
    // The mark cell seeks to the mark it shows, which a drag may have moved.
    EXPECT_EQ(timing.jumpToMark(1, 10.0), std::optional<double>(5));
    EXPECT_EQ(timing.current(), 1);
    EXPECT_EQ(timing.selectRow(2), std::nullopt);
    EXPECT_EQ(timing.current(), 1) << "a row outside the list changes nothing";
}

TEST(LyricsTiming, SetToPlayheadAndClearTimingWriteAtOnceAndKeepTheCurrentRow)
{
    LaneLog log;
    // Opens as a without a mark, b at 8 and the blank row at 10, so a is current and the blank row
    // has index 2.
    LyricsTiming timing(laneOf("{Verse}\na\nb", {none, 8}, {10}), songAt120(), log.writer());
    ASSERT_EQ(timing.current(), 0);
    // Beat 2.9 rounds to 3. Unlike markAndNext, this leaves the current row where it is.
    timing.setToPlayhead(0, at(2.9));
    EXPECT_EQ(log.last().lineBeats, (Beats{3, 8}));
    timing.clearTiming(2);  // the blank row at 10
    // A blank row without a mark adds no stop to the written lane, so only the open list still
    // knows the row.
    EXPECT_EQ(log.last().stops, std::vector<double>{});
    EXPECT_EQ(timing.rows().size(), 3u) << "a blank row whose mark is cleared stays while the sheet is open";
    EXPECT_EQ(timing.current(), 0);
}

struct RetimeCase {
    std::string label;
    Beats lineBeats;
    int row;
    // The playhead in seconds, which matters only for a row that has no mark.
    double position;
    double seekTo;
};

void PrintTo(const RetimeCase& value, std::ostream* out) { *out << value.label; }

class RetimeFromHere : public ::testing::TestWithParam<RetimeCase> {};

TEST_P(RetimeFromHere, PlaysFromFourBeatsBeforeTheRowAndKeepsEveryMark)
{
    const RetimeCase& c = GetParam();
    LyricsTiming timing(laneOf("{Verse}\na\nb\nc", c.lineBeats), songAt120());
    // A copy taken beforehand, to show that retiming moves the playhead and the current row but
    // leaves the marks for later taps to replace.
    const Beats before = timing.marks();
    EXPECT_EQ(timing.retimeFromHere(c.row, c.position), std::optional<double>(c.seekTo));
    EXPECT_EQ(timing.current(), c.row);
    EXPECT_EQ(timing.marks(), before);
}

// The start is the row's beat less four, held at zero: beat 2 would give -2 and plays from 0, beat
// 10 gives beat 6, or 3 seconds. The playhead at beat 30 plays no part in these two. The unmarked
// row uses the playhead instead, so beat 14 gives beat 10.
const RetimeCase kRetimeCases[] = {
    {"a row at beat two plays from the start", {2, 6, 10}, 0, at(30), 0},
    {"a row at beat ten plays from beat six", {2, 6, 10}, 2, at(30), at(6)},
    {"an unmarked row starts four beats before the playhead", {2, none, none}, 1, at(14), at(10)},
};

INSTANTIATE_TEST_SUITE_P(Cases, RetimeFromHere, ::testing::ValuesIn(kRetimeCases), selvy::test::LabelName{});

struct RemoveBlankCase {
    std::string label;
    SongText lane;
    int marksFirst;  ///< presses of "Mark & next" before the removal
    int selected;    ///< the row clicked before the removal; −1 for none
    int row;
    std::vector<std::string> rows;
    int current;
};

void PrintTo(const RemoveBlankCase& value, std::ostream* out) { *out << value.label; }

class RemoveBlank : public ::testing::TestWithParam<RemoveBlankCase> {};

TEST_P(RemoveBlank, RemovesOnlyBlankRowsAndKeepsTheCurrentLine)
{
    const RemoveBlankCase& c = GetParam();
    LaneLog log;
    LyricsTiming timing(c.lane, songAt120(), log.writer());
    // Presses land on beats 20, 21 and so on, far from the marks in the lanes, so a row that was
    // pressed is easy to tell in the expected list.
    for (int i = 0; i < c.marksFirst; ++i) timing.markAndNext(at(20 + i));
    if (c.selected >= 0) timing.selectRow(c.selected);
    // Counted after the presses, which write as well, so that the check at the end sees the
    // removal alone.
    const size_t writes = log.written.size();
    timing.removeBlank(c.row);
    EXPECT_EQ(rowTexts(timing), c.rows);
    EXPECT_EQ(timing.current(), c.current);
    // Stops plus line beats equals the number of rows at opening only because each lane in the
    // table has one beat entry per lyric line. A new case with a shorter lineBeats would break
    // this sum.
    const bool removed = timing.rows().size() < c.lane.stops.size() + c.lane.lineBeats.size();
    EXPECT_EQ(log.written.size(), writes + (removed ? 1u : 0u));
}

// In the first case c is current at index 3, and removing row 1 above it moves the index to 2. In
// the third, three presses mark a, b and the blank row at 20, 21 and 22 and leave current at 3,
// past the end. Once the blank row is gone, current is 1, the last row left.
const RemoveBlankCase kRemoveBlankCases[] = {
    {"a blank above the current row keeps the same line current", laneOf("{Verse}\na\nb\nc", {0, 2, none}, {1}), 0, 3, 1,
     {"0 Verse a @0", "0 Verse b @2", "0 Verse c @-"}, 2},
    {"the only row leaves an empty list", laneOf("{Verse}", {}, {3}), 0, -1, 0, {}, 0},
    {"past the last row the last row becomes current", laneOf("{Verse}\na\nb", {0, 4}, {6}), 3, -1, 2,
     {"0 Verse a @20", "0 Verse b @21"}, 1},
    {"a lyric row is not removed", laneOf("{Verse}\na\nb", {0, 4}, {6}), 0, 1, 0,
     {"0 Verse a @0", "0 Verse b @4", "0 Verse <blank> @6"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, RemoveBlank, ::testing::ValuesIn(kRemoveBlankCases), selvy::test::LabelName{});

// ---- Nudging a mark by dragging -----------------------------------------------------------------

struct NudgeCase {
    std::string label;
    // Points moved since the drag began, not since the previous call; positive is to the right and
    // later.
    double translation;
    double mark;
};

void PrintTo(const NudgeCase& value, std::ostream* out) { *out << value.label; }

class NudgingAMark : public ::testing::TestWithParam<NudgeCase> {};

TEST_P(NudgingAMark, MovesItTwentyFourPointsABeatOnQuarterBeats)
{
    const NudgeCase& c = GetParam();
    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}\na", {8}), songAt120(), log.writer());
    // The first call of a drag fixes its base, here beat 8. For 24 points this call shows 8.5, and
    // the next one still counts from 8 and gives 9. Taking the shown mark as a new base would give
    // 9.5.
    timing.nudgeChanged(0, 8.0, c.translation / 2, 0);
    // The drag's base stays the mark it started from, whatever the cell shows meanwhile.
    timing.nudgeChanged(0, timing.mark(0), c.translation, 0);
    EXPECT_EQ(timing.mark(0), std::optional<double>(c.mark));
    EXPECT_TRUE(log.written.empty()) << "nothing is written during the drag";
    // The end of the drag makes the single write and drops the base, so that the next drag of this
    // row starts from the mark it then has.
    timing.nudgeEnded(0);
    ASSERT_EQ(log.written.size(), 1u);
    EXPECT_EQ(log.last().lineBeats, (Beats{c.mark}));
    EXPECT_EQ(timing.dragBase(0), std::nullopt);
}

// Points are divided by 24 and the result is rounded to a quarter beat: 5 points is about 0.21 of
// a beat and gives 0.25, while 2 points is about 0.08 and gives none. A mark cannot go below beat
// 0.
const NudgeCase kNudgeCases[] = {
    {"twenty four points right is a beat later", 24, 9},
    {"six points is a quarter beat", 6, 8.25},
    {"five points rounds up to a quarter beat", 5, 8.25},
    {"two points rounds back to the mark", 2, 8},
    {"twenty four points left is a beat earlier", -24, 7},
    {"far left stops at the start", -10000, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, NudgingAMark, ::testing::ValuesIn(kNudgeCases), selvy::test::LabelName{});

TEST(LyricsTiming, NudgingAnUnmarkedRowStartsFromThePlayheadWithoutTheTapOffset)
{
    LyricsTiming timing(laneOf("{Verse}\na"), songAt120());
    // 300 ms is 0.6 of a beat here, so a base that took the offset into account would be 4.5
    // instead of 5.1.
    timing.setTapOffsetMs(300);
    timing.nudgeChanged(0, std::nullopt, 24, at(5.1));
    ASSERT_TRUE(timing.dragBase(0));
    EXPECT_NEAR(*timing.dragBase(0), 5.1, 1e-9);
    // The base itself is not rounded, only the sum: 5.1 plus one beat is 6.1, which becomes 6.
    EXPECT_EQ(timing.mark(0), std::optional<double>(6));
}

// ---- Blocks, downbeats, pickups and copying between sections ------------------------------------

/// Verse, Chorus, Verse, Chorus with one line each except the choruses' 3 and 5.
const char* const kTwoChoruses = "{Verse}\nv1\n{Chorus}\nc1\nc2\nc3\n{Verse}\nv2\n{Chorus}\nd1\nd2\nd3\nd4\nd5";

// The names differ from the banners on purpose: a number after a space and the case of letters do
// not prevent a match, so "Verse 2" serves {Verse} and "chorus" serves {Chorus}.
std::vector<SectionStart> twoChorusFlow() { return {{0, "Verse 1"}, {16, "Chorus"}, {32, "Verse 2"}, {48, "chorus"}}; }

TEST(LyricsTiming, BlocksTakeTheDownbeatsOfTheFlowsSectionsInTurn)
{
    const LyricsTiming timing(laneOf(kTwoChoruses), songAt120(twoChorusFlow()));
    // Each block gives its first row, its number of rows, its banner, its downbeat and which
    // occurrence of that banner it is.
    const std::vector<LyricsTiming::Block> expected{
        {0, 1, "Verse", 0, 1}, {1, 3, "Chorus", 16, 1}, {4, 1, "Verse", 32, 2}, {5, 5, "Chorus", 48, 2}};
    EXPECT_EQ(timing.blocks(), expected);
    // Row 7 lies inside the last block, rows 5 to 9, and gets that block's downbeat. Row 10 is
    // past the end.
    EXPECT_EQ(timing.blockDownbeat(7), std::optional<double>(48));
    EXPECT_EQ(timing.blockDownbeat(10), std::nullopt);
}

TEST(LyricsTiming, ABlockMissingFromTheFlowUsesItUpForTheBlocksAfterIt)
{
    const LyricsTiming timing(laneOf("{Verse}\na\n{Tag}\nb\n{Chorus}\nc\n{Verse1}\nd"),
                              songAt120({{4, "Verse"}, {20, "Chorus"}, {36, "Verse1"}}));
    std::vector<double> downbeats;
    for (const LyricsTiming::Block& block : timing.blocks()) downbeats.push_back(block.downbeat);
    // The search for a section moves forward only. Tag runs through the rest of the flow without a
    // match, so Chorus finds nothing left, although the flow has one at 20. A block without a
    // match has downbeat 0.
    EXPECT_EQ(downbeats, (std::vector<double>{4, 0, 0, 0}));
    const LyricsTiming noMatch(laneOf("{Verse1}\na"), songAt120({{8, "Verse"}}));
    EXPECT_EQ(noMatch.blocks().front().downbeat, 0) << "Verse1 is not a Verse";
}

TEST(LyricsTiming, CopyingAChorusMovesItsMarksByTheDownbeatsOntoTheOtherChorus)
{
    LaneLog log;
    LyricsTiming copied(laneOf(kTwoChoruses, {0, 16, none, 18.1, 34, none, 50, none, none, 60}), songAt120(twoChorusFlow()), log.writer());

    // Blocks are named by their first row. Both verses and the first chorus hold a mark, and the
    // chorus at row 5 is left out as the target.
    const std::vector<LyricsTiming::Block> sources = copied.copySources(5);
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[1].start, 1);

    // The downbeats 16 and 48 are 32 beats apart, so 16 becomes 48. The mark at 18.1 would move to
    // 50.1 and is stored as 50, on a quarter beat.
    copied.copyTiming(1, 5);
    // The first chorus's unmarked row leaves its target alone; rows past the source's count keep theirs.
    EXPECT_EQ(log.last().lineBeats, (Beats{0, 16, none, 18.1, 34, 48, 50, 50, none, 60}));
    // Row 3 is the last line of the first chorus, not its start.
    copied.copyTiming(1, 3);
    EXPECT_EQ(log.written.size(), 1u) << "a start that begins no block copies nothing";
}

TEST(LyricsTiming, CopySourcesAreTheOtherBlocksHoldingAMark)
{
    LyricsTiming timing(laneOf(kTwoChoruses), songAt120(twoChorusFlow()));
    EXPECT_TRUE(timing.copySources(1).empty());
    timing.markLine(1, 16, false);
    EXPECT_TRUE(timing.copySources(1).empty()) << "a block is no source for itself";
    ASSERT_EQ(timing.copySources(5).size(), 1u);
    EXPECT_EQ(timing.copySources(5).front().name, "Chorus");
}

TEST(LyricsTiming, ARowMarkedBeforeItsBlocksDownbeatIsAPickup)
{
    // Rows 1 to 3 are the first chorus with its downbeat at 16, so the mark at 15.75 comes before
    // it. A mark on the downbeat itself does not count, which also covers row 0 at beat 0.
    LyricsTiming timing(laneOf(kTwoChoruses, {0, 16, 15.75}), songAt120(twoChorusFlow()));
    EXPECT_FALSE(timing.isPickup(1)) << "on the downbeat";
    EXPECT_TRUE(timing.isPickup(2)) << "a quarter beat early";
    EXPECT_FALSE(timing.isPickup(3)) << "unmarked";
    EXPECT_FALSE(timing.isPickup(0)) << "on the song's start";
}

// ---- The row under the playhead -----------------------------------------------------------------

TEST(LyricsTiming, TheRowUnderAPlayheadIsTheLatestMarkNotAfterIt)
{
    // The stop at 10 follows b, the first of the two rows at 8, so the rows are a, b, blank, c and
    // d. Row order is therefore not time order here: d at 8 stands below the blank at 10.
    const LyricsTiming timing(laneOf("{Verse}\na\nb\nc\nd", {4, 8, none, 8}, {10}), songAt120());
    EXPECT_EQ(timing.lineAt(at(3.9)), -1);
    EXPECT_EQ(timing.lineAt(at(4)), 0);
    EXPECT_EQ(timing.lineAt(at(9)), 1) << "the earliest of equal marks";
    // The time falls a hair short of beat 10, and the row still counts as reached. The next check
    // shows the same tolerance with lastMarkedRow, which takes a beat instead of seconds.
    EXPECT_EQ(timing.lineAt(at(10) - 0.0000001), 2) << "the blank row at 10";
    EXPECT_EQ(timing.lastMarkedRow(7.9999995), std::optional<int>(1));
}

// ---- Write-back ---------------------------------------------------------------------------------

TEST(LyricsTiming, CommitWritesOneBeatPerLyricRowAndSortedStopsAndLeavesTheBody)
{
    LaneLog log;
    // Five beats for three lyric rows: 12 and 16 belong to no row.
    SongText lane = laneOf("{Verse}\n[>] a\nb\n{Chorus}\nc", {0, 4, 8, 12, 16}, {2});
    lane.strip = true;
    LyricsTiming timing(lane, songAt120(), log.writer());
    ASSERT_EQ(rowTexts(timing), (std::vector<std::string>{"0 Verse a @0", "0 Verse <blank> @2", "0 Verse b @4", "1 Chorus c @8"}));
    timing.markLine(2, std::nullopt, false);
    timing.markLine(1, 9, false);
    // This write holds the whole lane, so it also shows the two marks changed just before it.
    timing.insertBlankAtPlayhead(at(1));
    // A reference into the log. Another write could move the vector's contents and leave it
    // dangling, so the edits have to come before this line.
    const SongText& written = log.last();
    EXPECT_EQ(written.lineBeats, (Beats{0, none, 8})) << "entries past the rows are dropped";
    EXPECT_EQ(written.stops, (std::vector<double>{1, 9}));
    EXPECT_EQ(written.body, lane.body);
    EXPECT_EQ(written.name, lane.name);
    EXPECT_EQ(written.strip, lane.strip);
    EXPECT_EQ(written.id, lane.id);
}

TEST(LyricsTiming, CommitExtendsShortLineBeatsWithUntimedEntriesAndKeepsDuplicateStops)
{
    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}\na\nb\nc", {2}, {3, 3}), songAt120(), log.writer());
    // Writes without any edit before it. The one stored beat is filled up to three entries, one
    // per lyric row.
    timing.commit();
    EXPECT_EQ(log.last().lineBeats, (Beats{2, none, none}));
    EXPECT_EQ(log.last().stops, (std::vector<double>{3, 3}));
}

TEST(LyricsTiming, ALaneTimedByTappingBuildsItsClipsAtTheMarksAndAStopEndsTheLineBeforeIt)
{
    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}\na\nb\n{Chorus}\nc"), songAt120({{2, "Verse"}, {10, "Chorus"}}), log.writer());
    timing.markAndNext(at(4));
    timing.markAndNext(at(6.1));
    // Beat 7.9 becomes 8 and the blank row goes in after b. Line c stays current, so the next
    // press marks c and not the new row.
    timing.insertBlankAtPlayhead(at(7.9));
    // Half a beat before the Chorus downbeat at 10: the clip has to start at the mark, not at the
    // section.
    timing.markAndNext(at(9.5));
    const SongText& lane = log.last();
    ASSERT_EQ(lane.lineBeats, (Beats{4, 6, 9.5}));
    ASSERT_EQ(lane.stops, (std::vector<double>{8}));

    // The song build lays the lane's clips out from exactly what was written back.
    const std::vector<selvy::racks::TextTrackClip> clips = selvy::racks::textTrackClips(
        selvy::LyricsChart::split(lane.body), {{selvy::music::BeatPosition::fromBeats(2), "Verse"}, {selvy::music::BeatPosition::fromBeats(10), "Chorus"}}, false, lane.lineBeats, lane.stops, 32);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].start, 4);
    EXPECT_EQ(clips[0].length, 2);
    EXPECT_EQ(clips[1].start, 6);
    EXPECT_EQ(clips[1].length, 2) << "the stop at beat 8 clears the display";
    EXPECT_EQ(clips[2].start, 9.5);
}

// ---- Clear all and copying another lane ---------------------------------------------------------

TEST(LyricsTiming, ClearAllIsOfferedOnlyWithSomethingToClearAndAsksFirst)
{
    LyricsTiming untimed(laneOf("{Verse}\na\nb"), songAt120());
    EXPECT_FALSE(untimed.canClearAll());
    EXPECT_EQ(untimed.clearAllQuestion(), std::nullopt);

    LyricsTiming blankOnly(laneOf("{Verse}\na\nb", {}, {2}), songAt120());
    EXPECT_TRUE(blankOnly.canClearAll()) << "a blank row is something to clear";

    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}\na\nb", {0, 4}, {2, 6}), songAt120(), log.writer());
    EXPECT_EQ(timing.clearAllQuestion(), std::optional<std::string>("Clear the timing of 2 lines and remove 2 blanks? This can\u2019t be undone."));
    EXPECT_TRUE(log.written.empty()) << "asking changes nothing";
    timing.clearAll();
    // Unlike clearTiming, which leaves a blank row in the list without a mark, this takes the
    // blank rows out altogether.
    EXPECT_EQ(rowTexts(timing), (std::vector<std::string>{"0 Verse a @-", "0 Verse b @-"}));
    EXPECT_EQ(log.last().lineBeats, (Beats{none, none}));
    EXPECT_EQ(log.last().stops, std::vector<double>{});
}

TEST(LyricsTiming, CopyingAnotherLanesBeatsFillsTheLyricRowsInOrderPastTheBlanks)
{
    LaneLog log;
    LyricsTiming timing(laneOf("{Verse}\na\nb\nc\nd\ne", {1, 2, 3, 4, 5}, {2.5}), songAt120(), log.writer());
    ASSERT_TRUE(timing.rows()[2].isBlank);
    // Entries are matched to lyric rows only, so 30 goes to c and the blank row between b and c
    // keeps 2.5. An untimed entry clears its row, as with b, whereas copyTiming between blocks
    // leaves such a row alone. Rows past the end of the list keep their marks.
    timing.copyTimingFromLane({10, none, 30});
    EXPECT_EQ(timing.marks(), (Beats{10, std::nullopt, 2.5, 30, 4, 5}));
    EXPECT_EQ(log.last().lineBeats, (Beats{10, none, 30, 4, 5}));
    EXPECT_EQ(log.last().stops, (std::vector<double>{2.5}));
}

TEST(LyricsTiming, LanesToCopyFromHoldABeatAndAreNotTheTimedLane)
{
    std::vector<SongText> lanes{laneOf("{V}\na", {1}), laneOf("{V}\na"), laneOf("{V}\na", {none}), laneOf("{V}\na", {none, 3})};
    EXPECT_EQ(timingCopySources(lanes, 0), (std::vector<int>{3}));
    EXPECT_EQ(timingCopySources(lanes, 1), (std::vector<int>{0, 3}));
    // An index outside the list excludes no lane. Lane 2 is missing from each result because its
    // only entry is untimed.
    EXPECT_EQ(timingCopySources(lanes, 9), (std::vector<int>{0, 3}));
}

// ---- The song: click stop and readout -----------------------------------------------------------

TEST(LyricsTimingSong, TheClickStopsHalfABeatIntoTheEnding)
{
    LyricsTimingSong song = songAt120({{0, "Intro"}, {64, "Chorus"}, {128, "Ending"}});
    // The ending starts at beat 128, and 128.5 beats at half a second make 64.25 seconds. The
    // argument is the time the click runs to when no ending cuts it short.
    EXPECT_DOUBLE_EQ(song.clickStopSeconds(200), 64.25);
    song.sectionFlow.pop_back();
    EXPECT_DOUBLE_EQ(song.clickStopSeconds(200), 200) << "without an ending the click runs to the end";
    const preview::ClickLane::Params params = song.clickParams(4, {});
    ASSERT_EQ(params.bars.size(), 2u) << "two bars of 4/4 at 120 bpm, no count-in";
    EXPECT_DOUBLE_EQ(params.bars[0].sec, 0);
    EXPECT_DOUBLE_EQ(params.bars[1].sec, 2);
}

struct ReadoutCase {
    std::string label;
    double seconds;
    std::string text;
};

void PrintTo(const ReadoutCase& value, std::ostream* out) { *out << value.label; }

class TheReadout : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(TheReadout, ShowsTheClockToTheNearestSecondAndTheBar)
{
    EXPECT_EQ(songAt120().readoutText(GetParam().seconds), GetParam().text);
}

// Only the clock is rounded to a second. At 59.5 seconds it shows 1:00, while the bar comes from
// the exact time: beat 119 is the fourth beat of bar 30, where a full minute would be bar 31.
// Before the start the clock shows the seconds without a sign and the bar stays at 1.1.
const ReadoutCase kReadoutCases[] = {
    {"half a second before a minute", 59.5, "1:00 \u00b7 bar 30.4"},
    {"past a minute", 65.2, "1:05 \u00b7 bar 33.3.4"},
    {"before the start", -3.2, "0:03 \u00b7 bar 1.1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TheReadout, ::testing::ValuesIn(kReadoutCases), selvy::test::LabelName{});

TEST(LyricsTimingSong, BarLabelsFollowTheSongsMeterChanges)
{
    LyricsTimingSong manual = songAt120();
    manual.meterChanges = {{8, 6, 8}, {0, 3, 4}};  // a change of one's own at beat 0 gives way to the base meter
    EXPECT_EQ(manual.barLabel(6), "2.3");
    EXPECT_EQ(manual.barLabel(8), "3.1");
    // In 6/8 the label counts eighths, each half a beat long, so 1.5 beats after the change at 8
    // is the fourth eighth of bar 3.
    EXPECT_EQ(manual.barLabel(9.5), "3.4");
    LyricsTimingSong download = manual;
    download.metersFromSet = true;  // the set's own list is complete, its beat 0 included
    // With the 3/4 entry at beat 0 in force, six beats fill two bars, so beat 6 opens bar 3
    // instead of falling inside bar 2.
    EXPECT_EQ(download.barLabel(6), "3.1");
}

}  // namespace
}  // namespace kestrova
