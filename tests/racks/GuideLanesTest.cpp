/*
 * Checks the finishing pass that brings guide lanes into their final shape. It replaces count-in
 * placeholders with spoken counts, upper-cases cue names, lays out the session slots in palette
 * order, moves the pads onto the matching notes and re-keys the clips to the pads of the same
 * name. The tests build small sets, run the pass on the document root and read the lanes back as
 * plain lists. Pads, slots and clips are checked together because a clip only sounds right when
 * its note equals the note of its pad.
 */
#include "racks/GuideLanes.h"

#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "racks/GuideSetFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {

namespace X = XMLElement;
using test::GuideClipSpec;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

namespace {

// A flat view of a clip for comparing whole lanes at once. The time member holds the start
// position for arrangement clips, but slots() puts the clip colour there, since a session clip has
// no song position to compare.
struct Clip {
    std::string name;
    std::string time;
    std::optional<int64_t> key;
    bool operator==(const Clip&) const = default;
};

// Lets the test framework print a readable clip when a comparison fails; a dash stands for a clip
// without a note key.
std::ostream& operator<<(std::ostream& out, const Clip& clip)
{
    return out << clip.name << "@" << clip.time << "/" << (clip.key ? std::to_string(*clip.key) : "-");
}

using test::trackAt;

std::vector<Clip> arrangement(pugi::xml_node lane)
{
    std::vector<Clip> clips;
    for (const pugi::xml_node clip : X::childElements(X::arrangerEvents(lane)))
        clips.push_back({X::valueAtPath(clip, "Name").value_or(""), X::attributeValue(clip, "Time").value_or(""), clipNoteKey(clip)});
    return clips;
}

// An empty slot yields a default Clip instead of being skipped, so the index in the result is the
// slot's position in the list.
std::vector<Clip> slots(pugi::xml_node lane)
{
    std::vector<Clip> clips;
    for (const pugi::xml_node slot : X::childrenNamed(X::elementAtPath(lane, "DeviceChain/MainSequencer/ClipSlotList"), "ClipSlot")) {
        const pugi::xml_node clip = clipSlotValue(slot).child("MidiClip");
        clips.push_back(clip ? Clip{X::valueAtPath(clip, "Name").value_or(""), X::valueAtPath(clip, "Color").value_or(""), clipNoteKey(clip)}
                             : Clip{});
    }
    return clips;
}

using test::padNotesOf;

SoundLibrary::CueGroup group(int64_t color, std::vector<std::string> cues)
{
    SoundLibrary::CueGroup made;
    made.color = color;
    made.cues = std::move(cues);
    return made;
}

// Puts one pad per name on the notes from 36 up, with slot clips made from those same pads. The
// arrangement is passed in apart from them, so it can hold clips that no pad answers to.
GuideTrackSpec countLane(std::vector<std::string> padNames, std::vector<GuideClipSpec> arrangement)
{
    GuideTrackSpec lane;
    lane.pads = test::padsFor(padNames, 36);
    lane.slotClips = test::slotClipsFor(lane.pads);
    lane.arrangement = std::move(arrangement);
    return lane;
}

}  // namespace

