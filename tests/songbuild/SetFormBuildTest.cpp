// Songs built on both build paths, with Drum Rack and with AbleSet Cues guide lanes: Live 12's
// set form throughout, and click and guide pads read back as the template gives them.

#include "songbuild/BuildFixtures.h"
#include "support/BeatLiterals.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "support/LiveAccepts.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Resources.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "packs/PackFixtures.h"
#include "packs/StockPacks.h"
#include "racks/CueKeys.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <map>
#include <tuple>

namespace selvy {

namespace fs = std::filesystem;
namespace X = XMLElement;

using selvy::music::operator""_beat;

namespace {

// Runs a small song through each combination of source (download or stem folder) and guide kind
// (Drum Rack or AbleSet cues), one test per FormCase. buildSong turns the case into a build job
// and returns the path of the written set. The test loads that file back from disk next to the
// bundled template, and padFacts reduces the drum pads of both to plain tuples that can be
// compared. The stock sounds must be installed before the build, because the job is handed that
// same temporary library folder.
struct FormCase {
    const char* name;
    bool download;
    bool ableSetCues;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of as a dump of the struct's bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const FormCase kCases[] = {{"DownloadDrumRack", true, false},
                            {"DownloadAbleSetCues", true, true},
                            {"StemFolderDrumRack", false, false},
                            {"StemFolderAbleSetCues", false, true}};

/// A pad as it reads back: name, note and the file name of its sample.
using PadFacts = std::tuple<std::string, int64_t, std::string>;

// Lists the pads in document order, so comparing two results also compares the order of the pads.
// The two expectations check the form of each pad on the way: its note data must sit in
// BranchInfo, with no ZoneSettings element beside it.
std::vector<PadFacts> padFacts(pugi::xml_node track)
{
    std::vector<PadFacts> pads;
    for (pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch")) {
        EXPECT_TRUE(X::firstChildNamed(pad, "BranchInfo")) << "the note where Live reads it";
        EXPECT_FALSE(X::firstChildNamed(pad, "ZoneSettings"));
        // The first SampleRef stands for the pad; front() needs at least one, so a pad without a
        // sample must not reach this line.
        const pugi::xml_node fileRef = X::firstChildNamed(X::descendantsNamed(pad, "SampleRef").front(), "FileRef");
        // An absent or empty Path falls back to RelativePath. Just the file name is kept, since
        // the same recording may lie in different folders in the built set and in the template.
        std::string path = X::valueAtPath(fileRef, "Path").value_or("");
        if (path.empty()) path = X::valueAtPath(fileRef, "RelativePath").value_or("");
        pads.emplace_back(racks::padName(pad), racks::padNote(pad).value_or(-1), fs::path(path).filename().string());
    }
    return pads;
}

// Compares the whole EffectiveName, so asking for "+GUIDE" does not return the longer "+GUIDE +OSC
// ..." track. Without a match the result is an empty node.
pugi::xml_node exactTrackNamed(pugi::xml_node root, std::string_view name)
{
    for (pugi::xml_node track : X::childElements(X::elementAtPath(root, "LiveSet/Tracks")))
        if (X::valueAtPath(track, "Name/EffectiveName") == name) return track;
    return {};
}

// Both branches describe much the same song: a 20 second tone named Keys, 120 bpm, and sections
// Intro and Verse. The download adds a click stem. Whatever the branch, ableSetCues is copied from
// the case into the job's settings.
fs::path buildSong(const FormCase& c, const test::TempDir& dir, const fs::path& userLibrary)
{
    songbuild::BuildServices services;
    services.userLibrary = userLibrary;
    if (c.download) {
        fixtures::DownloadSpec spec;
        spec.seconds = 20;
        spec.tempoEvents = {{-63072000, 120}};
        spec.meterEvents = {{-63072000, 201}};
        spec.locators = {{0, "Intro"}, {16, "Verse"}};
        spec.stems = {{"Click.wav", fixtures::FixtureStem::Sound::clicks, 0}, {"Keys.wav", fixtures::FixtureStem::Sound::tone, 330}};
        const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
        songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, dir / "Library", 120);
        job.settings.controls.ableSetCues = c.ableSetCues;
        return songbuild::buildFromMultiTracks(job, services);
    }
    const fs::path stems = dir / "Take";
    fixtures::writeAudio(stems / "Keys.wav", fixtures::tone(20, 330));
    songbuild::FolderBuild job;
    job.sourceFolder = stems;
    job.settings.templateSet = MultiTracksImporter::tracksTemplateURL();
    job.settings.libraryFolder = dir / "Library";
    job.settings.meta = {.title = "Take", .artist = "Band", .key = "C", .bpm = 120, .timeSig = "4/4"};
    // At 120 bpm the 20 seconds of audio last 40 beats, so Verse at beat 16 starts after 8
    // seconds, well inside the stem.
    job.sectionStarts = {{0_beat, "Intro"}, {16_beat, "Verse"}};
    job.tempoPoints = {{0, 120}};
    job.meterChanges = {{0, 201}};
    job.settings.controls.ableSetCues = c.ableSetCues;
    return songbuild::buildFromStemFolder(job, services);
}

class BuiltSongSetForm : public ::testing::TestWithParam<FormCase> {};

}  // namespace

