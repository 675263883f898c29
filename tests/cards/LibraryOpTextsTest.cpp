/*
 * Pins the wording of the messages and the start values a song library puts on screen while it
 * learns recordings, rewrites or checks song cards, trashes a song, opens a rename or refuses a
 * locked set. The functions are called with plain values, so no set is opened and no file is
 * written. Where one rule has many inputs, a case struct carries label, input and expected result,
 * and one parameterised test runs over the table. Nearly all comparisons are of the whole string,
 * so a changed word, dash or line break in a text has to be changed here as well.
 */
#include "cards/LibraryOpTexts.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy::cards {

// The tally is filled by position: recordings learned, recordings skipped, songs touched. {1, 4,
// 1} therefore reads as 1 learned, 4 skipped, 1 song.
struct LearnCase {
    const char* label;
    LearnTally tally;
    std::string sentence;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside its
// struct. Without it a failing case would be shown as a dump of bytes instead of its label.
void PrintTo(const LearnCase& c, std::ostream* os) { *os << c.label; }

class LibraryLearnReport : public ::testing::TestWithParam<LearnCase> {};

TEST_P(LibraryLearnReport, CountsWithSingularsAndTheShortFormOnlyWhenNothingHappened)
{
    EXPECT_EQ(learnReportSentence(GetParam().tally), GetParam().sentence);
}

// The short sentence depends on the first two numbers alone: {0, 0, 3} gets it although 3 songs
// were touched, while {0, 2, 0} keeps the long form. "recording" and "song" each take their
// singular from their own count.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryLearnReport,
    ::testing::Values(
        LearnCase{"NothingLearnedOrSkippedWhateverWasTouched", {0, 0, 3},
                  "Every cue the guide speaks was already recognised. Nothing to learn."},
        LearnCase{"OneOfEach", {1, 4, 1},
                  "Learned 1 recording across 1 song; 4 more were already recognised and skipped. Those songs' cards have been refreshed."},
        LearnCase{"OnlySkippedKeepsTheLongForm", {0, 2, 0},
                  "Learned 0 recordings across 0 songs; 2 more were already recognised and skipped. Those songs' cards have been refreshed."},
        LearnCase{"Plurals", {7, 0, 3},
                  "Learned 7 recordings across 3 songs; 0 more were already recognised and skipped. Those songs' cards have been refreshed."}),
    test::LabelName{});

TEST(LibraryLearnReport, CardProgressNamesTheSetWithoutItsExtension)
{
    // The name comes from the last path component, so the folder's key, tempo and meter must not
    // show up in the text.
    EXPECT_EQ(learnCardProgressText("/lib/Song - A | C | 120 BPM | 4:4/Song - A.als"), "Updating card: Song - A");
}

TEST(LibraryCardRewrite, KeepsTheStoredSwitchesAndTurnsBothOnWithoutACard)
{
    EXPECT_EQ(guideSwitchesOf(std::nullopt), (GuideSwitches{true, true}));
    songcard::SongCard card;
    // Just the loop guide is switched off. The second switch has to come from the fresh card's own
    // default, which shows that the two are read separately.
    card.loopGuide = false;
    EXPECT_EQ(guideSwitchesOf(card), (GuideSwitches{false, true}));
}

// Builds count rows that differ only in their lane name, numbered from 0, so the expected text can
// be built by the same counting.
std::vector<racks::CardMismatch> rowsOf(size_t count)
{
    std::vector<racks::CardMismatch> rows;
    for (size_t i = 0; i < count; ++i) rows.push_back({"lane " + std::to_string(i), "a", "b"});
    return rows;
}

TEST(LibraryCardCheckSummary, MatchingCardSaysNothingNeedsChanging)
{
    EXPECT_EQ(cardCheckSummary("Song", {}),
              "Song\n\nThe card already matches the session \u2014 nothing needs changing.\n\nRewriting it anyway is harmless, just slow.");
}

TEST(LibraryCardCheckSummary, ShowsEightRowsAndCountsTheRest)
{
    const std::string closing = "\n\nRewriting the card takes the session's answer in every case above. The .als itself is not touched.";
    std::string eight = "Song\n\n";
    // The line break goes before each row but the first, so the text ends without one and either
    // the closing or the "more" line can be joined to it directly.
    for (size_t i = 0; i < 8; ++i) eight += (i ? "\n" : "") + std::string("\u2022 lane ") + std::to_string(i) + ": card says a, file has b";
    EXPECT_EQ(cardCheckSummary("Song", rowsOf(8)), eight + closing);
    // Eight rows fit without a remainder line. With 9 the ninth is counted instead of shown, and
    // with 20 the remainder is 20 - 8 = 12.
    EXPECT_EQ(cardCheckSummary("Song", rowsOf(9)), eight + "\n\u2026and 1 more." + closing);
    EXPECT_EQ(cardCheckSummary("Song", rowsOf(20)), eight + "\n\u2026and 12 more." + closing);
}

