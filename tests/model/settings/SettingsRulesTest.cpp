// The Settings window's rules that need no window: the engine choice and its older value, the
// output rows, the companion version check, the OSC source list edits, the guide pad map and
// the drum-rack reorder, and the artist initials list over its store.
#include "settings/ArtistInitialsList.h"
#include "settings/GuidePadSheets.h"
#include "model/ModelTestSupport.h"
#include "settings/SettingsRules.h"
#include "job/JobParts.h"
#include "foundation/UserDefaults.h"
#include "library/ArtistInitials.h"
#include "packs/GuidePack.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using selvy::GuidePack::NamedFile;

// --- The performance-cue engine ---------------------------------------------------------------

TEST(EngineChoice, AStoredOffIsRewrittenAsAudioAndNothingElseIsTouched)
{
    // Nothing is stored yet, so the migration returns false, and the shown engine falls back to
    // "apple" without writing that default into the store.
    selvy::InMemoryDefaults defaults;
    EXPECT_FALSE(SettingsRules::migrateOffEngine(defaults));
    EXPECT_FALSE(defaults.object(asrEngineKey)) << "an absent choice stays absent";
    EXPECT_EQ(SettingsRules::shownEngine(defaults), "apple");

    // The older value is already shown as "audio" before the migration runs, so the window reads
    // the same whichever comes first. The migration returns true when it rewrote the stored value.
    defaults.set(asrEngineKey, "off");
    EXPECT_EQ(SettingsRules::shownEngine(defaults), "audio");
    EXPECT_TRUE(SettingsRules::migrateOffEngine(defaults));
    EXPECT_EQ(defaults.string(asrEngineKey), "audio");

    defaults.set(asrEngineKey, "sections");
    EXPECT_FALSE(SettingsRules::migrateOffEngine(defaults));
    EXPECT_EQ(defaults.string(asrEngineKey), "sections");
}

TEST(EngineChoice, OnlyWhisperAsksForTheSpeechModel)
{
    // Choosing an engine stores its value and returns whether the speech model is wanted. Walking
    // the whole list shows which of the values give true.
    selvy::InMemoryDefaults defaults;
    std::vector<std::string> preloading;
    for (const SettingsRules::EngineChoice& choice : SettingsRules::engineChoices())
        if (SettingsRules::chooseEngine(defaults, choice.value)) preloading.emplace_back(choice.value);
    EXPECT_EQ(preloading, std::vector<std::string>{"whisper"});
    // Each pass of the loop stores over the one before, so what remains is the value of the last
    // choice, which the labels below show to be Whisper.
    EXPECT_EQ(defaults.string(asrEngineKey), "whisper");

    std::vector<std::string> labels;
    for (const SettingsRules::EngineChoice& choice : SettingsRules::engineChoices()) labels.emplace_back(choice.label);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into separate macro arguments.
    EXPECT_EQ(labels, (std::vector<std::string>{"Sections only", "+ Audio cues", "+ Built-in speech", "+ Whisper"}));
    EXPECT_EQ(SettingsRules::whisperStatusText(GuideASRStatus::State::idle), "not available on this system") << "no download is promised";
    EXPECT_EQ(SettingsRules::whisperStatusText(GuideASRStatus::State::loading), "Looking for the speech model\u2026");
    EXPECT_EQ(SettingsRules::whisperStatusText(GuideASRStatus::State::failed), "Not available on this system: audio cues only");
}

// --- Output rows -----------------------------------------------------------------------------

