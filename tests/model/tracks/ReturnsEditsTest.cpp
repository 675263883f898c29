/*
 * Checks the editing functions behind the returns, places, section note and section preset screens
 * by calling them on plain values and reading the result back. Song tests build a small
 * ConvertJob, pass it to an edit function that changes it in place, then compare its fields or the
 * matching read function. Place and preset tests keep their state in an in-memory defaults store
 * made anew for each test, with a PlacesService on top where places are involved. Tables of cases
 * drive the parameterised tests, while the plain tests walk through sequences in which each step
 * relies on the state left by the one before.
 */
#include "defaults/PlacesService.h"
#include "tracks/ReturnsEdits.h"
#include "defaults/SectionPreset.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace kestrova;

namespace {

// Each call draws a new random id, so two buses with the same name stay distinct to functions that
// look a bus up by id. The default code 1005 is the stereo pair 5/6.
ReturnBus bus(std::string name, int64_t code = 1005) { return {selvy::Uuid::random(), std::move(name), code}; }

// Order matters in both lists: a stem's position decides its default colour, and the first return
// takes stems that have no routing entry. Fields not set here keep the defaults of ConvertJob.
ConvertJob jobWith(std::vector<std::string> stems, std::vector<ReturnBus> returns = {})
{
    ConvertJob job;
    job.stems = std::move(stems);
    job.returns = std::move(returns);
    return job;
}

// Lets a test compare order and names together without the random ids getting in the way.
std::vector<std::string> names(const std::vector<ReturnBus>& buses)
{
    std::vector<std::string> out;
    for (const ReturnBus& each : buses) out.push_back(each.name);
    return out;
}

}  // namespace

// ---- Output codes ------------------------------------------------------------------------

struct OutputCase {
    std::string name;
    int64_t code;
    Output shown;
    int64_t stored;  ///< the code the shown choice writes back
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const OutputCase& value, std::ostream* out) { *out << value.name; }

class OutputChoice : public ::testing::TestWithParam<OutputCase> {};

// Reading a code and writing it back is not always an identity. Code 0 reads as output 1 and is
// stored as 1, so showing a choice and saving it can normalise the song's number.
TEST_P(OutputChoice, ShowsTheCodeAsAChoiceAndStoresTheChoiceAsACode)
{
    const Output shown = Output::fromCode(GetParam().code);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_EQ(shown.code(), GetParam().stored);

    // The same through a song's return: what the menu writes reads back as chosen.
    ConvertJob job = jobWith({}, {bus("A", 1)});
    ReturnsEdits::setReturnOutput(job, job.returns[0].id, shown);
    EXPECT_EQ(job.returns[0].outputCode, GetParam().stored);
    EXPECT_EQ(ReturnsEdits::returnOutput(job, job.returns[0].id), GetParam().shown);
}

// Positive codes hold the channel directly for mono, so 5 is output 5, and add 1000 to the first
// channel for a pair, so 1005 is 5/6. Both 0 and -7 match neither master (-1) nor group (-2) and
// land on output 1.
const OutputCase kOutputCases[] = {
    {"GroupTrack", -2, Output::group(), -2},
    {"Master", -1, Output::master(), -1},
    {"ZeroIsTheFirstOutput", 0, Output::ext(1), 1},
    {"BelowGroupIsTheFirstOutput", -7, Output::ext(1), 1},
    {"MonoFive", 5, Output::ext(5), 5},
    {"StereoFiveSix", 1005, Output::extStereo(5), 1005},
};

// The case name becomes part of the test name, so it must be unique in its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codes, OutputChoice, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& testCase) { return testCase.param.name; });

TEST(ReturnOutput, ABusNoLongerThereReadsAsThePairFiveSixAndIgnoresWrites)
{
    ConvertJob job = jobWith({}, {bus("A", 3)});
    // A fresh id that no bus in the job carries stands for a bus removed while a menu or field
    // still refers to it.
    const selvy::Uuid gone = selvy::Uuid::random();
    EXPECT_EQ(ReturnsEdits::returnOutput(job, gone), Output::extStereo(5));
    EXPECT_EQ(ReturnsEdits::returnName(job, gone), "");
    // Both writes must pass without effect: the remaining bus keeps code 3 and name A rather than
    // receiving an edit meant for another id.
    ReturnsEdits::setReturnOutput(job, gone, Output::master());
    ReturnsEdits::renameReturn(job, gone, "X");
    EXPECT_EQ(job.returns[0].outputCode, 3);
    EXPECT_EQ(job.returns[0].name, "A");
}

