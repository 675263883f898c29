/*
 * Tests the path of a parsed chart into a song: routing it to a sheet or an alert, preselecting
 * lanes, ordering the text by the song's sections, and applying it to lanes, song info and section
 * notes. preselect and preparedText return proposals, and apply then changes the job by the
 * choices it is given: the text, the target lanes, and one flag each for song info and section
 * notes. Charts are built with chartOf, except where one test runs the parser on typed text.
 */
#include "lyrics/ChartImport.h"

#include "charts/ChartText.h"
#include "foundation/Text.h"
#include "lyrics/LyricLanes.h"
#include "support/ParamNames.h"

#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

namespace kestrova::ChartImportSheet {
namespace {

namespace fs = std::filesystem;
using selvy::charts::ChartFormat;
using selvy::charts::ChartSectionCue;
using selvy::charts::ParsedChart;
using Texts = std::vector<std::string>;

// A lane with strip set loses its chords when the song is built, so the default makes a lane that
// keeps them.
SongText lane(std::string name, std::string body, bool strip = false)
{
    SongText text;
    text.name = std::move(name);
    text.body = std::move(body);
    text.strip = strip;
    return text;
}

ParsedChart chartOf(std::string body)
{
    ParsedChart chart;
    chart.format = ChartFormat::standard;
    chart.body = std::move(body);
    return chart;
}

TEST(ChartImportText, GoesIntoTheSongsOrderAndNamesWhatItLeavesOut)
{
    ConvertJob job;
    job.sectionNames = {"Verse 1", "Chorus", "Verse 2", "Chorus"};
    // The chart has its sections in another order, one Chorus for the song's two, and Windows line
    // ends. The result follows the song, writes the chorus twice, uses plain line feeds, and
    // reports Bridge after the chart's own warning.
    ParsedChart chart = chartOf("{Chorus}\r\n[G]Shine\r\n{Verse 1}\r\nMorning\r\n{Bridge}\r\nHigher\r\n{Verse 2}\r\nEvening");
    chart.warnings = {"Check the accidentals."};
    const PreparedText prepared = preparedText(job, chart, "en");
    EXPECT_EQ(prepared.text, "{Verse 1}\nMorning\n{Chorus}\n[G]Shine\n{Verse 2}\nEvening\n{Chorus}\n[G]Shine")
        << "a rename alone would put the chorus's words under the first verse";
    EXPECT_EQ(prepared.warnings,
              (Texts{"Check the accidentals.", "Not in this song\u2019s sections, so left out: Bridge."}));

    EXPECT_EQ(preparedText(job, chartOf("Just words\nno headers"), "en").text, "Just words\nno headers")
        << "a chart without headers is not emptied";
    ConvertJob noSections;
    EXPECT_EQ(preparedText(noSections, chartOf("{Chorus}\nx"), "en").text, "{Chorus}\nx");
}

TEST(ChartImportText, WritesHeadersInTheGuidesLanguage)
{
    ConvertJob job;
    job.sectionNames = {"Verse", "Chorus"};
    const PreparedText prepared = preparedText(job, chartOf("{Verse}\nLuz\n{Chorus}\nCanta"), "es");
    EXPECT_EQ(prepared.text, "{VERSO}\nLuz\n{CORO}\nCanta");
    // The prepared text has Spanish headers, yet the lane gets the song's own section names back,
    // so apply has to match VERSO to Verse.
    apply(job, chartOf("{Verse}\nLuz\n{Chorus}\nCanta"), {prepared.text, {{}, {ImportLane::lyrics}}, false, false});
    EXPECT_EQ(job.textTracks.at(0).body, "{Verse}\nLuz\n{Chorus}\nCanta") << "the lane's banners follow the song's names";
    EXPECT_EQ(localizedHeaderLine("  {Zebra 2}\t", "es"), "{ZEBRA 2}") << "an unknown name is only upper-cased";
    EXPECT_EQ(localizedHeaderLine("  not a header", "es"), "  not a header");
    EXPECT_EQ(localizedHeaders("{Chorus}\nx", "en"), "{Chorus}\nx");
}

TEST(ChartImportText, FindsTheLanguageOfAnEnglishNamedVoiceInTheGuidePack)
{
    // The random part keeps runs at the same time from sharing, and deleting, one directory.
    const fs::path userLibrary = fs::temp_directory_path() / ("lyrics-" + selvy::Uuid::random().text());
    const fs::path family = userLibrary / "SelvyCore" / "Guide Samples" / "Maria" / "MAIN";
    fs::create_directories(family);
    // The files are empty, so the language can only come from their names, which are Spanish cue
    // words.
    for (const char* cue : {"CORO", "VERSO", "PUENTE"}) std::ofstream(family / (std::string(cue) + ".wav")) << "";
    EXPECT_EQ(headerLanguage("Maria", userLibrary), "es");
    EXPECT_EQ(headerLanguage("Stock/French", fs::path()), "fr") << "a voice whose name says it reads no pack";
    EXPECT_EQ(headerLanguage("Maria", userLibrary / "missing"), "en");
    EXPECT_EQ(headerLanguage("", userLibrary), "en");
    // EXPECT failures do not end the test, so this cleanup runs after one too.
    fs::remove_all(userLibrary);
}

TEST(ChartImportText, ATypedChartKeepsItsIntroChordsInTheirLane)
{
    // Chord rows over lyrics, typed by hand: the intro's row is the only line of its section.
    for (const char* intro : {"Intro\nG    C    D    G\n", "Intro:\nG    C    D    G\n", "Intro: G C D G\n"}) {
        SCOPED_TRACE(intro);
        const std::string text = std::string("Morning Light\nHarbor Choir\nKey: G   Tempo: 72\n\n") + intro +
                                 "\nVerse 1\nG                C\nMorning light is breaking\n\nFinal Chorus\nC          G\nSing it out, sing it out\n";
        const ParsedChart chart = selvy::charts::parse(text);
        EXPECT_EQ(chart.key, "G");
        EXPECT_EQ(chart.bpm, 72);
        ConvertJob job;
        // Key and tempo are taken from a chart only for a manual song, so the checks on meta below
        // need this.
        job.isManual = true;
        job.sectionNames = {"INTRO", "VERSE 1", "FINAL CHORUS"};
        const Targets targets = preselect(job, chart);
        EXPECT_EQ(targets, (Targets{{}, {ImportLane::chords}}));
        const PreparedText prepared = preparedText(job, chart, "en");
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(prepared.warnings.empty()) << prepared.warnings.front();
        apply(job, chart, {prepared.text, targets, true, false});
        ASSERT_EQ(job.textTracks.size(), 1u);
        // Each chord goes in front of the word it stands over, so C lands before breaking. The
        // intro has no words, and its chords still make a line of their own. Headers take the
        // song's spelling, INTRO for Intro.
        EXPECT_EQ(job.textTracks[0].body,
                  "{INTRO}\n[G] [C] [D] [G]\n{VERSE 1}\n[G]Morning light is [C]breaking\n{FINAL CHORUS}\n[C]Sing it [G]out, sing it out");
        EXPECT_EQ(job.meta.key, "Gmaj");
        EXPECT_EQ(job.meta.bpm, 72);
    }
}

struct PreselectCase {
    const char* label;
    std::vector<SongText> lanes;
    std::string body;
    // An index into lanes, which the test turns into that lane's id; empty when no existing lane
    // is to be ticked.
    std::optional<size_t> tickedLane;
    std::set<ImportLane> newLanes;
};

void PrintTo(const PreselectCase& c, std::ostream* os) { *os << c.label; }

class ImportPreselection : public ::testing::TestWithParam<PreselectCase> {};

TEST_P(ImportPreselection, TicksALaneThatFitsTheChart)
{
    ConvertJob job;
    job.textTracks = GetParam().lanes;
    const Targets targets = preselect(job, chartOf(GetParam().body));
    std::set<selvy::Uuid> ticked;
    if (GetParam().tickedLane) ticked.insert(job.textTracks[*GetParam().tickedLane].id);
    EXPECT_EQ(targets, (Targets{ticked, GetParam().newLanes}));
}

// The lanes' strip flag decides, and the first lane that fits wins. A chart with numbers wants a
// lane that keeps them, plain words want one that strips. If none fits, as with two chord-keeping
// lanes and plain words, index 0 is ticked and no new lane is proposed.
INSTANTIATE_TEST_SUITE_P(
    ChartImportSheet, ImportPreselection,
    ::testing::Values(
        PreselectCase{"no lanes suggests numbers", {}, "[1]a [4]b", std::nullopt, {ImportLane::numbers}},
        PreselectCase{"numbers take the first lane keeping chords",
                      {lane("Lyrics", "", true), lane("Numbers", "", false)}, "[1]a [4]b", 1, {}},
        PreselectCase{"words take the first stripping lane", {lane("Numbers", ""), lane("Lyrics", "", true)}, "a b", 1, {}},
        PreselectCase{"nothing fits so the first lane", {lane("Numbers", ""), lane("Chords", "")}, "just words", 0, {}}),
    selvy::test::LabelName{});

class ImportApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_job.isManual = true;
        m_job.meta = {"", "Known Artist", "Gmaj", 120, "4:4"};
        m_job.sectionNames = {"Verse", "Chorus", "Verse", "Chorus"};
        m_job.sectionNotes = {"", "Keep me"};
        // Vocals has beats for two lines and a stop, chords matches the Chords lane only if case
        // is ignored, and Words is empty.
        m_job.textTracks = {lane("Vocals", "{Verse}\nold\n{Chorus}\nold"), lane("chords", "{Verse}\nx"), lane("Words", "")};
        m_job.textTracks[0].lineBeats = {0.0, 8.0};
        m_job.textTracks[0].stops = {12};
        m_job.textTracks[1].lineBeats = {4.0};
        m_chart = chartOf("{Chorus}\n[G]Shine on\n{Verse}\n[C]Morning");
        m_chart.title = "Shine";
        m_chart.artist = "Chart Artist";
        m_chart.bpm = 72;
        m_chart.timeSig = "6/8";
        m_chart.key = "Em";
        m_chart.sectionCues = {{"Chorus", "Big"}, {"Verse", ""}, {"Chorus", "Bigger"}};
    }

