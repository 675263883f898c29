/*
 * Pins the wording of the library's batch dialogs and reports, and the choice of songs behind
 * them. Small builders make songs, cards and results in memory, which the tests hand to the text
 * functions. For "make consistent", consistencyIssues and songsWithOutdatedCards sort the songs,
 * makeConsistentLists turns the same songs into work lists, and the title, button and message
 * functions put the counts into words. Results of a finished run go through songsLeftUnchanged,
 * cuesReport and runSummary instead. Texts are compared character by character, so a changed word,
 * curly quote or line break there needs the same change here.
 */
#include "batch/LibraryBatchTexts.h"

#include <gtest/gtest.h>

namespace kestrova::librarytexts {
namespace {

namespace fs = std::filesystem;

// Derives the whole song from its bare name: "A" gives the folder "/library/A | Artist", the set
// "A.als" inside it and the display name "A | Artist". Equal names give equal songs, so a test can
// expect song("A") without keeping the one it passed in. Nothing is created on disk.
BatchSong song(const std::string& name)
{
    const fs::path folder = fs::path("/library") / (name + " | Artist");
    return {folder, folder / (name + ".als"), name + " | Artist"};
}

// The defaults describe a card that raises nothing: version 18 is not outdated and Live major 12
// is not locked. Tests lower one number to get another state, as in card(12) for an old card or
// card(18, 11) for a locked song. Should the current card version go up, the default must follow,
// or songs meant to be quiet will count as outdated.
selvy::songcard::SongCard card(int64_t version = 18, int64_t liveMajor = 12)
{
    selvy::songcard::SongCard out;
    out.version = version;
    out.liveMajor = liveMajor;
    return out;
}

// With just a name and card() the song is in step; each further argument adds one reason for an
// issue. The set counts as readable, and a test that needs an unreadable one assigns setProblem
// afterwards.
ConsistencySong listed(const std::string& name, std::optional<selvy::songcard::SongCard> songCard, bool unnamed = false,
                       int64_t missingCues = 0)
{
    return {song(name), name, std::move(songCard), unnamed, missingCues, std::nullopt};
}

// Every count but 1 takes the plural, zero included. Titles write "songs" in lower case and
// buttons "Songs" in upper case, so the two cannot share one noun.
TEST(LibraryBatchTexts, ConversionDialogsCountTheirSongs)
{
    EXPECT_EQ(cuesConversionTitle(2), "Convert 2 songs to AbleSet Cues?");
    EXPECT_EQ(cuesConversionTitle(1), "Convert 1 song to AbleSet Cues?");
    EXPECT_EQ(drumRackConversionTitle(3), "Convert 3 songs back to the drum-rack guide?");
    EXPECT_EQ(convertButton(2), "Convert 2 Songs");
    EXPECT_EQ(convertButton(1), "Convert 1 Song");
    EXPECT_EQ(restoreButton(0), "Restore 0 Songs");
    EXPECT_EQ(restoreButton(1), "Restore 1 Song");
    // An empty title switches to a sentence without quotes, which avoids asking about a song named
    // by an empty pair of quotes.
    EXPECT_EQ(resetDialogTitle(""), "Reset to backup?");
    EXPECT_EQ(resetDialogTitle("A | B"), "Reset \u201CA | B\u201D to its backup?");
    // With both flags true the voice line ends in "Generate" and the family "Anna" is not part of
    // it; with both false the family is named and the callouts stay active.
    const std::string generated = cuesConversionMessage(true, true, "Anna");
    EXPECT_NE(generated.find("Section callouts are deactivated (the plugin announces them)."), std::string::npos);
    EXPECT_TRUE(generated.ends_with("\nVoice: Generate (AbleSet\u2019s own voice)."));
    EXPECT_TRUE(cuesConversionMessage(false, false, "Anna").ends_with("Section callouts stay active on +GUIDE. Originals are backed up to "
                                                                      "\u201C.als.bak\u201D.\nVoice: family \u201CAnna\u201D (its WAVs are "
                                                                      "copied into each project)."));
    // A family is named as its menus name it.
    EXPECT_TRUE(cuesConversionMessage(false, false, "Stock/English").ends_with("Voice: family \u201CStock \u25B8 English\u201D (its WAVs are "
                                                                               "copied into each project)."));
    EXPECT_NE(drumRackConversionMessage("Stock/English").find("Samples use the \u201CStock \u25B8 English\u201D voice."), std::string::npos);
}

// Noun, verb and pronoun all follow the count: "1 song uses … convert it" against "3 songs use …
// convert them". When the first argument is true, the text offers the way back to the drum rack
// and shows no count.
TEST(LibraryBatchTexts, GuidePickerHelpAgreesWithItsCount)
{
    EXPECT_EQ(guidePickerHelp(false, 1), "1 song uses the drum-rack guide: pick \u201CCues\u201D to convert it.");
    EXPECT_EQ(guidePickerHelp(false, 3), "3 songs use the drum-rack guide: pick \u201CCues\u201D to convert them.");
    EXPECT_EQ(guidePickerHelp(false, 0), "0 songs use the drum-rack guide: pick \u201CCues\u201D to convert them.");
    EXPECT_EQ(guidePickerHelp(true, 0), "Every song is AbleSet Cues. Pick \u201CDrum Rack\u201D to convert them back.");
}

TEST(LibraryBatchTexts, ProgressNeverDividesByZero)
{
    // The first number is how many songs are finished, while the line names the song being worked
    // on, so 0 finished of 5 reads "1 of 5". The fraction uses the finished count unchanged: 4 of
    // 5 is 0.8. A total of zero gives 0.0, where a plain division would give NaN.
    EXPECT_EQ(progressLine({0, 5, "x", "Making consistent"}), "Making consistent\u2026 1 of 5");
    EXPECT_DOUBLE_EQ(progressFraction({4, 5, "x", "t"}), 0.8);
    EXPECT_DOUBLE_EQ(progressFraction({0, 0, "x", "t"}), 0.0);
}

// NoCard and Live11 have unnamed locators yet give no issue, because a song without a card or last
// saved by Live 11 is passed over. A Live major of 0 does not count as locked, so Live0 is
// reported for its one missing cue. That leaves Off and Live0, in the order they were listed.
TEST(LibraryBatchTexts, ConsistencyLeavesOutSongsWithoutCardsAndLockedSongs)
{
    auto off = card();
    // Just one of the four pads counts as different. "Wood" is not the selected "Click"; the empty
    // BEAT is ignored; "tick" equals "TICK" because letter case does not matter; and ONLYCARD has
    // no entry in the selection to differ from. Hence "click pads (1)".
    off.clickPads = {{"ACCENT", "Wood"}, {"BEAT", ""}, {"SIXTEENTH", "tick"}, {"ONLYCARD", "x"}};
    off.missingMedia = 1;
    const std::map<std::string, std::string> selection{{"ACCENT", "Click"}, {"BEAT", "Click"}, {"SIXTEENTH", "TICK"}};
    const std::vector<ConsistencySong> songs{
        listed("NoCard", std::nullopt, true, 3), listed("Live11", card(18, 11), true), listed("Off", off, true, 2),
        listed("Live0", card(18, 0), false, 1), listed("Fine", card())};
    const auto issues = consistencyIssues(songs, selection);
    ASSERT_EQ(issues.size(), 2u);
    // The order inside the vector is part of the contract: media, click pads, locators, then cue
    // samples, whatever order the song's fields were filled in.
    EXPECT_EQ(issues[0].issues,
              (std::vector<std::string>{"1 media file missing", "click pads (1)", "section locators unnamed", "cue samples (2)"}));
    EXPECT_EQ(issues[1].song, song("Live0"));
    EXPECT_EQ(makeConsistentTitle(1), "Make 1 song consistent?");
    // The third argument is the library's size. It shows up in the text when both other counts are
    // zero, so the 5 leaves no trace here.
    EXPECT_EQ(makeConsistentButton(1, 0, 5), "Update 1 Song");
}

TEST(LibraryBatchTexts, MakeConsistentDialogForNoneOneAndThirteenSongs)
{
    EXPECT_EQ(makeConsistentTitle(0), "Everything already matches");
    EXPECT_EQ(makeConsistentButton(0, 0, 0), "Re-apply to All 0");
    EXPECT_EQ(makeConsistentMessage({}, {}, "Anna", 0),
              "All songs already match the current guide voice \u201CAnna\u201D and click selection. Re-applying will back up and "
              "re-match all 0 songs anyway.");
    // rfind with position 0 can match at the start of the string alone, so a result of 0 means
    // "starts with". It checks the family's spelling without repeating the rest of the message.
    EXPECT_EQ(makeConsistentMessage({}, {}, "Stock/English", 3).rfind("All songs already match the current guide voice \u201CStock \u25B8 English\u201D", 0),
              0u);
    EXPECT_EQ(makeConsistentButton(0, 2, 4), "Update 2 Cards");
    EXPECT_EQ(makeConsistentButton(3, 2, 9), "Update 3 Songs + 2 Cards");

    // The empty second field leaves the issue without a short name, and the message falls back to
    // the display name "A | Artist". The thirteen songs further down do carry a short name and are
    // listed by it.
    std::vector<ConsistencyIssue> one{{song("A"), "", {"section locators unnamed"}, ""}};
    EXPECT_EQ(makeConsistentMessage(one, {}, "Anna", 1),
              "This song will be re-matched to the current guide voice \u201CAnna\u201D and click selection:\n\n\u2022  A | Artist, "
              "section locators unnamed\n\nIt is backed up to \u201C.als.bak\u201D first.");
    std::vector<ConsistencyIssue> two = one;
    two.push_back({song("B"), "", {"cue samples (2)"}, ""});
    EXPECT_EQ(makeConsistentMessage(one, {}, "Stock/English", 1).rfind("This song will be re-matched to the current guide voice \u201CStock \u25B8 English\u201D", 0),
              0u);
    EXPECT_EQ(makeConsistentMessage(two, {}, "Anna", 2),
              "These will be re-matched to the current guide voice \u201CAnna\u201D and click selection:\n\n\u2022  A | Artist, section "
              "locators unnamed\n\u2022  B | Artist, cue samples (2)\n\nEach is backed up to \u201C.als.bak\u201D first.");

    std::vector<ConsistencyIssue> thirteen;
    for (int i = 1; i <= 13; ++i) thirteen.push_back({song("S" + std::to_string(i)), "S" + std::to_string(i), {"cue samples (1)"}, ""});
    const std::string message = makeConsistentMessage(thirteen, {}, "Anna", 13);
    // The line breaks add up to 16: two after the opening sentence, eleven between the twelve
    // listed songs, one before "…and 1 more" and two before the closing sentence about backups.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2 + 11 + 1 + 2);
    EXPECT_NE(message.find("\u2022  S12, cue samples (1)\n\u2026and 1 more\n\n"), std::string::npos);
    // The comma belongs to the search: a listed song is followed by ", " and its issues, so "S13,"
    // would be found if the thirteenth song had its own line.
    EXPECT_EQ(message.find("S13,"), std::string::npos);
}

// Version 12 is outdated, but an old card alone is no issue, so Old gets its card rebuilt and its
// set is not rewritten. LockedOld has an even older card, yet Live major 10 keeps it out of both
// lists. The outdated card also prevents the fallback that takes all songs: rematch stays empty.
TEST(LibraryBatchTexts, OnlyOutdatedCardsRebuildCardsWithoutRewritingSets)
{
    const std::vector<ConsistencySong> songs{listed("Old", card(12)), listed("New", card()), listed("LockedOld", card(5, 10))};
    EXPECT_TRUE(consistencyIssues(songs, {}).empty());
    EXPECT_EQ(songsWithOutdatedCards(songs), (std::vector<BatchSong>{song("Old")}));
    const auto [rematch, cardOnly] = makeConsistentLists(songs, {});
    EXPECT_TRUE(rematch.empty());
    EXPECT_EQ(cardOnly, (std::vector<BatchSong>{song("Old")}));
}

TEST(LibraryBatchTexts, ReapplyTakesEveryUnlockedSongAndAnIssueSongOnce)
{
    // With no issue and no outdated card there is nothing particular to update, so the first list
    // becomes a re-apply over the unlocked songs. NoCard belongs to it, since a song without a
    // card is not known to be locked; Locked stays out.
    const std::vector<ConsistencySong> quiet{listed("A", card()), listed("NoCard", std::nullopt), listed("Locked", card(18, 11))};
    EXPECT_EQ(makeConsistentLists(quiet, {}).first, (std::vector<BatchSong>{song("A"), song("NoCard")}));

    // Both has an issue and an old card. It goes into the rematch list alone, so the run does not
    // take it up twice.
    const std::vector<ConsistencySong> mixed{listed("Both", card(10), true), listed("Old", card(10))};
    const auto [rematch, cardOnly] = makeConsistentLists(mixed, {});
    EXPECT_EQ(rematch, (std::vector<BatchSong>{song("Both")}));
    EXPECT_EQ(cardOnly, (std::vector<BatchSong>{song("Old")}));
}

// The dialog's message names every song card its button counts, so nothing the run rewrites
// goes unnamed; a song out of step whose card is old counts among the cards as well.
struct CardNamingCase {
    // Becomes the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores but no spaces, and must be unique in the table.
    std::string name;
    std::vector<ConsistencySong> songs;
    std::string button;
    std::string messageEnd;  ///< what the message ends with
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const CardNamingCase& value, std::ostream* out) { *out << value.name; }

class MakeConsistentCards : public ::testing::TestWithParam<CardNamingCase> {};

// Runs the texts as the dialog needs them: issues and outdated cards are worked out separately
// from the same songs, then meet in the button and the message. The click selection is empty, so
// no case can get an issue from its pads.
TEST_P(MakeConsistentCards, TheMessageNamesTheCardsTheButtonCounts)
{
    const CardNamingCase& input = GetParam();
    const auto issues = consistencyIssues(input.songs, {});
    const auto outdated = songsWithOutdatedCards(input.songs);
    const std::vector<std::string> names = outdatedCardNames(input.songs);
    // The names shown and the cards counted come from two functions; if their lengths differ, the
    // message and the button would disagree.
    ASSERT_EQ(names.size(), outdated.size());
    EXPECT_EQ(makeConsistentButton(issues.size(), outdated.size(), input.songs.size()), input.button);
    const std::string message = makeConsistentMessage(issues, names, "Anna", input.songs.size());
    EXPECT_TRUE(message.ends_with(input.messageEnd)) << message;
}

std::vector<ConsistencySong> thirteenOldCards()
{
    std::vector<ConsistencySong> songs;
    for (int i = 1; i <= 13; ++i) songs.push_back(listed("S" + std::to_string(i), card(12)));
    return songs;
}

// Both is counted twice on purpose, as a song and as a card, because its card is old as well. In
// CardsOnly no song has an issue, so the message opens with the "already match" text and still
// adds the cards. Locked has card version 10 but Live major 11, so its card is not mentioned. Of
// thirteen cards twelve are named and the last becomes "and 1 more".
INSTANTIATE_TEST_SUITE_P(
    Table, MakeConsistentCards,
    ::testing::Values(
        CardNamingCase{"OtherSongsCard", {listed("Morning", card(), true), listed("Old", card(16))}, "Update 1 Song + 1 Card",
                       "Morning, section locators unnamed\n\nIt is backed up to \u201C.als.bak\u201D first.\n\nThe song card of "
                       "\u201COld\u201D will be brought up to date."},
        CardNamingCase{"OutOfStepSongsOwnCard", {listed("Both", card(16), true), listed("Fine", card())}, "Update 1 Song + 1 Card",
                       "first.\n\nThe song card of \u201CBoth\u201D will be brought up to date."},
        CardNamingCase{"CardsOnly", {listed("A", card(12)), listed("B", card(10)), listed("C", card(11))}, "Update 3 Cards",
                       "re-match all 3 songs anyway.\n\nThe song cards of \u201CA\u201D, \u201CB\u201D and \u201CC\u201D will be "
                       "brought up to date."},
        CardNamingCase{"NoOldCard", {listed("A", card(), true), listed("Locked", card(10, 11))}, "Update 1 Song",
                       "\n\nIt is backed up to \u201C.als.bak\u201D first."},
        CardNamingCase{"ThirteenCards", thirteenOldCards(), "Update 13 Cards",
                       "\u201CS11\u201D, \u201CS12\u201D and 1 more will be brought up to date."}),
    [](const ::testing::TestParamInfo<CardNamingCase>& param) { return param.param.name; });

// An unreadable set outranks the rules that would pass a song over: B has no card and C is locked,
// yet both are reported. The unreadable-set text is B's single issue, and the reason travels along
// in setProblem. As there are issues, makeConsistentLists returns just these two and leaves A out.
TEST(LibraryBatchTexts, ASetThatCannotBeReadIsNamedWhateverItsCardSaysAndIsNeverTakenAsInStep)
{
    const std::string why = "\"/library/B | Artist/B.als\" is not gzip.";
    ConsistencySong noCard = listed("B", std::nullopt);
    noCard.setProblem = why;
    ConsistencySong locked = listed("C", card(18, 11));
    locked.setProblem = "\"/library/C | Artist/C.als\" is empty.";
    const std::vector<ConsistencySong> songs{listed("A", card()), noCard, locked};
    const auto issues = consistencyIssues(songs, {});
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].song, song("B"));
    EXPECT_EQ(issues[0].issues, std::vector<std::string>{unreadableSetIssue});
    EXPECT_EQ(issues[0].setProblem, why);
    EXPECT_EQ(issues[1].song, song("C"));
    EXPECT_NE(makeConsistentMessage(issues, {}, "Anna", 3).find("\u2022  B, set cannot be read"), std::string::npos);
    // Make consistent takes them up, so the run reports them rather than saying all matches.
    EXPECT_EQ(makeConsistentLists(songs, {}).first, (std::vector<BatchSong>{song("B"), song("C")}));
}