TEST(ReturnOutput, AnOutputIntoAnotherTrackIsNamedByThatTrackAsTheSetNamedIt)
{
    // The code says which track the bus feeds, and outputName carries the name that track had in
    // the set. The Delay bus below has a track code but no outputName, so its label falls back to
    // the track number.
    ReturnBus routed = bus("Verb", Output::track(12).code());
    routed.outputName = "Premaster";
    ConvertJob job = jobWith({}, {routed, bus("Delay", Output::track(7).code()), bus("Room", 1005)});
    const selvy::Uuid verb = job.returns[0].id, delay = job.returns[1].id, room = job.returns[2].id;
    struct Case {
        const char* what;
        selvy::Uuid bus;
        Output choice;
        std::string label;
    };
    // The stored name is used only when the asked choice equals the bus's own output. Verb holds
    // track 12, so choice 12 gives Premaster, while choice 13 gives the numbered label although
    // the bus has an outputName.
    const Case cases[] = {
        {"the track the bus was read with", verb, Output::track(12), "Premaster"},
        {"another track Id", verb, Output::track(13), "Track 13 In"},
        {"a hardware choice of the same bus", verb, Output::extStereo(5), "Ext. Out 5/6"},
        {"a bus read without the track's name", delay, Output::track(7), "Track 7 In"},
        {"a bus on hardware", room, Output::extStereo(5), "Ext. Out 5/6"},
        {"a bus no longer there", selvy::Uuid::random(), Output::track(12), "Track 12 In"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReturnsEdits::returnOutputLabel(job, c.bus, c.choice), c.label) << c.what;

    // Once the bus plays elsewhere, the name no longer stands for its output.
    ReturnsEdits::setReturnOutput(job, verb, Output::master());
    EXPECT_EQ(ReturnsEdits::returnOutputLabel(job, verb, Output::track(12)), "Track 12 In");
}

// ---- Routing rules -----------------------------------------------------------------------

struct RuleCase {
    std::string name;
    std::string pattern;
    std::string replacement;
    std::string stem;
    std::string routedTo;
    std::vector<std::string> returns;  ///< the song's returns after the apply
};

void PrintTo(const RuleCase& value, std::ostream* out) { *out << value.name; }

class ApplyPlaceRule : public ::testing::TestWithParam<RuleCase> {};

// Applying a place does three things at once: it copies the place's returns into the song,
// rebuilds the stem routing from the rules, and makes that place active. Each case supplies the
// one rule the place has.
TEST_P(ApplyPlaceRule, SendsTheStemWhereTheFirstMatchingRuleSays)
{
    selvy::InMemoryDefaults defaults;
    PlacesService places(defaults);
    ReturnPlace church{selvy::Uuid::random(), "Church", {bus("TRACKS +G:TRACKS"), bus("KEYS 1", 1003)}, {}};
    church.rules.push_back({selvy::Uuid::random(), GetParam().pattern, GetParam().replacement});
    // The list is set as a whole, so the place that is already active is passed along with Church
    // to keep it in the service.
    places.setReturnPlaces({places.activePlace(), church});

    // The song starts with a return and a routing entry that the place does not know, so the
    // checks can tell replacing from merging.
    ConvertJob job = jobWith({GetParam().stem, "Click"}, {bus("OLD")});
    job.trackReturns = {{"Gone", "OLD"}};
    ReturnsEdits::applyPlace(job, places, church.id);

    EXPECT_EQ(names(job.returns), GetParam().returns);
    // Using at() throws when the stem has no entry. A stem that no rule matches must therefore
    // still get an explicit entry, naming the first return.
    EXPECT_EQ(job.trackReturns.at(GetParam().stem), GetParam().routedTo);
    EXPECT_EQ(job.trackReturns.count("Gone"), 0u) << "the song's earlier routing is replaced whole";
    EXPECT_EQ(places.activePlace().id, church.id) << "the place applied last is the active one";
    // Fresh ids keep an edit to the song's return from being mistaken for one to the place's
    // return, since both are addressed by id.
    EXPECT_NE(job.returns[0].id, church.returns[0].id) << "the song's buses are copies";
}

const std::vector<std::string> kChurchReturns{"TRACKS +G:TRACKS", "KEYS 1"};

// The underscore in a pattern stands for an optional number, which is then put in place of the
// underscore in the replacement. "KEYS _" takes 1 from "Keys 1", "keys _" becomes "keys 1", and
// that finds the existing return ignoring case, so the stem is routed under the spelling "KEYS 1".
// For "Bass" the number is empty and "BASS _" still matches; LOW names no return yet and is
// appended. "Keys A" has a letter where a number belongs, so the stem goes to the first return.
const RuleCase kRuleCases[] = {
    {"NumberFillsTheReturnName", "KEYS _", "keys _", "Keys 1", "KEYS 1", kChurchReturns},
    {"NoNumberIsAMatchToo", "BASS _", "LOW", "Bass", "LOW", {"TRACKS +G:TRACKS", "KEYS 1", "LOW"}},
    {"LettersInTheMiddleDoNotMatch", "KEYS _", "KEYS 1", "Keys A", "TRACKS +G:TRACKS", kChurchReturns},
    {"NumberBeforeTheSuffix", "_ VOX", "VOX _", "2 Vox", "VOX 2", {"TRACKS +G:TRACKS", "KEYS 1", "VOX 2"}},
    {"UnknownReturnIsAddedOnFiveSix", "BASS", "LOW END", "Bass", "LOW END", {"TRACKS +G:TRACKS", "KEYS 1", "LOW END"}},
    {"EmptyReplacementNeverRoutes", "BASS", "", "Bass", "TRACKS +G:TRACKS", kChurchReturns},
    {"ExactPatternIgnoresCase", "pads", "keys 1", "PADS", "KEYS 1", kChurchReturns},
};

INSTANTIATE_TEST_SUITE_P(Rules, ApplyPlaceRule, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& testCase) { return testCase.param.name; });