    ConvertJob m_job;
    ParsedChart m_chart;
};

TEST_F(ImportApply, FillsTheTickedLanesAndSelectsTheFirstInSongOrder)
{
    const selvy::Uuid words = m_job.textTracks[2].id;
    // Chords is asked for as a new lane although a lane of that name exists. The two flags ask for
    // song info and section notes.
    const ImportChoices choices{m_chart.body, {{words, m_job.textTracks[0].id}, {ImportLane::chords}}, true, true};
    const auto selected = apply(m_job, m_chart, choices);

    const std::string expected = "{Verse}\n[C]Morning\n{Chorus}\n[G]Shine on\n{Verse}\n[C]Morning\n{Chorus}\n[G]Shine on";
    ASSERT_EQ(m_job.textTracks.size(), 3u) << "the lower-case chords lane is filled, no second one made";
    for (const SongText& text : m_job.textTracks) EXPECT_EQ(text.body, expected) << text.name;
    EXPECT_EQ(selected, m_job.textTracks[0].id) << "the first lane written in the song's order";
    EXPECT_FALSE(m_job.textTracks[1].strip);
    EXPECT_EQ(m_job.textTracks[1].name, "chords");
    EXPECT_TRUE(m_job.textTracks[0].lineBeats.empty()) << "four lines no longer fit two beats";
    EXPECT_TRUE(m_job.textTracks[0].stops.empty());
    EXPECT_TRUE(m_job.textTracks[1].lineBeats.empty());

    // An empty title is filled and a known artist kept, while tempo, meter and key of a manual
    // song are overwritten. 6/8 is stored as 6:8.
    EXPECT_EQ(m_job.meta.title, "Shine");
    EXPECT_EQ(m_job.meta.artist, "Known Artist");
    EXPECT_EQ(m_job.meta.bpm, 72);
    EXPECT_EQ(m_job.meta.timeSig, "6:8");
    EXPECT_EQ(m_job.meta.key, "Emin");
    // Big is for the first chorus, whose note is already Keep me, so it is dropped; Bigger goes to
    // index 3. The list grows from two notes to four, with an empty string for the verse between
    // them.
    EXPECT_EQ(m_job.sectionNotes, (Texts{"", "Keep me", "", "Bigger"})) << "only empty notes, the second chorus the second note";
}