// byRule sets leftByRule, which separates a song skipped by the run's own rules from one skipped
// for another reason. The sentence stays empty.
BatchSongResult ended(const std::string& name, BatchSongResult::Status status, bool byRule = false)
{
    BatchSongResult result;
    result.song = song(name);
    result.status = status;
    result.leftByRule = byRule;
    return result;
}

// The second argument tells whether the songs were named to the run. With false, Live11 is dropped
// because a rule left it alone, while Outside, skipped without a rule, still counts. With true,
// Live11 counts too. Finished songs are left out either way, and the order of the results is kept.
TEST(LibraryBatchTexts, ARunOverTheLibraryCountsEverySongLeftUnchangedButThoseItsRulesLeaveAlone)
{
    BatchOutcome outcome;
    outcome.results = {ended("Done", BatchSongResult::Status::done), ended("NoBackupMade", BatchSongResult::Status::failed),
                       ended("Live11", BatchSongResult::Status::skipped, true), ended("Outside", BatchSongResult::Status::skipped)};
    const auto names = [](const std::vector<BatchSongResult>& left) {
        std::vector<std::string> out;
        for (const BatchSongResult& result : left) out.push_back(result.song.displayName);
        return out;
    };
    EXPECT_EQ(names(songsLeftUnchanged(outcome, false)), (std::vector<std::string>{"NoBackupMade | Artist", "Outside | Artist"}));
    EXPECT_EQ(names(songsLeftUnchanged(outcome, true)),
              (std::vector<std::string>{"NoBackupMade | Artist", "Live11 | Artist", "Outside | Artist"}))
        << "a song named to the run was asked to change, whatever the rule";
    outcome.results = {ended("Done", BatchSongResult::Status::done)};
    EXPECT_TRUE(songsLeftUnchanged(outcome, true).empty());
}

