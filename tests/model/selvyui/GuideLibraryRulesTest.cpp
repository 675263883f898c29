// The plain rules behind the guide library views: the family tree of the family menus, a click
// pad's three tables, and the guide rack import sheet's choices.
#include "SelvyUI/ClickPadModel.h"
#include "SelvyUI/FamNode.h"
#include "SelvyUI/GuideRackImportChoices.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace guide_library_rules_test {

namespace fs = std::filesystem;
using selvy::GuidePack::ClickNode;
using selvy::GuideRackImport::Pad;
using selvy::ui::ClickPadModel;
using selvy::ui::FamNode;
using selvy::ui::GuideRackImportChoices;

// Id and path are separate arguments because they can differ: the family "/A//B/" has the id "A/B"
// but keeps its path as written.
FamNode leaf(std::string id, std::string name, std::string path) { return FamNode{std::move(id), std::move(name), std::move(path), {}}; }
// The path stays unset for a folder that is only a step on the way. It is given when the folder is
// also a listed family, as "A" is in the list "A", "A/B".
FamNode group(std::string id, std::string name, std::vector<FamNode> children, std::optional<std::string> path = std::nullopt)
{
    return FamNode{std::move(id), std::move(name), std::move(path), std::move(children)};
}

// Each path is cut at its slashes, empty pieces are dropped, and the joined pieces form the ids.
// So "/A//B/" gives the group "A" holding "A/B", while the leaf's path remains "/A//B/". "A/B" and
// "A//B" reach the same id, and the one listed first keeps its path.
TEST(FamNode, TreesKeepTheListOrderAndTheFamilyPathsAsWritten)
{
    const struct {
        const char* label;
        std::vector<std::string> families;
        std::vector<FamNode> tree;
    } cases[] = {
        {"vendors and collections",
         {"Stock/English", "Stock/Spanish", "Vendor/Pack/Male"},
         {group("Stock", "Stock", {leaf("Stock/English", "English", "Stock/English"), leaf("Stock/Spanish", "Spanish", "Stock/Spanish")}),
          group("Vendor", "Vendor", {group("Vendor/Pack", "Pack", {leaf("Vendor/Pack/Male", "Male", "Vendor/Pack/Male")})})}},
        {"a family without a slash", {"English"}, {leaf("English", "English", "English")}},
        {"a family beside one inside it", {"A", "A/B"}, {group("A", "A", {leaf("A/B", "B", "A/B")}, "A")}},
        {"empty pieces dropped", {"/A//B/"}, {group("A", "A", {leaf("A/B", "B", "/A//B/")})}},
        {"the first of a path listed twice", {"A/B", "A//B"}, {group("A", "A", {leaf("A/B", "B", "A/B")})}},
        {"no order of its own", {"Zeta", "Alpha"}, {leaf("Zeta", "Zeta", "Zeta"), leaf("Alpha", "Alpha", "Alpha")}},
        {"empty and slash-only paths left out", {"", "///", "X"}, {leaf("X", "X", "X")}},
    };
    // Whole trees are compared, so a wrong order, id, name or nesting fails the case, and so does
    // a path set on a plain folder.
    for (const auto& c : cases) EXPECT_EQ(FamNode::tree(c.families), c.tree) << c.label;
}

TEST(FamNode, DisplayNamesShowTheFoldersAndADashForNone)
{
    // The name is for display only: the arrow replaces the slash that paths are stored with, so
    // this text can't serve as a family path.
    EXPECT_EQ(selvy::ui::familyDisplayName(""), "—");
    EXPECT_EQ(selvy::ui::familyDisplayName("Stock/English"), "Stock ▸ English");
    EXPECT_EQ(selvy::ui::familyDisplayName("My Voice"), "My Voice");
}

/// A click pad row over tables of its own.
struct PadRow {
    // The model writes into these maps rather than into copies, which is how the tests can read
    // the outcome here. A PadRow must therefore outlive the models made from it.
    std::map<std::string, std::string> families;
    std::map<std::string, int64_t> pitches;
    std::map<std::string, bool> mutes;

