// The lanes a timing sheet works on, without a sheet: the header's names, the lanes timing can
// be copied from, and the timed lane as it is written, including a timed index the song no
// longer has.
#include "model/LyricsTimingLanes.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

SongText laneNamed(std::string name, std::vector<std::optional<double>> lineBeats = {})
{
    SongText lane;
    lane.name = std::move(name);
    lane.body = "a\nb";
    lane.lineBeats = std::move(lineBeats);
    return lane;
}

TEST(LyricsTimingLanes, NameTheTimedLaneAndTheLanesToCopyFrom)
{
    const LyricsTimingLanes lanes({laneNamed("Lyrics +LYRICS"), laneNamed("", {1, std::nullopt}), laneNamed("Untimed")}, 0);
    EXPECT_EQ(lanes.title(), "Time Lyrics \u2014 Lyrics +LYRICS");
    EXPECT_EQ(lanes.copySources(), std::vector<int>{1});
    EXPECT_EQ(lanes.laneTitle(1), "Untitled");
    EXPECT_EQ(lanes.laneTitle(3), "Untitled");
    EXPECT_EQ(lanes.laneTitle(-1), "Untitled");
    EXPECT_FALSE(lanes.lane(3));
    EXPECT_EQ(LyricsTimingLanes({laneNamed("")}, 0).title(), "Time Lyrics");
}

TEST(LyricsTimingLanes, KeepTheTimedLaneAsWrittenAndNothingForALaneThatIsGone)
{
    LyricsTimingLanes lanes({laneNamed("Lyrics"), laneNamed("Numbers")}, 1);
    SongText timed = laneNamed("Numbers", {2, 4});
    EXPECT_TRUE(lanes.storeTimed(timed));
    EXPECT_EQ(lanes.lane(1), timed);
    EXPECT_EQ(lanes.lane(0)->name, "Lyrics");

    LyricsTimingLanes gone({laneNamed("Lyrics")}, 4);
    EXPECT_FALSE(gone.storeTimed(timed));
    EXPECT_EQ(gone.title(), "Time Lyrics");
    EXPECT_EQ(gone.copySources(), std::vector<int>{});
}

}  // namespace
}  // namespace kestrova