struct SizeCase {
    const char* label;
    int64_t bytes;
    std::string text;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class LibraryTrashSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LibraryTrashSize, SwitchesToGigabytesAt1024MiBAndRoundsMegabytes)
{
    EXPECT_EQ(trashSizeText(GetParam().bytes), GetParam().text);
}

// The unit is chosen from the byte count before rounding: about 1023.6 MiB is still below the
// limit, so it rounds to "1024 MB" and not to "1.0 GB". Gigabytes keep one decimal: 5 + 300 / 1024
// = 5.29 gives "5.3 GB". The LL suffix keeps the products in 64 bits, as 5 * 1024 * 1048576 does
// not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryTrashSize,
                         ::testing::Values(SizeCase{"Empty", 0, "0 MB"}, SizeCase{"Exactly1024MiB", 1024LL * 1048576, "1.0 GB"},
                                           SizeCase{"JustUnder1024MiBRoundsUp", 1023LL * 1048576 + 1048576 * 6 / 10, "1024 MB"},
                                           SizeCase{"Tens", 37LL * 1048576 + 1048576 * 7 / 10, "38 MB"},
                                           SizeCase{"ManyGigabytes", 5LL * 1024 * 1048576 + 300LL * 1048576, "5.3 GB"}),
                         test::LabelName{});

TEST(LibraryTrashTexts, SummaryAndFailureNameTheFolder)
{
    // The pair is file count, then bytes. Zero takes the plural "files".
    EXPECT_EQ(trashSummary("Song - A", {0, 0}),
              "Song - A\n\n0 files, 0 MB. This is the whole song folder: the stems, the Ableton project, the AbleSet cues and the song "
              "card.\n\nIt goes to the Trash, so you can put it back from there.");
    EXPECT_EQ(trashFailureMessage("Song - A"),
              "Couldn\u2019t move \u201cSong - A\u201d to the Trash. It may be open in Ableton, or on a volume with no Trash.");
    EXPECT_EQ(cardUnreadableMessage("Song"), "Couldn\u2019t read \u201cSong\u201d. The .als may be open in Ableton, missing, or damaged.");
}

struct RenameCase {
    const char* label;
    std::string bpmText;
    std::string timeSig;
    std::optional<double> bpm;
    std::string shownTimeSig;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.label; }

class LibraryRenameStart : public ::testing::TestWithParam<RenameCase> {};

TEST_P(LibraryRenameStart, ReadsTheTempoOnlyWhenItIsANumberAndWritesTheMeterWithColons)
{
    const auto start = renameStart("T", "A", "Cmaj", GetParam().bpmText, GetParam().timeSig);
    EXPECT_EQ(start.bpm, GetParam().bpm);
    EXPECT_EQ(start.timeSig, GetParam().shownTimeSig);
    EXPECT_EQ(start.title, "T");
}

// The tempo text must be a number as a whole once outer blanks are dropped: " 87.5 " is read, "120
// BPM" is not. "0" is a number but still gives no tempo. The meter is converted independently, so
// "7/8" becomes "7:8" even when the tempo is unreadable.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryRenameStart,
                         ::testing::Values(RenameCase{"Whole", "128", "6/8", 128.0, "6:8"},
                                           RenameCase{"Fraction", " 87.5 ", "4:4", 87.5, "4:4"},
                                           RenameCase{"NotANumberGivesNoTempo", "fast", "7/8", std::nullopt, "7:8"},
                                           RenameCase{"TrailingTextGivesNoTempo", "120 BPM", "", std::nullopt, ""},
                                           RenameCase{"Empty", "", "", std::nullopt, ""},
                                           RenameCase{"ZeroGivesNoTempo", "0", "", std::nullopt, ""}),
                         test::LabelName{});

TEST(LibraryLockAlert, NamesTheMajorAndShowsUnderscoresAsSlashes)
{
    EXPECT_EQ(lockAlertTitle(), "Saved in an older Ableton version");
    EXPECT_EQ(lockAlertMessage("AC_DC", "Folder", 11),
              "\u201cAC/DC\u201d was saved in Ableton Live 11. The Song Library is locked to Live 12. Open it in Live 12 and save "
              "(that upgrades the file), then it'll unlock here.");
    // With an empty title the folder name takes its place, and its underscore is shown as a slash
    // too. Searching for the first sentence is enough here, since the rest of the wording is
    // compared in full above.
    EXPECT_NE(lockAlertMessage("", "Back_In Black", 13).find("\u201cBack/In Black\u201d was saved in Ableton Live 13."), std::string::npos);
}

}  // namespace selvy::cards