    // Without mutes the model gets a null table, which is how a pad that has no mute control is
    // described.
    ClickPadModel row(const std::string& pad, ClickNode tree = {}, bool withMutes = true)
    {
        return ClickPadModel(pad, std::move(tree), families, pitches, withMutes ? &mutes : nullptr);
    }
};

// The pad is named "Quarter" but all three entries land under "QUARTER". A reader of these tables
// has to use the capital form to find them.
TEST(ClickPadModel, EveryTableIsKeyedByThePadNameInCapitals)
{
    PadRow tables;
    ClickPadModel quarter = tables.row("Quarter", ClickNode{"", {"Woodblock"}, {}});
    quarter.pickFamily("Woodblock");
    quarter.setPitch(3);
    quarter.toggleMute();
    EXPECT_EQ(tables.families, (std::map<std::string, std::string>{{"QUARTER", "Woodblock"}}));
    EXPECT_EQ(tables.pitches, (std::map<std::string, int64_t>{{"QUARTER", 3}}));
    EXPECT_EQ(tables.mutes, (std::map<std::string, bool>{{"QUARTER", true}}));

    // Unmuting writes false instead of erasing the entry, unlike a pitch of 0, whose entry is
    // removed.
    quarter.toggleMute();
    EXPECT_EQ(tables.mutes, (std::map<std::string, bool>{{"QUARTER", false}})) << "an unmuted pad keeps a false entry";
    EXPECT_FALSE(quarter.isMuted());

    // Toggling with a null mute table must do nothing. The row's own map is checked as well, to
    // show that no entry for this pad appeared there.
    ClickPadModel noMutes = tables.row("Eighth", {}, false);
    noMutes.toggleMute();
    EXPECT_FALSE(noMutes.hasMuteControl());
    EXPECT_FALSE(noMutes.isMuted());
    EXPECT_FALSE(tables.mutes.contains("EIGHTH"));
}

// A stored name counts as the default when it matches Classic in any letter case, and also when
// nothing is stored. The menu then reads "Classic", whatever spelling the tree or the table uses.
TEST(ClickPadModel, ClassicIsTheDefaultInAnyCase)
{
    // Classic appears twice, as "classic" at the top and as "Classic" inside "More". That shows
    // which spelling gets stored, and that neither one is checked while the default is in use.
    const ClickNode lowerClassic{"", {"classic", "Woodblock"}, {ClickNode{"More", {"Classic"}, {}}}};
    const ClickNode noClassic{"", {"Woodblock"}, {}};
    const struct {
        const char* label;
        std::optional<std::string> stored;
        bool usesDefault;
        // A name other than the default is shown as stored, even when the tree no longer lists it:
        // "Gone" stays "Gone" with no item checked, and does not turn into the default.
        std::string menuLabel;
        int checkedItems;  // tree families with the check mark
    } cases[] = {
        {"nothing stored", std::nullopt, true, "Classic", 0},
        {"an empty name", "", true, "Classic", 0},
        {"CLASSIC in capitals", "CLASSIC", true, "Classic", 0},
        {"another family", "Woodblock", false, "Woodblock", 1},
        {"a family the tree lost", "Gone", false, "Gone", 0},
    };
    for (const auto& c : cases) {
        PadRow tables;
        // The case without a stored name leaves the key out of the table altogether, so a missing
        // entry and a blank one are tested apart.
        if (c.stored) tables.families["ACCENT"] = *c.stored;
        const ClickPadModel accent = tables.row("Accent", lowerClassic);
        EXPECT_EQ(accent.usesDefault(), c.usesDefault) << c.label;
        EXPECT_EQ(accent.menuLabel(), c.menuLabel) << c.label;
        int checked = 0;
        // Each checked family adds 1 to the count. With "Woodblock" stored, the list "classic",
        // "Woodblock", "Classic" gives 0 + 1 + 0.
        for (const std::string& family : ClickPadModel::allFamilies(lowerClassic.families, lowerClassic.children)) checked += accent.isChecked(family);
        EXPECT_EQ(checked, c.checkedItems) << c.label << ": the default checks no tree family, not even one named Classic";
    }

    PadRow tables;
    ClickPadModel accent = tables.row("Accent", lowerClassic);
    // The families of a node come before those of its children, and this order decides which
    // Classic is found first.
    EXPECT_EQ(ClickPadModel::allFamilies(lowerClassic.families, lowerClassic.children), (std::vector<std::string>{"classic", "Woodblock", "Classic"}));
    accent.pickDefault();
    EXPECT_EQ(tables.families.at("ACCENT"), "classic") << "the tree's own spelling, the first in tree order";
    // The same tables are used on purpose: "ACCENT" still holds "classic" from the pick above, so
    // the default has a real entry to remove.
    ClickPadModel bare = tables.row("Accent", noClassic);
    bare.pickDefault();
    EXPECT_FALSE(tables.families.contains("ACCENT")) << "a tree without Classic: the entry goes";
    bare.pickFamily("Woodblock");
    EXPECT_TRUE(bare.isChecked("WOODBLOCK")) << "the check mark ignores letter case";
}

