/*
 * Checks the small file helpers against real files in temporary folders: atomic writes and reads,
 * stored defaults, bundled resources, file-name rules and blank trimming. The write tests look at
 * both the bytes and the number of entries in the folder, so a leftover temporary file counts as a
 * failure. The defaults tests open a second store on the same path to prove that values went
 * through the disk. The name and text tests touch no disk, except the one that asks whether a path
 * is a regular file.
 */
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "foundation/Resources.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace selvy {

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporaryBehind)
{
    test::TempDir dir;
    const auto file = dir / "song.json";
    writeFileAtomically(file, "first");
    writeFileAtomically(file, "second");
    EXPECT_EQ(readFile(file), "second");
    // The empty braces stand for the end iterator, so this counts the folder's entries; a second
    // one would be a leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFile)
{
    // Permissions cannot make the write fail for root, so this branch makes it fail through a
    // missing parent, which the write must not create either.
    if (::geteuid() == 0) {
        // Root ignores folder permissions; use a missing folder instead.
        test::TempDir dir;
        EXPECT_THROW(writeFileAtomically(dir / "missing/set.als", "x"), FileError);
        EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
        return;
    }
    test::TempDir dir;
    const auto file = dir / "set.als";
    writeFileAtomically(file, "old");
    // Without write permission on the folder no new name can be made in it, though "set.als"
    // itself is still writable. A writer that fell back to overwriting in place would lose the old
    // bytes.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(writeFileAtomically(file, "new"), FileError);
    // Put back before anything else, so that the folder can be read and emptied again. The check
    // above is an EXPECT, which lets this line run even when it fails.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(readFile(file), "old");
}

TEST(AtomicFile, WritesAFileWhoseNameIsAsLongAsANameCanBe)
{
    test::TempDir dir;
    // 251 letters and ".als" make 255 bytes, the longest name common Linux file systems take.
    // Adding a dot, ".tmp-" and twelve digits to the full name would give 273, so the temporary
    // name has to be shortened.
    const auto file = dir / (std::string(251, 'n') + ".als");
    writeFileAtomically(file, "bytes");
    EXPECT_EQ(test::readBytes(file), "bytes");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(AtomicFile, ReadingAFolderOrAMissingFileNamesIt)
{
    test::TempDir dir;
    try {
        readFile(dir.path());
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.path().string()), std::string::npos);
    }
    EXPECT_THROW(readFile(dir / "nothing.als"), FileError);
}

TEST(UserDefaults, KeepsEachValuesTypeAcrossReloads)
{
    test::TempDir dir;
    // The "conf" folder does not exist yet; the first set has to create it.
    const auto file = dir / "conf/defaults.json";
    {
        FileDefaults defaults(file);
        defaults.set("titles.artist", false);
        defaults.set("ks12.previewCacheBudgetMB", 4096);
        defaults.set("gain", 1.0);
        defaults.set("ks12.asrEngine", "whisper");
    }
    // A new object on the same path, so each value below comes from the file and not from the
    // memory of the store that wrote it.
    FileDefaults defaults(file);
    EXPECT_EQ(defaults.boolValue("titles.artist"), false);
    EXPECT_EQ(defaults.integer("ks12.previewCacheBudgetMB"), 4096);
    // 1.0 would convert to an integer without loss, yet a fractional number must not be handed out
    // as one.
    EXPECT_FALSE(defaults.integer("gain"));
    EXPECT_EQ(defaults.object("gain"), nlohmann::json(1.0));
    // Needed beside the comparison above, because nlohmann::json treats 1 and 1.0 as equal; only
    // this shows that the type survived.
    EXPECT_TRUE(defaults.object("gain")->is_number_float());
    EXPECT_EQ(defaults.string("ks12.asrEngine"), "whisper");
    EXPECT_FALSE(defaults.boolValue("ks12.asrEngine"));
    defaults.remove("gain");
    // Read through another new store, which shows that the removal was saved too.
    EXPECT_FALSE(FileDefaults(file).object("gain"));
}

TEST(UserDefaults, AnUnreadableFileIsNeverOverwrittenWithDefaults)
{
    test::TempDir dir;
    const auto file = dir / "defaults.json";
    // JSON cut off in the middle of a value, as an interrupted write would leave it.
    test::writeBytes(file, "{ \"titles.key\": tru");
    FileDefaults defaults(file);
    EXPECT_TRUE(defaults.loadError());
    // Saving now would replace the user's damaged but perhaps repairable file with a single key,
    // so set must throw and leave the bytes alone.
    EXPECT_THROW(defaults.set("titles.key", false), FileError);
    EXPECT_EQ(test::readBytes(file), "{ \"titles.key\": tru");
}

