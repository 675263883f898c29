// `kestrova library rename|voice|learn` on finished songs: a dry run writes nothing, a rename
// moves the song's files and links and the set still opens, a song that may not be renamed is
// refused by name with nothing touched, a voice change re-spells the cue names into a whole set,
// and learning tells what each song taught.
#include "support/CliRun.h"
#include "support/CorpusChecks.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"
#include "support/TestValues.h"

#include "cues/CueAudioFixtures.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/BuiltSongFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "library/LibraryScanner.h"
#include "foundation/UserDefaults.h"
#include "liveset/SetFixtures.h"
#include "cues/AltReferences.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <ostream>
#include <set>
#include <sstream>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// The JSON lines of a run's stdout.
std::vector<nlohmann::json> jsonLines(const std::string& out)
{
    std::vector<nlohmann::json> parsed;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) parsed.push_back(nlohmann::json::parse(line));
    return parsed;
}

fs::path backupOf(const fs::path& set) { return fs::path(set.string() + ".bak"); }

/// The set opens in Live as Live saved it, with no element missing, and `kestrova set
/// invariants` finds nothing wrong with it or the files it plays.
void expectWholeSet(const fs::path& set)
{
    test::expectLiveAccepts(set);
    for (const std::string& missing : test::livecheckContexts(set, "live12-sets", "missing")) ADD_FAILURE() << "missing element: " << missing;
    const auto invariants = test::kestrova("set invariants " + test::q(set));
    EXPECT_EQ(invariants.exitCode, 0) << invariants.out << invariants.err;
}

/// The cue names a voice change may re-spell: the clips of the sections and guide lanes, each
/// as "track: name", then the section locators.
std::vector<std::string> respellableNames(const fs::path& set)
{
    const ALSDocument document = ALSDocument::load(set);
    std::vector<std::string> names;
    for (const char* track : {"SECTIONS +CC", "+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"})
        for (const liveset::TimedName& clip : liveset::clipsOnTrack(document.root(), track)) names.push_back(std::string(track) + ": " + clip.name);
    for (const liveset::TimedName& locator : liveset::locatorList(document.root()))
        if (locator.name.starts_with(">")) names.push_back("locator: " + locator.name);
    return names;
}

/// The names with every cue `from` spelled `to`.
std::vector<std::string> respelled(std::vector<std::string> names, const std::string& from, const std::string& to)
{
    for (std::string& name : names) {
        const size_t cue = name.find(": ") + 2 + (name.starts_with("locator: ") ? 2 : 0);
        if (name.substr(cue) == from) name = name.substr(0, cue) + to;
    }
    return names;
}

/// One song built from a download into a library folder, with two guide families that spell
/// the section cues differently; the male one is the chosen voice. The female family plays its
/// chorus from a recording of another name, answered for in its aliases.
class FinishedSongCommand : public ::testing::Test {
public:
    void SetUp() override
    {
        const fs::path samples = GuidePack::guideSamplesFolderURL(userLibrary);
        for (const char* file : {"Test/Male/MAIN/Verse.wav", "Test/Male/MAIN/Pre Chorus.wav", "Test/Male/MAIN/Chorus.wav",
                                 "Test/Female/MAIN/VERSE.wav", "Test/Female/MAIN/PRE-CHORUS.wav", "Test/Female/MAIN/LIFT.wav"})
            test::writeTone(samples / file);
        GuidePack::setAlias("Test/Female", "Chorus", std::string("LIFT"), userLibrary);
        SoundLibrary::update(userLibrary, [](SoundLibrary& settings) { settings.guideVoice = "Test/Male"; });
        Environment environment;
        environment.userLibrary = userLibrary;
        environment.defaults = &defaults;
        fixtures::BuiltSongSpec spec;
        spec.title = "Evening";
        spec.locators = {{0, "Count Off"}, {4, "Verse"}, {12, "Pre Chorus"}, {20, "Chorus"}};
        spec.seconds = 16;
        set = fixtures::buildSongSet(dir / "Build", spec, environment);
        song = songFolderOf(set);
        library = song.parent_path();
        original = test::readBytes(set);
    }

    static fs::path songFolderOf(const fs::path& set)
    {
        const fs::path folder = set.parent_path();
        return folder.filename().string().ends_with(" Project") ? folder.parent_path() : folder;
    }

    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(userLibrary), "HOME=" + test::q(dir.path()) + " ");
    }

    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    InMemoryDefaults defaults;
    fs::path set;
    fs::path song;
    fs::path library;
    std::string original;
};

TEST_F(FinishedSongCommand, RenameDryRunPrintsThePlanAndWritesNothing)
{
    const std::vector<std::string> before = test::treeListing(library);
    const auto run = cli("library rename " + test::q(set) + " --title Morning --bpm 96 --dry-run");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto plan = nlohmann::json::parse(run.out);
    EXPECT_EQ(plan["folder"]["from"], song.filename().string());
    EXPECT_NE(plan["folder"]["to"].get<std::string>().find("Morning"), std::string::npos) << plan.dump(2);
    EXPECT_NE(plan["folder"]["to"].get<std::string>().find("96"), std::string::npos) << plan.dump(2);
    EXPECT_FALSE(plan["moves"].empty());
    EXPECT_GT(plan["sampleRefs"].get<int>(), 0);
    EXPECT_TRUE(plan["collisions"].empty());
    EXPECT_FALSE(plan.contains("refused"));
    EXPECT_EQ(test::treeListing(library), before) << "a dry run moves and writes nothing";
    EXPECT_EQ(test::readBytes(set), original);
}

