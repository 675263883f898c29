/*
 * Checks the meter list cut to a window of beats, and the click and guide tracks built over a
 * length or inserted into a set. clipsOf reduces a track's arrangement clips to start and name
 * pairs, so the tests compare plain values instead of XML. The track tests each ask for an empty
 * stretch first, then for a real one.
 */
#include "cards/StandaloneLanes.h"
#include "support/BeatLiterals.h"

#include "cards/SongFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

using selvy::music::operator""_beat;

namespace {

/// (start, name) of the track's arrangement clips, in order.
std::vector<std::pair<double, std::string>> clipsOf(pugi::xml_node track)
{
    std::vector<std::pair<double, std::string>> clips;
    // A start that does not parse becomes -1 and a missing name an empty string, so a malformed
    // clip fails the comparison instead of dropping out of it.
    for (pugi::xml_node clip : X::childElements(X::arrangerEvents(track)))
        clips.emplace_back(music::parseNumber(X::valueAtPath(clip, "CurrentStart").value_or("")).value_or(-1), X::valueAtPath(clip, "Name").value_or(""));
    return clips;
}

}  // namespace

TEST(MetersInWindow, TheMeterInForceAtTheStartThenTheChangesInside)
{
    using Meters = std::vector<liveset::TimeSignatureEvent>;
    // The last argument is a length, not an end, and beats are counted from the window's start:
    // the change at 64 lands at 64 - 32 = 32.
    EXPECT_EQ(metersInWindow({{0, 201}, {64, 200}}, 32, 64), (Meters{{0, 201}, {32, 200}}));
    // The events are deliberately out of order, so the result must not depend on the caller
    // sorting them.
    EXPECT_EQ(metersInWindow({{64, 200}, {0, 201}}, 64, 64), (Meters{{0, 200}})) << "a change at the start is the meter in force";
    EXPECT_EQ(metersInWindow({{16, 200}}, 10, 32), (Meters{{0, 200}, {6, 200}})) << "before the first event its meter holds";
    EXPECT_EQ(metersInWindow({}, 10, 32), (Meters{{0, 201}}));
    EXPECT_EQ(metersInWindow({{0, 201}, {40, 200}}, 0, 40), (Meters{{0, 201}})) << "a change at the window's end is outside";
}

TEST(StandaloneLanes, AClickTrackOverTheLength)
{
    test::TempDir dir;
    EXPECT_EQ(makeClickTrack({}, "Classic", {}, {}, 0, dir.path()), nullptr);
    const auto track = makeClickTrack({}, "Classic", {}, {}, 32, dir.path());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(X::valueAtPath(track->document_element(), "Name/EffectiveName"), "CLICK");
    const auto clips = clipsOf(track->document_element());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips.front(), (std::pair<double, std::string>{0, "4/4 Acc"}));
    EXPECT_EQ(X::valueAtPath(X::childElements(X::arrangerEvents(track->document_element())).front(), "CurrentEnd"), "32");
}

TEST(StandaloneLanes, GuideLanesCallTheSectionsOutABarEarly)
{
    test::TempDir dir;
    const std::vector<liveset::TimedName> sections = {{16_beat, "VERSE"}, {48_beat, "CHORUS"}};
    EXPECT_EQ(renderGuideTrack(sections, "", {}, {}, 0, dir.path()), nullptr);

    const auto guide = renderGuideTrack(sections, "", {}, {}, 64, dir.path());
    ASSERT_NE(guide, nullptr);
    // With no meters given a bar is four beats: 16 - 4 = 12 and 48 - 4 = 44.
    EXPECT_EQ(clipsOf(guide->document_element()), (std::vector<std::pair<double, std::string>>{{12, "VERSE"}, {44, "CHORUS"}}));

    const auto loop = renderLoopGuideTrack(sections, "", {}, {}, 64, dir.path());
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(X::valueAtPath(loop->document_element(), "Name/EffectiveName"), "+LOOPGUIDE");
    // The call names the section to repeat, a bar before it ends: VERSE ends at 48, so its clip
    // starts at 44. The last section gets none.
    EXPECT_EQ(clipsOf(loop->document_element()), (std::vector<std::pair<double, std::string>>{{44, "VERSE"}}));
}

TEST(StandaloneLanes, AClickTrackInsertedForARangeOfTheSong)
{
    test::TempDir dir;
    ALSDocument target = test::drumRackTemplate();
    const std::string before = target.xmlText();
    EXPECT_FALSE(insertClickTrack(target.root(), {}, "Classic", {}, 16, 16, dir.path()));
    EXPECT_EQ(target.xmlText(), before);

    const size_t tracks = X::childElements(target.liveSet().child("Tracks")).size();
    // Here the two numbers are start and end, unlike in metersInWindow, and the clips keep the
    // song's own beats: 16 and 32, not 0 and 16.
    ASSERT_TRUE(insertClickTrack(target.root(), {{0, 201}, {32, 200}}, "Classic", {}, 16, 48, dir.path()));
    const std::vector<pugi::xml_node> after = X::childElements(target.liveSet().child("Tracks"));
    ASSERT_EQ(after.size(), tracks + 1);
    pugi::xml_node inserted;
    for (pugi::xml_node track : after)
        if (X::valueAtPath(track, "Name/EffectiveName") == "CLICK") inserted = track;  // the last one is the new track
    EXPECT_EQ(clipsOf(inserted), (std::vector<std::pair<double, std::string>>{{16, "4/4 Acc"}, {32, "3/4 Acc"}}));
    EXPECT_TRUE(test::pointeeIdFaults(target.root()).empty());
}

}  // namespace selvy::cards
