// The Song Library's plain rules: search and tag filter, row texts and badges, the detail
// page's small values, bar labels and the arrangement map's geometry.
#include "SelvyUI/LibraryRules.h"
#include "music/TimeSignature.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

namespace rules = selvy::ui::LibraryRules;
using selvy::LibraryScanner::FinishedSong;
using selvy::cards::LibraryCue;
using selvy::songcard::SongCard;

// Sets only the title, the folder name and the name tags; tests assign artist, key, bpm or timeSig
// themselves when a rule reads them.
FinishedSong song(std::string title, std::string displayName = "Song | C", std::vector<std::string> tags = {})
{
    FinishedSong s;
    s.title = std::move(title);
    s.displayName = std::move(displayName);
    s.nameTags = std::move(tags);
    return s;
}

// Names each table case after its own name field. GoogleTest accepts only unique names of letters,
// digits and underscores here, so case names are written without spaces.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// --- Search and tag filter ----------------------------------------------------------------

struct FilterCase {
    std::string name;
    std::string search;
    std::set<std::string> tags;
    // Indexes into the three entries the test builds, in list order: 0 is AC_DC Cover, 1 is
    // Morning Light, 2 is the untitled mix.
    std::vector<size_t> kept;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the struct's raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class LibraryFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LibraryFilter, KeepsSongsMatchingQueryAndEveryChosenTagInListOrder)
{
    FinishedSong a = song("AC_DC Cover", "AC_DC Cover | E", {"live"});
    a.artist = "Band";
    a.key = "Emin";
    FinishedSong b = song("Morning Light", "Morning Light | G");
    b.artist = "Nora";
    FinishedSong c = song("", "Untitled_Mix | A", {"live", "acoustic"});
    // The second argument carries tags that are not part of the song's name. Only Morning Light
    // gets one, so the "#worship" case can match only through it.
    const std::vector<rules::SearchEntry> entries{rules::searchEntry(a, {}), rules::searchEntry(b, {"Worship"}),
                                                  rules::searchEntry(c, {})};
    EXPECT_EQ(rules::filterIndexes(entries, GetParam().search, GetParam().tags), GetParam().kept);
}

// The query is matched against several texts of an entry, tags included. "ac" with the tag "live"
// keeps 0 through AC_DC and 2 only through its tag "acoustic", as nothing else in that song holds
// "ac". Chosen tags are joined by and: "live" alone keeps 0 and 2, while "live" plus "acoustic"
// keeps just 2.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryFilter,
    ::testing::Values(FilterCase{"BlanksOnlyKeepAll", " \t ", {}, {0, 1, 2}}, FilterCase{"CapitalsAsLower", "MORNING", {}, {1}},
                      FilterCase{"SlashFindsUnderscoreTitle", "ac/dc", {}, {0}},
                      FilterCase{"HashTagFindsStoredTagIgnoringCase", "#worship", {}, {1}},
                      FilterCase{"ArtistAndKey", "emin", {}, {0}}, FilterCase{"FolderName", "untitled_mix", {}, {2}},
                      FilterCase{"EveryChosenTagNeeded", "", {"live", "acoustic"}, {2}},
                      FilterCase{"TagIgnoringCase", "", {"LIVE"}, {0, 2}}, FilterCase{"TagAndQuery", "ac", {"live"}, {0, 2}},
                      FilterCase{"NothingMatches", "zzz", {}, {}}),
    caseName<FilterCase>);

// --- Row texts ----------------------------------------------------------------------------

TEST(LibraryRows, TitleDropsItsTagsAndShowsSlashesAndAnEmptyTitleFallsBackToFolderName)
{
    // The song's nameTags list is empty here, so the tags are cut out by reading the title text
    // itself. The flag is true for this line and false for the folder-name fallback below, which
    // keeps its key suffix.
    EXPECT_EQ(rules::titleLine(song("AC_DC #live #loud")), (rules::TitleLine{"AC/DC", true}));
    EXPECT_EQ(rules::titleLine(song("", "Either_Or | C")), (rules::TitleLine{"Either/Or | C", false}));
}

