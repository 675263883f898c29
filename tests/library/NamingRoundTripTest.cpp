/*
 * Guards the agreement between the code that writes song names and the code that reads them. Each
 * Meta in kSongs becomes a folder name through LibraryConverter, is parsed again by
 * LibraryScanner, and is compared field by field in expectSameSong. The last test starts from
 * literal names with a tempo tail instead.
 */
#include "library/LibraryConverter.h"
#include "library/LibraryScanner.h"
#include "music/MusicalKey.h"
#include "music/TimeSignature.h"

#include <gtest/gtest.h>

namespace selvy {

using LibraryConverter::Meta;

namespace {

/// Checks that a parsed name says what the naming data said.
void expectSameSong(const LibraryScanner::ParsedName& parsed, const Meta& meta, const std::string& name)
{
    // Compared in display form, since a folder name cannot hold the slash of a title such as AC/DC
    // as it is.
    EXPECT_EQ(LibraryConverter::displayTitle(parsed.title), meta.title) << name;
    EXPECT_EQ(LibraryConverter::displayTitle(parsed.artist), meta.artist) << name;
    EXPECT_EQ(parsed.key, meta.key) << name;
    EXPECT_EQ(MusicalKey::parse(parsed.key), MusicalKey::parse(meta.key)) << name;
    EXPECT_EQ(parsed.endKey, "") << name;
    EXPECT_EQ(parsed.bpm, LibraryConverter::bpmString(meta.bpm)) << name;
    // Compared as parsed values because the separators may differ: "3:4" and "3/4" are the same
    // signature but not the same text.
    EXPECT_EQ(TimeSignature::parse(parsed.timesig), TimeSignature::parse(meta.timeSig)) << name;
}

// The songs are picked to clash with the grammar: hyphens inside words, no artist or key, a
// leading number, a hash sign, brackets that are no attribute. "Open Door Gmaj" is in Emin, so the
// key field has to win over the key word in the title.
const Meta kSongs[] = {
    {"Amazing Grace", "North Choir", "Gmaj", 72, "3:4"},
    {"Re-Born", "Band", "Gmaj", 120, "4:4"},
    {"Re-Born", "", "Ebmin", 87.5, "6:8"},
    {"Well-Worn Road", "Jay-Z", "F#min", 92.25, "12:8"},
    {"AC/DC Tribute", "AC/DC", "Bbmaj", 100, "4:4"},
    {"Song", "", "", 120, "4:4"},
    {"7 Years", "Band", "Amin", 68, "6/8"},
    {"Caf\xC3\xA9 No\xC3\xABl", "Zo\xC3\xAB", "Dbmaj", 140, "7:8"},
    {"Song [Live]", "Blue Harbor", "Cmin", 90, "4:4"},
    {"Open Door Gmaj", "Blue Harbor", "Emin", 76.5, "5:4"},
    {"C# Blues", "Trio", "Abmaj", 96, "4:4"},
};

}  // namespace

TEST(NamingRoundTrip, FolderNamesReadBackAsTheSongThatMadeThem)
{
    for (const Meta& meta : kSongs) {
        const std::string name = LibraryConverter::folderName(meta);
        expectSameSong(LibraryScanner::parseName(name), meta, name);

        const LibraryScanner::ParsedName any = LibraryScanner::parseAnyName(name);
        expectSameSong(any, meta, name);
        EXPECT_TRUE(any.tags.empty()) << name;
        EXPECT_TRUE(any.attributes.empty()) << name;
    }
}

TEST(NamingRoundTrip, TagsAndAttributesAddedToAFolderNameComeOffAgain)
{
    for (const Meta& meta : kSongs) {
        // Attributes and tags alternate here, so each kind must be collected across the other
        // while keeping its own order.
        const std::string name = LibraryConverter::folderName(meta) + " [red] #live [3:45] #2024";
        const LibraryScanner::ParsedName parsed = LibraryScanner::parseAnyName(name);
        expectSameSong(parsed, meta, name);
        EXPECT_EQ(parsed.tags, (std::vector<std::string>{"live", "2024"})) << name;
        EXPECT_EQ(parsed.attributes, (std::vector<std::string>{"[red]", "[3:45]"})) << name;
        EXPECT_EQ(LibraryScanner::titleColor(name), "red") << name;
    }
}

TEST(NamingRoundTrip, DownloadNamesWithATempoTailReadAsTheSameSong)
{
    struct Case {
        const char* name;
        Meta meta;
    };
    const Case cases[] = {
        {"Amazing Grace - North Choir - G - 72 bpm 3:4", {"Amazing Grace", "North Choir", "Gmaj", 72, "3:4"}},
        {"Well - Jay-Z - F#m - 92.25bpm - 12/8", {"Well", "Jay-Z", "F#min", 92.25, "12:8"}},
        {"Evening Song - Eb - 87.5 BPM", {"Evening Song", "", "Ebmaj", 87.5, ""}},
        {"Evening Song - 75 BPM #live [red]", {"Evening Song", "", "", 75, ""}},
    };
    for (const Case& c : cases) expectSameSong(LibraryScanner::parseAnyName(c.name), c.meta, c.name);
}

}  // namespace selvy
