// The guide lanes of the built-in track template, refilled and finished the way a song build
// and the in-place updates do it, then saved and read back.

#include "fixtures/AudioFixtures.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"
#include "racks/CueKeys.h"
#include "racks/GuideCueClips.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"

#include "support/LiveAccepts.h"

#include <gtest/gtest.h>
#include <map>

namespace selvy::racks {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

// Every call loads a fresh copy, so a test can edit its document without touching another's.
ALSDocument tracksTemplate()
{
    return ALSDocument::load(Resources::require("TracksTemplate", "als"));
}

// Returns the first track with that effective name, or an empty node. pugixml lets an empty node
// be queried without a crash, so a misspelt lane shows up as missing content further on.
pugi::xml_node laneNamed(pugi::xml_node root, std::string_view name)
{
    for (const pugi::xml_node track : X::childElements(root.child("LiveSet").child("Tracks")))
        if (X::valueAtPath(track, "Name/EffectiveName") == name) return track;
    return {};
}

// slotClip has to name a slot clip of the lane exactly, since the lookup throws for an unknown
// name.
struct PlacedCue {
    const char* slotClip;
    double beat;
};

// Cue clips on a lane as the guide cue-clip writer lays them: copies of the lane's slot clips.
void layCueClips(pugi::xml_node lane, const std::vector<PlacedCue>& cues)
{
    const SlotClipMap clips = sessionGuideClips(lane);
    // The counter and the set of used Ids are shared by all cues of one lane and start anew for
    // the next lane.
    int64_t nextId = 1;
    std::set<int64_t> used;
    for (const PlacedCue& cue : cues)
        placeGuideCueClip(clips.at(cue.slotClip), false, std::nullopt, nextId, used, cue.beat, 0.25, {}, X::arrangerEvents(lane));
}

}  // namespace

TEST(TemplateGuideLanes, CanonicalPadOrderIsTheTemplateRackInNoteOrder)
{
    ALSDocument document = tracksTemplate();
    std::vector<std::string> templateOrder;
    for (const GuidePad& pad : guidePads(document.root())) templateOrder.push_back(Text::upper(pad.name));
    const std::vector<std::string> order = canonicalGuidePadOrder();
    // Stops the test on a wrong size, because front() on an empty list would be undefined.
    ASSERT_EQ(order.size(), 82u);
    EXPECT_EQ(order.front(), "ACAPELLA");
    EXPECT_EQ(order, templateOrder) << "the table follows the built-in template";
    const std::string before = document.xmlText();
    // With no preferred cues the pads are already in place, so the count is 0 and the XML must
    // stay the same to the byte.
    EXPECT_EQ(applyGuidePadOrder(document.root(), {}, true), 0) << "the template already follows its own order";
    EXPECT_EQ(document.xmlText(), before);
}