TEST(ApplyPlace, TitleNamesTheActivePlaceOnlyWhenThereIsAChoice)
{
    selvy::InMemoryDefaults defaults;
    PlacesService places(defaults);
    EXPECT_EQ(ReturnsEdits::applyTitle(places), "Apply Return Rules");
    // Adding a place also makes it the active one, which is why the title names Church straight
    // away. With the single initial place the title stays without a name.
    places.addPlace("Church");
    EXPECT_EQ(ReturnsEdits::applyTitle(places), "Apply Return Rules: Church");
    EXPECT_EQ(ReturnsEdits::applyHelp(places),
              "Replace this song's returns with Church's and send each track where its rules say. The arrow picks another place.");
}

// ---- Palettes ----------------------------------------------------------------------------

struct PaletteCase {
    std::string name;
    int64_t index;
    std::string hex;         ///< Live palette entry
    uint32_t returnColor;    ///< return colour at that position
};

void PrintTo(const PaletteCase& value, std::ostream* out) { *out << value.name; }

class PaletteClamp : public ::testing::TestWithParam<PaletteCase> {};

// The two lookups treat an index outside the range differently. The hex palette clamps to its
// ends, so -1 gives entry 0 and 200 gives entry 69. The return colours repeat every ten entries,
// also below zero: 69 and -1 both land on position 9, while 10, 200 and -10 land on position 0.
TEST_P(PaletteClamp, EveryIndexHasAColour)
{
    EXPECT_EQ(ReturnsEdits::paletteHex(GetParam().index), GetParam().hex);
    EXPECT_EQ(ReturnsEdits::stemPaletteColor(GetParam().index), GetParam().returnColor);
}

const PaletteCase kPaletteCases[] = {
    {"Negative", -1, "FD95A7", 0x5856D6},   {"First", 0, "FD95A7", 0x007AFF},
    {"Second", 1, "FDA43A", 0xFF9500},      {"EleventhRepeatsTheFirst", 10, "93A9FC", 0x007AFF},
    {"Last", 69, "3C3C3C", 0x5856D6},       {"PastTheEnd", 200, "3C3C3C", 0x007AFF},
    {"MinusTen", -10, "FD95A7", 0x007AFF},
};

INSTANTIATE_TEST_SUITE_P(Indexes, PaletteClamp, ::testing::ValuesIn(kPaletteCases),
                         [](const ::testing::TestParamInfo<PaletteCase>& testCase) { return testCase.param.name; });

// ---- Lines -------------------------------------------------------------------------------

TEST(RouteLines, RunFromTheStemRowsRightEdgeToTheMiddleOfItsReturnRowsLeftEdge)
{
    ConvertJob job = jobWith({"Bass"}, {bus("TRACKS")});
    // Frames are keyed by stem name for stem rows and by bus id for return rows, so returns that
    // share a name still have separate frames.
    const std::map<std::string, QRectF> frames{{ReturnsEdits::stemFrameKey("Bass"), QRectF(10, 0, 90, 20)},
                                               {ReturnsEdits::returnFrameKey(job.returns[0].id), QRectF(300, 50, 80, 30)}};
    const std::vector<ReturnsEdits::RouteLine> lines = ReturnsEdits::routeLines(job, frames);
    ASSERT_EQ(lines.size(), 1u);
    // The stem row spans x 10 to 100 and y 0 to 20, so its right edge is at 100 and its middle at
    // 10. The return row starts at x 300 with its middle at 50 + 30 / 2 = 65. Both control points
    // sit halfway across, at (100 + 300) / 2 = 200, each at the height of its own end, so the
    // curve leaves and arrives level.
    EXPECT_EQ(lines[0].start, QPointF(100, 10));
    EXPECT_EQ(lines[0].control1, QPointF(200, 10));
    EXPECT_EQ(lines[0].control2, QPointF(200, 65));
    EXPECT_EQ(lines[0].end, QPointF(300, 65));
    EXPECT_EQ(lines[0].color, ReturnsEdits::stemPaletteColor(0));
}

