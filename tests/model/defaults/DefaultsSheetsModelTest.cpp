// The track-name rules and the custom-lane names as their sheets edit them, over the real model
// and its defaults file: each edit is stored and followed at once, and a new start reads it back.
#include "defaults/DefaultsList.h"
#include "model/ModelHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace kestrova {
namespace {

using testing::ModelHarness;

using Row = DefaultsList::Row;

/// The first text of every row: the rules' patterns, the lanes' names.
std::vector<std::string> firstTexts(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    // A row without texts makes at() throw, which fails the test instead of reading past the end.
    for (const Row& row : rows) out.push_back(row.texts.at(0));
    return out;
}

/// The list stored under `key`: JSON text in a string, as the app keeps its lists; null when none.
nlohmann::json storedList(const selvy::UserDefaults& defaults, std::string_view key)
{
    const auto value = defaults.object(key);
    if (!value || !value->is_string()) return nullptr;
    // Text that is not valid JSON makes parse throw, so a null result means that no string was
    // stored and not that the list was damaged.
    return nlohmann::json::parse(value->get<std::string>());
}

/// Counts the sheet model's two signals.
struct Told {
    int rows = 0;
    int texts = 0;
};

// The lambdas hold told by reference, so it must outlive every signal the model sends while
// connected. The connections belong to this one model: after a restart the new sheet is not
// counted.
template <class Model>
void countSignals(Model& model, Told& told)
{
    QObject::connect(&model, &Model::rowsChanged, [&told] { ++told.rows; });
    QObject::connect(&model, &Model::textsChanged, [&told] { ++told.texts; });
}

// Runs the sheet model over the places service of a full model, so tests can edit rules through
// the sheet and watch the waiting songs and the stored list change. The sheet is built from the
// started model, so it comes after start() and is rebuilt with each restart.
class RenameDefaultsSheetModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.queueSaves(true);
        harness.start();
        sheet = std::make_unique<DefaultsList>(harness.model().places());
    }
    /// A new launch over the same defaults file, with a sheet model over the new model.
    void restart()
    {
        // The sheet works over the old model's places, so it goes before the harness starts a new
        // model.
        sheet.reset();
        harness.start();
        sheet = std::make_unique<DefaultsList>(harness.model().places());
    }
    /// A waiting song with these stems, its renames made by the current rules.
    void addSong(std::vector<std::string> stems)
    {
        ConvertJob job;
        job.stems = std::move(stems);
        // Reads job.stems and not the parameter, which was moved from on the line before.
        job.trackRenames = harness.model().places().autoTrackRenames(job.stems);
        std::vector<ConvertJob> jobs = harness.model().jobs().list();
        jobs.push_back(std::move(job));
        harness.model().jobs().setJobs(std::move(jobs));
    }
    // Hands out a reference into the job's map, so compare it at once and fetch it again after an
    // edit. An index past the last song throws.
    const std::map<std::string, std::string>& renamesOfSong(size_t index) { return harness.model().jobs().list().at(index).trackRenames; }

    ModelHarness harness{"rename-sheet"};
    std::unique_ptr<DefaultsList> sheet;
};

TEST_F(RenameDefaultsSheetModel, AnAddedRuleIsEmptyLastAndStoredAtOnce)
{
    EXPECT_TRUE(sheet->isEmpty()) << "nothing stored: no rules";
    Told told;
    countSignals(*sheet, told);
    const selvy::Uuid first = sheet->add();
    const selvy::Uuid second = sheet->add();
    ASSERT_EQ(sheet->rows().size(), 2u);
    EXPECT_EQ(sheet->rows()[0].id, first);
    EXPECT_EQ(sheet->rows()[1].id, second);
    EXPECT_TRUE(sheet->rows()[1].texts.at(0).empty());
    EXPECT_TRUE(sheet->rows()[1].texts.at(1).empty());
    // Each add tells of changed rows once; the empty texts that come with a new row are not told
    // separately.
    EXPECT_EQ(told.rows, 2);
    EXPECT_EQ(told.texts, 0);
    EXPECT_EQ(storedList(harness.settings(), "ks12.renameRules").size(), 2u) << "empty rules are stored as they are";
}

