// The pure rules behind the windows and shared widgets: colours, note names, swatches, output
// lists, tags, flow layout, file-picker ticks, skip words, title samples, the cache budget and
// the texts of the main window's sheets and cards.
#include "SelvyUI/FilePicker.h"
#include "SelvyUI/FlowLayout.h"
#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/SettingsText.h"
#include "SelvyUI/TagStyle.h"
#include "SelvyUI/Theme.h"
#include "common/views/LivePalette.h"
#include "tracks/views/OutputChoices.h"
#include "converter/views/WindowText.h"
#include "foundation/UserDefaults.h"
#include "common/Palette.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {

namespace {

namespace ui = selvy::ui;

// Feeds each table row's `name` to GoogleTest as the suffix of the test's name. GoogleTest accepts
// only letters, digits and underscores there and wants each suffix unique within its suite, so a
// new row needs a name such as "FiveDigits", without spaces or hyphens.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// --- Colour text -------------------------------------------------------------------------

struct HexCase {
    std::string name;
    std::string text;
    std::optional<uint32_t> rgb;  ///< absent: not a colour
};
// GoogleTest finds this overload by the argument's type and uses it to print a failing parameter.
// Without it the struct would be shown as raw bytes. The other case types below have one for the
// same reason.
void PrintTo(const HexCase& c, std::ostream* out) { *out << c.name; }

class ColourFromHex : public ::testing::TestWithParam<HexCase> {};

// Runs both hex parsers on the same text, the one that yields a QColor and the one that yields
// three channel numbers, so they can't drift apart in what they accept.
TEST_P(ColourFromHex, AcceptsExactlySixHexDigitsAfterTrimmingSpacesTabsAndOneHash)
{
    const HexCase& c = GetParam();
    const std::optional<QColor> colour = AbletonPalette::colorFromHex(c.text);
    const auto rgb = Palette::rgbFromHex(c.text);
    // These two checks are assertions, not expectations, because the lines below dereference both
    // results.
    ASSERT_EQ(colour.has_value(), c.rgb.has_value());
    ASSERT_EQ(rgb.has_value(), c.rgb.has_value());
    if (!c.rgb) return;
    // QColor::rgb() carries alpha in the top byte, so an opaque FD95A7 reads 0xFFFD95A7. The mask
    // leaves the 24 colour bits to compare, and alpha is checked separately.
    EXPECT_EQ(colour->rgb() & 0xFFFFFFu, *c.rgb);
    EXPECT_EQ(colour->alpha(), 255);
    // The channels are doubles on the 0 to 255 scale, not 0 to 1: FD95A7 must give 253, 149 and
    // 167. Each shift brings one byte down, red first.
    EXPECT_EQ((*rgb)[0], static_cast<double>((*c.rgb >> 16) & 0xFF));
    EXPECT_EQ((*rgb)[1], static_cast<double>((*c.rgb >> 8) & 0xFF));
    EXPECT_EQ((*rgb)[2], static_cast<double>(*c.rgb & 0xFF));
}

// The rejected rows mark the limits of the trimming: a second hash stays in the text and spoils
// it, and so does a line break, although spaces and tabs at the ends are dropped. Eight digits are
// refused rather than read as a colour with alpha.
INSTANTIATE_TEST_SUITE_P(Table, ColourFromHex,
                         ::testing::Values(HexCase{"UpperCase", "FD95A7", 0xFD95A7}, HexCase{"LowerWithHashAndSpaces", "  #fd95a7 ", 0xFD95A7},
                                           HexCase{"Tabs", "\t3C3C3C\t", 0x3C3C3C}, HexCase{"FiveDigits", "FD95A", std::nullopt},
                                           HexCase{"EightDigitsWithAlpha", "FD95A7FF", std::nullopt},
                                           HexCase{"TwoHashes", "##FD95A7", std::nullopt}, HexCase{"NonHexLetter", "FD95G7", std::nullopt},
                                           HexCase{"LineBreakNotTrimmed", "FD95A7\n", std::nullopt}, HexCase{"Empty", "", std::nullopt}),
                         caseName<HexCase>);

// An index below zero and one past the end are treated differently: -1 gives the standard gray,
// while 500 gives entry 69, the last of the 70.
TEST(LivePalette, IndexLookupsFallBackToGrayBelowZeroAndClampAbove)
{
    EXPECT_EQ(AbletonPalette::hexes().size(), 70u);
    EXPECT_EQ(AbletonPalette::color(-1), AbletonPalette::standardGray());
    EXPECT_EQ(AbletonPalette::color(69).rgb() & 0xFFFFFFu, 0x3C3C3Cu);
    EXPECT_EQ(AbletonPalette::color(500).rgb() & 0xFFFFFFu, 0x3C3C3Cu);
    EXPECT_EQ(AbletonPalette::color(13).rgb() & 0xFFFFFFu, 0xFFFFFFu);
    // The swatch picker clamps both ways: a negative index is entry 0, not gray.
    EXPECT_EQ(AbletonSwatchPicker::swatchColor(-5).rgb() & 0xFFFFFFu, 0xFD95A7u);
    // Above the end the picker agrees with the palette: 99 becomes entry 69.
    EXPECT_EQ(AbletonSwatchPicker::swatchColor(99).rgb() & 0xFFFFFFu, 0x3C3C3Cu);
}

/// One swatch on the window of one appearance, and whether it needs an outline there.
struct OutlineCase {
    std::string name;
    // Index into the palette, passed through the picker's clamping lookup.
    int64_t swatch;
    bool dark;
    bool outlined;
};
void PrintTo(const OutlineCase& c, std::ostream* out) { *out << c.name; }

class SwatchOutline : public ::testing::TestWithParam<OutlineCase> {};

// Asks for the decision and for the pen separately, against the window colour of the chosen
// appearance. Both must agree: a swatch that needs no outline gets a pen of style Qt::NoPen.
TEST_P(SwatchOutline, OutlinesOnlySwatchesThatFadeIntoTheWindowOfTheirAppearance)
{
    const OutlineCase& c = GetParam();
    const QPalette window = ui::Theme::palette(c.dark);
    const QColor swatch = AbletonSwatchPicker::swatchColor(c.swatch);
    EXPECT_EQ(AbletonSwatchPicker::needsOutline(swatch, window.color(QPalette::Window)), c.outlined);
    const QPen pen = AbletonSwatchPicker::outlinePen(swatch, window.color(QPalette::Window), ui::Theme::secondary(window));
    EXPECT_EQ(pen.style() != Qt::NoPen, c.outlined);
}

// Several swatches appear under both appearances, since the answer depends on the pair and not on
// the swatch alone. White (13) needs the outline only on light and charcoal (69) only on dark,
// while red (14) needs it on neither.
INSTANTIATE_TEST_SUITE_P(Table, SwatchOutline,
                         ::testing::Values(OutlineCase{"WhiteOnLight", 13, false, true}, OutlineCase{"WhiteOnDark", 13, true, false},
                                           OutlineCase{"PaleYellowOnLight", 17, false, true}, OutlineCase{"SilverOnLight", 27, false, true},
                                           OutlineCase{"RedOnLight", 14, false, false}, OutlineCase{"RedOnDark", 14, true, false},
                                           OutlineCase{"CharcoalOnDark", 69, true, true}, OutlineCase{"CharcoalOnLight", 69, false, false},
                                           OutlineCase{"NavyOnDark", 64, true, true}),
                         caseName<OutlineCase>);

struct NoteCase {
    std::string name;
    // Signed, because the table also covers notes below zero.
    int64_t note;
    std::string text;
};
void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class NoteNames : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteNames, SharpsWithOctaveFromTruncatedDivisionMinusTwo)
{
    EXPECT_EQ(abletonNoteName(GetParam().note), GetParam().text);
}

