#include "setlist/SetlistBuilder.h"

#include "arrange/ArrangeFixture.h"
#include "fixtures/BuiltSongFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Environment.h"
#include "foundation/FileError.h"
#include "foundation/Limits.h"
#include "foundation/Progress.h"
#include "foundation/UserDefaults.h"
#include "library/SetTitles.h"
#include "liveset/ALSDocument.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerPipeline.h"
#include "merger/MergeError.h"
#include "music/MusicalKey.h"
#include "music/TimeSignature.h"
#include "songcard/SongCardFile.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/ParamNames.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>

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

namespace {

/// Points the process's temporary directory at a folder of the test's own while it lives.
class TemporaryDirectoryOf {
public:
    explicit TemporaryDirectoryOf(const fs::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        fs::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryDirectoryOf()
    {
        if (m_old) ::setenv("TMPDIR", m_old->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

/// The entries of a folder, by name.
std::set<std::string> temporaryEntriesOf(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

/// At every step of a build, the build's own work folders in the temporary directory and
/// their permissions.
class WorkFolderWatch : public ProgressSink {
public:
    explicit WorkFolderWatch(fs::path temporary) : m_temporary(std::move(temporary)) {}
    void report(double, std::string_view) override
    {
        for (const std::string& name : temporaryEntriesOf(m_temporary)) {
            struct stat info {};
            if (::stat((m_temporary / name).c_str(), &info) == 0) seen[name] = info.st_mode & 0777;
        }
    }
    std::map<std::string, unsigned> seen;

private:
    fs::path m_temporary;
};

}  // namespace

// Without a work folder each build makes a private one of its own (another user cannot have
// made it beforehand, and two builds never share one) and removes it when it ends, whether it
// built the set or failed.
TEST_F(SetlistBuild, WithoutAWorkFolderEachBuildHasAPrivateOneThatGoesWhenItEnds)
{
    const fs::path temporary = dir / "tmp";
    const TemporaryDirectoryOf redirected(temporary);
    SetlistBuilder::Request asked = request({songItem(alpha()), loopItem("Pad")});
    asked.workFolder.reset();
    WorkFolderWatch watch(temporary);
    Progress progress;
    progress.sink = &watch;
    const SetlistBuilder::Report first = SetlistBuilder::build(asked, environment(), progress);
    const SetlistBuilder::Report second = SetlistBuilder::build(asked, environment(), progress);
    EXPECT_TRUE(first.workFolder.empty()) << "no folder is reported that is gone";
    ASSERT_EQ(watch.seen.size(), 2u) << "each build had a folder of its own";
    for (const auto& [name, mode] : watch.seen) {
        EXPECT_TRUE(name.starts_with("Corvanta-Convert-")) << name;
        EXPECT_EQ(mode, 0700u) << name;
    }
    EXPECT_TRUE(fs::exists(asked.output));
    EXPECT_TRUE(temporaryEntriesOf(temporary).empty()) << "the work folders are removed after the build";

    test::writeBytes(dir / "broken.als", "no set");
    asked.items.push_back(songItem(songAt(dir / "broken.als", "Broken")));
    asked.output = dir / "Failed.als";
    EXPECT_ANY_THROW(build(asked));
    EXPECT_TRUE(temporaryEntriesOf(temporary).empty()) << "and after a failed one";
}

// Click-loop values no set can hold are refused before anything is made, naming the item:
// a meter of 2,147,483,647 beats grew a click clip without end, "4/3" and a tempo of
// 1e-300 were written as given, and bars past 999 were cut without a word.
TEST_F(SetlistBuild, AClickLoopNoSetCanHoldIsRefusedByItsPlaceInTheList)
{
    struct Case {
        const char* name;
        int64_t bars;
        double bpm;
        int64_t numerator;
        int64_t denominator;
        const char* named;
    };
    const Case cases[] = {
        {"a bar of 2147483647 beats", 2, 0, 2'147'483'647, 4, "meter"},
        {"a meter over 3", 2, 0, 4, 3, "meter"},
        {"a meter over 32", 2, 0, 4, 32, "meter"},
        {"a tempo of almost nothing", 2, 1e-300, 0, 0, "tempo"},
        {"a tempo past 999", 2, 1000, 0, 0, "tempo"},
        {"1000 bars", 1000, 0, 0, 0, "bars"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetItem loop = loopItem("Pad", 2, c.bpm, c.numerator, c.denominator);
        loop.clickLoop->clickLoopBars = c.bars;
        const SetlistBuilder::Request asked = request({songItem(alpha()), loop});
        try {
            build(asked);
            FAIL() << "built";
        } catch (const SetlistBuilder::ItemError& error) {
            EXPECT_NE(std::string(error.what()).find("Item 2 of the set list"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(asked.output));
        EXPECT_FALSE(fs::exists(dir / "work"));
    }
}

TEST_F(SetlistBuild, MoreItemsThanASetTakesAreRefusedBeforeAnythingIsMade)
{
    SetlistBuilder::Request asked = request(std::vector<SetItem>(Limits::maxSetlistItems + 1, songItem(alpha())));
    EXPECT_THROW(build(asked), ALSMerger::MergeSizeError);
    EXPECT_FALSE(fs::exists(dir / "work"));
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

// A download's meter changes went into the set list's set as stored: a code that is no number,
// one no meter has, and a change past every beat were written as they were and the build said
// it succeeded. Such a download is refused as a build of it is, naming its set, with no set.
TEST_F(SetlistBuild, ADownloadWithMetersLiveCannotPlayIsRefusedNamingItsSet)
{
    struct Case {
        const char* name;
        const char* change;
        const char* said;
    };
    const Case cases[] = {
        {"a code that is no number", R"(<EnumEvent Time="8" Value="abc" />)", "\"abc\", which is no meter Live reads"},
        {"a negative code", R"(<EnumEvent Time="8" Value="-5" />)", "which Live does not play"},
        {"a code of no meter", R"(<EnumEvent Time="8" Value="99999" />)", "which Live does not play"},
        {"a change past every beat", R"(<EnumEvent Time="1e300" Value="302" />)", "has a meter change at beat"},
    };
    const fixtures::Download download = fixtures::writeDownload(dir.path());
    const std::string stored = test::gunzipFile(download.set);
    const std::string change = R"(<EnumEvent Time="8" Value="302" />)";
    ASSERT_NE(stored.find(change), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = stored;
        xml.replace(xml.find(change), change.size(), c.change);
        ALSDocument::parse(xml, "download").write(download.set);
        const SetlistBuilder::Request asked = request({songItem(alpha()), songItem(songAt(download.set, "Fixture Song", "Ab"))});
        try {
            build(asked);
            FAIL() << "built";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), download.set);
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(asked.output));
        EXPECT_FALSE(fs::exists(dir / "work" / "Fixture Song" / "Fixture Song.als"));
    }
}

// A download placed first in a set list plays in the set what it plays on its own: every tempo
// point and every meter change, the 6/8 from beat 8 among them, at its own beats.
TEST_F(SetlistBuild, ADownloadKeepsItsTempoAndMeterChangesInTheSet)
{
    fixtures::DownloadSpec spec;
    spec.seconds = 14;  // 72 bpm for 4 beats, then 96: the song ends near beat 20.4, past the 6/8 change
    const fixtures::Download download = fixtures::writeDownload(dir.path(), spec);
    const SetlistBuilder::Request asked = request({songItem(songAt(download.set, "Fixture Song", "Ab")), songItem(alpha())});
    build(asked);

    const ALSDocument merged = ALSDocument::load(asked.output);
    const std::vector<liveset::TimeSignatureEvent> meters = liveset::timeSignatureEvents(merged.root());
    ASSERT_GE(meters.size(), 2u);
    EXPECT_EQ(meters[0], (liveset::TimeSignatureEvent{0, 201}));
    EXPECT_EQ(meters[1], (liveset::TimeSignatureEvent{8, 302})) << "the download's 6/8 change";
    const std::vector<TempoMap::Point> tempo = liveset::tempoEvents(merged.root());
    ASSERT_GE(tempo.size(), 2u);
    EXPECT_EQ(tempo[0], (TempoMap::Point{0, 72}));
    EXPECT_EQ(tempo[1], (TempoMap::Point{4, 96}));
    test::expectLive12Opens(asked.output);
}

// A song built from a download plays in the set list the tempo and meters of its download, from
// where it starts: its last tempo is not bent to make its audio end on a bar line.
TEST_F(SetlistBuild, ABuiltSongKeepsTheTempoAndMetersOfItsDownload)
{
    fixtures::BuiltSongSpec delta;
    delta.title = "Delta";
    delta.tempo = {{0, 84}, {8, 100}, {16, 92}};
    delta.meter = {{0, 201}, {12, 302}};
    delta.seconds = 15.5;  // the audio ends at beat 23.6
    const fs::path built = fixtures::buildSongSet(dir / "delta", delta, environment());
    const SetlistBuilder::Request asked = request({songItem(alpha()), songItem(songAt(built, "Delta"))});
    build(asked);

    const ALSDocument merged = ALSDocument::load(asked.output);
    const std::vector<pugi::xml_node> titles = SetTitles::titleLocators(merged.root());
    ASSERT_EQ(titles.size(), 2u);
    const double start = titles[1].child("Time").attribute("Value").as_double();
    ASSERT_GT(start, 0);
    std::vector<TempoMap::Point> tempo;
    for (const TempoMap::Point& point : liveset::tempoEvents(merged.root()))
        if (point.beat >= start) tempo.push_back({point.beat - start, point.bpm});
    EXPECT_EQ(tempo, (std::vector<TempoMap::Point>{{0, 84}, {8, 100}, {16, 92}}));
    // The meter in force where the song starts (the song before is in 4/4 too), then its own.
    std::vector<liveset::TimeSignatureEvent> meters = {{0, 0}};
    for (const liveset::TimeSignatureEvent& event : liveset::timeSignatureEvents(merged.root())) {
        if (event.beat <= start) meters.front().code = event.code;
        else meters.push_back({event.beat - start, event.code});
    }
    EXPECT_EQ(meters, (std::vector<liveset::TimeSignatureEvent>{{0, 201}, {12, 302}}));
    test::expectLive12Opens(asked.output);
}

// A song without a key gets its title locator like every other song, and a download named
// "Title - Artist" never has its title (or its artist) written as its key.
TEST_F(SetlistBuild, EverySongHasATitleAndNoTextThatIsNoKeyIsWrittenAsOne)
{
    fixtures::DownloadSpec named;
    named.folderName = "Dawn Song - Fixture Band";
    const fixtures::Download download = fixtures::writeDownload(dir.path(), named);
    const SetlistBuilder::Request asked = request({songItem(songAt(download.set, "Dawn Song")), songItem(alpha()), songItem(songAt(*s_charlie, "Charlie"))});
    build(asked);

    EXPECT_EQ(titlesOf(asked.output), (Strings{"Dawn Song", "Alpha", "Charlie"}));
    const ALSDocument merged = ALSDocument::load(asked.output);
    for (pugi::xml_node locator : SetTitles::titleLocators(merged.root())) {
        const std::string name = locator.child("Name").attribute("Value").value();
        const std::optional<SetTitles::TitleParts> parts = SetTitles::parseTitle(name);
        ASSERT_TRUE(parts) << name;
        if (parts->key) {
            EXPECT_TRUE(MusicalKey::parse(*parts->key)) << name;
        }
    }
    test::expectLiveAccepts(asked.output);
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

    // Numbers past the signed 64-bit range read as unsigned: taken as signed they would wrap
    // round to a small number that passes the range check.
    for (const char* item : {R"({"song": "alpha", "transpose": 18446744073709551615})", R"({"song": "alpha", "transpose": 9223372036854775808})",
                             R"({"clickLoop": {"bars": 18446744073709551615}})", R"({"clickLoop": {"bars": 2, "countIn": 18446744073709551615}})"}) {
        SCOPED_TRACE(item);
        test::writeBytes(list, std::string(R"({"items": [{"song": "alpha"}, )") + item + "]}");
        const test::RunResult wrapped = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(s_dir->path()) + " --out " +
                                                       test::q(dir / "Other.als") + userLibrary);
        EXPECT_EQ(wrapped.exitCode, 1);
        EXPECT_NE(wrapped.err.find("Item 2 of list.json"), std::string::npos) << wrapped.err;
        EXPECT_FALSE(fs::exists(dir / "Other.als"));
    }
}

// A set-list file holds the merge plan's keys beside its items, and each item its own transition.
TEST_F(SetlistBuild, TheCommandTakesThePlansKeysAndATransitionPerItem)
{
    const fs::path list = dir / "list.json";
    const nlohmann::json items = {
        {{"song", s_alpha->string()}, {"titleOverride", "Opener"}},
        {{"clickLoop", {{"name", "Pad"}, {"bars", 2}, {"bpm", 90}, {"time", "6/8"}}}, {"transition", {{"gap", 2}}}},
        {{"song", s_charlie->string()}, {"transpose", 2}, {"transition", {{"overlap", 1}, {"crossfade", true}}}}};
    test::writeBytes(list, nlohmann::json{{"collapseToOneGroup", true}, {"trackRenames", {{"Bass", "Low End"}}}, {"items", items}}.dump());
    const std::string userLibrary = " --user-library " + test::q(environment().userLibrary);
    for (const bool onTemplate : {false, true}) {
        SCOPED_TRACE(onTemplate ? "onto a template" : "no template");
        const fs::path out = dir / (onTemplate ? "OnTemplate.als" : "Gig.als");
        const test::RunResult built = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(s_dir->path()) + " --out " +
                                                     test::q(out) + userLibrary + (onTemplate ? " --template " + test::q(*s_alpha) : std::string()));
        ASSERT_EQ(built.exitCode, 0) << built.err;
        test::expectLiveAccepts(out);
        const ALSDocument merged = ALSDocument::load(out);
        if (!onTemplate) {
            // One group for every song's stems, renamed as the plan says.
            EXPECT_EQ(XMLElement::childrenNamed(merged.liveSet().child("Tracks"), "GroupTrack").size(), 1u);
            size_t lowEnd = 0;
            for (pugi::xml_node track : XMLElement::childElements(merged.liveSet().child("Tracks")))
                lowEnd += XMLElement::valueAtPath(track, "Name/EffectiveName") == "Low End" ? 1 : 0;
            EXPECT_EQ(lowEnd, 2u);
        }
    }

    test::writeBytes(list, nlohmann::json{{"oneGroup", true}, {"items", items}}.dump());
    const test::RunResult unknown = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(s_dir->path()) + " --out " +
                                                   test::q(dir / "No.als") + userLibrary);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("\"oneGroup\""), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("\"collapseToOneGroup\""), std::string::npos) << unknown.err;

    test::writeBytes(list, nlohmann::json{{"items", {{{"song", s_alpha->string()}, {"transition", {{"fade", 2}}}}}}}.dump());
    const test::RunResult badJoin = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(s_dir->path()) + " --out " +
                                                   test::q(dir / "No.als") + userLibrary);
    EXPECT_EQ(badJoin.exitCode, 1);
    EXPECT_NE(badJoin.err.find("Item 1 of list.json"), std::string::npos) << badJoin.err;
    EXPECT_FALSE(fs::exists(dir / "No.als"));
}

/// The names of the merged set's locators from `from` (inclusive) to `to` (exclusive), in beats.
Strings locatorNamesBetween(const fs::path& set, double from, double to)
{
    const ALSDocument document = ALSDocument::load(set);
    Strings names;
    for (pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(document.liveSet(), "Locators/Locators"), "Locator")) {
        const double time = locator.child("Time").attribute("Value").as_double(-1);
        if (time >= from - 1e-6 && time < to - 1e-6) names.push_back(locator.child("Name").attribute("Value").value());
    }
    return names;
}

// The command line builds a song in a saved arrangement of its card, with a title of its own for
// the night, and a transposed song onto a set template; the set passes every check of a set Live
// opens.
TEST_F(SetlistBuild, TheCommandBuildsAnArrangementATransposedSongAndATitleOverrideOntoATemplate)
{
    const fs::path arrangedSet = test::arrangeSong().copyTo(dir / "library");
    songcard::NamedArrangement shortOne;
    shortOne.name = "Short";
    shortOne.sections = {mapSection(0), mapSection(2), mapSection(3)};
    ASSERT_TRUE(songcard::saveArrangementToCard(arrangedSet, shortOne, environment()));
    const fs::path list = dir / "list.json";
    test::writeBytes(list, nlohmann::json{{"items",
                                           {{{"song", fs::relative(arrangedSet.parent_path(), dir / "library").string()},
                                             {"arrangement", "Short"},
                                             {"titleOverride", "Opener"}},
                                            {{"song", s_alpha->string()}, {"transpose", 2}}}}}
                                         .dump());
    const fs::path out = dir / "Gig.als";
    const test::RunResult built = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(dir / "library") + " --out " +
                                                 test::q(out) + " --work " + test::q(dir / "work") + " --template " + test::q(*s_charlie) +
                                                 " --user-library " + test::q(environment().userLibrary));
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const nlohmann::json report = nlohmann::json::parse(built.out);
    ASSERT_EQ(report["arranged"].size(), 1u) << built.out;
    EXPECT_TRUE(report["arranged"][0].get<std::string>().ends_with(" (Short)")) << built.out;
    EXPECT_EQ(report["arrangementWarnings"], nlohmann::json::array()) << built.out;

