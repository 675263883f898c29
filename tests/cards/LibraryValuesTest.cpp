/*
 * Checks the values a song library derives from cards, sets and folders: pads off the click
 * selection, a key for timing warnings, the version lock, section cues, folder totals, bar labels,
 * return routing and counted texts. Most tests pass literals straight to one function. The lock
 * test chains two, feeding the major taken from an optional card into the lock decision, and the
 * folder test needs real files in a temporary directory.
 */
#include "cards/LibraryValues.h"

#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace selvy::cards {

namespace fs = std::filesystem;
using Pads = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

// Both maps go from pad name to sample name; off lists the pads expected to be reported, in order.
struct PadsCase {
    const char* label;
    Pads song;
    Pads selection;
    Names off;
};

void PrintTo(const PadsCase& c, std::ostream* os) { *os << c.label; }

class LibraryClickOffPads : public ::testing::TestWithParam<PadsCase> {};

TEST_P(LibraryClickOffPads, ReportsOnlyPadsTheSongHasWithAnotherSample)
{
    EXPECT_EQ(clickOffPads(GetParam().song, GetParam().selection), GetParam().off);
}

// In the first case "Stick" and "stick" count as the same sample, "Kick" against "Rim" is
// reported, and Acc is ignored because the song has no such pad. An empty sample name on the
// song's side is not a difference either. The last case fixes the order by byte value, where upper
// case comes first: B, a, b.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryClickOffPads,
    ::testing::Values(
        PadsCase{"CaseOnlyAndMissingPadsAreNotReported",
                 {{"Hi", "Stick"}, {"Lo", "Kick"}},
                 {{"Hi", "stick"}, {"Lo", "Rim"}, {"Acc", "Bell"}},
                 {"Lo"}},
        PadsCase{"EmptySongMap", {}, {{"Hi", "Stick"}}, {}},
        PadsCase{"EmptySongSamples", {{"Hi", ""}, {"Lo", ""}}, {{"Hi", "Stick"}, {"Lo", "Kick"}}, {}},
        PadsCase{"PadsOnlyTheSongHas", {{"Extra", "Bell"}}, {}, {}},
        PadsCase{"ByteOrder", {{"b", "x"}, {"B", "x"}, {"a", "x"}}, {{"b", "y"}, {"B", "y"}, {"a", "y"}},
                 {"B", "a", "b"}}),
    test::LabelName{});

TEST(LibraryTimingWarningSignature, DoesNotDependOnTheOrderOfTheMismatches)
{
    const racks::TimingMismatch tempo{"Tempo", "120", "121"};
    const racks::TimingMismatch meter{"Time signature", "4/4", "3/4"};
    // Each mismatch becomes label=first>second and the parts are joined with "|". As both argument
    // orders give this one string, two sets of equal mismatches can be compared as text.
    EXPECT_EQ(timingWarningSignature({tempo, meter}), "Tempo=120>121|Time signature=4/4>3/4");
    EXPECT_EQ(timingWarningSignature({meter, tempo}), "Tempo=120>121|Time signature=4/4>3/4");
    EXPECT_EQ(timingWarningSignature({}), "");
}

struct LockCase {
    const char* label;
    std::optional<int64_t> cardMajor;  ///< absent: no card
    bool locked;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.label; }

class LibraryLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(LibraryLock, LocksSongsOfAnotherLive)
{
    std::optional<songcard::SongCard> card;
    // The card is created only when the case names a major, which keeps "no card" apart from a
    // card whose major is 0. Both must end up unlocked.
    if (GetParam().cardMajor) {
        card.emplace();
        card->liveMajor = *GetParam().cardMajor;
    }
    EXPECT_EQ(isLockedLiveMajor(savedByLiveMajor(card)), GetParam().locked);
}

// The lock works in both directions: 13 is locked just like 11, and 12 is the one known major that
// stays open.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryLock,
                         ::testing::Values(LockCase{"NoCard", std::nullopt, false},
                                           LockCase{"CardWithoutMajor", 0, false},
                                           LockCase{"Live11", 11, true},
                                           LockCase{"Live12", 12, false},
                                           LockCase{"Live13", 13, true}),
                         test::LabelName{});

TEST(LibrarySectionCues, PairsNamesWithBeatsAndAppendsNonBlankNotes)
{
    // Names and beats are paired by index and the surplus on either side is dropped: Chorus has no
    // beat here, and beat 8 has no name in the second call. A note is trimmed before it goes into
    // braces, so " " adds nothing, and the list of notes may be shorter than the names.
    const auto cues = sectionCues({"Intro", "Verse", "Chorus"}, {0, 16}, {" ", " soft\t"});
    EXPECT_EQ(cues, (std::vector<LibraryCue>{{0, "Intro"}, {16, "Verse {soft}"}}));
    EXPECT_EQ(sectionCues({"Intro"}, {0, 8}, {}), (std::vector<LibraryCue>{{0, "Intro"}}));
}

