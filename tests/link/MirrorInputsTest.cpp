// The inputs of a built set's read-back: each song's and click loop's section records, with the
// first section read where a built set keeps it, and a song's map taken from its card.
#include "link/MirrorInputs.h"

#include "arrange/StepSets.h"

#include <gtest/gtest.h>

namespace selvy::link {

namespace {

namespace steps = test::steps;

// Writes small sets as XML, parses them, and checks what mirrorInputs reads from the root: which
// songs and click loops there are, their sections, map and arrangement hint. Locators mark where a
// title, a section and an end lie, and the clips of the SECTIONS track name the sections. Where a
// card matters, a stem track gives the lookup a path to ask for. Two tests go on to
// LiveMirror::read to show the rows that come of the inputs.
std::string locator(int id, double beat, const std::string& name)
{
    return "<Locator Id=\"" + std::to_string(id) + "\"><Time Value=\"" + std::to_string(beat) + "\" /><Name Value=\"" + name + "\" /></Locator>";
}

// Ids are positions in the list, so they are unique within one set.
std::string locators(const std::vector<std::pair<double, std::string>>& marks)
{
    std::string xml = "<Locators><Locators>";
    for (size_t i = 0; i < marks.size(); ++i) xml += locator(static_cast<int>(i), marks[i].first, marks[i].second);
    return xml + "</Locators></Locators>";
}

/// A song from 0 to 20 playing BRIDGE then INTRO, a click loop "Pad" from 24 to 33 with a
/// count-in, as a set list's build marks them: no section locator on a title locator's beat.
const std::vector<std::pair<double, std::string>> kMarks = {{0, "Song {Key: G}"}, {12, "> INTRO"},  {20, "SONG END"},
                                                            {24, "Pad {Click loop}"}, {27, "> LOOP"}, {33, "SONG END"}};

// The card test expects the lookup to be asked for exactly this path, so the two must change
// together.
std::string stemTrack()
{
    return steps::trackXml("Bass", {steps::ClipSpec(0, 20, "Bass", {}, "<SampleRef><FileRef><Path Value=\"/Library/Song/_MultiTracks/Bass.wav\" /></FileRef></SampleRef>",
                                                    "AudioClip")},
                           "AudioTrack");
}

// Joins name, start and end into one text, so a failure is easy to read. std::to_string writes six
// decimals, hence "0.000000-12.000000" in the expected lists.
std::vector<std::string> names(const LiveMirror::Input& input)
{
    std::vector<std::string> result;
    for (const LiveSectionInfo& record : input.lane) result.push_back(record.n + " " + std::to_string(record.s) + "-" + std::to_string(record.e));
    return result;
}

}  // namespace

// Beats 0 and 24 carry title locators only, so BRIDGE and COUNT-IN can come from nowhere but the
// clips that start there.
TEST(MirrorInputs, TheFirstSectionOnATitleLocatorIsTheSectionsClipThatStartsThere)
{
    const ALSDocument set = steps::parseSet(steps::setXml(
        {steps::trackXml("SECTIONS +CC", {{0, 12, "BRIDGE"}, {12, 20, "INTRO"}, {24, 27, "COUNT-IN"}, {27, 33, "LOOP"}})}, locators(kMarks)));
    const std::vector<MirrorInput> inputs = mirrorInputs(set.root());
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(names(inputs[0].input), (std::vector<std::string>{"BRIDGE 0.000000-12.000000", "INTRO 12.000000-20.000000"}));
    ASSERT_TRUE(inputs[0].input.map);
    EXPECT_EQ(inputs[0].input.map->size(), 2u) << "without a card the map is what the set plays";
    EXPECT_TRUE(inputs[1].input.isClickLoop);
    EXPECT_EQ(names(inputs[1].input), (std::vector<std::string>{"COUNT-IN 24.000000-27.000000", "LOOP 27.000000-33.000000"}));
}

// The stretch before "> LOOP" becomes the count-in, here beats 0 to 3. "Walk" has no such mark, so
// its whole span from 12 to 24 is the loop.
TEST(MirrorInputs, AClickLoopWithoutSectionClipsHasTheShapeItsBuilderGivesIt)
{
    const ALSDocument set = steps::parseSet(steps::setXml(
        {}, locators({{0, "Pad {Click loop}"}, {3, "> LOOP"}, {9, "SONG END"}, {12, "Walk {Click loop}"}, {24, "SONG END"}})));
    const std::vector<MirrorInput> inputs = mirrorInputs(set.root());
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(names(inputs[0].input), (std::vector<std::string>{"COUNT-IN 0.000000-3.000000", "LOOP 3.000000-9.000000"}));
    EXPECT_EQ(names(inputs[1].input), (std::vector<std::string>{"LOOP 12.000000-24.000000"}));
}

TEST(MirrorInputs, ASongFoundByItsStemsReadsAgainstItsCardAndTheArrangementItPlays)
{
    songcard::SongCard card;
    card.songMap = {{"INTRO", 0, 8, 1, 2, -1}, {"VERSE", 8, 16, 3, 2, -1}, {"BRIDGE", 16, 28, 5, 3, -1}};
    // The first argument is an index into songMap: 2 is BRIDGE and 0 is INTRO, the order in which
    // the set's clips play.
    songcard::NamedArrangement played{"Bridge first", {liveset::ArrangedSection::make(2, 0, 0, false, "", 0), liveset::ArrangedSection::make(0, 0, 0, false, "", 0)}, "", false};
    songcard::NamedArrangement other{"Other", {liveset::ArrangedSection::make(1, 0, 0, false, "", 0)}, "", false};
    // The arrangement that matches stands second, so simply taking the card's first one would
    // fail.
    card.arrangements = {other, played};
    std::vector<std::filesystem::path> asked;
    const StemCardLookup lookup = [&](const std::filesystem::path& stem) -> std::optional<songcard::SongCard> {
        asked.push_back(stem);
        return card;
    };

    const ALSDocument set = steps::parseSet(steps::setXml(
        {steps::trackXml("SECTIONS +CC", {{0, 12, "BRIDGE"}, {12, 20, "INTRO"}}), stemTrack()}, locators({{0, "Song {Key: G}"}, {12, "> INTRO"}, {20, "SONG END"}})));
    const std::vector<MirrorInput> inputs = mirrorInputs(set.root(), lookup);
    ASSERT_EQ(inputs.size(), 1u);
    // Comparing the whole list also shows that the single stem is looked up once.
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{"/Library/Song/_MultiTracks/Bass.wav"});
    EXPECT_EQ(inputs[0].input.map, card.songMap);
    ASSERT_TRUE(inputs[0].input.hint);
    EXPECT_EQ(inputs[0].input.hint->arrangement, "Bridge first");