TEST_F(ImportApply, LeavesASongFromADownloadItsTempoMeterAndKey)
{
    m_job.isManual = false;
    m_job.meta.title = "";
    m_job.meta.artist = "";
    apply(m_job, m_chart, {m_chart.body, {{}, {ImportLane::numbers}}, true, false});
    // Title and artist are filled because they were empty; tempo, meter and key stay, as the song
    // is not manual.
    EXPECT_EQ(m_job.meta, (Meta{"Shine", "Chart Artist", "Gmaj", 120, "4:4"}));
    EXPECT_EQ(m_job.sectionNotes, (Texts{"", "Keep me"}));
    EXPECT_EQ(m_job.textTracks.back().name, "Numbers");
}

TEST_F(ImportApply, LeavesASongAlreadyBuiltTheTitleAndArtistItWasBuiltWith)
{
    // A built song's naming names its folder and set, which writing its edits back keeps: a
    // chart's title or artist in its job would show a name the song never takes.
    m_job.isManual = false;
    // With this set, even an empty title and artist stay empty, where the test above fills them.
    // The lanes are written as usual.
    m_job.loadedFromLibrary = true;
    m_job.meta = {"", "", "Gmaj", 120, "4:4"};
    const auto selected = apply(m_job, m_chart, {m_chart.body, {{}, {ImportLane::numbers}}, true, true});
    EXPECT_EQ(m_job.meta, (Meta{"", "", "Gmaj", 120, "4:4"}));
    ASSERT_TRUE(selected.has_value()) << "the lanes are still filled";
    EXPECT_EQ(m_job.textTracks.back().name, "Numbers");
}

