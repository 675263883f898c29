/*
 * Checks the folder probes, the conversions between beats and seconds, the snapping to bar lines
 * and the comparison of a folder name with the session's timing. Probes that measure sound get
 * short generated files at a low sample rate; the one that goes by names alone gets files with a
 * single byte. The conversions are plain calculations on lists of tempo or meter changes, where an
 * empty list is a valid input.
 */
#include "racks/TimingChecks.h"

#include "fixtures/AudioFixtures.h"
#include "library/LibraryConverter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::racks {
namespace {

namespace fs = std::filesystem;

TEST(StemFolderProbes, LongestStemAmongAudioFilesOnly)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Bass.wav", fixtures::silence(2.0, 8000));
    fixtures::writeAudio(dir / "Keys.aif", fixtures::silence(3.0, 8000));
    fixtures::writeAudio(dir / "Pad.flac", fixtures::silence(5.0, 8000));  // not a stem extension here
    test::writeBytes(dir / "notes.txt", "hello");
    test::writeBytes(dir / "._Keys.aif", "apple double");

    EXPECT_NEAR(maxStemSeconds(dir.path(), stemProbeExtensions()), 3.0, 0.01);
    // The overload for a list of files passes over a missing file and one that isn't audio, so the
    // 2 seconds of Bass.wav remain.
    EXPECT_NEAR(maxStemSeconds({dir / "Bass.wav", dir / "missing.wav", dir / "notes.txt"}), 2.0, 0.01);
    EXPECT_EQ(maxStemSeconds(dir / "no such folder", stemProbeExtensions()), 0);
    EXPECT_EQ(maxStemSeconds(std::vector<fs::path>{}), 0);
}

TEST(StemFolderProbes, ClickEndComesFromTheFirstClickStemOnly)
{
    test::TempDir dir;
    fixtures::Signal click = fixtures::silence(2.0, 8000);
    for (size_t i = 0; i < 400; ++i) click.samples[8000 + i] = 0.8f;  // loud from 1.0 s to 1.05 s
    fixtures::writeAudio(dir / "B Click.wav", click);
    // This stem sounds right up to its end but is no click, so it must not affect the result.
    fixtures::writeAudio(dir / "Bass.wav", fixtures::tone(1.0, 440, 8000));

    const std::optional<double> end = lastClickSeconds(dir.path());
    ASSERT_TRUE(end);
    // The tolerance spans the whole burst, so a result anywhere from 1.0 to 1.05 seconds passes.
    EXPECT_NEAR(*end, 1.0, 0.051);

    // A silent click stem listed first decides, although a later one has sound.
    fixtures::writeAudio(dir / "A click.wav", fixtures::silence(1.0, 8000));
    EXPECT_EQ(lastClickSeconds(dir.path()), std::nullopt);
    EXPECT_EQ(lastClickSeconds(dir / "missing"), std::nullopt);
}

TEST(StemFolderProbes, DrumTypeStemsKeepTheirNamesAsWritten)
{
    // The files hold no audio: the name and extension alone decide. Perc.txt has the wrong
    // extension and "._Drums.wav" is a hidden companion file, so both are left out.
    test::TempDir dir;
    for (const char* name : {"Drums.wav", "Aux Drums 2.wav", "Loop (Edit).m4a", "Bass.wav", "Perc.txt", "._Drums.wav", "FX.mp3"})
        test::writeBytes(dir / name, "x");
    EXPECT_EQ(defaultNoShift(dir.path()), (std::set<std::string>{"Aux Drums 2", "Drums", "FX", "Loop (Edit)"}));
    EXPECT_TRUE(defaultNoShift(dir / "missing").empty());
}

TEST(BeatsForSeconds, FollowsTheTempoOrFallsBackToTheSongTempo)
{
    LibraryConverter::Meta meta;
    meta.bpm = 120;
    EXPECT_DOUBLE_EQ(beatsForSeconds({}, meta, -0.5), -1);
    EXPECT_DOUBLE_EQ(beatsForSeconds({}, meta, 1.2345), 2.469);
    // The first 4 beats at 60 BPM use up 4 of the 6 seconds. The other 2 seconds at 120 BPM give 4
    // more beats, 8 in all.
    EXPECT_DOUBLE_EQ(beatsForSeconds({{0, 60}, {4, 120}}, meta, 6), 8);
    // Offsets before the song use the first change's tempo.
    EXPECT_DOUBLE_EQ(beatsForSeconds({{0, 60}, {4, 120}}, meta, -2), -2);
}

TEST(RealTime, SumsSegmentsUpToTheBeat)
{
    const std::vector<TempoMap::Point> changes = {{0, 120}, {8, 60}};
    EXPECT_DOUBLE_EQ(realTime(changes, 8), 4);
    EXPECT_DOUBLE_EQ(realTime(changes, 9), 5);
    EXPECT_DOUBLE_EQ(realTime(changes, 0), 0);
    EXPECT_DOUBLE_EQ(realTime({}, 16), 0);
    // The four beats at tempo 0 add nothing, and the beat from 4 to 5 at 60 BPM adds one second.
    EXPECT_DOUBLE_EQ(realTime({{0, 0}, {4, 60}}, 5), 1);  // a zero tempo adds no time, never infinity
}

TEST(NearestBarLine, WalksBarsUnderMeterChanges)
{
    const std::vector<liveset::TimeSignatureEvent> fourFour;
    const std::vector<liveset::TimeSignatureEvent> thenSixEight = {{0, 201}, {8, 302}};
    // The last case lies beyond a signed 32-bit integer and a billion bars into the song, so bars
    // can't be counted in an int of that size without coming close to its limit.
    const std::vector<std::tuple<const std::vector<liveset::TimeSignatureEvent>*, double, double>> cases = {
        {&fourFour, 5, 4},      {&fourFour, 6, 4},        {&fourFour, 6.5, 8},      {&fourFour, -3, 0},
        {&thenSixEight, 9, 8},  {&thenSixEight, 9.6, 11}, {&thenSixEight, 13, 14},  {&fourFour, 4e9 + 1, 4e9},
    };
    for (const auto& [meters, beat, line] : cases) EXPECT_DOUBLE_EQ(nearestBarLine(*meters, beat), line) << beat;
}

TEST(TimingMismatches, ReportsMeterThenTempoDifferences)
{
    const std::string folder = "Song - Artist | G | 121 BPM | 4:4";
    // The meter and tempo both differ from the folder here, yet nothing is reported with 16 as the
    // first value. The same differences are reported with 18.
    EXPECT_TRUE(timingMismatches({16, "6:8", 120}, folder).empty());

    // "6/8" and "6:8" are the same meter, and the description uses the colon form. The meter comes
    // before the tempo.
    const std::vector<TimingMismatch> both = timingMismatches({18, "6/8", 120}, folder);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].description(), "Time signature: the folder says 4:4, the session plays 6:8");
    EXPECT_EQ(both[1].description(), "Tempo: the folder says 121 BPM, the session plays 120 BPM");

    // A tempo difference of 0.005 BPM is too small to report.
    EXPECT_TRUE(timingMismatches({18, "4/4", 120}, "Song | 120.005 BPM | 4/4").empty());
    // A value that the session or the folder name doesn't give is not compared, so it can't be a
    // mismatch.
    EXPECT_TRUE(timingMismatches({18, std::nullopt, std::nullopt}, folder).empty());
    EXPECT_TRUE(timingMismatches({18, "6:8", 120}, "Song").empty());
}

}  // namespace
}  // namespace selvy::racks
