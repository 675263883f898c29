// The guide lanes of a folder of stems as `kestrova convert` builds it from the Song Editor's
// saved edits: where its sections are called out when the meter changes, how its count-in meets
// the first announcement, and sections that start within one bar of each other.
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "support/ApplyDrafts.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;

namespace {

using Lane = std::vector<std::pair<std::string, double>>;

struct Meter {
    double beat;
    int num;
    int den;
};

struct Section {
    double beat;
    std::string name;
};

/// A folder of stems the musician has set up in the Song Editor and left as a draft.
struct FolderSong {
    std::string title;
    std::string timeSig = "4:4";
    std::vector<Meter> changes{};
    std::vector<Section> sections{};
    bool countIn = false;
    bool countInBeforeSong = true;
    int countInBars = 1;
};

struct BuiltLanes {
    Lane guide;
    Lane loopGuide;
};

Lane laneOf(const ALSDocument& set, const char* track)
{
    Lane lane;
    for (const liveset::TimedName& clip : liveset::clipsOnTrack(set.root(), track)) lane.emplace_back(clip.name, clip.beat.beats());
    return lane;
}

/// Writes the song's folder of stems with its draft into `parent`.
void writeFolderSong(const fs::path& parent, const FolderSong& song)
{
    const fs::path folder = parent / song.title;
    test::writeTone(folder / "Bass.wav");
    std::vector<test::DraftSection> sections;
    for (const Section& section : song.sections) sections.push_back({section.beat, section.name, "", ""});
    nlohmann::json draft = test::editDraft(folder / "unused", sections);
    draft["sourceFolder"] = test::fileURL(folder, true);
    draft["alsURL"] = test::fileURL(folder, true);
    draft["isManual"] = true;
    draft["stems"] = {"Bass"};
    draft["meta"]["title"] = song.title;
    draft["meta"]["timeSig"] = song.timeSig;
    // A tempo point far on makes the song long enough for every section.
    draft["tempoPoints"] = {{{"beat", 0}, {"bpm", 100}}, {{"beat", 96}, {"bpm", 100}}};
    for (const Meter& change : song.changes) draft["meterChanges"].push_back({{"beat", change.beat}, {"num", change.num}, {"den", change.den}});
    draft["countInOn"] = song.countIn;
    draft["countInBeforeSong"] = song.countInBeforeSong;
    draft["countInBars"] = song.countInBars;
    test::writeBytes(folder / ".kestrova-draft.json", draft.dump());
}

/// The songs as one `kestrova convert` of their folders builds them, by title, each set's lanes
/// read back from it; a song that is not built has no entry.
std::map<std::string, BuiltLanes> convertFolders(const std::vector<FolderSong>& songs)
{
    test::TempDir dir;
    for (const FolderSong& song : songs) writeFolderSong(dir / "Stems", song);
    const auto result = test::kestrova("convert " + test::q(dir / "Stems") + " --library " + test::q(dir / "Library") + " --user-library " +
                                           test::q(dir / "User Library") + " --artist 'Harbor Choir'",
                                       "HOME=" + test::q(dir.path()) + " ");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, BuiltLanes> built;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json printed = nlohmann::json::parse(line, nullptr, false);
        if (!printed.is_object() || !printed.contains("set")) continue;
        const fs::path set = printed["set"].get<std::string>();
        test::expectLiveAccepts(set);
        const ALSDocument document = ALSDocument::load(set);
        built[printed["title"].get<std::string>()] = {laneOf(document, "+GUIDE"), laneOf(document, "+LOOPGUIDE")};
    }
    EXPECT_EQ(built.size(), songs.size()) << result.out << result.err;
    return built;
}

}  // namespace