TEST(LibraryFolderFileStats, CountsHiddenAndNestedRegularFiles)
{
    test::TempDir dir;
    fs::create_directories(dir.path() / "empty");
    EXPECT_EQ(folderFileStats(dir.path() / "empty"), (FolderFileStats{0, 0}));
    // A folder that does not exist gives the same zeros as an empty one instead of an error.
    EXPECT_EQ(folderFileStats(dir.path() / "missing"), (FolderFileStats{0, 0}));
    test::writeBytes(dir.path() / "song/.hidden", std::string(10, 'x'));
    test::writeBytes(dir.path() / "song/sub/stem.wav", std::string(5, 'x'));
    fs::create_symlink(dir.path() / "song/.hidden", dir.path() / "song/link");
    // The two regular files give 10 + 5 = 15 bytes. The link is left out; following it would make
    // 3 files and 25 bytes.
    EXPECT_EQ(folderFileStats(dir.path() / "song"), (FolderFileStats{2, 15}));
}

struct BarCase {
    const char* label;
    std::vector<songcard::MeterPointRec> meterMap;
    const char* timeSig;
    double beat;
    const char* expected;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.label; }

class LibraryBarLabel : public ::testing::TestWithParam<BarCase> {};

TEST_P(LibraryBarLabel, CountsBarsOverTheMeter)
{
    const BarCase& c = GetParam();
    EXPECT_EQ(libraryBarLabel(c.meterMap, c.timeSig, c.beat), c.expected);
}

// Beats are quarter notes, while the label counts in the meter's own unit. In 6/8 a bar lasts 3
// beats, so beat 3.0 opens bar 2, and beat 1.5 is three eighths in, which is "1.4". In the meter
// change case beat 8 opens bar 3 and beat 11 opens bar 4. In the last case the folder's 4/4 would
// have given "1.4" for beat 3, so "2.1" shows that the card's map was used.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryBarLabel,
    ::testing::Values(BarCase{"StartOfSong", {}, "", 0, "1.1"},
                      BarCase{"HalfBeat", {}, "4/4", 0.5, "1.1.5"},
                      BarCase{"FolderSixEightSecondBar", {}, "6/8", 3.0, "2.1"},
                      BarCase{"FolderSixEightInEighths", {}, "6/8", 1.5, "1.4"},
                      BarCase{"UnreadableMeterIsFourFour", {}, "six", 4.0, "2.1"},
                      BarCase{"CardMeterChange", {{0, 201}, {8, 200}}, "4/4", 11.0, "4.1"},
                      BarCase{"CardMeterWinsOverFolder", {{0, 302}}, "4/4", 3.0, "2.1"}),
    test::LabelName{});

}  // namespace selvy::cards

namespace selvy::cards {

TEST(LibraryReturnIndexes, TracksNoReturnListsStayUnrouted)
{
    std::vector<songcard::ReturnRec> returns(2);
    returns[0].stems = {"Keys"};
    returns[1].stems = {"Bass", "Keys"};
    // One entry per track name, in the order asked for. Keys is listed by both returns and takes
    // the first, index 0; "keys" finds none because the comparison is case-sensitive.
    const std::vector<std::optional<size_t>> expected{1, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(returnIndexes({"Bass", "Keys", "Drums", "keys"}, returns), expected);
    EXPECT_EQ(returnIndexes({"Bass"}, {}), std::vector<std::optional<size_t>>{std::nullopt});
}

TEST(LibraryTexts, ProgressAndBannerCountAsWorded)
{
    // The first argument is how many are already done, so the text shows one more than that.
    EXPECT_EQ(readingProgressText(0, 5), "Reading 1 of 5");
    EXPECT_EQ(readingProgressText(4, 5), "Reading 5 of 5");
    // The count never runs past the total.
    EXPECT_EQ(readingProgressText(5, 5), "Reading 5 of 5");

    // Zero and negative counts give an empty text, so there is no sentence to show.
    EXPECT_EQ(unconvertedBannerText(0), "");
    EXPECT_EQ(unconvertedBannerText(-1), "");
    EXPECT_EQ(unconvertedBannerText(1), "1 MultiTracks download here isn't converted yet.");
    EXPECT_EQ(unconvertedBannerText(2), "2 MultiTracks downloads here aren't converted yet.");
    EXPECT_EQ(unconvertedBannerText(3), "3 MultiTracks downloads here aren't converted yet.");
}

TEST(LibraryTexts, CardBadgeAndClickCheckAsWorded)
{
    EXPECT_EQ(cardBadgeText(16), "CARD V16");
    EXPECT_EQ(clickCheckText(0), "Matches selection");
    EXPECT_EQ(clickCheckText(1), "1 pad differ");
    EXPECT_EQ(clickCheckText(2), "2 pads differ");
}

}  // namespace selvy::cards