TEST_F(FinishedSongCommand, RenameMovesTheFilesAndSampleLinksAndTheSetOpens)
{
    const auto run = cli("library rename " + test::q(set) + " --title Morning --artist \"Day Band\"");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0]["status"], "done");
    EXPECT_EQ(lines[0]["set"], set.string());
    EXPECT_EQ(lines[0]["cardVersion"], 18) << "the card is rebuilt at the new place";
    const fs::path renamed = lines[0]["renamedTo"].get<std::string>();
    EXPECT_EQ(lines[1]["done"], 1);
    EXPECT_NE(run.err.find("Renaming\u2026 1 of 1"), std::string::npos) << run.err;

    EXPECT_FALSE(fs::exists(song)) << "the old song folder is gone";
    ASSERT_TRUE(fs::is_regular_file(renamed));
    EXPECT_NE(renamed.string().find("Morning"), std::string::npos);
    EXPECT_NE(renamed.string().find("Day Band"), std::string::npos);
    EXPECT_EQ(test::readBytes(backupOf(renamed)), original) << "the backup is the set before the rename, moved along";
    // The set's links point at the moved stems, which `set invariants` checks on disk.
    expectWholeSet(renamed);

    // Renamed once, the same name again has nothing to change.
    const auto again = cli("library rename " + test::q(renamed) + " --title Morning --artist \"Day Band\"");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("Nothing to change."), std::string::npos);
}

/// A song the rename must leave alone, and how the refusal names it.
struct RefusedRename {
    const char* name;
    const char* expected;  ///< a piece of the sentence on stderr
    std::function<void(FinishedSongCommand&, fs::path& set)> prepare;
};

void PrintTo(const RefusedRename& refused, std::ostream* out) { *out << refused.name; }

class RefusedRenameCommand : public FinishedSongCommand, public ::testing::WithParamInterface<RefusedRename> {};

TEST_P(RefusedRenameCommand, IsRefusedNamingTheSongWithNothingTouched)
{
    fs::path target = set;
    GetParam().prepare(*this, target);
    const std::string bytes = test::readBytes(target);
    for (const char* dryRun : {" --dry-run", ""}) {
        SCOPED_TRACE(dryRun);
        const std::vector<std::string> before = test::treeListing(library);
        const std::vector<std::string> beside = test::treeListing(target.parent_path());
        const auto run = cli("library rename " + test::q(target) + " --title Morning" + dryRun);
        EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
        EXPECT_NE(run.err.find(GetParam().expected), std::string::npos) << run.err;
        EXPECT_EQ(test::treeListing(library), before);
        EXPECT_EQ(test::treeListing(target.parent_path()), beside);
        EXPECT_EQ(test::readBytes(target), bytes);
        EXPECT_FALSE(fs::exists(backupOf(target)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LibraryRename, RefusedRenameCommand,
    ::testing::Values(
        RefusedRename{"SavedByLive11", "was saved by Live 11",
                      [](FinishedSongCommand& fixture, fs::path& set) {
                          const fs::path live11 = fixture.dir / "live11.als";
                          ASSERT_EQ(test::kestrova("set conform " + test::q(set) + " " + test::q(live11) + " --live 11").exitCode, 0);
                          fs::copy_file(live11, set, fs::copy_options::overwrite_existing);
                          fs::remove(live11);
                      }},
        RefusedRename{"NameTaken", "Already exists: ",
                      [](FinishedSongCommand& fixture, fs::path& set) {
                          const auto plan = fixture.cli("library rename " + test::q(set) + " --title Morning --dry-run");
                          ASSERT_EQ(plan.exitCode, 0) << plan.err;
                          fs::create_directories(fixture.library / nlohmann::json::parse(plan.out)["folder"]["to"].get<std::string>());
                      }},
        RefusedRename{"NotASongFolder", "doesn't look like a converted song folder",
                      [](FinishedSongCommand& fixture, fs::path& set) {
                          const fs::path loose = fixture.dir / "Loose" / "Loose.als";
                          fs::create_directories(loose.parent_path());
                          fs::copy_file(set, loose);
                          set = loose;
                      }}),
    [](const ::testing::TestParamInfo<RefusedRename>& testCase) { return std::string(testCase.param.name); });

TEST_F(FinishedSongCommand, RenameRefusesNamingTheFolderWouldMisreadWithNothingTouched)
{
    // The folder's name is the naming data the library reads back: a "|" splits it elsewhere, a
    // tempo that prints as 0 or below reads back as another (the reader takes no sign) or as
    // none, and a meter Live does not play would name a song no build accepts.
    struct Case {
        const char* arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"--title 'Hymn | 90 BPM'", "The title \"Hymn | 90 BPM\" holds \"|\""},
        {"--title Morning --artist 'Day|Band'", "The artist \"Day|Band\" holds \"|\""},
        {"--title Morning --key 'C|D'", "The key \"C|D\" holds \"|\""},
        {"--title .Morning", "The title \".Morning\" begins with \".\""},
        {"--title Morning --bpm 0", "The tempo 0 BPM cannot name the song: the library would read it back from the folder's name as no tempo at all."},
        {"--title Morning --bpm -5", "The tempo -5 BPM cannot name the song: the library would read it back from the folder's name as 5 BPM."},
        {"--title Morning --bpm 0.001", "The tempo 0 BPM cannot name the song"},
        {"--title Morning --time 7/0", "is not one Live plays"},
        {"--title Morning --time 100/4", "is not one Live plays"},
    };
    const std::vector<std::string> before = test::treeListing(library);
    for (const Case& refused : cases) {
        for (const char* dryRun : {" --dry-run", ""}) {
            SCOPED_TRACE(std::string(refused.arguments) + dryRun);
            const auto run = cli("library rename " + test::q(set) + " " + refused.arguments + dryRun);
            EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
            EXPECT_NE(run.err.find(refused.expected), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(song.filename().string()), std::string::npos) << "the refusal names the song: " << run.err;
            EXPECT_EQ(test::treeListing(library), before);
            EXPECT_EQ(test::readBytes(set), original);
        }
    }
}

// The rename only relabels: a tempo that is no number blocks nothing, the name keeps the song's
// tempo and the command says so; a number with a blank at either end is no number.
TEST_F(FinishedSongCommand, RenameWithATempoThatIsNoNumberKeepsTheSongsTempoAndSaysSo)
{
    const std::string tempo = LibraryScanner::parseName(song.filename().string()).bpm;
    ASSERT_FALSE(tempo.empty()) << song;
    const struct {
        const char* given;
        std::string named;  ///< the tempo the new folder's name carries
        bool said;          ///< the command says the song keeps its tempo
    } cases[] = {{"abc", tempo, true}, {"120,5", tempo, true}, {"' 96 '", tempo, true}, {"'  96'", tempo, true},
                 {"'96 '", tempo, true},   {"96", "96", false}};
    const std::vector<std::string> before = test::treeListing(library);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto plan = cli("library rename " + test::q(set) + " --title Morning --bpm " + c.given + " --dry-run");
        ASSERT_EQ(plan.exitCode, 0) << plan.err << plan.out;
        EXPECT_NE(nlohmann::json::parse(plan.out)["folder"]["to"].get<std::string>().find(" | " + c.named + " BPM | "), std::string::npos)
            << plan.out;
        const bool said = plan.err.find("is not a number such as 120 or 92.5, so the name keeps " + tempo + " BPM.") != std::string::npos;
        EXPECT_EQ(said, c.said) << plan.err;
        EXPECT_EQ(test::treeListing(library), before);
    }

    const auto run = cli("library rename " + test::q(set) + " --title Morning --bpm abc");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.err.find("The tempo \"abc\" is not a number such as 120 or 92.5, so the name keeps " + tempo + " BPM."), std::string::npos)
        << run.err;
    const fs::path renamed = jsonLines(run.out).at(0)["renamedTo"].get<std::string>();
    EXPECT_EQ(LibraryScanner::parseName(songFolderOf(renamed).filename().string()).bpm, tempo) << renamed;
    EXPECT_EQ(LibraryScanner::parseName(songFolderOf(renamed).filename().string()).title, "Morning") << renamed;
}

