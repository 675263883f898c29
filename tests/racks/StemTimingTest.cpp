/*
 * Checks the timing helpers for stems: snapping a beat to a bar line, converting between beats and
 * seconds, and probing a folder of stems. The folder test writes real audio files, because lengths
 * and click positions are measured from their sound.
 */
#include "fixtures/AudioFixtures.h"
#include "racks/StemTiming.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace TSB = TemplateSongBuilder;

TEST(StemTiming, NearestBarLineWalksTheMeters)
{
    // From beat 8 on, the bar lines fall at 8, 11 and 14, so 9 goes back to 8 and 9.6 goes on to
    // 11.
    const std::vector<TSB::TimeSignatureEvent> changes = {{0, 201}, {8, 302}};
    const std::pair<double, double> cases[] = {{9, 8}, {9.6, 11}, {13, 14}, {0, 0}};
    for (const auto& [beat, line] : cases) EXPECT_EQ(TSB::nearestBarLine(changes, beat), line) << beat;
    // Without changes a bar lasts 4 beats. Beat 6 lies halfway and goes to the earlier line, and a
    // negative beat goes to 0.
    const std::pair<double, double> plain[] = {{5, 4}, {6, 4}, {6.5, 8}, {-1, 0}, {380.8, 380}};
    for (const auto& [beat, line] : plain) EXPECT_EQ(TSB::nearestBarLine({}, beat), line) << beat;
}

TEST(StemTiming, SecondsAndBeats)
{
    // Eight beats at 120 BPM take 4 seconds, and the ninth, at 60 BPM, takes one more.
    const std::vector<TempoMap::Point> changes = {{0, 120}, {8, 60}};
    EXPECT_EQ(TSB::realTime(changes, 8), 4);
    EXPECT_EQ(TSB::realTime(changes, 9), 5);
    EXPECT_EQ(TSB::realTime(changes, 0), 0);
    EXPECT_EQ(TSB::realTime({}, 9), 0);

    const LibraryConverter::Meta meta{"Song", "", "", 120, "4/4"};
    EXPECT_EQ(TSB::beatsForSeconds({}, meta, -0.5), -1);
    EXPECT_EQ(TSB::beatsForSeconds({}, meta, 1.2345), 2.469);
    EXPECT_EQ(TSB::beatsForSeconds(changes, meta, 5), 9);
}

TEST(StemTiming, FolderProbes)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Bass.wav", fixtures::tone(2.0, 110));
    fixtures::writeAudio(dir / "Keys.mp3", fixtures::tone(3.0, 220));
    fixtures::writeAudio(dir / "Drums.wav", fixtures::tone(1.0, 220));
    fixtures::writeAudio(dir / "Aux Drums 2.wav", fixtures::tone(0.5, 220));
    fixtures::writeAudio(dir / "Click.wav", fixtures::clicks(2.0, TempoMap::constant(120)));
    // This is the longest file, yet the expected maximum is 3 seconds: FLAC is not among the stem
    // extensions.
    fixtures::writeAudio(dir / "Pad.flac", fixtures::tone(4.0, 220));
    test::writeBytes(dir / "._Keys.mp3", "x");
    test::writeBytes(dir / "Loop (Edit).m4a", "not audio");

    EXPECT_NEAR(TSB::maxStemSeconds(dir.path(), TSB::stemAudioExtensions()), 3.0, 0.1);
    EXPECT_EQ(TSB::maxStemSeconds(dir / "missing", TSB::stemAudioExtensions()), 0);
    EXPECT_EQ(TSB::defaultNoShift(dir.path()), (std::set<std::string>{"Aux Drums 2", "Drums", "Loop (Edit)"}));

    const std::optional<double> clickEnd = TSB::lastClickSeconds(dir.path());
    ASSERT_TRUE(clickEnd);
    // At 120 BPM the clicks in two seconds fall at 0, 0.5, 1 and 1.5.
    EXPECT_NEAR(*clickEnd, 1.5, 0.06);
    EXPECT_EQ(TSB::lastClickSeconds(dir / "missing"), std::nullopt);
}

}  // namespace selvy
