// What arranging reads from a built song's set: its song end, the map its section lane lays
// out, and the names sections and click loops show.
#include "arrange/SongReaders.h"

#include "arrange/ArrangeFixture.h"
#include "arrange/PlanPrinters.h"
#include "liveset/ALSDocument.h"
#include "support/BeatLiterals.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <sstream>

namespace selvy::arrange {

using music::operator""_beat;

namespace {

/// A set with these locators and, when given, a "SECTIONS +CC" lane of MIDI clips (start, name).
ALSDocument readerSet(const std::vector<std::pair<double, std::string>>& locators,
                      const std::vector<std::pair<double, std::string>>& sectionClips = {})
{
    // The section lane is written even when no clips are given; it is then empty. Names are
    // inserted unescaped, so the cases must avoid markup characters.
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>";
    xml << "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"SECTIONS +CC\" /></Name><DeviceChain><MainSequencer><ClipTimeable>"
           "<ArrangerAutomation><Events>";
    int id = 0;
    for (const auto& [beat, name] : sectionClips)
        xml << "<MidiClip Id=\"" << id++ << "\" Time=\"" << beat << "\"><CurrentStart Value=\"" << beat << "\" /><Name Value=\""
            << name << "\" /></MidiClip>";
    xml << "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks><Locators><Locators>";
    // Clips and locators are numbered separately, each from 0.
    id = 0;
    for (const auto& [beat, name] : locators)
        xml << "<Locator Id=\"" << id++ << "\"><Time Value=\"" << beat << "\" /><Name Value=\"" << name << "\" /></Locator>";
    xml << "</Locators></Locators></LiveSet></Ableton>";
    return ALSDocument::parse(xml.str(), "reader set");
}

struct SongEndCase {
    std::string label;
    std::vector<std::pair<double, std::string>> locators;
    double expected = 0;
};

void PrintTo(const SongEndCase& value, std::ostream* out) { *out << value.label; }

// A locator named SONG END wins over later ones: 300, not the Outro at 320. Of two, the later
// counts. Without one, the latest locator ends the song, and with no locators the end is 0. The
// name must match exactly apart from case, so padding or a no-break space, the bytes C2 A0, makes
// it an ordinary locator and the Tail at 80 is taken. The space after those bytes also ends the
// hex escape, which would otherwise swallow the E.
const SongEndCase kSongEndCases[] = {
    {"named in any case", {{0, "Intro"}, {300, "song end"}, {320, "Outro"}}, 300},
    {"the later of two", {{100, "SONG END"}, {0, "Intro"}, {200, "SONG END"}}, 200},
    {"the latest locator without one", {{0, "Intro"}, {120, "Outro"}}, 120},
    {"no locators", {}, 0},
    {"blanks around the name name no song end", {{0, "Intro"}, {64, "  Song End "}, {80, "Tail"}}, 80},
    {"other blanks between the words name no song end", {{0, "Intro"}, {64, "SONG\xC2\xA0 END"}, {80, "Tail"}}, 80},
};

class SongEndReading : public ::testing::TestWithParam<SongEndCase> {};

}  // namespace

TEST_P(SongEndReading, FindsTheSongEnd)
{
    // The temporary set lives until the end of the full expression, so its root stays valid during
    // the call.
    EXPECT_EQ(readSongEnd(readerSet(GetParam().locators).root()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SongEndReading, ::testing::ValuesIn(kSongEndCases), test::LabelName{});

TEST(SongReaders, ReadsTheMapFromTheSectionLane)
{
    // The clips are out of order on purpose of the check: the map must come out sorted by start.
    const ALSDocument set = readerSet({{0, "Intro"}, {80, "SONG END"}}, {{16, "B"}, {0, "A"}, {48, "C {x}"}, {96, "After"}});
    const SongMapReading reading = readSongMap(set.root());
    EXPECT_EQ(reading.songEnd, 80);
    // A section ends where the next one starts, so C runs to 96 although the song ends at 80; only
    // the last takes the song end. In 4/4 the first has 16 / 4 = 4 bars, so the second starts at
    // bar 5. The last would span -16 beats, and its bar count is held at 0. Clips without a colour
    // give -1.
    EXPECT_EQ(reading.map, (std::vector<songcard::MapSection>{{"A", 0, 16, 1, 4, -1},
                                                              {"B", 16, 48, 5, 8, -1},
                                                              {"C {x}", 48, 96, 13, 12, -1},
                                                              {"After", 96, 80, 25, 0, -1}}))
        << "a section after the song end has no bars, never fewer";
}

// The overloads that take a path report an unreadable or missing file as an empty reading or 0 and
// do not throw.
TEST(SongReaders, AnUnreadableSetGivesAnEmptyMap)
{
    test::TempDir dir;
    test::writeBytes(dir / "broken.als", "not a set");
    EXPECT_EQ(readSongMap(dir / "broken.als"), SongMapReading{});
    EXPECT_EQ(readSongMap(dir / "missing.als"), SongMapReading{});
    EXPECT_EQ(readSongEnd(dir / "missing.als"), 0);
    EXPECT_TRUE(readSongMap(readerSet({{0, "Intro"}}).root()).map.empty()) << "a lane without clips";
}

TEST(SongReaders, ReadsTheBuiltSongsMap)
{
    const test::ArrangeSong& song = test::arrangeSong();
    const SongMapReading reading = readSongMap(song.set);
    EXPECT_EQ(reading.songEnd, test::ArrangeSong::songEnd);
    std::vector<songcard::MapSection> expected = test::ArrangeSong::expectedMap();
    // The fixture's map carries colours, but the reading is expected to give -1, so they are
    // cleared before the comparison.
    for (songcard::MapSection& section : expected) section.color = -1;
    EXPECT_EQ(reading.map, expected);
    // The meter changes at beat 44, after 11 bars of 4/4.
    EXPECT_EQ(reading.barMap, BarMap({{0_beat, TimeSignature{4, 4}}, {44_beat, TimeSignature{3, 4}}}));
}

namespace {

struct NameCase {
    std::string label;
    std::string mapName;
    std::string renameTo;
    std::string expected;
};

void PrintTo(const NameCase& value, std::ostream* out) { *out << value.label; }

// The new name is trimmed and everything from the map name's braces on is kept after it, here also
// the +LOOP. A rename that is empty or only blanks counts as none, and the map name then comes
// back exactly as written, outer blanks included.
const NameCase kNameCases[] = {
    {"braces kept", "Chorus {blue} +LOOP", "  Big Chorus ", "Big Chorus {blue} +LOOP"},
    {"blank keeps the map name untrimmed", " Chorus {x} ", " \t ", " Chorus {x} "},
    {"no braces", "Chorus", "Hook", "Hook"},
    {"empty rename", "Chorus", "", "Chorus"},
};

class SectionNames : public ::testing::TestWithParam<NameCase> {};

}  // namespace

TEST_P(SectionNames, ShowTheNewNameWithTheMapsBraces)
{
    EXPECT_EQ(effectiveSectionName(GetParam().mapName, GetParam().renameTo), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SectionNames, ::testing::ValuesIn(kNameCases), test::LabelName{});

// A plain test that shares its suite name with the parameterised cases. Those are registered under
// the prefix Cases/, so the two do not clash.
TEST(SectionNames, ClickLoopsHaveSafeNames)
{
    liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(2);
    loop.clickLoopName = " +Tag {x} ";
    // Plus signs and braces are removed and the ends trimmed, but the word inside the braces
    // stays.
    EXPECT_EQ(loop.safeClickLoopName(), "Tag x");
    loop.clickLoopName = "{+>}";
    // Nothing is left of this name once its special characters are gone, so the fallback LOOP is
    // used.
    EXPECT_EQ(loop.safeClickLoopName(), "LOOP");
}

TEST(SectionNames, ClickLoopTitlesShowWhatIsKnown)
{
    EXPECT_EQ(clickLoopTitleSuffix("", 120.0, std::nullopt), "{Click loop / Tempo: 120 BPM}");
    // A tempo of 0 counts as unknown, just like an empty optional, and its part is left out.
    EXPECT_EQ(clickLoopTitleSuffix("", 0.0, std::nullopt), "{Click loop}");
    EXPECT_EQ(clickLoopTitleSuffix("", std::nullopt, std::nullopt), "{Click loop}");
    // Known parts always come in the order key, tempo, time. The key is trimmed, and the tempo
    // shows at most two decimals without trailing zeros, as in 120 and 92.5.
    EXPECT_EQ(clickLoopTitleSuffix(" E ", 92.5, TimeSignature{6, 8}), "{Click loop / Key: E / Tempo: 92.5 BPM / Time: 6/8}");
    EXPECT_EQ(clickLoopTitleSuffix("", 97.456, std::nullopt), "{Click loop / Tempo: 97.46 BPM}");
    EXPECT_EQ(clickLoopTitleSuffix("", 97.455, std::nullopt), "{Click loop / Tempo: 97.46 BPM}") << "halves away from zero";
}

}  // namespace selvy::arrange
