// A song built before the racks took Live 12's set form, rewritten in place: it comes out in that
// form with every pad on its note.

#include "cards/GuideHostSwitch.h"
#include "cards/GuideLaneRebuild.h"
#include "cards/InPlaceSave.h"
#include "cards/SongFixtures.h"
#include "importer/MultiTracksImporter.h"
#include "racks/OldSetForms.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

using Pad = std::tuple<std::string, int64_t, std::string>;

/// Every pad of every track: name, note and sample path, by track name.
std::map<std::string, std::vector<Pad>> padsByTrack(pugi::xml_node root)
{
    // A track without pads gets no entry, because its key is first touched inside the pad loop,
    // and tracks that share a name share one list. A pad without a note is recorded as -1, so a
    // note lost in a rewrite shows up as a difference.
    std::map<std::string, std::vector<Pad>> pads;
    for (pugi::xml_node track : X::childElements(root.child("LiveSet").child("Tracks"))) {
        const std::string name = X::valueAtPath(track, "Name/EffectiveName").value_or("");
        for (pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch"))
            pads[name].emplace_back(racks::padName(pad), racks::padNote(pad).value_or(-1), racks::drumBranchSamplePath(pad).value_or(""));
    }
    return pads;
}

// The first three checks look inside each pad, the last two search the whole document. A set
// without pads passes the loop unchecked, so the tests compare the pads as well.
void expectSetForm(pugi::xml_node root)
{
    for (pugi::xml_node pad : X::descendantsNamed(root, "DrumBranch")) {
        EXPECT_TRUE(X::firstChildNamed(pad, "BranchInfo"));
        EXPECT_FALSE(X::firstChildNamed(pad, "ZoneSettings"));
        EXPECT_FALSE(X::elementAtPath(pad, "MixerDevice/AudioBranchMixerDevice"));
    }
    EXPECT_TRUE(X::descendantsNamed(root, "AutomationEnvelopesListWrapper").empty());
    EXPECT_TRUE(X::descendantsNamed(root, "AreSlicesFromOnsetsFrozen").empty());
}

// The base fixture has to run first, since it provides the song at `set`. That file is then put
// into the old forms and saved over itself, so each test opens an old song.
struct SetFormUpgrade : test::DrumRackSongTest {
    void SetUp() override
    {
        test::DrumRackSongTest::SetUp();
        ALSDocument song = ALSDocument::load(set);
        test::toOldSetForms(song.root());
        song.write(set);
    }
};

}  // namespace

TEST_F(SetFormUpgrade, AnyInPlaceRewriteLeavesEveryPadInTheSetFormOnItsNote)
{
    // Read while the set is still in its old form. The assertion below keeps the later comparison
    // from passing on two empty maps.
    const auto before = padsByTrack(reopened().root());
    ASSERT_FALSE(before.empty());
    {
        // The document is saved without an edit, so the change of form can only come from the save
        // itself.
        const ALSDocument song = reopened();
        saveInPlaceWithBackup(song, set);
    }
    const ALSDocument after = reopened();
    expectSetForm(after.root());
    EXPECT_EQ(padsByTrack(after.root()), before);
    test::expectLivecheckPasses(set);
}

TEST_F(SetFormUpgrade, TheGuideHostSwitchAndTheLaneRebuildLeaveTheSetForm)
{
    const auto before = padsByTrack(reopened().root());
    rebuildLoopAndJumpGuides(set, {.templateSet = MultiTracksImporter::tracksTemplateURL(), .loopLane = true}, environment);
    {
        const ALSDocument rebuilt = reopened();
        expectSetForm(rebuilt.root());
        // Only CLICK is compared, because the guide racks are replaced. If the rebuild lost that
        // track, `[]` would give an empty list here.
        EXPECT_EQ(padsByTrack(rebuilt.root())["CLICK"], before.at("CLICK"));
        // The guide racks are the template's now; their clips still play their cues' pads, the
        // own recording included.
        for (const char* laneName : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
            SCOPED_TRACE(laneName);
            test::expectClipsPlayTheirCuesPads(test::trackCalled(rebuilt.root(), laneName));
        }
    }

    ASSERT_TRUE(convertToAbleSetCues(set, {.toPlugin = true}, environment));
    {
        const ALSDocument plugin = reopened();
        expectSetForm(plugin.root());
        EXPECT_EQ(padsByTrack(plugin.root())["CLICK"], before.at("CLICK")) << "the click rack keeps its pads";
    }
    // Works on the file the first switch left, so this checks the way back from the plugin form.
    ASSERT_TRUE(convertToAbleSetCues(set, {.toPlugin = false}, environment));
    const ALSDocument racks = reopened();
    expectSetForm(racks.root());
    EXPECT_EQ(padsByTrack(racks.root())["CLICK"], before.at("CLICK"));
    // Every guide clip plays the pad of its cue.
    for (const char* laneName : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
        SCOPED_TRACE(laneName);
        test::expectClipsPlayTheirCuesPads(test::trackCalled(racks.root(), laneName));
    }
    test::expectLivecheckPasses(set);
}

}  // namespace selvy::cards