TEST(GuideLanes, CountInPlaceholdersBecomeSpokenCountsOneMeterBeatApart)
{
    const std::vector<std::string> allWords = {"TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN", "ELEVEN", "TWELVE"};
    // The placeholder stands where TWO is spoken, and the step is 4 divided by the lower number:
    // 6/8 from beat 60 gives 60.0, 60.5 and so on up to SIX at 62.0. A word without a pad leaves a
    // gap, as THREE does in the second row. 1/4 still yields TWO, and 15/16 ends with TWELVE, the
    // last word that has a pad.
    const struct {
        const char* placeholder;
        std::vector<std::string> padNames;
        std::vector<std::pair<std::string, std::string>> counts;  // (word, time)
        const char* stays = nullptr;                              // the placeholder's name when it is not expanded
    } cases[] = {
        {"COUNTIN 4/4", {"TWO", "THREE", "FOUR"}, {{"TWO", "60.0"}, {"THREE", "61.0"}, {"FOUR", "62.0"}}},
        {"COUNTIN 4/4", {"TWO", "FOUR"}, {{"TWO", "60.0"}, {"FOUR", "62.0"}}},
        {"COUNTIN 2/4", allWords, {{"TWO", "60.0"}}},
        {"Count-In 1/4", {"TWO"}, {}, "COUNT-IN 1/4"},  // no placeholder spelling: only re-spelled
        {"COUNTIN 1/4", {"TWO"}, {{"TWO", "60.0"}}},
        {"countin 6 / 8", allWords, {{"TWO", "60.0"}, {"THREE", "60.5"}, {"FOUR", "61.0"}, {"FIVE", "61.5"}, {"SIX", "62.0"}}},
        {"COUNTIN 15/16", allWords,
         {{"TWO", "60.0"}, {"THREE", "60.25"}, {"FOUR", "60.5"}, {"FIVE", "60.75"}, {"SIX", "61.0"}, {"SEVEN", "61.25"},
          {"EIGHT", "61.5"}, {"NINE", "61.75"}, {"TEN", "62.0"}, {"ELEVEN", "62.25"}, {"TWELVE", "62.5"}}},
        {"COUNTIN", allWords, {}, "COUNTIN"},
        {"COUNTIN 4/0", allWords, {}, "COUNTIN 4/0"},
        {"COUNTIN 4/4", {"VERSE"}, {}, "COUNTIN 4/4"},
    };
    // In the rows that stay unexpanded the lane does hold a TWO clip to copy, so what stops them
    // is the name, the missing or zero meter, or the lack of number pads.
    for (const auto& c : cases) {
        GuideSetBuilder builder;
        // The count clips are copies of the first number clip of the lane.
        ALSDocument document = builder.document({countLane(c.padNames, {{c.placeholder, std::nullopt, 60}, {"TWO", 36, 100}})});
        finishGuideLanes(document.root(), std::vector<SoundLibrary::CueGroup>{});

        std::vector<std::pair<std::string, std::string>> expected = c.counts;
        // A placeholder that stays keeps its time text as "60", while generated counts are written
        // with a decimal, as "60.0". The comparison is on text, so the two forms must not be mixed
        // up.
        if (c.stays) expected.emplace_back(c.stays, "60");
        expected.emplace_back("TWO", "100");
        std::vector<std::pair<std::string, std::string>> actual;
        for (const Clip& clip : arrangement(trackAt(document))) actual.emplace_back(clip.name, clip.time);
        EXPECT_EQ(actual, expected) << c.placeholder;
    }
}

TEST(GuideLanes, CountClipsAreFreshQuarterBeatCopiesPlayingTheirPads)
{
    GuideSetBuilder builder;
    // The TWO clip at 0 serves as the pattern for the copies and stays in place as clip 0, so the
    // three new clips are 1 to 3.
    GuideTrackSpec lane = countLane({"TWO", "THREE", "FOUR"}, {{"TWO", 36, 0}, {"COUNTIN 4/4", std::nullopt, 8}});
    ALSDocument document = builder.document({lane});
    // The largest clip Id of the set is 250.
    X::setAttributeValue(X::descendantsNamed(document.root(), "MidiClip").back(), "Id", "250");
    finishGuideLanes(document.root(), std::vector<SoundLibrary::CueGroup>{});

    const auto clips = X::childElements(X::arrangerEvents(trackAt(document)));
    ASSERT_EQ(clips.size(), 4u);
    const auto notes = padNotesOf(trackAt(document));
    for (size_t i = 1; i < 4; ++i) {
        const pugi::xml_node clip = clips[i];
        // New Ids start well above the largest one in use: 250 leads to 1251, 1252 and 1253.
        EXPECT_EQ(X::attributeValue(clip, "Id"), std::to_string(1250 + i));
        // The counts start at 8, 9 and 10 and last a quarter beat, so clip 1 ends at 8.25.
        EXPECT_EQ(X::valueAtPath(clip, "CurrentEnd"), std::to_string(7 + i) + ".25");
        EXPECT_EQ(X::valueAtPath(clip, "Disabled"), "false");
        EXPECT_EQ(X::valueAtPath(clip, "Loop/LoopOn"), "false");
        const pugi::xml_node event = X::descendantsNamed(clip, "MidiNoteEvent").front();
        EXPECT_EQ(X::attributeValue(event, "Duration"), "0.25");
        const std::string name = X::valueAtPath(clip, "Name").value_or("");
        // The pads have moved to their palette notes by now, so the expected key is looked up by
        // name after the pass instead of being taken from the notes the lane was built with.
        const auto pad = std::find_if(notes.begin(), notes.end(), [&](const auto& entry) { return entry.first == name; });
        ASSERT_NE(pad, notes.end()) << name;
        EXPECT_EQ(clipNoteKey(clip), pad->second) << name;
    }
}

