// The arrangement draft the editor works on: edits that never throw, the bars, labels, seams
// and layout it shows, and loading it from a built song's card.
#include "arrange/ArrangementDraft.h"
#include "arrange/DraftLayout.h"

#include "arrange/ArrangeFixture.h"
#include "arrange/PlanPrinters.h"
#include "library/SongCardLocation.h"
#include "songcard/CardJSON.h"
#include "songcard/SongCardFile.h"
#include "support/BeatLiterals.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace selvy::arrange {

using music::operator""_beat;

namespace {

using liveset::ArrangedSection;

// Nothing here derives bars from beats, so callers keep them in step by hand. The bar number is
// one-based and `endBeat` is where the next section may start: in 4/4, beats 4 to 20 are bars 2 to
// 5.
songcard::MapSection draftMapSection(std::string name, double beat, double endBeat, int64_t bar, int64_t barCount)
{
    return {std::move(name), beat, endBeat, bar, barCount, -1};
}

/// A (bars 2–5), B (6–9), C (10–11) in 4/4, D (12–15) in 3/4 from beat 44, and E (16–23), 8 bars of 3/4.
ArrangementDraft fiveSectionDraft(std::vector<std::string> pads = {})
{
    // Passing no stored sections (`std::nullopt`) makes the draft list each map section once, in
    // map order, so positions and map indices agree until a test edits the list. The braces in B's
    // name matter to the label test.
    return ArrangementDraft({draftMapSection("A", 4, 20, 2, 4), draftMapSection("B {blue}", 20, 36, 6, 4), draftMapSection("C", 36, 44, 10, 2),
                             draftMapSection("D", 44, 56, 12, 4), draftMapSection("E", 56, 80, 16, 8)},
                            BarMap({{0_beat, TimeSignature{4, 4}}, {44_beat, TimeSignature{3, 4}}}), 80, std::nullopt, "Draft", std::move(pads), false);
}

// Click loops show up here as -1, because they have no section in the map.
std::vector<int64_t> mapIndices(const ArrangementDraft& draft)
{
    std::vector<int64_t> indices;
    for (const ArrangedSection& s : draft.sections()) indices.push_back(s.mapIndex);
    return indices;
}

}  // namespace