// The octave is note / 12 - 2 with C++ division, which rounds toward zero. Note 60 gives 5 - 2 =
// 3, so C3, and 127 gives 10 - 2 = 8 with remainder 7, so G8. For -1 the quotient is 0, which
// makes B-2; rounding down would make it B-3. For -13 the quotient is -1, hence B-3.
INSTANTIATE_TEST_SUITE_P(Table, NoteNames,
                         ::testing::Values(NoteCase{"MiddleC", 60, "C3"}, NoteCase{"CSharp", 61, "C#3"}, NoteCase{"Kick", 36, "C1"},
                                           NoteCase{"Zero", 0, "C-2"}, NoteCase{"Top", 127, "G8"}, NoteCase{"MinusOne", -1, "B-2"},
                                           NoteCase{"MinusThirteen", -13, "B-3"}),
                         caseName<NoteCase>);

// --- Swatches ------------------------------------------------------------------------------

TEST(SwatchPicker, EveryPaletteEntryIsItsOwnNearestAndUnparsableTextMarksZero)
{
    // This also requires that no colour occurs twice in the palette: a tie goes to the lower
    // index, so the second copy would report the first one's position and fail here.
    for (size_t i = 0; i < AbletonPalette::hexes().size(); ++i)
        EXPECT_EQ(AbletonSwatchPicker::nearestSwatch(AbletonPalette::hexes()[i]), static_cast<int64_t>(i)) << i;
    // Unreadable text gives 0, the same answer as a real match with the first entry, so a caller
    // can't tell the two apart from the result.
    EXPECT_EQ(AbletonSwatchPicker::nearestSwatch(""), 0);
    EXPECT_EQ(AbletonSwatchPicker::nearestSwatch("not a colour"), 0);
    // The text is trimmed and read without regard to case before the search, as in the hex
    // parser's own table.
    EXPECT_EQ(AbletonSwatchPicker::nearestSwatch(" #3c3c3c "), 69);
}