TEST(LibraryRows, MetaLineCountsTempoChangesOnlyOnCardsFromVersion17)
{
    FinishedSong s = song("X");
    s.key = "G";
    s.timeSig = "6/8";
    // Without a card there is no tempo change count, and the unset bpm leaves neither a gap nor a
    // doubled dot.
    EXPECT_EQ(rules::metaLine(s, nullptr), "G · 6/8");
    SongCard card;
    card.version = 18;
    card.alsTempoChanges = 1;
    EXPECT_EQ(rules::metaLine(s, &card), "G · 6/8 · 1 tempo change");
    card.alsTempoChanges = 3;
    s.bpm = "72";
    EXPECT_EQ(rules::metaLine(s, &card), "G · 72 BPM · 6/8 · 3 tempo changes");
    // Only the version changes and alsTempoChanges is still 3, so the count vanishes because of
    // the card's version alone.
    card.version = 16;
    EXPECT_EQ(rules::metaLine(s, &card), "G · 72 BPM · 6/8");
    // The dot is put only between two non-empty texts, so either side may be missing without
    // leaving a stray separator.
    EXPECT_EQ(rules::joinDot("", "G"), "G");
    EXPECT_EQ(rules::joinDot("Nora", ""), "Nora");
    EXPECT_EQ(rules::joinDot("", ""), "");
}

TEST(LibraryRows, ExtraTagsLeaveOutNameTagsIgnoringCase)
{
    // The first list holds the name's tags, the second the stored ones. "Live" is dropped because
    // "live" is already in the name, and the remaining tag gets its hash sign here.
    EXPECT_EQ(rules::extraTagsLine({"live"}, {"Live", "acoustic"}), "#acoustic");
    EXPECT_EQ(rules::extraTagsLine({"live"}, {"LIVE"}), "");
}

TEST(LibraryRows, StoredTagsAndColourPreferTheJobThenTheCard)
{
    SongCard card;
    card.setTags({"card"});
    card.storedColor = "blue";
    // An empty list from the job is an answer, "no tags", and beats the card's list. Only nullopt,
    // where the job says nothing, lets the card decide.
    EXPECT_EQ(rules::storedTags(std::vector<std::string>{}, &card), std::vector<std::string>{});
    EXPECT_EQ(rules::storedTags(std::nullopt, &card), std::vector<std::string>{"card"});
    EXPECT_EQ(rules::storedTags(std::nullopt, nullptr), std::vector<std::string>{});
    // The same distinction holds for the colour: an empty string from the job means no colour and
    // must not fall through to the card's blue or the title's red.
    EXPECT_EQ(rules::songColor(std::string{}, &card, "T [red]"), std::nullopt);
    EXPECT_EQ(rules::songColor(std::nullopt, &card, "T [red]"), "blue");
    // A card that is present but holds an empty colour still ends the search, so the bracketed
    // colour in the title is read only when there is neither a job value nor a card.
    card.storedColor = "";
    EXPECT_EQ(rules::songColor(std::nullopt, &card, "T [red]"), std::nullopt);
    EXPECT_EQ(rules::songColor(std::nullopt, nullptr, "T [red]"), "red");
}

TEST(LibraryRows, SongCountAsWorded)
{
    EXPECT_EQ(rules::songCountText(0), "0 songs");
    EXPECT_EQ(rules::songCountText(1), "1 song");
    // While a search or a tag hides songs the count says how many of them show.
    EXPECT_EQ(rules::songCountText(5, 5), "5 songs");
    // The second argument is the total. The noun follows the total and not the number shown, hence
    // "0 of 1 song"; when both are equal the plain form is used.
    EXPECT_EQ(rules::songCountText(2, 5), "2 of 5 songs");
    EXPECT_EQ(rules::songCountText(0, 1), "0 of 1 song");
    EXPECT_EQ(rules::songCountText(0, 0), "0 songs");
}

// --- Badges -------------------------------------------------------------------------------

