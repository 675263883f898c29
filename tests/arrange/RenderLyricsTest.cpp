/*
 * Exercises three steps that write on a set's lyrics lanes: pickups copied ahead of their
 * sections, the rest of the song's lyrics on a last looping entry, and chart or song lyrics on
 * click loops. A test builds a small set as XML, runs one step on it with a plan from planOf, and
 * reads the lanes back through clipStates, or compares the whole XML where nothing may change. A
 * lyric clip carries its text in its name. A placed entry holds its span in the output and the
 * beat it comes from in the source song, with -1 for inserted entries such as count-ins and click
 * loops.
 */
#include "arrange/LoopLyricsLanes.h"
#include "support/BeatLiterals.h"
#include "arrange/RenderLyrics.h"

#include "arrange/StepSets.h"
#include "liveset/LyricsLane.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::render_lyrics_test {
using selvy::music::operator""_beat;

namespace {

/// The tick a section starts on, as the callout and pickup maps key it.
music::BeatPosition onBeat(double beats) { return music::BeatPosition::fromBeats(beats); }

using namespace test::steps;
using arrange::LyricPickup;
using arrange::PlacedSection;
using arrange::Plan;
using liveset::LoopLyrics;

// --- pickups ---------------------------------------------------------------------------------

struct PickupCase {
    const char* label;
    std::vector<ClipSpec> lane;
    std::vector<PlacedSection> placed;
    std::vector<ClipState> after;
};
// googletest finds this through argument-dependent lookup, so it has to sit in the same namespace
// as the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const PickupCase& c, std::ostream* out) { *out << c.label; }

// The pickup under test belongs to source beat 64, leads its section by 4 beats and is 10 long. A
// Chorus placed at 8 therefore gets 4 to 14, and one at 72 gets 68 to 78. Behind a count-in at 16
// the lead is measured from there, giving 12, and the clip is cut at 16. For a Chorus at 2 the
// start would be -2, so none is written. The last case wants 10 to 20: the clip before is cut at
// 10, the one inside goes, and the pickup ends at 15 where the next clip starts.
const PickupCase kPickupCases[] = {
    {"before every placement of its section",
     {},
     {placed("Chorus", 1, 8, 40, 64), placed("Verse", 0, 40, 72, 0), placed("Chorus", 1, 72, 104, 64)},
     {{4, 14, "pick"}, {68, 78, "pick"}}},
    {"a dropped section loses its pickup", {}, {placed("Verse", 0, 0, 32, 0)}, {}},
    {"an inserted entry has none", {}, {placed("LOOP", -1, 8, 16, -1)}, {}},
    {"behind a count-in it stops where the count-in begins",
     {},
     {placed("Verse", 0, 0, 16, 0), placed("COUNT-IN", -1, 16, 20, -1), placed("Chorus", 1, 20, 52, 64)},
     {{12, 16, "pick"}}},
    {"at the set start there is no room", {}, {placed("Chorus", 1, 2, 34, 64)}, {}},
    {"room is made on the lane",
     {{0, 11, "before"}, {11.5, 12.5, "inside"}, {15, 22, "later"}},
     {placed("Chorus", 1, 14, 46, 64)},
     {{0, 10, "before"}, {10, 15, "pick"}, {15, 22, "later"}}},
};

class LyricPickupInsertion : public ::testing::TestWithParam<PickupCase> {};

TEST_P(LyricPickupInsertion, PutsPickupsBeforeTheirSections)
{
    const PickupCase& c = GetParam();
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", c.lane)}));
    // The key is the section's start in the source song, the same value as the last number given
    // to placed(), so a section placed twice gets two copies. The vector passed below holds one
    // map per lyrics lane, here a single one.
    const arrange::PickupMap pickups{{onBeat(64), LyricPickup{clipXml({60, 70, "pick", 4}), 4, 10}}};
    arrange::insertLyricPickups(set.root(), planOf(c.placed), std::vector<arrange::PickupMap>{pickups});
    EXPECT_EQ(clipStates(set.root(), "Lyrics"), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, LyricPickupInsertion, ::testing::ValuesIn(kPickupCases), test::LabelName{});

TEST(LyricPickupCopies, WriteBeatsInLivesFormAndKeepTheFirstCopysId)
{
    // The lane's own clip has Id 6 and lies at 40, between the copies at 16 and 46, so the copies
    // come back as clips 0 and 2.
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", {{40, 44, "x", 6}})}));
    const std::vector<arrange::PickupMap> pickups(1, arrange::PickupMap{{onBeat(64), LyricPickup{clipXml({60, 70, "pick", 4}), 4, 10}}});
    arrange::insertLyricPickups(set.root(), planOf({placed("Chorus", 1, 20, 36, 64), placed("Chorus", 1, 50, 66, 64)}), pickups);
    const std::vector<pugi::xml_node> clips = clipsOf(set.root(), "Lyrics");
    ASSERT_EQ(clips.size(), 3u);
    const pugi::xml_node copy = clips[0];
    // Beats are compared as text: a whole beat has to be written as 16, without decimals.
    EXPECT_EQ(valueAt(copy, "CurrentStart"), "16");
    EXPECT_EQ(valueAt(copy, "CurrentEnd"), "26");
    EXPECT_STREQ(copy.attribute("Time").value(), "16");
    EXPECT_STREQ(copy.attribute("Id").value(), "4") << "the lane does not hold the pickup's own Id";
    EXPECT_EQ(valueAt(copy, "LomId") + valueAt(copy, "LomIdView"), "00");
    EXPECT_EQ(valueAt(clips[2], "CurrentStart"), "46");
    EXPECT_STREQ(clips[2].attribute("Id").value(), "7") << "a second copy counts on above the lane's 6";
}

// Two maps for a single lane do not match, so neither is used, although the Verse from source beat
// 0 placed at 8 would otherwise get a clip from 7 to 11. The second call has the right number of
// maps, but its map is empty.
TEST(LyricPickupCopies, ChangesNothingWhenTheLanesDoNotMatch)
{
    const std::string xml = setXml({trackXml("Lyrics +LYRICS", {{0, 4, "x"}})});
    ALSDocument set = parseSet(xml);
    const arrange::PickupMap pickups{{onBeat(0), LyricPickup{clipXml({0, 4, "pick"}), 1, 4}}};
    arrange::insertLyricPickups(set.root(), planOf({placed("Verse", 0, 8, 16, 0)}), std::vector<arrange::PickupMap>{pickups, pickups});
    arrange::insertLyricPickups(set.root(), planOf({placed("Verse", 0, 8, 16, 0)}), std::vector<arrange::PickupMap>(1));
    // The expected text is parsed and written as well, so formatting differences between the
    // hand-made XML and the writer do not count.
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
}

// --- rest of lyrics ------------------------------------------------------------------------

const std::vector<liveset::TimedName> kSongSections{{0_beat, "Intro"},     {16_beat, "Verse 1"},   {32_beat, "Chorus"},
                                                    {48_beat, "Verse 2"}, {64_beat, "Chorus 2"}, {80_beat, "Outro"}};
// One line per section, a beat after the section starts, so a text in the result tells which
// section it came from.
const std::vector<arrange::LyricClip> kSongLines{{1, 2, "intro"},    {17, 18, "verse one"}, {33, 34, "chorus"},
                                                  {49, 50, "verse two"}, {65, 66, "chorus two"}, {81, 82, "outro"}};

// The flag alone is not enough to get lyrics written: with a loopCount of 0 the step leaves the
// lane empty, which one of the cases below relies on.
PlacedSection looping(PlacedSection section, int64_t loopCount)
{
    section.loopCount = loopCount;
    section.restOfLyrics = true;
    return section;
}

struct RestCase {
    const char* label;
    std::vector<PlacedSection> placed;
    std::vector<liveset::LyricSection> rest;  // none: nothing written
    double start = 0;
    double end = 0;
};
void PrintTo(const RestCase& c, std::ostream* out) { *out << c.label; }

PlacedSection skipped(PlacedSection section)
{
    section.flags.skip = true;
    return section;
}

// The rest starts with the looping section itself and goes on in song order, leaving out sections
// played earlier: with Chorus 2 played first, a looping Verse 1 shows Verse 1, Chorus, Verse 2 and
// Outro. A skipped entry does not count as played, so Verse 2 stays in the list. A click loop has
// no section of its own, so its list starts after the last song section. Behind a looping Outro
// nothing is left, and no clip is written.
const RestCase kRestCases[] = {
    {"looping chorus shows the rest of the song",
     {placed("Intro", 0, 0, 16, 0), placed("Verse 1", 1, 16, 32, 16), looping(placed("Chorus", 2, 32, 48, 32), 2)},
     {{"Chorus", {"chorus"}}, {"Verse 2", {"verse two"}}, {"Chorus 2", {"chorus two"}}, {"Outro", {"outro"}}}, 32, 48},
    {"a chorus that does not loop shows nothing",
     {placed("Intro", 0, 0, 16, 0), looping(placed("Chorus", 2, 16, 32, 32), 0)}, {}, 0, 0},
    {"a skipped last entry is passed over",
     {looping(placed("Chorus", 2, 0, 16, 32), 1), skipped(placed("Verse 2", 3, 16, 32, 48))},
     {{"Chorus", {"chorus"}}, {"Verse 2", {"verse two"}}, {"Chorus 2", {"chorus two"}}, {"Outro", {"outro"}}}, 0, 16},
    {"sections played before are not repeated",
     {placed("Chorus 2", 4, 0, 16, 64), looping(placed("Verse 1", 1, 16, 32, 16), 1)},
     {{"Verse 1", {"verse one"}}, {"Chorus", {"chorus"}}, {"Verse 2", {"verse two"}}, {"Outro", {"outro"}}}, 16, 32},
    {"a click loop at the end shows what follows the last song section",
     {placed("Verse 1", 1, 0, 16, 16), looping(placed("LOOP", -1, 16, 24, -1), 1)},
     {{"Chorus", {"chorus"}}, {"Verse 2", {"verse two"}}, {"Chorus 2", {"chorus two"}}, {"Outro", {"outro"}}}, 16, 24},
    {"the last song section leaves no rest", {looping(placed("Outro", 5, 0, 16, 80), 1)}, {}, 0, 0},
};

class RestOfLyrics : public ::testing::TestWithParam<RestCase> {};

TEST_P(RestOfLyrics, FillsTheLastLoopingEntry)
{
    const RestCase& c = GetParam();
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", {}), trackXml("Empty +LYRICS", {})}));
    // The lines come as one list per lyrics lane, in lane order. The second lane has none, so it
    // has to stay empty even where the first gets a clip.
    arrange::writeRestOfLyrics(set.root(), planOf(c.placed, 0, 96), {kSongLines, {}}, kSongSections);
    const std::vector<ClipState> written = clipStates(set.root(), "Lyrics");
    if (c.rest.empty()) {
        EXPECT_TRUE(written.empty());
    } else {
        // The rest is a single clip across the whole looping entry, not one clip per line or
        // section.
        EXPECT_EQ(written, (std::vector<ClipState>{{c.start, c.end, liveset::encodeLyricSections(c.rest)}}));
    }
    EXPECT_TRUE(clipStates(set.root(), "Empty").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RestOfLyrics, ::testing::ValuesIn(kRestCases), test::LabelName{});

// --- loop lyrics ---------------------------------------------------------------------------

PlacedSection clickLoop(double beat, double endBeat, LoopLyrics lyrics)
{
    PlacedSection s = placed("LOOP", -1, beat, endBeat, -1);
    s.loopLyrics = std::move(lyrics);
    return s;
}

// The chords stand in square brackets among the words, so the same chart can be encoded as lyrics,
// as chords or as both.
const std::string kChart = "{Verse}\n[G]Hello [D]world\n";

std::vector<std::string> trackNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (const pugi::xml_node track : XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks")))
        names.push_back(valueAt(track, "Name/EffectiveName"));
    return names;
}

// Lane names are matched without the +LYRICS flag and what follows it, so Lyrics finds its track.
// Chords has no track and gets a new one behind the lyrics lane, ahead of Drums. The blank name
// makes no track, and the two loops share the new track instead of making one each.
TEST(LoopLyrics, ChartLanesFindTheirTrackOrGetOneFromTheTemplate)
{
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS [top+2]", {}), trackXml("Drums", {}, "GroupTrack"),
                                       trackXml("Kick", {}, "AudioTrack")},
                                      "<Scenes><Scene Id=\"0\" /><Scene Id=\"1\" /></Scenes><NextPointeeId Value=\"5000\" />"));
    const LoopLyrics lyrics = LoopLyrics::forChart(
        kChart, "t", LoopLyrics::ChartContent::lyrics,
        {LoopLyrics::ChartLane::make("Lyrics", LoopLyrics::ChartContent::lyrics),
         LoopLyrics::ChartLane::make("Chords", LoopLyrics::ChartContent::chords),
         LoopLyrics::ChartLane::make("   ", LoopLyrics::ChartContent::both)},
        std::nullopt);
    arrange::writeLoopLyrics(set.root(), planOf({clickLoop(8, 16, lyrics), clickLoop(24, 32, lyrics)}));