TEST(SwatchPicker, AnExactTieBetweenTwoSwatchesGoesToTheLowerIndex)
{
    // Two-entry palettes in both orders: the midpoint is equally near both.
    EXPECT_EQ(Palette::nearestSwatch("010101", {"000000", "020202"}), 0);
    // Swapping the entries shows that position decides, not the colour. Each channel of 010101 is
    // 1 away from both entries, so the squared distance is 3 either way.
    EXPECT_EQ(Palette::nearestSwatch("010101", {"020202", "000000"}), 0);
    // Every tie the real palette has between two nearest entries resolves to the lower one.
    const auto& table = AbletonPalette::hexes();
    // Counts the pairs that really reach the check, because the filters below could otherwise skip
    // every one unnoticed.
    int ties = 0;
    // j starts above i, so i is the lower index of each pair and the expected winner of a tie.
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j) {
            // Dereferenced without a check: every palette entry has to be valid hex, or this test
            // has undefined behaviour.
            const auto a = *Palette::rgbFromHex(table[i]);
            const auto b = *Palette::rgbFromHex(table[j]);
            // A midpoint can be written as hex only if all three channel sums are even. Channels
            // 253 and 255 meet at 254, but 252 and 253 would need 252.5, so such a pair is
            // skipped.
            bool even = true;
            std::array<int, 3> mid{};
            for (int k = 0; k < 3; ++k) {
                const int sum = static_cast<int>(a[static_cast<size_t>(k)] + b[static_cast<size_t>(k)]);
                even = even && sum % 2 == 0;
                mid[static_cast<size_t>(k)] = sum / 2;
            }
            if (!even) continue;
            // Squared distance from the midpoint. The root isn't needed just to compare, and as
            // all values are whole numbers the doubles hold the sums exactly, so equal distances
            // really compare equal.
            const auto distance = [&](const std::array<double, 3>& c) {
                double d = 0;
                for (int k = 0; k < 3; ++k) d += (c[static_cast<size_t>(k)] - mid[static_cast<size_t>(k)]) * (c[static_cast<size_t>(k)] - mid[static_cast<size_t>(k)]);
                return d;
            };
            // The midpoint is equally far from both ends, so the distance to `a` stands for the
            // distance to `b` too.
            const double tie = distance(a);
            bool nearest = true;
            // Rules the pair out if some other entry lies strictly closer to the midpoint. That
            // entry would rightly win the search, and the pair would say nothing about ties.
            for (const std::string& other : table) nearest = nearest && distance(*Palette::rgbFromHex(other)) >= tie;
            if (!nearest || table[i] == table[j]) continue;
            // Six hex digits and the terminating null take 7 of the 8 bytes. Each channel is the
            // mean of two values up to 255, so two digits are enough for it.
            char text[8];
            std::snprintf(text, sizeof text, "%02X%02X%02X", mid[0], mid[1], mid[2]);
            EXPECT_EQ(AbletonSwatchPicker::nearestSwatch(text), static_cast<int64_t>(i)) << text;
            ++ties;
        }
    // Fails if the palette changes so that no such tie is left, in which case the loop above would
    // pass without having checked anything.
    EXPECT_GT(ties, 0);
}

// --- Output lists ---------------------------------------------------------------------------

TEST(OutputChoices, HardwareListsHoldSixteenOutputsThenOddStartingPairs)
{
    const auto& hardware = OutputChoices::hardwareChoices();
    // 16 single outputs and 8 stereo pairs. The pairs start at outputs 1, 3, 5 and so on to 15,
    // which puts pair 1 at index 16 and pair 15 at index 23. The size is asserted first because
    // the lines below index into the list.
    ASSERT_EQ(hardware.size(), 24u);
    EXPECT_EQ(hardware.front(), Output::ext(1));
    EXPECT_EQ(hardware[15], Output::ext(16));
    EXPECT_EQ(hardware[16], Output::extStereo(1));
    EXPECT_EQ(hardware.back(), Output::extStereo(15));
    const auto& all = OutputChoices::allChoices();
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.front(), Output::master());
    // The full list is master followed by the hardware list in the same order, so every hardware
    // choice sits one index later there. The size check above keeps the comparison within bounds.
    EXPECT_TRUE(std::equal(hardware.begin(), hardware.end(), all.begin() + 1));
    EXPECT_EQ(&OutputChoices::allChoices(), &all);  // built once, shared
}

struct IncludingCase {
    std::string name;
    Output current;
    // Whether the routing is missing from the 24 hardware choices and so has to be added in front.
    bool prepended;
};
void PrintTo(const IncludingCase& c, std::ostream* out) { *out << c.name; }

class HardwareChoicesIncluding : public ::testing::TestWithParam<IncludingCase> {};

// A routing already in the list leaves its length at 24, so it isn't listed twice. Any other is
// added as the first of 25.
TEST_P(HardwareChoicesIncluding, PutsARoutingOutsideTheListFirst)
{
    const IncludingCase& c = GetParam();
    const auto list = OutputChoices::hardwareChoicesIncluding(c.current);
    ASSERT_EQ(list.size(), c.prepended ? 25u : 24u);
    if (c.prepended) {
        EXPECT_EQ(list.front(), c.current);
    }
    // Holds for both kinds of row: listed or added, the current routing can be found among the
    // choices.
    EXPECT_NE(std::find(list.begin(), list.end(), c.current), list.end());
}