TEST(RouteLines, JoinExactNamesOnlyAndEndOnTheFirstReturnOfTheName)
{
    // "pads" is PADS to the menu and the dot, but a line joins exact names only. Of two returns
    // named exactly alike the line ends on the first, the one the build sends the stem to.
    ConvertJob job = jobWith({"Keys 1", "Keys 2", "Bass", "Vox", "Click"}, {bus("TRACKS"), bus("PADS"), bus("PADS")});
    job.trackReturns = {{"Keys 1", "pads"}, {"Keys 2", "PADS"}, {"Vox", "nowhere"}};
    std::map<std::string, QRectF> frames;
    // The return rows start at y 0, 40 and 80 and are 20 high, so their middles are 10, 50 and 90.
    // An end at 50 therefore identifies the first PADS and 90 would be the second.
    for (size_t i = 0; i < job.returns.size(); ++i) frames[ReturnsEdits::returnFrameKey(job.returns[i].id)] = QRectF(300, 40.0 * i, 80, 20);
    // Click gets a frame like the others, so its missing line comes from being no stem row and not
    // from a lack of geometry.
    for (const std::string stem : {"Keys 1", "Keys 2", "Bass", "Vox", "Click"}) frames[ReturnsEdits::stemFrameKey(stem)] = QRectF(0, 0, 100, 20);

    const std::vector<ReturnsEdits::RouteLine> lines = ReturnsEdits::routeLines(job, frames);
    ASSERT_EQ(lines.size(), 2u) << "Keys 1 names no return exactly, Vox goes nowhere, Click is no stem row";
    EXPECT_EQ(lines[0].stem, "Keys 2");
    EXPECT_EQ(lines[0].end, QPointF(300, 50));
    // The colour follows the stem's position among the rows, not the position of the line: Keys 2
    // is the second stem but has the first line. Bass has no routing entry and is drawn to the
    // first return.
    EXPECT_EQ(lines[0].color, ReturnsEdits::stemPaletteColor(1));
    EXPECT_EQ(lines[1].stem, "Bass");
    EXPECT_EQ(lines[1].end, QPointF(300, 10));
}

// ---- The song's returns ------------------------------------------------------------------

TEST(SongReturns, StemsFollowTheirReturnThroughRenameAndRemove)
{
    ConvertJob job = jobWith({"Keys 1", "Keys 2", "Bass"}, {bus("TRACKS"), bus("PADS"), bus("LOW")});
    job.trackReturns = {{"Keys 1", "PADS"}, {"Keys 2", "pads"}, {"Bass", "LOW"}};

    // Routing is stored by return name, so a rename has to rewrite the entries as well. The match
    // ignores case, which is why Keys 2, stored as "pads", moves along with Keys 1.
    ReturnsEdits::renameReturn(job, job.returns[1].id, "Keys Bus");
    EXPECT_EQ(job.trackReturns, (std::map<std::string, std::string>{{"Keys 1", "Keys Bus"}, {"Keys 2", "Keys Bus"}, {"Bass", "LOW"}}));

    // Stems of a removed return are given to the first remaining one, here TRACKS, while Bass
    // keeps its own return.
    ReturnsEdits::removeReturn(job, job.returns[1].id);
    EXPECT_EQ(names(job.returns), (std::vector<std::string>{"TRACKS", "LOW"}));
    EXPECT_EQ(job.trackReturns.at("Keys 1"), "TRACKS");
    EXPECT_EQ(job.trackReturns.at("Bass"), "LOW");
}

/// Types `text` into the bus's name one key at a time, the way the field hands each change on.
void typeReturnName(ConvertJob& job, const selvy::Uuid& bus, const std::string& text, ReturnsEdits::ReturnNameTyping& typing)
{
    // Passes every prefix from one character to the full text. An empty name is not among them, so
    // a test that clears the field first has to make that call itself.
    for (size_t length = 1; length <= text.size(); ++length) ReturnsEdits::renameReturn(job, bus, text.substr(0, length), &typing);
}

// On its way to "BAND 2" the second return is briefly called BAND, the same as the first return.
// Matching by name alone at that moment would also take Pads, which is routed to "band". The
// typing object remembers which stems belong to the return being typed, so Pads stays where it
// was.
TEST(SongReturns, ANameTypedKeyByKeyMovesTheStemsItBeganWithAndNoOthers)
{
    ConvertJob job = jobWith({"Bass", "Keys", "Pads"}, {bus("BAND"), bus("Return 2")});
    job.trackReturns = {{"Bass", "BAND"}, {"Keys", "Return 2"}, {"Pads", "band"}};
    const selvy::Uuid second = job.returns[1].id;
    // One object has to serve the whole edit, since it carries the set of stems from one key to
    // the next.
    ReturnsEdits::ReturnNameTyping typing;

    ReturnsEdits::renameReturn(job, second, "", &typing);
    typeReturnName(job, second, "BAN", typing);
    // Bass is sent to the return while its name is half typed: the typing goes on with it.
    ReturnsEdits::setStemReturn(job, "Bass", "BAN");
    typeReturnName(job, second, "BAND 2", typing);
    EXPECT_EQ(job.trackReturns, (std::map<std::string, std::string>{{"Bass", "BAND 2"}, {"Keys", "BAND 2"}, {"Pads", "band"}}));

    // A whole name at once moves the stems the return has then.
    ReturnsEdits::renameReturn(job, job.returns[0].id, "DRUMS");
    EXPECT_EQ(job.trackReturns.at("Pads"), "DRUMS");
    EXPECT_EQ(job.trackReturns.at("Keys"), "BAND 2");
}