TEST_F(RenameDefaultsSheetModel, EachKeystrokeStoresTheListAndTheSongsRenamesFollowIt)
{
    addSong({"KEYS 2", "Keys10", "Bass"});
    Told told;
    const selvy::Uuid id = sheet->add();
    countSignals(*sheet, told);
    // The replacement is filled in first, so that in the steps below only the pattern decides
    // whether a stem is renamed.
    sheet->setText(id, 1, "+G:KEYS _");
    // A renamed stem's name passes through every prefix of the pattern as it is typed.
    const std::map<std::string, std::string> none;
    // The underscore stands for the number, and letter case and the space before the number do not
    // matter: "Keys10" matches "KEYS _" with 10 and becomes "+G:KEYS 10". "Bass" matches nothing
    // and gets no entry.
    const std::map<std::string, std::string> keys{{"KEYS 2", "+G:KEYS 2"}, {"Keys10", "+G:KEYS 10"}};
    // Until the underscore is typed nothing matches. A trailing space keeps the match, the X after
    // it breaks it, and deleting the X brings the renames back, so each step is worked out afresh
    // from the pattern.
    const std::pair<std::string, std::map<std::string, std::string>> steps[] = {
        {"K", none}, {"KE", none}, {"KEY", none}, {"KEYS", none}, {"KEYS ", none}, {"KEYS _", keys}, {"KEYS _ ", keys}, {"KEYS _ X", none}, {"KEYS _ ", keys}};
    for (const auto& [typed, renames] : steps) {
        sheet->setText(id, 0, typed);
        EXPECT_EQ(renamesOfSong(0), renames) << "after typing \"" << typed << "\"";
        EXPECT_EQ(storedList(harness.settings(), "ks12.renameRules").at(0).at("pattern"), typed);
    }
    EXPECT_EQ(told.rows, 0) << "editing a field keeps the rows";
    EXPECT_GT(told.texts, 0);
}

TEST_F(RenameDefaultsSheetModel, ASongsOwnRenamesSurviveTheSheetsEdits)
{
    const selvy::Uuid id = sheet->add();
    sheet->setText(id, 0, "KEYS _");
    sheet->setText(id, 1, "+G:KEYS _");
    addSong({"KEYS 1", "KEYS 2", "Bass"});
    ConvertJob song = harness.model().jobs().list()[0];
    // The rule had made "+G:KEYS 2" for this stem. A name that differs from what the rules give
    // counts as the song's own from here on.
    song.trackRenames["KEYS 2"] = "Piano";
    song.trackRenames["Bass"] = "My Bass";
    harness.model().jobs().setJobs({song});

    sheet->setText(id, 1, "+G:K_");
    // Only "KEYS 1" still carried the rule's name, so it alone follows to "+G:K1"; the new
    // replacement has no space before the number.
    EXPECT_EQ(renamesOfSong(0), (std::map<std::string, std::string>{{"KEYS 1", "+G:K1"}, {"KEYS 2", "Piano"}, {"Bass", "My Bass"}}));
    sheet->removeRow(id);
    // Removing the rule takes away the entry it made and leaves the two set on the song.
    EXPECT_EQ(renamesOfSong(0), (std::map<std::string, std::string>{{"KEYS 2", "Piano"}, {"Bass", "My Bass"}}));
}

TEST_F(RenameDefaultsSheetModel, TheUpperOfTwoMatchingRulesWinsUnlessItLeavesTheNameAsItWas)
{
    addSong({"KEYS 2", "Pad"});
    // The top rule matches "KEYS 2" but gives back "KEYS 2". Such a result does not end the
    // search, so the next matching rule gets its turn.
    const selvy::Uuid same = sheet->add();
    sheet->setText(same, 0, "KEYS _");
    sheet->setText(same, 1, "KEYS _");
    const selvy::Uuid upper = sheet->add();
    sheet->setText(upper, 0, "KEYS _");
    sheet->setText(upper, 1, "+G:KEYS _");
    const selvy::Uuid lower = sheet->add();
    sheet->setText(lower, 0, "KEYS _");
    sheet->setText(lower, 1, "+G:PIANO _");
    // With the top rule passed over, the second gives "+G:KEYS 2" and the third is not reached.
    // "Pad" matches no rule and has no entry.
    EXPECT_EQ(renamesOfSong(0), (std::map<std::string, std::string>{{"KEYS 2", "+G:KEYS 2"}}));
    sheet->removeRow(upper);
    EXPECT_EQ(renamesOfSong(0), (std::map<std::string, std::string>{{"KEYS 2", "+G:PIANO 2"}}));
}