// The last two rows look like hardware outputs but still count as outside: listed pairs start at
// odd outputs, so a pair at 2 isn't among them, and single outputs end at 16.
INSTANTIATE_TEST_SUITE_P(Table, HardwareChoicesIncluding,
                         ::testing::Values(IncludingCase{"Ext3", Output::ext(3), false}, IncludingCase{"Pair15", Output::extStereo(15), false},
                                           IncludingCase{"Master", Output::master(), true}, IncludingCase{"Group", Output::group(), true},
                                           IncludingCase{"PairAtEvenOutput", Output::extStereo(2), true},
                                           IncludingCase{"Ext17", Output::ext(17), true}),
                         caseName<IncludingCase>);

// --- Tags and song colours -------------------------------------------------------------------

TEST(SongColours, EighteenNamesMatchedExactlyGrayLast)
{
    const auto& order = ui::TagStyle::ableSetColorOrder();
    ASSERT_EQ(order.size(), 18u);
    EXPECT_EQ(order.front(), "red");
    EXPECT_EQ(order[7], "teal");
    EXPECT_EQ(order.back(), "gray");
    // Ties the order list to the colour lookup: a name added to the order without a colour of its
    // own fails here.
    for (const std::string& name : order) EXPECT_TRUE(ui::TagStyle::color(name).has_value()) << name;
    EXPECT_EQ(ui::TagStyle::color("gray")->rgb() & 0xFFFFFFu, 0x6B7280u);
    EXPECT_EQ(ui::TagStyle::color("teal")->rgb() & 0xFFFFFFu, 0x14B8A6u);
    // Colour names are matched with their case, unlike tags, which are compared without it. An
    // empty name has no colour either.
    EXPECT_FALSE(ui::TagStyle::color("Teal").has_value());
    EXPECT_FALSE(ui::TagStyle::color("").has_value());
}

TEST(SongTitleRuns, TitleThenKnownColourDotThenTagsInOneRun)
{
    using Run = ui::TagStyle::TitleRun;
    // Each tag brings its own leading space and hash, and all of them share one run, so the runs
    // can be drawn one after another with nothing added between them.
    EXPECT_EQ(ui::TagStyle::titleRuns("Mercy", {"live", "acoustic"}),
              (std::vector<Run>{{Run::Kind::title, "Mercy"}, {Run::Kind::tags, " #live #acoustic"}}));
    EXPECT_EQ(ui::TagStyle::titleRuns("Mercy", {}), (std::vector<Run>{{Run::Kind::title, "Mercy"}}));
    EXPECT_EQ(ui::TagStyle::titleRuns("Mercy", {"live"}, "teal"),
              (std::vector<Run>{{Run::Kind::title, "Mercy"}, {Run::Kind::dot, " \u25CF"}, {Run::Kind::tags, " #live"}}));
    EXPECT_EQ(ui::TagStyle::titleRuns("Mercy", {}, "mauve"), (std::vector<Run>{{Run::Kind::title, "Mercy"}}));
}

TEST(TagFilter, AllTagsKeepsTheFirstSpellingAndSortsIgnoringCase)
{
    // "Live" comes before "live" in the input, so its spelling is the one kept. Sorting by bytes
    // would put "Ballad" ahead of "acoustic", as capitals come first there; ignoring case gives
    // acoustic, Ballad, Live.
    EXPECT_EQ(ui::TagFilterMenu::allTags({{"Live", "acoustic"}, {"live", "Ballad"}}),
              (std::vector<std::string>{"acoustic", "Ballad", "Live"}));
    EXPECT_TRUE(ui::TagFilterMenu::allTags({}).empty());
}

struct MatchCase {
    std::string name;
    std::vector<std::string> songTags;
    std::set<std::string> filter;
    bool matches;
};
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class TagMatches : public ::testing::TestWithParam<MatchCase> {};

// The filter words are joined by "and": one missing word is enough to reject the song.
TEST_P(TagMatches, EveryFilterWordMustBeAmongTheSongsTagsIgnoringCase)
{
    EXPECT_EQ(ui::TagFilterMenu::matches(GetParam().songTags, GetParam().filter), GetParam().matches);
}

// An empty filter accepts even a song without tags, since there is no word left to miss. Case is
// ignored on both sides, and the order of the song's tags doesn't matter.
INSTANTIATE_TEST_SUITE_P(Table, TagMatches,
                         ::testing::Values(MatchCase{"CaseIgnored", {"Live"}, {"live"}, true},
                                           MatchCase{"NoTagsAgainstAWord", {}, {"live"}, false},
                                           MatchCase{"EmptyFilterMatchesAll", {}, {}, true},
                                           MatchCase{"NeedsAllWords", {"live"}, {"live", "ballad"}, false},
                                           MatchCase{"HasAllWords", {"Ballad", "LIVE"}, {"live", "ballad"}, true}),
                         caseName<MatchCase>);