TEST(OutputRow, APairAndMasterAreOfferedWithTheirCodesAndAGroupIsNot)
{
    // The list holds 25 entries: master at index 0, the single outputs 1 to 16 at the same
    // indexes, then eight pairs named by their odd first channel. The pair 7/8 is the fourth of
    // those, so it stands at index 20.
    std::vector<Output> choices{Output::master()};
    for (int n = 1; n <= 16; ++n) choices.push_back(Output::ext(n));
    for (int n = 1; n <= 15; n += 2) choices.push_back(Output::extStereo(n));

    const std::optional<std::size_t> pair = SettingsRules::outputChoiceIndex(choices, Output::extStereo(7));
    ASSERT_TRUE(pair);
    EXPECT_EQ(choices[*pair].code(), 1007);
    EXPECT_EQ(choices[*pair].label(), "Ext. Out 7/8");
    EXPECT_EQ(SettingsRules::outputChoiceIndex(choices, Output::master()), 0u);
    EXPECT_EQ(choices[0].code(), -1);
    // An output that the list lacks gives an empty optional, not the index of some fallback row.
    EXPECT_FALSE(SettingsRules::outputChoiceIndex(choices, Output::group()));
}

// --- The companion app's version -------------------------------------------------------------

struct VersionCase {
    const char* name;
    const char* installed;
    bool outdated;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.installed << ")";
}

class CompanionVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CompanionVersion, IsReportedOnlyWhenItOrdersBeforeTheCoreLibrary)
{
    // Copied into a std::string so that std::optional(installed) deduces an optional string; with
    // the const char* field it would deduce an optional pointer.
    const std::string installed = GetParam().installed;
    // The version lookup is passed in as a callable, so the comparison is tested without a
    // companion app being installed.
    const std::optional<std::string> outdated = SettingsRules::outdatedCompanionVersion([&] { return std::optional(installed); });
    EXPECT_EQ(outdated.has_value(), GetParam().outdated);
    if (outdated) {
        EXPECT_EQ(*outdated, installed);
    }
}

// The cases sit around 1.4.0. Parts compare as numbers: 1.10.0 is later because 10 is more than 4,
// though as text it would sort first. A shorter prefix, 1.4, counts as older than 1.4.0 rather
// than equal to it. The names end up in the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Versions, CompanionVersion,
                         ::testing::Values(VersionCase{"OlderPatch", "1.3.9", true}, VersionCase{"ShorterPrefix", "1.4", true},
                                           VersionCase{"OlderMinor", "1.3", true}, VersionCase{"Equal", "1.4.0", false},
                                           VersionCase{"TwoDigitMinorIsLater", "1.10.0", false},
                                           VersionCase{"LaterPatch", "1.4.1", false}, VersionCase{"LaterMajor", "2.0", false}),
                         [](const ::testing::TestParamInfo<VersionCase>& param) { return std::string(param.param.name); });

TEST(CompanionVersionLookup, FindsNoCompanionOnThisPlatform)
{
    EXPECT_FALSE(SettingsRules::installedCompanionVersion());
    EXPECT_FALSE(SettingsRules::outdatedCompanionVersion());
}

// --- OSC source list -------------------------------------------------------------------------

TEST(OscSources, DeletingTheMiddleRowKeepsTheOthersInOrderAndAddingAppendsABlank)
{
    const std::vector<std::string> three{"https://a/osc", "https://b/osc", "https://c/osc"};
    EXPECT_EQ(SettingsRules::removingSources(three, {1}), (std::vector<std::string>{"https://a/osc", "https://c/osc"}));
    // Offsets refer to the list as it was given: removing 0 first and then 2 from the shortened
    // list would leave the third source behind. Offset 7 is past the end and is ignored.
    EXPECT_EQ(SettingsRules::removingSources(three, {0, 2, 7}), (std::vector<std::string>{"https://b/osc"}));
    EXPECT_EQ(SettingsRules::addingSource({}), std::vector<std::string>{""});
    EXPECT_EQ(SettingsRules::clearScrapedTitle(12), "Clear scraped (12)");
}

struct MoveCase {
    const char* name;
    std::set<std::size_t> from;
    // The row the dragged ones are dropped before, counted in the list before the move. A value
    // equal to the row count, 4 here, means below the last row.
    std::size_t to;
    std::vector<std::string> expected;
    std::set<std::size_t> landed;  ///< where the moved rows stand afterwards
};

void PrintTo(const MoveCase& c, std::ostream* out)
{
    *out << c.name;
}