TEST(UserDefaults, InMemoryFakeAnswersLikeTheStore)
{
    InMemoryDefaults defaults;
    EXPECT_FALSE(defaults.boolValue("x"));
    defaults.set("x", true);
    EXPECT_EQ(defaults.boolValue("x"), true);
    defaults.remove("x");
    EXPECT_FALSE(defaults.object("x"));
}

TEST(Resources, FindsBuiltSetsAndStopsOnAMissingOne)
{
    EXPECT_TRUE(Resources::url("Skeleton", "als"));
    EXPECT_FALSE(Resources::url("NoSuchThing", "als"));
    // The call runs in a child process, which must end and print this text to its error stream;
    // the test process itself goes on.
    EXPECT_DEATH(Resources::require("NoSuchThing", "als"), "SelvyCore bundle is missing its NoSuchThing.als resource.");
}

TEST(FileNames, ExtensionsAreLowerCaseAndDotFilesHaveNone)
{
    struct Case {
        const char* name;
        const char* extension;
    };
    // The extension starts after the last dot of the last component. A dot in a folder's name does
    // not count, nor does a leading dot alone, so ".wav" has none while "._Kick.wav" has "wav".
    const Case cases[] = {
        {"Kick.WAV", "wav"}, {"dir.x/Bass.Aiff", "aiff"}, {"Song.als.bak", "bak"}, {"noextension", ""},
        {".wav", ""},        {"._Kick.wav", "wav"},        {"trailing.", ""},        {"Folder/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNames::lowerExtension(c.name), c.extension) << c.name;
}

TEST(FileNames, LastComponentPassesOverTrailingSlashes)
{
    EXPECT_EQ(FileNames::lastComponent("/Songs/Cue.wav"), "Cue.wav");
    EXPECT_EQ(FileNames::lastComponent("/Songs/Song/"), "Song");
    EXPECT_EQ(FileNames::lastComponent("/Songs/Song//"), "Song");
    EXPECT_EQ(FileNames::lastComponent("/"), "");
    EXPECT_EQ(FileNames::lastComponent(""), "");
}

TEST(FileNames, TwoSpellingsOfOneFolderStandardizeAlike)
{
    EXPECT_EQ(FileNames::standardizedFolder("/Songs/Song/"), std::filesystem::path("/Songs/Song"));
    // Traced: the "." steps drop out, "Extra/.." cancels itself, and "/Songs/Song" is left.
    EXPECT_EQ(FileNames::standardizedFolder("/Songs/./Extra/../Song/."), std::filesystem::path("/Songs/Song"));
    EXPECT_EQ(FileNames::standardizedFolder("Songs/Song"), std::filesystem::path("Songs/Song"));
    // A std::filesystem::path ending in a slash has an empty filename(), so the slash must go
    // before a caller can ask for the folder's name.
    EXPECT_EQ(FileNames::standardizedFolder("/Songs/Song/").filename(), "Song");
    EXPECT_EQ(FileNames::standardizedFolder("/"), std::filesystem::path("/"));
    EXPECT_EQ(FileNames::standardizedFolder(""), std::filesystem::path());
}

TEST(FileNames, StandardizedFolderKeepsTheRootAndFoldsStepsAboveIt)
{
    // The song layout once kept its own copy of this rule; these are the spellings where a copy
    // could drift: the root alone, steps above the root or above a relative start.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/", "/"},   {"/..", "/"}, {"/../", "/"}, {"a/..", "."}, {"a/../", "."},
        {"../", ".."}, {"../../", "../.."}, {"./", "."}, {"//Songs//Song//", "/Songs/Song"},
    };
    // Nothing lies above the root, so "/.." is "/". Above a relative start the steps must stay, as
    // in "../../", and a path that cancels out entirely, such as "a/..", becomes ".".
    for (const auto& [spelled, standard] : cases)
        EXPECT_EQ(FileNames::standardizedFolder(spelled), std::filesystem::path(standard)) << spelled;
}

TEST(FileNames, OnlyARegularFileIsAFile)
{
    test::TempDir dir;
    writeFileAtomically(dir / "a.txt", "x");
    EXPECT_TRUE(FileNames::isFile(dir / "a.txt"));
    EXPECT_FALSE(FileNames::isFile(dir.path()));
    EXPECT_FALSE(FileNames::isFile(dir / "missing.txt"));
}

TEST(Text, TrimBlanksTakesOnlySpacesAndTabs)
{
    EXPECT_EQ(Text::trimBlanks(" \tVerse 1\t "), "Verse 1");
    EXPECT_EQ(Text::trimBlanks("\nVerse\n"), "\nVerse\n") << "line breaks stay";
    EXPECT_EQ(Text::trimBlanks(" \t "), "");
    EXPECT_EQ(Text::trimBlanks(""), "");
}

}  // namespace selvy
