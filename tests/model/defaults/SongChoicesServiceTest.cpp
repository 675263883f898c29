// The per-song choices and the cue order alone, over a defaults store in memory.
#include "foundation/UserDefaults.h"
#include "job/ConvertJob.h"
#include "model/ModelTestSupport.h"
#include "defaults/SongChoicesService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>

namespace kestrova {
namespace {

TEST(SongChoicesAlone, StoresEachChoiceAndANewServiceReadsItBack)
{
    selvy::InMemoryDefaults defaults;
    {
        // This service lives in its own block, so the one made after it can learn the choices from
        // the defaults alone.
        SongChoicesService choices(defaults);
        std::vector<std::string> toldOrder;
        int toldVoices = 0;
        QObject::connect(&choices, &SongChoicesService::cueOrderChanged, [&](const std::vector<std::string>& names) { toldOrder = names; });
        QObject::connect(&choices, &SongChoicesService::songVoiceOverrideChanged, [&] { ++toldVoices; });
        // Cue names are put in capitals before they are told and stored: "chorus" comes back as
        // "CHORUS" here and from the second service.
        choices.setCueOrder({"Verse", "chorus"});
        EXPECT_EQ(toldOrder, (std::vector<std::string>{"VERSE", "CHORUS"}));
        choices.setSongVoiceOverride({{"/music/A/A.als", "Stock/English"}});
        // The stored value is dropped behind the service's back, so the second service finds the
        // voice only if the equal value was written again. Without this line the first write would
        // hide a skipped second one.
        defaults.remove("ks12.songVoiceOverride");
        choices.setSongVoiceOverride({{"/music/A/A.als", "Stock/English"}});
        EXPECT_EQ(toldVoices, 1) << "an equal value is stored again but not told";
        choices.setTimingWarningDismissed({{"/music/A/A.als", "sig"}});
    }
    const SongChoicesService again(defaults);
    EXPECT_EQ(again.cueOrder(), (std::vector<std::string>{"VERSE", "CHORUS"}));
    EXPECT_EQ(again.songVoiceOverride(), (std::map<std::string, std::string>{{"/music/A/A.als", "Stock/English"}}));
    EXPECT_EQ(again.timingWarningDismissed(), (std::map<std::string, std::string>{{"/music/A/A.als", "sig"}}));
}

TEST(SongChoicesAlone, ASetMovedOutOfItsProjectFolderKeepsItsChoiceAndTheStoreFollows)
{
    testing::ScratchFolder scratch("song-choices");
    const std::filesystem::path song = scratch.path() / "Song";
    std::filesystem::create_directories(song);
    testing::writeFileBytes(song / "Song.als", "x");
    const std::string nested = (song / "Song Project" / "Song.als").string();
    const std::string current = (song / "Song.als").string();
    selvy::InMemoryDefaults defaults;
    // The map is stored as one string of JSON text. The nested path was never made on disk, while
    // Song.als lies one folder higher.
    defaults.set("ks12.timingWarningDismissed", nlohmann::json{{nested, "sig"}, {"/music/Gone/Gone.als", "kept"}}.dump());
    {
        const SongChoicesService choices(defaults);
        // The missing nested key gives way to the set found outside the project folder and keeps
        // its "sig". The Gone entry, with no set to move to, is kept as it was.
        EXPECT_EQ(choices.timingWarningDismissed(), (std::map<std::string, std::string>{{"/music/Gone/Gone.als", "kept"}, {current, "sig"}}));
    }
    // With the set deleted, the disk can no longer lead from the nested path to this one, so the
    // second service must get it from the store.
    std::filesystem::remove(song / "Song.als");
    const SongChoicesService again(defaults);
    EXPECT_EQ(again.timingWarningDismissed(), (std::map<std::string, std::string>{{"/music/Gone/Gone.als", "kept"}, {current, "sig"}}))
        << "the moved path was stored back, so it stays once the set is gone again";
}

/// A job and what its voice is, given the app's voice "App" and "/music/A/A.als" remembered as
/// "Remembered".
struct VoiceCase {
    const char* name;
    std::string jobVoice;
    std::string set;
    std::string expected;
};

void PrintTo(const VoiceCase& each, std::ostream* out) { *out << each.name; }

class JobVoice : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(JobVoice, TheJobsVoiceThenTheSetsThenTheApplications)
{
    selvy::InMemoryDefaults defaults;
    SongChoicesService choices(defaults);
    // The blank entry is a remembered voice with no text. It counts as none, so that job falls
    // through to "App".
    choices.setSongVoiceOverride({{"/music/A/A.als", "Remembered"}, {"/music/Blank/Blank.als", ""}});
    ConvertJob job;
    job.guideVoice = GetParam().jobVoice;
    job.alsURL = GetParam().set;
    EXPECT_EQ(choices.guideVoiceForJob(job, "App"), GetParam().expected);
}

// The first row has both a job voice and a remembered one, so "Mine" shows that the job's own
// wins. The rows after it leave the job's voice empty to reach the later choices.
INSTANTIATE_TEST_SUITE_P(SongChoicesAlone, JobVoice,
                         ::testing::Values(VoiceCase{"JobsOwnVoice", "Mine", "/music/A/A.als", "Mine"},
                                           VoiceCase{"RememberedForTheSet", "", "/music/A/A.als", "Remembered"},
                                           VoiceCase{"AnotherSet", "", "/music/B/B.als", "App"},
                                           VoiceCase{"RememberedAsEmpty", "", "/music/Blank/Blank.als", "App"},
                                           VoiceCase{"NoSetYet", "", "", "App"}),
                         [](const ::testing::TestParamInfo<VoiceCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kestrova
