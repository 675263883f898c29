// `kestrova initials`: the artist initials store of a User Library, set, replaced by another
// spelling of the artist, listed and removed down to no file at all.
#include "support/TestSupport.h"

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

    const auto empty = kestrova("initials" + where);
    ASSERT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(nlohmann::json::parse(empty.out), nlohmann::json::object());

    const auto set = kestrova("initials set 'North Choir' NoCh" + where);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(nlohmann::json::parse(set.out), (nlohmann::json{{"North Choir", "NoCh"}}));
    const auto replaced = kestrova("initials set '  north   CHOIR ' NC" + where);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(nlohmann::json::parse(replaced.out), (nlohmann::json{{"north   CHOIR", "NC"}})) << "one artist, stored as last typed";
    const auto listed = kestrova("initials list" + where);
    EXPECT_EQ(nlohmann::json::parse(listed.out), (nlohmann::json{{"north   CHOIR", "NC"}}));

    const auto removed = kestrova("initials remove 'North Choir'" + where);
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(nlohmann::json::parse(removed.out), nlohmann::json::object());
    EXPECT_FALSE(fs::exists(ArtistInitials::file(library)));
}

TEST(InitialsCommand, RefusesMissingOrBlankWordsWithItsUsage)
{
    test::TempDir dir;
    const std::string where = " --user-library " + q(dir.path());
    for (const std::string words : {"initials set Artist", "initials set '  ' AB", "initials set Artist ' '", "initials remove", "initials rename A",
                                    "initials list extra", "initials --force"}) {
        const auto refused = kestrova(words + where);
        EXPECT_EQ(refused.exitCode, 2) << words;
        EXPECT_NE(refused.err.find("initials"), std::string::npos) << words << ": " << refused.err;
    }
    EXPECT_FALSE(fs::exists(ArtistInitials::file(dir.path())));
}

TEST(InitialsCommand, RefusesInitialsNoFileNameCanHoldAndStoresNothing)
{
    // Stored initials go into every new song's file names, so the command judges them as the
    // settings card does.
    test::TempDir dir;
    const std::string where = " --user-library " + q(dir.path());
    for (const std::string initials : {"A/B", "..", "..."}) {
        SCOPED_TRACE(initials);
        const auto refused = kestrova("initials set 'North Choir' " + q(initials) + where);
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_NE(refused.err.find("cannot stand in a file name"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(initials), std::string::npos) << refused.err;
    }
    EXPECT_FALSE(fs::exists(ArtistInitials::file(dir.path())));
    const auto kept = kestrova("initials set 'North Choir' 'N.C.'" + where);
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
}

}  // namespace
}  // namespace selvy
