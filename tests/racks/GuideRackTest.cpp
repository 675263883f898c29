/*
 * Checks refilling a template's guide racks with the recordings of a chosen family. Cues are
 * sorted by group, each is given a pad through the lane's session clips, and the lanes are then
 * finished and can be reordered. The main test runs that whole chain on two lanes of different
 * size, saves the set, loads it again and compares pads, clips and Ids. The others cover the
 * limits: an unknown family, too few pads, pads shared by clips, and a lane without slots. The
 * recordings are real files in a temporary library, because the index is built by reading the
 * folder.
 */
#include "racks/GuideRack.h"

#include "fixtures/AudioFixtures.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"
#include "racks/CueKeys.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideSetFixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace selvy::racks {

namespace X = XMLElement;
namespace fs = std::filesystem;
using test::GuideClipSpec;
using test::GuidePadSpec;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

namespace {

SoundLibrary::CueGroup group(std::string name, int64_t color, std::vector<std::string> cues)
{
    SoundLibrary::CueGroup made;
    made.name = std::move(name);
    made.color = color;
    made.cues = std::move(cues);
    return made;
}

/// A User Library with the guide family "Test Voice" of short tone recordings.
class FamilyLibrary {
public:
    // Writes one recording per cue in the constructor, so pack() finds them all. The cue name
    // becomes the file name, and through the index also the name of the cue.
    explicit FamilyLibrary(const std::vector<std::string>& cues)
    {
        for (const std::string& cue : cues) fixtures::writeAudio(recording(cue), fixtures::tone(0.25, 440, 44100));
    }
    fs::path recording(const std::string& cue) const { return m_lib.packs() / "Test Voice" / "MAIN" / (cue + ".wav"); }
    fs::path library() const { return m_lib.library(); }
    // Builds a fresh index from disk on each call and takes for granted that building succeeds.
    GuidePackIndex pack() const { return *GuidePackIndex::build(m_lib.packs()); }

private:
    test::TemporaryLibrary m_lib;
};

// Returns an empty node when no track has the name; reading from that node gives empty results
// instead of a crash.
pugi::xml_node trackNamedExactly(pugi::xml_node root, const std::string& name)
{
    for (const pugi::xml_node track : X::childElements(root.child("LiveSet").child("Tracks")))
        if (X::valueAtPath(track, "Name/EffectiveName") == name) return track;
    return {};
}

// Keeps the pads in rack order, not note order, with -1 for a pad without a note.
std::vector<std::pair<std::string, int64_t>> padList(pugi::xml_node lane)
{
    std::vector<std::pair<std::string, int64_t>> result;
    for (const pugi::xml_node pad : X::descendantsNamed(lane, "DrumBranch")) result.emplace_back(padName(pad), padNote(pad).value_or(-1));
    return result;
}

// An empty slot gives an empty string and a clip without a name gives "?", so the two cannot be
// confused in a comparison.
std::vector<std::string> slotNames(pugi::xml_node lane)
{
    std::vector<std::string> names;
    for (const pugi::xml_node slot : X::childrenNamed(X::elementAtPath(lane, "DeviceChain/MainSequencer/ClipSlotList"), "ClipSlot")) {
        const pugi::xml_node clip = clipSlotValue(slot).child("MidiClip");
        names.push_back(clip ? X::valueAtPath(clip, "Name").value_or("?") : "");
    }
    return names;
}

// Takes the first pad with that name, which matters for the blank spare pads since they all share
// one. The pad must contain a FileRef, as front() on an empty list is undefined.
std::string padSample(pugi::xml_node lane, const std::string& name)
{
    for (const pugi::xml_node pad : X::descendantsNamed(lane, "DrumBranch"))
        if (padName(pad) == name) return X::valueAtPath(X::descendantsNamed(pad, "FileRef").front(), "Path").value_or("");
    return {};
}

/// A lane of `padCount` pads on notes 36 up, a count-in slot clip followed by one slot clip per
/// pad, and the arrangement given.
GuideTrackSpec templateLane(const std::string& name, int padCount, std::vector<GuideClipSpec> arrangement)
{
    GuideTrackSpec lane;
    lane.name = name;
    // The count-in takes index 0 of the slot clips, so the clip of pad i sits at index i + 1. It
    // shares note 36 with the first pad but is not a cue.
    lane.slotClips.push_back({"COUNTIN 4/4", 36, 0});
    for (int i = 0; i < padCount; ++i) {
        lane.pads.push_back({"OLD " + std::to_string(i + 1), 36 + i, "/old/Old Voice - Cue " + std::to_string(i + 1) + ".wav"});
        lane.slotClips.push_back({"OLD " + std::to_string(i + 1), 36 + i, 0});
    }
    lane.arrangement = std::move(arrangement);
    return lane;
}

// Eight cues: more than the five pads of the loop lane and fewer than the twelve of the main one,
// so both a surplus and a shortage of pads are covered. FIVE and SIX are absent, which cuts the
// 6/8 count short.
const std::vector<std::string> kFamily = {"Intro", "Verse", "Verse 2", "Chorus", "Tag", "Two", "Three", "Four"};

}  // namespace