TEST(LibraryBadges, StripHoldsGuideClickLockAndCardInOrderOnlyWhenKnown)
{
    using selvy::liveset::GuideLaneKind;
    using selvy::racks::ClickLaneKind;
    // Each unknown input adds no badge, so nothing known gives an empty strip and not a row of
    // placeholders.
    EXPECT_TRUE(rules::badgeStrip(std::nullopt, std::nullopt, nullptr).empty());
    SongCard card;
    card.version = 16;
    card.liveMajor = 11;
    // ClickLaneKind::none is a known result, that the song has no click, and earns a warning
    // badge; nullopt means the click is unknown and earns none. One card gives two badges here,
    // the Live lock and the card version.
    const auto strip = rules::badgeStrip(GuideLaneKind::ableSetCues, ClickLaneKind::none, &card);
    // The size has to stop the test on failure, because the lines below index the strip.
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_EQ(strip[0].text, "CUES");
    EXPECT_EQ(strip[0].tint, rules::Tint::blue);
    EXPECT_EQ(strip[1].text, "NO CLICK");
    EXPECT_EQ(strip[1].form, rules::Badge::Form::warning);
    EXPECT_EQ(strip[2].text, "Live 11");
    EXPECT_EQ(strip[2].hoverTitle, "Locked: saved in Live 11");
    EXPECT_EQ(strip[3].text, "CARD V16");
    EXPECT_EQ(strip[3].tint, rules::Tint::red);
    // Only the first 40 characters are compared, which ends before the version this build writes,
    // so that part of the text is not fixed by this test.
    EXPECT_EQ(strip[3].hoverDetail.substr(0, 40), "This song's card is v16; this build writ");
    // Live 12 is not locked, so the lock badge goes. The card badge stays even when the card is
    // current and only changes its tint and hover text.
    card.version = 19;
    card.liveMajor = 12;
    const auto current = rules::badgeStrip(std::nullopt, std::nullopt, &card);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].tint, rules::Tint::secondary);
    EXPECT_EQ(current[0].hoverTitle, "Song card is current");
    // A major version of 0 gives no lock badge, just as editHelp(0) gives the ordinary editing
    // text.
    EXPECT_FALSE(rules::lockedBadge(0));
}

// --- Detail values ------------------------------------------------------------------------

TEST(LibraryDetail, EditHelpPagesAndLaneNames)
{
    EXPECT_EQ(rules::editHelp(11), "Locked, saved in Live 11; re-save in Live 12 to edit");
    EXPECT_EQ(rules::editHelp(0), "Open in the Song Editor (same as the Convert side)");
    EXPECT_EQ(rules::editHelp(12), rules::editHelp(0));
    // Page numbers outside the range fall back to page 0 and are not clamped to the nearest page:
    // 4 gives 0, not 3.
    EXPECT_EQ(rules::detailPage(-1), 0);
    EXPECT_EQ(rules::detailPage(3), 3);
    EXPECT_EQ(rules::detailPage(4), 0);
    EXPECT_EQ(rules::lyricLaneName(""), "(unnamed lane)");
}

TEST(LibraryDetail, ATrackNoReturnListsGetsNoLine)
{
    std::vector<selvy::songcard::TrackRec> tracks(3);
    tracks[0].name = "Keys";
    tracks[1].name = "Bass";
    tracks[2].name = "Pad";
    std::vector<selvy::songcard::ReturnRec> returns(2);
    returns[0].stems = {"Bass"};
    returns[1].stems = {"Keys", "Bass"};
    // The result has one entry per track, in track order, holding the index of the first return
    // whose stems name that track. Bass is listed by both returns and gets 0, Keys only by the
    // second and gets 1, and Pad by none and gets nullopt.
    const auto lines = rules::returnLines(tracks, returns);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], 1u);
    EXPECT_EQ(lines[1], 0u);
    EXPECT_EQ(lines[2], std::nullopt);
}