TEST(ArrangementDraft, StartsWithTheSongsOwnOrder)
{
    const ArrangementDraft draft = fiveSectionDraft();
    EXPECT_EQ(mapIndices(draft), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(draft.isIdentity());
    // 4 + 4 + 2 + 4 + 8 bars. The draft and the map agree because nothing is trimmed, repeated or
    // left out yet.
    EXPECT_EQ(draft.totalBars(), 22);
    EXPECT_EQ(draft.song().mapBars(), 22);
    EXPECT_TRUE(draft.unusedMapIndices().empty());
    EXPECT_EQ(draft.arrangement(), (songcard::NamedArrangement{"Draft", draft.sections(), "", false}));
    EXPECT_TRUE(ArrangementDraft({}, BarMap(), 0, std::nullopt, "", {}, false).isIdentity()) << "an empty map";
}

TEST(ArrangementDraft, InsertsRemovesAndDuplicatesWithinTheList)
{
    ArrangementDraft draft = fiveSectionDraft();
    // The arguments are the map index, then the position. The list goes from 0 1 2 3 4 to 1 0 1 2
    // 3 4, and the next insert puts a second 2 at the end.
    draft.insertSection(1, -4);
    EXPECT_EQ(mapIndices(draft).front(), 1) << "a negative position inserts at the front";
    draft.insertSection(2, 99);
    EXPECT_EQ(mapIndices(draft).back(), 2) << "a position beyond the end appends";
    // This copy is the reference for the rest of the test: calls that must do nothing, and edits
    // that are undone again, both have to lead back to it.
    const ArrangementDraft before = draft;
    draft.insertSection(5);
    draft.insertSection(-1);
    EXPECT_EQ(draft, before) << "map indices outside the map insert nothing";
    // Here the position comes first and the length second, unlike `insertSection`. A length of 0
    // bars is raised to 1.
    draft.insertClickLoop(1, 0);
    EXPECT_TRUE(draft.isClickLoop(1));
    EXPECT_EQ(draft.sections()[1].clickLoopBars, 1);
    EXPECT_EQ(draft.sections()[1].mapIndex, -1);
    draft.duplicateSection(1);
    EXPECT_TRUE(draft.isClickLoop(2));
    // The higher position goes first. Removing position 1 first would slide the copy down to 1,
    // and removing position 2 would then take a song section.
    draft.removeSection(2);
    draft.removeSection(1);
    EXPECT_EQ(draft, before);
    // Positions outside the list are ignored rather than clamped, unlike the insert positions
    // above.
    draft.removeSection(-1);
    draft.removeSection(100);
    draft.duplicateSection(100);
    EXPECT_EQ(draft, before);
    draft.resetToDefault();
    EXPECT_TRUE(draft.isIdentity());
}

namespace {

struct MoveCase {
    std::string label;
    // Positions in the list as it stands before the move.
    std::set<int64_t> positions;
    // A gap in the list before the move, from 0 (front) to the list's size (end). Moving A and B
    // to gap 3 of ABCD takes out two entries in front of that gap, so they land after C: CABD.
    int64_t destination = 0;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const MoveCase& value, std::ostream* out) { *out << value.label; }

// Moved sections keep their relative order, and positions that don't exist are dropped from the
// set. Destinations outside 0 to 4 act like the nearest end; the smallest `int64_t` checks that
// this also holds where subtracting from the destination would overflow.
const MoveCase kMoveCases[] = {
    {"two forward", {0, 1}, 3, "CABD"},
    {"last to the front", {3}, 0, "DABC"},
    {"outside positions ignored", {-1, 3, 7}, 0, "DABC"},
    {"nothing to move", {9}, 0, "ABCD"},
    {"to the very end", {0}, 4, "BCDA"},
    {"beyond the end", {0, 2}, 40, "BDAC"},
    {"before the start", {2}, -5, "CABD"},
    {"onto itself", {1}, 1, "ABCD"},
    {"far destination", {1}, std::numeric_limits<int64_t>::min(), "BACD"},
};

class DraftMoves : public ::testing::TestWithParam<MoveCase> {};

}  // namespace

TEST_P(DraftMoves, MoveAsAListDoes)
{
    // Every section is one bar of four beats, so the cases differ in order alone.
    ArrangementDraft draft({draftMapSection("A", 0, 4, 1, 1), draftMapSection("B", 4, 8, 2, 1), draftMapSection("C", 8, 12, 3, 1),
                            draftMapSection("D", 12, 16, 4, 1)},
                           BarMap(), 16, std::nullopt, "", {}, false);
    draft.moveSections(GetParam().positions, GetParam().destination);
    std::string order;
    // Turns map index 0 into A, 1 into B and so on. This works because the list holds no click
    // loops, whose index of -1 would fall outside the letters.
    for (const ArrangedSection& s : draft.sections()) order += static_cast<char>('A' + s.mapIndex);
    EXPECT_EQ(order, GetParam().expected);
}

// The last argument makes the test names from the labels. GoogleTest needs those names to be
// unique within a suite, so labels have to stay distinct.
INSTANTIATE_TEST_SUITE_P(Cases, DraftMoves, ::testing::ValuesIn(kMoveCases), test::LabelName{});

namespace {

struct TrimCase {
    std::string label;
    // Also used as the position in the draft, which holds because the draft starts in map order.
    int64_t mapIndex = 0;
    int64_t head = 0;
    int64_t tail = 0;
    std::pair<int64_t, int64_t> expected;
};

void PrintTo(const TrimCase& value, std::ostream* out) { *out << value.label; }

// Eight bars leave at most 7 to trim, and the head is served first: 3 and 6 become 3 and 4, while
// 9 and 2 become 7 and 0. The huge pair would overflow if head and tail were added before being
// limited.
const TrimCase kTrimCases[] = {
    {"tail limited by the head", 4, 3, 6, {3, 4}},
    {"head limited first", 4, 9, 2, {7, 0}},
    {"negative trims", 4, -2, -1, {0, 0}},
    {"a one-bar section", 0, 1, 1, {0, 0}},
    {"huge trims", 4, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), {7, 0}},
};

class DraftTrims : public ::testing::TestWithParam<TrimCase> {};

}  // namespace