TEST_F(RenameDefaultsSheetModel, RemovingAMiddleRuleKeepsTheOthersInOrder)
{
    std::vector<selvy::Uuid> ids;
    for (const char* pattern : {"A", "B", "C", "D"}) {
        ids.push_back(sheet->add());
        sheet->setText(ids.back(), 0, pattern);
    }
    Told told;
    countSignals(*sheet, told);
    sheet->removeRow(ids[1]);
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"A", "C", "D"}));
    // Both calls use the id of the row just removed. They must neither touch a neighbour that
    // moved into its place nor send a signal, so the counts below come from the first removal
    // alone.
    sheet->removeRow(ids[1]);
    sheet->setText(ids[1], 0, "gone");
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"A", "C", "D"})) << "a removed rule's id changes nothing";
    EXPECT_EQ(told.rows, 1);
    EXPECT_EQ(told.texts, 0);
}

TEST_F(RenameDefaultsSheetModel, TheRulesAreReadBackByTheNextStart)
{
    const selvy::Uuid keys = sheet->add();
    sheet->setText(keys, 0, "KEYS _");
    sheet->setText(keys, 1, "+G:KEYS _");
    const selvy::Uuid empty = sheet->add();
    restart();
    ASSERT_EQ(sheet->rows().size(), 2u);
    // Row equality covers the id as well as the texts, so ids have to be stored with the rules and
    // not made anew at each start.
    EXPECT_EQ(sheet->rows()[0], (Row{keys, {"KEYS _", "+G:KEYS _"}}));
    EXPECT_EQ(sheet->rows()[1], (Row{empty, {"", ""}}));
    sheet->removeRow(keys);
    sheet->removeRow(empty);
    restart();
    EXPECT_TRUE(sheet->isEmpty());
}

TEST_F(RenameDefaultsSheetModel, AChangeMadeElsewhereRebuildsOrRefreshesTheRows)
{
    Told told;
    countSignals(*sheet, told);
    // Set on the service directly, past the sheet. The new id changes which rows exist, so the
    // sheet tells of rows.
    harness.model().places().setRenameRules({RenameRule{selvy::Uuid::random(), "A", "B"}});
    EXPECT_EQ(told.rows, 1);
    std::vector<RenameRule> edited = harness.model().places().renameRules();
    // The id stays and only a text differs, so the sheet refreshes texts and keeps its rows.
    edited[0].replacement = "C";
    harness.model().places().setRenameRules(edited);
    EXPECT_EQ(told.texts, 1);
    EXPECT_EQ(told.rows, 1);
}

// --- Custom lane defaults ------------------------------------------------------------------------

class CustomLaneDefaultsSheetModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.queueSaves(true);
        harness.start();
        sheet = std::make_unique<DefaultsList>(harness.model().laneDefaults());
    }
    void restart()
    {
        sheet.reset();
        harness.start();
        sheet = std::make_unique<DefaultsList>(harness.model().laneDefaults());
    }
    /// Replaces the list with lanes of these names.
    void setNames(const std::vector<std::string>& names)
    {
        std::vector<LaneDefault> lanes;
        // Each lane gets a fresh id, so take ids from the sheet's rows after this call.
        for (const std::string& name : names) lanes.push_back({selvy::Uuid::random(), name});
        harness.model().laneDefaults().setCustomLaneDefaults(lanes);
    }

    ModelHarness harness{"lane-sheet"};
    std::unique_ptr<DefaultsList> sheet;
};

TEST_F(CustomLaneDefaultsSheetModel, FirstUseHoldsTheOSCLaneAlone)
{
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"OSC Commands +OSC"}));
}

