/*
 * Checks the list of stem names that songbuild::packageStems derives from a download's set and the
 * MultiTracks folder beside it. A throwaway song folder is written to disk, the function gets the
 * path of the set, and the names come back without extensions. The set decides the order and the
 * folder decides which names exist, so a case has to state both.
 */
#include "songbuild/DownloadStems.h"
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

/// A download folder whose set plays `played` (in track order) beside `files` (empty files).
fs::path download(const test::TempDir& dir, const Names& files, const Names& played)
{
    fixtures::DownloadSpec spec;
    // The spec's own stems go first, so that `played` alone, repeats and missing files included,
    // fills the list.
    spec.stems.clear();
    for (const std::string& file : played) spec.stems.push_back({file});
    spec.playedFiles = played;
    const fs::path set = dir / "Song" / "MultiTrack.als";
    fs::create_directories(set.parent_path() / "MultiTracks");
    ALSDocument::parse(fixtures::downloadSetXml(spec), "download").write(set);
    // One byte will do: a name is listed here although its file holds no readable audio.
    for (const std::string& file : files) test::writeBytes(set.parent_path() / "MultiTracks" / file, "x");
    return set;
}

}  // namespace

TEST(DownloadStems, PlaybackStemsInTheOrderTheSetPlaysThem)
{
    struct Case {
        const char* what;
        Names files;
        Names played;
        Names expected;
    };
    const Case cases[] = {
        {"set order, then unplayed files by name",
         {"Drums.wav", "Bass.m4a", "Vocals.wav", "Keys.aif"}, {"Vocals.wav", "Bass.m4a"}, {"Vocals", "Bass", "Drums", "Keys"}},
        {"resource forks, other formats, click and guide stems left out",
         {"._Bass.wav", "Bass.wav", "Pad.flac", "Click.wav", "clicks and pops.mp3", "Guide - Female.m4a", "GUIDE.aiff"},
         {"Click.wav", "Bass.wav"}, {"Bass"}},
        {"one base name in two letter cases of extension", {"Bass.wav", "Bass.WAV", "Alto.mp3"}, {}, {"Alto", "Bass"}},
        {"a file played twice is listed once at its first place", {"A.wav", "B.wav"}, {"B.wav", "A.wav", "B.wav"}, {"B", "A"}},
        {"a reference to a missing file is ignored", {"A.wav"}, {"Gone.wav", "A.wav"}, {"A"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        EXPECT_EQ(songbuild::packageStems(download(dir, c.files, c.played)), c.expected) << c.what;
    }
}

TEST(DownloadStems, UnreadableSetOrFolderOnlyShortensTheList)
{
    test::TempDir dir;
    const fs::path set = dir / "Song" / "MultiTrack.als";
    test::writeBytes(set, "not a set");
    EXPECT_TRUE(songbuild::packageStems(set).empty()) << "no MultiTracks folder";
    for (const char* file : {"b.wav", "A.wav", "a.wav"}) test::writeBytes(set.parent_path() / "MultiTracks" / file, "x");
    // With no order to read from the set, the names are sorted. "A" and "a" stay two entries,
    // whereas names that differ only in the case of the extension, such as Bass.wav and Bass.WAV,
    // become one.
    EXPECT_EQ(songbuild::packageStems(set), (Names{"A", "a", "b"}));
}

}  // namespace selvy