TEST_P(DraftTrims, LeaveAtLeastOneBar)
{
    // The four one-bar sections put the eight-bar one at map index 4 and give map index 0 a
    // section with no bar to spare.
    ArrangementDraft draft({draftMapSection("One", 0, 4, 1, 1), draftMapSection("B", 4, 8, 2, 1), draftMapSection("C", 8, 12, 3, 1),
                            draftMapSection("D", 12, 16, 4, 1), draftMapSection("Eight", 16, 48, 5, 8)},
                           BarMap(), 48, std::nullopt, "", {}, false);
    const TrimCase& c = GetParam();
    draft.setTrim(c.mapIndex, c.head, c.tail);
    const ArrangedSection& s = draft.sections()[static_cast<size_t>(c.mapIndex)];
    EXPECT_EQ((std::pair{s.trimStartBars, s.trimEndBars}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DraftTrims, ::testing::ValuesIn(kTrimCases), test::LabelName{});

TEST(ArrangementDraft, EditsOfTheWrongKindChangeNothing)
{
    ArrangementDraft draft = fiveSectionDraft();
    // With no position given the loop is appended, so positions 0 to 4 are song sections and 5 is
    // the click loop.
    draft.insertClickLoop(std::nullopt, 4);
    const ArrangementDraft before = draft;
    // Trims, count-ins and new names belong to song sections, so these three calls on the loop do
    // nothing; the rename also reports it by answering false.
    draft.setTrim(5, 1, 1);
    draft.setCountIn(5, true);
    EXPECT_FALSE(draft.renameSection(5, "X"));
    // The reverse case: position 0 is a song section, which takes no click loop settings. The last
    // two calls name positions that don't exist.
    draft.setClickLoopBPM(0, 120);
    draft.updateClickLoop(0, TimeSignature{6, 8}, true, 2, 100, "x");
    draft.setClickLoopLyrics(0, liveset::LoopLyrics{});
    draft.setLoopCount(9, 2);
    draft.setCrossfade(-1, false, 0, 0);
    EXPECT_EQ(draft, before);
}

TEST(ArrangementDraft, ClickLoopTemposStayInRange)
{
    ArrangementDraft draft = fiveSectionDraft();
    draft.insertClickLoop(0, 2);
    for (const double bad : {19.9, 1000.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        // A valid tempo is set first so the check can tell that a bad one resets the value to 0
        // and doesn't just leave the old one. NaN is in the list because it compares false with
        // both limits.
        draft.setClickLoopBPM(0, 120);
        draft.setClickLoopBPM(0, bad);
        EXPECT_EQ(draft.sections()[0].clickLoopBPM, 0) << bad;
    }
    // Both ends of the range are allowed.
    for (const double good : {20.0, 999.0}) {
        draft.setClickLoopBPM(0, good);
        EXPECT_EQ(draft.sections()[0].clickLoopBPM, good);
    }
    // Asks for a count-in of 3 bars and gets 2, the most a loop takes. The spaces around the name
    // are trimmed.
    draft.updateClickLoop(0, TimeSignature{6, 8}, true, 3, 72, std::string("  Intro "));
    const ArrangedSection& loop = draft.sections()[0];
    EXPECT_EQ(loop.clickLoopName, "Intro");
    EXPECT_EQ(loop.clickLoopCountInBars, 2);
    EXPECT_EQ(loop.clickLoopBPM, 72);
    EXPECT_EQ((std::pair{loop.clickLoopNumerator, loop.clickLoopDenominator}), (std::pair<int64_t, int64_t>{6, 8}));
    EXPECT_EQ(draft.sectionLabel(0), "Intro {6/8 \u00b7 72 BPM \u00b7 2-bar count-in}");
    // 2 loop bars plus 2 count-in bars.
    EXPECT_EQ(draft.song().playedBars(loop), 4);
    // Here a missing meter, no count-in and a tempo of 0 each drop their part of the label, but a
    // missing name keeps the old one, as the next check shows.
    draft.updateClickLoop(0, std::nullopt, false, 1, 0, std::nullopt);
    EXPECT_EQ(draft.sectionLabel(0), "Intro") << "no parts, the name alone";
    EXPECT_EQ(draft.sections()[0].clickLoopNumerator, 0);
}

TEST(ArrangementDraft, PlayedBarsCountClickLoopCountIns)
{
    const ArrangementDraft draft = fiveSectionDraft();
    ArrangedSection loop = ArrangedSection::clickLoop(4);
    // The count-in length isn't set yet, so its default of 1 bar applies: 4 + 1 = 5.
    loop.clickLoopCountIn = true;
    EXPECT_EQ(draft.song().playedBars(loop), 5);
    // Written straight into the field, past the limit in `updateClickLoop`. `playedBars` applies
    // the limit of 2 itself, which gives 4 + 2 = 6.
    loop.clickLoopCountInBars = 3;
    EXPECT_EQ(draft.song().playedBars(loop), 6);
    // The map has no section 9, so the section plays nothing.
    ArrangedSection outside = ArrangementDraft::defaultSection(9);
    EXPECT_EQ(draft.song().playedBars(outside), 0);
    // Trims of 3 + 3 bars exceed B's 4. `setTrim` would not allow them, but fields can be set
    // directly, so the result has to stop at 0 and not fall to -2.
    ArrangedSection trimmedB = ArrangementDraft::defaultSection(1);
    trimmedB.trimStartBars = 3;
    trimmedB.trimEndBars = 3;
    EXPECT_EQ(draft.song().playedBars(trimmedB), 0);
}

TEST(ArrangementDraft, RenamesOnlyToWhatTheGuideCanSay)
{
    // Without guide pads any name is accepted. The text is trimmed, put in upper case and stripped
    // of its braces; if nothing is left, the new name is cleared and the call still succeeds.
    ArrangementDraft free = fiveSectionDraft();
    EXPECT_TRUE(free.renameSection(0, "  chorus 2 {x}"));
    EXPECT_EQ(free.sections()[0].renameTo, "CHORUS 2");
    EXPECT_TRUE(free.renameSection(0, "{x}"));
    EXPECT_EQ(free.sections()[0].renameTo, "");

    // With guide pads the cleaned name must match one of them, and a refused name leaves the
    // earlier one in place.
    ArrangementDraft guided = fiveSectionDraft({"CHORUS 2", "VERSE"});
    EXPECT_TRUE(guided.renameSection(0, "  chorus 2 {x}"));
    EXPECT_EQ(guided.sections()[0].renameTo, "CHORUS 2");
    EXPECT_FALSE(guided.renameSection(0, "Bridge"));
    EXPECT_EQ(guided.sections()[0].renameTo, "CHORUS 2");
    // This text isn't blank but cleans to an empty name, and no pad here has one, so it is
    // refused. The blank text on the next line clears the name without asking the pads.
    EXPECT_FALSE(guided.renameSection(0, "{x}"));
    EXPECT_TRUE(guided.renameSection(0, " \t "));
    EXPECT_EQ(guided.sections()[0].renameTo, "") << "a blank text clears the name even with a guide";

    // With an empty pad name in the list, the empty result of `{x}` finds a match and is accepted.
    ArrangementDraft emptyPad = fiveSectionDraft({"", "VERSE"});
    EXPECT_TRUE(emptyPad.renameSection(0, "{x}"));
    EXPECT_EQ(emptyPad.song().guidePadNames(), (std::vector<std::string>{"", "VERSE"}));
    // Pad names lose their braces, a `+LOOP` mark and everything from `>>>` on, but keep their
    // case. One that ends up empty keeps its place in the list.
    EXPECT_EQ(fiveSectionDraft({" Verse +LOOP {x}", "Bridge >>> Outro", "{y}"}).song().guidePadNames(),
              (std::vector<std::string>{"Verse", "Bridge", ""}));
}

TEST(ArrangementDraft, LabelsShowNewNamesWithTheMapsBraces)
{
    ArrangementDraft draft = fiveSectionDraft();
    // The new name replaces only the plain part of the label; the braces come from the map's own
    // `B {blue}`.
    ASSERT_TRUE(draft.renameSection(1, "big"));
    EXPECT_EQ(draft.sectionLabel(1), "BIG {blue}");
    EXPECT_EQ(draft.sectionLabel(0), "A");
    EXPECT_FALSE(draft.sectionLabel(9));
}

TEST(ArrangementDraft, SwitchingAbleSetOffClearsLoops)
{
    ArrangementDraft draft = fiveSectionDraft();
    // AbleSet goes on before the loop counts are set, because the counts don't survive with it
    // off.
    draft.setViaAbleSet(true);
    draft.setLoopCount(1, 3);
    draft.setLoopCount(2, -3);
    EXPECT_EQ(draft.sections()[1].loopCount, 3);
    EXPECT_EQ(draft.sections()[2].loopCount, 0);
    // The order is still the song's own, so a loop count alone is enough to end the identity.
    EXPECT_FALSE(draft.isIdentity());
    EXPECT_TRUE(DraftLayout::endsInLoop(draft, 4) == false);
    draft.setLoopCount(4, 1);
    EXPECT_TRUE(DraftLayout::endsInLoop(draft, 4));
    EXPECT_FALSE(DraftLayout::endsInLoop(draft, 3)) << "only the last section";
    draft.setViaAbleSet(false);
    EXPECT_EQ(draft.sections()[1].loopCount, 0);
    EXPECT_FALSE(DraftLayout::endsInLoop(draft, 4));
    draft.setViaAbleSet(true);
    EXPECT_EQ(draft.sections()[1].loopCount, 0) << "switching back on restores nothing";

    ArrangementDraft stored = fiveSectionDraft();
    std::vector<ArrangedSection> looped = stored.sections();
    // Set on a copy of the list, so the count reaches the draft through `setArrangement` alone.
    // That call drops it when the arrangement has AbleSet off and keeps it, switching AbleSet on,
    // when it has it on.
    looped[0].loopCount = 2;
    stored.setArrangement({"Stored", looped, "2026-01-01T00:00:00Z", false});
    EXPECT_EQ(stored.sections()[0].loopCount, 0);
    EXPECT_EQ(stored.name(), "Stored");
    stored.setArrangement({"Stored", looped, "", true});
    EXPECT_EQ(stored.sections()[0].loopCount, 2);
    EXPECT_TRUE(stored.viaAbleSet());
}

TEST(ArrangementDraft, SourceRangesFollowTheBarMap)
{
    ArrangementDraft draft = fiveSectionDraft();
    EXPECT_EQ(draft.sourceBeatRange(0), (std::pair<double, double>{4, 20}));
    // D spans beats 44 to 56 in 3/4, so one bar off each end is three beats: 44 + 3 = 47 and 56 -
    // 3 = 53. Counting four beats a bar would give 48 and 52.
    draft.setTrim(3, 1, 1);
    EXPECT_EQ(draft.sourceBeatRange(3), (std::pair<double, double>{47, 53})) << "bars of 3/4";
    draft.setTrim(2, 1, 0);
    EXPECT_EQ(draft.sourceBeatRange(2), (std::pair<double, double>{40, 44}));
    // The loop takes position 0 and pushes A to 1. `mapBeatRange` below takes a map index, not a
    // position, so E is still 4 there.
    draft.insertClickLoop(0, 2);
    EXPECT_FALSE(draft.sourceBeatRange(0));
    EXPECT_FALSE(draft.mapSection(0));
    EXPECT_EQ(draft.mapSection(1)->name, "A");
    EXPECT_EQ(draft.song().mapBeatRange(4), (std::pair<double, double>{56, 80}));
    EXPECT_FALSE(draft.song().mapBeatRange(5));

    // A map section with no length plays nothing.
    ArrangementDraft flat({draftMapSection("A", 8, 8, 3, 0)}, BarMap(), 8, std::nullopt, "", {}, false);
    EXPECT_FALSE(flat.sourceBeatRange(0));
    EXPECT_FALSE(flat.song().mapBeatRange(0));
}

TEST(ArrangementDraft, UnusedSectionsAreThoseNoSectionNames)
{
    ArrangementDraft draft = fiveSectionDraft();
    // D goes before B; the other way round D would have slid to position 2. The second A and the
    // click loop must not affect the answer.
    draft.removeSection(3);
    draft.removeSection(1);
    draft.insertSection(0);
    draft.insertClickLoop(std::nullopt, 2);
    EXPECT_EQ(draft.unusedMapIndices(), (std::set<int64_t>{1, 3}));
    EXPECT_EQ(draft.unusedCount(), 2);
}

TEST(ArrangementDraft, SeamsMarkCutsAndNotTheSongRunningOn)
{
    ArrangementDraft draft = fiveSectionDraft();
    draft.removeSection(3);  // A B C E: D left out
    EXPECT_FALSE(DraftLayout::hasSeam(draft, 0, true)) << "nothing in front of the first section";
    EXPECT_FALSE(DraftLayout::hasSeam(draft, 2, true)) << "B runs on into C";
    EXPECT_TRUE(DraftLayout::hasSeam(draft, 3, false)) << "C to E leaves D out";
    EXPECT_FALSE(DraftLayout::followsSkippedSection(draft, 3, false));
    draft.setViaAbleSet(true);
    EXPECT_TRUE(DraftLayout::hasSeam(draft, 3, true));
    EXPECT_TRUE(DraftLayout::followsSkippedSection(draft, 3, true)) << "D stays in the set, skipped";
    // The physical list keeps the left-out D as a skipped entry: A B C (D) E. E is therefore at
    // played position 3 but physical index 4, and played position 4 does not exist.
    const auto layout = DraftLayout::physicalSections(draft, true);
    ASSERT_EQ(layout.size(), 5u);
    EXPECT_TRUE(layout[3].skipped);
    EXPECT_EQ(DraftLayout::physicalPosition(draft, 3, true)->second, 4u);
    EXPECT_FALSE(DraftLayout::physicalPosition(draft, 4, true));
    const auto flags = DraftLayout::sectionFlags(draft, layout);
    ASSERT_TRUE(flags);
    EXPECT_TRUE((*flags)[3].skip);

    // B ran on into C before; cutting C's first bar breaks that join.
    draft.setTrim(2, 1, 0);
    EXPECT_TRUE(DraftLayout::hasSeam(draft, 2, true)) << "a head trim";
    // Position 2, 2 bars long. C moves to position 3 and still has its head trim.
    draft.insertClickLoop(2, 2);  // A B loop C E
    EXPECT_TRUE(DraftLayout::hasSeam(draft, 2, true)) << "in front of a click loop";
    // C's trim is taken back so that the next check sees the effect of the click loop alone.
    draft.setTrim(3, 0, 0);
    EXPECT_FALSE(DraftLayout::hasSeam(draft, 3, true)) << "a song section right after a click loop";
}

TEST(ArrangementDraft, PreviewsItsPlan)
{
    ArrangementDraft draft = fiveSectionDraft();
    const std::optional<Plan> plan = draft.previewPlan();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->isIdentity);
    draft.resetToDefault();
    while (!draft.sections().empty()) draft.removeSection(0);
    EXPECT_FALSE(draft.previewPlan());
    // A keeps one of its 4 bars, and a one-bar click loop follows, so the plan places two
    // sections.
    draft.insertSection(0);
    draft.setTrim(0, 3, 0);
    draft.insertClickLoop(std::nullopt, 1);
    ASSERT_TRUE(draft.previewPlan());
    EXPECT_EQ(draft.previewPlan()->placed.size(), 2u);
    EXPECT_FALSE(ArrangementDraft({}, BarMap(), 0, std::vector<ArrangedSection>{ArrangedSection::clickLoop(1)}, "", {}, false).previewPlan());
}

// ---- loading ----

namespace {

/// A copy of the fixture song whose card is edited by `edit` (the card's JSON, or none to
/// remove the card); answers the copied set.
std::filesystem::path songWithCard(const test::TempDir& dir, const std::function<std::optional<std::string>(songcard::CardJSON)>& edit)
{
    // The fixture song is shared between tests, so edits go to a copy. The returned path lies
    // inside `dir`, which the caller has to keep for as long as it uses the set.
    const test::ArrangeSong& song = test::arrangeSong();
    const std::filesystem::path set = song.copyTo(dir / "copy");
    const std::filesystem::path card = library::sidecarCardURL(set);
    // The card is parsed before `edit` runs, even for edits that ignore it, so the fixture's card
    // must be valid JSON. `edit` gets its own value and can change it freely.
    const std::optional<std::string> edited = edit(songcard::CardJSON::parse(test::readBytes(card)));
    if (edited) test::writeBytes(card, *edited);
    else std::filesystem::remove(card);
    return set;
}

}  // namespace

TEST(ArrangementDraftLoading, LoadsTheMapOfAVersionTwelveCard)
{
    const test::ArrangeSong& song = test::arrangeSong();
    // The empty name matches no stored arrangement, so the draft starts in the song's own order.
    const std::optional<ArrangementDraft> draft = ArrangementDraft::load(song.set, "", *song.environment);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->song().map(), test::ArrangeSong::expectedMap());
    EXPECT_EQ(draft->song().songEnd(), test::ArrangeSong::songEnd);
    EXPECT_EQ(draft->song().barMap(), BarMap({{0_beat, TimeSignature{4, 4}}, {44_beat, TimeSignature{3, 4}}}));
    EXPECT_TRUE(draft->isIdentity());
    EXPECT_EQ(draft->name(), "");
    EXPECT_FALSE(draft->viaAbleSet());
}

TEST(ArrangementDraftLoading, UnusableCardsLoadNothing)
{
    const test::ArrangeSong& song = test::arrangeSong();
    // Each edit spoils one thing in an otherwise usable card, so a failure points at a single
    // cause.
    const std::vector<std::pair<std::string, std::function<std::optional<std::string>(songcard::CardJSON)>>> edits = {
        {"version 11", [](songcard::CardJSON card) { card["version"] = 11; return std::optional(card.dump()); }},
        {"empty map", [](songcard::CardJSON card) { card["songMap"] = songcard::CardJSON::array(); return std::optional(card.dump()); }},
        {"no card", [](songcard::CardJSON) { return std::optional<std::string>(); }},
        {"not JSON", [](songcard::CardJSON) { return std::optional<std::string>("{ not json"); }},
    };
    for (const auto& [label, edit] : edits) {
        // Each case gets a new directory because `songWithCard` always copies to the same name
        // inside it.
        test::TempDir dir;
        EXPECT_FALSE(ArrangementDraft::load(songWithCard(dir, edit), "", *song.environment)) << label;
    }
}

TEST(ArrangementDraftLoading, FindsAStoredArrangementByItsExactName)
{
    const test::ArrangeSong& song = test::arrangeSong();
    test::TempDir dir;
    const std::filesystem::path set = songWithCard(dir, [](songcard::CardJSON card) {
        // Stored with a loop count although the arrangement has AbleSet off. Loading keeps the
        // count, whereas `setArrangement` clears it in the same situation.
        ArrangedSection looped = ArrangementDraft::defaultSection(1);
        looped.loopCount = 3;
        card["arrangements"] = songcard::CardJSON::array(
            {songcard::toJSON(songcard::NamedArrangement{"Short", {ArrangementDraft::defaultSection(0), looped}, "", false})});
        // The entry at beat 20 has a label that isn't a meter. Skipping it lets 4/4 run on to beat
        // 44, rather than making the whole card fail.
        card["mapMeter"] = songcard::CardJSON::array({{{"beat", 0}, {"label", "4/4"}}, {{"beat", 20}, {"label", "x"}}, {{"beat", 44}, {"label", "3/4"}}});
        return std::optional(card.dump());
    });
    const std::optional<ArrangementDraft> draft = ArrangementDraft::load(set, "Short", *song.environment);
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->sections().size(), 2u);
    EXPECT_EQ(draft->sections()[1].loopCount, 3) << "stored loop counts stay until the switch is assigned";
    EXPECT_EQ(draft->song().barMap(), BarMap({{0_beat, TimeSignature{4, 4}}, {44_beat, TimeSignature{3, 4}}})) << "a label that does not read is skipped";
    // Case and outer spaces both count in the lookup. A name without a match is not an error: the
    // draft takes the song's own order and carries the requested name unchanged.
    for (const std::string other : {"short", " Short", "Short "}) {
        const std::optional<ArrangementDraft> fresh = ArrangementDraft::load(set, other, *song.environment);
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->isIdentity()) << other;
        EXPECT_EQ(fresh->name(), other);
    }
}

}  // namespace selvy::arrange