// Values are clamped to -24 to 24 semitones before they are stored, so 30 becomes 24. A value of 0
// erases the entry, and a missing entry reads back as 0.
TEST(ClickPadModel, PitchStaysWithinTwoOctavesAndZeroIsNeverStored)
{
    const struct {
        int set;
        std::optional<int64_t> stored;
        const char* label;
    } cases[] = {
        {3, 3, "+3 st"}, {-5, -5, "-5 st"}, {0, std::nullopt, "0 st"}, {30, 24, "+24 st"}, {-30, -24, "-24 st"},
    };
    for (const auto& c : cases) {
        PadRow tables;
        // Starting from 7 makes the case of 0 meaningful: the old entry must be erased, not merely
        // left unwritten.
        tables.pitches["QUARTER"] = 7;
        ClickPadModel quarter = tables.row("Quarter");
        quarter.setPitch(c.set);
        const auto found = tables.pitches.find("QUARTER");
        // A missing key is turned into an empty optional, so "not stored" and "stored as 0" can't
        // be confused in the comparison.
        EXPECT_EQ(found == tables.pitches.end() ? std::nullopt : std::optional(found->second), c.stored) << c.set;
        EXPECT_EQ(ClickPadModel::pitchLabel(quarter.currentPitch()), c.label) << c.set;
    }
}

// A pad counts as found when its source is set. No file is made at that path, so these tests
// depend on the field alone.
Pad pad(std::string name, std::string cue, bool found)
{
    Pad made;
    made.padName = std::move(name);
    made.cueName = std::move(cue);
    if (found) made.source = "/samples/" + made.padName + ".wav";
    return made;
}

// The path is the collection, a slash and the trimmed name, with the collection part dropped when
// there is none. " / Verse Pack / " in "Stock" gives "Stock/Verse Pack". A blank name falls back
// to the rack's file name without its extension, and without a rack to "Imported".
TEST(GuideRackImportChoices, FamilyPathJoinsTheCollectionAndTheFamilyName)
{
    const struct {
        const char* label;
        std::optional<fs::path> rack;
        std::string collection;
        // Used only when the collection is "/new", the value for making one. " Mine/ " is trimmed
        // to "Mine", and a blank text means no collection, so "Leaf" stands alone.
        std::string newCollection;
        std::string leafName;
        std::string path;
    } cases[] = {
        {"blanks and slashes trimmed", "/r/Verse Pack.adg", "Stock", "", " / Verse Pack / ", "Stock/Verse Pack"},
        {"an inner slash nests", "/r/Verse Pack.adg", "", "", "A/B", "A/B"},
        {"an empty name is the rack's", "/r/Verse Pack.adg", "Stock", "", "", "Stock/Verse Pack"},
        {"no rack, no name", std::nullopt, "", "", "  ", "Imported"},
        {"a new collection", "/r/Verse Pack.adg", "/new", " Mine/ ", "Leaf", "Mine/Leaf"},
        {"a new collection left blank", "/r/Verse Pack.adg", "/new", "  ", "Leaf", "Leaf"},
    };
    for (const auto& c : cases) {
        GuideRackImportChoices choices;
        choices.rack = c.rack;
        choices.collection = c.collection;
        choices.newCollection = c.newCollection;
        choices.leafName = c.leafName;
        EXPECT_EQ(choices.familyPath(), c.path) << c.label;
    }
}