/// The lanes before "Add" and the name it gives.
struct AddCase {
    std::string name;
    std::vector<std::string> before;
    std::string added;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of its raw bytes.
void PrintTo(const AddCase& value, std::ostream* out) { *out << value.name; }

// The base fixture already derives from Test, so only the parameter interface is added here;
// TestWithParam would bring in Test a second time.
class LaneDefaultsAdd : public CustomLaneDefaultsSheetModel, public ::testing::WithParamInterface<AddCase> {};

TEST_P(LaneDefaultsAdd, NamesTheNewLaneByTheCountBefore)
{
    setNames(GetParam().before);
    // Counting starts after setNames, so the one rows signal expected below belongs to add().
    Told told;
    countSignals(*sheet, told);
    const selvy::Uuid id = sheet->add();
    std::vector<std::string> expected = GetParam().before;
    expected.push_back(GetParam().added);
    EXPECT_EQ(firstTexts(sheet->rows()), expected);
    EXPECT_EQ(sheet->rows().back().id, id);
    EXPECT_EQ(told.rows, 1);
    EXPECT_EQ(storedList(harness.settings(), "ks12.customLaneDefaults.v2").back().at("name"), GetParam().added);
}

// The number is the count of lanes plus one, with no search for a free name: "Lane 1" and "Lane 3"
// are two lanes, so the new one is a second "Lane 3".
const AddCase kAddCases[] = {
    {"EmptyListGivesLane1", {}, "Lane 1"},
    {"TwoLanesGiveLane3", {"OSC Commands +OSC", "Lane 2"}, "Lane 3"},
    {"AfterDeletingLane2ASecondLane3", {"Lane 1", "Lane 3"}, "Lane 3"},
    {"TenLanesGiveLane11", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "Lane 11"},
};

// GoogleTest builds test names from these, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LaneDefaultsAdd, ::testing::ValuesIn(kAddCases),
                         [](const ::testing::TestParamInfo<AddCase>& testCase) { return testCase.param.name; });

TEST_F(CustomLaneDefaultsSheetModel, RenamingStoresTheNameAsTypedAtEachKeystroke)
{
    const selvy::Uuid id = sheet->rows()[0].id;
    Told told;
    countSignals(*sheet, told);
    for (const std::string typed : {"C", "Cu", "Cues", "Cues ", "Cues +", "Cues +OSC", "", "  Cues +OSC"}) {
        sheet->setText(id, 0, typed);
        EXPECT_EQ(storedList(harness.settings(), "ks12.customLaneDefaults.v2").at(0).at("name"), typed);
    }
    EXPECT_EQ(told.rows, 0);
    // One signal for each of the eight texts, the empty one included.
    EXPECT_EQ(told.texts, 8);
    // An id that no row has is ignored.
    sheet->setText(selvy::Uuid::random(), 0, "nobody");
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"  Cues +OSC"}));
    restart();
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"  Cues +OSC"})) << "names are kept untrimmed";
}

TEST_F(CustomLaneDefaultsSheetModel, DeletingRowsKeepsTheOthersInOrder)
{
    setNames({"A", "B", "C", "D", "E"});
    // The indexes refer to the list as it was before the call: 1 and 3 are B and D. Taking out B
    // first and then index 3 of what is left would remove E. Index 9 is past the end and is
    // skipped.
    sheet->remove({1, 3, 9});
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"A", "C", "E"}));
    sheet->removeRow(sheet->rows()[1].id);
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"A", "E"}));
    Told told;
    countSignals(*sheet, told);
    sheet->remove({7});
    sheet->removeRow(selvy::Uuid::random());
    EXPECT_EQ(told.rows + told.texts, 0) << "nothing to delete changes nothing";
}

TEST_F(CustomLaneDefaultsSheetModel, DeletingEveryLaneStaysEmptyAfterARestart)
{
    sheet->add();
    // The list held the built-in OSC lane and the one just added, so this empties it.
    sheet->remove({0, 1});
    EXPECT_TRUE(sheet->rows().empty());
    restart();
    EXPECT_TRUE(sheet->rows().empty()) << "the stored empty list is used, not the OSC lane";
    sheet->add();
    restart();
    // The count starts from the empty list, so the lane is "Lane 1", and the built-in lane does
    // not come back beside it.
    EXPECT_EQ(firstTexts(sheet->rows()), (std::vector<std::string>{"Lane 1"}));
}

}  // namespace
}  // namespace kestrova