    const std::vector<LiveMirror::Row> rows = LiveMirror::read({inputs[0].input}, false);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = std::get<LiveMirror::SongRow>(rows[0]);
    EXPECT_EQ(row.arrangement, "Bridge first");
    EXPECT_EQ(row.sections, played.sections);
}

// The arrangement names map sections 0 and 1, which is the map's own order. It adds nothing to the
// map, so there is no hint and the row's sections stay empty.
TEST(MirrorInputs, ASongPlayedAsBuiltTakesNoArrangementFromItsCard)
{
    songcard::SongCard card;
    card.songMap = {{"INTRO", 0, 8, 1, 2, -1}, {"BRIDGE", 8, 20, 3, 3, -1}};
    card.arrangements = {{"Same", {liveset::ArrangedSection::make(0, 0, 0, false, "", 0), liveset::ArrangedSection::make(1, 0, 0, false, "", 0)}, "", false}};
    const ALSDocument set = steps::parseSet(steps::setXml(
        {steps::trackXml("SECTIONS +CC", {{0, 8, "INTRO"}, {8, 20, "BRIDGE"}}), stemTrack()}, locators({{0, "Song {Key: G}"}, {8, "> BRIDGE"}, {20, "SONG END"}})));
    const std::vector<MirrorInput> inputs = mirrorInputs(set.root(), [&](const std::filesystem::path&) { return std::optional(card); });
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_FALSE(inputs[0].input.hint);
    const auto rows = LiveMirror::read({inputs[0].input}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(std::get<LiveMirror::SongRow>(rows[0]).sections.empty());
}

TEST(MirrorInputs, ALookupThatFailsLeavesTheSongToItsSections)
{
    const ALSDocument set = steps::parseSet(steps::setXml(
        {steps::trackXml("SECTIONS +CC", {{0, 12, "BRIDGE"}, {12, 20, "INTRO"}}), stemTrack()}, locators({{0, "Song {Key: G}"}, {12, "> INTRO"}, {20, "SONG END"}})));
    // The exception must not leave mirrorInputs. The song keeps the two-section map read from the
    // set, just as it would without a card.
    const std::vector<MirrorInput> inputs =
        mirrorInputs(set.root(), [](const std::filesystem::path&) -> std::optional<songcard::SongCard> { throw std::runtime_error("unreadable"); });
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_TRUE(inputs[0].input.map);
    EXPECT_EQ(inputs[0].input.map->size(), 2u);
    EXPECT_FALSE(inputs[0].input.hint);
}

}  // namespace selvy::link
