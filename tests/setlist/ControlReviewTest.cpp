// The control lanes of a set list compared across songs, each song's tracks, and renaming a lane.
#include "setlist/ControlReview.h"

#include "foundation/Environment.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetFixtures.h"
#include "liveset/XMLElement.h"
#include "packs/HostEnvironment.h"
#include "racks/RackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::setlist {

namespace {

namespace fs = std::filesystem;
using Lane = ControlReview::Lane;

// A track that counts as inside a group, because it carries a TrackGroupId. No group with Id 7 has
// to exist in the set. The insertion relies on `trackXML` writing a Color element; without one,
// `insert` would throw.
std::string nested(const std::string& kind, const std::string& name, const std::string& devices = "")
{
    std::string xml = test::trackXML(kind, name, "", devices);
    return xml.insert(xml.find("<Color"), "<TrackGroupId Value=\"7\"/>");
}

// Gives each test its own folder, defaults and cache. Members are built in the order written, and
// `environment` uses both `dir` and `defaults`, so it must stay below them.
struct ControlReviewTest : ::testing::Test {
    test::TempDir dir;
    InMemoryDefaults defaults;
    Environment environment = environmentFor(dir / "User Library", &defaults);
    LaneCache cache;

    // Writes a set holding the given tracks to its own folder, so that song "A" becomes A/A.als,
    // and returns the path.
    fs::path song(const std::string& name, const std::string& tracks)
    {
        const fs::path file = dir / name / (name + ".als");
        fs::create_directories(file.parent_path());
        test::parseSet(tracks).write(file);
        return file;
    }
    // A file with a set's extension but no set inside. Tests put it first in the list to show that
    // it is passed over yet keeps its position.
    fs::path unreadable()
    {
        test::writeBytes(dir / "Broken.als", "no set");
        return dir / "Broken.als";
    }
    // Reads the names back from disk, nested tracks included, so a test sees what was really
    // written.
    std::vector<std::string> trackNames(const fs::path& file)
    {
        std::vector<std::string> names;
        const ALSDocument document = ALSDocument::load(file);
        for (const pugi::xml_node track : XMLElement::childElements(document.liveSet().child("Tracks")))
            names.push_back(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""));
        return names;
    }
};

}  // namespace

TEST_F(ControlReviewTest, UnitesTopLevelLanesAndCountsNestedOnes)
{
    const std::string rack = test::drumRackXML(test::drumPadXML("Verse", 36));
    const fs::path a = song("A", test::trackXML("MidiTrack", "CLICK") + test::trackXML("MidiTrack", "+GUIDE", "", rack) +
                                     test::trackXML("MidiTrack", "+GUIDE") + nested("MidiTrack", "+LYRICS", rack) +
                                     nested("MidiTrack", "+LYRICS"));
    const fs::path b = song("B", test::trackXML("MidiTrack", "CLICK") + test::trackXML("MidiTrack", "Guide") +
                                     test::trackXML("AudioTrack", "+GUIDE"));
    // The unreadable file takes index 0, which is why A appears as song 1 and B as song 2 below,
    // while `songCount` is only 2.
    const ControlReview review = setlist::review({unreadable(), a, b}, cache, environment);

    EXPECT_EQ(review.songCount, 2);
    // Lanes are united by name and kind together. A holds two top-level "+GUIDE" MIDI tracks, yet
    // the count is 1, since a song counts once; the rack on the first is enough to set the rack
    // flag.
    EXPECT_EQ(review.unioned, (std::vector<Lane>{{"CLICK", "MidiTrack", 2, {1, 2}, true, false, false},
                                                 {"+GUIDE", "MidiTrack", 1, {1}, true, true, false},
                                                 {"Guide", "MidiTrack", 1, {2}, true, false, false},
                                                 {"+GUIDE", "AudioTrack", 1, {2}, true, false, false}}));
    // Nested lanes are counted by track: both "+LYRICS" are in song A, giving 2 with the single
    // index 1. The rack flag stays false although one of them has a rack.
    EXPECT_EQ(review.perSong, (std::vector<Lane>{{"+LYRICS", "MidiTrack", 2, {1}, false, false, false}}));
    // "+GUIDE" and "Guide" of one kind look alike; the audio "+GUIDE" is of another kind.
    EXPECT_EQ(review.nearDuplicates, (std::vector<std::vector<std::string>>{{"+GUIDE", "Guide"}}));
    // An ID is name, byte 1, kind. The escape ends at "M" because that is no hex digit; writing
    // "AudioTrack" in the same literal would swallow the "A" into the escape.
    EXPECT_EQ(review.typoIDs, (std::set<std::string>{std::string("+GUIDE\x01MidiTrack"), std::string("Guide\x01MidiTrack")}));
    EXPECT_TRUE(review.unioned[1].isGuide());
    EXPECT_TRUE(review.unioned[3].isAudio());

    EXPECT_EQ(setlist::review({}, cache, environment), ControlReview{});
}

