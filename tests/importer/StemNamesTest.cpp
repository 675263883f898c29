/*
 * Checks how stem names are picked from a download: file names are filtered by extension, put in
 * the order the set plays them and cut to bare names. The folder tests put a set file beside a
 * stem folder and ask for the stems of that pair.
 */
#include "importer/StemNames.h"

#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

TEST(StemNames, AudioFileNamesKeepInputOrderAndSkipAppleDouble)
{
    // "Keys.WAV" matches ".wav", so the extension's case does not count, while "wav" has no dot
    // and falls out.
    const Names names{"Keys.WAV", "._Keys.wav", "Notes.txt", "bass.m4a", "Pad.flac", "wav"};
    EXPECT_EQ(MultiTracksImporter::audioFileNames(names, {".m4a", ".wav"}), (Names{"Keys.WAV", "bass.m4a"}));
    EXPECT_EQ(MultiTracksImporter::keepListed({"b", "a", "b", "c"}, {"b", "c"}), (Names{"b", "b", "c"}));
}

TEST(StemNames, TheSetsTrackOrderComesFirstAndClickAndGuideStayOut)
{
    test::TempDir dir;
    fixtures::DownloadSpec spec;
    spec.stems = {{"Click.wav"}, {"guide.m4a"}, {"Drums.wav"}, {"Bass.WAV"}, {"Keys.wav"}, {"Alto.aif"}};
    spec.playedFiles = {"guide.m4a", "Keys.wav", "Missing.wav", "Drums.wav", "Click.wav", "Keys.wav"};
    spec.seconds = 0.1;
    const auto download = fixtures::writeDownload(dir.path(), spec);
    // Played files come first, with the repeated Keys.wav kept and Missing.wav dropped because no
    // such stem exists. The unplayed Alto and Bass follow by name. Click and guide disappear only
    // in the bare names.
    EXPECT_EQ(MultiTracksImporter::stemFilesInSetOrder(download.set, "MultiTracks"),
              (Names{"guide.m4a", "Keys.wav", "Drums.wav", "Click.wav", "Keys.wav", "Alto.aif", "Bass.WAV"}));
    EXPECT_EQ(MultiTracksImporter::stemNamesInSetOrder(download.set, "MultiTracks"), (Names{"Keys", "Drums", "Keys", "Alto", "Bass"}));
}

TEST(StemNames, AnUnreadableSetLeavesTheFolderOrderAndAMissingFolderGivesNothing)
{
    test::TempDir dir;
    test::writeBytes(dir / "MultiTrack.als", "damaged");
    for (const char* name : {"b.wav", "A.mp3", "._A.mp3", "Click Track.m4a"}) test::writeBytes(dir / "MultiTracks" / name, "x");
    EXPECT_EQ(MultiTracksImporter::stemNamesInSetOrder(dir / "MultiTrack.als", "MultiTracks"), (Names{"A", "b"}));
    EXPECT_TRUE(MultiTracksImporter::stemNamesInSetOrder(dir / "MultiTrack.als", "Stems").empty());
}

TEST(StemNames, WithoutExtensionCutsAtTheLastDot)
{
    EXPECT_EQ(MultiTracksImporter::withoutExtension("Bass.WAV"), "Bass");
    EXPECT_EQ(MultiTracksImporter::withoutExtension("Vox 1.2.m4a"), "Vox 1.2");
    EXPECT_EQ(MultiTracksImporter::withoutExtension("Bass"), "Bass");
}

}  // namespace selvy
