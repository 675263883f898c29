/*
 * Covers the life of a cue's alternative reference recordings: listing them, cutting a stretch of
 * a guide into a new one, and deleting it. Each test works in a temporary library, where a
 * family's references lie in one folder per cue below _AltRefs. The folder name is the cue's key,
 * so saving under differently written names can lead to the same folder. The last test covers
 * requests that must be refused before anything is written.
 */
#include "cues/AltReferences.h"

#include "packs/PackFixtures.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace selvy {

namespace fs = std::filesystem;

TEST(AltReferences, ListsTheReferenceFilesOfEachCueFolderByPath)
{
    test::TemporaryLibrary lib;
    EXPECT_TRUE(GuidePack::altReferences("Stock/English", lib.library()).empty());
    const fs::path refs = lib.packs() / "Stock/English/_AltRefs";
    // Three of the six are listed. The mp3, the hidden .d.wav and e.wav, which lies in no cue
    // folder, are left out, and the extension may be in upper case.
    for (const char* file : {"VERSE/b.wav", "VERSE/a.wav", "VERSE/c.mp3", "CHORUS/c.M4A", "CHORUS/.d.wav", "e.wav"})
        test::writeBytes(refs / file, "x");
    const auto listed = GuidePack::altReferences("Stock/English", lib.library());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (GuidePack::NamedFile{"CHORUS", refs / "CHORUS/c.M4A"}));
    EXPECT_EQ(listed[1], (GuidePack::NamedFile{"VERSE", refs / "VERSE/a.wav"}));
    EXPECT_EQ(listed[2], (GuidePack::NamedFile{"VERSE", refs / "VERSE/b.wav"}));
    // A family name that would climb out of the packs folder gives an empty list instead of an
    // error.
    EXPECT_TRUE(GuidePack::altReferences("..", lib.library()).empty());
}

TEST(AltReferences, SavesAStretchAsA24BitTakeUnderTheCuesKey)
{
    test::TemporaryLibrary lib;
    test::TempDir src;
    test::writeTone(src / "guide.wav", 44100, 2);
    // The key is trimmed and upper-cased, and the slash becomes "_" so that it stays one folder
    // name.
    EXPECT_EQ(GuidePack::altReferenceKey(" Verse 1/2\t"), "VERSE 1_2");

    const fs::path first = GuidePack::saveAltReference("Stock/English", "Pre Chorus", src / "guide.wav", lib.library(), 0.25, 0.5);
    const fs::path second = GuidePack::saveAltReference("Stock/English", "PRE CHORUS", src / "guide.wav", lib.library(), 0.5, 0.75);
    EXPECT_EQ(first.parent_path(), lib.packs() / "Stock/English/_AltRefs/PRE CHORUS");
    EXPECT_EQ(second.parent_path(), first.parent_path());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.filename().string().size(), 36u + 4u);
    SF_INFO info{};
    SNDFILE* in = sf_open(first.c_str(), SFM_READ, &info);
    ASSERT_TRUE(in);
    // sf_open has already filled info, so the file can be closed before the checks.
    sf_close(in);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(info.channels, 2);
    // 0.25 s to 0.5 s at 44100 Hz is 0.25 × 44100 = 11025 frames.
    EXPECT_EQ(info.frames, 11025);

    const fs::path slash = GuidePack::saveAltReference("Stock/English", " / ", src / "guide.wav", lib.library(), 0, 0.1);
    EXPECT_EQ(slash.parent_path().filename(), "_");
    // A millionth of a second is about 0.04 of a frame. The folder is made and a path comes back,
    // but no file is left there.
    const fs::path tiny = GuidePack::saveAltReference("Stock/English", "Tag", src / "guide.wav", lib.library(), 0.1, 0.1 + 1e-6);
    EXPECT_TRUE(fs::is_directory(tiny.parent_path()));
    EXPECT_FALSE(fs::exists(tiny));

    GuidePack::deleteAltReference(first);
    // Deleting a file that is already gone must not throw.
    GuidePack::deleteAltReference(first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_directory(first.parent_path()));
}

TEST(AltReferences, RefusesCuesThatNameNoFolderInsideAltRefs)
{
    test::TemporaryLibrary lib;
    test::TempDir src;
    test::writeTone(src / "guide.wav", 44100);
    for (const char* cue : {"  ", "..", ".", "a\x01"}) {
        EXPECT_THROW(GuidePack::saveAltReference("Fam", cue, src / "guide.wav", lib.library(), 0, 0.5), GuidePack::AltReferenceError)
            << cue;
    }
    // The message is compared too, which EXPECT_THROW can't do. FAIL catches the case where
    // nothing is thrown.
    try {
        GuidePack::saveAltReference("Fam", "Verse", src / "guide.wav", lib.library(), 0.5, 0.5);
        FAIL();
    } catch (const GuidePack::AltReferenceError& e) {
        EXPECT_STREQ(e.what(), "Couldn't work out what to save for that cue.");
    }
    // Every refusal has to come before the first folder is created.
    EXPECT_FALSE(fs::exists(lib.system()));
}

}  // namespace selvy
