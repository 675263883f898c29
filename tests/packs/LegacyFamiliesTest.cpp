/*
 * Checks how flat guide family folders are moved below vendor folders and how old family names are
 * translated. Both tests work on a temporary User Library filled with fake sound files, so what
 * counts is where a file lies, not what it holds. The move is judged by listing the whole tree,
 * which also shows folders that had to stay put. The name mapping is checked by itself, without
 * folders, before the lookup by language.
 */
#include "packs/LegacyFamilies.h"

#include "packs/PackFixtures.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

TEST(LegacyFamilies, MovesFlatFamiliesBelowTheirVendorsOnce)
{
    test::TemporaryLibrary lib;
    lib.sample("English Avery/MAIN/CHORUS.wav");
    lib.sample("English/MAIN/CHORUS.wav");
    // The misspelled folder keeps its spelling, so both Portuguese families survive side by side
    // below MultiTracks.
    lib.sample("Portugese/MAIN/REFRÃO.wav");
    lib.sample("Portuguese/MAIN/REFRÃO.wav");
    lib.sample("Italian/MAIN/CORO.wav");
    lib.sample("Worship Night (Loop Community)/MAIN/CHORUS.wav");
    // Its target, Loop Community/Night Songs, is already taken, so this folder stays at the top
    // and the two are not merged.
    lib.sample("Night Songs (Loop Community)/MAIN/CHORUS.wav");
    lib.sample("Loop Community/Night Songs/MAIN/VERSE.wav");
    // Nothing is left once the vendor suffix is removed, so there is no family name to move it to.
    lib.sample(" (Loop Community)/MAIN/TAG.wav");
    GuidePack::migrateLegacyFamilyFolders(lib.library());

    const std::vector<std::string> expected{
        " (Loop Community)", " (Loop Community)/MAIN", " (Loop Community)/MAIN/TAG.wav", "Italian", "Italian/MAIN",
        "Italian/MAIN/CORO.wav", "Loop Community", "Loop Community/Night Songs", "Loop Community/Night Songs/MAIN",
        "Loop Community/Night Songs/MAIN/VERSE.wav", "Loop Community/Worship Night", "Loop Community/Worship Night/MAIN",
        "Loop Community/Worship Night/MAIN/CHORUS.wav", "MultiTracks", "MultiTracks/English", "MultiTracks/English/MAIN",
        "MultiTracks/English/MAIN/CHORUS.wav", "MultiTracks/Portugese", "MultiTracks/Portugese/MAIN",
        "MultiTracks/Portugese/MAIN/REFRÃO.wav", "MultiTracks/Portuguese", "MultiTracks/Portuguese/MAIN",
        "MultiTracks/Portuguese/MAIN/REFRÃO.wav", "Night Songs (Loop Community)", "Night Songs (Loop Community)/MAIN",
        "Night Songs (Loop Community)/MAIN/CHORUS.wav", "Stock", "Stock/English", "Stock/English/MAIN",
        "Stock/English/MAIN/CHORUS.wav"};
    EXPECT_EQ(test::treeListing(lib.packs()), expected);
    // A second run must find nothing more to move, even with the leftover flat folders still
    // there.
    GuidePack::migrateLegacyFamilyFolders(lib.library());
    EXPECT_EQ(test::treeListing(lib.packs()), expected);
}

TEST(LegacyFamilies, MapsOldFamilyNamesAndFindsAFamilyOfALanguage)
{
    // A suffix or a known bare language picks the vendor. Names already below a vendor, unknown
    // names and a lower-case "german" come back unchanged.
    const std::vector<std::pair<std::string, std::string>> names{
        {"Spanish (Loop Community)", "Loop Community/Spanish"}, {"German", "MultiTracks/German"},
        {"German Avery", "Stock/German"},                        {"Stock/English", "Stock/English"},
        {"MultiTracks/French", "MultiTracks/French"},            {"My Voice", "My Voice"},
        {"german", "german"}};
    for (const auto& [old, current] : names) EXPECT_EQ(GuidePack::migratedFamilyName(old), current) << old;

    test::TemporaryLibrary lib;
    EXPECT_FALSE(GuidePack::installedFamilyForLanguage("Spanish", lib.library()));
    lib.sample("Loop Community/English/MAIN/CHORUS.wav");
    lib.sample("MultiTracks/Spanish/MAIN/CORO.wav");
    lib.sample("Stock/English/MAIN/CHORUS.wav");
    EXPECT_EQ(GuidePack::installedFamilyForLanguage("Spanish", lib.library()), "MultiTracks/Spanish");
    // With no Italian family installed the answer falls back to an English one, here Loop
    // Community's rather than Stock's.
    EXPECT_EQ(GuidePack::installedFamilyForLanguage("Italian", lib.library()), "Loop Community/English");
}

}  // namespace selvy
