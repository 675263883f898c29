/*
 * Checks how session names and hash tags are read from set file names, and how song folder names
 * prescribe short names. The tag list tests work on strings alone. The fixture tests also pass a
 * library folder, because artist initials saved there change the short name. The last test feeds
 * names written by LibraryConverter back through the readers, so both must agree on the folder
 * name format.
 */
#include "library/ArtistInitials.h"
#include "library/LibraryConverter.h"
#include "library/SessionName.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

using Tags = std::vector<std::string>;

TEST(SessionName, CleansTagLists)
{
    // Entries are split at commas and white space, leading '#' and '-' are dropped, and '/' and
    // ':' become '_'. Repeats are dropped ignoring case, so '#Live, live' gives just 'Live'.
    EXPECT_EQ(SessionName::clean({"#Live, live", "  acoustic\tSet ", "a/b:c", "--x", "#", "_keep"}),
              (Tags{"Live", "acoustic", "Set", "a_b_c", "x", "_keep"}));
    // Case is ignored outside ASCII too: C3 89 is the capital of C3 A9, so the last entry counts
    // as a repeat. E2 80 A8 is the Unicode line separator and splits words as a newline does.
    EXPECT_EQ(SessionName::clean({"!!!", "\xC3\xA9-x", "line\nbreak\xE2\x80\xA8sep", "\xC3\x89-X"}),
              (Tags{"\xC3\xA9-x", "line", "break", "sep"}));
    EXPECT_EQ(SessionName::clean({}), Tags{});
    EXPECT_EQ(SessionName::parseTags("#rock #Rock, #pop"), (Tags{"rock", "pop"}));
    EXPECT_EQ(SessionName::parseTags(SessionName::display({"a", "b"})), (Tags{"a", "b"}));
}

TEST(SessionName, MergesSubtractsAndShowsTagLists)
{
    EXPECT_EQ(SessionName::merge({{"x", "Y"}, {"y", "z"}}), (Tags{"x", "Y", "z"}));
    EXPECT_EQ(SessionName::merge({}), Tags{});
    // Both spellings of a match would go, but repeats within the list itself are kept, as the next
    // check shows with 'b' and 'B'.
    EXPECT_EQ(SessionName::without({"A", "b", "A"}, {"a"}), (Tags{"b"}));
    EXPECT_EQ(SessionName::without({"b", "B"}, {}), (Tags{"b", "B"}));
    EXPECT_EQ(SessionName::display({}), "");
    EXPECT_EQ(SessionName::display({"a", "b"}), "#a #b");
}

