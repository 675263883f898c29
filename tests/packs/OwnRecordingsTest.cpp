/*
 * Checks how a user's own recordings are listed, named, copied and found again. The tests write
 * small files into temporary folders, copy them through GuidePack and compare the returned path
 * and the bytes on disk. One test then builds the index over copied files, which ties copying to
 * the lookup of cues. The last test searches the home folder, which the library fixture has
 * redirected, so no real user folder is involved.
 */
#include "packs/OwnRecordings.h"

#include "foundation/FileError.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"
#include "packs/PackNameError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvy {

namespace fs = std::filesystem;

using GuidePack::NamedFile;

TEST(OwnRecordings, ListingsKeepRecordingsInFinderOrder)
{
    test::TemporaryLibrary lib;
    const fs::path clicks = GuidePack::myClicksFolderURL(lib.library());
    EXPECT_EQ(clicks, lib.system() / "My Clicks");
    EXPECT_EQ(GuidePack::myCuesFolderURL(lib.library()), lib.system() / "My Cues");
    EXPECT_TRUE(GuidePack::myClicks(lib.library()).empty()) << "a missing folder lists nothing";
    // The two Shaker sounds differ in extension as well as case, so both can exist on a volume
    // that ignores case. "Shaker 9.M4A" shows that extensions match in any case, while
    // "._Shaker.wav" and the text file must be left out.
    for (const char* name : {"Shaker 10.mp3", "shaker.wav", "Shaker.mp3", "Shaker 9.M4A", "._Shaker.wav", ".Rim.aif", "notes.txt"})
        test::writeBytes(clicks / name, name);
    // A folder with a sound extension must not be listed as a recording.
    fs::create_directories(clicks / "Folder.wav");

    std::vector<std::string> names;
    for (const NamedFile& click : GuidePack::myClicks(lib.library())) names.push_back(click.name);
    // Numbers compare by value, so 9 comes before 10. A leading dot alone does not hide a sound,
    // hence ".Rim".
    EXPECT_EQ(names, (std::vector<std::string>{".Rim", "Shaker", "shaker", "Shaker 9", "Shaker 10"}));

    // Two sounds of the same name: the one listed first answers, whatever the letter case asked.
    EXPECT_EQ(GuidePack::myClickURL("SHAKER", lib.library()), clicks / "Shaker.mp3");
    EXPECT_FALSE(GuidePack::myClickURL("Cowbell", lib.library()));
}

