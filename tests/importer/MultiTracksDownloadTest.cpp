/*
 * Tests what is read from a download before any set is built: name, locators, tempo and meter
 * events, stems, their measures and the length in beats. Most tests write a download whose set XML
 * is edited first, then call readDownload with the set and the name of its stems folder and
 * compare the fields of the reading. The set supplies the events and the order of the stems, while
 * the folder decides which stems exist.
 */
#include "importer/MultiTracksDownload.h"
#include "importer/MultiTracksImporter.h"

#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

using MultiTracksImporter::Stem;
using MultiTracksImporter::StemMeasure;
using MultiTracksImporter::TimedValue;
using liveset::StoredLocator;

namespace MultiTracksImporter {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of MeterEvent; in the unnamed namespace below it would not be found.
void PrintTo(const MeterEvent& e, std::ostream* os) { *os << "(" << e.time << ", " << e.code << ")"; }
}  // namespace MultiTracksImporter

namespace {

/// Writes a download whose set XML is the fixture's, edited by `edit`, with the stems
/// `junkStems` holding bytes that are not audio, so that no probe succeeds.
fixtures::Download writeEditedDownload(const fs::path& parent, const fixtures::DownloadSpec& spec,
                                       const std::function<void(std::string&)>& edit, const std::vector<std::string>& junkStems = {})
{
    // Stems and litter are dropped from a copy of the spec, so the stems folder holds just the
    // junk files. The names in playedFiles stay and still reach the set's XML.
    fixtures::DownloadSpec empty = spec;
    empty.stems.clear();
    empty.finderLitter = false;
    const auto download = fixtures::writeDownload(parent, empty);
    std::string xml = fixtures::downloadSetXml(empty);
    edit(xml);
    // This replaces the set that writeDownload has just written, so it has to come after that
    // call. Parsing first means that an edit must leave well-formed XML.
    ALSDocument::parse(xml, "MultiTrack.als").write(download.set);
    for (const std::string& name : junkStems) test::writeBytes(download.stems / name, "not audio");
    return download;
}

// Changes the first occurrence. ASSERT_NE returns from this function when the text is not found,
// so replace is not reached with npos, and an edit that no longer fits the fixture's spelling
// fails the test instead of passing unnoticed.
void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

}  // namespace

TEST(MultiTracksDownload, ReadsNameLocatorsTempoMeterAndStemsOfAGeneratedDownload)
{
    test::TempDir dir;
    const auto download = fixtures::writeDownload(dir.path());
    const auto reading = MultiTracksImporter::readDownload(download.set, "MultiTracks");

    EXPECT_EQ(reading.name, (MultiTracksDetector::ParsedName{"Fixture Song", "Ab", 72}));
    EXPECT_EQ(reading.markers, (std::vector<StoredLocator>{{0, "Intro"}, {4, "Verse"}, {8, "Chorus"}}));
    EXPECT_EQ(reading.tempoEvents, (std::vector<TimedValue>{{-63072000, 72}, {4, 96}}));
    EXPECT_EQ(reading.downloadTempo, 72);
    EXPECT_EQ(reading.timeSignature, "201");
    EXPECT_EQ(reading.meterEvents, (std::vector<MultiTracksImporter::MeterEvent>{{-63072000, "201"}, {8, "302"}}));
    EXPECT_EQ(reading.stems, (std::vector<Stem>{{"Click", "Click.wav"},
                                                {"Guide", "Guide.wav"},
                                                {"Drums", "Drums.m4a"},
                                                {"Keys", "Keys.m4a"},
                                                {"Bass", "Bass.m4a"},
                                                {"Pad", "Pad.wav"}}))
        << "the set's track order, then the stem it does not play; no Finder litter";
    // The size is asserted first because the loop below would pass on an empty map. The length
    // further down is compared exactly, which works because the reading rounds it to three
    // decimals.
    ASSERT_EQ(reading.measures.size(), 6u);
    for (const auto& [file, measure] : reading.measures) EXPECT_EQ(measure, (StemMeasure{5, 44100})) << file;
    // 4 beats at 72 bpm take 3.333 s; the other 1.667 s at 96 bpm add 2.667 beats.
    EXPECT_EQ(reading.endBeats, 6.667);
    EXPECT_EQ(reading.stemsFolder, download.stems);
}