class RowMove : public ::testing::TestWithParam<MoveCase> {};

// Runs one drag through both functions: the first returns the reordered rows, the second only the
// new positions, worked out from offsets and row count. They have to agree, or a selection moved
// by the second would mark the wrong rows of the first.
TEST_P(RowMove, MovesTheDraggedRowsBeforeTheDropRow)
{
    const std::vector<std::string> rows{"A", "B", "C", "D"};
    EXPECT_EQ(SettingsRules::movingOffsets(rows, GetParam().from, GetParam().to), GetParam().expected);
    EXPECT_EQ(SettingsRules::movedPositions(GetParam().from, GetParam().to, rows.size()), GetParam().landed);
}

// The moved rows land at the drop row less the number of moved rows that stood above it. Dragging
// {0, 2} to 4 takes two rows from above, so they start at 4 - 2 = 2 and fill 2 and 3 in their old
// order. Dragging {1} to 2 gives 2 - 1 = 1, no change.
INSTANTIATE_TEST_SUITE_P(Moves, RowMove,
                         ::testing::Values(MoveCase{"FirstToTheEnd", {0}, 4, {"B", "C", "D", "A"}, {3}},
                                           MoveCase{"LastToTheTop", {3}, 0, {"D", "A", "B", "C"}, {0}},
                                           MoveCase{"OntoItself", {1}, 1, {"A", "B", "C", "D"}, {1}},
                                           MoveCase{"JustBelowItself", {1}, 2, {"A", "B", "C", "D"}, {1}},
                                           MoveCase{"OneDown", {1}, 3, {"A", "C", "B", "D"}, {2}},
                                           MoveCase{"TwoApartTogether", {0, 2}, 4, {"B", "D", "A", "C"}, {2, 3}},
                                           MoveCase{"TwoUpward", {2, 3}, 1, {"A", "C", "D", "B"}, {1, 2}}),
                         [](const ::testing::TestParamInfo<MoveCase>& param) { return std::string(param.param.name); });

struct MoveButtonsCase {
    const char* name;
    std::set<std::size_t> selected;
    std::size_t count;
    // The first flag allows moving up and the second moving down.
    SettingsRules::RowMoves expected;
};

void PrintTo(const MoveButtonsCase& c, std::ostream* out)
{
    *out << c.name;
}

class MoveButtons : public ::testing::TestWithParam<MoveButtonsCase> {};

TEST_P(MoveButtons, OfferOnlyTheWaysTheChosenRowsCanGo)
{
    EXPECT_EQ(SettingsRules::rowMoves(GetParam().selected, GetParam().count), GetParam().expected);
}

// A way is closed as soon as one chosen row already stands at that end, so choosing rows 0 and 3
// of four closes both. An empty selection closes both too, and so does an index past the end, such
// as 5 in a list of 4.
INSTANTIATE_TEST_SUITE_P(Choices, MoveButtons,
                         ::testing::Values(MoveButtonsCase{"NothingChosen", {}, 4, {false, false}},
                                           MoveButtonsCase{"AnEmptyList", {}, 0, {false, false}},
                                           MoveButtonsCase{"TheTopRow", {0}, 4, {false, true}},
                                           MoveButtonsCase{"TheBottomRow", {3}, 4, {true, false}},
                                           MoveButtonsCase{"AMiddleRow", {2}, 4, {true, true}},
                                           MoveButtonsCase{"TheOnlyRow", {0}, 1, {false, false}},
                                           MoveButtonsCase{"TopAndBottomTogether", {0, 3}, 4, {false, false}},
                                           MoveButtonsCase{"ARowNoLongerListed", {5}, 4, {false, false}}),
                         [](const ::testing::TestParamInfo<MoveButtonsCase>& param) { return std::string(param.param.name); });

// --- Guide pad map ---------------------------------------------------------------------------

NamedFile named(const std::string& name, const std::string& file)
{
    return {name, fs::path("/pack/Stock/English/MAIN") / file};
}