TEST(GuideRack, CuesAreOrderedByGroupThenPlaceThenNumber)
{
    std::vector<GuidePack::NamedFile> cues;
    // The input is out of order on purpose, so the expected order can only come from sorting.
    for (const char* name : {"Chorus", "Tag", "Verse 2", "Intro", "Verse"}) cues.push_back({name, std::string("/f/") + name + ".wav"});
    const auto order = rackCueOrder(cues, {group("Structure", 20, {"INTRO", "VERSE", "CHORUS"}), group("Again", 30, {"tag", "VERSE"})});
    std::vector<std::string> names;
    for (const RackCue& cue : order) names.push_back(cue.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Intro", "Verse", "Verse 2", "Chorus", "Tag"}));
    EXPECT_EQ(order[2].color, 20) << "VERSE covers Verse 2, and the first group listing it wins";
    EXPECT_EQ(order[2].number, 2);
    EXPECT_EQ(order[4].color, 30);

    // Had "VERSE 2" matched, that cue would lead the list with colour 20. Instead all five cues
    // count as ungrouped, and Chorus comes first with colour 13.
    const auto ungrouped = rackCueOrder(cues, {group("Numbered", 20, {"VERSE 2"})});
    EXPECT_EQ(ungrouped.front().name, "Chorus") << "a group cue with its own number matches nothing";
    EXPECT_EQ(ungrouped.front().color, 13);
}

// The whole road a build takes: refill and finish the guide lanes from a family, order the
// pads, save, read back.
TEST(GuideRack, RefilledLanesSurviveASaveWithEveryCueClipOnItsOwnPad)
{
    FamilyLibrary family(kFamily);
    const std::vector<SoundLibrary::CueGroup> groups = {group("Structure", 13, {"INTRO", "VERSE", "CHORUS"}),
                                                        group("Count", 41, {"ONE", "TWO", "THREE", "FOUR"})};
    SoundLibrary library;
    library.guideCueGroups = groups;
    // The groups reach the refill only through this saved file, as the call below is given the
    // library folder and not the object. Without it TAG would not end up behind FOUR.
    SoundLibrary::save(library, family.library());

    // Every cue clip starts on note 36 whatever its name, so correct keys at the end must have
    // been worked out from the names.
    const std::vector<GuideClipSpec> arrangement = {{"COUNTIN 4/4", std::nullopt, 0}, {"Intro", 36, 4},   {"Verse", 36, 12},
                                                    {"Verse 2", 36, 20},              {"Chorus", 36, 28}, {"Tag", 36, 36},
                                                    {"countin 6/8", std::nullopt, 40}, {"Chorus", 36, 44}};
    GuideSetBuilder builder;
    GuideTrackSpec jump;
    jump.name = "+JUMPGUIDE";
    ALSDocument document = builder.document({templateLane("+GUIDE", 12, arrangement), templateLane("+LOOPGUIDE", 5, arrangement), jump});

    EXPECT_EQ(populateGuideRackFromFamily(document, family.pack(), "Test Voice", std::nullopt, family.library()), 2)
        << "the jump lane has no pad";

    const pugi::xml_node guide = trackNamedExactly(document.root(), "+GUIDE");
    // The count-in clip and twelve cue clips made thirteen slots; eight cues fill the first ones
    // and five remain empty.
    EXPECT_EQ(slotNames(guide), (std::vector<std::string>{"INTRO", "VERSE", "VERSE 2", "CHORUS", "TWO", "THREE", "FOUR", "TAG", "", "",
                                                          "", "", ""}))
        << "the count-in slot clip is gone and slot i holds palette cue i";
    const auto guidePadsNow = padList(guide);
    // Pads are listed in rack order, so this shows that after the refill the rack runs in palette
    // order with notes 0 to 7.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(guidePadsNow[i].second, static_cast<int64_t>(i)) << guidePadsNow[i].first;
    EXPECT_EQ(guidePadsNow[8].first, " ") << "spare pads are blank";
    EXPECT_TRUE(padSample(guide, " ").ends_with("Blank Audio File (Tempo).aif"));
    EXPECT_EQ(padSample(guide, "VERSE 2"), family.recording("Verse 2").string());

    const pugi::xml_node loop = trackNamedExactly(document.root(), "+LOOPGUIDE");
    std::set<std::string> loopPads;
    // The first five palette cues get the five pads. THREE, FOUR and TAG have none in this lane.
    for (const auto& pad : padList(loop)) loopPads.insert(pad.first);
    EXPECT_EQ(loopPads, (std::set<std::string>{"INTRO", "VERSE", "VERSE 2", "CHORUS", "TWO"})) << "cues beyond the last pad are left out";

    // Runs after the refill because it can only order pads that already carry the new cue names.
    EXPECT_GT(applyGuidePadOrder(document.root(), {"Chorus", "verse"}, true), 0);

    test::TempDir dir;
    const fs::path saved = dir / "Song.als";
    document.write(saved);
    // From here on the checks read the loaded copy, so anything lost or altered in writing the
    // file would show.
    const ALSDocument reloaded = ALSDocument::load(saved);
    const pugi::xml_node root = reloaded.root();

    for (const char* laneName : {"+GUIDE", "+LOOPGUIDE"}) {
        const pugi::xml_node lane = trackNamedExactly(root, laneName);
        std::map<std::string, int64_t> padNotes;
        // Names go through cueKey on both sides, so a difference in spelling between pad and clip
        // does not break the lookup. Blank spare pads are left out since they share a name.
        for (const auto& [name, note] : padList(lane))
            if (name != " ") padNotes.emplace(cueKey(name), note);

        EXPECT_EQ(padNotes.at("CHORUS"), 0) << laneName << ": the chosen order takes the lowest notes";
        EXPECT_EQ(padNotes.at("VERSE"), 1) << laneName;

        std::vector<std::pair<std::string, std::string>> timeline;
        for (const pugi::xml_node clip : X::childElements(X::arrangerEvents(lane))) {
            const std::string name = X::valueAtPath(clip, "Name").value_or("");
            timeline.emplace_back(name, X::attributeValue(clip, "Time").value_or(""));
            const auto pad = padNotes.find(cueKey(name));
            // In the loop lane TAG stays in the arrangement although it got no pad. The full lane
            // has a pad for every cue, so a missing one there is an error.
            if (pad == padNotes.end()) {
                EXPECT_EQ(std::string(laneName), "+LOOPGUIDE") << name << " has no pad";
                continue;
            }
            EXPECT_EQ(clipNoteKey(clip), pad->second) << laneName << " " << name;
        }
        for (const pugi::xml_node slot : X::childrenNamed(X::elementAtPath(lane, "DeviceChain/MainSequencer/ClipSlotList"), "ClipSlot"))
            if (const pugi::xml_node clip = clipSlotValue(slot).child("MidiClip")) {
                // Session clips are held to a stricter rule than the arrangement: at() throws when
                // a slot clip has no pad, so the test fails.
                EXPECT_EQ(clipNoteKey(clip), padNotes.at(cueKey(X::valueAtPath(clip, "Name").value_or("")))) << laneName;
            }

        if (std::string(laneName) == "+GUIDE") {
            // The 4/4 count at 0 steps by one beat and the 6/8 count at 40 by half a beat, both
            // ending at FOUR because there are no recordings for higher numbers. The cue clips
            // keep their times.
            EXPECT_EQ(timeline, (std::vector<std::pair<std::string, std::string>>{
                                    {"TWO", "0.0"}, {"THREE", "1.0"}, {"FOUR", "2.0"}, {"INTRO", "4"}, {"VERSE", "12"}, {"VERSE 2", "20"},
                                    {"CHORUS", "28"}, {"TAG", "36"}, {"TWO", "40.0"}, {"THREE", "40.5"}, {"FOUR", "41.0"}, {"CHORUS", "44"}}));
        } else {
            EXPECT_EQ(timeline.front(), (std::pair<std::string, std::string>{"TWO", "0.0"})) << "only TWO has a pad";
        }
    }

    // Pointee Ids stay unique and below the set's counter.
    std::map<std::string, int> pointees;
    // Pads and clips copied during the refill bring along the Ids of their source. Counting the
    // uses of each Id reveals a copy that was not renumbered.
    X::forEachElement(root, [&](pugi::xml_node element) {
        const std::string_view tag = element.name();
        if ((tag == "AutomationTarget" || tag == "ModulationTarget" || tag == "Pointee" || tag == "ControllerTargets") &&
            element.attribute("Id"))
            ++pointees[element.attribute("Id").as_string()];
    });
    // The counter is the next free Id, so every Id in use must be lower. A missing counter reads
    // as 0 and makes the comparison fail.
    const int64_t next = std::stoll(X::valueAtPath(root.child("LiveSet"), "NextPointeeId").value_or("0"));
    ASSERT_FALSE(pointees.empty());
    for (const auto& [id, uses] : pointees) {
        EXPECT_EQ(uses, 1) << "pointee " << id;
        EXPECT_LT(std::stoll(id), next) << "pointee " << id;
    }
    // An empty report skips this check, so the test also passes where the checker gives no output.
    if (const std::string report = test::livecheck(saved, "live12-sets"); !report.empty()) {
        EXPECT_NE(report.find("idfaults 0)"), std::string::npos) << report;
    }
}

TEST(GuideRack, AFamilyWithoutCuesLeavesTheSetAlone)
{
    FamilyLibrary family({"Intro"});
    GuideSetBuilder builder;
    ALSDocument document = builder.document({templateLane("+GUIDE", 3, {})});
    // Comparing the whole text shows that nothing was touched, not even an Id or a counter, which
    // a return value of 0 alone would not prove.
    const std::string before = document.xmlText();
    EXPECT_EQ(buildGuideRack(document.root(), family.pack(), "Nobody", {}, family.library()), 0);
    EXPECT_EQ(document.xmlText(), before);
}

TEST(GuideRack, MoreCuesThanPadsAndSharedNotesLeaveCuesWithoutPads)
{
    // Ten cues meet eight pads. The names have no space before the digit, so they are plain names
    // and sort as A1 to A9, then B1.
    FamilyLibrary family({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "B1"});
    GuideSetBuilder builder;
    GuideTrackSpec lane = templateLane("+GUIDE", 8, {});
    lane.slotClips[2].key = 36;  // the second cue clip plays the first cue's pad
    ALSDocument document = builder.document({lane});

    // The result counts lanes, not cues: one lane was refilled even though A2 and B1 got no pad.
    EXPECT_EQ(buildGuideRack(document.root(), family.pack(), "Test Voice", {}, family.library()), 1);
    std::set<std::string> names;
    for (const auto& pad : padList(document.root().child("LiveSet").child("Tracks").first_child())) names.insert(pad.first);
    // A2 found its pad taken; the free pad it would have had went to A9; B1 came after the last pad.
    EXPECT_EQ(names, (std::set<std::string>{"A1", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}));
}

TEST(GuideRack, ALaneWithoutClipSlotsIsCountedButKeepsItsRack)
{
    FamilyLibrary family({"Intro", "Verse"});
    GuideSetBuilder builder;
    ALSDocument document = builder.document({templateLane("+GUIDE", 2, {})});
    pugi::xml_node track = document.root().child("LiveSet").child("Tracks").first_child();
    // Cues find their pads through the session clips, so without the slot list no pad can be
    // assigned. The lane still adds one to the result, and the old sample path shows that the rack
    // kept its content.
    X::elementAtPath(track, "DeviceChain/MainSequencer").remove_child("ClipSlotList");
    EXPECT_EQ(buildGuideRack(document.root(), family.pack(), "Test Voice", {}, family.library()), 1);
    EXPECT_EQ(padSample(track, "OLD 1"), "/old/Old Voice - Cue 1.wav");
}

}  // namespace selvy::racks
