// Control lanes card first, then the cache, then the set.
#include "setlist/LaneCache.h"

#include "foundation/Environment.h"
#include "foundation/UserDefaults.h"
#include "liveset/SetFixtures.h"
#include "packs/HostEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace selvy::setlist {

namespace {

namespace fs = std::filesystem;
using SetlistLanes::ControlLane;

// Each test starts with a readable set, no card and an empty cache. `environment` is built from
// `dir` and `defaults`, so it must be declared after them.
struct LaneCacheTest : ::testing::Test {
    test::TempDir dir;
    InMemoryDefaults defaults;
    Environment environment = environmentFor(dir / "User Library", &defaults);
    fs::path set = dir / "Song" / "Song.als";
    fs::path card = dir / "Song" / "Song.selvycore.json";
    LaneCache cache;

    void SetUp() override
    {
        fs::create_directories(set.parent_path());
        test::parseSet(test::trackXML("MidiTrack", "CLICK") + test::trackXML("AudioTrack", "Bass")).write(set);
        // Dates the set a minute back, so a card written by a test is clearly newer than the set.
        age(set, 60);
    }
    static void age(const fs::path& file, int seconds)
    {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }
    void writeCard(const std::string& lanesJSON, int64_t version = 18)
    {
        test::writeBytes(card, "{\"version\": " + std::to_string(version) + ", \"controlLanes\": " + lanesJSON + "}");
    }
    std::optional<std::vector<ControlLane>> lanes(LaneSource& source) { return cachedControlLanes(set, cache, environment, &source); }
};

// What reading the set yields: "CLICK" alone, since the plain audio track "Bass" is no control
// lane. Its flags are definite, whereas a card may leave them unset.
const std::vector<ControlLane> kFromSet{{"CLICK", "MidiTrack", true, false, false}};

}  // namespace

TEST_F(LaneCacheTest, ACurrentCardAnswersWithoutTheSet)
{
    struct Case {
        const char* what;
        std::string lanesJSON;
        int64_t version;
        LaneSource source;
        std::vector<ControlLane> expected;
    };
    // Fields a card omits take fixed readings: no kind gives "AudioTrack", and absent flags stay
    // `nullopt`. For a guide lane an absent `hostsRack` is not accepted, so the answer comes from
    // the set instead.
    const std::vector<Case> cases{
        {"an empty list is trusted", "[]", 18, LaneSource::card, {}},
        {"a card lane", R"([{"name": "CLICK"}])", 18, LaneSource::card, {{"CLICK", "AudioTrack", true, std::nullopt, std::nullopt}}},
        {"a guide lane with hostsRack false is trusted", R"([{"name": "+LOOPGUIDE", "hostsRack": false}])", 18, LaneSource::card,
         {{"+LOOPGUIDE", "AudioTrack", true, false, std::nullopt}}},
        {"a guide lane without hostsRack sends to the set", R"([{"name": "+LOOPGUIDE"}])", 18, LaneSource::set, kFromSet},
        {"a card before version 11 sends to the set", "[]", 10, LaneSource::set, kFromSet},
    };
    for (const Case& c : cases) {
        // A new cache for each case; otherwise an answer stored by an earlier case could be
        // returned in place of the card or set under test.
        LaneCache fresh;
        writeCard(c.lanesJSON, c.version);
        LaneSource source = LaneSource::none;
        EXPECT_EQ(cachedControlLanes(set, fresh, environment, &source), c.expected) << c.what;
        EXPECT_EQ(source, c.source) << c.what;
    }
}

TEST_F(LaneCacheTest, UnchangedFilesAnswerFromTheCacheAndATouchedCardReadsAgain)
{
    writeCard("[]");
    LaneSource source = LaneSource::none;
    EXPECT_EQ(lanes(source), std::vector<ControlLane>{});
    EXPECT_EQ(source, LaneSource::card);
    // Nothing on disk has changed since the first call, so the same empty list now comes from the
    // cache. An empty answer is stored like any other.
    EXPECT_EQ(lanes(source), std::vector<ControlLane>{});
    EXPECT_EQ(source, LaneSource::cache);
    EXPECT_EQ(cache.size(), 1u);

    // A card rewritten (its date moves) is read again, and its new lanes replace the old.
    writeCard(R"([{"name": "CLICK", "kind": "MidiTrack"}])");
    // Sets the date explicitly, because two writes in quick succession could get the same time
    // stamp and the change would go unnoticed.
    fs::last_write_time(card, fs::file_time_type::clock::now() + std::chrono::seconds(5));
    EXPECT_EQ(lanes(source), (std::vector<ControlLane>{{"CLICK", "MidiTrack", true, std::nullopt, std::nullopt}}));
    EXPECT_EQ(source, LaneSource::card);
    // Still one entry: the new answer replaces the old one for this set.
    EXPECT_EQ(cache.size(), 1u);
}

TEST_F(LaneCacheTest, WithoutACardTheSetIsReadOnceAndAnUnreadableSetIsNotStored)
{
    LaneSource source = LaneSource::none;
    EXPECT_EQ(lanes(source), kFromSet);
    EXPECT_EQ(source, LaneSource::set);
    EXPECT_EQ(lanes(source), kFromSet);
    EXPECT_EQ(source, LaneSource::cache);

    // Rewriting the set also moves its date on from the minute-old one, so the entry cached above
    // no longer applies.
    test::writeBytes(set, "not a set");
    // No value at all, which differs from the empty list of a set or card without control lanes.
    EXPECT_FALSE(lanes(source));
    EXPECT_EQ(source, LaneSource::none);
    // The second call reports `none` again and not `cache`, showing that the failure was not
    // remembered; a set that becomes readable later is picked up.
    EXPECT_FALSE(lanes(source));
    EXPECT_EQ(source, LaneSource::none);
}

}  // namespace selvy::setlist
