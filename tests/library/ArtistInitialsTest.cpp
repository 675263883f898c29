/*
 * Checks the JSON file in which a library keeps the initials of its artists. Lookups compare a
 * normalised key, with outer blanks trimmed, inner ones collapsed and letters lowered, so one
 * entry answers for many spellings. Saving rewrites the file and removes it with its last entry.
 * Several tests change the file behind the code's back and give it a chosen date, to show when it
 * is read again and when a ReadOnce object keeps the earlier answer.
 */
#include "library/ArtistInitials.h"
#include "library/LibraryConverter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace selvy {

namespace fs = std::filesystem;
using Map = std::map<std::string, std::string>;

namespace {

class ArtistInitialsTest : public ::testing::Test {
protected:
    fs::path file() const { return ArtistInitials::file(m_library.path()); }
    const fs::path& library() const { return m_library.path(); }

    /// Writes the initials file as another program would, with its own modification date.
    void writeFile(const std::string& json, int secondsAgo = 0)
    {
        test::writeBytes(file(), json);
        // The date is set after the write, because writing would reset it. Ages such as 60 and 30
        // seconds keep two quick writes apart even where file dates are coarse.
        fs::last_write_time(file(), fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }
    nlohmann::json fileJson() const { return nlohmann::json::parse(test::readBytes(file())); }

    test::TempDir m_library;
};

}  // namespace

TEST_F(ArtistInitialsTest, LivesInTheSystemFolderOfTheUserLibrary)
{
    EXPECT_EQ(file().filename(), "artist-initials.json");
    EXPECT_EQ(file().parent_path(), library() / "SelvyCore");
}

TEST_F(ArtistInitialsTest, FindsTheInitialsOfAnOlderSystemFolder)
{
    // Nothing lies at the path that file() gives, so the answer has to come from the folder with
    // the other name.
    test::writeBytes(library() / "Corvanta" / "artist-initials.json", R"({"North Choir":"NoCh"})");
    EXPECT_EQ(ArtistInitials::initials("North Choir", library()), "NoCh");
}

TEST_F(ArtistInitialsTest, FindsInitialsUnderAnySpellingOfTheArtist)
{
    writeFile(R"({"North  Choir ":"NoCh","Blank":"   ","Spaced":" SP "})");
    EXPECT_EQ(ArtistInitials::initials("north choir", library()), "NoCh");
    EXPECT_EQ(ArtistInitials::initials("  NORTH\tCHOIR\n", library()), "NoCh");
    EXPECT_EQ(ArtistInitials::initials("North Choir Band", library()), std::nullopt);
    EXPECT_EQ(ArtistInitials::initials("Spaced", library()), "SP");
    EXPECT_EQ(ArtistInitials::initials("Blank", library()), std::nullopt);
    EXPECT_EQ(ArtistInitials::initials("", library()), std::nullopt);
    // Blank initials count as none, so the short name falls back to "B", the first letter of the
    // artist.
    EXPECT_EQ(LibraryConverter::shortName({"Song", "Blank", "", 0, ""}, library()), "Song - B");
    EXPECT_EQ(ArtistInitials::key("  North \t Choir\n"), "north choir");
}

TEST_F(ArtistInitialsTest, SavingReplacesEverySpellingOfTheArtist)
{
    // Both spellings share the key "north choir". They become one entry under the newly given
    // name, trimmed, and the unrelated artist stays.
    writeFile(R"({"north choir":"X","NORTH CHOIR ":"Y","Other":"O"})");
    EXPECT_TRUE(ArtistInitials::set(" North Choir ", " NC ", library()));
    EXPECT_EQ(ArtistInitials::all(library()), (Map{{"North Choir", "NC"}, {"Other", "O"}}));
    EXPECT_EQ(fileJson(), nlohmann::json::parse(R"({"North Choir":"NC","Other":"O"})"));
}

TEST_F(ArtistInitialsTest, RemovingTheLastEntryDeletesTheFile)
{
    ArtistInitials::set("North Choir", "NC", library());
    ASSERT_TRUE(fs::exists(file()));
    ArtistInitials::set("north choir", std::nullopt, library());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(ArtistInitials::all(library()).empty());

    ArtistInitials::set("North Choir", "NC", library());
    // Initials made of blanks act like no value: the entry is removed, and the file goes with it.
    ArtistInitials::set("North Choir", "   ", library());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ArtistInitialsTest, ABlankArtistWritesNothing)
{
    ArtistInitials::set(" \t ", "XX", library());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(fs::exists(file().parent_path()));
}

TEST_F(ArtistInitialsTest, RereadsAFileChangedOutsideAndAfterEverySave)
{
    writeFile(R"({"A":"1"})", 60);
    EXPECT_EQ(ArtistInitials::initials("A", library()), "1");
    writeFile(R"({"A":"2"})", 30);
    EXPECT_EQ(ArtistInitials::initials("A", library()), "2");
    // The save must start from the file's present content. Starting from the first reading would
    // bring back "1" for A.
    ArtistInitials::set("B", "3", library());
    EXPECT_EQ(ArtistInitials::all(library()), (Map{{"A", "2"}, {"B", "3"}}));
}

TEST_F(ArtistInitialsTest, AStrayMemberNeitherHidesNorLosesTheOthers)
{
    writeFile(R"({"North Choir":"NC","Count":5,"Nested":{"a":1}})");
    EXPECT_EQ(ArtistInitials::all(library()), (Map{{"North Choir", "NC"}}));
    // Members that are not strings stay hidden from lookups but are written back unchanged on a
    // save.
    ArtistInitials::set("Blue Harbor", "BH", library());
    EXPECT_EQ(fileJson(), nlohmann::json::parse(R"({"North Choir":"NC","Blue Harbor":"BH","Count":5,"Nested":{"a":1}})"));
}

TEST_F(ArtistInitialsTest, AFileThatIsNoObjectReadsAsEmpty)
{
    for (const char* content : {R"(["NC"])", "not json", ""}) {
        writeFile(content, 10);
        EXPECT_TRUE(ArtistInitials::all(library()).empty()) << content;
    }
    ArtistInitials::set("North Choir", "NC", library());
    EXPECT_EQ(fileJson(), nlohmann::json::parse(R"({"North Choir":"NC"})"));
}

TEST_F(ArtistInitialsTest, TwoLibrariesWithTheSameFileDateAnswerEachForItself)
{
    test::TempDir other;
    writeFile(R"({"A":"mine"})");
    test::writeBytes(ArtistInitials::file(other.path()), R"({"A":"theirs"})");
    // With equal dates, a remembered reading told apart by date alone would give "mine" for both
    // libraries. It has to depend on the library as well.
    fs::last_write_time(ArtistInitials::file(other.path()), fs::last_write_time(file()));

    EXPECT_EQ(ArtistInitials::initials("A", library()), "mine");
    EXPECT_EQ(ArtistInitials::initials("A", other.path()), "theirs");
    test::TempDir empty;
    EXPECT_EQ(ArtistInitials::initials("A", empty.path()), std::nullopt);
    EXPECT_EQ(ArtistInitials::initials("A", library()), "mine");
}

TEST_F(ArtistInitialsTest, OneReadAnswersForItsLibraryOnItsThreadOnly)
{
    // The first two names share one key. Capitals sort before small letters, so "North  Choir"
    // comes first and its initials win.
    writeFile(R"({"North  Choir":"NoCh","north choir":"later","Blank":"  "})", 60);
    test::TempDir other;
    test::writeBytes(ArtistInitials::file(other.path()), R"({"North Choir":"theirs"})");
    {
        const ArtistInitials::ReadOnce read(library());
        // What it answers is what the file answers: any spelling, the first in name order, blanks none.
        EXPECT_EQ(ArtistInitials::initials(" NORTH choir", library()), "NoCh");
        EXPECT_EQ(ArtistInitials::initials("Blank", library()), std::nullopt);
        EXPECT_EQ(LibraryConverter::shortName({"Song", "North Choir", "", 0, ""}, library()), "Song - NoCh");
        writeFile(R"({"North Choir":"NEW"})", 30);
        // The file already says "NEW", but the object still answers from its reading at
        // construction.
        EXPECT_EQ(ArtistInitials::initials("North Choir", library()), "NoCh");
        // Another library, and another thread, still read their own file.
        EXPECT_EQ(ArtistInitials::initials("North Choir", other.path()), "theirs");
        std::optional<std::string> elsewhere;
        // The thread is joined at once, so its result is complete before it is compared. It holds
        // no ReadOnce of its own and therefore sees the new file.
        std::thread([&] { elsewhere = ArtistInitials::initials("North Choir", library()); }).join();
        EXPECT_EQ(elsewhere, "NEW");
        {
            // The inner object takes the place of the outer one on this thread, so the first
            // library is read from disk again. Once the inner object ends, the outer one and its
            // earlier answer are back.
            const ArtistInitials::ReadOnce inner(other.path());
            EXPECT_EQ(ArtistInitials::initials("North Choir", library()), "NEW");
        }
        EXPECT_EQ(ArtistInitials::initials("North Choir", library()), "NoCh");
    }
    EXPECT_EQ(ArtistInitials::initials("North Choir", library()), "NEW");
}

TEST_F(ArtistInitialsTest, SavesFromManyThreadsKeepEveryEntry)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this, i] {
            // The numbers i * 5 + j run from 0 to 39 without a repeat, so 40 entries must remain.
            // Each save reads, changes and rewrites the whole file; two that overlapped would lose
            // an entry.
            for (int j = 0; j < 5; ++j) ArtistInitials::set("Artist " + std::to_string(i * 5 + j), "I" + std::to_string(i * 5 + j), library());
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(ArtistInitials::all(library()).size(), 40u);
    // Only the initials file is left in the folder: no temporary files stay behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

}  // namespace selvy