// The rename relabels; it never re-times a song: a typed tempo is the tempo its folder's name
// carries, one Live does not play included, and the library reads it back as typed.
TEST_F(FinishedSongCommand, RenameTakesATypedTempoAsTypedEvenOneLiveDoesNotPlay)
{
    for (const char* tempo : {"1000", "12.5", "19.99"}) {
        SCOPED_TRACE(tempo);
        const auto plan = cli("library rename " + test::q(set) + " --title Morning --bpm " + tempo + " --dry-run");
        ASSERT_EQ(plan.exitCode, 0) << plan.err << plan.out;
        EXPECT_NE(nlohmann::json::parse(plan.out)["folder"]["to"].get<std::string>().find(" | " + std::string(tempo) + " BPM | "),
                  std::string::npos)
            << plan.out;
    }
    const auto run = cli("library rename " + test::q(set) + " --title Morning --bpm 10");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const fs::path renamed = jsonLines(run.out).at(0)["renamedTo"].get<std::string>();
    EXPECT_EQ(LibraryScanner::parseName(songFolderOf(renamed).filename().string()).bpm, "10") << renamed;
    const auto shown = cli("library show " + test::q(renamed));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["bpm"], "10") << shown.out;
}

// Why a tempo that prints as 0 or below cannot name a song: the library reads the tempo of a
// folder's name back without its sign, so "-5 BPM" is listed as 5 BPM, and a folder of "0 BPM"
// has no tempo, so the next rename that leaves the tempo alone writes 120 BPM, a tempo nobody gave.
TEST_F(FinishedSongCommand, AFolderNamedWithATempoOfZeroOrBelowReadsBackAsAnotherTempo)
{
    const std::string name = song.filename().string();
    const std::string tempo = LibraryScanner::parseName(name).bpm;
    const size_t at = name.find(" | " + tempo + " BPM | ");
    ASSERT_NE(at, std::string::npos) << name;
    const fs::path inSong = set.lexically_relative(song);
    const auto renamedTo = [&](const std::string& bpm) {
        const fs::path folder = library / (name.substr(0, at) + " | " + bpm + " BPM | " + name.substr(at + tempo.size() + 10));
        fs::rename(song, folder);
        song = folder;
        return folder / inSong;
    };
    set = renamedTo("-5");
    auto shown = cli("library show " + test::q(set));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["bpm"], "5") << shown.out;

    set = renamedTo("0");
    const auto run = cli("library rename " + test::q(set) + " --title Morning");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const fs::path renamed = jsonLines(run.out).at(0)["renamedTo"].get<std::string>();
    EXPECT_EQ(LibraryScanner::parseName(songFolderOf(renamed).filename().string()).bpm, "120") << renamed;
}

