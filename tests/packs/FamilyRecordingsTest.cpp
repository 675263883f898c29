/*
 * Checks how a user's guide families and recordings are made, stored, listed, replaced and
 * deleted. createFamily turns a typed name into a folder with MAIN and _Imported, and importSample
 * copies a take into _Imported under its cue's name. That name is what ties a take to its cue, so
 * a cue keeps one own take in whatever format. Refusals throw, and the tests compare folder
 * listings and file contents to show that nothing was created or lost.
 */
#include "packs/FamilyRecordings.h"

#include "packs/GuideFamilies.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"
#include "packs/PackImport.h"
#include "packs/PackNameError.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

TEST(FamilyRecordings, CreatesACleanedFamilyAndLeavesAnExistingOneAlone)
{
    test::TemporaryLibrary lib;
    // The ends are trimmed and the slash becomes a hyphen, so the name makes one folder and not a
    // folder in a folder.
    EXPECT_EQ(GuidePack::createFamily("  Choir/Alt\t", lib.library()), "Choir-Alt");
    EXPECT_TRUE(fs::is_directory(lib.packs() / "Choir-Alt/MAIN"));
    EXPECT_TRUE(fs::is_directory(lib.packs() / "Choir-Alt/_Imported"));
    lib.sample("Choir-Alt/MAIN/CHORUS.wav");
    // Asking for an existing family returns its name and leaves its recordings in place, as the
    // CHORUS.wav below shows.
    EXPECT_EQ(GuidePack::createFamily("Choir-Alt", lib.library()), "Choir-Alt");
    EXPECT_TRUE(fs::exists(lib.packs() / "Choir-Alt/MAIN/CHORUS.wav"));

    // Caught by hand rather than with EXPECT_THROW, because the kind of the error is checked too.
    try {
        GuidePack::createFamily(" \t ", lib.library());
        FAIL();
    } catch (const GuidePack::ImportError& e) {
        EXPECT_EQ(e.kind(), GuidePack::ImportError::Kind::emptyName);
    }
    EXPECT_THROW(GuidePack::createFamily("..", lib.library()), PackNameError);
    // The whole tree is listed to show that the two refused names left no folder behind.
    EXPECT_EQ(test::treeListing(lib.system()),
              (std::vector<std::string>{"Guide Samples", "Guide Samples/Choir-Alt", "Guide Samples/Choir-Alt/MAIN",
                                        "Guide Samples/Choir-Alt/MAIN/CHORUS.wav", "Guide Samples/Choir-Alt/_Imported"}));
}