TEST(PadMapList, StoredOrderFirstThenFinderOrderAndThePackSpeaksForACueItAlsoHasOwn)
{
    const std::vector<NamedFile> pack{named("Bridge", "Bridge.wav"), named("Chorus", "Chorus.wav"), named("Intro", "Intro.wav"),
                                      named("Verse", "Verse.wav"), named("CUE 10", "CUE 10.wav"), named("CUE 2", "CUE 2.wav")};
    const std::vector<NamedFile> own{{"CHORUS", "/ul/_Imported/CHORUS.wav"}, {"TAG", "/ul/_Imported/TAG.m4a"}};
    // The pack's order is kept as given, so CUE 10 stays ahead of CUE 2. The own CHORUS matches
    // the pack's Chorus ignoring case and is dropped, while TAG is new and goes to the end.
    const std::vector<PadMap::CueEntry> listed = PadMap::list(pack, own);
    EXPECT_EQ(PadMap::names(listed), (std::vector<std::string>{"Bridge", "Chorus", "Intro", "Verse", "CUE 10", "CUE 2", "TAG"}))
        << "each cue once, as met";

    // The sheet puts them in the order the cue order sorts their names into (a name twice, or
    // one no entry has, shows each entry once).
    const std::vector<PadMap::CueEntry> entries =
        PadMap::inOrder(listed, {"verse", "Chorus", "Bridge", "CUE 2", "CUE 10", "Intro", "Lost", "TAG", "VERSE"});
    EXPECT_EQ(PadMap::names(entries), (std::vector<std::string>{"Verse", "Chorus", "Bridge", "CUE 2", "CUE 10", "Intro", "TAG"}));
    // The last field marks one of the user's own recordings; it is false here because the pack's
    // Chorus was kept over the own CHORUS.
    EXPECT_EQ(entries[1], (PadMap::CueEntry{"Chorus", "Chorus.wav", false})) << "the pack's entry stands";
    EXPECT_EQ(entries.back(), (PadMap::CueEntry{"TAG", "TAG.m4a", true}));
    // The order is stored in upper case. As inOrder matches names ignoring case, the stored list
    // finds the same entries when it is read back.
    EXPECT_EQ(PadMap::storedOrder(entries), (std::vector<std::string>{"VERSE", "CHORUS", "BRIDGE", "CUE 2", "CUE 10", "INTRO", "TAG"}));
}

TEST(PadMapList, ReadsThePackAndTheFamilysOwnRecordingsAndNothingWithoutEither)
{
    testing::ScratchFolder scratch("pad-map");
    const fs::path library = scratch.path() / "UL";
    const fs::path pack = scratch.path() / "Pack";
    selvy::test::writeTone(pack / "Stock/English/MAIN/Verse.wav", 16);
    selvy::test::writeTone(pack / "Stock/English/MAIN/Chorus.wav", 16);
    fs::create_directories(library);
    // Asking GuidePack for the imports folder keeps the test from spelling out a path that the
    // read has to agree with.
    const fs::path imported = selvy::GuidePack::importedFolderURL("Stock/English", library);
    selvy::test::writeTone(imported / "OUTRO.wav", 16);

    const std::vector<PadMap::CueEntry> entries = PadMap::read(pack, "Stock/English", library);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2], (PadMap::CueEntry{"OUTRO", "OUTRO.wav", true})) << "after the pack's cues, which the sheet then sorts";
    EXPECT_TRUE(PadMap::read(std::nullopt, "", library).empty());
    // A pack folder that does not exist counts as an empty pack rather than an error, so the own
    // OUTRO is still listed.
    EXPECT_TRUE(PadMap::read(scratch.path() / "nowhere", "Stock/English", library).size() == 1u) << "own recordings without a pack";
}