// A title in which nothing shows names no song the library can list: the build and the rename
// refuse it as they refuse a blank one, and nothing is made or moved.
TEST_F(FinishedSongCommand, ATitleInWhichNothingShowsIsRefusedByBuildAndRenameAlike)
{
    const fixtures::Download download = fixtures::writeDownload(dir / "Downloads");
    const fs::path built = dir / "Built";
    const std::vector<std::string> before = test::treeListing(library);
    const struct {
        const char* label;
        const char* title;
    } cases[] = {
        {"a zero-width space", "\u200B"},
        {"a byte order mark", "\uFEFF"},
        {"a word joiner", "\u2060"},
        {"a combining grapheme joiner", "\u034F"},
        {"a soft hyphen", "\u00AD"},
        {"the Hangul filler", "\u3164"},
        {"the blank Braille pattern", "\u2800"},
        {"direction marks", "\u200E\u200F"},
        {"a lone combining mark", "\u0301"},
        {"fillers and joiners among blanks", " \u115F\u200D \uFFA0\uFE0F "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto build = cli("build " + test::q(download.folder) + " --library " + test::q(built) + " --title " + test::q(c.title));
        EXPECT_EQ(build.exitCode, 2) << build.err << build.out;
        EXPECT_NE(build.err.find("--title takes a title that is not blank."), std::string::npos) << build.err;
        EXPECT_FALSE(fs::exists(built)) << "nothing is made";

        const auto rename = cli("library rename " + test::q(set) + " --title " + test::q(c.title));
        EXPECT_EQ(rename.exitCode, 2) << rename.err << rename.out;
        EXPECT_NE(rename.err.find("--title takes a title that is not blank."), std::string::npos) << rename.err;
        EXPECT_EQ(test::treeListing(library), before) << "nothing is moved";
        EXPECT_TRUE(test::readBytes(set) == original) << "the set is untouched";
    }
}

// The library reads a song's title and artist back from its folder's name, where a hyphen with a
// blank beside it ends the title. A title holding one is refused by the build and the rename
// alike, naming what the library would read and the dash to write instead, with nothing made or
// moved; written with that dash the song reads back as given, and a hyphen inside a word stays.
TEST_F(FinishedSongCommand, ATitleTheFolderNameWouldSplitIsRefusedByBuildAndRenameAndADashReadsBackAsGiven)
{
    fixtures::writeAudio(dir / "Stems" / "Hymn" / "Bass.wav", fixtures::tone(3, 55));
    const fs::path stems = dir / "Stems" / "Hymn";
    const fs::path built = dir / "Built";
    const auto naming = [](const char* title, const char* artist) {
        return " --title " + test::q(title) + (*artist ? " --artist " + test::q(artist) : std::string());
    };
    const struct {
        const char* title;
        const char* artist;
        const char* readBack;
        const char* dashed;
    } refused[] = {
        {"Hymn - Reprise", "Harbor Choir", "as \"Hymn\" by \"Reprise - Harbor Choir\"", "\"Hymn \u2013 Reprise\""},
        {"Hymn -Reprise", "", "as \"Hymn\" by \"Reprise\"", "\"Hymn \u2013Reprise\""},
        {"Hymn- Reprise", "Harbor Choir", "as \"Hymn\" by \"Reprise - Harbor Choir\"", "\"Hymn\u2013 Reprise\""},
        {"Hymn-", "Harbor Choir", "as \"Hymn\" by \"- Harbor Choir\"", "\"Hymn\u2013\""},
    };
    const std::vector<std::string> before = test::treeListing(library);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.title);
        const auto build = cli("build " + test::q(stems) + " --library " + test::q(built) + naming(c.title, c.artist));
        EXPECT_EQ(build.exitCode, 2) << build.err << build.out;
        EXPECT_NE(build.err.find("The title \"" + std::string(c.title) + "\" would read back from the song folder's name " + c.readBack),
                  std::string::npos)
            << build.err;
        EXPECT_NE(build.err.find(c.dashed), std::string::npos) << build.err;
        EXPECT_FALSE(fs::exists(built)) << "nothing is made";

        const auto rename = cli("library rename " + test::q(set) + naming(c.title, c.artist));
        EXPECT_EQ(rename.exitCode, 1) << rename.err << rename.out;
        EXPECT_NE(rename.err.find(c.readBack), std::string::npos) << rename.err;
        EXPECT_EQ(test::treeListing(library), before) << "nothing is moved";
        EXPECT_TRUE(test::readBytes(set) == original) << "the set is untouched";
    }

    const std::pair<std::string, std::string> given[] = {
        {"Hymn \u2013 Reprise", "Harbor Choir"}, {"Re-Born", "Harbor Choir"}, {"Hymn-", ""}};
    for (const auto& [title, artist] : given) {
        const auto build = cli("build " + test::q(stems) + " --library " + test::q(built) + naming(title.c_str(), artist.c_str()));
        ASSERT_EQ(build.exitCode, 0) << title << build.err;
    }
    const auto scan = cli("library scan " + test::q(built));
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    std::set<std::pair<std::string, std::string>> read;
    for (const auto& each : nlohmann::json::parse(scan.out))
        read.insert({each["title"], each["artist"].is_null() ? std::string() : each["artist"].get<std::string>()});
    const std::set<std::pair<std::string, std::string>> expected(std::begin(given), std::end(given));
    EXPECT_EQ(read, expected);

    const auto rename = cli("library rename " + test::q(set) + naming("Hymn \u2013 Reprise", "Harbor Choir"));
    ASSERT_EQ(rename.exitCode, 0) << rename.err << rename.out;
    const fs::path renamed = jsonLines(rename.out).at(0)["renamedTo"].get<std::string>();
    const auto shown = cli("library show " + test::q(renamed));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["title"], "Hymn \u2013 Reprise");
    EXPECT_EQ(nlohmann::json::parse(shown.out)["artist"], "Harbor Choir");
}