TEST_F(ImportApply, KeepsTimingWhenTheLyricLineCountIsUnchanged)
{
    m_job.textTracks = {lane("Vocals", "{Verse}\na\n{Chorus}\nb\n{Verse}\nc\n{Chorus}\nd")};
    // Four beats for four lyric lines; headers do not count. The chart laid out over Verse,
    // Chorus, Verse, Chorus also gives four lines, so the beats stay although the words change.
    m_job.textTracks[0].lineBeats = {0.0, 4.0, 8.0, 12.0};
    const auto selected = apply(m_job, m_chart, {m_chart.body, {{m_job.textTracks[0].id}, {}}, false, false});
    EXPECT_EQ(selected, m_job.textTracks[0].id);
    EXPECT_EQ(m_job.textTracks[0].lineBeats.size(), 4u);
    EXPECT_EQ(m_job.meta.bpm, 120) << "song info not asked for";
}

TEST_F(ImportApply, AVanishedLaneIsSkippedAndNothingWrittenSelectsNothing)
{
    // An id that is not in the job is passed over, and the empty result tells the caller that
    // there is no lane to select.
    EXPECT_EQ(apply(m_job, m_chart, {m_chart.body, {{selvy::Uuid::random()}, {}}, false, false}), std::nullopt);
    EXPECT_EQ(m_job.textTracks[0].body, "{Verse}\nold\n{Chorus}\nold");
    // An import needs both some text beyond white space and at least one target.
    EXPECT_FALSE(canImport(" \n\t", {{}, {ImportLane::lyrics}}));
    EXPECT_FALSE(canImport("words", {}));
    EXPECT_TRUE(canImport("words", {{}, {ImportLane::lyrics}}));
    EXPECT_TRUE(laneExists(m_job, ImportLane::chords));
    EXPECT_EQ(newLaneHelp(m_job, ImportLane::chords), "A \u201c" "Chords\u201d lane already exists. Check it above.");
    EXPECT_EQ(newLaneHelp(m_job, ImportLane::lyrics), "Lyrics only, chords are stripped when the song is built.");
}

TEST_F(ImportApply, ALaneReadFromABuiltSetWithItsTagsIsFilledNotMadeAgain)
{
    // Lanes are recognised by the name before their tags and without regard to case, so each
    // request for a new lane goes to the existing one instead.
    m_job.textTracks = {lane("Lyrics +LYRICS [top+2] [small]", "{Verse}\nold"), lane("NUMBERS +LYRICS", "")};
    EXPECT_TRUE(laneExists(m_job, ImportLane::lyrics));
    EXPECT_TRUE(laneExists(m_job, ImportLane::numbers));
    EXPECT_FALSE(laneExists(m_job, ImportLane::chords));

    apply(m_job, m_chart, {m_chart.body, {{}, {ImportLane::lyrics, ImportLane::numbers}}, false, false});
    ASSERT_EQ(m_job.textTracks.size(), 2u) << "no second Lyrics or Numbers lane";
    EXPECT_EQ(m_job.textTracks[0].name, "Lyrics +LYRICS [top+2] [small]") << "the lane keeps its tags";
    EXPECT_NE(m_job.textTracks[0].body.find("Morning"), std::string::npos);
    EXPECT_NE(m_job.textTracks[1].body.find("Morning"), std::string::npos);
}