TEST(SongReturns, ASecondReturnOfTheSameNameHasNoStemsToTake)
{
    // Both answer to "pads"; the build sends Keys to the first, so renaming the second leaves it.
    ConvertJob job = jobWith({"Keys"}, {bus("PADS"), bus("Pads")});
    job.trackReturns = {{"Keys", "pads"}};
    ReturnsEdits::renameReturn(job, job.returns[1].id, "Other");
    EXPECT_EQ(job.trackReturns.at("Keys"), "pads");
    // The index confirms that the entry still resolves to the first return, although its spelling
    // differs from both names in case.
    EXPECT_EQ(job.returnIndexByStem().at("Keys"), 0);
}

TEST(SongReturns, AddReturnNeverRepeatsAName)
{
    ConvertJob job = jobWith({}, {bus("TRACKS")});
    // The number starts from the count of returns plus one, so one existing return gives "Return
    // 2". If that name is taken, counting goes on to the next free one.
    ReturnsEdits::addReturn(job);
    ReturnsEdits::addReturn(job);
    EXPECT_EQ(names(job.returns), (std::vector<std::string>{"TRACKS", "Return 2", "Return 3"}));
    EXPECT_EQ(job.returns[2].outputCode, 1005);
    // With Return 2 gone, two returns make "Return 3" the next number, which is taken.
    ReturnsEdits::removeReturn(job, job.returns[1].id);
    ReturnsEdits::addReturn(job);
    EXPECT_EQ(names(job.returns), (std::vector<std::string>{"TRACKS", "Return 3", "Return 4"}));
}

TEST(SongReturns, AStemWithoutEntrySendsToTheFirstReturn)
{
    ConvertJob job = jobWith({"Bass"}, {bus("TRACKS"), bus("PADS")});
    EXPECT_EQ(ReturnsEdits::stemReturnName(job, "Bass"), "TRACKS");
    // With no return left there is nothing to fall back on, and the name comes back empty instead
    // of the lookup failing.
    job.returns.clear();
    EXPECT_EQ(ReturnsEdits::stemReturnName(job, "Bass"), "");
}

// ---- Stem rows ---------------------------------------------------------------------------

TEST(StemRows, ListEachPlaybackStemOnce)
{
    // Bass appears twice and is listed at its first position. Click and Guide are left out because
    // they have rows of their own.
    const ConvertJob job = jobWith({"Bass", "Click", "Keys", "Bass", "Guide"});
    EXPECT_EQ(ReturnsEdits::trackStemNames(job), (std::vector<std::string>{"Bass", "Keys"}));
}

TEST(StemRows, UnmutingTheLastStemStoresNone)
{
    ConvertJob job = jobWith({"Bass"});
    // The last argument is the mute state the row shows before the click, and the opposite is
    // stored: false mutes the stem and true unmutes it.
    ReturnsEdits::toggleStemMute(job, "Bass", false);
    EXPECT_EQ(job.mutedStems, (std::set<std::string>{"Bass"}));
    ReturnsEdits::toggleStemMute(job, "Bass", true);
    // An emptied set is dropped altogether, so a song without muted stems has one representation,
    // the unset optional.
    EXPECT_FALSE(job.mutedStems.has_value());
}

struct RenameCase {
    std::string name;
    std::string typed;
    std::optional<std::string> stored;
};

void PrintTo(const RenameCase& value, std::ostream* out) { *out << value.name; }

class TypedTrackName : public ::testing::TestWithParam<RenameCase> {};

TEST_P(TypedTrackName, StoresANewNameAsTypedAndDropsTheRest)
{
    ConvertJob job = jobWith({"Vox"});
    // Starting from an existing entry means a case that expects nothing proves the old name was
    // erased, not just that the new one was refused.
    job.trackRenames["Vox"] = "Old";
    ReturnsEdits::setTrackRename(job, "Vox", GetParam().typed);
    const auto found = job.trackRenames.find("Vox");
    EXPECT_EQ(found == job.trackRenames.end() ? std::nullopt : std::optional(found->second), GetParam().stored);
}