TEST(GuideLanes, PaletteLayoutFollowsTheGroupsThenTheRest)
{
    // INTRO is in no input name, yet it gets an entry because its group lists it. The repeated
    // VERSE collapses into one entry, and numbers sort by value, so VERSE 2 comes before VERSE 10.
    // The lower-case "verse 3" does not join the VERSE group and lands among the ungrouped names
    // with colour 13.
    const auto layout = cuePaletteLayout({group(5, {"Intro", "VERSE"}), group(9, {"CHORUS"})},
                                         {"DRUMS IN", "VERSE 10", "VERSE", "VERSE 2", "verse 3", "CHORUS 2", "VERSE"});
    const std::vector<PaletteEntry> expected = {
        {"INTRO", 5}, {"VERSE", 5}, {"VERSE 2", 5}, {"VERSE 10", 5}, {"CHORUS", 9}, {"CHORUS 2", 9}, {"DRUMS IN", 13}, {"verse 3", 13},
    };
    EXPECT_EQ(layout, expected);
    // This is a strict less-than: a bare name comes before its numbered forms, and the reverse
    // question is false.
    EXPECT_TRUE(cuePaletteOrder("VERSE", "VERSE 1"));
    EXPECT_TRUE(cuePaletteOrder("VERSE 2", "VERSE 10"));
    EXPECT_FALSE(cuePaletteOrder("VERSE 1", "VERSE"));
    EXPECT_EQ(splitTrailingNumber("Verse  7"), (SplitName{"Verse", 7}));
    // Only a number set off by a space counts as trailing, so "Verse7" stays whole.
    EXPECT_EQ(splitTrailingNumber("Verse7"), (SplitName{"Verse7", std::nullopt}));
}

TEST(GuideLanes, SlotsPadsAndClipsFollowThePalette)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    lane.pads = {{"Drums In", 40, "/s/Drums In.wav"}, {"verse 2", 41, "/s/Verse 2.wav"}, {"Intro", 42, "/s/Intro.wav"},
                 {"VERSE 2", 43, "/s/Verse 2.wav"}, {" ", 44, "/lib/Blank Audio File (Tempo).aif"}, {"VERSE", 45, "/s/Verse.wav"}};
    lane.slotClips = {{"Intro", 42, 0}, {"VERSE", 45, 0}, {"verse 2", 41, 0}, {"Drums In", 40, 0}};
    lane.emptySlots = 3;
    // Intro carries note 40, which is the Drums In pad. Following the old note would tie it to the
    // wrong cue, so its expected key 0 proves that clips are matched by name.
    lane.arrangement = {{"Verse", 45, 4}, {"Drums In", 40, 8}, {"Intro", 40, 0}};
    ALSDocument document = builder.document({lane});

    // The palette here is INTRO, VERSE, VERSE 2, DRUMS IN, which become notes 0 to 3. Of the two
    // pads that end up named VERSE 2, the first gets note 2.
    finishGuideLanes(document.root(), {group(20, {"INTRO", "VERSE"})});

    const pugi::xml_node guide = trackAt(document);
    EXPECT_EQ(padNotesOf(guide), (std::vector<std::pair<std::string, int64_t>>{
                               {"DRUMS IN", 3}, {"VERSE 2", 2}, {"INTRO", 0}, {"VERSE 2", 4}, {" ", 5}, {"VERSE", 1}}))
        << "the second VERSE 2 pad and the blank pad take spare notes";
    // Four clips plus three empty slots make seven, and the slot count does not change. The
    // ungrouped DRUMS IN gets colour 13, the others the 20 of their group.
    EXPECT_EQ(slots(guide), (std::vector<Clip>{{"INTRO", "20", 0}, {"VERSE", "20", 1}, {"VERSE 2", "20", 2}, {"DRUMS IN", "13", 3},
                                               {}, {}, {}}));
    EXPECT_EQ(arrangement(guide), (std::vector<Clip>{{"VERSE", "4", 1}, {"DRUMS IN", "8", 3}, {"INTRO", "0", 0}}));

    for (const pugi::xml_node mode : X::descendantsNamed(guide, "PlaybackMode")) EXPECT_EQ(X::attributeValue(mode, "Value"), "0");
    for (const pugi::xml_node slot : X::childrenNamed(X::elementAtPath(guide, "DeviceChain/MainSequencer/ClipSlotList"), "ClipSlot"))
        if (const pugi::xml_node clip = clipSlotValue(slot).child("MidiClip")) {
            EXPECT_EQ(X::valueAtPath(clip, "Loop/LoopOn"), "false");
        }
}