BatchSongResult converted(const std::string& name, Status status, selvy::cards::CueRecordingReport cues)
{
    BatchSongResult result;
    result.song = song(name);
    result.status = status;
    result.cues = std::move(cues);
    return result;
}

using Status = BatchSongResult::Status;

// Each report lists unmatched cues, used recordings and matches, in that order. The failed song
// adds nothing, so "Lost" appears nowhere. Both A and B match CHORUS and the later "Chorus B"
// wins. "Intro" and "INTRO" fold into one used recording.
TEST(LibraryBatchTexts, CuesReportCountsOnlyConvertedSongsAndKeepsTheLaterMatch)
{
    BatchOutcome outcome;
    outcome.kind = BatchKind::toCues;
    outcome.results = {
        converted("A", Status::done, {{"Verse 10", "bridge"}, {"Intro"}, {{"CHORUS", "Chorus A"}}}),
        converted("Failed", Status::failed, {{"Lost"}, {"Lost"}, {{"LOST", "Lost"}}}),
        converted("B", Status::done, {{"Verse 2"}, {"INTRO"}, {{"CHORUS", "Chorus B"}, {"BRIDGE", "Bridge"}}}),
    };
    const CuesReport report = cuesReport(outcome, "Anna", false);
    // Sorted without regard to case and with digit runs read as numbers: "bridge" comes before
    // "Verse", and 2 before 10, where a plain text sort would put "Verse 10" first.
    EXPECT_EQ(report.unmatched, (std::vector<std::string>{"bridge", "Verse 2", "Verse 10"}));
    EXPECT_EQ(report.usedWavs, (std::set<std::string>{"INTRO"}));
    EXPECT_EQ(report.matched, (std::vector<std::pair<std::string, std::string>>{{"BRIDGE", "Bridge"}, {"CHORUS", "Chorus B"}}));
    EXPECT_EQ(report.songDirs, (std::vector<fs::path>{song("A").folder, song("B").folder}));
    EXPECT_EQ(cuesReportHeader(report), "Converted 2 songs to AbleSet Cues");
    EXPECT_EQ(runSummary(outcome), "Converted 2 songs to AbleSet Cues; 1 failed");
    EXPECT_EQ(problemSentences(outcome).size(), 1u);
}