TEST(PadMapTexts, TitleCountsAndAFullRack)
{
    EXPECT_EQ(PadMap::title(""), "Guide Cues");
    // A slash in the family becomes the menu arrow with a space on each side; a name without one,
    // as in the next line, is shown as it is.
    EXPECT_EQ(PadMap::title("Stock/English"), "Guide Cues \u2014 Stock \u25B8 English") << "the family as its menus name it";
    EXPECT_EQ(PadMap::title("My Voice"), "Guide Cues \u2014 My Voice");
    EXPECT_EQ(PadMap::cueCountText(12), "12 cues: drag to reorder");
    EXPECT_EQ(PadMap::cueCountText(1), "1 cue: drag to reorder");
    EXPECT_EQ(PadMap::padCountText(40), "40 of 128 pads used");
    EXPECT_FALSE(PadMap::rackFull(127));
    EXPECT_TRUE(PadMap::rackFull(128));
}

// --- Drum-rack reorder -----------------------------------------------------------------------

struct RackCase {
    const char* name;
    std::vector<std::string> stored;
    std::vector<std::string> rows;
};

void PrintTo(const RackCase& c, std::ostream* out)
{
    *out << c.name;
}

class RackReorderLoad : public ::testing::TestWithParam<RackCase> {};

TEST_P(RackReorderLoad, ListsTheStoredOrderThenTheRestByNote)
{
    // The pads are given out of note order. By note they read B 36, C 37, A 38, which is the order
    // that pads without a stored place follow.
    const std::vector<TemplatePads::GuidePadInfo> pads{{"A", 38, "a.wav"}, {"B", 36, "b.wav"}, {"C", 37, "c.wav"}};
    const RackReorder::Layout layout = RackReorder::load(pads, GetParam().stored);
    EXPECT_EQ(layout.positions, (std::vector<int64_t>{36, 37, 38}));
    std::vector<std::string> rows;
    for (const RackReorder::PadRow& row : layout.items) rows.push_back(row.name);
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(RackReorder::appliedOrder(layout.items), GetParam().rows);
}

// Stored names take their places first. With GONE and A stored, GONE has no pad and is skipped, A
// leads, then B at 36 and C at 37 follow. With C, C, B stored, the second C finds its pad already
// placed.
INSTANTIATE_TEST_SUITE_P(Orders, RackReorderLoad,
                         ::testing::Values(RackCase{"NoStoredOrder", {}, {"B", "C", "A"}}, RackCase{"StoredCThenA", {"C", "A"}, {"C", "A", "B"}},
                                           RackCase{"AGoneNameIsDropped", {"GONE", "A"}, {"A", "B", "C"}},
                                           RackCase{"ANameStoredTwicePlacesItsPadOnce", {"C", "C", "B"}, {"C", "B", "A"}}),
                         [](const ::testing::TestParamInfo<RackCase>& param) { return std::string(param.param.name); });

TEST(RackReorderLoad, TwoPadsOnOneNoteAndOneNameAreListedAsTheRuleSays)
{
    const std::vector<TemplatePads::GuidePadInfo> pads{{"Verse", 40, "v1.wav"}, {"VERSE", 36, "v2.wav"}, {"Tag", 36, "t.wav"}};
    // The stored name matches Verse and VERSE alike. Verse comes first in the order the pads are
    // given, though its note 40 is the higher one, so it is the pad that gets placed.
    const RackReorder::Layout ordered = RackReorder::load(pads, {"VERSE"});
    // Positions keep one note for each pad, repeats included, so three of them stand beside only
    // two rows.
    EXPECT_EQ(ordered.positions, (std::vector<int64_t>{36, 36, 40}));
    // The first pad named VERSE in rack order is placed; its namesake is not listed.
    EXPECT_EQ(ordered.items, (std::vector<RackReorder::PadRow>{{"Verse", "v1.wav"}, {"Tag", "t.wav"}}));
    EXPECT_EQ(RackReorder::load({}, {"VERSE"}), RackReorder::Layout{});
}