struct KeyCase {
    const char* label;
    std::string key;
    std::string stored;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

class SongKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SongKey, IsStoredWithItsQuality) { EXPECT_EQ(normalizedKey(GetParam().key), GetParam().stored); }

// A trailing m becomes min, a key without a quality gets maj, and a maj or min already at the end
// is left alone. The check for maj is case-sensitive, so GMAJ turns into GMAJmaj. Blank input
// gives an empty key, not a bare maj.
INSTANTIATE_TEST_SUITE_P(ChartImportSheet, SongKey,
                         ::testing::Values(KeyCase{"minor", "Em", "Emin"}, KeyCase{"sharp minor", " F#m\t", "F#min"},
                                         KeyCase{"major", "G", "Gmaj"}, KeyCase{"flat major", "Bb", "Bbmaj"},
                                         KeyCase{"already major", "Gmaj", "Gmaj"}, KeyCase{"already minor", "Amin", "Amin"},
                                         KeyCase{"case is respected", "GMAJ", "GMAJmaj"}, KeyCase{"empty", "  ", ""}),
                         selvy::test::LabelName{});

TEST(SectionNotes, MatchBySectionNameAndOccurrence)
{
    ConvertJob job;
    job.sectionNames = {"Intro", "Verse", "Chorus", "Verse 2", "Chorus"};
    job.sectionNotes = {"Soft", "Old"};
    // VERSE finds Verse without regard to case, but not Verse 2. Drums in replaces the note Old
    // here, whereas apply fills only empty notes. Intro has no cue and keeps Soft, and the second
    // Chorus has no cue left, so its proposal is empty.
    const std::vector<ChartSectionCue> cues = {{"VERSE", "Drums in"}, {"Chorus", "Big"}, {"Verse 2", "Half time"}};
    const Texts proposed = SectionCuesImportSheet::proposedNotes(cues, job);
    EXPECT_EQ(proposed, (Texts{"Soft", "Drums in", "Big", "Half time", ""}));

    Texts edited = proposed;
    edited[0] = "";
    SectionCuesImportSheet::importNotes(job, edited);
    EXPECT_EQ(job.sectionNotes, (Texts{"", "Drums in", "Big", "Half time", ""})) << "a cleared proposal clears the note";

    job.sectionNotes.push_back("beyond the sections");
    // A list shorter than the notes writes from the front, and a note past the last section is not
    // cut off.
    SectionCuesImportSheet::importNotes(job, {"a"});
    EXPECT_EQ(job.sectionNotes.back(), "beyond the sections");
    EXPECT_EQ(job.sectionNotes.front(), "a");
}

struct RouteCase {
    const char* label;
    ParsedChart chart;
    ChartRouting::Route route;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.label; }

class ChartRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ChartRoutes, OpenTheRightSheetOrSayWhyNot) { EXPECT_EQ(ChartRouting::presentParsedChart(GetParam().chart), GetParam().route); }

ParsedChart songMap(std::vector<ChartSectionCue> cues)
{
    // The body holds words, so the row without notes shows that a song map is judged by its cues
    // and not by its text.
    ParsedChart chart = chartOf("{Verse}\nwords never used");
    chart.format = ChartFormat::songMap;
    chart.sectionCues = std::move(cues);
    return chart;
}

using Kind = ChartRouting::Route::Kind;

// A song map goes to the notes sheet or an alert, a standard chart to the chart sheet if its body
// holds more than white space. The comparison covers the alert's message too, so rewording one
// means changing its row.
INSTANTIATE_TEST_SUITE_P(
    ChartRouting, ChartRoutes,
    ::testing::Values(RouteCase{"a song map with notes", songMap({{"Verse", "Soft"}}), {Kind::notesImport, ""}},
                    RouteCase{"a song map without notes", songMap({}), {Kind::alert, "No section notes were found in that song map."}},
                    RouteCase{"a chart with words", chartOf("{V}\nx"), {Kind::chartImport, ""}},
                    RouteCase{"a chart of blanks", chartOf(" \n\t\n"),
                              {Kind::alert,
                               "No lyrics or chords were found in that chart. Scanned/image-only PDFs can\u2019t be imported."}}),
    selvy::test::LabelName{});

}  // namespace
}  // namespace kestrova::ChartImportSheet