TEST(TagFilter, LabelSortsByBytesAndChoosingTogglesIgnoringCase)
{
    // With nothing chosen the label falls back to the plain word, so it isn't blank.
    EXPECT_EQ(ui::TagFilterMenu::label({}), "Tags");
    // The filter is a std::set, which orders strings by bytes: "A" (65) precedes "b" (98) although
    // it was given second.
    EXPECT_EQ(ui::TagFilterMenu::label({"b", "A"}), "#A #b");
    // Choosing "Live" removes the stored "live", so the set doesn't end up with two spellings of
    // one tag. A newly added tag keeps the spelling it was chosen with.
    EXPECT_TRUE(ui::TagFilterMenu::toggled({"live"}, "Live").empty());
    EXPECT_EQ(ui::TagFilterMenu::toggled({}, "Live"), (std::set<std::string>{"Live"}));
}

// --- Flow layout -----------------------------------------------------------------------------

struct FlowCase {
    std::string name;
    // If present, this is the wrapping limit and `proposed` doesn't count. If both are absent the
    // limit is 600.
    std::optional<double> maxWidth;
    std::optional<double> proposed;
    std::vector<QSizeF> children;
    QSizeF size;
    std::vector<QPointF> origins;  ///< in bounds (0, 0, proposed or 600, 1000)
};
void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

class FlowLayoutSizing : public ::testing::TestWithParam<FlowCase> {};

// Measures and places the same children, so a row break that only one of the two calls makes shows
// up as a wrong size or a wrong origin.
TEST_P(FlowLayoutSizing, WrapsOnlyWhenAChildWouldEndPastTheLimit)
{
    const FlowCase& c = GetParam();
    ui::FlowLayout flow;
    flow.maxWidth = c.maxWidth;
    // The two gaps differ so that swapping them would change the expected numbers.
    flow.spacing = 8;
    flow.rowSpacing = 4;
    EXPECT_EQ(flow.sizeThatFits(c.proposed, c.children), c.size);
    // Uses the same 600 fallback as the measuring call, because placement takes its width from the
    // bounds.
    EXPECT_EQ(flow.place(QRectF(0, 0, c.proposed.value_or(600), 1000), c.children), c.origins);
}

// Each child adds its width plus 8, even the last in a row: 50 + 8 + 50 + 8 = 116. Wrapping looks
// at where the child itself ends, 58 + 50 = 108, so a limit of 108 keeps it and 107 wraps it,
// giving height 20 + 4 + 10 = 34. The total width is then capped at the limit, so 116 is reported
// as 108. A first child wider than the limit stays in its row, as in the row with 300 against 100.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowLayoutSizing,
    ::testing::Values(FlowCase{"NoChildren", std::nullopt, 400, {}, QSizeF(0, 0), {}},
                      FlowCase{"TwoFiftiesIncludeTrailingSpacing", std::nullopt, 400, {QSizeF(50, 20), QSizeF(50, 30)}, QSizeF(116, 30),
                               {QPointF(0, 0), QPointF(58, 0)}},
                      FlowCase{"EndingExactlyOnTheLimitStays", std::nullopt, 108, {QSizeF(50, 20), QSizeF(50, 20)}, QSizeF(108, 20),
                               {QPointF(0, 0), QPointF(58, 0)}},
                      FlowCase{"OnePastTheLimitWraps", std::nullopt, 107, {QSizeF(50, 20), QSizeF(50, 10)}, QSizeF(58, 34),
                               {QPointF(0, 0), QPointF(0, 24)}},
                      FlowCase{"WideFirstChildStaysAndIsCapped", std::nullopt, 100, {QSizeF(300, 20), QSizeF(20, 20)}, QSizeF(100, 44),
                               {QPointF(0, 0), QPointF(0, 24)}},
                      FlowCase{"NoProposalBreaksAt600", std::nullopt, std::nullopt, {QSizeF(400, 10), QSizeF(300, 10)}, QSizeF(408, 24),
                               {QPointF(0, 0), QPointF(0, 14)}},
                      FlowCase{"MaxWidthWinsOverANarrowerProposal", 200, 100, {QSizeF(90, 10), QSizeF(90, 10)}, QSizeF(196, 10),
                               {QPointF(0, 0), QPointF(98, 0)}}),
    caseName<FlowCase>);

// --- File picker ticks and summaries ---------------------------------------------------------

struct SummaryCase {
    std::string name;
    bool enabled;
    // An empty `chosen` stands for all files, not for none.
    std::vector<std::string> chosen, available;
    std::string text;
};
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class CountSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(CountSummary, NamesTheStateOfAPieceRow)
{
    const SummaryCase& c = GetParam();
    EXPECT_EQ(ui::FilePicker::countSummary(c.enabled, c.chosen, c.available), c.text);
}

// Being switched off wins over any choice. With an explicit choice the total is at least the
// number chosen, so three chosen names against two available files read "3 of 3" and not "3 of 2".
// With no explicit choice the count is added to "all" only when there is something to count.
INSTANTIATE_TEST_SUITE_P(Table, CountSummary,
                         ::testing::Values(SummaryCase{"Off", false, {"a"}, {"a", "b"}, "not copied"},
                                           SummaryCase{"Chosen", true, {"a", "b"}, {"a", "b", "c", "d", "e"}, "2 of 5"},
                                           SummaryCase{"ChosenOutnumberGone", true, {"a", "b", "c"}, {"a", "b"}, "3 of 3"},
                                           SummaryCase{"NothingAvailable", true, {}, {}, "all"},
                                           SummaryCase{"AllOfSeven", true, {}, {"1", "2", "3", "4", "5", "6", "7"}, "all 7"}),
                         caseName<SummaryCase>);