// Blanks are ignored when deciding whether a name is worth storing but kept in what is stored.
// "\tVox " equals the stem's own name once trimmed, so the entry goes; " Lead Vox " differs and is
// kept with its blanks.
const RenameCase kRenameCases[] = {
    {"NewName", "Lead Vox", "Lead Vox"},
    {"BlanksAroundAreKept", " Lead Vox ", " Lead Vox "},
    {"OwnName", "Vox", std::nullopt},
    {"OwnNameWithBlanks", "\tVox ", std::nullopt},
    {"Blanks", "   ", std::nullopt},
    {"Nothing", "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Texts, TypedTrackName, ::testing::ValuesIn(kRenameCases),
                         [](const ::testing::TestParamInfo<RenameCase>& testCase) { return testCase.param.name; });

struct ShownNameCase {
    std::string name;
    std::optional<std::string> held;  ///< the song's entry for Vox
    std::string field;
    std::string shown;
};

void PrintTo(const ShownNameCase& value, std::ostream* out) { *out << value.name; }

class ShownTrackName : public ::testing::TestWithParam<ShownNameCase> {};

// The field's text stays as long as storing it would give exactly what the song holds. "Vox "
// would store nothing and the song holds nothing, so the blank survives while the user types.
// "Lead Vox" against no entry does not agree, so the song wins and the field becomes empty.
TEST_P(ShownTrackName, KeepsTheFieldsTextWhileItStoresAsTheSongHoldsIt)
{
    ConvertJob job = jobWith({"Vox"});
    if (GetParam().held) job.trackRenames["Vox"] = *GetParam().held;
    EXPECT_EQ(ReturnsEdits::shownTrackRename(job, "Vox", GetParam().field), GetParam().shown);
}

const ShownNameCase kShownNameCases[] = {
    {"OwnNameTyped", std::nullopt, "Vox", "Vox"},
    {"OwnNameWithABlankTyped", std::nullopt, "Vox ", "Vox "},
    {"BlanksTyped", std::nullopt, "  ", "  "},
    {"NewNameTyped", "Lead Vox", "Lead Vox", "Lead Vox"},
    {"EntryDroppedElsewhere", std::nullopt, "Lead Vox", ""},
    {"EntryMadeElsewhere", "Lead Vox", "Vox", "Lead Vox"},
    {"EntryChangedElsewhere", "Lead Vox", "Lead", "Lead Vox"},
};

INSTANTIATE_TEST_SUITE_P(Fields, ShownTrackName, ::testing::ValuesIn(kShownNameCases),
                         [](const ::testing::TestParamInfo<ShownNameCase>& testCase) { return testCase.param.name; });

TEST(StemRows, ColourComesFromThePickThenTheDefaultAndPicksStoreTheNearestSwatch)
{
    ConvertJob job = jobWith({"Bass", "Click"});
    // An entry in the map passed in decides the colour. With an empty map and no stored colour,
    // Bass gets the index of its row, 0, while a click stem defaults to 69, the last palette
    // entry.
    EXPECT_EQ(ReturnsEdits::stemColorIndex(job, "Bass", {{"Bass", 14}}), 14);
    EXPECT_EQ(ReturnsEdits::stemColorIndex(job, "Bass", {}), 0);
    EXPECT_EQ(ReturnsEdits::controlStemColorIndex(job, "Click"), 69);
    // Colours arrive as hex text but are stored as palette indexes. The hex of entry 21 maps back
    // to 21, and text that is no colour is stored as 0, which then overrides the click stem's
    // default of 69.
    ReturnsEdits::setStemColor(job, "Bass", ReturnsEdits::paletteHex(21));
    ReturnsEdits::setStemColor(job, "Click", "not a colour");
    EXPECT_EQ(job.trackColors, (std::map<std::string, int64_t>{{"Bass", 21}, {"Click", 0}}));
    EXPECT_EQ(ReturnsEdits::controlStemColorIndex(job, "Click"), 0);
}

// ---- Click and guide rows ----------------------------------------------------------------

struct GuideMuteCase {
    std::string name;
    std::optional<int64_t> guideMode;
    bool converterGuide;
    bool muted;
};

void PrintTo(const GuideMuteCase& value, std::ostream* out) { *out << value.name; }

class GuideDefaultMute : public ::testing::TestWithParam<GuideMuteCase> {};

TEST_P(GuideDefaultMute, MutesTheSongsGuideWhenTheSystemSuppliesOne)
{
    ConvertJob job = jobWith({"Guide"});
    job.guideModeRaw = GetParam().guideMode;
    // The pair says whether the converter supplies a click and a guide, in that order. Only the
    // second matters to a guide stem.
    EXPECT_EQ(ReturnsEdits::controlStemMuted(job, "Guide", {false, GetParam().converterGuide}), GetParam().muted);
}

// Mode 0 plays the song's guide even when the converter makes one, and modes 1 and 2 mute it even
// when the converter does not. An unset mode or an unknown one such as 7 takes the converter's
// flag as the answer.
const GuideMuteCase kGuideMuteCases[] = {
    {"AudioPlays", 0, true, false},         {"RackMutes", 1, false, true}, {"CuesMute", 2, false, true},
    {"NoneFollowsTheConverter", std::nullopt, true, true}, {"UnknownFollowsTheConverter", 7, false, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, GuideDefaultMute, ::testing::ValuesIn(kGuideMuteCases),
                         [](const ::testing::TestParamInfo<GuideMuteCase>& testCase) { return testCase.param.name; });

TEST(ClickAndGuideRows, KeepStoresNoneLeaveOutFalseAndAClickedMuteStopsFollowing)
{
    ConvertJob job = jobWith({"Click Track", "Guide"});
    ReturnsEdits::setControlStemKept(job, "Click Track", false);
    EXPECT_EQ(job.keepClickStem, false);
    EXPECT_FALSE(ReturnsEdits::controlStemKept(job, "Click Track"));
    EXPECT_TRUE(ReturnsEdits::controlStemKept(job, "Guide"));
    // Keeping a stem is the default, so it is stored as unset rather than true. Only leaving it
    // out needs a stored value.
    ReturnsEdits::setControlStemKept(job, "Click Track", true);
    EXPECT_FALSE(job.keepClickStem.has_value());

    EXPECT_TRUE(ReturnsEdits::controlStemMuted(job, "Click Track", {true, false}));
    // The row was shown muted because the converter supplies a click, so the click on it stores an
    // explicit false. From then on that value outranks the converter's flag, and the guide's own
    // setting remains unset.
    ReturnsEdits::toggleControlStemMute(job, "Click Track", true);
    EXPECT_EQ(job.clickStemMuted, false);
    EXPECT_FALSE(ReturnsEdits::controlStemMuted(job, "Click Track", {true, false}));
    EXPECT_FALSE(job.guideStemMuted.has_value());
}

// ---- Places sheet ------------------------------------------------------------------------

TEST(PlacesSheet, RenamingAReturnLeavesTheRulesThatNamedItShowingNoReturn)
{
    selvy::InMemoryDefaults defaults;
    PlacesService places(defaults);
    places.setActivePlaceReturns({bus("TRACKS"), bus("PADS", 1003)});
    places.setActivePlaceRules({{selvy::Uuid::random(), "KEYS _", "PADS"}, {selvy::Uuid::random(), "BASS", "TRACKS"}});
    const selvy::Uuid pads = places.activePlace().returns[1].id;

    // Typed key by key, as the field hands each change on.
    for (const char* text : {"", "K", "Ke", "Key", "Keys", "Keys ", "Keys B", "Keys Bu", "Keys Bus"})
        PlacesEdits::renameReturn(places, pads, text);
    EXPECT_EQ(names(places.activePlace().returns), (std::vector<std::string>{"TRACKS", "Keys Bus"}));
    EXPECT_EQ(places.activePlace().returns[1].outputCode, 1003);
    EXPECT_EQ(places.activePlace().rules[0].replacement, "PADS");
    EXPECT_EQ(places.activePlace().rules[1].replacement, "TRACKS");
    EXPECT_FALSE(PlacesEdits::ruleReturnChoice(places.activePlace(), places.activePlace().rules[0]).has_value());
    // Choice 0 is the dash for no return, so the returns count from 1: TRACKS, at position 0 of
    // the list, is choice 1. A name that matches no return has no choice at all, which is
    // different from 0.
    EXPECT_EQ(PlacesEdits::ruleReturnChoice(places.activePlace(), places.activePlace().rules[1]), 1u);
}

TEST(PlacesSheet, NamesAreTrimmedAndBlankNamesChangeNothing)
{
    selvy::InMemoryDefaults defaults;
    PlacesService places(defaults);
    EXPECT_FALSE(PlacesEdits::addPlace(places, " \t "));
    EXPECT_TRUE(PlacesEdits::addPlace(places, "  Church "));
    EXPECT_EQ(places.activePlace().name, "Church");
    EXPECT_FALSE(PlacesEdits::renameActivePlace(places, "  "));
    EXPECT_TRUE(PlacesEdits::renameActivePlace(places, " Club\t"));
    EXPECT_EQ(places.activePlace().name, "Club");
    // The refused blank name added nothing: the count is the initial place plus Church, now called
    // Club.
    EXPECT_EQ(places.returnPlaces().size(), 2u);
}

TEST(PlacesSheet, ReturnsAndRulesEditTheActivePlace)
{
    selvy::InMemoryDefaults defaults;
    PlacesService places(defaults);
    PlacesEdits::addReturn(places);
    EXPECT_EQ(names(places.activePlace().returns), (std::vector<std::string>{"TRACKS +G:TRACKS", "Return 2"}));
    const selvy::Uuid added = places.activePlace().returns[1].id;
    PlacesEdits::setReturnOutput(places, added, Output::ext(3));
    EXPECT_EQ(PlacesEdits::returnOutput(places, added), Output::ext(3));

    PlacesEdits::addRule(places);
    // This is a copy whose id stays valid for later edits while its texts do not follow them, so
    // the checks after an edit read the rule from the service again.
    const RenameRule rule = places.activePlace().rules.at(0);
    EXPECT_EQ(PlacesEdits::ruleReturnChoice(places.activePlace(), rule), 0u) << "a new rule sends nowhere: \u201c\u2014\u201d";
    PlacesEdits::setRulePattern(places, rule.id, "KEYS _");
    PlacesEdits::setRuleReturn(places, rule.id, "Return 2");
    EXPECT_EQ(PlacesEdits::ruleReturnChoice(places.activePlace(), places.activePlace().rules[0]), 2u);

    PlacesEdits::removeReturn(places, places.activePlace().returns[0].id);
    // The two removals name both returns by id, yet one return is left. The rule still says
    // "Return 2", which no return is called any more, so it has no choice.
    PlacesEdits::removeReturn(places, added);
    EXPECT_EQ(names(places.activePlace().returns), (std::vector<std::string>{"TRACKS +G:TRACKS"})) << "a place keeps one return";
    EXPECT_FALSE(PlacesEdits::ruleReturnChoice(places.activePlace(), places.activePlace().rules[0]).has_value());
    PlacesEdits::removeRule(places, rule.id);
    EXPECT_TRUE(places.activePlace().rules.empty());
}

// ---- Section notes -----------------------------------------------------------------------

TEST(SectionNotes, ANoteForTheThirdSectionFillsTheTwoBeforeIt)
{
    ConvertJob job;
    job.sectionNames = {"Intro", "Verse", "Chorus"};
    // Reading past the end of the notes gives an empty text, so sections without a note need no
    // entry beforehand.
    EXPECT_EQ(SectionNotesEdits::noteAt(job, 2), "");
    SectionNotesEdits::setNote(job, 2, "full band ");
    // Notes are matched to sections by position, so the gap is filled with empty texts. The
    // trailing blank is kept as typed.
    EXPECT_EQ(job.sectionNotes, (std::vector<std::string>{"", "", "full band "}));
    SectionNotesEdits::setNote(job, 2, "");
    EXPECT_EQ(job.sectionNotes.size(), 3u) << "clearing a note keeps its place";
}

TEST(SectionNotes, SheetTitleNamesTheSongWhenItHasATitle)
{
    ConvertJob job;
    EXPECT_EQ(SectionNotesEdits::sheetTitle(job), "Section Notes");
    job.meta.title = "Holy";
    EXPECT_EQ(SectionNotesEdits::sheetTitle(job), "Section Notes \u2014 Holy");
}

// ---- Section presets ---------------------------------------------------------------------

namespace {

// Plays the part of the template's colour lookup: it knows Bridge in any case and answers nothing
// for other names, which sends the search on to the user's colours.
std::optional<std::string> templateWithBridge(std::string_view name)
{
    if (selvy::Text::upper(name) == "BRIDGE") return "1E90FF";
    return std::nullopt;
}

}  // namespace

TEST(SectionPresets, TheTemplateColourWinsOverTheUsersAndUnknownStandardsAreNeutral)
{
    selvy::InMemoryDefaults defaults;
    // The three entries cover separate paths: "bridge" competes with the template, Tag is a
    // standard name only the user has coloured, and Jam is no standard name and so does not add to
    // the sixteen.
    SectionPreset::saveCustom(defaults, {{"bridge", "FF0000"}, {"Tag", "00FF00"}, {"Jam", "0000FF"}});
    const std::vector<SectionPreset> standard = SectionPreset::standardSections(templateWithBridge, defaults);
    ASSERT_EQ(standard.size(), 16u);
    EXPECT_EQ(standard[0], (SectionPreset{"Intro", "808080"}));
    EXPECT_EQ(standard[5], (SectionPreset{"Bridge", "1E90FF"}));
    EXPECT_EQ(standard[12], (SectionPreset{"Tag", "00FF00"}));
    EXPECT_EQ(SectionPreset::colorHex("JAM", templateWithBridge, defaults), "0000FF");
    EXPECT_FALSE(SectionPreset::colorHex("Jam ", templateWithBridge, defaults).has_value()) << "names are not trimmed";
    // Without a lookup function the user's colour for "bridge" is found ignoring case, the same
    // entry that lost to the template above.
    EXPECT_EQ(SectionPreset::standardSections({}, defaults)[5].hex, "FF0000") << "no template colours yet";
}

TEST(SectionPresets, AddOrUpdateTrimsReplacesIgnoringCaseAndMovesToTheEnd)
{
    selvy::InMemoryDefaults defaults;
    SectionPreset::addOrUpdate(defaults, " Chorus ", "111111");
    SectionPreset::addOrUpdate(defaults, "Jam", "222222");
    // The new entry replaces " Chorus ", which was stored trimmed, and takes its own spelling and
    // the last place, so Jam moves to the front. The blank name that follows adds nothing.
    SectionPreset::addOrUpdate(defaults, "CHORUS", "333333");
    SectionPreset::addOrUpdate(defaults, " \t", "444444");
    EXPECT_EQ(SectionPreset::loadCustom(defaults), (std::vector<SectionPreset>{{"Jam", "222222"}, {"CHORUS", "333333"}}));
    // Pins the stored text itself, including key order and the absence of spaces, since saved
    // presets are read back from this form.
    EXPECT_EQ(defaults.string("manualSongCustomSections"), R"([{"name":"Jam","hex":"222222"},{"name":"CHORUS","hex":"333333"}])");
}

TEST(SectionPresets, StoredDataThatIsNoListOfNamesAndColoursLoadsEmpty)
{
    // The texts fail at different depths: an object instead of a list, an entry without a colour,
    // a colour that is a number, an entry that is no object, and text that is not JSON. Each must
    // load as an empty list without an error reaching the caller.
    for (const char* stored : {"{}", R"([{"name":"A"}])", R"([{"name":"A","hex":1}])", "[1]", "not json"}) {
        selvy::InMemoryDefaults defaults;
        defaults.set("manualSongCustomSections", stored);
        EXPECT_TRUE(SectionPreset::loadCustom(defaults).empty()) << stored;
    }
}
