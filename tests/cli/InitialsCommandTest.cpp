// `kestrova initials`: the artist initials store of a User Library, set, replaced by another
// spelling of the artist, listed and removed down to no file at all.
#include "support/TestSupport.h"

#include "fixtures/AudioFixtures.h"
#include "foundation/PathName.h"
#include "library/ArtistInitials.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {
namespace {

namespace fs = std::filesystem;
using test::kestrova;
using test::q;

TEST(InitialsCommand, SetReplaceListAndRemoveTheLast)
{
    test::TempDir dir;
    const fs::path library = dir.path() / "User Library";
    fs::create_directories(library);
    const std::string where = " --user-library " + q(library);

    // With no further word the command lists the store, and a library that has none yet gives an
    // empty object, not an error.
    const auto empty = kestrova("initials" + where);
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(nlohmann::json::parse(empty.out), nlohmann::json::object());

    const auto set = kestrova("initials set 'North Choir' NoCh" + where);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(nlohmann::json::parse(set.out), (nlohmann::json{{"North Choir", "NoCh"}}));
    // Artists are matched without regard to case or the amount of space between words, so this
    // replaces "North Choir". The stored key loses only its outer spaces: the three inner ones and
    // the capitals stay as typed. Comparing the whole object proves that the old spelling is gone.
    const auto replaced = kestrova("initials set '  north   CHOIR ' NC" + where);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(nlohmann::json::parse(replaced.out), (nlohmann::json{{"north   CHOIR", "NC"}})) << "one artist, stored as last typed";
    const auto listed = kestrova("initials list" + where);
    EXPECT_EQ(nlohmann::json::parse(listed.out), (nlohmann::json{{"north   CHOIR", "NC"}}));

    // Removal matches as loosely as setting does: "North Choir" takes out the entry stored as
    // "north   CHOIR".
    const auto removed = kestrova("initials remove 'North Choir'" + where);
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(nlohmann::json::parse(removed.out), nlohmann::json::object());
    // Removing the last artist deletes the file, so the library ends as it began.
    EXPECT_FALSE(fs::exists(ArtistInitials::file(library)));
}

TEST(InitialsCommand, RefusesMissingOrBlankWordsWithItsUsage)
{
    test::TempDir dir;
    const std::string where = " --user-library " + q(dir.path());
    // In turn: no initials, a blank artist, blank initials, no artist to remove, an unknown
    // subcommand, a word too many and an unknown option.
    for (const std::string words : {"initials set Artist", "initials set '  ' AB", "initials set Artist ' '", "initials remove", "initials rename A",
                                    "initials list extra", "initials --force"}) {
        const auto refused = kestrova(words + where);
        // Exit code 2 marks a wrongly worded command, and the message must name the command it
        // concerns.
        EXPECT_EQ(refused.exitCode, 2) << words;
        EXPECT_NE(refused.err.find("initials"), std::string::npos) << words << ": " << refused.err;
    }
    // Checked once after the loop, as no refused command may have created the store.
    EXPECT_FALSE(fs::exists(ArtistInitials::file(dir.path())));
}

TEST(InitialsCommand, InitialsWithASlashOrDotsAreStoredAndEverySongNamedWithThemStaysInItsFolder)
{
    // Initials are stored as typed; where a short name becomes a file or folder name, a "/"
    // becomes "_", so what a song is named with never steps out of its folder or makes a name
    // the disk cannot hold, neither when it is built nor when it is renamed.
    const struct {
        // Passed to `initials set` and expected back unchanged; only the file names below have the
        // slash replaced. For "../.." the short name is ".._..", and adding ".als" gives the three
        // dots in a row before "als".
        const char* initials;
        const char* built;    ///< the set's name once built
        const char* renamed;  ///< once renamed to the title "Morning"
    } cases[] = {
        {"A/B", "Evening - A_B.als", "Morning - A_B.als"},
        {"..", "Evening - ...als", "Morning - ...als"},
        {"../..", "Evening - .._...als", "Morning - .._...als"},
        {"/", "Evening - _.als", "Morning - _.als"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initials);
        test::TempDir dir;
        const fs::path userLibrary = dir.path() / "User Library";
        const fs::path library = dir.path() / "Library";
        const std::string where = " --user-library " + q(userLibrary);
        // Points the home folder into the temporary one for building and renaming, so neither
        // depends on the home of whoever runs the test.
        const std::string home = "HOME=" + q(dir.path()) + " ";

        const auto set = kestrova("initials set 'Harbor Choir' " + q(c.initials) + where);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(nlohmann::json::parse(set.out), (nlohmann::json{{"Harbor Choir", c.initials}}));

        // No title is passed to the build, so "Evening" in the expected set name comes from this
        // stems folder.
        fixtures::writeAudio(dir.path() / "Stems" / "Evening" / "Bass.wav", fixtures::tone(1, 55));
        // The artist has to match the one stored above, since that is how the build finds the
        // initials for the set's name.
        const auto built = kestrova("build " + q(dir.path() / "Stems" / "Evening") + " --library " + q(library) +
                                        " --artist 'Harbor Choir' --bpm 90 --time 4/4" + where,
                                    home);
        ASSERT_EQ(built.exitCode, 0) << built.err;
        const fs::path song = nlohmann::json::parse(built.out)["songFolder"].get<std::string>();
        const fs::path builtSet = nlohmann::json::parse(built.out)["set"].get<std::string>();
        // The set must lie directly in the song folder. With "A/B" left as typed, the path would
        // have gone one folder deeper, to "B.als" inside "Evening - A".
        EXPECT_EQ(builtSet, song / c.built);
        EXPECT_TRUE(fs::is_regular_file(builtSet));

        const auto renamed = kestrova("library rename " + q(builtSet) + " --title Morning" + where, home);
        ASSERT_EQ(renamed.exitCode, 0) << renamed.err << renamed.out;
        // Only the first line of the output is parsed as JSON, so any lines printed after it do
        // not matter here.
        const fs::path renamedSet = nlohmann::json::parse(renamed.out.substr(0, renamed.out.find('\n')))["renamedTo"].get<std::string>();
        EXPECT_EQ(renamedSet.filename(), c.renamed);
        EXPECT_TRUE(fs::is_regular_file(renamedSet));

        std::error_code error;
        // Walks the whole library after the rename. Given an error code, the iterator's
        // constructor yields the end iterator instead of throwing when the folder cannot be
        // opened.
        for (auto entry = fs::recursive_directory_iterator(library, error); entry != fs::recursive_directory_iterator(); ++entry) {
            EXPECT_TRUE(PathName::isValidComponent(entry->path().filename().string())) << entry->path();
            // Each entry must be the renamed song's folder or lie inside it. A folder left under
            // the old title, or a file that ended up beside the song, would fail here.
            EXPECT_TRUE(PathName::isContained(renamedSet.parent_path(), entry->path()) || entry->path() == renamedSet.parent_path())
                << entry->path();
        }
    }
}

}  // namespace
}  // namespace selvy