// Follows the stored list through a series of ticks. The empty list means all files, so the steps
// that reach or leave that state are the delicate ones.
TEST(FilePickerTicks, UntickingFromAllKeepsTheOthersAndAFullSetIsStoredAsAll)
{
    const std::vector<std::string> files{"a.json", "b.json", "c.json"};
    EXPECT_TRUE(ui::FilePicker::isTicked("b.json", {}));
    // The empty list has to be spelled out as all three names before one can be removed, which is
    // why the call needs the list of files as well.
    std::vector<std::string> chosen = ui::FilePicker::setTicked("b.json", false, {}, files);
    EXPECT_EQ(chosen, (std::vector<std::string>{"a.json", "c.json"}));
    EXPECT_FALSE(ui::FilePicker::isTicked("b.json", chosen));
    EXPECT_EQ(ui::FilePicker::headerCount(chosen, files), "copying 2");
    // Ticking it again makes the set complete: stored as the empty list, "all".
    chosen = ui::FilePicker::setTicked("b.json", true, chosen, files);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(ui::FilePicker::headerCount(chosen, files), "copying all 3");
    // Unticking the last ticked file empties the list, which again means all.
    EXPECT_TRUE(ui::FilePicker::setTicked("a.json", false, {"a.json"}, files).empty());
    // Ticking one by one from a single choice ends with all.
    chosen = {"a.json"};
    // Two of three names are still a partial choice and stay stored; only the third tick completes
    // the set and turns it back into the empty list.
    chosen = ui::FilePicker::setTicked("b.json", true, chosen, files);
    chosen = ui::FilePicker::setTicked("c.json", true, chosen, files);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(ui::FilePicker::displayName("Stage.json"), "Stage");
    EXPECT_EQ(ui::FilePicker::settingsNote("Computer-Specific Audio.json"), "this computer only");
    // Neither the lower-case "specific" nor the missing .json ending keeps the note away.
    EXPECT_EQ(ui::FilePicker::settingsNote("specific-midi"), "this computer only");
    EXPECT_FALSE(ui::FilePicker::settingsNote("project.json").has_value());
}

// --- Skip words and title samples --------------------------------------------------------------

TEST(SkipWordsField, CommitStoresNormalisedWordsAndTheDefaultsAreNeverStored)
{
    // Starts empty and lives in memory, so the first text read is the default one and the test
    // leaves real settings alone. The steps below build on each other's stored value.
    selvy::InMemoryDefaults defaults;
    EXPECT_EQ(ui::SettingsText::skipWordsText(defaults), "click, guide");
    // The text is split at commas, and each word is trimmed and lower-cased. Empty words and
    // repeats are dropped, with the first occurrence keeping its place, so "COUNT in" disappears
    // behind "count in".
    EXPECT_EQ(ui::SettingsText::commitSkipWords(defaults, " Count In ,click,, COUNT in "), "count in, click");
    EXPECT_TRUE(defaults.object("previewSkipWords").has_value());
    EXPECT_TRUE(ui::SettingsText::skipWordsResetEnabled("count in, click"));
    EXPECT_EQ(ui::SettingsText::commitSkipWords(defaults, " CLICK ,GUIDE "), "click, guide");
    // Committing words equal to the defaults removes the value stored a moment ago instead of
    // writing the defaults over it.
    EXPECT_FALSE(defaults.object("previewSkipWords").has_value());
    EXPECT_FALSE(ui::SettingsText::skipWordsResetEnabled(" CLICK ,GUIDE "));
    // Order counts in the comparison with the defaults, while case and spacing do not.
    EXPECT_TRUE(ui::SettingsText::skipWordsResetEnabled("guide, click"));
    EXPECT_EQ(ui::SettingsText::commitSkipWords(defaults, ""), "click, guide");
    // Only commas separate words, so this remains one word. It also leaves a stored value behind,
    // which the reset below then has to remove.
    EXPECT_EQ(ui::SettingsText::commitSkipWords(defaults, "count;in"), "count;in");
    EXPECT_EQ(ui::SettingsText::resetSkipWords(defaults), "click, guide");
    EXPECT_FALSE(defaults.object("previewSkipWords").has_value());
}

struct TitleCase {
    std::string name;
    // The flags stand in the order artist, key, tempo, time, as the samples in the table show.
    selvy::SongTitleFields fields;
    std::string sample;
    bool warns;
};
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }

class TitleSample : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleSample, ShowsTheSampleSongUnderTheChosenFields)
{
    const TitleCase& c = GetParam();
    EXPECT_EQ(ui::SettingsText::sampleTitle(c.fields), c.sample);
    // The warning stays away only if key is on and both tempo and time are off. Artist makes no
    // difference, as the first and fourth rows show.
    EXPECT_EQ(ui::SettingsText::outdatedWarning("1.2.0", c.fields).has_value(), c.warns);
    // Without a known installed version there is nothing to warn about, whatever the fields.
    EXPECT_FALSE(ui::SettingsText::outdatedWarning(std::nullopt, c.fields).has_value());
}

// With every field off the braces still appear, empty. That row warns as well, because its key is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleSample,
    ::testing::Values(TitleCase{"ArtistAndKey", {true, true, false, false}, "Mercy {Quillmarsh Choir / Key: Amaj}", false},
                      TitleCase{"Everything", {true, true, true, true}, "Mercy {Quillmarsh Choir / Key: Amaj / Tempo: 72 BPM / Time: 4/4}", true},
                      TitleCase{"KeyAndTime", {false, true, false, true}, "Mercy {Key: Amaj / Time: 4/4}", true},
                      TitleCase{"KeyOnly", {false, true, false, false}, "Mercy {Key: Amaj}", false},
                      TitleCase{"Nothing", {false, false, false, false}, "Mercy {}", true}),
    caseName<TitleCase>);

TEST(TitleSettings, TheEmptyBracesNoteAndTheWarningText)
{
    EXPECT_TRUE(ui::SettingsText::showsEmptyTitleNote({false, false, false, false}));
    EXPECT_FALSE(ui::SettingsText::showsEmptyTitleNote({false, true, false, false}));
    EXPECT_EQ(*ui::SettingsText::outdatedWarning("1.2.0", {true, true, true, false}),
              "Corvanta 1.2.0 on this computer only reads titles with Key on and no BPM or Time. Update Corvanta to 1.4.0 or later before "
              "merging songs built like this.");
    EXPECT_EQ(ui::SettingsText::versionLine("2.1", "45"), "Version 2.1 (45)");
    EXPECT_EQ(ui::SettingsText::versionLine("2.1", std::nullopt), "Version 2.1");
    // A missing version number falls back to 1.0, while a missing build number simply drops the
    // brackets.
    EXPECT_EQ(ui::SettingsText::versionLine(std::nullopt, "7"), "Version 1.0 (7)");
}

// --- Sheet and card texts ----------------------------------------------------------------------

struct ZipCase {
    std::string name;
    size_t zips;
    std::string title, trashButton;
    std::vector<std::string> listed;  ///< message lines before the blank line
};
void PrintTo(const ZipCase& c, std::ostream* out) { *out << c.name; }

class ZipPromptText : public ::testing::TestWithParam<ZipCase> {};

// Builds a prompt with the given number of zips and compares the whole message, so line breaks and
// the closing paragraph are covered too.
TEST_P(ZipPromptText, TitleButtonAndAtMostFourListedZips)
{
    const ZipCase& c = GetParam();
    ZipPrompt prompt;
    prompt.folder = "/music/Downloads";
    // Shown as 12.3 MB, which means megabytes of 1,000,000 bytes; dividing by 1024 twice would
    // give 11.8.
    prompt.bytes = 12'345'678;
    // Counts from 1 so that the names match the "Song 1" lines in the table. Each entry pairs the
    // zip with the folder it unzips into.
    for (size_t i = 1; i <= c.zips; ++i)
        prompt.zips.push_back({"/music/Downloads/Song " + std::to_string(i) + ".zip", "/music/Downloads/Song " + std::to_string(i)});
    EXPECT_EQ(WindowText::zipTitle(c.zips), c.title);
    EXPECT_EQ(WindowText::zipTrashButton(c.zips), c.trashButton);
    const std::string message = WindowText::zipMessage(prompt);
    std::string expected;
    // Puts a line break between lines but not before the first, so the message has to start
    // directly with a bullet.
    for (const std::string& line : c.listed) expected += (expected.empty() ? "" : "\n") + line;
    expected += "\n\nIn \u201CDownloads\u201D, 12.3 MB zipped. Each unzips into a folder beside it. A zip only goes to the Trash once its "
                "folder has a song in it.";
    EXPECT_EQ(message, expected);
}

// Six zips list four names and then "and 2 more", so the remainder is the count minus four.
// Exactly four get no such line.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipPromptText,
    ::testing::Values(ZipCase{"One", 1, "1 MultiTracks download is still zipped", "Unzip and Move Zip to Trash", {"\u2022 Song 1"}},
                      ZipCase{"Four", 4, "4 MultiTracks downloads are still zipped", "Unzip and Move Zips to Trash",
                              {"\u2022 Song 1", "\u2022 Song 2", "\u2022 Song 3", "\u2022 Song 4"}},
                      ZipCase{"Six", 6, "6 MultiTracks downloads are still zipped", "Unzip and Move Zips to Trash",
                              {"\u2022 Song 1", "\u2022 Song 2", "\u2022 Song 3", "\u2022 Song 4", "and 2 more"}}),
    caseName<ZipCase>);