TEST(LibraryDetail, AReturnsOutputLineNamesWhereItPlaysNeverARoutingCode)
{
    struct Case {
        const char* output;
        const char* target;
        const char* shown;
    };
    // A readable label is shown as it is, whatever the target says. A label that is itself a track
    // routing code becomes "Another track", and an empty label falls back to the target, so
    // "AudioOut/Main" reads "Main". With both empty the line stays empty.
    const Case cases[] = {
        {"Ext. Out 5/6", "AudioOut/External/S2", "Ext. Out 5/6"},
        {"Premaster", "AudioOut/Track.12/TrackIn", "Premaster"},
        // An older card holds the code where the label goes.
        {"AudioOut/Track.12/TrackIn", "AudioOut/Track.12/TrackIn", "Another track"},
        {"AudioOut/Track.3/DeviceIn.0.R0,ChainIn", "AudioOut/Track.3/DeviceIn.0.R0,ChainIn", "Another track"},
        {"", "AudioOut/Main", "Main"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        selvy::songcard::ReturnRec ret;
        ret.output = c.output;
        ret.outputTarget = c.target;
        EXPECT_EQ(rules::returnOutputText(ret), c.shown) << c.output << " / " << c.target;
    }
}

TEST(LibraryDetail, TimingWarningHidesOnlyWhileTheDismissedMismatchesStay)
{
    const std::vector<selvy::racks::TimingMismatch> one{{"Tempo", "72", "74"}};
    // A dismissal is remembered as a signature of the mismatches that were on show. When a second
    // mismatch joins the first the signature no longer fits, so the warning returns; a null
    // pointer means nothing was dismissed.
    const std::string dismissed = selvy::cards::timingWarningSignature(one);
    EXPECT_FALSE(rules::showsTimingWarning({}, nullptr));
    EXPECT_TRUE(rules::showsTimingWarning(one, nullptr));
    EXPECT_FALSE(rules::showsTimingWarning(one, &dismissed));
    const std::vector<selvy::racks::TimingMismatch> more{{"Tempo", "72", "74"}, {"Time signature", "4/4", "6/8"}};
    EXPECT_TRUE(rules::showsTimingWarning(more, &dismissed));
}

struct BarCase {
    std::string name;
    // When this is empty the bars are counted over timeSig instead.
    std::vector<selvy::songcard::MeterPointRec> meterMap;
    std::string timeSig;
    // Counted in quarter notes whatever the meter is, so a 6/8 bar is 3 long.
    double beat;
    std::string label;
};
void PrintTo(const BarCase& c, std::ostream* out) { *out << c.name; }

class LibraryBarLabels : public ::testing::TestWithParam<BarCase> {};

TEST_P(LibraryBarLabels, CountBarsOverTheCardMeterElseTheFolderMeter)
{
    EXPECT_EQ(selvy::cards::libraryBarLabel(GetParam().meterMap, GetParam().timeSig, GetParam().beat), GetParam().label);
}

// Meter points store a time signature as one encoded integer, so the table builds its values with
// the same encoder.
const int64_t fourFour = selvy::TimeSignature::abletonEncoded(4, 4);
const int64_t threeFour = selvy::TimeSignature::abletonEncoded(3, 4);

// Labels read bar.beat, with a fraction of a beat as a third part. In 6/8 the beat is an eighth,
// so 1.5 quarters is three eighths in and reads 1.4. With 4/4 from 0 and 3/4 from 8, the first two
// bars fill beats 0 to 8 and bar 3 runs from 8 to 11: beat 9 is 3.2 and beat 11 starts bar 4.
INSTANTIATE_TEST_SUITE_P(Table, LibraryBarLabels,
                         ::testing::Values(BarCase{"Start", {}, "4/4", 0, "1.1"}, BarCase{"SixEightBar", {}, "6/8", 3, "2.1"},
                                           BarCase{"SixEightEighths", {}, "6/8", 1.5, "1.4"},
                                           BarCase{"UnreadableIsFourFour", {}, "x", 4, "2.1"},
                                           BarCase{"Fraction", {}, "4/4", 0.5, "1.1.5"},
                                           BarCase{"CardMeterChange", {{0, fourFour}, {8, threeFour}}, "4/4", 11, "4.1"},
                                           BarCase{"CardMeterSecondBeat", {{0, fourFour}, {8, threeFour}}, "4/4", 9, "3.2"}),
                         caseName<BarCase>);

// --- Arrangement map ----------------------------------------------------------------------

TEST(LibraryMap, LanesComeFromTheCardOrFallBackToOneGuideLaneOfPageCues)
{
    const std::vector<LibraryCue> cues{{4, "VERSE"}, {12, "CHORUS"}};
    // A null lane list means the card offers no lanes, so the page's cues fill one lane, each
    // drawn a quarter beat long.
    const auto fallback = rules::mapLanes(nullptr, cues);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].name, "+GUIDE");
    EXPECT_FALSE(fallback[0].custom);
    EXPECT_EQ(fallback[0].cues[1], (rules::MapCue{12, "CHORUS", 0.25}));
    // An empty list is different from a null one: it says the song has no lanes, and the fallback
    // must not appear.
    const std::vector<selvy::songcard::MapLaneRec> none;
    EXPECT_TRUE(rules::mapLanes(&none, cues).empty());
    // The card's record puts the custom flag before the clips, while MapLane puts it after them;
    // the brace lists here depend on that order.
    const std::vector<selvy::songcard::MapLaneRec> card{{"Lights", true, {{0, "Go", 4}}}};
    EXPECT_EQ(rules::mapLanes(&card, cues), (std::vector<rules::MapLane>{{"Lights", {{0, "Go", 4}}, true}}));
}

