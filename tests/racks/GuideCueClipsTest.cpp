/*
 * Checks how a spoken cue becomes a clip on a guide lane: finding the bar line ahead of a section,
 * picking the session clip whose name suits the cue, and copying that clip into the arrangement.
 * The sets are built in memory, and the tracks and clips used here are handles into that document,
 * so it has to outlive them. The lookups that settle spelling, group and number are tested last.
 */
#include "racks/GuideCueClips.h"

#include "liveset/XMLElement.h"
#include "racks/GuideSetFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {

namespace X = XMLElement;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

namespace {

const cuenames::MeterChange kFourFour{0, 201};

pugi::xml_node firstTrack(const ALSDocument& document)
{
    return document.root().child("LiveSet").child("Tracks").first_child();
}

}  // namespace

TEST(GuideCueClips, BarLineBeforeFindsTheCalloutBar)
{
    // 3/4 bars last three beats, giving lines at 8, 11 and 14, so beat 11 goes back to 8. The 6/8
    // change at beat 6 cuts the 4/4 bar from 4 to 8 short, so beat 7 goes back to 6 and not to 4.
    const cuenames::MeterChange threeFourAt8{8, 200};
    const cuenames::MeterChange sixEightAt6{6, 302};
    // With only a 3/4 change at 8, its bars also fill the time before it as 0, 3, 6, so beat 6
    // gives 3. An empty meter list counts in bars of four beats, so beat 9 gives 8.
    const struct {
        std::vector<cuenames::MeterChange> meter;
        double beat;
        double expected;
    } cases[] = {
        {{kFourFour}, 16, 12},             // on a bar line: the bar before
        {{kFourFour}, 18, 16},             // mid-bar: the start of its own bar
        {{kFourFour}, 0, 0},               // one bar before the start, clamped
        {{kFourFour}, 2, 0},
        {{kFourFour, threeFourAt8}, 11, 8},
        {{kFourFour, sixEightAt6}, 7, 6},  // a change inside a 4/4 bar starts a bar
        {{cuenames::MeterChange{8, 200}}, 6, 3},     // before the first change its meter holds
        {{}, 9, 8},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(barLineBefore(c.meter, c.beat, 100), c.expected) << c.beat;
}

TEST(GuideCueClips, BarLinesStopAtTheEndAndSurviveAnUnusableMeter)
{
    // The list closes with the first line at or past the end: an end of 10 in 4/4 still yields 12.
    EXPECT_EQ(barLines({kFourFour}, 10), (std::vector<double>{0, 4, 8, 12}));
    EXPECT_EQ(barLines({kFourFour}, 0), (std::vector<double>{0}));
    // A meter value that gives no workable bar length must leave the opening line alone, so the
    // list is never empty here.
    EXPECT_EQ(barLines({cuenames::MeterChange{0, 99 * 70}}, 10), (std::vector<double>{0}));
}

TEST(GuideCueClips, SessionClipFallsBackThroughSpellingsNumberWordsAndThePalette)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    for (const char* name : {"KC UP", "ONE", "PRE-CHORUS", "Drums In", "VERSE"}) lane.slotClips.push_back({name, 36, 0});
    ALSDocument document = builder.document({lane});
    const SlotClipMap clips = sessionGuideClips(firstTrack(document));
    ASSERT_EQ(clips.size(), 5u);

    const struct {
        const char* cue;
        std::optional<std::string> found;
    } cases[] = {
        {"verse", "VERSE"},        {"Key Change Up", "KC UP"}, {"1", "ONE"},
        {"DRUMSIN", "Drums In"},   {"Pre Chorus", "PRE-CHORUS"}, {"Verse Two", "VERSE"},
        {"Bridge", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = sessionClip(c.cue, clips, cuenames::guidePaletteNames());
        // The key of the match is the clip's own spelling, so comparing it proves which clip was
        // chosen, not just that one was found.
        EXPECT_EQ(found ? std::optional<std::string>(found->first) : std::nullopt, c.found) << c.cue;
    }
}

TEST(GuideCueClips, PlacedClipFitsItsTimesLoopAndColour)
{
    GuideSetBuilder builder;
    GuideTrackSpec lane;
    lane.slotClips = {{"VERSE 2", 41, 0}};
    ALSDocument document = builder.document({lane});
    const pugi::xml_node track = firstTrack(document);
    const pugi::xml_node container = X::arrangerEvents(track);
    const SlotClipMap clips = sessionGuideClips(track);

    SoundLibrary::CueGroup structure;
    structure.color = 22;
    structure.cues = {"INTRO", "verse"};
    int64_t nextId = 500;
    std::set<int64_t> used;
    placeGuideCueClip(clips.at("VERSE 2"), true, std::string("Verse 2 (Voice)"), nextId, used, 12, 0.25, {structure}, container);
    // A negative time places nothing: the checks below still see one clip, and nextId has moved by
    // one only.
    placeGuideCueClip(clips.at("VERSE 2"), false, std::nullopt, nextId, used, -1, 0.25, {structure}, container);

    const auto placed = X::childElements(container);
    ASSERT_EQ(placed.size(), 1u);
    const pugi::xml_node clip = placed.front();
    EXPECT_EQ(X::attributeValue(clip, "Id"), "500");
    EXPECT_EQ(nextId, 501);
    EXPECT_EQ(X::attributeValue(clip, "Time"), "12");
    EXPECT_EQ(X::valueAtPath(clip, "CurrentStart"), "12");
    EXPECT_EQ(X::valueAtPath(clip, "CurrentEnd"), "12.25");
    // Loop positions count from the start of the clip, so they hold the bare length 0.25, while
    // CurrentEnd is a song position, 12 + 0.25.
    for (const char* path : {"Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopEnd"}) EXPECT_EQ(X::valueAtPath(clip, path), "0.25");
    EXPECT_EQ(X::valueAtPath(clip, "Loop/LoopStart"), "0");
    EXPECT_EQ(X::valueAtPath(clip, "Disabled"), "true");
    EXPECT_EQ(X::valueAtPath(clip, "Name"), "Verse 2 (Voice)");
    EXPECT_EQ(X::valueAtPath(clip, "Color"), "5") << "\"Verse 2 (Voice)\" is in no group";
    // The note of the placed clip is recorded here, so a caller can tell which pads are in use.
    EXPECT_EQ(used, (std::set<int64_t>{41}));

    // This recolours the session clip itself, which is why the result is read back through the
    // same map entry.
    colorClipByCueGroup(clips.at("VERSE 2"), {structure});
    EXPECT_EQ(X::valueAtPath(clips.at("VERSE 2"), "Color"), "22") << "VERSE 2 takes the colour of the group listing VERSE";
}

TEST(GuideCueClips, VocabularyLookups)
{
    // Blanks around the digit are ignored, and a number without a word entry gives nullopt rather
    // than a made-up word.
    EXPECT_EQ(numberWord(" 1 "), "ONE");
    EXPECT_EQ(numberWord("8"), std::nullopt);
    EXPECT_EQ(cueGroupKey("  verse 2 "), "VERSE");
    for (const char* yes : {"verse 1", "VERSE 1", "1", "PRE CHORUS 2", "drumsin"}) EXPECT_TRUE(hasGuidePad(yes)) << yes;
    for (const char* no : {"", "   ", "VERSE 9", "Guitar Feature"}) EXPECT_FALSE(hasGuidePad(no)) << no;
}

}  // namespace selvy::racks
