/*
 * Compares a song's set with the JSON card stored beside it and checks the mismatch rows that come
 * out. Each test writes a set, a card or both into a temporary home, then calls check(), which
 * runs verifySongCard on the pair. The answer has three forms: no value for an unreadable set, an
 * empty list for agreement, and otherwise one row per difference.
 */
#include "racks/CardCheck.h"

#include "foundation/UserDefaults.h"
#include "packs/PackFixtures.h"
#include "packs/HostEnvironment.h"
#include "racks/RackFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {

// Placed in the namespace of CardMismatch, outside the unnamed one below, so that googletest's
// lookup finds it.
void PrintTo(const CardMismatch& row, std::ostream* out) { *out << row.description(); }

namespace {

namespace fs = std::filesystem;
using test::clipXML;
using test::trackXML;

std::string clipsStartingAt(const std::vector<std::pair<std::string, std::string>>& starts)
{
    std::string xml;
    for (const auto& [start, name] : starts) xml += clipXML("MidiClip", start, name.c_str());
    return xml;
}

class SongCardCheck : public ::testing::Test {
protected:
    void writeSet(const std::string& tracks) { test::parseSet(tracks).write(als()); }
    void writeCard(const std::string& json) { test::writeBytes(m_home / "Song.selvycore.json", json); }
    std::optional<std::vector<CardMismatch>> check() { return verifySongCard(als(), m_environment); }
    fs::path als() const { return m_home / "Song.als"; }

    test::TemporaryHome m_home;
    InMemoryDefaults m_defaults;
    // Must stay below m_defaults, whose address it takes, because members are initialized in the
    // order they are declared.
    Environment m_environment = environmentFor(std::nullopt, &m_defaults);
};

const std::string kSections = R"("sections":[{"beat":0,"name":"Intro"},{"beat":16,"name":"Verse"}])";

TEST_F(SongCardCheck, ASongWithoutACardGivesOneRow)
{
    writeSet(trackXML("MidiTrack", "SECTIONS +CC", clipsStartingAt({{"0", "Intro"}})));
    const auto rows = check();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().description(), "card: card says missing, file has -");

    // Broken JSON, and valid JSON that is not an object, are both reported like an absent card.
    writeCard("not json {");
    EXPECT_EQ(check(), (std::vector<CardMismatch>{{"card", "missing", "-"}}));
    writeCard("[1, 2]");
    EXPECT_EQ(check(), (std::vector<CardMismatch>{{"card", "missing", "-"}}));
}

TEST_F(SongCardCheck, ComparesSectionsByCountThenByEntry)
{
    // The card lists its lane because version 18 is also checked for lanes; without it each case
    // would gain a lane row.
    writeCard("{\"version\":18," + kSections + R"(,"controlLanes":[{"name":"SECTIONS +CC"}]})");
    // A start 0.0000005 beats off still matches, while names are compared with case. When the
    // counts differ, only the counts are reported and no entries.
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<CardMismatch>>> cases = {
        {{{"0", "Intro"}, {"16.0000005", "Verse"}}, {}},
        {{{"0", "Intro"}, {"17", "Verse"}}, {{"sections", "Verse @16", "Verse @17"}}},
        {{{"0", "Intro"}, {"16", "VERSE"}}, {{"sections", "Verse @16", "VERSE @16"}}},
        {{{"0", "Intro"}, {"16", "Verse"}, {"32", "Chorus"}}, {{"sections", "2", "3"}}},
    };
    for (const auto& [sections, expected] : cases) {
        writeSet(trackXML("MidiTrack", "SECTIONS +CC", clipsStartingAt(sections)));
        EXPECT_EQ(check(), expected) << sections.size();
    }
}

TEST_F(SongCardCheck, BlankGuideClipsAreNoCues)
{
    writeCard(R"({"version":18,"cues":[{"beat":4,"name":"VERSE"}],"controlLanes":[{"name":"+GUIDE"}]})");
    writeSet(trackXML("MidiTrack", "+GUIDE", clipsStartingAt({{"0", "   "}, {"4", "VERSE"}})));
    EXPECT_EQ(check(), std::vector<CardMismatch>{});

    // One malformed cue record empties the card's list.
    writeCard(R"({"version":18,"cues":[{"beat":4,"name":"VERSE"},{"beat":"8","name":"X"}],"controlLanes":[{"name":"+GUIDE"}]})");
    // The second cue has its beat as a string, so the card's count is 0, not 1, against the one
    // cue in the set.
    EXPECT_EQ(check(), (std::vector<CardMismatch>{{"cues", "0", "1"}}));
}

TEST_F(SongCardCheck, LaneRowsFromVersionEleven)
{
    writeSet(trackXML("MidiTrack", "+GUIDE") + trackXML("MidiTrack", "SECTIONS +CC"));
    // The third lane has no name and yields no row in either version.
    const std::string lanes = R"("controlLanes":[{"name":"SECTIONS +CC"},{"name":"+LOOPGUIDE"},{"kind":"MidiTrack"}])";
    writeCard("{\"version\":10," + lanes + "}");
    EXPECT_EQ(check(), std::vector<CardMismatch>{});

    writeCard("{\"version\":11," + lanes + "}");
    // SECTIONS +CC is on both sides and gives no row. A lane counts as present even without clips.
    const std::vector<CardMismatch> expected = {{"lane +GUIDE", "absent", "present"}, {"lane +LOOPGUIDE", "present", "absent"}};
    EXPECT_EQ(check(), expected);
}

TEST_F(SongCardCheck, AnUnreadableSetGivesNoAnswer)
{
    writeCard(R"({"version":18})");
    test::writeBytes(als(), "not a set");
    EXPECT_EQ(check(), std::nullopt);
}

}  // namespace
}  // namespace selvy::racks
