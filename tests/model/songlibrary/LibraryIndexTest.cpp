/*
 * Saves an index of a library's songs, changes the file or the sets it names, and checks what a
 * load for the same root gives back. The fixture lays two songs in a scratch library and builds an
 * index naming them. Tests then either save that index or edit its JSON and write it to
 * LibraryIndex::fileURL(), the one file for whichever root was indexed, which is why a load
 * compares the stored root with the one asked for.
 */
#include "songlibrary/LibraryIndex.h"
#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>

namespace kestrova {
namespace {

using nlohmann::json;
using testing::ScratchFolder;
using testing::writeFileBytes;

class LibraryIndexFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* song : {"A", "B"}) writeFileBytes(root.path() / song / (std::string(song) + ".als"), "set");
        index = LibraryIndex{1, root.path().string(),
                             {{(root.path() / "A").string(), (root.path() / "A" / "A.als").string()},
                              {(root.path() / "B").string(), (root.path() / "B" / "B.als").string()}},
                             3};
    }
    ScratchFolder root{"library"};
    LibraryIndex index;
};

TEST_F(LibraryIndexFile, AWrittenIndexReadsBack)
{
    ASSERT_TRUE(index.save());
    EXPECT_EQ(LibraryIndex::load(root.path()), index);
    EXPECT_EQ(index.encoded().rfind("{\"version\":1,\"root\":", 0), 0u);
}

// A's set moves out of its folder and its entry follows, so the song stays with the old folder as
// written. B's set is deleted, so B drops out; the unconverted count is untouched by that.
TEST_F(LibraryIndexFile, SongsWhoseSetIsGoneAreLeftOutAndFoldersAreNotTested)
{
    std::filesystem::remove(root.path() / "B" / "B.als");
    std::filesystem::rename(root.path() / "A" / "A.als", root.path() / "A.als");
    index.songs[0].als = (root.path() / "A.als").string();
    ASSERT_TRUE(index.save());
    const auto loaded = LibraryIndex::load(root.path());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->songs.size(), 1u);
    EXPECT_EQ(loaded->songs[0].folder, (root.path() / "A").string());
    EXPECT_EQ(loaded->unconverted, 3);
}

/// A change to a stored index that makes it unacceptable.
struct RefusedIndex {
    std::string name;
    std::function<void(json&, const std::filesystem::path&)> edit;
};

void PrintTo(const RefusedIndex& value, std::ostream* out) { *out << value.name; }

// The shared fixture is not parameterized, so the parameter comes in through WithParamInterface.
class LibraryIndexRefusal : public LibraryIndexFile, public ::testing::WithParamInterface<RefusedIndex> {};

TEST_P(LibraryIndexRefusal, GivesNoIndex)
{
    json stored = json::parse(index.encoded());
    GetParam().edit(stored, root.path());
    const auto file = LibraryIndex::fileURL();
    ASSERT_TRUE(file);
    // An edit that turned the JSON into a string is written as bare text. dump() would quote it
    // into valid JSON, and the broken file would not be broken.
    writeFileBytes(*file, stored.is_string() ? stored.get<std::string>() : stored.dump());
    EXPECT_FALSE(LibraryIndex::load(root.path()));
}

const RefusedIndex kRefusals[] = {
    {"VersionTwo", [](json& j, const auto&) { j["version"] = 2; }},
    {"AnotherRoot", [](json& j, const auto& root) { j["root"] = root.string() + "/"; }},
    {"NoSongs", [](json& j, const auto&) { j["songs"] = json::array(); }},
    {"EverySetGone", [](json& j, const auto&) {
         // With every set gone no song is left, and that means no index rather than an empty one.
         for (auto& song : j["songs"]) song["als"] = song["als"].get<std::string>() + ".gone";
     }},
    {"MissingUnconverted", [](json& j, const auto&) { j.erase("unconverted"); }},
    {"SongWithoutItsSet", [](json& j, const auto&) { j["songs"][0].erase("als"); }},
    {"VersionAsText", [](json& j, const auto&) { j["version"] = "1"; }},
    {"NotJSON", [](json& j, const auto&) { j = "{\"version\": 1,"; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, LibraryIndexRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusedIndex>& testCase) { return testCase.param.name; });

// dump() also writes the keys in alphabetical order, so a load cannot depend on the order
// encoded() uses.
TEST_F(LibraryIndexFile, AnExtraKeyIsAccepted)
{
    json stored = json::parse(index.encoded());
    stored["scannedAt"] = "today";
    writeFileBytes(*LibraryIndex::fileURL(), stored.dump());
    EXPECT_TRUE(LibraryIndex::load(root.path()));
}

}  // namespace
}  // namespace kestrova
