/*
 * Runs the tidying of the guide sample folder on small libraries and compares the result on disk.
 * Tidying turns language folders into families, moves wav recordings into MAIN and strips language
 * prefixes from file names. The rule behind most cases is that a recording is never overwritten:
 * when the target name is taken by a different take, the file stays where it was. Tests therefore
 * compare either the whole folder listing or the bytes of the files in question.
 */
#include "packs/GuideLibraryTidy.h"

#include "packs/PackFixtures.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

// Lists folders as well as files, so a leftover or an unexpected new folder fails the comparison
// too.
std::vector<std::string> tree(const test::TemporaryLibrary& lib) { return test::treeListing(lib.packs()); }

}  // namespace

TEST(GuideLibraryTidy, TurnsALanguageGuidesFolderIntoItsLanguageFamily)
{
    test::TemporaryLibrary lib;
    // Two things are dropped on the way to MAIN, the section folder Verse and the prefix ENGLISH,
    // which leaves Verse 1.wav. The family also gains an _Imported folder.
    lib.sample("English Guides/Verse/ENGLISH - Verse 1.wav");
    lib.sample("English Guides/CHORUS.wav");
    GuidePack::normalizeGuideSamples(lib.library());
    EXPECT_EQ(tree(lib), (std::vector<std::string>{"English", "English/MAIN", "English/MAIN/CHORUS.wav",
                                                   "English/MAIN/Verse 1.wav", "English/_Imported"}));
}

TEST(GuideLibraryTidy, MergesGuidesIntoAnExistingFamilyWithoutLosingATake)
{
    test::TemporaryLibrary lib;
    // The contents differ on purpose. VERSE.wav exists on both sides with different bytes, TAG.wav
    // with the same bytes, and BRIDGE.wav just on the incoming side, which gives one case each for
    // staying, being dropped and being moved.
    test::writeBytes(lib.packs() / "English/MAIN/VERSE.wav", "old take");
    test::writeBytes(lib.packs() / "English/MAIN/TAG.wav", "same");
    test::writeBytes(lib.packs() / "English Guides/VERSE.wav", "new take");
    test::writeBytes(lib.packs() / "English Guides/TAG.wav", "same");
    test::writeBytes(lib.packs() / "English Guides/TAG.wav.asd", "analysis");
    test::writeBytes(lib.packs() / "English Guides/BRIDGE.wav", "bridge");
    test::writeBytes(lib.packs() / "English Guides/Docs/readme.txt", "read me");
    // A folder holding nothing but .DS_Store counts as empty and is removed, whereas Docs keeps
    // its text file and stays.
    test::writeBytes(lib.packs() / "English Guides/Empty/.DS_Store", "");
    GuidePack::normalizeGuideSamples(lib.library());

    EXPECT_EQ(test::readBytes(lib.packs() / "English/MAIN/VERSE.wav"), "old take");
    EXPECT_EQ(test::readBytes(lib.packs() / "English/MAIN/BRIDGE.wav"), "bridge");
    EXPECT_EQ(test::readBytes(lib.packs() / "English Guides/VERSE.wav"), "new take") << "a different take stays";
    EXPECT_FALSE(fs::exists(lib.packs() / "English Guides/TAG.wav")) << "an identical copy goes";
    EXPECT_EQ(test::readBytes(lib.packs() / "English Guides/Docs/readme.txt"), "read me");
    EXPECT_FALSE(fs::exists(lib.packs() / "English Guides/Empty"));
}

TEST(GuideLibraryTidy, FlattensAFamilyIntoMainKeepingClashingTakesAndOtherFiles)
{
    test::TemporaryLibrary lib;
    // Both files named 1.wav want the same place in MAIN. Chorus is visited first and takes it, so
    // the one in Verse keeps its folder. Bridge has no clash, is emptied and disappears.
    test::writeBytes(lib.packs() / "Choir/Verse/1.wav", "verse one");
    test::writeBytes(lib.packs() / "Choir/Chorus/1.wav", "chorus one");
    // An mp3 is not moved into MAIN, and it keeps its Chorus folder from being removed.
    test::writeBytes(lib.packs() / "Choir/Chorus/take.mp3", "mine");
    test::writeBytes(lib.packs() / "Choir/Bridge/2.wav", "two");
    // Learned references under _AltRefs are left as they are, although they are wav files in a
    // subfolder.
    test::writeBytes(lib.packs() / "Choir/_AltRefs/VERSE/a.wav", "alt");
    test::writeBytes(lib.packs() / "Choir/Outro.wav", "loose");
    test::writeBytes(lib.packs() / "Choir/MAIN/Outro.wav", "main");
    GuidePack::normalizeGuideSamples(lib.library());

    EXPECT_EQ(tree(lib), (std::vector<std::string>{"Choir", "Choir/Chorus", "Choir/Chorus/take.mp3", "Choir/MAIN",
                                                   "Choir/MAIN/1.wav", "Choir/MAIN/2.wav", "Choir/MAIN/Outro.wav",
                                                   "Choir/Outro.wav", "Choir/Verse", "Choir/Verse/1.wav", "Choir/_AltRefs", "Choir/_AltRefs/VERSE",
                                                   "Choir/_AltRefs/VERSE/a.wav", "Choir/_Imported"}));
    EXPECT_EQ(test::readBytes(lib.packs() / "Choir/MAIN/1.wav"), "chorus one") << "Finder order: Chorus before Verse";

    // The two clashing takes are still there, so this also shows that a leftover is not renamed or
    // moved on a later run.
    const auto before = tree(lib);
    GuidePack::normalizeGuideSamples(lib.library());
    EXPECT_EQ(tree(lib), before) << "a second run finds nothing to do";
}