TEST(GuideCueOrder, ACountInStoredByEitherSheetKeepsItsPlaceInBoth)
{
    // The guide cues sheet stores the file's spelling, the reorder sheet the pad's.
    const std::vector<PadMap::CueEntry> listed{{"VERSE", "VERSE.wav", false}, {"COUNTIN 4-4", "COUNTIN 4-4.wav", false}};
    // A file name cannot hold a slash, so the count-in is spelled 4-4 on disk. The match treats
    // both spellings as one name, and the result keeps that of the listed entry, not of the stored
    // order.
    EXPECT_EQ(PadMap::names(PadMap::inOrder(listed, {"COUNTIN 4/4", "VERSE"})), (std::vector<std::string>{"COUNTIN 4-4", "VERSE"}));

    const std::vector<TemplatePads::GuidePadInfo> pads{{"VERSE", 36, "v.wav"}, {"COUNTIN 4/4", 37, "c.wav"}};
    const RackReorder::Layout layout = RackReorder::load(pads, {"COUNTIN 4-4", "VERSE"});
    EXPECT_EQ(layout.items, (std::vector<RackReorder::PadRow>{{"COUNTIN 4/4", "c.wav"}, {"VERSE", "v.wav"}}));
}

// --- Artist initials -------------------------------------------------------------------------

TEST(ArtistInitialsRows, SortedIgnoringCaseWithTheRuleShownWhereItDiffers)
{
    // Case is ignored in the sort but spaces count: Ab Ba comes before abba because its third
    // character, a space, sorts before b.
    const std::vector<ArtistInitialsList::Row> rows =
        ArtistInitialsList::rows({{"Beatles", "BTL"}, {"abba", "ABBA"}, {"Virud & Zuririrar", "SG"}, {"Ab Ba", "AB"}});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].artist, "Ab Ba");
    EXPECT_EQ(rows[1].artist, "abba");
    EXPECT_EQ(rows[2].artist, "Beatles");
    // ruleSays is filled only where the stored initials differ from what the rule makes of the
    // name. For Ab Ba the rule gives AB, which is what is stored.
    EXPECT_FALSE(rows[0].ruleSays) << "the same letters in the same case";
    EXPECT_EQ(rows[1].ruleSays, "A") << "the rule upper-cases; the stored text is compared exactly";
    EXPECT_EQ(rows[3].ruleSays, "V&Z");
    EXPECT_EQ(ArtistInitialsList::ruleHint("Virud & Zuririrar"), "rule: V&Z");
    EXPECT_EQ(ArtistInitialsList::ruleHint(" \t "), "");
}

TEST(ArtistInitialsRows, AddIsPossibleOnlyWithBothFieldsFilled)
{
    EXPECT_TRUE(ArtistInitialsList::canAdd("North Choir", "NoCh"));
    EXPECT_FALSE(ArtistInitialsList::canAdd("  ", "NoCh"));
    EXPECT_FALSE(ArtistInitialsList::canAdd("North Choir", "\t"));
}

TEST(ArtistInitialsStore, AddReplaceBySpellingAndRemovingTheLastDeletesTheFile)
{
    testing::ScratchFolder scratch("initials-list");
    const fs::path library = scratch.path() / "UL";
    fs::create_directories(library);
    ASSERT_TRUE(ArtistInitialsList::store("North Choir", "NoCh", library));
    // This spelling finds the same artist, since case, outer spaces and the width of inner gaps do
    // not count in the match. The entry is replaced, not added, and takes on the new spelling with
    // its outer spaces trimmed.
    ASSERT_TRUE(ArtistInitialsList::store("  north   CHOIR ", "NC2", library));
    const std::vector<ArtistInitialsList::Row> rows = ArtistInitialsList::read(library);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].artist, "north   CHOIR") << "stored as last typed";
    EXPECT_EQ(rows[0].initials, "NC2");

    // Passing no initials removes the entry, again found through another spelling than the stored
    // one. With the last entry gone the file is deleted, not left behind with an empty list.
    ASSERT_TRUE(ArtistInitialsList::store("North Choir", std::nullopt, library));
    EXPECT_TRUE(ArtistInitialsList::read(library).empty());
    EXPECT_FALSE(fs::exists(selvy::ArtistInitials::file(library)));
}

}  // namespace
}  // namespace kestrova