TEST(GuideLanes, EntriesBeyondTheSlotsStillGiveTheirPadsPaletteNotes)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    lane.pads = test::padsFor({"TAG", "OUTRO", "INTRO"}, 50);
    // With a single slot only INTRO can be shown, but the pads still follow the whole palette
    // INTRO, OUTRO, TAG.
    lane.slotClips = {{"INTRO", 52, 0}};
    ALSDocument document = builder.document({lane});
    finishGuideLanes(document.root(), std::vector<SoundLibrary::CueGroup>{});
    EXPECT_EQ(padNotesOf(trackAt(document)), (std::vector<std::pair<std::string, int64_t>>{{"TAG", 2}, {"OUTRO", 1}, {"INTRO", 0}}));
    EXPECT_EQ(slots(trackAt(document)), (std::vector<Clip>{{"INTRO", "13", 0}}));
}

TEST(GuideLanes, TracksWithoutARackOrSlotListKeepWhatTheyHave)
{
    GuideSetBuilder builder;
    GuideTrackSpec noRack;
    noRack.slotClips = {{"verse", 40, 0}};
    GuideTrackSpec noSlots;
    noSlots.name = "+LOOPGUIDE";
    noSlots.pads = test::padsFor({"VERSE", "INTRO"}, 40);
    noSlots.arrangement = {{"intro", 44, 0}};
    ALSDocument document = builder.document({noRack, noSlots});
    // The slot list is taken out by hand so that this lane has a rack but nothing to lay out. Its
    // pads then stay on 40 and 41, yet names are still upper-cased and clips still keyed.
    X::elementAtPath(trackAt(document, 1), "DeviceChain/MainSequencer").remove_child("ClipSlotList");

    finishGuideLanes(document.root(), std::vector<SoundLibrary::CueGroup>{});
    EXPECT_EQ(slots(trackAt(document, 0)), (std::vector<Clip>{{"verse", "5", 40}})) << "no rack: untouched";
    EXPECT_EQ(padNotesOf(trackAt(document, 1)), (std::vector<std::pair<std::string, int64_t>>{{"VERSE", 40}, {"INTRO", 41}}));
    EXPECT_EQ(arrangement(trackAt(document, 1)), (std::vector<Clip>{{"INTRO", "0", 41}})) << "still keyed to its pad";
}

TEST(GuideLanes, KeyingCountsTheClipsWhoseNoteChanged)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    lane.pads = test::padsFor({"VERSE", "THREE"}, 40);
    // Only "3" counts: it finds the THREE pad and moves from 50 to 41. The first VERSE is already
    // on 40, Bridge has no pad and keeps 50, and the last clip has no note to change.
    lane.arrangement = {{"VERSE", 40, 0}, {"3", 50, 4}, {"Bridge", 50, 8}, {"VERSE", std::nullopt, 12}};
    ALSDocument document = builder.document({lane});
    EXPECT_EQ(keyGuideClipsToPads(document.root(), {"+GUIDE"}), 1);
    EXPECT_EQ(arrangement(trackAt(document))[1].key, 41);
    EXPECT_EQ(arrangement(trackAt(document))[2].key, 50);
}

}  // namespace selvy::racks
