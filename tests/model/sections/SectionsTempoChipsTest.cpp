// The tempo half of the time-signature and tempo row: base tempo, its changes or their count,
// the click tempo map of a stem-folder song, and taking that map away.
#include "sections/SectionsTempoChips.h"
#include "SectionsFixtures.h"
#include "support/StoredTimeValues.h"

#include <gtest/gtest.h>

namespace kestrova::sections {
namespace {

using fixtures::mixOf;
using fixtures::stemFolderJob;

/// A downloaded song in 4/4 whose set holds these tempo steps.
TempoChips chipsOf(std::vector<TempoStep> steps)
{
    ConvertJob job = stemFolderJob();
    job.isManual = false;
    TimelineSource source = mixOf(600);
    source.songTempo = std::move(steps);
    return tempoChips(job, SectionsTimeline(job, source));
}

TEST(SectionsTempoChips, ShowSixChangesEachAndSevenAsACount)
{
    std::vector<TempoStep> steps{{0, 119.5}, {1e-7, 150}};
    for (int i = 1; i <= 6; ++i) steps.push_back({i * 16.0, 120.0 + i});
    const TempoChips six = chipsOf(steps);
    EXPECT_EQ(six.base, "120 BPM") << "halves round away from zero";
    ASSERT_EQ(six.changes.size(), 6u) << "a step at beat 0 is the base, never a change";
    EXPECT_EQ(six.changes.front(), "5.1 \u00b7 121");
    EXPECT_FALSE(six.summary);

    steps.push_back({7 * 16.0, 127});
    const TempoChips seven = chipsOf(steps);
    EXPECT_TRUE(seven.changes.empty());
    EXPECT_EQ(seven.summary, "7 tempo changes");
}

TEST(SectionsTempoChips, AClickTempoMapShowsAloneAndGoesWithItsAudioStart)
{
    ConvertJob job = stemFolderJob("4:4", 0.4);
    for (int i = 0; i < 12; ++i) job.tempoPoints.push_back(TempoPoint{selvy::Uuid::random(), storedBeat(i * 4.0), 100});
    job.audioStartSec = 1.25;
    job.warpMarkers = {WarpPoint{}};
    const TempoChips chips = tempoChips(job, SectionsTimeline(job, mixOf(60)));
    EXPECT_EQ(chips.clickMap, "Click \u00b7 ~1 BPM \u00b7 12 pts");
    EXPECT_TRUE(chips.base.empty());

    ASSERT_TRUE(removeClickTempoMap(job));
    EXPECT_TRUE(job.tempoPoints.empty());
    EXPECT_FALSE(job.audioStartSec);
    EXPECT_EQ(job.warpMarkers.size(), 1u) << "the warp markers stay";
    EXPECT_FALSE(removeClickTempoMap(job)) << "nothing left to remove";
}

}  // namespace
}  // namespace kestrova::sections