    // The title override names the arranged song; Alpha keeps its own.
    EXPECT_EQ(titlesOf(out), (Strings{"Opener", "Alpha"})) << testing::PrintToString(locatorNamesBetween(out, -1, 1e9));
    // The arrangement leaves the verse out and keeps the rest, in order.
    const ALSDocument merged = ALSDocument::load(out);
    const std::vector<pugi::xml_node> titles = SetTitles::titleLocators(merged.root());
    ASSERT_EQ(titles.size(), 2u);
    Strings sections;
    for (const std::string& name : locatorNamesBetween(out, titles[0].child("Time").attribute("Value").as_double(),
                                                       titles[1].child("Time").attribute("Value").as_double()))
        if (name == "> INTRO" || name == "> VERSE" || name == "> CHORUS" || name == "> BRIDGE") sections.push_back(name);
    EXPECT_EQ(sections, (Strings{"> INTRO", "> CHORUS", "> BRIDGE"}));
    // Alpha plays two semitones up.
    const pugi::xml_node tracks = merged.liveSet().child("Tracks");
    std::string alphaGroup;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "GroupTrack"))
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") == "Alpha") alphaGroup = track.attribute("Id").value();
    ASSERT_FALSE(alphaGroup.empty());
    std::set<std::string> pitches;
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") == "Bass" && XMLElement::valueAtPath(track, "TrackGroupId") == alphaGroup)
            for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip")) pitches.insert(XMLElement::valueAtPath(clip, "PitchCoarse").value_or("0"));
    EXPECT_EQ(pitches, std::set<std::string>{"2"});
    // The template is the base: its own group stands in the set though no item plays Charlie.
    size_t charlieGroups = 0;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "GroupTrack"))
        charlieGroups += XMLElement::valueAtPath(track, "Name/EffectiveName") == "Charlie" ? 1 : 0;
    EXPECT_EQ(charlieGroups, 1u);

    test::expectLiveAccepts(out);
    for (const std::string& check : {"set check " + test::q(out) + " --live 12", "set invariants " + test::q(out)}) {
        const test::RunResult result = test::kestrova(check);
        EXPECT_EQ(result.exitCode, 0) << check << "\n" << result.out << result.err;
    }
}

