// The reset dialog's backup size and date as they read, the learning button's count, and the
// family a conversion report names.
#include "batch/LibraryDialogTexts.h"

#include <gtest/gtest.h>

namespace kestrova::librarydialogs {
namespace {

TEST(LibraryDialogTexts, BackupSizesReadAsFileSizesWithHalvesRoundedUp)
{
    const struct {
        std::optional<int64_t> bytes;
        const char* text;
    } cases[] = {{std::nullopt, "?"},       {-1, "?"},           {0, "Zero KB"},          {1, "1 byte"},          {999, "999 bytes"},
                 {1000, "1 KB"},            {2500, "3 KB"},      {999'499, "999 KB"},     {999'500, "1.0 MB"},    {1'500'000, "1.5 MB"},
                 {2'340'000'000, "2.34 GB"}};
    // The -99 merely labels the absent size in a failure message; no case in the table uses it as
    // a size.
    for (const auto& each : cases) EXPECT_EQ(backupSizeText(each.bytes), each.text) << (each.bytes ? *each.bytes : -99);
}

TEST(LibraryDialogTexts, AMissingDateIsUnknownAndTheMessageQuotesTheBackup)
{
    EXPECT_EQ(backupDateText(std::nullopt), "unknown");
    // Name, date and size go in as finished texts, so the "unknown" and "?" placeholders fit the
    // same sentence.
    EXPECT_EQ(resetBackupMessage("Song.als.bak", "unknown", "?"),
              "Replaces this song's .als with \u201CSong.als.bak\u201D, saved unknown (?). Every edit made since is lost. Its stems, cue "
              "recordings and card are untouched.");
    EXPECT_EQ(learnButton(1), "Learn from 1 songs") << "the noun stays plural";
    EXPECT_EQ(learnButton(0), "Learn from 0 songs");
}

// The slash in a family's path is shown as "▸". With the first argument true the family is not
// mentioned.
TEST(LibraryDialogTexts, TheReportNamesItsFamilyAsTheFamilyMenusDo)
{
    EXPECT_EQ(reportVoiceText(false, "Stock/English").rfind("Family \u201CStock \u25B8 English\u201D. Matched cues play in your voice", 0), 0u);
    EXPECT_EQ(reportVoiceText(false, "My Voice").rfind("Family \u201CMy Voice\u201D. ", 0), 0u);
    EXPECT_EQ(reportVoiceText(true, "Stock/English"), "Voice: Generate. The AbleSet Cues plugin speaks every cue in its own voice.");
}

}  // namespace
}  // namespace kestrova::librarydialogs