TEST(LibraryMap, SongEndContentWidthAndHeight)
{
    // The map never ends before beat 24. A later clip pushes the end out: one at 92 lasting 8 ends
    // at 100, and 8 beats of room make 108.
    EXPECT_EQ(rules::songEnd({}, {}), 24);
    // 24 beats at 7 points each would be 168, so the minimum width of 320 applies; 108 beats give
    // 756 and pass it.
    EXPECT_EQ(rules::contentWidth(24, 7), 320);
    EXPECT_EQ(rules::songEnd({{10, "A"}}, {}), 24);
    const std::vector<rules::MapLane> lanes{{"L", {{92, "X", 8}}, false}};
    EXPECT_EQ(rules::songEnd({{10, "A"}}, lanes), 108);
    EXPECT_EQ(rules::contentWidth(108, 7), 756);
    EXPECT_EQ(rules::mapHeight({}, 0), 83);
    EXPECT_EQ(rules::mapHeight({}, 2), 83 + 2 * 37);
    // A lane without clips does not count as content, so the note is still shown over it.
    EXPECT_TRUE(rules::showsEmptyNote({}, {{"L", {}, false}}));
    EXPECT_FALSE(rules::showsEmptyNote({}, lanes));
}

TEST(LibraryMap, SectionHueIsSharedAcrossBracesAndCountInsAreFound)
{
    EXPECT_EQ(rules::sectionHueIndex("Verse"), rules::sectionHueIndex("VERSE{soft}"));
    // An empty name leaves the hash at its djb2 start value: 5381 modulo 12 is 5.
    EXPECT_EQ(rules::sectionHueIndex(""), 5);
    // A leading brace must not leave the name empty, so the text after it is taken up to the next
    // opening brace, closing brace included. A lone brace has nothing after it and is kept whole.
    EXPECT_EQ(rules::sectionBaseName("{x}{Bridge}"), "x}");
    EXPECT_EQ(rules::sectionBaseName("{"), "{");
    for (const char* name : {"Count-In", "COUNT IN", "count in {2 bars}"}) EXPECT_TRUE(rules::isCountInSection(name)) << name;
    EXPECT_FALSE(rules::isCountInSection("Verse"));
    // djb2 over "A" (65): 5381 * 33 + 65 = 177638, which is 2 modulo 12.
    EXPECT_EQ(rules::sectionHueIndex("a"), 177638 % 12);
}

TEST(LibraryMap, SectionLabelsTruncateByCharacters)
{
    // Too narrow a section gets no label at all. At width 40 five characters fit, so "Verse" stays
    // whole and longer names become four characters and an ellipsis.
    EXPECT_EQ(rules::sectionLabel("Verse", 20), std::nullopt);
    EXPECT_EQ(rules::sectionLabel("Verse", 40), "Verse");
    EXPECT_EQ(rules::sectionLabel("Bridge 2", 40), "Brid…");
    // The accented letters take two bytes each in UTF-8. Cutting after four bytes would split the
    // "ï"; cutting after four characters keeps "Ünïc" intact.
    EXPECT_EQ(rules::sectionLabel("Ünïcödé", 40), "Ünïc…");
}

TEST(LibraryMap, HoverFindsTheSectionLeftOfThePointerAndTheNearestClipWithin16Points)
{
    EXPECT_EQ(rules::hoveredSection({}, 5), std::nullopt);
    // A pointer left of the first section still picks that section; only an empty list gives none.
    // A section's own start already belongs to it, so 50 picks the second.
    EXPECT_EQ(rules::hoveredSection({10, 50}, 2), 0u);
    EXPECT_EQ(rules::hoveredSection({10, 50}, 50), 1u);
    EXPECT_EQ(rules::hoveredSection({10, 50}, 999), 1u);
    // The reach includes its limit: 17 points away finds nothing and 16 finds the clip. Halfway
    // between two clips the earlier one wins.
    EXPECT_EQ(rules::hoveredCue({100}, 117), std::nullopt);
    EXPECT_EQ(rules::hoveredCue({100}, 116), 0u);
    EXPECT_EQ(rules::hoveredCue({100, 120}, 110), 0u);
    EXPECT_TRUE(rules::drawsSpan(1, 0, 7));
    // Lowering either the first or the third argument is enough to stop the span being drawn.
    EXPECT_FALSE(rules::drawsSpan(0.5, 0, 7));
    EXPECT_FALSE(rules::drawsSpan(1, 0, 3.9));
    EXPECT_EQ(rules::labelledCues({0, 20, 31, 70}, std::nullopt), (std::vector<bool>{true, false, true, true}));
    // The hovered clip is skipped and does not count as the last label drawn. That frees the clip
    // at 20 to be labelled, which in turn blocks the one at 31.
    EXPECT_EQ(rules::labelledCues({0, 20, 31}, 0u), (std::vector<bool>{false, true, false}));
}