// Every place a click loop is typed holds it to one rule, and says which value broke it.
TEST_F(SetlistBuild, EveryCommandHoldsClickLoopValuesToOneRule)
{
    struct Case {
        const char* name;
        nlohmann::json loop;
        const char* lender;  // the same values as click-lender arguments
        const char* named;
    };
    const Case cases[] = {
        {"a bar of 2147483647 beats", {{"bars", 2}, {"time", "2147483647/4"}}, "--bars 2 --time 2147483647/4 --bpm 120", "time"},
        {"a meter over 3", {{"bars", 2}, {"time", "4/3"}}, "--bars 2 --time 4/3 --bpm 120", "time"},
        {"1000 beats in a bar", {{"bars", 2}, {"time", "1000/4"}}, "--bars 2 --time 1000/4 --bpm 120", "time"},
        {"a tempo of almost nothing", {{"bars", 2}, {"bpm", 1e-300}}, "--bars 2 --time 4/4 --bpm 1e-300", "bpm"},
        {"1000 bars", {{"bars", 1000}}, "--bars 1000 --time 4/4 --bpm 120", "bars"},
        {"no whole number of bars", {{"bars", 2.5}}, "--bars 2.5 --time 4/4 --bpm 120", "bars"},
    };
    const std::string userLibrary = " --user-library " + test::q(environment().userLibrary);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path list = dir / "list.json";
        test::writeBytes(list, nlohmann::json{{"items", {{{"clickLoop", c.loop}}}}}.dump());
        const test::RunResult setlist = test::kestrova("setlist build " + test::q(list) + " --library " + test::q(s_dir->path()) + " --out " +
                                                       test::q(dir / "Gig.als") + userLibrary);
        EXPECT_EQ(setlist.exitCode, 1) << setlist.err;
        EXPECT_NE(setlist.err.find("Item 1 of list.json"), std::string::npos) << setlist.err;
        EXPECT_NE(setlist.err.find(std::string("\"") + c.named + "\""), std::string::npos) << setlist.err;
        const test::RunResult lender = test::kestrova(std::string("set click-lender ") + c.lender + " --out " + test::q(dir / "Lent.als"));
        EXPECT_EQ(lender.exitCode, 2) << lender.err;
        EXPECT_NE(lender.err.find(std::string("--") + c.named), std::string::npos) << lender.err;
        const std::string rule = setlist.err.substr(setlist.err.find(" must "), 20);
        EXPECT_NE(lender.err.find(rule), std::string::npos) << "one sentence for one rule: " << lender.err;
        EXPECT_FALSE(fs::exists(dir / "Gig.als"));
        EXPECT_FALSE(fs::exists(dir / "Lent.als"));
    }
}