TEST(OwnRecordings, CopiesAreNamedAfterTheCleanedName)
{
    test::TempDir dir;
    const fs::path take = dir / "take3.m4a";
    const fs::path bare = dir / "rawtake";
    test::writeBytes(take, "take");
    test::writeBytes(bare, "raw");
    // Neither folder level exists yet, so the first copy has to create both.
    const fs::path folder = dir / "Fam/_Imported";

    struct Case {
        fs::path source;
        const char* name;
        const char* stored;
    };
    // A slash becomes a hyphen, a blank name falls back to the source's file name, and outer
    // spaces and tabs are trimmed. The source's extension is kept; a source without one is stored
    // as wav.
    const Case cases[] = {
        {take, "Verse 1/2", "Verse 1-2.m4a"},
        {take, " \t ", "take3.m4a"},
        {bare, "Chorus", "Chorus.wav"},
        {take, "  Bridge\t", "Bridge.m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stored = GuidePack::copyRecording(c.source, c.name, folder);
        EXPECT_EQ(stored, folder / c.stored);
        EXPECT_EQ(test::readBytes(stored), test::readBytes(c.source));
    }
    // No half-written copies are left beside the recordings.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    // The four cases give four different names, so a fifth entry could only be a leftover.
    EXPECT_EQ(entries, 4u);
}

TEST(OwnRecordings, CopyingOverARecordingReplacesItOnlyWhenTheCopySucceeds)
{
    test::TemporaryLibrary lib;
    const fs::path first = lib.home() / "first.wav";
    const fs::path second = lib.home() / "second.wav";
    test::writeBytes(first, "first");
    test::writeBytes(second, "second");
    const fs::path stored = GuidePack::addMyClick(first, "Rim", lib.library());
    EXPECT_EQ(stored, lib.system() / "My Clicks/Rim.wav");
    // The same name and extension give the same path, so this replaces the first recording instead
    // of adding a numbered one.
    EXPECT_EQ(GuidePack::addMyClick(second, "Rim", lib.library()), stored);
    EXPECT_EQ(test::readBytes(stored), "second");

    EXPECT_THROW(GuidePack::addMyClick(lib.home() / "missing.wav", "Rim", lib.library()), FileError);
    EXPECT_EQ(test::readBytes(stored), "second") << "the old recording survives a failed copy";

    // Copying a recording onto itself keeps it.
    EXPECT_EQ(GuidePack::copyRecording(stored, "Rim", stored.parent_path()), stored);
    EXPECT_EQ(test::readBytes(stored), "second");
}

TEST(OwnRecordings, NamesThatAreNoFileNamesAreRefused)
{
    test::TempDir dir;
    test::writeBytes(dir / "take.wav", "x");
    // The literal is split because "B" and "e" are hex digits and would otherwise be read as part
    // of the \x07 escape.
    for (const char* name : {"..", ".", "Cue\x07" "Bell"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(GuidePack::copyRecording(dir / "take.wav", name, dir / "out"), PackNameError);
    }
    // The slash is replaced before the name is judged, so "../x" turns into the harmless "..-x"
    // and is accepted, while a bare ".." is refused.
    EXPECT_EQ(GuidePack::copyRecording(dir / "take.wav", "../x", dir / "out"), dir / "out/..-x.wav") << "\"/\" never leaves";
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
}

TEST(OwnRecordings, OwnRecordingsOfAFamilyAreFoundAgainByTheIndex)
{
    test::TemporaryLibrary lib;
    lib.sample("Stock/English/MAIN/CHORUS.wav");
    const fs::path imported = GuidePack::importedFolderURL("Stock/English", lib.library());
    std::vector<std::pair<std::string, fs::path>> stored;
    for (const char* extension : {"wav", "aif", "aiff", "mp3", "m4a"}) {
        const fs::path source = lib.home() / (std::string("take.") + extension);
        test::writeBytes(source, extension);
        // A separate cue name per extension keeps the files from standing in for one another in
        // the lookup below.
        const std::string cue = std::string("Cue ") + extension;
        stored.emplace_back(cue, GuidePack::copyRecording(source, cue, imported));
    }
    EXPECT_EQ(GuidePack::audioFiles(imported).size(), stored.size());
    // The index is built after the copies, because it has to pick them up from the folders on
    // disk.
    const auto index = GuidePackIndex::build(lib.packs());
    ASSERT_TRUE(index);
    for (const auto& [cue, file] : stored) EXPECT_EQ(index->sampleURL(cue, "Stock/English"), file) << cue;
}

TEST(OwnRecordings, DrumRacksSetAndLegacyPackFolder)
{
    test::TemporaryLibrary lib;
    EXPECT_EQ(GuidePack::drumRacksSetURL(lib.library()), lib.system() / "Click Guide Drum Racks.als");

    // The search takes no library argument and depends on HOME, so lib must be alive during these
    // calls.
    EXPECT_FALSE(GuidePack::findLegacyPackFolder());
    // Old makes this two folders below Music, one more than the search goes.
    fs::create_directories(lib.home() / "Music/Packs/Old/Click and Guide Samples");
    EXPECT_FALSE(GuidePack::findLegacyPackFolder()) << "only one folder down";
    fs::create_directories(lib.home() / "Music/Packs/Click and Guide Samples");
    EXPECT_EQ(GuidePack::findLegacyPackFolder(), lib.home() / "Music/Packs/Click and Guide Samples");
    // Folders are added from lowest to highest priority and the earlier ones stay, so each later
    // match has to win over those already there.
    fs::create_directories(lib.home() / "Desktop/Click and Guide Samples");
    EXPECT_EQ(GuidePack::findLegacyPackFolder(), lib.home() / "Desktop/Click and Guide Samples");
    fs::create_directories(lib.home() / "Downloads/B/Click and Guide Samples");
    // Plain byte order would put "B" before "a"; Finder order ignores case and picks "a".
    fs::create_directories(lib.home() / "Downloads/a/Click and Guide Samples");
    EXPECT_EQ(GuidePack::findLegacyPackFolder(), lib.home() / "Downloads/a/Click and Guide Samples")
        << "Downloads first, even one folder down; its entries in Finder order";
}

}  // namespace selvy
