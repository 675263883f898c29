/*
 * Runs the program's convert command as a child process in temporary folders and checks its exit
 * code, its JSON lines on standard output, its messages on standard error and the sets left on
 * disk. A test writes its sources first, runs convert through the fixture's helper, then reads one
 * JSON object per song, whose "set" path leads to the built file for closer checks. The fixture's
 * folders persist between runs in one test, so a second run sees what the first one built. Tests
 * that need relative folders, a signal or a missing option put together their own command line,
 * because the helper adds absolute library folders to every call.
 */
#include "fixtures/ArchiveFixture.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "fixtures/SampleDownload.h"
#include "foundation/Environment.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/XMLElement.h"
#include "support/ApplyDrafts.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"
#include "songcard/SongCardFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// The JSON object of each line the command printed.
std::vector<nlohmann::json> linesOf(const std::string& out)
{
    // Each line that is not empty must be JSON by itself: parse throws on anything else, so a
    // progress message straying onto standard output ends the test. No output gives an empty
    // vector, which the tests of refused zips rely on.
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Google Test makes a new fixture object for every test, so each one starts with a fresh temporary
// folder and the paths under it.
class ConvertCommand : public ::testing::Test {
protected:
    // The library folder is left out on purpose of what follows: the dry-run test checks that it
    // still does not exist, so creating it here would break that check.
    void SetUp() override
    {
        fs::create_directories(downloads);
        fs::create_directories(userLibrary);
    }

    // The arguments go into the command line as they are, so callers quote their own paths. HOME
    // points into the temporary folder, which keeps the run off the real user's settings and lets
    // a test supply its own under .config.
    test::RunResult convert(const std::string& arguments)
    {
        return test::kestrova("convert " + arguments + " --library " + test::q(library) + " --user-library " + test::q(userLibrary),
                              "HOME=" + test::q(dir.path()) + " ");
    }

    // The folder name carries what tells one song from another: "Night Song - Test Band - F#m - 72
    // BPM" comes back as the title Night Song, the key Gbmin and the tempo 72. Meter events,
    // locators and length are the same for every song written here, so two calls with one name
    // give copies of one song.
    fixtures::Download writeSong(const fs::path& parent, const std::string& name)
    {
        fixtures::DownloadSpec spec;
        spec.folderName = name;
        spec.meterEvents = {{-63072000, 302}};
        spec.locators = {{0, "Count Off"}, {4, "Verse"}};
        spec.seconds = 2;
        return fixtures::writeDownload(parent, spec);
    }

    // Must stay the first member: members are initialised in the order they are declared, and the
    // paths below are built from this one.
    test::TempDir dir;
    fs::path downloads = dir / "Downloads";
    fs::path library = dir / "Library";
    fs::path userLibrary = dir / "User Library";
};

}  // namespace