TEST(FamilyRecordings, ANameThatWouldHideTheFamilyOrTheFamiliesInAFolderMakesNothing)
{
    test::TemporaryLibrary lib;
    // These make Stock and Vendor folders that only hold families, Vendor's lying two levels down,
    // while Choir is a family itself.
    lib.sample("Stock/English/MAIN/VERSE.wav");
    lib.sample("Vendor/Choir/Alto/MAIN/VERSE.wav");
    lib.sample("Choir/MAIN/VERSE.wav");
    const std::vector<std::string> before = test::treeListing(lib.system());
    const struct {
        const char* typed;
        const char* named;  ///< what the refusal says
    } cases[] = {
        {"..", "\"..\" is not a name"},
        {"...", "hidden folder"},
        {" .Hidden", "hidden folder"},
        {"../Escape Family", "hidden folder"},  // "..-Escape Family": no step out, but hidden
        {"Stock", "\"Stock\" is a folder of families (Stock/English)"},
        {"Vendor", "(Vendor/Choir/Alto)"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.typed);
        try {
            GuidePack::createFamily(refused.typed, lib.library());
            ADD_FAILURE() << "made";
        } catch (const std::exception& e) {
            // The message is checked as well as the refusal, since each case must fail for its own
            // reason: "../Escape Family" is refused for its leading dot, not as a step out of the
            // folder.
            EXPECT_NE(std::string(e.what()).find(refused.named), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(test::treeListing(lib.system()), before);

    // A "/" is a "-" wherever it stands, and a family that exists is taken as it is.
    EXPECT_EQ(GuidePack::createFamily("Mine/./Alt", lib.library()), "Mine-.-Alt");
    // Choir exists and is a family itself, so it is accepted where Stock and Vendor are refused.
    EXPECT_EQ(GuidePack::createFamily(" Choir ", lib.library()), "Choir");
    EXPECT_TRUE(fs::exists(lib.packs() / "Choir/MAIN/VERSE.wav"));
    // Stock/English leads the list, ahead of Choir, and the others follow in alphabetical order.
    EXPECT_EQ(GuidePack::installedFamilies(lib.library()),
              (std::vector<std::string>{"Stock/English", "Choir", "Mine-.-Alt", "Vendor/Choir/Alto"}));
}

TEST(FamilyRecordings, StoresListsAndPlaysTheUsersRecordings)
{
    test::TemporaryLibrary lib;
    test::TempDir src;
    lib.sample("Stock/English/MAIN/VERSE 1-2.wav");
    test::writeBytes(src / "take3.m4a", "first");
    // The slash of the cue is stored as a hyphen, and the file keeps the extension of its source,
    // here m4a.
    const fs::path stored = GuidePack::importSample(src / "take3.m4a", "Verse 1/2", "Stock/English", lib.library());
    EXPECT_EQ(stored, lib.packs() / "Stock/English/_Imported/Verse 1-2.m4a");
    test::writeBytes(src / "take3.m4a", "second");
    // The same cue and format lead to the same path, so the second take overwrites the first.
    GuidePack::importSample(src / "take3.m4a", "Verse 1/2", "Stock/English", lib.library());
    EXPECT_EQ(test::readBytes(stored), "second");

    test::writeBytes(lib.packs() / "Stock/English/_Imported/Bridge.WAV", "b");
    test::writeBytes(lib.packs() / "Stock/English/_Imported/bridge-old.txt", "t");
    test::writeBytes(lib.packs() / "Stock/English/_Imported/._Bridge.wav", "fork");
    const auto listed = GuidePack::importedSamples("Stock/English", lib.library());
    // Bridge.WAV counts despite its upper-case extension. The text file and the "._" companion
    // file are left out, which leaves two.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Bridge");
    EXPECT_EQ(listed[1].name, "Verse 1-2");
    EXPECT_TRUE(GuidePack::importedSamples("Nobody", lib.library()).empty());
    // A family name that climbs out of the pack lists nothing, just like an unknown one, and does
    // not throw.
    EXPECT_TRUE(GuidePack::importedSamples("../..", lib.library()).empty());

    const auto index = GuidePackIndex::build(lib.packs());
    ASSERT_TRUE(index);
    // The cue is asked for with its slash and still matches the hyphen in the file's name. The
    // stock VERSE 1-2.wav matches as well and loses.
    EXPECT_EQ(index->sampleURL("VERSE 1/2", "Stock/English"), stored) << "the user's take wins, m4a or not";
}

TEST(FamilyRecordings, ReplacesARecordingKeepingItsCue)
{
    test::TemporaryLibrary lib;
    test::TempDir src;
    const fs::path verse = lib.sample("Fam/_Imported/VERSE.wav");
    test::writeBytes(src / "take.m4a", "m4a take");
    test::writeBytes(src / "take.wav", "wav take");
    test::writeBytes(src / "take", "bare take");

    EXPECT_EQ(GuidePack::replaceImportedSample(verse, src / "take.wav"), verse);
    EXPECT_EQ(test::readBytes(verse), "wav take");
    // A source without an extension takes over that of the recording it replaces, so the path
    // stays VERSE.wav.
    EXPECT_EQ(GuidePack::replaceImportedSample(verse, src / "take"), verse);
    EXPECT_EQ(test::readBytes(verse), "bare take");
    EXPECT_THROW(GuidePack::replaceImportedSample(verse, src / "missing.wav"), std::exception);
    EXPECT_EQ(test::readBytes(verse), "bare take") << "a failed copy keeps the old take";

    // A new extension means a new path: the take is stored as VERSE.m4a and the old VERSE.wav
    // goes, so callers must go on with the returned path.
    const fs::path m4a = GuidePack::replaceImportedSample(verse, src / "take.m4a");
    EXPECT_EQ(m4a, lib.packs() / "Fam/_Imported/VERSE.m4a");
    EXPECT_FALSE(fs::exists(verse));
    GuidePack::deleteImportedSample(m4a);
    // Deleting a recording that is already gone is no error.
    GuidePack::deleteImportedSample(m4a);
    EXPECT_TRUE(GuidePack::importedSamples("Fam", lib.library()).empty());
}

TEST(FamilyRecordings, ACueKeepsOneOwnRecordingWhateverItsFormat)
{
    test::TemporaryLibrary lib;
    test::TempDir src;
    test::writeBytes(src / "take3.m4a", "m4a take");
    test::writeBytes(src / "take4.wav", "wav take");
    test::writeBytes(src / "take5.aif", "aif take");
    const fs::path imported = lib.packs() / "Stock/English/_Imported";
    // Another cue's recording in the same folder, which must survive each replacement below.
    test::writeBytes(imported / "Chorus.wav", "another cue");

    EXPECT_EQ(GuidePack::importSample(src / "take3.m4a", "VERSE 1", "Stock/English", lib.library()), imported / "VERSE 1.m4a");
    // Adding again in another format (in another letter case too) replaces the first take.
    EXPECT_EQ(GuidePack::importSample(src / "take4.wav", "Verse 1", "Stock/English", lib.library()), imported / "Verse 1.wav");
    // The two takes differ in extension and in letter case, yet count as one cue, so only the
    // later one is left.
    EXPECT_EQ(test::treeListing(imported), (std::vector<std::string>{"Chorus.wav", "Verse 1.wav"}));

    // Replacing does the same for a take left over from before.
    test::writeBytes(imported / "VERSE 1.mp3", "left over");
    // Two old files go here: the Verse 1.wav that was named, and VERSE 1.mp3, the same cue in
    // another format.
    EXPECT_EQ(GuidePack::replaceImportedSample(imported / "Verse 1.wav", src / "take5.aif"), imported / "Verse 1.aif");
    EXPECT_EQ(test::treeListing(imported), (std::vector<std::string>{"Chorus.wav", "Verse 1.aif"}));
    EXPECT_EQ(test::readBytes(imported / "Verse 1.aif"), "aif take");
}

TEST(FamilyRecordings, RefusesWhatTheGuideCannotPlayOrNameAndKeepsEveryRecording)
{
    test::TemporaryLibrary lib;
    test::TempDir src;
    test::writeBytes(src / "notes.txt", "not audio");
    test::writeBytes(src / "take.wav", "take");
    const fs::path imported = lib.packs() / "Mine/_Imported";
    // An own take under the very cue that most of the refused imports name, so a refusal that came
    // too late would show as a lost or changed file.
    test::writeBytes(imported / "VERSE.wav", "kept");

    const struct {
        const char* label;
        fs::path file;
        const char* cue;
        const char* family;
        const char* named;  // the text the message must hold
    } cases[] = {
        {"a text file", src / "notes.txt", "VERSE", "Mine", "notes.txt"},
        {"a family climbing out", src / "take.wav", "VERSE", "Mine/../..", ".."},
        {"a cue climbing out", src / "take.wav", "..", "Mine", ".."},
        {"a cue with a control character", src / "take.wav", "VER\x01SE", "Mine", "VER\x01SE"},
        {"a family with a control character", src / "take.wav", "VERSE", "Mi\tne", "Mi\tne"},
    };
    for (const auto& c : cases) {
        try {
            GuidePack::importSample(c.file, c.cue, c.family, lib.library());
            ADD_FAILURE() << c.label << " was stored";
        } catch (const std::exception& e) {
            // Each message must quote the offending name as it was given, control characters
            // included.
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.label << ": " << e.what();
        }
    }
    EXPECT_THROW(GuidePack::replaceImportedSample(imported / "VERSE.wav", src / "notes.txt"), std::exception);
    // The listing still shows Mine with its one take, so no folder was made for the refused
    // families and no file was left half stored.
    EXPECT_EQ(test::treeListing(lib.system()),
              (std::vector<std::string>{"Guide Samples", "Guide Samples/Mine", "Guide Samples/Mine/_Imported",
                                        "Guide Samples/Mine/_Imported/VERSE.wav"}));
    EXPECT_EQ(test::readBytes(imported / "VERSE.wav"), "kept");
}

}  // namespace selvy