// A title that begins with "." would make the song's folder, set, backup and card hidden files,
// which the library does not list and a rename does not see: the build and the rename refuse it,
// naming the dot, and nothing is made or moved.
TEST_F(FinishedSongCommand, ATitleThatWouldHideTheSongsFilesIsRefusedByBuildAndRename)
{
    fixtures::writeAudio(dir / "Stems" / "Hymn" / "Bass.wav", fixtures::tone(3, 55));
    const fs::path built = dir / "Built";
    const std::string said = "begins with \".\", which would make the song's folder, set and card hidden files: leave out the leading \".\".";
    const std::vector<std::string> before = test::treeListing(library);
    for (const char* title : {".Hymn", " .Hymn", "..."}) {
        SCOPED_TRACE(title);
        const auto build = cli("build " + test::q(dir / "Stems" / "Hymn") + " --library " + test::q(built) + " --title " + test::q(title));
        EXPECT_EQ(build.exitCode, 2) << build.err << build.out;
        EXPECT_NE(build.err.find(said), std::string::npos) << build.err;
        EXPECT_FALSE(fs::exists(built)) << "nothing is made";

        const auto rename = cli("library rename " + test::q(set) + " --title " + test::q(title));
        EXPECT_EQ(rename.exitCode, 1) << rename.err << rename.out;
        EXPECT_NE(rename.err.find(said), std::string::npos) << rename.err;
        EXPECT_EQ(test::treeListing(library), before) << "nothing is moved";
        EXPECT_TRUE(test::readBytes(set) == original) << "the set is untouched";
    }
    // A dot inside the title hides nothing.
    const auto build = cli("build " + test::q(dir / "Stems" / "Hymn") + " --library " + test::q(built) + " --title 'Hymn No. 5'");
    EXPECT_EQ(build.exitCode, 0) << build.err << build.out;
}

// A song whose set, backup and card an earlier build named with a leading "." (hidden files):
// the rename takes the set along with its folders to a title that shows, and the renamed set
// opens playing its stems, its backup beside it.
TEST_F(FinishedSongCommand, ASongWhoseSetIsAHiddenFileIsRenamedWholeToATitleThatShows)
{
    const bool nested = set.parent_path() != song;
    const std::string shortName = set.stem().string();
    fs::path hidden = set.parent_path() / ("." + shortName + ".als");
    fs::rename(set, hidden);
    const fs::path card = set.parent_path() / (shortName + ".selvycore.json");
    if (fs::exists(card)) fs::rename(card, set.parent_path() / ("." + shortName + ".selvycore.json"));
    if (nested) {
        fs::rename(set.parent_path(), song / ("." + shortName + " Project"));
        hidden = song / ("." + shortName + " Project") / hidden.filename();
    }
    const fs::path hiddenSong = library / ("." + song.filename().string());
    fs::rename(song, hiddenSong);
    hidden = hiddenSong / hidden.lexically_relative(song);
    ASSERT_TRUE(fs::is_regular_file(hidden)) << hidden;

    const auto run = cli("library rename " + test::q(hidden) + " --title Morning");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const fs::path renamed = jsonLines(run.out).at(0)["renamedTo"].get<std::string>();
    EXPECT_FALSE(renamed.filename().string().starts_with(".")) << renamed;
    EXPECT_FALSE(songFolderOf(renamed).filename().string().starts_with(".")) << renamed;
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_TRUE(test::readBytes(backupOf(renamed)) == original) << "the set as it was is its backup, beside it";
    for (const std::string& entry : test::treeListing(library))
        EXPECT_EQ(entry.find("/." + shortName), std::string::npos) << "nothing of the song stays hidden: " << entry;
    expectWholeSet(renamed);
}