// Four sources go in: an unpacked download, a good zip, a zip with entries that lead outside its
// folder, and a folder of stems. The first run must build three songs and still exit with 0; the
// second must recognise all three and build none.
TEST_F(ConvertCommand, ConvertsDownloadsZipsAndStemsThenFindsThemConverted)
{
    const auto night = writeSong(downloads, "Night Song - Test Band - F#m - 72 BPM");
    // Written outside the downloads folder, so that convert can find this song through its zip
    // alone and not as an unpacked folder too.
    const auto zipped = writeSong(dir / "staging", "Zipped Song - Test Band - C - 100 BPM");
    fixtures::zipFolder(downloads / "Zipped Song.zip", zipped.folder);
    // The link points three folders up, and the last entry would land at Downloads/../escape.txt,
    // which is escape.txt in the test's own folder. That is the path checked after the run.
    test::writeRawZip(downloads / "Evil.zip", {{"Evil/MultiTrack.als", "x"},
                                               {"Evil/out", "../../..", test::ZipEntry::Kind::symlink},
                                               {"../escape.txt", "x"}});
    // Plain audio files with no set beside them; the name of their folder becomes the song's
    // title.
    const fs::path stems = dir / "Stems";
    test::writeTone(stems / "Solo Stems" / "Bass.wav", 44100);
    test::writeTone(stems / "Solo Stems" / "Keys.wav", 44100);

    const auto first = convert(test::q(downloads) + " " + test::q(stems) + " --unzip --artist 'Test Band'");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<nlohmann::json> songs = linesOf(first.out);
    // The bad zip adds no line of its own; it is reported on standard error. The checks by index
    // below depend on the order of output: the unpacked download, the unzipped one, then the stems
    // from the second folder.
    ASSERT_EQ(songs.size(), 3u) << first.out;
    EXPECT_EQ(songs[0]["title"], "Night Song");
    EXPECT_EQ(songs[0]["key"], "Gbmin");
    EXPECT_EQ(songs[0]["meter"], "6:8");
    EXPECT_EQ(songs[0]["tempo"], 72);
    EXPECT_EQ(songs[1]["title"], "Zipped Song");
    EXPECT_EQ(songs[2]["title"], "Solo Stems");
    for (const nlohmann::json& song : songs) {
        EXPECT_EQ(song["status"], "done") << song.dump();
        EXPECT_TRUE(song["detail"].get<std::string>().starts_with("\u2713 ")) << song.dump();
        const fs::path set = song["set"].get<std::string>();
        // A set lies two levels down, as library / song folder / set file.
        EXPECT_EQ(set.parent_path().parent_path(), library);
        const auto check = test::kestrova("set check " + test::q(set) + " --live 12");
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(nlohmann::json::parse(check.out)["fatal"], 0);
        // Reads the card back through the library's own reader instead of trusting the printed
        // line. The signature must be there because a card without one marks a download converted
        // whatever its audio, as a later test shows.
        Environment environment;
        environment.userLibrary = userLibrary;
        const auto card = songcard::readSongCard(set, environment);
        ASSERT_TRUE(card.has_value()) << set;
        EXPECT_FALSE(card->sourceSig.empty());
    }
    // The key is spelled as converted, Gbmin, not as the F#m of the download's name.
    EXPECT_EQ(fs::path(songs[0]["set"].get<std::string>()).parent_path().filename(), "Night Song - Test Band | Gbmin | 72 BPM | 6:8");
    // The messages add up in steps: 1 song is found unpacked, 2 zips are opened, 1 of them gives
    // no song, and the stems folder adds one, so 1 + 1 + 1 = 3 are converted.
    EXPECT_NE(first.err.find("Found 1 song in \u201cDownloads\u201d: set the artist for each, then Convert."), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("Unzipping 2 downloads\u2026"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("1 zip didn't unzip into a song and was left alone."), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("\u2705 Converted 3 songs."), std::string::npos) << first.err;
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(fs::exists(downloads / "Evil"));
    // Unzipping leaves the archive in place, so the second run meets it again.
    EXPECT_TRUE(fs::exists(downloads / "Zipped Song.zip"));

    // The artist is left out this time: songs already built are recognised without it.
    const auto second = convert(test::q(downloads) + " " + test::q(stems) + " --unzip");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::vector<nlohmann::json> again = linesOf(second.out);
    // Still three: the good zip lies in the folder as before, yet its song is listed once. Having
    // nothing to build is a success, not an error.
    ASSERT_EQ(again.size(), 3u) << second.out;
    for (const nlohmann::json& song : again) EXPECT_EQ(song["detail"], "Already converted") << song.dump();
    EXPECT_NE(second.err.find("All songs are already built: click a song\u2019s green check to rebuild it."), std::string::npos)
        << second.err;
}

// The sample as `scripts/run` converts it: the stock voice installed, the downloads' guides
// spoken with it, and the app's default cue detection, which also listens to speech. A
// guide lane carries the count-in, the section announcements and what its guide says, never a
// cue the guide does not say (a "PRE-CHORUS" where it says "CHORUS").
TEST_F(ConvertCommand, TheSamplesGuideLanesCarryOnlyCuesTheirGuidesSay)
{
    // The install has to come first, since the sample downloads are then written with the voice
    // folder it creates. The assertions stop the test here if that folder is missing.
    const auto install = test::kestrova("packs install --user-library " + test::q(userLibrary));
    ASSERT_EQ(install.exitCode, 0) << install.err;
    const fs::path voice = userLibrary / "SelvyCore/Guide Samples/Stock/English/MAIN";
    ASSERT_TRUE(fs::is_directory(voice));
    const fixtures::SampleFolders sample = fixtures::writeSampleDownloads(dir / "sample", fixtures::sampleSongSpec(20, voice));

    const auto run = convert(test::q(sample.downloads) + " " + test::q(sample.stems) + " --unzip --artist 'Harbor Choir'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // What each guide says, by song title. Songs not listed here are passed over in the loop
    // below.
    const std::map<std::string, std::set<std::string>> said = {
        {"Morning Light", {"INTRO", "VERSE 1", "CHORUS", "BRIDGE"}}, {"Evening Song", {"VERSE", "CHORUS", "OUTRO"}}};
    // Counts the songs really checked. Because unlisted titles are skipped, a changed title would
    // otherwise let the test pass without looking at a single lane.
    size_t lanes = 0;
    for (const nlohmann::json& song : linesOf(run.out)) {
        const auto spoken = said.find(song["title"].get<std::string>());
        if (spoken == said.end()) continue;
        ++lanes;
        const ALSDocument document = ALSDocument::load(song["set"].get<std::string>());
        const std::vector<liveset::TimedName> clips = liveset::clipsOnTrack(document.root(), "+GUIDE");
        EXPECT_FALSE(clips.empty()) << spoken->first;
        for (const liveset::TimedName& clip : clips) {
            // Count-in words are accepted in either song. Any other clip must be in that song's
            // own list, so a "BRIDGE" is right in Morning Light and wrong in Evening Song.
            const bool count = std::set<std::string>{"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"}.count(clip.name) > 0;
            EXPECT_TRUE(count || spoken->second.count(clip.name)) << spoken->first << ": " << clip.name << " at beat " << clip.beat.beats();
        }
    }
    EXPECT_EQ(lanes, 2u) << run.out;
}

// Cards of earlier versions record no signature of the audio they were built from: such a card
// beside the set, or in the download up to two folders down, marks the download converted
// whatever its stems. A card recording other audio does not.
TEST_F(ConvertCommand, ADownloadWhoseCardRecordsNoSignatureIsAlreadyConverted)
{
    // The card takes the set's own file name with another ending, which places it directly beside
    // the set.
    const auto beside = writeSong(downloads, "Night Song - Test Band - F#m - 72 BPM");
    test::writeBytes(fs::path(beside.set).replace_extension(".selvycore.json"), R"({"version":12,"sourceSig":""})");
    // Two folders down, the deepest place the rule covers, and with the other card ending, so both
    // endings are shown to count.
    const auto below = writeSong(downloads, "Day Song - Test Band - C - 90 BPM");
    test::writeBytes(below.folder / "Old" / "Older" / "Day Song.kestrova.json", R"({"version":9,"sourceSig":""})");
    // The counterexample: this card is also found inside the download, but its signature is not
    // that of the song's audio, so the song must stay ready to convert.
    const auto other = writeSong(downloads, "Late Song - Test Band - D - 80 BPM");
    test::writeBytes(other.folder / "Old" / "Late Song.selvycore.json", R"({"version":12,"sourceSig":"123abc"})");

    // A dry run is enough, as the status already tells the two outcomes apart: "done" for a
    // converted song, "ready" for one that would be built.
    const auto dry = convert(test::q(downloads) + " --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    std::map<std::string, nlohmann::json> songs;
    // Keyed by title, so the checks do not depend on the order of output. Two songs with one title
    // would fall together here, which the size check would show.
    for (const nlohmann::json& song : linesOf(dry.out)) songs[song["title"].get<std::string>()] = song;
    ASSERT_EQ(songs.size(), 3u) << dry.out;
    for (const char* title : {"Night Song", "Day Song"}) {
        EXPECT_EQ(songs[title]["status"], "done") << songs[title].dump();
        EXPECT_EQ(songs[title]["detail"], "Already converted") << songs[title].dump();
    }
    EXPECT_EQ(songs["Late Song"]["status"], "ready") << songs["Late Song"].dump();
}

// Covers both halves of a run with one bad source: the dry run does not notice the damage, and the
// real run reports it and carries on.
TEST_F(ConvertCommand, ADamagedDownloadFailsAndTheRunStillBuildsTheRest)
{
    writeSong(downloads, "Night Song - Test Band - F#m - 72 BPM");
    const auto broken = writeSong(downloads, "Broken Song - Test Band - C - 90 BPM");
    // Overwrites the set file in place, so the download keeps its folder, name and audio and is
    // still found as a song.
    test::writeBytes(broken.set, "not a set");

    const auto dry = convert(test::q(downloads) + " --dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // Both songs are ready here, the damaged one included; the broken set comes to light when it
    // is really converted.
    for (const nlohmann::json& song : linesOf(dry.out)) EXPECT_EQ(song["status"], "ready") << song.dump();
    EXPECT_FALSE(fs::exists(library)) << "a dry run builds nothing";

    // One failed song makes the exit code 1 even though the other was built.
    const auto result = convert(test::q(downloads));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::vector<nlohmann::json> songs = linesOf(result.out);
    ASSERT_EQ(songs.size(), 2u) << result.out;
    // The broken song comes first although it was written second. That matters: the good song is
    // handled after the failure, so its "done" shows that the run went on.
    EXPECT_EQ(songs[0]["title"], "Broken Song");
    EXPECT_EQ(songs[0]["status"], "failed");
    EXPECT_TRUE(songs[0]["detail"].get<std::string>().starts_with("\u26a0\ufe0f ")) << songs[0].dump();
    EXPECT_EQ(songs[1]["status"], "done");
    EXPECT_NE(result.err.find("Finished: 1 done, 1 failed."), std::string::npos) << result.err;
}

// A song's title and artist are read back from its folder's name, where a hyphen with a blank
// beside it ends the title. A folder of stems whose name gives such a title fails naming what
// the library would read and the dash to write instead, nothing of it built; the one named with
// the dash is built and reads back with the title and artist it was given.
TEST_F(ConvertCommand, ASongWhoseTitleItsFolderNameWouldSplitFailsAndItsDashedTwinReadsBackAsGiven)
{
    // The two names differ in the dash alone: a hyphen with a blank before it, and an en dash.
    // Given the artist, the first would make a folder called "Hymn -Reprise - Harbor Choir".
    fixtures::writeAudio(downloads / "Hymn -Reprise" / "Bass.wav", fixtures::tone(3, 55));
    fixtures::writeAudio(downloads / "Hymn \u2013 Reprise" / "Bass.wav", fixtures::tone(3, 55));
    const auto result = convert(test::q(downloads) + " --artist 'Harbor Choir'");
    EXPECT_EQ(result.exitCode, 1) << result.err << result.out;
    std::map<std::string, nlohmann::json> songs;
    for (const nlohmann::json& song : linesOf(result.out)) songs[song["title"].get<std::string>()] = song;
    ASSERT_EQ(songs.size(), 2u) << result.out;
    EXPECT_EQ(songs["Hymn -Reprise"]["status"], "failed") << songs["Hymn -Reprise"].dump();
    // Reading that folder name back, the first hyphen with a blank beside it ends the title. That
    // leaves "Hymn" as the title and all the rest, "Reprise - Harbor Choir", as the artist.
    EXPECT_NE(songs["Hymn -Reprise"]["detail"].get<std::string>().find(
                  "would read back from the song folder's name as \"Hymn\" by \"Reprise - Harbor Choir\""),
              std::string::npos)
        << songs["Hymn -Reprise"].dump();
    EXPECT_EQ(songs["Hymn \u2013 Reprise"]["status"], "done") << songs["Hymn \u2013 Reprise"].dump();

    // A separate scan reads the library from disk, so title and artist come from what was built
    // and not from the convert run's own memory.
    const auto scan = test::kestrova("library scan " + test::q(library) + " --user-library " + test::q(userLibrary),
                                     "HOME=" + test::q(dir.path()) + " ");
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    const nlohmann::json listed = nlohmann::json::parse(scan.out);
    ASSERT_EQ(listed.size(), 1u) << "nothing of the refused song is built: " << scan.out;
    EXPECT_EQ(listed[0]["title"], "Hymn \u2013 Reprise");
    EXPECT_EQ(listed[0]["artist"], "Harbor Choir");
}

// A folder of stems whose name gives a title too long for the names of the song's files fails
// saying by how much to shorten the title, nothing of it made; the song beside it is built.
TEST_F(ConvertCommand, ASongWhoseTitleIsTooLongForItsFileNamesFailsSayingByHowMuch)
{
    // 240 characters still fit in one folder name under the usual limit of 255 bytes, so the
    // source can be made; the song's files need names longer than the title.
    const std::string tooLong(240, 'H');
    fixtures::writeAudio(downloads / tooLong / "Bass.wav", fixtures::tone(3, 55));
    fixtures::writeAudio(downloads / "Hymn" / "Bass.wav", fixtures::tone(3, 55));
    const auto result = convert(test::q(downloads));
    EXPECT_EQ(result.exitCode, 1) << result.err << result.out;
    std::map<std::string, nlohmann::json> songs;
    for (const nlohmann::json& song : linesOf(result.out)) songs[song["title"].get<std::string>()] = song;
    ASSERT_EQ(songs.size(), 2u) << result.out;
    EXPECT_EQ(songs[tooLong]["status"], "failed") << songs[tooLong].dump();
    // The wording is checked up to the number; how many characters to drop is left open.
    const std::string detail = songs[tooLong]["detail"].get<std::string>();
    EXPECT_NE(detail.find("is too long for the names of the song's files"), std::string::npos) << detail;
    EXPECT_NE(detail.find("Shorten the title by "), std::string::npos) << detail;
    EXPECT_EQ(songs["Hymn"]["status"], "done") << songs["Hymn"].dump();
    // Counts folders alone, so loose files in the library do not matter. The one folder belongs to
    // "Hymn".
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(library)) folders += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, 1u) << "nothing of the refused song is made";
}

// Uses no fixture, because its helper adds --library to every call and the first two command lines
// must lack it. The others name a missing source folder, give two switches that contradict each
// other, and use an unknown option. Each must end with 2, not with the 1 of a failed song.
TEST(ConvertCommandUsage, WrongCommandLinesAreUsageErrors)
{
    test::TempDir dir;
    // The first entry is spelled out as std::string because the list's type is deduced from its
    // entries: a bare literal among strings would not compile.
    for (const std::string& arguments : {std::string("convert"), "convert " + test::q(dir.path()),
                                        "convert " + test::q(dir / "missing") + " --library " + test::q(dir / "L"),
                                        "convert " + test::q(dir.path()) + " --library " + test::q(dir / "L") + " --unzip --no-unzip",
                                        "convert " + test::q(dir.path()) + " --library " + test::q(dir / "L") + " --bogus"}) {
        const auto result = test::kestrova(arguments, "HOME=" + test::q(dir.path()) + " ");
        EXPECT_EQ(result.exitCode, 2) << arguments << "\n" << result.err;
    }
}

}  // namespace selvy

namespace selvy {

namespace {

/// Reads a whole file; empty when it cannot be read.
std::string fileText(const fs::path& file)
{
    // Giving an empty string instead of an error matters to the Ctrl-C test, which polls the
    // program's error file and may ask before the shell has created it. Binary mode keeps the
    // bytes of a zip unchanged.
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// The parts of a run that must hold whatever moment a stop came at: each song is built (done,
/// with its set) or as it was (ready, no folder in the library).
void expectBuiltOrUntouched(const std::vector<nlohmann::json>& songs, const fs::path& library)
{
    // Counts the songs reported as done, to be compared with the folders found on disk, so that a
    // folder without a report and a report without a folder both show up.
    size_t built = 0;
    for (const nlohmann::json& song : songs) {
        if (song["status"] == "done") {
            ++built;
            EXPECT_TRUE(fs::exists(song["set"].get<std::string>())) << song.dump();
        } else {
            EXPECT_EQ(song["status"], "ready") << song.dump();
            EXPECT_TRUE(song["detail"].get<std::string>().starts_with("Not converted")) << song.dump();
            EXPECT_FALSE(song.contains("set")) << song.dump();
        }
    }
    size_t folders = 0;
    // The library may not exist if the stop came before anything was built. With an error code the
    // iterator then starts at its end instead of throwing, and 0 folders match 0 songs.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(library, error))
        if (entry.is_directory()) {
            // Looks through the whole song folder for names containing ".tmp": a finished song
            // must leave no half-written file behind.
            ++folders;
            for (const auto& inside : fs::recursive_directory_iterator(entry.path()))
                EXPECT_EQ(inside.path().filename().string().find(".tmp"), std::string::npos) << inside.path();
        }
    EXPECT_EQ(folders, built) << "a folder in the library for each song built, none for the others";
}

}  // namespace

// Duplicates are no failure: the run exits with 0 and prints a line for all six, 1 done and 5
// pointing to another.
TEST_F(ConvertCommand, OneDownloadFoundSixTimesIsConvertedOnceAndTheRestAreDuplicates)
{
    // Each copy gets a parent folder of its own, since all six share one folder name and could not
    // lie side by side.
    for (int copy = 1; copy <= 6; ++copy) writeSong(downloads / ("Copy " + std::to_string(copy)), "Night Song - Test Band - F#m - 72 BPM");
    const auto result = convert(test::q(downloads) + " --artist 'Test Band'");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<nlohmann::json> songs = linesOf(result.out);
    ASSERT_EQ(songs.size(), 6u) << result.out;
    // Counted rather than looked up by index, so the test does not fix which of the copies is the
    // one converted.
    EXPECT_EQ(std::count_if(songs.begin(), songs.end(), [](const nlohmann::json& song) { return song["status"] == "done"; }), 1);
    EXPECT_EQ(std::count_if(songs.begin(), songs.end(),
                            [](const nlohmann::json& song) { return song["detail"].get<std::string>().starts_with("Duplicate of "); }),
              5);
    EXPECT_NE(result.err.find("\u2705 Converted 1 song. 5 duplicates were left out."), std::string::npos) << result.err;
}

TEST_F(ConvertCommand, ZipsThatGiveNoSongFailTheRunAndSayWhichArchiveAndEntry)
{
    // Refused: left zipped.
    const auto zipped = writeSong(dir / "staging", "Zipped Song - Test Band - C - 100 BPM");
    fixtures::zipFolder(downloads / "Zipped Song.zip", zipped.folder);
    // Without --unzip the archive is not opened. It is the sole source here, so the run has no
    // song to print and must not end as a success.
    const auto refused = convert(test::q(downloads));
    EXPECT_NE(refused.exitCode, 0) << refused.err;
    EXPECT_TRUE(linesOf(refused.out).empty()) << refused.out;

    // Cut in half: named in the report.
    const fs::path cutDownloads = dir / "Cut";
    fs::create_directories(cutDownloads);
    // A zip keeps its list of entries at the end of the file, so the first half has entry data but
    // no list to find it by.
    const std::string whole = fileText(downloads / "Zipped Song.zip");
    test::writeBytes(cutDownloads / "Half Song.zip", whole.substr(0, whole.size() / 2));
    const auto cut = convert(test::q(cutDownloads) + " --unzip");
    EXPECT_NE(cut.exitCode, 0) << cut.err;
    EXPECT_NE(cut.err.find("\"Half Song.zip\""), std::string::npos) << cut.err;
    // The check is on the folder the archive would have been unpacked into, named after the zip.
    EXPECT_FALSE(fs::exists(cutDownloads / "Half Song")) << "nothing half-unpacked is left";

    // An entry name that would drive the terminal is printed escaped.
    const fs::path evilDownloads = dir / "Evil";
    fs::create_directories(evilDownloads);
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // and the "e" of "escape" is one. The name holds an escape sequence and a bell character, both
    // of which must not be printed raw.
    test::writeRawZip(evilDownloads / "Evil.zip", {{"Evil/MultiTrack.als", "x"}, {"../\x1b[2J\x07" "escape.txt", "x"}});
    const auto evil = convert(test::q(evilDownloads) + " --unzip");
    EXPECT_NE(evil.exitCode, 0) << evil.err;
    // Checks both ways: the raw bytes must be absent, and the same bytes must appear written out,
    // backslash and all, so that the user can still tell which entry was meant.
    EXPECT_EQ(evil.err.find('\x1b'), std::string::npos) << "no raw escape reaches the terminal";
    EXPECT_EQ(evil.err.find('\x07'), std::string::npos);
    EXPECT_NE(evil.err.find("\\x1b[2J\\x07escape.txt"), std::string::npos) << evil.err;
}

// Starts the program itself rather than through the helper, because the test needs its process id
// to interrupt it in mid-run. Both output streams go to files, which can be read while it works.
TEST_F(ConvertCommand, CtrlCStopsAfterTheSongInHandAndExitsWith130)
{
    for (const char* name : {"Alpha Song - Test Band - C - 100 BPM", "Beta Song - Test Band - D - 110 BPM", "Gamma Song - Test Band - E - 120 BPM"})
        writeSong(downloads, name);
    const fs::path out = dir / "out.txt";
    const fs::path err = dir / "err.txt";
    // exec makes the program take the shell's place under the same process id. Without it the
    // signal sent to the child would reach the shell instead of the program.
    const std::string command = "export HOME=" + test::q(dir.path()) + "; exec " + test::q(KESTROVA_CLI) + " convert " + test::q(downloads) +
                                " --artist 'Test Band' --library " + test::q(library) + " --user-library " + test::q(userLibrary) +
                                " >" + test::q(out) + " 2>" + test::q(err);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // execl returns only if it fails. The child must then leave through _exit: returning would let
    // a second copy of the test run on, and exit would run the parent's clean-up handlers in the
    // child.
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Interrupt once the first song reports a step: it is in hand, the others not started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Set once the error file shows a line for song 1. The wait is bounded by the 60-second
    // deadline, so a program that never gets that far fails the test instead of hanging it.
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        started = fileText(err).find("[1] ") != std::string::npos;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An expectation and not an assertion: the test has to go on to signal and collect the child,
    // which would otherwise be left running.
    EXPECT_TRUE(started) << fileText(err);
    ::kill(child, SIGINT);
    // The status can be read for an exit code only if the program ended by itself, which is why
    // WIFEXITED is asserted first. 130 is the usual code for an interrupt: 128 plus 2, the number
    // of SIGINT.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the program ends by itself, not by the signal";
    EXPECT_EQ(WEXITSTATUS(status), 130) << fileText(err);

    const std::vector<nlohmann::json> songs = linesOf(fileText(out));
    // All three songs are reported even after a stop, those never started included.
    ASSERT_EQ(songs.size(), 3u) << fileText(out);
    expectBuiltOrUntouched(songs, library);
    // The last song alone is held to one outcome. The signal may arrive just as the first song
    // finishes, so the earlier ones are checked by the looser rule of built or untouched.
    EXPECT_EQ(songs[2]["status"], "ready") << "the last song never starts";
    EXPECT_NE(fileText(err).find("Stopped: "), std::string::npos) << fileText(err);
}

namespace {

/// The `Path` of every sample reference of the set that names a file.
std::vector<std::string> samplePathsOf(const fs::path& set)
{
    // Reads the saved set itself, so the paths are those a later reader of the file will find.
    // References with a missing or empty Path are left out.
    const ALSDocument doc = ALSDocument::load(set);
    std::vector<std::string> paths;
    for (const pugi::xml_node fileRef : XMLElement::descendantsNamed(doc.root(), "FileRef"))
        if (const auto path = XMLElement::valueAtPath(fileRef, "Path"); path && !path->empty()) paths.push_back(*path);
    return paths;
}

}  // namespace

// Given relative folders ("--user-library 's/User Library'", as the README spells it), convert
// wrote every click and guide sample under a relative `Path`: the set found its samples only from
// the working folder it was made in, and a relative pack folder stored for the User Library led
// later runs to do the same. Every sample is named absolutely; none is missing from elsewhere.
TEST_F(ConvertCommand, RelativeFoldersGiveASetThatFindsEverySampleFromAnyWorkingFolder)
{
    // Two folders, so that a relative path can show itself: it would lead to the samples from the
    // first and nowhere from the second.
    const fs::path work = dir / "work";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    writeSong(work / "Downloads", "Night Song - Test Band - F#m - 72 BPM");
    // Changes into the folder before starting the program, so relative arguments count from there.
    // HOME stays absolute; the relative folders are the ones given as options.
    const std::string fromWork = "cd " + test::q(work) + " && HOME=" + test::q(dir.path()) + " " + test::q(KESTROVA_CLI);
    const auto install = test::run(fromWork + " packs install --user-library 's/User Library'");
    ASSERT_EQ(install.exitCode, 0) << install.err;
    const auto result = test::run(fromWork + " convert Downloads --library Library --user-library 's/User Library'");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<nlohmann::json> songs = linesOf(result.out);
    ASSERT_EQ(songs.size(), 1u) << result.out;
    const fs::path set = songs[0]["set"].get<std::string>();
    EXPECT_EQ(set.parent_path().parent_path(), work / "Library");
    const std::vector<std::string> paths = samplePathsOf(set);
    // Without this the loop below would pass over an empty list and prove nothing.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    const fs::path workLibrary = work / "s/User Library";
    // The stored pack folder has to be absolute too, since later runs read it and may start in
    // another folder.
    const auto stored = nlohmann::json::parse(test::readBytes(workLibrary / "SelvyCore/sound-library.json"));
    EXPECT_EQ(stored.value("packPath", ""), (workLibrary / "SelvyCore/Guide Samples").string());

    // Asks for the card from the other folder, with absolute arguments, so a sample stored under a
    // relative path would be counted as missing.
    const std::string fromElsewhere = "cd " + test::q(elsewhere) + " && HOME=" + test::q(dir.path()) + " " + test::q(KESTROVA_CLI);
    const auto card = test::run(fromElsewhere + " card " + test::q(set) + " --user-library " + test::q(workLibrary));
    ASSERT_EQ(card.exitCode, 0) << card.err;
    EXPECT_EQ(nlohmann::json::parse(card.out).at("missingMedia"), 0) << card.out;

    // A pack folder an earlier run stored relative, from the folder that run worked in.
    test::writeBytes(workLibrary / "SelvyCore/sound-library.json",
                     nlohmann::json{{"packPath", "s/User Library/SelvyCore/Guide Samples"}}.dump());
    writeSong(work / "More", "Day Song - Test Band - C - 100 BPM");
    // The library folders are absolute this time and the run starts where the stored relative pack
    // folder can still be found. A relative Path in the new set could therefore come from that
    // stored value, not from the options.
    const auto later =
        test::run(fromWork + " convert More --library " + test::q(work / "Library") + " --user-library " + test::q(workLibrary));
    ASSERT_EQ(later.exitCode, 0) << later.err;
    // at(0) throws if the run printed no song, where plain indexing would read past the end.
    const fs::path laterSet = linesOf(later.out).at(0)["set"].get<std::string>();
    for (const std::string& path : samplePathsOf(laterSet)) EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    const auto laterCard = test::run(fromElsewhere + " card " + test::q(laterSet) + " --user-library " + test::q(workLibrary));
    ASSERT_EQ(laterCard.exitCode, 0) << laterCard.err;
    EXPECT_EQ(nlohmann::json::parse(laterCard.out).at("missingMedia"), 0) << laterCard.out;
}

// The Song Editor's edits of a folder of stems, left in its draft, built by the run: a return
// added on the Tracks tab with Keys sent to it, lyrics under the first section (at beat 0) and
// tags typed on the Song tab with "Tags in the title locator" on.
TEST_F(ConvertCommand, AFolderOfStemsIsBuiltWithEveryReturnLyricsFromBeatZeroAndTheSongsTagsOnItsCard)
{
    // The folder holds stems and no set. What the song is to be comes from the draft written into
    // it below, title and artist included, which is why convert is given no artist.
    const fs::path folder = dir / "Stems" / "Harbor";
    for (const char* stem : {"Bass", "Keys", "Pads"}) test::writeTone(folder / (std::string(stem) + ".wav"), 44100 * 8);
    // Lyric lanes on, as the Control Tracks section stores them.
    test::writeBytes(dir / ".config" / "Kestrova12" / "defaults.json",
                     nlohmann::json{{"ks12.tracks", {true, true, true, true, true, false, true, false, true, true}}}.dump());
    // Two sections, Intro at beat 0 and Verse at beat 8. The lyrics below refer to them by name in
    // braces.
    nlohmann::json draft = test::editDraft(folder / "Harbor.als", {{0, "Intro", "", ""}, {8, "Verse", "", ""}});
    // update replaces or adds these keys and keeps the rest of the draft. In this JSON library a
    // list of pairs becomes an object and a list of plain strings an array; an empty list is
    // spelled array() because empty braces would give null. Keys is tied to its return by name, so
    // "MONITORS" must be spelled alike in both places.
    draft.update({{"sourceFolder", test::fileURL(folder, true)},
                  {"alsURL", test::fileURL(folder, true)},
                  {"isManual", true},
                  {"meta", {{"title", "Harbor"}, {"artist", "North Choir"}, {"key", ""}, {"bpm", 100.0}, {"timeSig", "4:4"}}},
                  {"stems", {"Bass", "Keys", "Pads"}},
                  {"returns", {{{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F21"}, {"name", "TRACKS +G:TRACKS"}, {"outputCode", 1005}},
                               {{"id", "9D1E0C55-3A0B-4F3E-8D29-1B6A3C5E7F22"}, {"name", "MONITORS"}, {"outputCode", 1007}}}},
                  {"trackReturns", {{"Keys", "MONITORS"}}},
                  {"textTracks", {{{"id", "6F1F1C1A-0000-4000-8000-000000000021"}, {"name", "Lyrics +LYRICS"},
                                   {"body", "{Intro}\nWelcome home\n{Verse}\nHello there"}, {"strip", false},
                                   {"lineBeats", nlohmann::json::array()}, {"stops", nlohmann::json::array()}}}},
                  {"tags", {"Opener", "Fast"}},
                  {"tagsInTitle", true}});
    // The draft has to lie in the stems folder under this name, and before convert runs, for the
    // run to build from it.
    test::writeBytes(folder / ".kestrova-draft.json", draft.dump());

    const auto result = convert(test::q(dir / "Stems"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<nlohmann::json> songs = linesOf(result.out);
    ASSERT_EQ(songs.size(), 1u) << result.out;
    ASSERT_TRUE(songs[0].contains("set")) << result.out << result.err;
    const fs::path set = songs[0]["set"].get<std::string>();
    test::expectLiveAccepts(set);

    const ALSDocument document = ALSDocument::load(set);
    std::vector<std::string> returns;
    for (pugi::xml_node track : XMLElement::descendantsNamed(document.root(), "ReturnTrack"))
        returns.push_back(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""));
    // Compares names and order: the sends checked next follow the same order.
    EXPECT_EQ(returns, (std::vector<std::string>{"TRACKS +G:TRACKS", "MONITORS"}));
    // Takes the sends of the Keys track alone, one for each return: the first close to zero, the
    // second at 1, which is MONITORS. They are compared as text, so the digits must match as
    // stored; "?" would mark a send without a value.
    std::vector<std::string> keysSends;
    for (pugi::xml_node track : XMLElement::descendantsNamed(document.root(), "AudioTrack"))
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") == "Keys")
            for (pugi::xml_node holder : XMLElement::descendantsNamed(track, "TrackSendHolder"))
                keysSends.push_back(XMLElement::valueAtPath(holder, "Send/Manual").value_or("?"));
    EXPECT_EQ(keysSends, (std::vector<std::string>{"0.0003162277571", "1"})) << "Keys plays through MONITORS";
    // The names in braces make no clips of their own; each places the line beneath it at its
    // section's beat. So "Welcome home" starts at 0 and "Hello there" at 8.
    EXPECT_EQ(liveset::clipsOnTrack(document.root(), "Lyrics +LYRICS"),
              (std::vector<liveset::TimedName>{{music::BeatPosition::fromBeats(0), "Welcome home"},
                                               {music::BeatPosition::fromBeats(8), "Hello there"}}));
    std::vector<std::string> locators;
    for (pugi::xml_node locator : XMLElement::descendantsNamed(document.root(), "Locator"))
        locators.push_back(XMLElement::valueAtPath(locator, "Name").value_or(""));
    // Stops the test before front() is called, which is undefined on an empty vector.
    ASSERT_FALSE(locators.empty());
    // The title locator shows the #tags typed into the title; the Song tab's tags go on the card.
    EXPECT_EQ(locators.front(), "Harbor {North Choir}");

    // The card reads back both returns, with Keys on the second, and every line of the lane.
    const auto shown = test::kestrova("library show " + test::q(set) + " --user-library " + test::q(userLibrary), "HOME=" + test::q(dir.path()) + " ");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json card = nlohmann::json::parse(shown.out);
    ASSERT_EQ(card["returns"].size(), 2u) << card["returns"].dump();
    EXPECT_EQ(card["returns"][1]["name"], "MONITORS");
    // The card lists stems under each return, the reverse of the draft, which names a return for
    // each stem.
    EXPECT_EQ(card["returns"][1]["stems"], nlohmann::json({"Keys"}));
    ASSERT_EQ(card["lyricLanes"].size(), 1u);
    EXPECT_EQ(card["lyricLanes"][0]["lines"], nlohmann::json({"Welcome home", "Hello there"}));
    // The Song Library opens the song with the tags its card keeps.
    const auto opened = test::kestrova("library job " + test::q(set) + " --user-library " + test::q(userLibrary), "HOME=" + test::q(dir.path()) + " ");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    // The tags are missing from the title locator, so this is where they must turn up, in the
    // order they were typed.
    EXPECT_EQ(nlohmann::json::parse(opened.out)["tags"], nlohmann::json({"Opener", "Fast"}));
}

TEST_F(ConvertCommand, ASongWhoseDraftHoldsASectionWithoutANameFailsNamingItAndNothingIsBuilt)
{
    const fs::path folder = dir / "Stems" / "Harbor";
    for (const char* stem : {"Bass", "Keys"}) test::writeTone(folder / (std::string(stem) + ".wav"), 44100 * 8);
    // The second section's name is a single blank, which counts as no name. Its other text is
    // filled in and holds characters outside ASCII, so the section is not empty altogether.
    nlohmann::json draft = test::editDraft(folder / "Harbor.als", {{0, "Intro", "", ""}, {8, " ", "\u00fc \u00f1 \U0001F3B9", ""}});
    draft.update({{"sourceFolder", test::fileURL(folder, true)},
                  {"alsURL", test::fileURL(folder, true)},
                  {"isManual", true},
                  {"meta", {{"title", "Harbor"}, {"artist", "North Choir"}, {"key", ""}, {"bpm", 100.0}, {"timeSig", "4:4"}}},
                  {"stems", {"Bass", "Keys"}}});
    test::writeBytes(folder / ".kestrova-draft.json", draft.dump());

    const auto result = convert(test::q(dir / "Stems"));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::vector<nlohmann::json> songs = linesOf(result.out);
    ASSERT_EQ(songs.size(), 1u) << result.out;
    EXPECT_EQ(songs[0]["status"], "failed") << songs[0].dump();
    // Sections are counted from one in the message: the second entry of the draft, at beat 8, is
    // "section 2 (at beat 8)".
    EXPECT_NE(songs[0]["detail"].get<std::string>().find("section 2 (at beat 8) has no name"), std::string::npos) << songs[0].dump();
    EXPECT_FALSE(songs[0].contains("set")) << songs[0].dump();
    // The library may be missing or there but empty; both mean nothing was built. exists has to
    // come first, since is_empty throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(library) && !fs::is_empty(library)) << "nothing is built";
}

}  // namespace selvy