// A section is called out one bar before it, the bar the set plays there: where the meter changes
// at the section, a bar of the meter before it, on the bar line the loop guide uses too. A song in
// one meter keeps the lanes it always had, a section in mid-bar included.
TEST(StemFolderCallouts, ASectionIsCalledOutOnTheBarTheSetPlaysBeforeIt)
{
    struct Case {
        FolderSong song;
        Lane guide;
        Lane loopGuide;
    };
    const std::vector<Case> cases = {
        {{.title = "Four Then Six Eight", .changes = {{16, 6, 8}}, .sections = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {25, "Bridge"}}},
         {{"VERSE 1", 4}, {"CHORUS", 12}, {"BRIDGE", 22}},
         {{"VERSE", 12}, {"CHORUS", 22}}},
        {{.title = "Six Eight Then Four", .timeSig = "6:8", .changes = {{15, 4, 4}}, .sections = {{0, "Intro"}, {9, "Verse 1"}, {15, "Chorus"}, {23, "Bridge"}}},
         {{"VERSE 1", 6}, {"CHORUS", 12}, {"BRIDGE", 19}},
         {{"VERSE", 12}, {"CHORUS", 19}}},
        // Counted in before the song: every beat a bar later, the count in the song's first meter.
        {{.title = "Counted Four Then Five", .changes = {{16, 5, 4}}, .sections = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {21, "Bridge"}}, .countIn = true},
         {{"INTRO", 0}, {"TWO", 1}, {"THREE", 2}, {"FOUR", 3}, {"VERSE 1", 8}, {"CHORUS", 16}, {"BRIDGE", 20}},
         {{"INTRO", 8}, {"VERSE", 16}, {"CHORUS", 20}}},
        // A change in mid-bar: the section is called out a whole bar of the old meter ahead, as a
        // section in mid-bar always was; the loop guide keeps to the bar the change cuts short.
        {{.title = "Six Eight In Mid Bar", .changes = {{18, 6, 8}}, .sections = {{0, "Intro"}, {8, "Verse 1"}, {18, "Chorus"}, {24, "Bridge"}}},
         {{"VERSE 1", 4}, {"CHORUS", 14}, {"BRIDGE", 21}},
         {{"VERSE", 16}, {"CHORUS", 21}}},
        {{.title = "Four Four", .sections = {{0, "Intro"}, {8, "Verse 1"}, {18, "Chorus"}, {24, "Bridge"}}},
         {{"VERSE 1", 4}, {"CHORUS", 14}, {"BRIDGE", 20}},
         {{"VERSE", 16}, {"CHORUS", 20}}},
    };
    std::vector<FolderSong> songs;
    for (const Case& c : cases) songs.push_back(c.song);
    std::map<std::string, BuiltLanes> built = convertFolders(songs);
    for (const Case& c : cases) {
        EXPECT_EQ(built[c.song.title].guide, c.guide) << c.song.title;
        EXPECT_EQ(built[c.song.title].loopGuide, c.loopGuide) << c.song.title;
    }
}

// The count-in's last bar starts with the first section's announcement, never with a count word
// that would take its place, also where the count-in lies in the song's own first bars and the
// meter changes at that section.
TEST(StemFolderCallouts, TheFirstSectionsAnnouncementTakesBeatOneOfTheLastCountInBar)
{
    struct Case {
        FolderSong song;
        Lane guide;
    };
    const std::vector<Case> cases = {
        {{.title = "Counted In The Song", .sections = {{4, "Intro"}, {12, "Verse 1"}}, .countIn = true, .countInBeforeSong = false},
         {{"INTRO", 0}, {"TWO", 1}, {"THREE", 2}, {"FOUR", 3}, {"VERSE 1", 8}}},
        {{.title = "Counted In Then Six Eight", .changes = {{4, 6, 8}}, .sections = {{4, "Intro"}, {10, "Verse 1"}}, .countIn = true,
          .countInBeforeSong = false},
         {{"INTRO", 0}, {"TWO", 1}, {"THREE", 2}, {"FOUR", 3}, {"VERSE 1", 7}}},
        {{.title = "Two Bars Of Six Eight", .timeSig = "6:8", .sections = {{6, "Intro"}, {12, "Verse 1"}}, .countIn = true,
          .countInBeforeSong = false, .countInBars = 2},
         {{"ONE", 0}, {"TWO", 1.5}, {"INTRO", 3}, {"TWO", 3.5}, {"THREE", 4}, {"FOUR", 4.5}, {"FIVE", 5}, {"SIX", 5.5}, {"VERSE 1", 9}}},
    };
    std::vector<FolderSong> songs;
    for (const Case& c : cases) songs.push_back(c.song);
    std::map<std::string, BuiltLanes> built = convertFolders(songs);
    for (const Case& c : cases) EXPECT_EQ(built[c.song.title].guide, c.guide) << c.song.title;
}

// Sections that start within one bar of each other would have their loop-guide cues on one beat,
// two clips over each other that Live plays as it likes: the cue of the section already playing
// there is kept, the one naming a section that has not begun yet is left out.
TEST(StemFolderCallouts, SectionsWithinOneBarGiveTheLoopGuideOneCueThere)
{
    const FolderSong song{.title = "Seven Four Tag", .timeSig = "7:4", .sections = {{0, "Intro"}, {7, "Verse 1"}, {16, "Tag"}, {19, "Chorus"}, {28, "Bridge"}}};
    EXPECT_EQ(convertFolders({song})[song.title].loopGuide, (Lane{{"VERSE", 14}, {"CHORUS", 21}}));
}

}  // namespace selvy