// A plan whose moves would leave the set behind (a set named "Evening.ALS": the moves keep its
// extension, the rewrite looks for "….als") never starts: the rest of the song would move
// without it and the rename could never finish. The refusal names the set; nothing moves.
TEST_F(FinishedSongCommand, ARenameThatWouldLeaveTheSetBehindNeverStarts)
{
    const fs::path upper = set.parent_path() / (set.stem().string() + ".ALS");
    fs::rename(set, upper);
    const std::vector<std::string> before = test::treeListing(library);
    for (const char* dryRun : {" --dry-run", ""}) {
        SCOPED_TRACE(dryRun);
        const auto run = cli("library rename " + test::q(upper) + " --title Morning" + dryRun);
        EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
        EXPECT_NE(run.err.find("The set \"" + upper.filename().string() + "\" would not be moved to \"Morning"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("where the rename writes the renamed set, so nothing is renamed."), std::string::npos) << run.err;
        EXPECT_EQ(test::treeListing(library), before) << "nothing is moved";
        EXPECT_FALSE(fs::exists(backupOf(upper))) << "nothing is written";
    }
}

/// The number of characters "Shorten the title by N character(s)." asks for; 0 when not said.
size_t charactersToShorten(const std::string& said)
{
    std::smatch match;
    if (!std::regex_search(said, match, std::regex("Shorten the title by (\\d+) characters?\\."))) return 0;
    return std::stoul(match[1].str());
}

// Every name the system writes for a song (its set, the set's backup and the copies a backup and
// a restore make beside it, its card, its folders) must fit a file name: the build and the rename
// refuse a title that cannot hold them, saying by how many characters to shorten it, and a title
// shortened by that many builds, renames and restores as any other.
TEST_F(FinishedSongCommand, ATitleTooLongForTheSongsFileNamesIsRefusedSayingByHowMuchAndOneThatFitsKeepsWorking)
{
    fixtures::writeAudio(dir / "Stems" / "Hymn" / "Bass.wav", fixtures::tone(3, 55));
    const fs::path stems = dir / "Stems" / "Hymn";
    const fs::path built = dir / "Built";
    const auto build = [&](const std::string& title) {
        return cli("build " + test::q(stems) + " --library " + test::q(built) + " --title " + test::q(title));
    };
    const std::string tooLong(240, 'H');
    const auto refused = build(tooLong);
    EXPECT_NE(refused.exitCode, 0) << refused.err << refused.out;
    EXPECT_NE(refused.err.find("is too long for the names of the song's files"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("a file name holds at most 255"), std::string::npos) << refused.err;
    const size_t shorten = charactersToShorten(refused.err);
    ASSERT_GT(shorten, 0u) << refused.err;
    EXPECT_TRUE(!fs::exists(built) || test::treeListing(built).empty()) << "nothing is made";

    // The count is exact: one character fewer is still one too many.
    const auto almost = build(tooLong.substr(0, tooLong.size() - shorten + 1));
    EXPECT_NE(almost.exitCode, 0);
    EXPECT_NE(almost.err.find("Shorten the title by 1 character."), std::string::npos) << almost.err;
    const std::string fits = tooLong.substr(0, tooLong.size() - shorten);
    const auto made = build(fits);
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    const fs::path longSet = nlohmann::json::parse(made.out)["set"].get<std::string>();
    const std::string builtBytes = test::readBytes(longSet);

    // A rename to another title as long backs the set up first; the restore puts it back.
    const std::string other = fits.substr(0, fits.size() - 1) + "J";
    const auto renamed = cli("library rename " + test::q(longSet) + " --title " + test::q(other));
    ASSERT_EQ(renamed.exitCode, 0) << renamed.err << renamed.out;
    const fs::path otherSet = jsonLines(renamed.out).at(0)["renamedTo"].get<std::string>();
    EXPECT_TRUE(test::readBytes(backupOf(otherSet)) == builtBytes);
    const std::string renamedBytes = test::readBytes(otherSet);
    const auto restored = cli("library restore " + test::q(built));
    ASSERT_EQ(restored.exitCode, 0) << restored.err << restored.out;
    EXPECT_NE(restored.err.find("Restored 1 song"), std::string::npos) << restored.err;
    EXPECT_FALSE(test::readBytes(otherSet) == renamedBytes) << "the set as built is back, playing the renamed stems";
    expectWholeSet(otherSet);

    // A rename to a title too long is refused as the build refuses it, with nothing moved.
    const std::vector<std::string> before = test::treeListing(built);
    for (const char* dryRun : {" --dry-run", ""}) {
        const auto longer = cli("library rename " + test::q(otherSet) + " --title " + test::q(tooLong) + dryRun);
        EXPECT_EQ(longer.exitCode, 1) << longer.err << longer.out;
        EXPECT_EQ(charactersToShorten(longer.err), shorten) << longer.err;
        EXPECT_EQ(test::treeListing(built), before);
    }
}

// A title whose cut by one character fewer than the plain count would end in a blank, which
// every name of the song trims: the count asked for is the fewest characters that fit, and the
// title cut by that many renames.
TEST_F(FinishedSongCommand, ATitleTooLongIsAskedToShortenByTheFewestCharactersThatFitWhenTheCutEndsInABlank)
{
    const auto rename = [&](const std::string& title, const std::string& options) {
        return cli("library rename " + test::q(set) + " --title " + test::q(title) + options);
    };
    const auto plain = rename(std::string(240, 'H'), " --dry-run");
    const size_t shorten = charactersToShorten(plain.err);
    ASSERT_GT(shorten, 2u) << plain.err;
    // As long, with a blank where a cut of one character fewer ends.
    const std::string title = std::string(240 - shorten, 'H') + " " + std::string(shorten - 1, 'H');
    for (const char* dryRun : {" --dry-run", ""}) {
        const auto refused = rename(title, dryRun);
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_EQ(charactersToShorten(refused.err), shorten - 1) << refused.err;
    }
    EXPECT_EQ(charactersToShorten(rename(title.substr(0, title.size() - (shorten - 2)), " --dry-run").err), 1u) << "one fewer does not fit";
    const auto renamed = rename(title.substr(0, title.size() - (shorten - 1)), "");
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err << renamed.out;
}

// A song an earlier build named near the limit (its set's name 247 bytes long, too long for the
// temporary copy a backup makes) is renamed to a shorter title: the backup of its set is made on
// the way and restores.
TEST_F(FinishedSongCommand, ASongNamedNearTheLimitIsRenamedToAShorterTitleAndItsBackupRestores)
{
    const bool nested = set.parent_path() != song;
    const std::string shortName = set.stem().string();
    const std::string longName = shortName + " " + std::string(247 - 4 - shortName.size() - 1, 'L');
    fs::path longSet = set.parent_path() / (longName + ".als");
    fs::rename(set, longSet);
    // No card can be named after such a set (it would be 258 bytes long).
    fs::remove(set.parent_path() / (shortName + ".selvycore.json"));
    if (nested) {
        fs::rename(set.parent_path(), song / (longName + " Project"));
        longSet = song / (longName + " Project") / longSet.filename();
    }
    ASSERT_EQ(longSet.filename().string().size(), 247u);
    ASSERT_TRUE(fs::is_regular_file(longSet));

    const auto run = cli("library rename " + test::q(longSet) + " --title Morning");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const fs::path renamed = jsonLines(run.out).at(0)["renamedTo"].get<std::string>();
    EXPECT_TRUE(test::readBytes(backupOf(renamed)) == original) << "the set as it was is its backup";
    for (const std::string& entry : test::treeListing(library)) EXPECT_EQ(entry.find(".partial-"), std::string::npos) << entry;
    expectWholeSet(renamed);
    const auto restored = cli("library restore " + test::q(library));
    ASSERT_EQ(restored.exitCode, 0) << restored.err << restored.out;
    EXPECT_TRUE(test::readBytes(renamed) == original);
}

TEST_F(FinishedSongCommand, VoiceChangeRespellsTheCuesIntoAWholeSet)
{
    ASSERT_TRUE(fs::is_regular_file(GuidePack::guideSamplesFolderURL(userLibrary) / "Test" / "Female" / "aliases.json"));
    const std::vector<std::string> built = respellableNames(set);
    const std::vector<std::string> female = respelled(built, "CHORUS", "LIFT");
    const auto changed = static_cast<size_t>(std::count_if(female.begin(), female.end(), [](const std::string& name) { return name.ends_with("LIFT"); }));
    ASSERT_GE(changed, 2u) << "the chorus is a section and a guide cue of the built set";

    const auto run = cli("library voice " + test::q(set) + " --family Test/Female");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto result = nlohmann::json::parse(run.out);
    EXPECT_EQ(result["status"], "done");
    EXPECT_EQ(result["message"], "\u2705 \u201C" + song.filename().string() + "\u201D now speaks Female \u00B7 " + std::to_string(changed) +
                                     " names changed")
        << result.dump();
    EXPECT_EQ(respellableNames(set), female) << "the chorus now names the female family's recording; the rest she spells as built";
    EXPECT_EQ(test::readBytes(backupOf(set)), original);
    expectWholeSet(set);

    // Back to the chosen voice: the male family's spelling of every cue, still a whole set, the
    // first backup kept.
    const auto back = cli("library voice " + test::q(set) + " --default");
    ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
    EXPECT_NE(nlohmann::json::parse(back.out)["message"].get<std::string>().find("now speaks Male"), std::string::npos) << back.out;
    const std::vector<std::string> male = respellableNames(set);
    ASSERT_EQ(male.size(), built.size());
    for (size_t index = 0; index < male.size(); ++index)
        EXPECT_EQ(GuidePack::normalizedCueName(male[index]), GuidePack::normalizedCueName(built[index])) << male[index];
    EXPECT_EQ(std::count_if(male.begin(), male.end(), [](const std::string& name) { return name.ends_with("LIFT"); }), 0);
    EXPECT_EQ(test::readBytes(backupOf(set)), original);
    expectWholeSet(set);
}

TEST_F(FinishedSongCommand, AVoiceChangeThatFailsLeavesTheSongsVoiceAsItWas)
{
    test::writeBytes(set, "no set Live wrote");
    const auto run = cli("library voice " + test::q(set) + " --family Test/Female");
    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    EXPECT_NE(nlohmann::json::parse(run.out)["status"], "done") << run.out;
    EXPECT_EQ(run.err.find("nothing to rename"), std::string::npos) << run.err;

    // The set speaks the male family still: going back to it has nothing to re-spell.
    test::writeBytes(set, original);
    const auto back = cli("library voice " + test::q(set) + " --default");
    ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
    EXPECT_FALSE(nlohmann::json::parse(back.out).contains("message")) << back.out;
    EXPECT_EQ(test::readBytes(set), original);
}

TEST_F(FinishedSongCommand, AVoiceThatIsNoInstalledFamilyIsRefusedNamingTheFamiliesWithTheSetUntouched)
{
    const auto run = cli("library voice " + test::q(set) + " --family " + test::q("No/Such Family"));
    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    const auto result = nlohmann::json::parse(run.out);
    EXPECT_EQ(result["status"], "failed");
    const std::string why = result["message"].get<std::string>();
    EXPECT_NE(why.find("no guide family \u201CNo/Such Family\u201D is installed"), std::string::npos) << why;
    EXPECT_NE(why.find("\u201CTest/Female\u201D, \u201CTest/Male\u201D"), std::string::npos) << why;
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    EXPECT_EQ(test::readBytes(set), original);
    EXPECT_FALSE(fs::exists(backupOf(set))) << "nothing was touched, not even a backup made";

    // Nothing was stored as the song's voice: it still speaks the chosen voice, so going back to
    // it has nothing to re-spell.
    const auto back = cli("library voice " + test::q(set) + " --default");
    ASSERT_EQ(back.exitCode, 0) << back.err << back.out;
    EXPECT_FALSE(nlohmann::json::parse(back.out).contains("message")) << back.out;
    EXPECT_EQ(test::readBytes(set), original);
}

TEST_F(FinishedSongCommand, TrashRefusesAPathThatIsNoExistingSetAndMovesNothing)
{
    for (const fs::path& given : {song / "typo.als", song / "_MultiTracks", fs::path(set.string() + ".missing")}) {
        const auto run = test::kestrova("library trash " + test::q(given) + " --library " + test::q(library),
                                        "HOME=" + test::q(dir.path()) + " XDG_DATA_HOME= ");
        EXPECT_EQ(run.exitCode, 1) << given << run.err << run.out;
        EXPECT_EQ(nlohmann::json::parse(run.out)["moved"], false) << given;
        EXPECT_NE(run.err.find("\u201c" + given.string() + "\u201d is not a set file"), std::string::npos) << run.err;
        EXPECT_EQ(test::readBytes(set), original);
    }
    EXPECT_FALSE(fs::exists(dir / ".local"));
}

TEST_F(FinishedSongCommand, TrashMakesTheMissingHomeTrashAsTheDesktopExpectsAndNothingBesideTheLibrary)
{
    // A home folder with no ".local/share" yet, and the command started from the library's folder.
    const fs::path home = dir / "home";
    fs::create_directories(home);
    const std::vector<std::string> around = test::namesIn(library);
    const auto run = test::kestrova("library trash " + test::q(set) + " --library " + test::q(library),
                                    "cd " + test::q(library) + " && HOME=" + test::q(home) + " XDG_DATA_HOME= ");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(nlohmann::json::parse(run.out)["moved"], true);
    const fs::path trash = home / ".local" / "share" / "Trash";
    EXPECT_TRUE(fs::is_directory(trash / "files" / song.filename()));
    EXPECT_TRUE(fs::is_regular_file(trash / "info" / (song.filename().string() + ".trashinfo")));
    for (const fs::path& made : {home / ".local", home / ".local" / "share", trash, trash / "files", trash / "info"})
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    EXPECT_FALSE(fs::exists(song));
    std::vector<std::string> left = around;
    left.erase(std::remove(left.begin(), left.end(), song.filename().string()), left.end());
    EXPECT_EQ(test::namesIn(library), left) << "no files or info folder beside the library";
}

// A library of two songs: one whose guide speaks VERSE and CHORUS in a voice the family does
// not have, and one with no guide stem.
class LearnCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path main = GuidePack::guideSamplesFolderURL(userLibrary) / "Test" / "Voice" / "MAIN";
        test::writeWav(main / "Voice - VERSE.wav", test::syntheticCue(1, test::kCueRate), test::kCueRate);
        test::writeWav(main / "Voice - CHORUS.wav", test::syntheticCue(2, test::kCueRate), test::kCueRate);
        SoundLibrary::update(userLibrary, [](SoundLibrary& settings) { settings.guideVoice = "Test/Voice"; });

        std::vector<float> stem(static_cast<size_t>(test::kCueRate * 16), 0.0f);
        for (const auto& [seed, at] : std::vector<std::pair<int, double>>{{11, 4.0}, {12, 12.0}}) {
            const auto sound = test::syntheticCue(seed, test::kCueRate);
            for (size_t i = 0; i < sound.size(); ++i) stem[static_cast<size_t>(at * test::kCueRate) + i] += sound[i];
        }
        const std::string clips = test::clipXML("MidiClip", "8", "VERSE") + test::clipXML("MidiClip", "24", "CHORUS");
        const std::string tempo =
            "<MainTrack><DeviceChain><Mixer><Tempo><Manual Value=\"120\"/></Tempo></Mixer></DeviceChain></MainTrack>";
        for (const char* name : {"Guided | Band | Gmaj | 120 BPM | 4:4", "Unguided | Band | Gmaj | 120 BPM | 4:4"}) {
            fs::create_directories(library / name);
            test::parseSet(test::trackXML("MidiTrack", "+GUIDE", clips), tempo).write(library / name / "Song.als");
        }
        test::writeWav(library / "Guided | Band | Gmaj | 120 BPM | 4:4" / "_MultiTracks" / "Guide.wav", stem, test::kCueRate);
    }

    test::RunResult cli(const std::string& arguments)
    {
        return test::kestrova(arguments + " --user-library " + test::q(userLibrary), "HOME=" + test::q(dir.path()) + " ");
    }

    test::TempDir dir;
    fs::path userLibrary = dir / "User Library";
    fs::path library = dir / "Library";
};