    EXPECT_EQ(trackNames(set.root()), (std::vector<std::string>{"Lyrics +LYRICS [top+2]", "Chords +LYRICS", "Drums", "Kick"}));
    const std::string words = liveset::encodeLyricsText(kChart, LoopLyrics::ChartContent::lyrics);
    const std::string chords = liveset::encodeLyricsText(kChart, LoopLyrics::ChartContent::chords);
    EXPECT_EQ(clipStates(set.root(), "Lyrics"), (std::vector<ClipState>{{8, 16, words}, {24, 32, words}}));
    EXPECT_EQ(clipStates(set.root(), "Chords"), (std::vector<ClipState>{{8, 16, chords}, {24, 32, chords}}));

    const pugi::xml_node made = liveset::trackNamed(set.root(), "Chords");
    // A value of -1 puts the new track outside any group, even though a group track follows it.
    EXPECT_EQ(valueAt(made, "TrackGroupId"), "-1");
    EXPECT_EQ(valueAt(made, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/Main");
    EXPECT_EQ(XMLElement::descendantsNamed(made, "ClipSlot").size() > 0, true);
    // The set gives 5000 as its NextPointeeId. The new track's Id has to lie above it so that it
    // cannot repeat one in use.
    EXPECT_GT(std::stoll(made.attribute("Id").value()), 5000);
}

// An empty lane list means the lanes the set already has, whatever their names. Clips outside the
// loop's span stay, as the one from 0 to 4 on Numbers does.
TEST(LoopLyrics, AChartWithoutLanesGoesOnEveryLyricsLane)
{
    ALSDocument set = parseSet(setXml({trackXml("Lyrics +LYRICS", {}), trackXml("Numbers +LYRICS", {{0, 4, "1"}})}));
    const LoopLyrics lyrics = LoopLyrics::forChart(kChart, "t", LoopLyrics::ChartContent::both, {}, std::nullopt);
    arrange::writeLoopLyrics(set.root(), planOf({clickLoop(8, 16, lyrics)}));
    const std::string text = liveset::encodeLyricsText(kChart, LoopLyrics::ChartContent::both);
    EXPECT_EQ(clipStates(set.root(), "Lyrics"), (std::vector<ClipState>{{8, 16, text}}));
    EXPECT_EQ(clipStates(set.root(), "Numbers"), (std::vector<ClipState>{{0, 4, "1"}, {8, 16, text}}));
}

// The bar in countBar makes the first entry a count-in, so its chart is ignored. The second chart
// is nothing but white space, and the Chords lane it asks for must not be created either, which
// the comparison of the whole set would reveal.
TEST(LoopLyrics, CountInBarsAndEmptyChartsWriteNothing)
{
    const std::string xml = setXml({trackXml("Lyrics +LYRICS", {})});
    ALSDocument set = parseSet(xml);
    PlacedSection count = clickLoop(0, 4, LoopLyrics::forChart(kChart, "t", LoopLyrics::ChartContent::lyrics, {}, std::nullopt));
    count.countBar = TimeSignature{4, 4};
    const LoopLyrics empty = LoopLyrics::forChart(std::string("\n  \n"), "t", LoopLyrics::ChartContent::lyrics,
                                                  {LoopLyrics::ChartLane::make("Chords", LoopLyrics::ChartContent::chords)},
                                                  std::nullopt);
    arrange::writeLoopLyrics(set.root(), planOf({count, clickLoop(4, 8, empty)}));
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
}

// The two lists run in step: expectedTexts needs one entry per target lane, because the test reads
// it by the lane's index.
struct SongLanesCase {
    const char* label;
    std::vector<std::string> targetLanes;
    std::vector<std::string> expectedTexts;  // per target lane, the source lane's line it shows ("" none)
};
void PrintTo(const SongLanesCase& c, std::ostream* out) { *out << c.label; }

class LoopLyricsFromASong : public ::testing::TestWithParam<SongLanesCase> {};

TEST_P(LoopLyricsFromASong, PutEveryLaneTextOnALaneOfItsOwn)
{
    const SongLanesCase& c = GetParam();
    test::TempDir dir;
    // The source song needs a file on disk because forSong is given a path. Its SECTIONS clip
    // supplies the name Verse that the expected text carries.
    const ALSDocument song = parseSet(setXml({trackXml("SECTIONS +CC", {{0, 16, "Verse"}}),
                                              trackXml("Lyrics +LYRICS", {{1, 2, "words"}}),
                                              trackXml("Numbers +LYRICS", {{1, 2, "1 2 3"}})},
                                             "<Locators><Locators><Locator Id=\"0\"><Time Value=\"16\" />"
                                             "<Name Value=\"SONG END\" /></Locator></Locators></Locators>"));
    song.write(dir / "song.als");
    std::vector<std::string> lanes;
    for (const std::string& name : c.targetLanes) lanes.push_back(trackXml(name, {}));
    ALSDocument set = parseSet(setXml(lanes));
    arrange::writeLoopLyrics(set.root(),
                             planOf({clickLoop(8, 16, LoopLyrics::forSong((dir / "song.als").string(), "Song", "", {}))}));
    for (size_t i = 0; i < c.targetLanes.size(); ++i) {
        const std::vector<ClipState> clips = clipStates(set.root(), c.targetLanes[i]);
        if (c.expectedTexts[i].empty()) {
            EXPECT_TRUE(clips.empty()) << c.targetLanes[i];
            continue;
        }
        // Stops the test here on a wrong count, since the next line reads clips[0].
        ASSERT_EQ(clips.size(), 1u) << c.targetLanes[i];
        EXPECT_EQ(clips[0].name, liveset::encodeLyricSections({{"Verse", {c.expectedTexts[i]}}})) << c.targetLanes[i];
    }
}

// An exact lane name wins, and the remaining texts go to free lanes in order. With Numbers first
// among the targets, "1 2 3" takes it by name and "words" goes to the second lane. With Numbers
// alone, "words" finds no lane and is dropped. A, B and C match no name, so position decides and C
// stays empty.
INSTANTIATE_TEST_SUITE_P(
    Lanes, LoopLyricsFromASong,
    ::testing::Values(SongLanesCase{"exact name and position", {"Lyrics +LYRICS [top+2]", "Numbers +LYRICS"}, {"words", "1 2 3"}},
                      SongLanesCase{"position taken by an exact name", {"Numbers +LYRICS", "Lyrics +LYRICS [x]"}, {"1 2 3", "words"}},
                      SongLanesCase{"one lane for two texts", {"Numbers +LYRICS"}, {"1 2 3"}},
                      SongLanesCase{"more lanes than texts", {"A +LYRICS", "B +LYRICS", "C +LYRICS"}, {"words", "1 2 3", ""}}),
    test::LabelName{});

}  // namespace
}  // namespace selvy::render_lyrics_test