// Which tracks are a song's own depends on grouping. With nested tracks, those of either kind are
// listed and "Loose" is left out; without, the named top-level audio tracks are, dropping "CLICK"
// and the nameless one.
TEST_F(ControlReviewTest, SongGroupsListEachSongsOwnTracks)
{
    const fs::path flat = song("Flat", test::trackXML("AudioTrack", "Bass") + test::trackXML("MidiTrack", "CLICK") +
                                           test::trackXML("AudioTrack", "") + test::trackXML("AudioTrack", "Keys"));
    const fs::path grouped = song("Grouped", test::trackXML("GroupTrack", "SONG") + test::trackXML("AudioTrack", "Loose") +
                                                 nested("AudioTrack", "Drums") + nested("MidiTrack", "+LYRICS"));
    const auto groups = songGroups({unreadable(), flat, grouped});
    ASSERT_EQ(groups.size(), 3u);
    // An unreadable set still yields an entry, named after its file and without tracks, so
    // positions match the list passed in. Song indices start at 1.
    EXPECT_EQ(groups[0].songIndex, 1);
    EXPECT_EQ(groups[0].songName, "Broken");
    EXPECT_TRUE(groups[0].tracks.empty());
    EXPECT_EQ(groups[1].tracks, (std::vector<Lane>{{"Bass", "AudioTrack", 1, {2}, false, false, false},
                                                   {"Keys", "AudioTrack", 1, {2}, false, false, false}}));
    EXPECT_EQ(groups[2].tracks, (std::vector<Lane>{{"Drums", "AudioTrack", 1, {3}, false, false, false},
                                                   {"+LYRICS", "MidiTrack", 1, {3}, false, false, false}}));
}

TEST_F(ControlReviewTest, RenamesTheLaneInEverySetAndBacksEachUp)
{
    const fs::path a = song("A", test::trackXML("MidiTrack", "+GUIDE") + nested("MidiTrack", "+GUIDE") + test::trackXML("AudioTrack", "+GUIDE"));
    const fs::path b = song("B", test::trackXML("MidiTrack", "+guide"));
    const RenameResult result = renameLane({unreadable(), a, b}, "+GUIDE", "MidiTrack", "  +GUIDE VOX \n");
    // The 1 counts rewritten files, not tracks: two tracks change in A. The new name is trimmed,
    // and the audio "+GUIDE" keeps its name because the kind differs.
    EXPECT_EQ(result, (RenameResult{1, std::nullopt, ""}));
    EXPECT_EQ(trackNames(a), (std::vector<std::string>{"+GUIDE VOX", "+GUIDE VOX", "+GUIDE"}));
    EXPECT_TRUE(fs::is_regular_file(a.string() + ".bak"));
    // The old name is matched with case, so "+guide" is no hit; a set with no hit is neither
    // written nor backed up.
    EXPECT_EQ(trackNames(b), std::vector<std::string>{"+guide"});
    EXPECT_FALSE(fs::exists(b.string() + ".bak"));

    // A name that is blank after trimming, or equal to the old one, rewrites nothing.
    for (const char* blank : {" \t", "+GUIDE VOX"})
        EXPECT_EQ(renameLane({a}, "+GUIDE VOX", "MidiTrack", blank).rewritten, 0) << blank;
}

TEST_F(ControlReviewTest, AFailedBackupStopsTheRenameBeforeThatSet)
{
    const fs::path a = song("A", test::trackXML("MidiTrack", "CLICK"));
    const fs::path b = song("B", test::trackXML("MidiTrack", "CLICK"));
    const fs::path c = song("C", test::trackXML("MidiTrack", "CLICK"));
    // A directory already at B.als.bak keeps the backup file from being written there.
    fs::create_directories(b.string() + ".bak");  // in the way of B's backup
    const RenameResult result = renameLane({a, b, c}, "CLICK", "MidiTrack", "CLICK 2");
    // Sets are handled in list order and nothing is rolled back: A stays renamed, B is untouched
    // because its backup comes before the write, and C is never reached.
    EXPECT_EQ(result.rewritten, 1);
    EXPECT_EQ(result.stoppedAt, b);
    EXPECT_NE(result.stopReason.find("B.als"), std::string::npos) << result.stopReason;
    EXPECT_EQ(trackNames(a), std::vector<std::string>{"CLICK 2"});
    EXPECT_EQ(trackNames(b), std::vector<std::string>{"CLICK"});
    EXPECT_EQ(trackNames(c), std::vector<std::string>{"CLICK"});
}

}  // namespace selvy::setlist