// The button counts the pads that would be imported, found and not left out, while the summary
// counts the found pads whatever was left out. The two numbers therefore drift apart as soon as a
// cue is dropped.
TEST(GuideRackImportChoices, CountsTitlesAndSummariesFollowTheFoundAndLeftOutPads)
{
    GuideRackImportChoices choices;
    EXPECT_EQ(choices.importButtonTitle(), "Import");
    EXPECT_EQ(choices.summaryText(), "");

    choices.report = selvy::GuideRackImport::Report{"Verse Pack", {pad("Verse", "VERSE", true)}, {}, {}, std::nullopt};
    EXPECT_EQ(choices.importButtonTitle(), "Import 1 Cue");
    EXPECT_EQ(choices.summaryText(), "1 pads, 1 sample found") << "pads stays plural";

    // Three of the four pads have a sample. "CHORUS" and "Chorus" are the same cue in different
    // case, yet the button counts both pads and says 3.
    choices.report->pads = {pad("Verse", "VERSE", true), pad("Chorus", "CHORUS", true), pad("chorus b", "Chorus", true),
                            pad("Tag", "TAG", false)};
    EXPECT_EQ(choices.importButtonTitle(), "Import 3 Cues");
    EXPECT_EQ(choices.summaryText(), "4 pads, 3 samples found");

    // Leaving out works by cue, not by pad: this one call takes both Chorus pads away, so 3
    // importable pads become 1.
    choices.toggleLeftOut(choices.report->pads[1]);
    EXPECT_TRUE(choices.isLeftOut(choices.report->pads[2])) << "every pad of the cue, in any letter case";
    EXPECT_EQ(choices.importableCount(), 1);
    EXPECT_EQ(choices.importButtonTitle(), "Import 1 Cue");
    EXPECT_EQ(choices.summaryText(), "4 pads, 3 samples found") << "left-out pads still count as found";
    // Toggling through the other pad of the cue brings both back, since the letter case of the cue
    // name makes no difference.
    choices.toggleLeftOut(choices.report->pads[2]);
    EXPECT_EQ(choices.importableCount(), 3);

    // The name typed for one pad leaves the others showing the cue name from the report.
    choices.setCueNameText(choices.report->pads[0], "verse 2");
    EXPECT_EQ(choices.cueNameText(choices.report->pads[0]), "verse 2") << "kept as typed";
    EXPECT_EQ(choices.cueNameText(choices.report->pads[1]), "CHORUS");

    choices.collection = "Stock";
    // Search roots and the rename above give the next call something to clear; both belong to the
    // rack being replaced.
    choices.searchRoots = {"/a", "/a"};
    choices.chooseRack("/home/me/Racks/Other Pack.adg");
    EXPECT_TRUE(choices.renamed.empty() && choices.dropped.empty() && choices.searchRoots.empty());
    // No family name was typed, so it follows the new rack's file name.
    EXPECT_EQ(choices.familyPath(), "Stock/Other Pack") << "the collection stays";
    EXPECT_EQ(choices.rackFolderText("/home/me"), "~/Racks");
    // The home folder is matched by whole folder names. "/home/m" is the start of the text
    // "/home/me/Racks" but not a folder above it, so nothing is shortened.
    EXPECT_EQ(choices.rackFolderText("/home/m"), "/home/me/Racks");
}

TEST(GuideRackImportChoices, AnImportThatWroteFewerCuesNamesThem)
{
    selvy::GuideRackImport::Report imported{"Stock/Verse Pack",
                                            {pad("Verse", "VERSE", true), pad("Tag", "TAG", true), pad("Gone", "OUTRO", false)},
                                            {"VERSE"},
                                            {},
                                            std::nullopt};
    // Only pads with a sample are compared with the written list. VERSE was written and OUTRO had
    // no sample, which leaves TAG.
    EXPECT_EQ(GuideRackImportChoices::unwrittenMessage(imported), "These cues could not be written: TAG.");
    imported.written.push_back("TAG");
    EXPECT_EQ(GuideRackImportChoices::unwrittenMessage(imported), std::nullopt) << "a pad without a sample was never writable";
}

}  // namespace guide_library_rules_test
}  // namespace kestrova
