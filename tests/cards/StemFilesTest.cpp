/*
 * Checks what is learnt from a song's stems: which files its tracks play, which colour each stem
 * gets, how long the audio lasts and which tracks a set offers. The tests write small sets and
 * stem files into a temporary folder and read them back. Damaged or missing files are part of most
 * tests, and they have to give empty or default results rather than an error.
 */
#include "cards/StemFiles.h"

#include "fixtures/AudioFixtures.h"
#include "foundation/Resources.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::cards {

namespace fs = std::filesystem;

namespace {

// One audio track with one arrangement clip, whose file reference carries both an absolute and a
// relative path. The arguments go into the XML unescaped, so they must not contain quotes,
// ampersands or angle brackets.
std::string audioTrack(const std::string& name, const std::string& path, const std::string& relative)
{
    return "<AudioTrack Id=\"1\"><Name><EffectiveName Value=\"" + name +
           "\"/></Name><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events><AudioClip Id=\"1\"><SampleRef><FileRef>"
           "<RelativePathType Value=\"1\"/><RelativePath Value=\"" +
           relative + "\"/><Path Value=\"" + path +
           "\"/></FileRef></SampleRef></AudioClip></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

}  // namespace

TEST(StemFiles, TheFilesTheStemTracksPlayByPathThenRelativePath)
{
    test::TempDir dir;
    const fs::path song = dir / "Song";
    for (const char* stem : {"Bass.wav", "Moved/Keys.wav", "Click.wav", "Guide.wav"}) test::writeBytes(song / "_MultiTracks" / stem, "x");
    // Bass is found by its absolute path and Keys only by its relative one. The last, unnamed
    // track points at Bass.wav again and must not add it a second time.
    const std::string tracks = audioTrack("Bass", (song / "_MultiTracks/Bass.wav").string(), "") +
                               audioTrack("Keys", "/gone/Keys.wav", "_MultiTracks/./Moved/Keys.wav") +
                               audioTrack("Pad", "/gone/Pad.wav", "_MultiTracks/Pad.wav") +
                               audioTrack("Click Track", (song / "_MultiTracks/Click.wav").string(), "") +
                               audioTrack("GUIDE", (song / "_MultiTracks/Guide.wav").string(), "") + audioTrack("", "", "_MultiTracks/Bass.wav");
    ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "stems").write(song / "Song.als");

    InMemoryDefaults defaults;
    // Paths compare element by element, so Keys matches only if the "./" in its relative path has
    // been normalised away.
    const std::vector<fs::path> expected = {song / "_MultiTracks/Bass.wav", song / "_MultiTracks/Moved/Keys.wav"};
    EXPECT_EQ(readStemFiles(song / "Song.als", defaults), expected) << "no file for Pad, and the click and guide stems are skipped";
    EXPECT_TRUE(readStemFiles(dir / "missing.als", defaults).empty());
}

TEST(StemFiles, DefaultColoursFollowTheTableTheTemplateAndTheFreeColours)
{
    test::TempDir dir;
    test::writeBytes(dir / "broken.als", "not a set");
    const std::map<std::string, int> fromNothing = defaultStemColors({"Drums 2", "Pads Left", "drums (L)", "Pads Left", "Synth Bass", "Whistle", "DRUMS GROUP"},
                                                                     dir / "broken.als");
    // The three drum names share the table's 14 despite case, number and side. Pads Left and
    // Whistle take the free colours 0 and 1; if the repeated Pads Left used up another, Whistle
    // would get 2.
    const std::map<std::string, int> expected = {{"Drums 2", 14}, {"Pads Left", 0}, {"drums (L)", 14}, {"Synth Bass", 66}, {"Whistle", 1}, {"DRUMS GROUP", 14}};
    EXPECT_EQ(fromNothing, expected) << "the repeated name takes one free colour only";

    const std::map<std::string, int> fromTemplate = defaultStemColors({"Bass", "Whistle"}, Resources::require("TracksTemplate", "als"));
    EXPECT_EQ(fromTemplate.at("Bass"), 65);
    // Whistle's colour depends on what the template leaves free, so only its range is checked.
    EXPECT_GE(fromTemplate.at("Whistle"), 0);
    EXPECT_LE(fromTemplate.at("Whistle"), 69);
}

TEST(StemFiles, LongestAudioDuration)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "short.wav", fixtures::silence(1));
    fixtures::writeAudio(dir / "long.wav", fixtures::silence(2.5));
    test::writeBytes(dir / "broken.wav", "x");
    EXPECT_EQ(longestAudioDuration({}), 0);
    // The unreadable file is passed over, and the result is the longest duration, 2.5, not the sum
    // of 3.5.
    EXPECT_NEAR(longestAudioDuration({dir / "short.wav", dir / "broken.wav", dir / "long.wav"}), 2.5, 0.01);
}

TEST(StemFiles, StemTableColourComparesNormalisedNames)
{
    EXPECT_EQ(stemTableColor("Drums 2 (Group)"), 14);
    EXPECT_EQ(stemTableColor("SYNTH BASS"), 66);
    // No match is nullopt rather than a number, because 0 is a colour in its own right.
    EXPECT_EQ(stemTableColor("Whistle"), std::nullopt);
    EXPECT_EQ(stemTableColor(""), std::nullopt);
}

TEST(StemFiles, SongTracksOfADownloadComeFromItsStemsWithoutOpeningTheSet)
{
    test::TempDir dir;
    for (const char* stem : {"Bass.wav", "Click.wav", "Keys 2.wav", "Whistle.wav", "Guide.wav", "._Bass.wav"})
        test::writeBytes(dir / "Song" / "MultiTracks" / stem, "x");
    test::writeBytes(dir / "Song" / "MultiTrack.als", "not a set: never opened");
    // The click, the guide and the "._" companion file are left out. Directory listings have no
    // guaranteed order, yet this comparison depends on it. A colour of -1 means the table has no
    // match.
    std::vector<ALSMerger::SongTrack> expected = {{"Bass", 0, 65, "AudioTrack"}, {"Keys 2", 0, stemTableColor("Keys").value_or(-1), "AudioTrack"},
                                                  {"Whistle", 0, -1, "AudioTrack"}};
    EXPECT_EQ(songTracksOfSet(dir / "Song" / "MultiTrack.als"), expected);

    std::string grouped = audioTrack("Bass", "", "");
    grouped.insert(grouped.find("<Name>"), "<TrackGroupId Value=\"7\"/>");
    // No MultiTracks folder lies beside this set, so its tracks have to come from the set itself;
    // being inside a group does not hide one.
    ALSDocument::parse("<Ableton><LiveSet><Tracks>" + grouped + "</Tracks></LiveSet></Ableton>", "song").write(dir / "Built.als");
    const std::vector<ALSMerger::SongTrack> built = songTracksOfSet(dir / "Built.als");
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].name, "Bass");
    EXPECT_TRUE(songTracksOfSet(dir / "missing.als").empty());
}

}  // namespace selvy::cards
