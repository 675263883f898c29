/*
 * Runs the command-line program as a child process and checks its exit codes, the JSON on its
 * stdout and the messages on its stderr. The plain tests lay out folders in a temporary directory
 * and run `library scan` on them. The fixture tests run `library list` and `library show`, and
 * some first build a real song in-process. Those in-process calls and the child process share one
 * user library folder, so a card written by one side is seen by the other. File times decide
 * whether a card counts as stale, so several tests set them by hand before listing.
 */
#include "fixtures/BuiltSongFixtures.h"
#include "foundation/UserDefaults.h"
#include "library/FinishedSongs.h"
#include "songcard/SongCardFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "TestPaths.h"

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace selvy {

TEST(LibraryScanCommand, PrintsOneObjectPerSong)
{
    test::TempDir dir;
    const auto userLibrary = dir / "User Library";
    // The set holds just the bytes "set", yet the scan succeeds: the values expected below all
    // stand in the folder's name. "4:4" there comes out as "4/4", and a name with one key gives a
    // null endKey.
    test::writeBytes(dir / "Library" / "Alpha - Band | Ebmaj | 120 BPM | 4:4" / "Alpha - BA.als", "set");
    const auto result = test::run(test::shellQuote(KESTROVA_CLI) + " library scan " +
                                  test::shellQuote((dir / "Library").string()) + " --user-library " +
                                  test::shellQuote(userLibrary.string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto songs = nlohmann::json::parse(result.out);
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0]["title"], "Alpha");
    EXPECT_EQ(songs[0]["artist"], "Band");
    EXPECT_EQ(songs[0]["key"], "Ebmaj");
    EXPECT_EQ(songs[0]["bpm"], 120.0);
    EXPECT_EQ(songs[0]["timeSignature"], "4/4");
    EXPECT_TRUE(songs[0]["endKey"].is_null());

    // A missing folder argument is a usage error, exit code 2; a folder that does not exist is a
    // failed run, exit code 1.
    EXPECT_EQ(test::run(test::shellQuote(KESTROVA_CLI) + " library scan").exitCode, 2);
    EXPECT_EQ(test::run(test::shellQuote(KESTROVA_CLI) + " library scan " + test::shellQuote((dir / "none").string())).exitCode, 1);
}

// A folder whose name holds no key, tempo or meter is read for its title, a leading track
// number of one to three digits dropped: "99 Lanterns" lists as Lanterns, as "12 Song" lists
// as Song; four digits are no track number.
TEST(LibraryScanCommand, TakesALeadingTrackNumberOffATitleItsFolderNameGives)
{
    test::TempDir dir;
    // "3. Morning (1)" loses its "(1)" as well as its track number, while "2024 Tour Medley" must
    // come back unchanged.
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"99 Lanterns", "Lanterns"}, {"12 Song", "Song"}, {"3. Morning (1)", "Morning"}, {"2024 Tour Medley", "2024 Tour Medley"}};
    for (const auto& [folder, title] : folders) test::writeBytes(dir / "Library" / folder / (folder + ".als"), "set");
    const auto result = test::run(test::shellQuote(KESTROVA_CLI) + " library scan " + test::shellQuote((dir / "Library").string()) +
                                  " --user-library " + test::shellQuote((dir / "User Library").string()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Keyed by folder name, so the order in which the scan prints the songs does not matter, and a
    // folder left out or added fails the comparison.
    std::map<std::string, std::string> titles;
    for (const nlohmann::json& song : nlohmann::json::parse(result.out))
        titles[song["folderName"].get<std::string>()] = song["title"].get<std::string>();
    EXPECT_EQ(titles, (std::map<std::string, std::string>(folders.begin(), folders.end())));
}

namespace fs = std::filesystem;


namespace {

class LibraryCommand : public ::testing::Test {
protected:
    LibraryCommand()
    {
        m_environment.userLibrary = m_dir / "User Library";
        m_environment.defaults = &m_defaults;
    }

    // Arguments go into the shell command as they are, so callers must quote paths themselves.
    // HOME points into the temporary directory, which keeps home lookups by the program away from
    // the real one.
    test::RunResult library(const std::string& arguments) const
    {
        return test::run("HOME=" + test::shellQuote(m_dir.path().string()) + " " + test::shellQuote(KESTROVA_CLI) +
                         " library " + arguments + " --user-library " + test::shellQuote(m_environment.userLibrary.string()));
    }

    // `options` is joined directly to the quoted root and so must begin with a space. A failed run
    // is recorded with EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    nlohmann::json listed(const fs::path& root, const std::string& options = "") const
    {
        const auto result = library("list " + test::shellQuote(root.string()) + options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return nlohmann::json::parse(result.out);
    }

    /// A built song's set and the library folder its song folder lies in.
    std::pair<fs::path, fs::path> builtSong()
    {
        fixtures::BuiltSongSpec spec;
        spec.title = "Morning Light";
        spec.seconds = 4;
        const fs::path set = fixtures::buildSongSet(m_dir / "work", spec, m_environment);
        fs::path folder = set.parent_path();
        // Climbs from the set's folder to the first one named like a finished song, since the set
        // may lie deeper inside it. The last condition ends the loop at the filesystem root, which
        // is its own parent.
        while (!LibraryScanner::isFinishedSongFolderName(folder.filename().string()) && folder.has_parent_path() &&
               folder != folder.parent_path())
            folder = folder.parent_path();
        return {set, folder.parent_path()};
    }

    test::TempDir m_dir;
    // Declared before m_environment, which keeps a pointer to it, so it is destroyed after it.
    InMemoryDefaults m_defaults;
    Environment m_environment;
};

}  // namespace

TEST_F(LibraryCommand, ListsTheLibraryWithItsUnconvertedDownloads)
{
    const fs::path root = m_dir / "Library";
    test::writeBytes(root / "Broken | G | 90 BPM" / "Broken.als", "not a set");
    test::writeBytes(root / "Download" / "MultiTrack.als", "not a set");
    // Download now holds a set file and an empty folder; just one of the two counts as
    // unconverted, and neither shows up among the songs.
    fs::create_directories(root / "Download" / "MultiTracks");

    const auto out = listed(root);
    EXPECT_EQ(out["root"], root.string());
    EXPECT_EQ(out["unconverted"], 1);
    ASSERT_EQ(out["songs"].size(), 1u);
    const auto& song = out["songs"][0];
    EXPECT_EQ(song["title"], "Broken");
    // `list` gives the tempo as text, where `scan` gives a number.
    EXPECT_EQ(song["bpm"], "90");
    EXPECT_EQ(song["set"], (root / "Broken | G | 90 BPM" / "Broken.als").string());
    EXPECT_TRUE(song["cardVersion"].is_null());
    EXPECT_EQ(song["cardCurrent"], false);
    EXPECT_EQ(song["guide"], "none");
    EXPECT_EQ(song["locked"], false);
    EXPECT_TRUE(song["backup"].is_null());

    // A set that cannot be read gets no card, also when cards are refreshed.
    const auto refreshed = listed(root, " --refresh-cards");
    EXPECT_EQ(refreshed["songs"][0]["cardRebuilt"], false);
    // Neither the plain listing nor the refresh that built no card may even create the user
    // library folder.
    EXPECT_FALSE(fs::exists(m_environment.userLibrary));
}

TEST_F(LibraryCommand, NamesTheFolderOrSetItCannotRead)
{
    const auto missing = library("list " + test::shellQuote((m_dir / "none").string()));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find((m_dir / "none").string()), std::string::npos) << missing.err;

    test::writeBytes(m_dir / "Song | G" / "Song.als", "garbage");
    const auto garbage = library("show " + test::shellQuote((m_dir / "Song | G" / "Song.als").string()));
    EXPECT_EQ(garbage.exitCode, 1);
    EXPECT_NE(garbage.err.find("Song.als"), std::string::npos) << garbage.err;

    // Too few or too many paths is a usage error with exit code 2, unlike the unreadable paths
    // above, which give 1.
    EXPECT_EQ(library("list").exitCode, 2);
    EXPECT_EQ(library("show").exitCode, 2);
    EXPECT_EQ(library("list a b").exitCode, 2);
}

TEST_F(LibraryCommand, RefreshesOnlyStaleCardsAndOnlyWhenAsked)
{
    const auto [set, root] = builtSong();
    // The card is current once the set is older than it.
    fs::last_write_time(set, fs::file_time_type::clock::now() - std::chrono::hours(2));
    auto out = listed(root);
    ASSERT_EQ(out["songs"].size(), 1u) << out.dump(2);
    EXPECT_EQ(out["songs"][0]["cardCurrent"], true);
    EXPECT_EQ(out["songs"][0]["cardVersion"], 18);
    EXPECT_EQ(out["songs"][0]["liveMajor"], 12);

    // A set saved after its card: listed as stale, and nothing is written without the option.
    fs::last_write_time(set, fs::file_time_type::clock::now());
    out = listed(root);
    EXPECT_EQ(out["songs"][0]["cardCurrent"], false);
    // Listed a second time because a card silently rebuilt by the first listing would show as
    // current here.
    EXPECT_EQ(listed(root)["songs"][0]["cardCurrent"], false);

    out = listed(root, " --refresh-cards");
    EXPECT_EQ(out["songs"][0]["cardRebuilt"], true);
    EXPECT_EQ(out["songs"][0]["cardCurrent"], true);
    // Without the option, cardRebuilt is false even right after a refresh: it tells what this run
    // did, not what an earlier one did.
    EXPECT_EQ(listed(root)["songs"][0]["cardRebuilt"], false);

    const auto shown = library("show " + test::shellQuote(set.string()));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto detail = nlohmann::json::parse(shown.out);
    EXPECT_EQ(detail["title"], "Morning Light");
    // Must stop the test when empty, because indexing a const JSON array past its end is
    // undefined.
    ASSERT_FALSE(detail["sections"].empty()) << detail.dump(2);
    EXPECT_EQ(detail["sections"][0]["bar"], "1.1");
}

TEST_F(LibraryCommand, ARefreshedCardKeepsTheGuideSwitchesTheSongsCardHad)
{
    const auto [set, root] = builtSong();
    // The musician turned the loop guide off for this song; its set is saved after the card.
    const fs::path card = songcard::cardURLForWriting(set, m_environment);
    nlohmann::json stored = nlohmann::json::parse(test::readBytes(card));
    stored["loopGuide"] = false;
    test::writeBytes(card, stored.dump());
    // Writing the card has just given it a fresh time, so it is set back afterwards; otherwise it
    // could pass as current and the refresh would skip it.
    fs::last_write_time(card, fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(set, fs::file_time_type::clock::now());

    EXPECT_EQ(listed(root, " --refresh-cards")["songs"][0]["cardRebuilt"], true);
    const std::optional<songcard::SongCard> refreshed = songcard::readSongCard(set, m_environment);
    ASSERT_TRUE(refreshed);
    EXPECT_FALSE(refreshed->loopGuide);
    // The switch that was not edited stays on, which shows that the refresh carries over the
    // stored value and does not turn guides off in general.
    EXPECT_TRUE(refreshed->jumpGuide);
}

}  // namespace selvy