TEST(ClearTexts, SingularForOneSongPluralOtherwise)
{
    EXPECT_EQ(WindowText::clearTitle(1), "Remove all 1 song from the list?");
    EXPECT_EQ(WindowText::clearButton(1), "Clear 1 Song");
    EXPECT_EQ(WindowText::clearTitle(3), "Remove all 3 songs from the list?");
    EXPECT_EQ(WindowText::clearButton(3), "Clear 3 Songs");
    EXPECT_EQ(WindowText::alreadyConvertedLabel(2), "Already converted (2), skipped");
}

TEST(JobCardText, LaneSummaryCountsOnlyWhatIsFilledInWithSingularNouns)
{
    ConvertJob job;
    EXPECT_EQ(WindowText::laneSummary(job), "");
    // Text tracks are counted by number alone: these two are default-made and still give "2
    // lyric".
    job.textTracks.resize(2);
    job.sectionNotes = {"", " \t", "Build"};
    GuideCue on, off, blank;
    on.label = "Verse";
    off.label = "Chorus";
    off.enabled = false;
    blank.label = "  ";
    // Of the five cues only the three enabled ones with a label count. The disabled one and the
    // one whose label is just spaces are left out, in the same way as blank section notes.
    job.guideCues = {on, on, on, off, blank};
    EXPECT_EQ(WindowText::laneSummary(job), "2 lyric \u00B7 1 note \u00B7 3 cue");
    job.sectionNotes.clear();
    // A lane with nothing to count disappears together with its separator, so no "0 note" is
    // shown.
    EXPECT_EQ(WindowText::laneSummary(job), "2 lyric \u00B7 3 cue");
    job.guideCues.assign(12, on);
    EXPECT_EQ(WindowText::laneSummary(job), "2 lyric \u00B7 12 cue");
}

TEST(JobCardText, StatusLineShowsTheDetailElseTheTargetFolderElseNeedsATitle)
{
    ConvertJob job;
    // A title made only of spaces counts as missing, even though the other fields are filled in.
    job.meta = {"   ", "Band", "Gmaj", 72, "4:4"};
    EXPECT_EQ(WindowText::statusLine(job), "\u2192 Needs a title");
    job.meta.title = "Morning";
    // The expected folder name comes from the converter itself, so this checks that the card shows
    // the same name without fixing its format here.
    EXPECT_EQ(WindowText::statusLine(job), "\u2192 " + selvy::LibraryConverter::folderName(job.meta));
    // Once there is a detail it replaces the whole line, arrow included, although the title is
    // still set.
    job.detail = "Built";
    EXPECT_EQ(WindowText::statusLine(job), "Built");
}

// --- Hover card placement ----------------------------------------------------------------------

struct PlaceCase {
    std::string name;
    QRect anchor;
    ui::HoverEdge edge;
    // Top-left corner of the card, in the same coordinates as the anchor and the screen.
    QPoint origin;
};
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class HoverPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(HoverPlacement, BesideTheEdgeThenKeptOnTheVisibleScreen)
{
    const QRect screen(0, 0, 1000, 800);
    EXPECT_EQ(ui::placeHoverCard(GetParam().anchor, QSize(336, 100), GetParam().edge, screen), GetParam().origin);
}

// The card is 336 by 100 and stands 2 off the anchor. Below the middle anchor, x is 450 - 168 =
// 282 and y is 300 + 20 + 2 = 322. Where it would leave the screen vertically it changes sides:
// 782 + 100 passes 800, so y becomes 760 - 2 - 100 = 658. Horizontally it is only pushed back, to
// 1000 - 336 = 664 or to 0. The trailing card also goes above its anchor, to 658, and not merely
// up to 700.
INSTANTIATE_TEST_SUITE_P(
    Table, HoverPlacement,
    ::testing::Values(PlaceCase{"BelowInTheMiddle", QRect(400, 300, 100, 20), ui::HoverEdge::bottom, QPoint(282, 322)},
                      PlaceCase{"AboveInTheMiddle", QRect(400, 300, 100, 20), ui::HoverEdge::top, QPoint(282, 198)},
                      PlaceCase{"BottomEdgeNearScreenBottomFlipsAbove", QRect(400, 760, 100, 20), ui::HoverEdge::bottom, QPoint(282, 658)},
                      PlaceCase{"TopEdgeNearScreenTopFlipsBelow", QRect(400, 10, 100, 20), ui::HoverEdge::top, QPoint(282, 32)},
                      PlaceCase{"RightEdgePushesLeft", QRect(950, 300, 40, 20), ui::HoverEdge::bottom, QPoint(664, 322)},
                      PlaceCase{"LeftEdgePushesRight", QRect(5, 300, 40, 20), ui::HoverEdge::bottom, QPoint(0, 322)},
                      PlaceCase{"TrailingBelowScreenMovesAbove", QRect(100, 760, 40, 30), ui::HoverEdge::trailing, QPoint(142, 658)},
                      PlaceCase{"LeadingIsTheLeftSide", QRect(600, 300, 40, 20), ui::HoverEdge::leading, QPoint(262, 260)}),
    caseName<PlaceCase>);

}  // namespace

}  // namespace kestrova
