#include "setlist/SetlistBuilder.h"

#include "arrange/ArrangeFixture.h"
#include "fixtures/BuiltSongFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Environment.h"
#include "foundation/Progress.h"
#include "foundation/UserDefaults.h"
#include "library/SetTitles.h"
#include "liveset/ALSDocument.h"
#include "liveset/TempoAutomation.h"
#include "merger/MergeError.h"
#include "music/MusicalKey.h"
#include "music/TimeSignature.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/ParamNames.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace selvy::setlist {

namespace fs = std::filesystem;

namespace {

/// The library song of a set; its key names its title locator in the merged set.
Song songAt(const fs::path& set, const std::string& title, std::string_view key = "")
{
    Song song;
    song.id = set;
    song.title = title;
    song.key = MusicalKey::parse(key);
    return song;
}

SetItem songItem(const Song& song)
{
    return SetItem(song, 0, SongTransition::gap(1), "", {}, false, std::nullopt);
}

SetItem arrangedItem(const Song& song, const std::string& name, std::vector<liveset::ArrangedSection> sections, bool viaAbleSet = false)
{
    return SetItem(song, 0, SongTransition::gap(1), name, std::move(sections), viaAbleSet, std::nullopt);
}

SetItem loopItem(const std::string& name, int64_t bars = 2, double bpm = 0, int64_t numerator = 0, int64_t denominator = 0)
{
    liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(bars);
    loop.clickLoopName = name;
    loop.clickLoopBPM = bpm;
    loop.clickLoopNumerator = numerator;
    loop.clickLoopDenominator = denominator;
    return SetItem::clickLoopItem(loop, Uuid::random());
}

liveset::ArrangedSection mapSection(int64_t index) { return liveset::ArrangedSection::make(index, 0, 0, false, "", 0); }

/// The titles of the merged set's title locators, in position order.
std::vector<std::string> titlesOf(const fs::path& set)
{
    const ALSDocument document = ALSDocument::load(set);
    std::vector<std::string> titles;
    for (pugi::xml_node locator : SetTitles::titleLocators(document.root()))
        if (auto parts = SetTitles::parseTitle(locator.child("Name").attribute("Value").value())) titles.push_back(parts->title);
    return titles;
}

using Strings = std::vector<std::string>;

/// Two songs built by our own song build beside the arrangement fixture's song (which has a card
/// with its map and guide pads), made once for the suite.
class SetlistBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        const Environment& environment = *test::arrangeSong().environment;
        fixtures::BuiltSongSpec alpha;
        alpha.title = "Alpha";
        alpha.key = "G";
        fixtures::BuiltSongSpec charlie;
        charlie.title = "Charlie";
        charlie.meter = {{0, 302}};
        s_alpha = new fs::path(fixtures::buildSongSet(*s_dir / "alpha", alpha, environment));
        s_charlie = new fs::path(fixtures::buildSongSet(*s_dir / "charlie", charlie, environment));
    }
    static void TearDownTestSuite()
    {
        delete s_alpha;
        delete s_charlie;
        delete s_dir;
    }

    Song alpha() const { return songAt(*s_alpha, "Alpha", "G"); }
    Song charlie() const { return songAt(*s_charlie, "Charlie", "Em"); }
    Song arranged() const { return songAt(test::arrangeSong().set, "Arranged"); }
    const Environment& environment() const { return *test::arrangeSong().environment; }

    SetlistBuilder::Request request(std::vector<SetItem> items) const
    {
        SetlistBuilder::Request asked;
        asked.items = std::move(items);
        asked.output = dir / "Gig.als";
        asked.workFolder = dir / "work";
        return asked;
    }

    SetlistBuilder::Report build(const SetlistBuilder::Request& asked) const { return SetlistBuilder::build(asked, environment(), {}); }

    static test::TempDir* s_dir;
    static fs::path* s_alpha;
    static fs::path* s_charlie;
    test::TempDir dir;
};

test::TempDir* SetlistBuild::s_dir = nullptr;
fs::path* SetlistBuild::s_alpha = nullptr;
fs::path* SetlistBuild::s_charlie = nullptr;

}  // namespace