// SIGINT in the middle of a build without --work: the build stops, and its temporary work
// folder goes with it.
TEST_F(SetlistBuild, AnInterruptedCommandLeavesNoWorkFolderBehind)
{
    const fs::path temporary = dir / "tmp";
    fs::create_directories(temporary);
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 40; ++i) items.push_back({{"song", s_alpha->string()}});
    const fs::path list = dir / "list.json";
    test::writeBytes(list, nlohmann::json{{"items", items}}.dump());
    const std::string command = "TMPDIR=" + test::q(temporary) + " " + test::shellQuote(KESTROVA_CLI) + " setlist build " + test::q(list) +
                                " --library " + test::q(s_dir->path()) + " --out " + test::q(dir / "Gig.als") + " --user-library " +
                                test::q(environment().userLibrary);
    const fs::path err = dir / "err.txt";
    // Started in the background; the signal goes once the build reports its first step.
    const test::RunResult result = test::run("( " + command + " 2>" + test::q(err) + " >/dev/null & pid=$!; "
                                             "for i in $(seq 1 600); do grep -q Preparing " + test::q(err) + " && break; sleep 0.05; done; "
                                             "kill -INT $pid; wait $pid; echo $? )");
    EXPECT_EQ(result.out, "130\n") << test::readBytes(err);
    EXPECT_NE(test::readBytes(err).find("Interrupted"), std::string::npos) << test::readBytes(err);
    EXPECT_TRUE(temporaryEntriesOf(temporary).empty());
    EXPECT_FALSE(fs::exists(dir / "Gig.als"));

    // Without a signal the command also leaves nothing in the temporary directory.
    test::writeBytes(list, nlohmann::json{{"items", {{{"song", s_alpha->string()}}}}}.dump());
    const test::RunResult built = test::run(command);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_TRUE(nlohmann::json::parse(built.out)["workFolder"].is_null());
    EXPECT_TRUE(temporaryEntriesOf(temporary).empty());
}

}  // namespace selvy::setlist