TEST(GuideLibraryTidy, LeavesCollectionsToTheStrippingAlone)
{
    test::TemporaryLibrary lib;
    // Stock holds families, so it gets no MAIN or _Imported folder of its own, and neither do the
    // families below it gain one. The prefix is removed from the recording and its .asd file
    // together, which keeps the two names matching.
    lib.sample("Stock/English/MAIN/ENGLISH FEMALE - Verse.wav");
    lib.sample("Stock/English/MAIN/ENGLISH FEMALE - Verse.wav.asd");
    lib.sample("Stock/Portuguese/MAIN/Portugues - Verso.wav");
    // Intro is no language, so the part before the dash belongs to the name and stays.
    lib.sample("Stock/Portuguese/MAIN/Intro - Soft.wav");
    // Stripping would give Tag.wav, which the next line creates, so this file keeps its prefix.
    lib.sample("Stock/Portuguese/MAIN/ENGLISH - Tag.wav");
    lib.sample("Stock/Portuguese/MAIN/Tag.wav");
    lib.sample("Notes/notes.txt");
    GuidePack::normalizeGuideSamples(lib.library());

    EXPECT_EQ(tree(lib), (std::vector<std::string>{"Notes", "Notes/MAIN", "Notes/_Imported", "Notes/notes.txt", "Stock",
                                                   "Stock/English", "Stock/English/MAIN", "Stock/English/MAIN/Verse.wav",
                                                   "Stock/English/MAIN/Verse.wav.asd", "Stock/Portuguese",
                                                   "Stock/Portuguese/MAIN", "Stock/Portuguese/MAIN/ENGLISH - Tag.wav",
                                                   "Stock/Portuguese/MAIN/Intro - Soft.wav", "Stock/Portuguese/MAIN/Tag.wav",
                                                   "Stock/Portuguese/MAIN/Verso.wav"}));
}

TEST(GuideLibraryTidy, NeverWritesOutsideGuideSamplesForHostileFolderNames)
{
    test::TemporaryLibrary lib;
    // Without the ending Guides the first name leaves two dots and the second leaves nothing. Used
    // as family names they would lead to the parent of Guide Samples and to Guide Samples itself.
    lib.sample(".. Guides/x.wav");
    lib.sample(" Guides/y.wav");
    GuidePack::normalizeGuideSamples(lib.library());
    EXPECT_EQ(test::treeListing(lib.system()).front(), "Guide Samples");
    // A result of 0 from rfind with start position 0 means the entry begins with that text, so
    // each entry under the system folder has to be Guide Samples or lie below it.
    for (const std::string& entry : test::treeListing(lib.system())) EXPECT_EQ(entry.rfind("Guide Samples", 0), 0u) << entry;
    // This is where an empty family name would have put its MAIN folder.
    EXPECT_FALSE(fs::exists(lib.packs() / "MAIN"));
}

TEST(GuideLibraryTidy, TellsCollectionsAndLanguagePrefixes)
{
    test::TemporaryLibrary lib;
    lib.sample("Stock/English/MAIN/CHORUS.wav");
    lib.sample("Solo/CHORUS.wav");
    lib.sample("Outer/_Imported/CHORUS.wav");
    EXPECT_TRUE(GuidePack::isCollection(lib.packs() / "Stock"));
    EXPECT_FALSE(GuidePack::isCollection(lib.packs() / "Solo"));
    EXPECT_FALSE(GuidePack::isCollection(lib.packs() / "Outer"));
    // Case and leading blanks are ignored, and the language has to be the first word: further
    // words may follow, but Latin Spanish is refused because its language comes second.
    for (const char* word : {"english female", " Spanish", "PORTUGUES", "German"}) EXPECT_TRUE(GuidePack::isLanguagePrefix(word)) << word;
    for (const char* word : {"INTRO", "Latin Spanish", ""}) EXPECT_FALSE(GuidePack::isLanguagePrefix(word)) << word;
}

}  // namespace selvy