// Cues are the same when they agree after trimming and ignoring case, so " tag " joins "Tag" and
// "INTRO" joins "Intro". Used recordings are kept in upper case, and "CHORUS A" stays among them
// even though the later song's match replaces it in the matched list.
TEST(LibraryBatchTexts, CuesReportTellsCuesApartAsTheLookupDoes)
{
    BatchOutcome outcome;
    outcome.kind = BatchKind::toCues;
    outcome.results = {
        converted("A", Status::done, {{"Intro", "Tag"}, {"Chorus A"}, {{"Chorus", "Chorus A"}}}),
        converted("B", Status::done, {{"INTRO", " tag "}, {"Chorus B"}, {{"CHORUS", "Chorus B"}}}),
        converted("Skipped", Status::skipped, {{"Lost"}, {}, {}}),
    };
    const CuesReport report = cuesReport(outcome, "Anna", false);
    // One entry per cue whatever its case: unmatched as first written, matched as the later song has it.
    EXPECT_EQ(report.unmatched, (std::vector<std::string>{"Intro", "Tag"}));
    EXPECT_EQ(report.matched, (std::vector<std::pair<std::string, std::string>>{{"CHORUS", "Chorus B"}}));
    EXPECT_EQ(report.usedWavs, (std::set<std::string>{"CHORUS A", "CHORUS B"}));
    EXPECT_EQ(cuesReportHeader(report), "Converted 2 songs to AbleSet Cues");
}

}  // namespace
}  // namespace kestrova::librarytexts
