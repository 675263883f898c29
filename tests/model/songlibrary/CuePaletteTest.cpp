// The cue palette's operations over lists of groups, and the sheet's editing session.
#include "songlibrary/CuePalette.h"
#include "common/Palette.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::cuepalette {
namespace {

using Group = selvy::SoundLibrary::CueGroup;
using Names = std::vector<std::string>;

// The id is left as CueGroup sets it, so the tests read it back from the list, as in groups[0].id,
// instead of writing one out. The default colour 13 is also the one addGroup gives a new group.
Group group(std::string name, Names cues, int64_t color = 13)
{
    Group made;
    made.name = std::move(name);
    made.color = color;
    made.cues = std::move(cues);
    return made;
}

/// The groups as "Name: CUE, CUE" lines, so a changed list reads in a failure message.
Names shape(const Groups& groups)
{
    // The space goes before each cue, so a group without cues reads "New Group:" with nothing
    // after the colon, and a group without a name reads ": X B Y".
    Names out;
    for (const Group& g : groups) {
        std::string line = g.name + ":";
        for (const std::string& cue : g.cues) line += " " + cue;
        out.push_back(line);
    }
    return out;
}

// The label serves twice: PrintTo shows it in a failure message and LabelName builds the test's
// name from it.
struct BaseCase {
    std::string label;
    std::string name;
    std::string base;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as the type it prints.
void PrintTo(const BaseCase& c, std::ostream* out) { *out << c.label; }

class BaseNames : public ::testing::TestWithParam<BaseCase> {};

// Digits count as a variant number only when whitespace stands before them and nothing follows:
// "VERSE   10" gives "VERSE", while "TAG2" and "BRIDGE 2 " come back unchanged, the latter with
// its last space.
TEST_P(BaseNames, DropOnlyATrailingRunOfWhitespaceAndDigits)
{
    EXPECT_EQ(baseName(GetParam().name), GetParam().base);
}

// Two edge cases go together: " BRIDGE 2" loses its leading space as well as its number, and " 7",
// which is nothing but a space and a digit, leaves an empty base.
INSTANTIATE_TEST_SUITE_P(Cases, BaseNames,
                         ::testing::Values(BaseCase{"numbered", "BRIDGE 2", "BRIDGE"},
                                           BaseCase{"several digits and spaces", "VERSE   10", "VERSE"},
                                           BaseCase{"tab before digits", "TAG\t3", "TAG"},
                                           BaseCase{"digits glued to the name", "TAG2", "TAG2"},
                                           BaseCase{"space after the digits", "BRIDGE 2 ", "BRIDGE 2 "},
                                           BaseCase{"leading space kept off", " BRIDGE 2", "BRIDGE"},
                                           BaseCase{"digits only after a space", " 7", ""},
                                           BaseCase{"no digits", "CHORUS", "CHORUS"},
                                           BaseCase{"empty", "", ""}),
                         selvy::test::LabelName{});

// A grouped cue covers its whole base name in any letter case: "verse 1" in the group keeps "VERSE
// 2" out of the ungrouped list. What remains comes back sorted, not in the family's order.
TEST(CuePalette, GroupedBaseNamesCoverTheirVariantsAndOnlyThose)
{
    const Groups groups = {group("Structure", {"BRIDGE", "verse 1"})};
    const Names family = {"BRIDGE", "BRIDGE 2", "BRIDGE 1", "VERSE 2", "TAG2", "TAG", "Outro", "Outro"};
    // A family cue listed twice is kept twice; TAG2 is its own base.
    EXPECT_EQ(ungroupedCues(groups, family), (Names{"Outro", "Outro", "TAG", "TAG2"}));
    // Variants are the numbered forms only, sorted. The bare "BRIDGE" is left out, and asking with
    // "BRIDGE 2" gives the same two as asking with the base.
    EXPECT_EQ(variants("BRIDGE", family), (Names{"BRIDGE 1", "BRIDGE 2"}));
    EXPECT_EQ(variants("BRIDGE 2", family), (Names{"BRIDGE 1", "BRIDGE 2"}));
    EXPECT_EQ(variants("verse 1", family), (Names{"VERSE 2"}));
    // "TAG2" is no variant of "TAG", since no space stands before its digit, so the list is empty.
    EXPECT_TRUE(variants("TAG", family).empty());
    EXPECT_TRUE(ungroupedCues(groups, {}).empty());
}

// Only "VERSE 1" is added, yet "VERSE 2" leaves the ungrouped list too, because both share the
// base "VERSE". The variants come from the family alone, so grouping does not change them.
TEST(CuePalette, MovingAVariantIntoAGroupTakesItsSiblingsOutOfUngrouped)
{
    Groups groups = {group("Structure", {})};
    const Names family = {"VERSE 2", "VERSE 1"};
    EXPECT_EQ(ungroupedCues(groups, family), (Names{"VERSE 1", "VERSE 2"}));
    groups = addCueToGroup(groups, "VERSE 1", groups[0].id);
    EXPECT_TRUE(ungroupedCues(groups, family).empty());
    EXPECT_EQ(variants("VERSE 1", family), (Names{"VERSE 1", "VERSE 2"}));
}

// An edit receives the list and returns a changed one. It takes group ids from its argument, since
// they are not known when the cases are written down.
struct EditCase {
    std::string label;
    std::function<Groups(const Groups&)> edit;
    Names expected;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.label; }

/// Structure A, B, C; Count X, Y; the same name "B" in both groups for first-occurrence cases.
Groups palette()
{
    // The list is built once, so its groups keep the same ids in every copy handed out. Returning
    // by value keeps one case's edit from reaching the next.
    static const Groups made = {group("Structure", {"A", "B", "C"}), group("Count", {"X", "B", "Y"})};
    return made;
}

class PaletteEdits : public ::testing::TestWithParam<EditCase> {};

// Only names and cue order are compared here; ids and colours do not appear in shape().
TEST_P(PaletteEdits, ChangeTheListAsTheSheetAsks)
{
    EXPECT_EQ(shape(GetParam().edit(palette())), GetParam().expected);
}

// The last argument of moveGroup is true for up and false for down. Moving "B" to Count takes it
// out of Structure, but Count keeps its own "B" between X and Y and gets no second one at the end.
// An index past the end or an unknown id must leave the list as it was, so that no cue is lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteEdits,
    ::testing::Values(
        EditCase{"cue down", [](const Groups& g) { return moveCue(g, "A", +1); }, {"Structure: B A C", "Count: X B Y"}},
        EditCase{"cue up at the top stays", [](const Groups& g) { return moveCue(g, "A", -1); }, {"Structure: A B C", "Count: X B Y"}},
        EditCase{"cue down at the bottom stays", [](const Groups& g) { return moveCue(g, "Y", +1); },
                 {"Structure: A B C", "Count: X B Y"}},
        EditCase{"name in two groups moves in the first", [](const Groups& g) { return moveCue(g, "B", -1); },
                 {"Structure: B A C", "Count: X B Y"}},
        EditCase{"unknown cue changes nothing", [](const Groups& g) { return moveCue(g, "Z", 1); }, {"Structure: A B C", "Count: X B Y"}},
        EditCase{"to another group", [](const Groups& g) { return moveCueToGroup(g, "A", g[1].id); },
                 {"Structure: B C", "Count: X B Y A"}},
        EditCase{"to a group holding it leaves one copy there", [](const Groups& g) { return moveCueToGroup(g, "B", g[1].id); },
                 {"Structure: A C", "Count: X B Y"}},
        EditCase{"to a group that is gone keeps the cue", [](const Groups& g) { return moveCueToGroup(g, "A", selvy::Uuid::random()); },
                 {"Structure: A B C", "Count: X B Y"}},
        EditCase{"add an ungrouped cue", [](const Groups& g) { return addCueToGroup(g, "Z", g[0].id); },
                 {"Structure: A B C Z", "Count: X B Y"}},
        EditCase{"add a cue the group holds", [](const Groups& g) { return addCueToGroup(g, "X", g[1].id); },
                 {"Structure: A B C", "Count: X B Y"}},
        EditCase{"group up at the top stays", [](const Groups& g) { return moveGroup(g, 0, true); }, {"Structure: A B C", "Count: X B Y"}},
        EditCase{"group down at the bottom stays", [](const Groups& g) { return moveGroup(g, 1, false); },
                 {"Structure: A B C", "Count: X B Y"}},
        EditCase{"group down", [](const Groups& g) { return moveGroup(g, 0, false); }, {"Count: X B Y", "Structure: A B C"}},
        EditCase{"group index past the end", [](const Groups& g) { return moveGroup(g, 5, true); }, {"Structure: A B C", "Count: X B Y"}},
        EditCase{"delete a group", [](const Groups& g) { return deleteGroup(g, g[0].id); }, {"Count: X B Y"}},
        EditCase{"add a group", [](const Groups& g) { return addGroup(g); }, {"Structure: A B C", "Count: X B Y", "New Group:"}},
        EditCase{"rename to nothing", [](const Groups& g) { return rename(g, g[1].id, ""); }, {"Structure: A B C", ": X B Y"}}),
    selvy::test::LabelName{});

// What returns is the family's own spelling: the group held "BRIDGE", but the ungrouped list gets
// "BRIDGE 2", the only cue of that base in the family. "OUTRO" stays covered by the other group.
TEST(CuePalette, DeletingAGroupReturnsItsFamilyCuesToUngrouped)
{
    const Groups groups = {group("Structure", {"BRIDGE", "INTRO"}), group("Other", {"OUTRO"})};
    const Names family = {"INTRO", "BRIDGE 2", "OUTRO"};
    EXPECT_TRUE(ungroupedCues(groups, family).empty());
    EXPECT_EQ(ungroupedCues(deleteGroup(groups, groups[0].id), family), (Names{"BRIDGE 2", "INTRO"}));
}

// Stored colours may lie outside the palette. For show, -4 becomes 0 and 70 becomes 69, the ends
// of the range.
TEST(CuePalette, ColoursAreClampedForShowAndStoredAsTheNearestSwatch)
{
    EXPECT_EQ(shownColor(-4), 0);
    EXPECT_EQ(shownColor(0), 0);
    EXPECT_EQ(shownColor(69), 69);
    EXPECT_EQ(shownColor(70), 69);
    // The stored 500 is no valid swatch. setColor takes a hex value and stores an index, and a hex
    // taken from entry 41 is its own nearest swatch.
    Groups groups = {group("Structure", {}, 500)};
    groups = setColor(groups, groups[0].id, Palette::hexes()[41]);
    EXPECT_EQ(groups[0].color, 41);
    EXPECT_EQ(addGroup({}).front().color, 13);
}

// Two separate calls must give equal lists, so resetting a palette already at its defaults leaves
// an equal one. The size is asserted first because front() needs a group to exist.
TEST(CuePalette, ResetGivesTheSameDefaultIdsEveryTime)
{
    const Groups first = defaults();
    const Groups second = defaults();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(shape(first).front().rfind("Structure:", 0), 0u);
}

// The editor's callback holds a pointer to this harness, so the harness must not be copied or
// moved. The list is declared before the editor and so outlives it. Each store appends the whole
// list, which lets a test count the stores and look at each.
struct EditorHarness {
    std::vector<Groups> stored;
    Editor editor{{group("Structure", {"A", "B"})}, [this](const Groups& groups) { stored.push_back(groups); }};
};

// Each keystroke changes groups() at once, but only finishEditing() hands the list to the
// callback: three edits give one store, holding "Song".
TEST(CuePaletteEditor, ANameIsStoredWhenItsEditingEndsNotAtEachKeystroke)
{
    EditorHarness h;
    const selvy::Uuid id = h.editor.groups()[0].id;
    h.editor.editName(id, "S");
    h.editor.editName(id, "So");
    h.editor.editName(id, "Song");
    EXPECT_EQ(h.editor.groups()[0].name, "Song");
    EXPECT_TRUE(h.stored.empty());
    h.editor.finishEditing();
    ASSERT_EQ(h.stored.size(), 1u);
    EXPECT_EQ(h.stored.back()[0].name, "Song");
    // Ending again without a change stores nothing more; nor does an edge move that changes nothing.
    h.editor.finishEditing();
    h.editor.moveCue("A", -1);
    EXPECT_EQ(h.stored.size(), 1u);
    // "A" really moves this time, so a second store follows without finishEditing(); a move is no
    // open edit.
    h.editor.moveCue("A", +1);
    ASSERT_EQ(h.stored.size(), 2u);
    EXPECT_EQ(h.stored.back()[0].cues, (Names{"B", "A"}));
}

// The argument says whether the user has confirmed. Without it the call returns false and leaves
// list, selection and storage alone; with it the defaults are stored once and the selection is
// dropped.
TEST(CuePaletteEditor, ResetAsksFirstAndClearsTheSelection)
{
    EditorHarness h;
    h.editor.toggleSelection("A");
    EXPECT_FALSE(h.editor.resetToDefault(false));
    EXPECT_TRUE(h.stored.empty());
    EXPECT_EQ(h.editor.selected(), "A");
    EXPECT_TRUE(h.editor.resetToDefault(true));
    EXPECT_EQ(h.editor.groups(), defaults());
    EXPECT_FALSE(h.editor.selected().has_value());
    ASSERT_EQ(h.stored.size(), 1u);
}

// The new group lands at index 1. The selection follows the cue's name, so it survives the move
// there, but goes when the group now holding the cue is deleted.
TEST(CuePaletteEditor, MovingKeepsTheSelectionAndDeletingClearsIt)
{
    EditorHarness h;
    h.editor.addGroup();
    h.editor.toggleSelection("A");
    h.editor.moveCueToGroup("A", h.editor.groups()[1].id);
    EXPECT_EQ(h.editor.selected(), "A");
    EXPECT_EQ(h.editor.groups()[1].cues, (Names{"A"}));
    h.editor.deleteGroup(h.editor.groups()[1].id);
    EXPECT_FALSE(h.editor.selected().has_value());
    // Selecting the same cue a second time takes the selection away.
    h.editor.toggleSelection("B");
    h.editor.toggleSelection("B");
    EXPECT_FALSE(h.editor.selected().has_value());
}

}  // namespace
}  // namespace kestrova::cuepalette