TEST_F(LearnCommand, ReportsWhatEachSongTaughtThenASummary)
{
    const std::string sets = test::readBytes(library / "Guided | Band | Gmaj | 120 BPM | 4:4" / "Song.als");
    const auto run = cli("library learn " + test::q(library));
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0]["song"], "Guided | Band | Gmaj | 120 BPM | 4:4");
    EXPECT_EQ(lines[0]["status"], "done");
    EXPECT_EQ(lines[0]["cues"], 2);
    EXPECT_EQ(lines[0]["learned"], 2);
    EXPECT_EQ(lines[1]["song"], "Unguided | Band | Gmaj | 120 BPM | 4:4");
    EXPECT_EQ(lines[1]["status"], "done");
    EXPECT_FALSE(lines[1].contains("learned")) << "a song without a guide stem teaches nothing";
    EXPECT_EQ(lines[2]["summary"],
              "Learned 2 recordings across 1 song; 0 more were already recognised and skipped. Those songs' cards have been refreshed.");
    EXPECT_EQ(lines[2]["songsLearnedFrom"], 1);
    EXPECT_NE(run.err.find("Learning voices\u2026 2 of 2"), std::string::npos) << run.err;
    EXPECT_EQ(test::readBytes(library / "Guided | Band | Gmaj | 120 BPM | 4:4" / "Song.als"), sets) << "learning writes no set";
    EXPECT_FALSE(test::treeListing(GuidePack::altReferencesFolder("Test/Voice", userLibrary)).empty());

    // The voice knows both cues now.
    const auto again = cli("library learn " + test::q(library));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(jsonLines(again.out).back()["summary"], "Every cue the guide speaks was already recognised. Nothing to learn.");
}

}  // namespace
}  // namespace selvy