TEST(MultiTracksDownload, KeepsStoredOrderOfTempoEventsAndTakesTheEarliestMeter)
{
    test::TempDir dir;
    fixtures::DownloadSpec spec;
    spec.tempoEvents = {{32, 140}, {-63072000, 90}, {8, 100}};
    spec.meterEvents = {{16, 302}, {-63072000, 201}, {-63072000, 404}};
    spec.locators = {{4, "Verse"}, {0, ""}, {12, "Chorus"}, {20, "Bridge"}};
    // The edits spoil one value each. Chorus loses its numeric time and is dropped, Bridge loses
    // its name and stays with an empty one, and the tempo at beat 8 becomes "nan" and is dropped.
    const auto download = writeEditedDownload(dir.path(), spec, [](std::string& xml) {
        replaceOnce(xml, "<Time Value=\"12\" />", "<Time Value=\"abc\" />");
        replaceOnce(xml, "<Name Value=\"Bridge\" />", "");
        replaceOnce(xml, "<FloatEvent Time=\"8\" Value=\"100\" />", "<FloatEvent Time=\"8\" Value=\"nan\" />");
    });
    const auto reading = MultiTracksImporter::readDownload(download.set, "MultiTracks");
    EXPECT_EQ(reading.tempoEvents, (std::vector<TimedValue>{{32, 140}, {-63072000, 90}})) << "stored order; no tempo that is not a number";
    EXPECT_EQ(reading.downloadTempo, 140) << "the first stored event, not the earliest";
    EXPECT_EQ(reading.timeSignature, "201") << "the earliest, the first stored among equals";
    EXPECT_EQ(reading.meterEvents, (std::vector<MultiTracksImporter::MeterEvent>{{-63072000, "201"}, {-63072000, "404"}, {16, "302"}}))
        << "every meter, by time, stored order among equals";
    // Locators keep their stored order, 4 before 0, unlike the meters, which are sorted by time.
    EXPECT_EQ(reading.markers, (std::vector<StoredLocator>{{4, "Verse"}, {0, ""}, {20, ""}}));
}

TEST(MultiTracksDownload, UnmeasurableStemsLeaveTheLengthToTheLocators)
{
    struct Case {
        std::vector<StoredLocator> locators;
        double endBeats;
    };
    // The latest locator counts, wherever it is stored, plus 16 beats: 64 + 16 = 80 and 100 + 16 =
    // 116. Without locators the length is 80.
    const Case cases[] = {{{{0, "A"}, {32, "B"}, {64, "C"}}, 80}, {{{100, "Outro"}, {-8, "Pickup"}}, 116}, {{}, 80}};
    for (const Case& c : cases) {
        test::TempDir dir;
        fixtures::DownloadSpec spec;
        spec.locators = c.locators;
        spec.playedFiles = {"Bass.wav"};
        const auto download = writeEditedDownload(dir.path(), spec, [](std::string&) {}, {"Bass.wav", "Keys.m4a"});
        const auto reading = MultiTracksImporter::readDownload(download.set, "MultiTracks");
        EXPECT_EQ(reading.endBeats, c.endBeats);
        // A stem that cannot be probed still gets an entry, with zero seconds and a rate of 44100.
        EXPECT_EQ(reading.measures.at("Keys.m4a"), (StemMeasure{0, 44100}));
        EXPECT_EQ(reading.stems.size(), 2u);
    }
}

// The played file is not in the folder, so it yields no stem. By code point a capital K comes
// before a small b; an order that ignores case would put bass first.
TEST(MultiTracksDownload, SortsUnplayedStemsByCodePointAndSkipsWhatIsNotAStem)
{
    test::TempDir dir;
    fixtures::DownloadSpec spec;
    spec.playedFiles = {"Missing.wav"};
    const auto download =
        writeEditedDownload(dir.path(), spec, [](std::string&) {}, {"bass.wav", "Keys.wav", "._Keys.wav", "Notes.txt", "Alto.flac"});
    const auto reading = MultiTracksImporter::readDownload(download.set, "MultiTracks");
    EXPECT_EQ(reading.stems, (std::vector<Stem>{{"Keys", "Keys.wav"}, {"bass", "bass.wav"}}));
}

TEST(MultiTracksDownload, AMissingStemsFolderIsNamedInTheError)
{
    test::TempDir dir;
    const auto download = writeEditedDownload(dir.path(), fixtures::DownloadSpec{}, [](std::string&) {});
    try {
        // The fixture's stems lie in MultiTracks, so asking for "Stems" points at a folder that
        // does not exist.
        MultiTracksImporter::readDownload(download.set, "Stems");
        ADD_FAILURE() << "no error";
    } catch (const MultiTracksImporter::ImportError& e) {
        EXPECT_EQ(e.kind(), MultiTracksImporter::ImportError::Kind::noStemsFolder);
        EXPECT_EQ(std::string(e.what()), "no MultiTracks stems folder at " + (download.folder / "Stems").string());
    }
}

TEST(MultiTracksDownload, ASetWithoutLiveSetGivesNoFactsButStems)
{
    test::TempDir dir;
    // The edit discards the fixture's XML and leaves a root without LiveSet. Bass.wav is then
    // found through the folder alone, as no track plays it.
    const auto download = writeEditedDownload(dir.path(), fixtures::DownloadSpec{}, [](std::string& xml) {
        xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"4\" />\n";
    }, {"Bass.wav"});
    const auto reading = MultiTracksImporter::readDownload(download.set, "MultiTracks");
    EXPECT_TRUE(reading.markers.empty());
    EXPECT_TRUE(reading.tempoEvents.empty());
    EXPECT_FALSE(reading.downloadTempo);
    EXPECT_FALSE(reading.timeSignature);
    EXPECT_EQ(reading.stems, (std::vector<Stem>{{"Bass", "Bass.wav"}}));
}

}  // namespace selvy
