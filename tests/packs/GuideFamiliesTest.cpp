/*
 * Checks which folders count as guide families or collections, how families and voices are ranked,
 * and which cues families of the same language can lend each other. The folder tests build a
 * library on disk and ask about it directly, so each answer reflects the files present at that
 * moment. The voice and language tests first build an index and query that, which means their
 * files must be in place beforehand.
 */
#include "packs/GuideFamilies.h"

#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

using test::PackRoot;

TEST(GuideFamilies, FamiliesAreFoundUpToThreeLevelsDown)
{
    // Each folder stands for one rule. A/B/C is the deepest level accepted, so D/E/F/G is passed
    // over. MAIN, _Imported and a dot folder are no families at the top level, and text files do
    // not make one. Empty Family counts through its MAIN folder although that holds no recording.
    test::TemporaryLibrary lib;
    lib.sample("Stock/English/MAIN/CHORUS.wav");
    lib.sample("Stock/Spanish/CORO.wav");
    fs::create_directories(lib.packs() / "Old");
    lib.sample("A/B/C/x.wav");
    lib.sample("D/E/F/G/x.wav");
    lib.sample("MAIN/x.wav");
    lib.sample("_Imported/x.wav");
    lib.sample(".Hidden/x.wav");
    lib.sample("Notes/readme.txt");
    fs::create_directories(lib.packs() / "Empty Family/MAIN");
    test::TempDir outside;
    test::writeBytes(outside / "x.wav", "x");
    fs::create_directory_symlink(outside.path(), lib.packs() / "Linked");

    // Stock/English comes first because its last folder is English; the others follow by name.
    EXPECT_EQ(GuidePack::installedFamilies(lib.library()),
              (std::vector<std::string>{"Stock/English", "A/B/C", "Empty Family", "Stock/Spanish"}));
    EXPECT_TRUE(GuidePack::isFamilyFolder(lib.packs() / "Empty Family"));
    EXPECT_TRUE(GuidePack::isFamilyFolder(lib.packs() / "Stock/Spanish"));
    EXPECT_FALSE(GuidePack::isFamilyFolder(lib.packs() / "Stock"));
    // The recordings lie in MAIN, one level further down, so the family holds none directly.
    EXPECT_FALSE(GuidePack::holdsAudioDirectly(lib.packs() / "Stock/English"));
    // A link to a folder is not taken for a folder, which keeps recordings outside the library
    // from being listed.
    EXPECT_FALSE(GuidePack::isDirectory(lib.packs() / "Linked"));
    EXPECT_FALSE(GuidePack::isDirectory(lib.packs() / "Missing"));
}

TEST(GuideFamilies, ACollectionHoldsFamiliesWithoutBeingOne)
{
    test::TemporaryLibrary lib;
    lib.sample("Stock/English/MAIN/CHORUS.wav");
    lib.sample("Loose/Spanish/CORO.wav");
    lib.sample("Family And Collection/VERSE.wav");
    lib.sample("Family And Collection/Inner/MAIN/VERSE.wav");
    lib.sample("Only Imported/_Imported/VERSE.wav");
    lib.sample("Hidden Inside/.Voice/MAIN/VERSE.wav");
    lib.sample("Deeper/Vendor/Voice/MAIN/VERSE.wav");
    lib.sample("Notes/Text/readme.txt");
    // A folder is a collection when a direct subfolder is a family and it is no family itself.
    // Hidden Inside has just a dot folder below it, which is not looked at, and a folder that does
    // not exist answers false.
    const struct {
        const char* folder;
        bool collection;
    } cases[] = {
        {"Stock", true},                  // a family with a MAIN folder inside
        {"Loose", true},                  // a family of loose recordings inside
        {"Stock/English", false},         // a family itself
        {"Family And Collection", false}, // recordings of its own make it a family
        {"Only Imported", false},         // "_Imported" is a family's folder, no family
        {"Hidden Inside", false},
        {"Deeper", false},                // families two levels down do not count
        {"Notes", false},
        {"Missing", false},
    };
    for (const auto& c : cases) EXPECT_EQ(GuidePack::isCollectionFolder(lib.packs() / c.folder), c.collection) << c.folder;
}