// Which clips of a lane get a label: left to right, each more than 30 points past the last label
// drawn, whatever the clips are called, so dense clips are labelled sparsely from the left; the
// hovered clip is named by its hover box instead.
struct ClipLabelCase {
    std::string name;
    std::vector<double> startXs;
    // Index into startXs, or nullopt when the pointer is on no clip.
    std::optional<size_t> hovered;
    std::vector<bool> labelled;
};
void PrintTo(const ClipLabelCase& c, std::ostream* out) { *out << c.name; }

class LibraryMapClipLabels : public ::testing::TestWithParam<ClipLabelCase> {};

TEST_P(LibraryMapClipLabels, LabelledSparselyFromTheLeft)
{
    const ClipLabelCase& c = GetParam();
    EXPECT_EQ(rules::labelledCues(c.startXs, c.hovered), c.labelled);
}

// The distance is measured from the last label drawn, not from the clip before. In the crowded
// case 527 is labelled, 538 is 11 past it and is not, and 573 is 46 past it and is. Then 584 and
// 596 are too close to 573, while 608 is 35 past it and 619 is too close again.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryMapClipLabels,
    ::testing::Values(ClipLabelCase{"FarApartAllLabelled", {0, 100, 200}, std::nullopt, {true, true, true}},
                      ClipLabelCase{"ThirtyPointsIsTooClose", {0, 30, 61}, std::nullopt, {true, false, true}},
                      // Each clip more than 30 points past the last label has its own, however
                      // close the clip after it.
                      ClipLabelCase{"CrowdedClipsFromTheLeft", {492, 527, 538, 573, 584, 596, 608, 619}, std::nullopt,
                                    {true, true, false, true, false, false, true, false}},
                      ClipLabelCase{"HoveredClipUnlabelled", {0, 40, 100}, 1u, {true, false, true}},
                      ClipLabelCase{"TwoClipsAtOneBeatTheFirstNamed", {50, 50}, std::nullopt, {true, false}},
                      // A section's callout among count words on the +GUIDE row: ONE at 0, TWO at
                      // 40, VERSE 1 at 80, TWO, THREE and FOUR at 90, 100 and 110, CHORUS at 200;
                      // then a count word 25 points before a callout, which goes without.
                      ClipLabelCase{"ACalloutAmongCountWords", {0, 40, 80, 90, 100, 110, 200}, std::nullopt,
                                    {true, true, true, false, false, false, true}},
                      ClipLabelCase{"ACountWordJustBeforeACallout", {0, 25}, std::nullopt, {true, false}}),
    caseName<ClipLabelCase>);

TEST(LibraryMap, HoverBoxesStayInsideTheRow)
{
    // The box is the text size plus 10 across and 4 down, so 40 by 11 becomes 50 by 15. It starts
    // 4 points right of the section and rests on the row's lower edge, 24 - 15 = 9.
    EXPECT_EQ(rules::sectionHoverBox(10, 40, 11, 320, 24), (rules::BoxPlace{14, 9, 50, 15}));
    // Near the right edge a section's box is pushed back to fit: 320 - 50 = 270.
    EXPECT_EQ(rules::sectionHoverBox(300, 40, 11, 320, 24), (rules::BoxPlace{270, 9, 50, 15}));
    // A clip's box flips to the other side of the clip instead: 300 - 4 - 50 = 246.
    EXPECT_EQ(rules::cueHoverBox(300, 40, 11, 320, 34), (rules::BoxPlace{246, 12, 50, 15}));
    // Neither side has room in a row 50 wide, so the box starts at 0, and its height is cut to the
    // 8 points left below 12.
    EXPECT_EQ(rules::cueHoverBox(20, 40, 11, 50, 20), (rules::BoxPlace{0, 12, 50, 8}));
}

}  // namespace