TEST(SessionName, StripsOnlyTrailingTagWords)
{
    struct Case {
        const char* text;
        const char* rest;
        Tags tags;
    };
    // Only an unbroken run of tags at the very end is taken, so the plain word 'y' keeps '#x' in
    // the text. A bare '#' and '#-x' do not count as tags. The rest is trimmed and may be empty.
    const Case cases[] = {
        {"Song - AB #live #2024", "Song - AB", {"live", "2024"}},
        {"Song #x y", "Song #x y", {}},
        {"Song #", "Song #", {}},
        {"Song #-x", "Song #-x", {}},
        {"  Song   #a  ", "Song", {"a"}},
        {"#a #b", "", {"a", "b"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        const auto stripped = SessionName::stripTrailingTags(c.text);
        EXPECT_EQ(stripped.rest, c.rest) << c.text;
        EXPECT_EQ(stripped.tags, c.tags) << c.text;
    }
}

namespace {

// GoogleTest builds a new fixture for each test, so initials saved through m_library in one test
// do not carry over to another.
class SessionNameOnDisk : public ::testing::Test {
protected:
    std::string session(const std::filesystem::path& relative) const { return SessionName::shortForSet(m_root / relative, library()); }
    Tags tags(const std::filesystem::path& relative) const { return SessionName::fileTags(m_root / relative, library()); }
    const std::filesystem::path& library() const { return m_library.path(); }

    test::TempDir m_library;
    // The files need not exist: names alone decide.
    std::filesystem::path m_root = "/Music/Library";
};

const char* const kSongFolder = "Morning Light - Vor Ovize | G | 72 BPM | 4/4";

}  // namespace

TEST_F(SessionNameOnDisk, SongFoldersPrescribeTheShortName)
{
    // Initials come from the artist's words: 'Vor Ovize' gives VO, while 'AC/DC' is a single word
    // and gives A. Without an artist the title stands alone.
    EXPECT_EQ(SessionName::shortForSongFolder(kSongFolder, library()), "Morning Light - VO");
    EXPECT_EQ(SessionName::shortForSongFolder("AC/DC Song - AC/DC | G | 120 BPM | 4:4", library()), "AC_DC Song - A");
    EXPECT_EQ(SessionName::shortForSongFolder("Solo | Gmaj | 120 BPM | 4:4", library()), "Solo");
    // An empty title, a name without a bar, or a bar without spaces around it prescribes nothing.
    EXPECT_EQ(SessionName::shortForSongFolder(" | Gmaj | 120 BPM", library()), std::nullopt);
    EXPECT_EQ(SessionName::shortForSongFolder("Morning Light - Vor Ovize", library()), std::nullopt);
    EXPECT_EQ(SessionName::shortForSongFolder("Song|G", library()), std::nullopt);

    // Saved initials win over derived ones, so this must follow the checks that expect VO.
    ArtistInitials::set("Vor Ovize", "AB", library());
    EXPECT_EQ(SessionName::shortForSongFolder(kSongFolder, library()), "Morning Light - AB");
}

TEST_F(SessionNameOnDisk, ReadsTheSessionNameAndTagsOfSetsInSongFolders)
{
    struct Case {
        const char* file;
        const char* session;
        Tags tags;
    };
    const Case cases[] = {
        {"Morning Light - VO #live.als", "Morning Light - VO", {"live"}},
        {"morning light - vo.als", "morning light - vo", {}},
        {"Morning Light - VO (Acoustic) #x.als", "Morning Light - VO (Acoustic)", {"x"}},
        {"Morning Light - VO #a #b.als", "Morning Light - VO", {"a", "b"}},
        {"Other Set #a.als", "Other Set", {"a"}},
    };
    for (const Case& c : cases) {
        const auto file = std::filesystem::path(kSongFolder) / c.file;
        EXPECT_EQ(session(file), c.session) << c.file;
        EXPECT_EQ(tags(file), c.tags) << c.file;
    }
}

TEST_F(SessionNameOnDisk, ReadsTheSessionNameOfSetsInProjectAndPlainFolders)
{
    EXPECT_EQ(session("Song | G/Song - AB Project/Song - AB #live.als"), "Song - AB");
    EXPECT_EQ(tags("Song | G/Song - AB Project/Song - AB #live.als"), (Tags{"live"}));
    EXPECT_EQ(session("Plain/Song - AB #2024.als"), "Song - AB");
    EXPECT_EQ(tags("Plain/Song - AB #2024.als"), (Tags{"2024"}));
    EXPECT_EQ(session("Plain/Song #.als"), "Song #");
    EXPECT_EQ(tags("Plain/Song #.als"), Tags{});
    EXPECT_EQ(tags("Plain/Song.als"), Tags{});
    // A project folder at the file-system root is no song's project folder.
    EXPECT_EQ(SessionName::shortForSet("/X Project/X #a.als", library()), "X");
}

TEST_F(SessionNameOnDisk, FolderNamesWrittenForASongPrescribeItsShortName)
{
    // The hyphen in 'Re-Born' has no spaces around it and so must not be read as the break between
    // title and artist.
    const LibraryConverter::Meta meta{"Re-Born", "North Choir", "F#min", 92.5, "6:8"};
    const std::string shortName = LibraryConverter::shortName(meta, library());
    EXPECT_EQ(shortName, "Re-Born - NC");
    EXPECT_EQ(SessionName::shortForSongFolder(LibraryConverter::folderName(meta), library()), shortName);
    EXPECT_EQ(session(std::filesystem::path(LibraryConverter::folderName(meta)) / (shortName + " #live.als")), shortName);
}

}  // namespace selvy