TEST(GuideFamilies, EnglishLeavesComeFirstAndTheStockFamilyIsTheDefault)
{
    test::TemporaryLibrary lib;
    EXPECT_EQ(GuidePack::defaultFamily(lib.library()), "") << "nothing installed";
    // Each sample added from here on moves the default. A Spanish family is taken while it is
    // alone, an English one then replaces it, and the stock English family wins last although Loop
    // Community sorts before it. Its lower-case spelling shows that case does not matter.
    lib.sample("MultiTracks/Spanish/CORO.wav");
    EXPECT_EQ(GuidePack::defaultFamily(lib.library()), "MultiTracks/Spanish");
    lib.sample("Loop Community/English/CHORUS.wav");
    EXPECT_EQ(GuidePack::defaultFamily(lib.library()), "Loop Community/English");
    lib.sample("stock/english/MAIN/CHORUS.wav");
    EXPECT_EQ(GuidePack::installedFamilies(lib.library()),
              (std::vector<std::string>{"Loop Community/English", "stock/english", "MultiTracks/Spanish"}));
    EXPECT_EQ(GuidePack::defaultFamily(lib.library()), "stock/english");
}

TEST(GuideFamilies, PreferredVoicesDropGuideVoicesWithAnAlternative)
{
    struct Case {
        std::vector<std::string> voices;
        std::vector<std::string> preferred;
        std::string defaultVoice;
    };
    // A guide voice gives way just to another voice of its own language: English Female displaces
    // English guide, while Spanish guide stays because no other Spanish voice exists. Sorting
    // ignores case, and the default is the first preferred voice, or empty when there is none.
    const Case cases[] = {
        {{"English Female", "English guide", "Spanish guide"}, {"English Female", "Spanish guide"}, "English Female"},
        {{"Spanish Male"}, {"Spanish Male"}, "Spanish Male"},
        {{"English Male", "english female"}, {"english female", "English Male"}, "english female"},
        {{"English Guide", "Spanish Female"}, {"English Guide", "Spanish Female"}, "English Guide"},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.voices));
        PackRoot pack;
        // The case without voices still needs a recording, since an index cannot be built from a
        // pack with no samples. This name has no dash, so it adds no voice.
        pack.add("loose.wav");
        for (const std::string& voice : c.voices) pack.add("Fam/" + voice + " - CHORUS.wav");
        const GuidePackIndex index = pack.index();
        EXPECT_EQ(index.preferredVoices(), c.preferred);
        EXPECT_EQ(index.defaultVoice(), c.defaultVoice);
    }
}

TEST(GuideFamilies, SameLanguageFamiliesLeaveOutStockAndListAFileOnce)
{
    test::TemporaryLibrary lib;
    // Each family here holds one cue, fewer than the three translated names that language
    // detection needs, so the folder names have to tell the language.
    const fs::path mine = lib.sample("Mine/Spanish Choir/CORO.wav");
    lib.sample("Stock/Spanish/CORO.wav");
    const fs::path theirs = lib.sample("Loop Community/Spanish/PUENTE.wav");
    lib.sample("Loop Community/English/CHORUS.wav");
    const auto index = GuidePackIndex::build(lib.packs());
    ASSERT_TRUE(index);
    const auto cues = index->sameLanguageFamilies("Stock/Spanish", lib.library());
    // The stock family's own CORO and the English CHORUS are absent. The order follows the
    // families, Loop Community before Mine, and not the cue names.
    EXPECT_EQ(cues, (std::vector<GuidePack::NamedFile>{{"PUENTE", theirs}, {"CORO", mine}}));
}

}  // namespace selvy