TEST(TemplateGuideLanes, RefilledFromAFamilyEveryCueClipPlaysItsOwnPadAfterASave)
{
    test::TemporaryLibrary lib;
    for (const char* cue : {"Intro", "Verse", "Verse 2", "Chorus", "Bridge", "Tag", "Two", "Three", "Four", "Five", "Six"})
        fixtures::writeAudio(lib.packs() / "Test Voice" / "MAIN" / (std::string(cue) + ".wav"), fixtures::tone(0.25, 440));
    // The index is built from the files on disk, so the recordings have to be written first.
    const GuidePackIndex pack = *GuidePackIndex::build(lib.packs());

    ALSDocument document = tracksTemplate();
    const pugi::xml_node root = document.root();
    // The two count-ins stand for several spoken numbers. The family has Two to Six but no One,
    // which is why the expected timeline starts each count with TWO.
    const std::vector<PlacedCue> cues = {{"COUNTIN 4/4", 0}, {"INTRO", 4},        {"VERSE", 12}, {"VERSE 2", 20},
                                         {"CHORUS", 28},     {"COUNTIN 6/8", 36}, {"BRIDGE", 40}, {"TAG", 48}};
    // The clips are laid before the rack is refilled, so the refill and the reordering must carry
    // them along to the new pads.
    for (const char* lane : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) layCueClips(laneNamed(root, lane), cues);

    EXPECT_EQ(populateGuideRackFromFamily(document, pack, "Test Voice", std::nullopt, lib.library()), 3)
        << "the plug-in lanes have no rack";
    // Chorus and Verse are asked for first, in mixed case, and end up on notes 0 and 1 of the
    // lanes that can be reordered.
    EXPECT_GT(applyGuidePadOrder(root, {"Chorus", "VERSE"}, true), 0);

    test::TempDir dir;
    const fs::path saved = dir / "Song.als";
    document.write(saved);
    const ALSDocument reloaded = ALSDocument::load(saved);

    // Times are compared as the text in the file. The 4/4 count moves in whole beats from 0, the
    // 6/8 count in half beats from 36.
    const std::vector<std::pair<std::string, std::string>> expectedTimeline = {
        {"TWO", "0.0"},  {"THREE", "1.0"},  {"FOUR", "2.0"},  {"INTRO", "4"},  {"VERSE", "12"},  {"VERSE 2", "20"}, {"CHORUS", "28"},
        {"TWO", "36.0"}, {"THREE", "36.5"}, {"FOUR", "37.0"}, {"FIVE", "37.5"}, {"SIX", "38.0"}, {"BRIDGE", "40"},  {"TAG", "48"},
    };
    for (const char* laneName : {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"}) {
        SCOPED_TRACE(laneName);
        const pugi::xml_node lane = laneNamed(reloaded.root(), laneName);
        std::map<std::string, int64_t> padNotes;
        std::map<std::string, std::string> padSamples;
        for (const pugi::xml_node pad : X::descendantsNamed(lane, "DrumBranch")) {
            const std::string name = padName(pad);
            // A blank pad is named with a single space. Skipping these leaves only the pads that
            // hold a cue.
            if (name == " ") continue;
            padNotes.emplace(cueKey(name), padNote(pad).value());
            // The pad's sample, not the preset reference a Simpler also keeps.
            padSamples.emplace(cueKey(name), X::valueAtPath(X::descendantsNamed(pad, "SampleRef").front(), "FileRef/Path").value_or(""));
        }
        EXPECT_EQ(padNotes.size(), 11u) << "one pad per family cue, the rest blank";
        // "Verse 2" has a recording of its own and must not fall back to the one for "Verse".
        EXPECT_EQ(padSamples.at("VERSE 2"), (lib.packs() / "Test Voice" / "MAIN" / "Verse 2.wav").string());

        std::vector<std::pair<std::string, std::string>> timeline;
        for (const pugi::xml_node clip : X::childElements(X::arrangerEvents(lane))) {
            const std::string name = X::valueAtPath(clip, "Name").value_or("");
            timeline.emplace_back(name, X::attributeValue(clip, "Time").value_or(""));
            ASSERT_TRUE(padNotes.count(cueKey(name))) << name;
            // The clip's note has to be that of the pad with the same name. If reordering moved
            // pads without their clips, a clip would play another cue.
            EXPECT_EQ(clipNoteKey(clip), padNotes.at(cueKey(name))) << name;
        }
        EXPECT_EQ(timeline, expectedTimeline);

        // The string_view makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (std::string_view(laneName) == "+JUMPGUIDE") {
            EXPECT_EQ(padNotes.at("INTRO"), 0) << "the jump lane keeps its palette notes";
            EXPECT_EQ(padNotes.at("VERSE"), 1);
            EXPECT_EQ(padNotes.at("CHORUS"), 3);
        } else {
            EXPECT_EQ(padNotes.at("CHORUS"), 0);
            EXPECT_EQ(padNotes.at("VERSE"), 1);
        }
    }

    // Pointee Ids stay unique and below the set's counter, and the structure stays Live's.
    std::map<std::string, int> pointees;
    // All four kinds of element count into one map, so an Id used once by each of two kinds is
    // caught as well.
    X::forEachElement(reloaded.root(), [&](pugi::xml_node element) {
        const std::string_view tag = element.name();
        if ((tag == "AutomationTarget" || tag == "ModulationTarget" || tag == "Pointee" || tag == "ControllerTargets") &&
            element.attribute("Id"))
            ++pointees[element.attribute("Id").as_string()];
    });
    // If the counter is missing, 0 stands in for it and the comparison below fails for every Id
    // that isn't negative.
    const int64_t next = std::stoll(X::valueAtPath(reloaded.root().child("LiveSet"), "NextPointeeId").value_or("0"));
    for (const auto& [id, uses] : pointees) {
        EXPECT_EQ(uses, 1) << "pointee " << id;
        // The counter holds the next Id to hand out, so an Id equal to it would soon be used
        // twice.
        EXPECT_LT(std::stoll(id), next) << "pointee " << id;
    }
    test::expectLive12Opens(saved);
}

}  // namespace selvy::racks