TEST_P(BuiltSongSetForm, LiveTwelveReadsItAndEveryPadIsTheTemplates)
{
    test::TemporaryLibrary library;
    test::TempDir dir;
    // The stock voice and clicks, as a first start installs them: the packs the template's pads play.
    GuidePack::installStockClicks(library.library(), false);
    GuidePack::installStockGuides(library.library(), false);
    const fs::path set = buildSong(GetParam(), dir, library.library());
    test::expectLive12Opens(set);

    const ALSDocument built = ALSDocument::load(set);
    const ALSDocument tracksTemplate = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    // Vector equality: the click pads must agree in number, order, name, note and sample file.
    EXPECT_EQ(padFacts(exactTrackNamed(built.root(), "CLICK")), padFacts(exactTrackNamed(tracksTemplate.root(), "CLICK")));
    const pugi::xml_node guide = exactTrackNamed(built.root(), "+GUIDE");
    // With AbleSet cues the "+GUIDE" track must hold no drum pads, and a separate track with the
    // long OSC name must carry a plug-in device.
    if (GetParam().ableSetCues) {
        EXPECT_TRUE(X::descendantsNamed(guide, "DrumBranch").empty());
        EXPECT_FALSE(X::descendantsNamed(exactTrackNamed(built.root(), "+GUIDE +OSC [/cues/say] [single] [playing]"), "PluginDevice").empty());
    } else {
        // The refill lays the stock voice's cues out in palette order: every pad the template
        // names plays the template's recording of it (count-ins are written as counts, their
        // pads left to the blank file).
        std::map<std::string, std::string> templateSamples;
        for (const auto& [name, note, sample] : padFacts(exactTrackNamed(tracksTemplate.root(), "+GUIDE"))) templateSamples[name] = sample;
        for (const auto& [name, note, sample] : padFacts(guide)) {
            // padFacts writes -1 for a pad whose note could not be read, so this catches a missing
            // note.
            EXPECT_GE(note, 0) << name;
            if (const auto found = templateSamples.find(name); found != templateSamples.end() && !name.starts_with("COUNTIN")) {
                EXPECT_EQ(sample, found->second) << name;
            }
        }
    }
}

// GoogleTest accepts just letters, digits and underscores in these suffixes and needs them to be
// unique, which binds the name field of new cases.
INSTANTIATE_TEST_SUITE_P(BuildPaths, BuiltSongSetForm, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormCase>& param) { return std::string(param.param.name); });

}  // namespace selvy