// Three songs, one of them in an arrangement that leaves its verse out, and a click loop between
// the first two: one set that Live opens as its own.
TEST_F(SetlistBuild, ThreeSongsAnArrangementAndAClickLoopBecomeOneSetLiveOpens)
{
    const SetlistBuilder::Request asked = request({songItem(alpha()), loopItem("Pad", 2, 90, 6, 8),
                                                   arrangedItem(arranged(), "Short", {mapSection(0), mapSection(2), mapSection(3)}),
                                                   songItem(charlie())});
    const SetlistBuilder::Report report = build(asked);

    EXPECT_EQ(report.converted, Strings{});
    EXPECT_EQ(report.direct, (Strings{"Alpha", "Arranged", "Charlie"}));
    EXPECT_EQ(report.arranged, (Strings{"Arranged (Short)", "Pad (click loop)"}));
    EXPECT_EQ(report.workFolder, dir / "work");
    EXPECT_TRUE(fs::exists(dir / "work" / "Arranged [Short].als"));
    EXPECT_TRUE(fs::exists(dir / "work" / "Pad [click loop 1].als"));

    EXPECT_EQ(titlesOf(asked.output), (Strings{"Alpha", "Pad", "Arranged", "Charlie"}));
    test::expectLiveAccepts(asked.output);
    const test::RunResult check = test::kestrova("set check " + test::q(asked.output) + " --live 12");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// An arrangement that plays its sections out of order (the verse before the intro) moves its
// guide callouts and count-in with them; merged into a set list it still opens in Live.
TEST_F(SetlistBuild, AReorderedArrangementMergesIntoASetLiveOpens)
{
    const SetlistBuilder::Request asked =
        request({songItem(alpha()), arrangedItem(arranged(), "Swapped", {mapSection(1), mapSection(0), mapSection(3)}), songItem(charlie())});
    const SetlistBuilder::Report report = build(asked);

    EXPECT_EQ(report.arranged, Strings{"Arranged (Swapped)"});
    EXPECT_EQ(titlesOf(asked.output), (Strings{"Alpha", "Arranged", "Charlie"}));
    test::expectLiveAccepts(asked.output);
}

TEST_F(SetlistBuild, AnEmptySetListFailsAtTheMerge)
{
    try {
        build(request({}));
        FAIL() << "an empty set list was built";
    } catch (const ALSMerger::MergeError& error) {
        EXPECT_STREQ(error.what(), "No songs to merge.");
    }
    EXPECT_FALSE(fs::exists(dir / "Gig.als"));
}

// Loops at the head, in a row after a song and at the end each land where they stood; two of the
// same name at the same place are kept apart in the work folder.
TEST_F(SetlistBuild, ClickLoopsLandWhereTheyStoodAndNeverShareAFile)
{
    const SetlistBuilder::Request asked =
        request({loopItem("Open"), loopItem("Two"), songItem(alpha()), loopItem(""), loopItem(""), songItem(charlie()), loopItem("Close")});
    const SetlistBuilder::Report report = build(asked);

    EXPECT_EQ(report.arranged,
              (Strings{"Close (click loop)", "LOOP (click loop)", "LOOP (click loop)", "Two (click loop)", "Open (click loop)"}));
    EXPECT_EQ(report.direct, (Strings{"Alpha", "Charlie"}));
    EXPECT_EQ(report.arrangementWarnings, Strings{});
    for (const char* file : {"Open [click loop 0].als", "Two [click loop 0].als", "LOOP [click loop 1].als", "LOOP [click loop 1] (2).als",
                             "Close [click loop 2].als"})
        EXPECT_TRUE(fs::exists(dir / "work" / file)) << file;
    EXPECT_EQ(titlesOf(asked.output), (Strings{"Open", "Two", "Alpha", "LOOP", "LOOP", "Charlie", "Close"}));
}

// Names long enough to be shortened still come apart: the number is never the part cut off.
TEST_F(SetlistBuild, ClickLoopsWithLongNamesNeverShareAFile)
{
    const std::string name(250, 'x');
    build(request({songItem(alpha()), loopItem(name), loopItem(name), loopItem(name)}));
    // Each name is shortened to 255 bytes before its suffix, the number being part of the suffix.
    const std::string numbered(255 - std::string(" (2).als").size(), 'x');
    EXPECT_EQ(test::treeOf(dir / "work"), (Strings{numbered + " (2).als", numbered + " (3).als", name + " .als"}));
}

namespace {

struct LendCase {
    std::string label;
    double bpm = 0;
    int64_t numerator = 0;
    int64_t denominator = 0;
    double lentBpm = 120;
    int64_t lentCode = 201;
};

void PrintTo(const LendCase& c, std::ostream* out) { *out << c.label; }

class ClickOnlySetList : public SetlistBuild, public ::testing::WithParamInterface<LendCase> {};

}  // namespace

// A set list of click loops only: each loop is lent a click-only set of its own meter and tempo
// (4/4 and 120 BPM where it has none that can be played), and the set is built on the built-in
// set template.
TEST_P(ClickOnlySetList, EachLoopIsLentASetOfItsOwnMeterAndTempo)
{
    const LendCase& c = GetParam();
    const SetlistBuilder::Request asked = request({loopItem("Solo", 2, c.bpm, c.numerator, c.denominator), loopItem("Next", 1, 100, 3, 4)});
    const SetlistBuilder::Report report = build(asked);
    EXPECT_EQ(report.arranged, (Strings{"Next (click loop)", "Solo (click loop)"}));
    EXPECT_TRUE(report.direct.empty() && report.converted.empty());

    const ALSDocument lent = ALSDocument::load(dir / "work" / "Solo [click only 0].als");
    const std::vector<TempoMap::Point> tempo = liveset::tempoEvents(lent.root());
    ASSERT_FALSE(tempo.empty());
    EXPECT_DOUBLE_EQ(tempo.front().bpm, c.lentBpm);
    const std::vector<liveset::TimeSignatureEvent> meter = liveset::timeSignatureEvents(lent.root());
    ASSERT_FALSE(meter.empty());
    EXPECT_EQ(meter.front().code, c.lentCode);
    EXPECT_TRUE(fs::exists(dir / "work" / "Next [click only 0].als")) << "the second loop's own lent set";
    EXPECT_EQ(titlesOf(asked.output), (Strings{"Solo", "Next"}));
}

INSTANTIATE_TEST_SUITE_P(Meters, ClickOnlySetList,
                         ::testing::Values(LendCase{"SixEightAtNinety", 90, 6, 8, 90, 302}, LendCase{"NoMeterNoTempo", 0, 0, 4, 120, 201},
                                           LendCase{"NegativeMeterAndTempo", -5, -3, 8, 120, 201},
                                           LendCase{"ZeroDenominator", 140, 7, 0, 140, 201}),
                         test::LabelName{});

namespace {

struct ArrangeCase {
    std::string label;
    std::string name;
    bool viaAbleSet = false;
    bool ableSetOn = true;
    std::string line;
    std::string file;
};

void PrintTo(const ArrangeCase& c, std::ostream* out) { *out << c.label; }

class ArrangedSetList : public SetlistBuild, public ::testing::WithParamInterface<ArrangeCase> {};

}  // namespace

// The verse and chorus alone: through AbleSet only when the item asks for it and the add-on is on
// (the left-out sections then stay as skips); an arrangement without a name is "custom".
TEST_P(ArrangedSetList, TheArrangementIsRenderedAndReported)
{
    const ArrangeCase& c = GetParam();
    InMemoryDefaults defaults;
    defaults.set("addon.ableSet", c.ableSetOn);
    Environment withSwitch = environment();
    withSwitch.defaults = &defaults;
    liveset::ArrangedSection verse = mapSection(1);
    verse.loopCount = 2;
    const SetlistBuilder::Request asked = request({arrangedItem(arranged(), c.name, {verse, mapSection(2)}, c.viaAbleSet)});
    const SetlistBuilder::Report report = SetlistBuilder::build(asked, withSwitch, {});
    EXPECT_EQ(report.arranged, Strings{c.line});
    EXPECT_EQ(report.direct, Strings{"Arranged"});
    EXPECT_TRUE(fs::exists(dir / "work" / c.file)) << c.file;
    const std::string sections = test::gunzipFile(dir / "work" / c.file);
    EXPECT_EQ(sections.find("VERSE +LOOP:2") != std::string::npos, c.viaAbleSet && c.ableSetOn)
        << "loop counts reach the render only through AbleSet";
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ArrangedSetList,
    ::testing::Values(ArrangeCase{"Rendered", "Short", false, true, "Arranged (Short)", "Arranged [Short].als"},
                      ArrangeCase{"ViaAbleSet", "Short", true, true, "Arranged (Short, skips via AbleSet)", "Arranged [Short].als"},
                      ArrangeCase{"AddOnOff", "Short", true, false, "Arranged (Short)", "Arranged [Short].als"},
                      ArrangeCase{"Unnamed", "", false, true, "Arranged (custom)", "Arranged [custom].als"}),
    test::LabelName{});

// A song whose arrangement cannot be planned (its set was moved away from its card) is merged as
// built, with the reason among the warnings; the build goes on.
TEST_F(SetlistBuild, ASongThatCannotBeRenderedIsMergedAsBuilt)
{
    fs::create_directories(dir / "moved");
    fs::copy_file(*s_alpha, dir / "moved" / "Alpha.als");
    const SetlistBuilder::Request asked = request({arrangedItem(songAt(dir / "moved" / "Alpha.als", "Alpha", "G"), "Short", {mapSection(0)}),
                                                   songItem(charlie())});
    const SetlistBuilder::Report report = build(asked);
    EXPECT_EQ(report.arranged, Strings{});
    ASSERT_EQ(report.arrangementWarnings.size(), 1u);
    EXPECT_TRUE(report.arrangementWarnings[0].starts_with("Alpha: could not render \"Short\" (")) << report.arrangementWarnings[0];
    EXPECT_TRUE(report.arrangementWarnings[0].ends_with("); merged as built")) << report.arrangementWarnings[0];
    EXPECT_EQ(titlesOf(asked.output), (Strings{"Alpha", "Charlie"}));
}

// Titles name the work files only as sound path components, and equal titles and arrangement
// names never overwrite each other's files.
TEST_F(SetlistBuild, WorkFilesStayInTheWorkFolderAndApart)
{
    Song escaping = arranged();
    escaping.title = "../../Escape/Me";
    const SetlistBuilder::Request asked = request({arrangedItem(arranged(), "Short", {mapSection(0)}),
                                                   arrangedItem(arranged(), "Short", {mapSection(1)}),
                                                   arrangedItem(escaping, "Short", {mapSection(2)})});
    const SetlistBuilder::Report report = build(asked);
    EXPECT_EQ(report.arrangementWarnings, Strings{});
    EXPECT_EQ(test::treeOf(dir / "work"), (Strings{".._.._Escape_Me [Short].als", "Arranged [Short] (2).als", "Arranged [Short].als"}));
    EXPECT_FALSE(fs::exists(dir / "Escape"));
    EXPECT_NE(test::gunzipFile(dir / "work" / "Arranged [Short].als"), test::gunzipFile(dir / "work" / "Arranged [Short] (2).als"));
}

TEST(SetlistWorkFileName, KeepsSoundNamesAndMendsTheRest)
{
    EXPECT_EQ(SetlistBuilder::workFileName("Grace", " [A].als", "Song"), "Grace [A].als");
    EXPECT_EQ(SetlistBuilder::workFileName("AC/DC", ".als", "Song"), "AC_DC.als");
    EXPECT_EQ(SetlistBuilder::workFileName("..", "", "Song"), "Song");
    EXPECT_EQ(SetlistBuilder::workFileName("", "", "Song"), "Song");
    EXPECT_EQ(SetlistBuilder::workFileName("Tab\there", "", "Song"), "Tab_here");
    const std::string longName = SetlistBuilder::workFileName(std::string(300, 'x'), " [click loop 3].als", "LOOP");
    EXPECT_EQ(longName.size(), 255u);
    EXPECT_TRUE(longName.ends_with(" [click loop 3].als"));
    // Shortened by whole characters: an accented letter that no longer fits goes entirely.
    std::string accents = std::string(235, 'x');
    for (int i = 0; i < 10; ++i) accents += "\xC3\xA9";
    const std::string shortened = SetlistBuilder::workFileName(accents, " [click loop 3].als", "LOOP");
    EXPECT_EQ(shortened, std::string(235, 'x') + " [click loop 3].als");
}

// Without a work folder each build makes a private one of its own: another user cannot have made it
// beforehand, and two builds never share one.
TEST_F(SetlistBuild, WithoutAWorkFolderEachBuildHasAPrivateOne)
{
    SetlistBuilder::Request asked = request({songItem(alpha()), loopItem("Pad")});
    asked.workFolder.reset();
    const SetlistBuilder::Report first = build(asked);
    const SetlistBuilder::Report second = build(asked);
    EXPECT_NE(first.workFolder, second.workFolder);
    for (const fs::path& folder : {first.workFolder, second.workFolder}) {
        EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
        EXPECT_TRUE(folder.filename().string().starts_with("Corvanta-Convert-")) << folder;
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
        EXPECT_TRUE(fs::exists(folder / "Pad [click loop 1].als"));
        fs::remove_all(folder);
    }
}

TEST_F(SetlistBuild, NeverWritesOverASongsOwnSet)
{
    fs::create_directories(dir / "song");
    const fs::path own = dir / "song" / "Alpha.als";
    fs::copy_file(*s_alpha, own);
    const std::string before = test::readBytes(own);
    SetlistBuilder::Request asked = request({songItem(songAt(own, "Alpha")), songItem(charlie())});
    asked.output = own;
    EXPECT_THROW(build(asked), SetlistBuilder::OutputError);
    EXPECT_EQ(test::readBytes(own), before);
}

// A MultiTracks download is converted in the work folder into a folder named after its title.
TEST_F(SetlistBuild, AMultiTracksDownloadIsConvertedFirst)
{
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    const SetlistBuilder::Request asked = request({songItem(songAt(download.set, "Fixture Song", "Ab")), songItem(alpha())});
    const SetlistBuilder::Report report = build(asked);
    EXPECT_EQ(report.converted, Strings{"Fixture Song"});
    EXPECT_EQ(report.direct, Strings{"Alpha"});
    EXPECT_TRUE(fs::is_directory(dir / "work" / "Fixture Song"));
    EXPECT_EQ(titlesOf(asked.output).size(), 2u);
}

namespace {

class SetlistCancel : public SetlistBuild, public ::testing::WithParamInterface<test::CancelCase> {};

}  // namespace

TEST_P(SetlistCancel, StopsBeforeTheSetIsWritten)
{
    test::ProgressRecorder recorder(GetParam());
    const SetlistBuilder::Request asked = request({songItem(alpha()), loopItem("Pad"), songItem(charlie())});
    if (GetParam().cancels()) {
        EXPECT_THROW(SetlistBuilder::build(asked, environment(), recorder.progress()), Cancelled);
        EXPECT_FALSE(fs::exists(asked.output));
    } else {
        SetlistBuilder::build(asked, environment(), recorder.progress());
        EXPECT_TRUE(fs::exists(asked.output));
    }
    recorder.expectOrderly(!GetParam().cancels());
}

INSTANTIATE_TEST_SUITE_P(Cases, SetlistCancel, ::testing::ValuesIn(test::cancelCases(3)), test::LabelName{});

// The command line: a set list file with a relative song path, a click loop and a usage error.
TEST_F(SetlistBuild, TheCommandBuildsASetListFileAndNamesTheItemThatIsWrong)
{
    const fs::path list = dir / "list.json";
    test::writeBytes(list, nlohmann::json{{"items",
                                           {{{"song", fs::relative(*s_alpha, s_dir->path()).string()}},
                                            {{"clickLoop", {{"name", "Pad"}, {"bars", 2}, {"bpm", 90}, {"time", "6/8"}, {"countIn", true}}}},
                                            {{"song", s_charlie->string()}}}}}
                                         .dump());
    const std::string userLibrary = " --user-library " + test::q(environment().userLibrary);
    const test::RunResult built = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(s_dir->path()) + " --out " +
                                                 test::q(dir / "Gig.als") + " --work " + test::q(dir / "work") + userLibrary);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const nlohmann::json report = nlohmann::json::parse(built.out);
    EXPECT_EQ(report["arranged"], nlohmann::json::array({"Pad (click loop)"}));
    EXPECT_EQ(report["direct"].size(), 2u);
    EXPECT_TRUE(fs::exists(dir / "Gig.als"));

    test::writeBytes(list, R"({"items": [{"song": "alpha"}, {"song": "nowhere"}]})");
    const test::RunResult missing = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(s_dir->path()) + " --out " +
                                                   test::q(dir / "Other.als") + userLibrary);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Item 2 of list.json"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "Other.als"));

    const test::RunResult usage = test::kestrova("setlist build " + test::q(list) + " --out " + test::q(dir / "Other.als"));
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("--library"), std::string::npos) << usage.err;
}

}  // namespace selvy::setlist
