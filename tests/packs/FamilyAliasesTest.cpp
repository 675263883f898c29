/*
 * Checks the aliases.json in which a family says that a cue is spoken by another recording.
 * setAlias reads the file, changes one entry and writes it back, aliases reads it as a map, and
 * the index holds the same entries under normalised names. The tests cover the file's whole life,
 * from the first alias that creates it to the last that removes it, and also damaged files and
 * family names that climb out of the pack.
 */
#include "packs/FamilyAliases.h"

#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

namespace fs = std::filesystem;

namespace {

nlohmann::json fileContent(const fs::path& file) { return nlohmann::json::parse(test::readBytes(file)); }

}  // namespace

TEST(FamilyAliases, SetReplaceAndRemoveOneAlias)
{
    test::TemporaryLibrary lib;
    const fs::path file = lib.packs() / "Choir/Alt/aliases.json";

    // The cue is trimmed and put in upper case, while the recording's name is only trimmed. That
    // is why the later calls reach the same entry with "Pre-Chorus" in other letter case.
    GuidePack::setAlias("Choir/Alt", "  pre-chorus\t", std::string(" chorus "), lib.library());
    ASSERT_TRUE(fs::exists(file)) << "the family folder is created by the first alias";
    EXPECT_EQ(fileContent(file), nlohmann::json({{"PRE-CHORUS", "chorus"}}));
    EXPECT_EQ(GuidePack::aliases("Choir/Alt", lib.library()), (std::map<std::string, std::string>{{"PRE-CHORUS", "chorus"}}));

    GuidePack::setAlias("Choir/Alt", "PRE-CHORUS", std::string("Bridge"), lib.library());
    GuidePack::setAlias("Choir/Alt", "tag", std::string("Outro"), lib.library());
    EXPECT_EQ(fileContent(file), nlohmann::json({{"PRE-CHORUS", "Bridge"}, {"TAG", "Outro"}}));

    // A recording name of nothing but spaces removes the alias, just as std::nullopt does below.
    GuidePack::setAlias("Choir/Alt", "Pre-Chorus", std::string("   "), lib.library());
    EXPECT_EQ(fileContent(file), nlohmann::json({{"TAG", "Outro"}}));
    GuidePack::setAlias("Choir/Alt", "TAG", std::nullopt, lib.library());
    EXPECT_FALSE(fs::exists(file)) << "the last alias takes the file with it";
    EXPECT_TRUE(GuidePack::aliases("Choir/Alt", lib.library()).empty());
}

TEST(FamilyAliases, DamagedFilesReadAsNoAliasesAndAreReplaced)
{
    // The cases include valid JSON of the wrong shape: a list instead of an object, and a number
    // where a recording's name belongs.
    for (const char* damaged : {"[\"CHORUS\"]", "{\"CHORUS\": 3}", "{not json", ""}) {
        SCOPED_TRACE(damaged);
        test::TemporaryLibrary lib;
        const fs::path file = lib.packs() / "Choir/aliases.json";
        test::writeBytes(file, damaged);
        EXPECT_TRUE(GuidePack::aliases("Choir", lib.library()).empty());
        GuidePack::setAlias("Choir", "verse", std::string("Chorus"), lib.library());
        // The new file holds the new alias alone; nothing of the damaged content is carried over.
        EXPECT_EQ(fileContent(file), nlohmann::json({{"VERSE", "Chorus"}}));
    }
}

TEST(FamilyAliases, FamilyNamesThatLeaveGuideSamplesWriteNothing)
{
    test::TemporaryLibrary lib;
    GuidePack::setAlias("../..", "VERSE", std::string("Chorus"), lib.library());
    GuidePack::setAlias("Choir/../../..", "VERSE", std::string("Chorus"), lib.library());
    // Not even the folder of the pack may appear, so the name has to be refused before any
    // directory is made.
    EXPECT_FALSE(fs::exists(lib.system()));
    EXPECT_FALSE(fs::exists(lib.library() / "aliases.json"));
    EXPECT_TRUE(GuidePack::aliases("..", lib.library()).empty());
}

TEST(FamilyAliases, TheIndexKeysAliasesByTheirNormalisedName)
{
    test::TemporaryLibrary lib;
    lib.sample("Choir/MAIN/CHORUS.wav");
    test::writeBytes(lib.packs() / "Choir/aliases.json", R"({"Pre Chorus": "Chorus", "tag": "Missing"})");
    const auto index = GuidePackIndex::build(lib.packs());
    ASSERT_TRUE(index);
    const auto& aliases = index->familyAliases().at("choir");
    // "Pre Chorus" and "tag" become lower-case keys, and so does the family name, but the
    // recording keeps its spelling. An alias to a missing recording stays in the map; it is the
    // cue lookup that passes over it.
    EXPECT_EQ(aliases, (std::map<std::string, std::string>{{"pre chorus", "Chorus"}, {"tag", "Missing"}}));
}

}  // namespace selvy
