// A set list built into one set and read back into set-list rows gives the rows it was built
// from: every section of each song (the first one sits on the song's title locator), the named
// arrangement a song plays, and each click loop's bars, tempo, meter and count-in.
#include "link/LiveMirror.h"
#include "link/MirrorInputs.h"

#include "arrange/ArrangeFixture.h"
#include "foundation/Progress.h"
#include "foundation/Uuid.h"
#include "liveset/ALSDocument.h"
#include "setlist/SetlistBuilder.h"
#include "songcard/ArrangementRecords.h"
#include "songcard/SongCardFile.h"
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy::link {

namespace fs = std::filesystem;

namespace {

/// The arrangement fixture's map: INTRO, VERSE, CHORUS, BRIDGE.
constexpr int64_t kIntro = 0;
// Positions in the map, counted from zero. CHORUS would be 2 and is used by neither arrangement
// below.
constexpr int64_t kVerse = 1;
constexpr int64_t kBridge = 3;

// A section told apart by its map index alone; the other arguments stay zero, false or empty.
liveset::ArrangedSection mapSection(int64_t index) { return liveset::ArrangedSection::make(index, 0, 0, false, "", 0); }

// The map indexes run 3, 0, 1: out of map order and without 2. Rows read back in map order, or
// with each section of the map, would therefore not match.
const std::vector<liveset::ArrangedSection>& shortArrangement()
{
    static const std::vector<liveset::ArrangedSection> sections = {mapSection(kBridge), mapSection(kIntro), mapSection(kVerse)};
    return sections;
}

/// The BRIDGE (3/4 at 120 BPM), a two-bar click loop with a count-in asking for that same meter
/// and tempo, then the INTRO.
const std::vector<liveset::ArrangedSection>& loopedArrangement()
{
    // The lambda runs once, on the first call, because the loop's fields have to be set one by one
    // before the list can be const.
    static const std::vector<liveset::ArrangedSection> sections = [] {
        liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(2);
        loop.clickLoopBPM = 120;
        loop.clickLoopNumerator = 3;
        loop.clickLoopDenominator = 4;
        loop.clickLoopCountIn = true;
        return std::vector<liveset::ArrangedSection>{mapSection(kBridge), loop, mapSection(kIntro)};
    }();
    return sections;
}

/// One item of a set list to build.
struct Item {
    // Selects the branch in `setItem`. `loop` is read for `clickLoop` only and stays at its
    // default for the three song kinds.
    enum class Kind { asBuilt, arranged, looped, clickLoop } kind;
    liveset::ArrangedSection loop{};  ///< for a click loop
};

Item asBuilt() { return {Item::Kind::asBuilt}; }
Item arranged() { return {Item::Kind::arranged}; }
Item looped() { return {Item::Kind::looped}; }
// `countInBars` carries two settings: 0 turns the count-in off but still stores one bar, while 2
// turns it on with two bars. The stored number is never below 1.
Item clickLoop(std::string name, int64_t bars, double bpm, int64_t numerator, int64_t denominator, int64_t countInBars)
{
    liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(bars);
    loop.clickLoopName = std::move(name);
    loop.clickLoopBPM = bpm;
    loop.clickLoopNumerator = numerator;
    loop.clickLoopDenominator = denominator;
    loop.clickLoopCountIn = countInBars > 0;
    loop.clickLoopCountInBars = std::max<int64_t>(1, countInBars);
    return {Item::Kind::clickLoop, loop};
}

struct ReadBackCase {
    const char* label;
    std::vector<Item> items;
};

void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.label; }

/// The built song of the arrangement tests, copied once with the arrangements "Short" (BRIDGE,
/// INTRO, VERSE) and "Looped" saved on its card.
const fs::path& songWithArrangements()
{
    // Declared before `set`, so the folder exists when the copy is made and, as a static, stays
    // until the program ends. The tests share this one copy of the song.
    static test::TempDir folder;
    static const fs::path set = [] {
        const fs::path copied = test::arrangeSong().copyTo(folder.path());
        for (const auto& [name, sections] : {std::pair{"Short", shortArrangement()}, std::pair{"Looped", loopedArrangement()}}) {
            songcard::NamedArrangement named;
            named.name = name;
            named.sections = sections;
            // Throwing leaves `set` uninitialised, so the next caller runs the whole copy again
            // instead of getting a song whose card lacks an arrangement.
            if (!songcard::saveArrangementToCard(copied, named, *test::arrangeSong().environment))
                throw std::runtime_error("the arrangement could not be saved on the song's card");
        }
        return copied;
    }();
    return set;
}

// Turns an item into what the builder takes. The names "Short" and "Looped" and their sections
// must stay those that `songWithArrangements` saves on the card. A song as built has an empty name
// and no sections.
SetItem setItem(const Item& item)
{
    if (item.kind == Item::Kind::clickLoop) return SetItem::clickLoopItem(item.loop, Uuid::random());
    Song song;
    song.id = songWithArrangements();
    song.title = "Arranged";
    if (item.kind == Item::Kind::asBuilt) return SetItem(song, 0, SongTransition::gap(1), "", {}, false, std::nullopt);
    if (item.kind == Item::Kind::looped) return SetItem(song, 0, SongTransition::gap(1), "Looped", loopedArrangement(), false, std::nullopt);
    return SetItem(song, 0, SongTransition::gap(1), "Short", shortArrangement(), false, std::nullopt);
}

/// The row a set list records for the item at `index`; a song's physical layout is left out.
LiveMirror::Row rowBuilt(const SetItem& item, int64_t index)
{
    // The random Uuid that `setItem` gives a click loop is not passed on, so it plays no part in
    // the comparison.
    if (item.clickLoop) return LiveMirror::ClickLoopRow{*item.clickLoop, item.transition, index};
    LiveMirror::SongRow row;
    row.input = index;
    row.sections = item.sections;
    row.viaAbleSet = item.viaAbleSet;
    row.arrangement = item.arrangement;
    row.transition = item.transition;
    return row;
}

// Rows from `rowBuilt` have no baseline, so one found in a row read back would make equal songs
// compare as different. The row is taken by value, which leaves the caller's copy whole, and click
// loops pass through unchanged.
LiveMirror::Row withoutBaseline(LiveMirror::Row row)
{
    if (auto* song = std::get_if<LiveMirror::SongRow>(&row)) song->baseline.reset();
    return row;
}

// Text for failure messages, covering the fields that `rowBuilt` fills. A click loop without an
// input number shows "-". Whatever is not a song is taken for a click loop, and `std::get` throws
// if it is neither.
std::string describe(const LiveMirror::Row& row)
{
    std::string text;
    if (const auto* song = std::get_if<LiveMirror::SongRow>(&row)) {
        text = "song " + std::to_string(song->input) + " \"" + song->arrangement + "\" via " + std::to_string(song->viaAbleSet) + " " +
               song->transition.toJSON().dump() + " sections";
        for (const liveset::ArrangedSection& section : song->sections) text += " " + songcard::toJSON(section).dump();
    } else {
        const auto& loop = std::get<LiveMirror::ClickLoopRow>(row);
        text = "click loop " + (loop.input ? std::to_string(*loop.input) : std::string("-")) + " " + loop.transition.toJSON().dump() + " " +
               songcard::toJSON(loop.loop).dump();
    }
    return text;
}

// GoogleTest makes a new fixture for each case, so each builds its set and work files in a folder
// of its own.
class SetlistRowsReadBack : public testing::TestWithParam<ReadBackCase> {
protected:
    test::TempDir dir;
};

TEST_P(SetlistRowsReadBack, RowsReadBackAreTheRowsThatWereBuilt)
{
    const Environment& environment = *test::arrangeSong().environment;
    setlist::SetlistBuilder::Request request;
    // The order is kept, since a row's expected `input` is the item's position in this list.
    for (const Item& item : GetParam().items) request.items.push_back(setItem(item));
    request.output = dir / "Gig.als";
    request.workFolder = dir / "work";
    setlist::SetlistBuilder::build(request, environment, {});

    const ALSDocument document = ALSDocument::load(request.output);
    std::vector<LiveMirror::Input> inputs;
    // The callback finds a song's card from its stem in the same environment the set was built
    // with. Only the `input` part of each result goes on to `LiveMirror::read`.
    for (const MirrorInput& input : mirrorInputs(document.root(), [&](const fs::path& stem) { return builtSongCardOfStem(stem, environment); }))
        inputs.push_back(input.input);
    const std::vector<LiveMirror::Row> read = LiveMirror::read(inputs, false);

    // Must stop the test on a mismatch: the loop runs over `read` and indexes `request.items` with
    // the same number, so extra rows would run past the end and missing ones would go unnoticed.
    ASSERT_EQ(read.size(), request.items.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const LiveMirror::Row built = rowBuilt(request.items[i], static_cast<int64_t>(i));
        EXPECT_EQ(withoutBaseline(read[i]), built) << "row " << i << "\n read:  " << describe(read[i]) << "\n built: " << describe(built);
    }
}

// The second case has a loop with nothing before it and no count-in. The third plays the same song
// twice, in two forms, so its rows differ by input 0 and 2. In the last, the loop inside "Looped"
// has to stay among that song's sections while "Pad" gets its own row: two rows, not three.
INSTANTIATE_TEST_SUITE_P(
    SetLists, SetlistRowsReadBack,
    testing::Values(ReadBackCase{"an arranged song then a six eight click loop with a count in",
                                 {arranged(), clickLoop("Pad", 2, 90, 6, 8, 1)}},
                    ReadBackCase{"a click loop opening the list then the song as built",
                                 {clickLoop("Walk In", 4, 100, 4, 4, 0), asBuilt()}},
                    ReadBackCase{"the song as built, a three four loop with two bars of count in, the song arranged",
                                 {asBuilt(), clickLoop("Vamp", 3, 84, 3, 4, 2), arranged()}},
                    ReadBackCase{"an arrangement with a click loop in the meter and tempo in force",
                                 {looped(), clickLoop("Pad", 2, 90, 6, 8, 1)}}),
    test::LabelName{});

// Takes the items of the first table case through the command line instead, and checks the JSON it
// prints field by field.
TEST(SetlistRowsCommand, ReadsAnArrangedSongAndAClickLoopBackAsTheyWereBuilt)
{
    test::TempDir dir;
    const Environment& environment = *test::arrangeSong().environment;
    setlist::SetlistBuilder::Request request;
    request.items = {setItem(arranged()), setItem(clickLoop("Pad", 2, 90, 6, 8, 1))};
    request.output = dir / "Gig.als";
    request.workFolder = dir / "work";
    setlist::SetlistBuilder::build(request, environment, {});

    const auto result = test::kestrova("setlist rows " + test::q(request.output) + " --user-library " + test::q(environment.userLibrary));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json rows = nlohmann::json::parse(result.out);
    // The sizes are asserted before indexing, because `operator[]` on a const nlohmann array is
    // undefined past the end.
    ASSERT_EQ(rows.size(), 2u) << rows.dump(2);
    EXPECT_EQ(rows[0]["arrangement"], "Short");
    ASSERT_EQ(rows[0]["sections"].size(), 3u) << rows[0].dump(2);
    EXPECT_EQ(rows[0]["sections"][0]["mapIndex"], kBridge);
    EXPECT_EQ(rows[0]["sections"][1]["mapIndex"], kIntro);
    EXPECT_EQ(rows[0]["sections"][2]["mapIndex"], kVerse);
    const nlohmann::json& loop = rows[1]["loop"];
    EXPECT_EQ(loop["clickLoopName"], "Pad");
    EXPECT_EQ(loop["clickLoopBars"], 2);
    EXPECT_EQ(loop["clickLoopBPM"], 90.0);
    EXPECT_EQ(loop["clickLoopNumerator"], 6);
    EXPECT_EQ(loop["clickLoopDenominator"], 8);
    EXPECT_EQ(loop["clickLoopCountIn"], true);
    // Inputs count from zero over songs and click loops together, so the loop in second place is
    // 1.
    EXPECT_EQ(rows[1]["input"], 1);
}

}  // namespace

}  // namespace selvy::link
