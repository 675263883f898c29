// The arrangement sheet without its widgets: loading a song's card, picking, saving, updating and
// deleting named arrangements, and every control's edit of the draft, over song cards in a
// temporary folder.
#include "arrangement/ArrangementSheetModel.h"

#include "foundation/HandedOver.h"
#include "foundation/UserDefaults.h"
#include "library/SongCardLocation.h"
#include "packs/HostEnvironment.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "model/ModelTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using selvy::liveset::ArrangedSection;
using selvy::songcard::NamedArrangement;
using Kind = ArrangementEditSheets::MenuEntry::Kind;
using testing::ScratchFolder;
using testing::writeFileBytes;

// Loading, saving and deleting finish on another thread, so a test has to call this before it
// reads their outcome. A timeout is not reported here; it shows as a failed expectation in the
// test.
void waitFor(const ArrangementSheetModel& model) { testing::waitUntil([&] { return !model.busy() && model.loaded(); }); }

struct ArrangementSheet : ::testing::Test {
    ScratchFolder dir{"arrangement-sheet"};
    selvy::InMemoryDefaults defaults;
    // Built from dir and holding a pointer to defaults, so both must be declared before it.
    selvy::Environment environment = selvy::environmentFor(dir.path() / "User Library", &defaults);
    fs::path set;

    void SetUp() override
    {
        fs::create_directories(dir.path() / "User Library");
        const fs::path project = dir.path() / "Song - AB" / "Song - AB Project";
        writeFileBytes(project / "Ableton Project Info/Project.cfg", "x");
        set = project / "Song - AB.als";
        // The set is a single byte, so what the sheet shows about the song in these tests comes
        // from the card.
        writeFileBytes(set, "x");
    }

    /// A card with Intro 4 bars, Verse 8, Chorus 1, Outro 2, and these saved arrangements.
    void writeCard(int64_t version = 18, bool withMap = true, std::vector<NamedArrangement> saved = {},
                   std::vector<std::string> guidePads = {})
    {
        selvy::songcard::SongCard card;
        card.version = version;
        // A row gives the name, start and end beat, first bar and number of bars: Verse runs from
        // beat 16 to 48, which is 32 beats or 8 bars of four, starting at bar 5. Without the map
        // the card counts as too old, whatever its version.
        if (withMap)
            card.songMap = {{"Intro", 0, 16, 1, 4, 1}, {"Verse", 16, 48, 5, 8, 2}, {"Chorus", 48, 52, 13, 1, 3}, {"Outro", 52, 60, 14, 2, 4}};
        card.arrangements = std::move(saved);
        card.guidePads = std::move(guidePads);
        // A failed ASSERT only leaves this helper, so the calling test would carry on without a
        // card.
        ASSERT_TRUE(selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(card), set, environment));
    }

    // Returns a sheet that has finished loading. Each call reads the card again, so calling it
    // after a save is like closing the sheet and opening it anew.
    std::unique_ptr<ArrangementSheetModel> open(bool ableSetAddOn = true)
    {
        auto model = std::make_unique<ArrangementSheetModel>(set, songCardStore(environment), ableSetAddOn,
                                                             *QThreadPool::globalInstance());
        model->start();
        waitFor(*model);
        return model;
    }

    // Reads from disk and not from a model, so it shows what was really written.
    std::vector<NamedArrangement> cardArrangements() const { return selvy::songcard::savedArrangements(set, environment); }
};

NamedArrangement arrangement(std::string name, std::vector<ArrangedSection> sections, bool viaAbleSet)
{
    NamedArrangement a;
    a.name = std::move(name);
    a.sections = std::move(sections);
    a.viaAbleSet = viaAbleSet;
    return a;
}

// Plays a section of the map as it stands, with only the loop count left open; on writeCard()'s
// map index 2 is the Chorus.
ArrangedSection played(int64_t mapIndex, int64_t loopCount = 0) { return ArrangedSection::make(mapIndex, 0, 0, false, "", loopCount); }

TEST_F(ArrangementSheet, LoadsTheSongAsBuiltUnchangedWithResetOff)
{
    writeCard();
    const auto model = open();
    ASSERT_TRUE(model->editing());
    EXPECT_EQ(model->draftModel().draft()->sections().size(), 4u);
    EXPECT_EQ(model->draftModel().barTexts().unchanged, "\u00B7 unchanged");
    // The sum of the map's sections: 4 + 8 + 1 + 2.
    EXPECT_EQ(model->draftModel().barTexts().played, "15 bars");
    EXPECT_EQ(model->draftModel().barTexts().difference, "");
    EXPECT_TRUE(model->draftModel().draft()->isIdentity()) << "Reset to Default Song Map is disabled";
    EXPECT_FALSE(model->canSave());
    EXPECT_TRUE(model->showsNameHint());
    EXPECT_EQ(model->menuTitle(), "Arrangements");
}

TEST_F(ArrangementSheet, TheThreeLoadSentences)
{
    struct Case {
        const char* name;
        bool card;
        int64_t version;
        bool withMap;
        std::string error;
    };
    const Case cases[] = {
        {"no card", false, 0, false, "This song has no card yet. Run Make all consistent to write one."},
        {"card v11", true, 11, true, "This song's card is older than the section map (v11). Run Make all consistent to refresh it."},
        {"empty map", true, 18, false, "This song's card is older than the section map (v18). Run Make all consistent to refresh it."},
    };
    for (const Case& c : cases) {
        // Each case starts without a card, so nothing is left over from the one before; removing a
        // file that is not there is no error.
        fs::remove(selvy::library::songCardURL(set, environment));
        if (c.card) writeCard(c.version, c.withMap);
        const auto model = open();
        EXPECT_TRUE(model->loaded()) << c.name;
        EXPECT_FALSE(model->draftModel().draft()) << c.name;
        EXPECT_EQ(model->errorText(), c.error) << c.name;
        // A name alone does not make the sheet savable; it needs a draft as well.
        model->name = "Short";
        EXPECT_FALSE(model->canSave()) << c.name;
        // Without a draft the tempo falls back to 120.
        EXPECT_EQ(model->draftModel().tempo().bpm(0), 120) << c.name;
    }
}

TEST_F(ArrangementSheet, SavesUpdatesAndDeletesOnTheCard)
{
    writeCard();
    auto model = open();
    // Takes out the Verse, which leaves three of the four sections.
    model->draftModel().onRemove(1);
    model->name = "  Short ";
    EXPECT_EQ(model->saveTitle(), "Save arrangement");
    int closed = 0;
    // The signal stands for closing the sheet, so it must come once, after the card is written.
    QObject::connect(model.get(), &ArrangementSheetModel::savedAndDone, [&] { ++closed; });
    model->save();
    waitFor(*model);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(cardArrangements().size(), 1u);
    // The spaces typed around the name are gone on the card.
    EXPECT_EQ(cardArrangements()[0].name, "Short");
    EXPECT_EQ(model->menuTitle(), "1 saved");

    // A new sheet reads the saved entry from the card. Picking it puts its name in the field,
    // which turns the button from saving into updating.
    model = open();
    model->pickSaved(model->saved()[0]);
    EXPECT_EQ(model->draftModel().draft()->sections().size(), 3u);
    EXPECT_EQ(model->saveTitle(), "Update Short");
    // onAdd() remembers the position and pickMapSection() inserts there, so the Outro goes in
    // front and three sections become four.
    model->sheets().onAdd(0);
    model->sheets().pickMapSection(3);
    model->save();
    waitFor(*model);
    ASSERT_EQ(cardArrangements().size(), 1u) << "Update replaces the entry";
    EXPECT_EQ(cardArrangements()[0].sections.size(), 4u);

    model = open();
    model->pickSaved(model->saved()[0]);
    model->remove("Short");
    waitFor(*model);
    EXPECT_TRUE(cardArrangements().empty());
    EXPECT_EQ(model->status(), "Deleted Short");
    EXPECT_EQ(model->name, "") << "the deleted name leaves the field";
    EXPECT_TRUE(model->draftModel().draft()->isIdentity()) << "and the draft is the song as built again";

    // The name is no longer on the card, and deleting it again is reported as a failure, not
    // passed over.
    model->remove("Short");
    waitFor(*model);
    EXPECT_EQ(model->status(), "Could not update the song card.");
}

TEST_F(ArrangementSheet, DeletingAnotherNameLeavesTheDraftAlone)
{
    // "Long" plays the Intro twice, so its two sections cannot be mistaken for the single one of
    // "Short".
    writeCard(18, true, {arrangement("Short", {played(2)}, false), arrangement("Long", {played(0), played(0)}, false)});
    const auto model = open();
    model->pickSaved(model->saved()[1]);
    model->remove("Short");
    waitFor(*model);
    EXPECT_EQ(model->name, "Long");
    EXPECT_EQ(model->draftModel().draft()->sections().size(), 2u);
    EXPECT_EQ(model->status(), "Deleted Short");
}

TEST_F(ArrangementSheet, ASaveAndADeleteStartedTogetherBothLand)
{
    writeCard(18, true, {arrangement("Old", {played(2)}, false)});
    // Both sheets load before either writes, so each holds the same old list. If one wrote its own
    // copy back, the other's change would be lost: in round 0 a lost save leaves no entry and a
    // lost delete leaves both "Old" and "New 0". Several rounds give the two jobs a chance to run
    // in different orders.
    for (int round = 0; round < 5; ++round) {
        const auto saving = open();
        const auto deleting = open();
        saving->name = "New " + std::to_string(round);
        saving->save();
        // Removes the one entry the previous round left, so the card should hold a single name
        // after every round.
        deleting->remove(round == 0 ? "Old" : "New " + std::to_string(round - 1));
        waitFor(*saving);
        waitFor(*deleting);
        const auto stored = cardArrangements();
        ASSERT_EQ(stored.size(), 1u) << "round " << round;
        EXPECT_EQ(stored[0].name, "New " + std::to_string(round));
    }
}

TEST_F(ArrangementSheet, AFailedWriteKeepsTheSheetOpen)
{
    // A store whose writes fail: the status tells, the draft and the name stay.
    struct FailingStore final : ArrangementCardStore {
        ArrangementLoad inner;
        ArrangementLoad load(const fs::path&) override { return inner; }
        // An empty optional means the write failed; a successful one carries the list of
        // arrangements.
        std::optional<std::vector<NamedArrangement>> save(const fs::path&, const NamedArrangement&) override { return std::nullopt; }
        std::optional<std::vector<NamedArrangement>> remove(const fs::path&, const std::string&) override { return std::nullopt; }
    };
    writeCard();
    auto store = std::make_shared<FailingStore>();
    // Loaded once through the real store, so the sheet opens with a proper draft and only its
    // writes fail.
    store->inner = songCardStore(environment)->load(set);
    ArrangementSheetModel model(set, store, true, *QThreadPool::globalInstance());
    model.start();
    waitFor(model);
    model.name = "Short";
    int closed = 0;
    QObject::connect(&model, &ArrangementSheetModel::savedAndDone, [&] { ++closed; });
    model.save();
    waitFor(model);
    // The closing signal must not come after a failed write, or what the user entered would go
    // with the sheet.
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(model.status(), "Could not write the song card.");
    EXPECT_EQ(model.name, "Short");
}

TEST_F(ArrangementSheet, AResultAfterTheSheetClosedTouchesNothing)
{
    writeCard();
    // The load is still running when the sheet goes; its result must be dropped.
    struct SlowStore final : ArrangementCardStore {
        std::shared_ptr<ArrangementCardStore> real;
        ArrangementLoad load(const fs::path& s) override
        {
            // Long enough that the model below has normally been destroyed before the load
            // returns.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return real->load(s);
        }
        std::optional<std::vector<NamedArrangement>> save(const fs::path& s, const NamedArrangement& a) override { return real->save(s, a); }
        std::optional<std::vector<NamedArrangement>> remove(const fs::path& s, const std::string& n) override { return real->remove(s, n); }
    };
    auto store = std::make_shared<SlowStore>();
    store->real = songCardStore(environment);
    {
        ArrangementSheetModel model(set, store, true, *QThreadPool::globalInstance());
        // The block ends right after the start, which destroys the model while its load is still
        // on the pool.
        model.start();
    }
    // The load ends and its result arrives, for the model that went.
    selvy::waitForDoneHandedOver(*QThreadPool::globalInstance());
    // Runs whatever the load queued for this thread; a result still tied to the destroyed model
    // would touch it here.
    QCoreApplication::processEvents();
    // There is no value to check: the test passes by getting here without a crash.
    SUCCEED();
}

TEST_F(ArrangementSheet, PickingAndTheAbleSetSwitch)
{
    // Both arrangements are stored with loop counts, but only "Live" is marked for AbleSet.
    // Picking "Built" therefore clears its 3 and 2, while "Live" keeps its 3.
    writeCard(18, true, {arrangement("Built", {played(0, 3), played(1, 2)}, false), arrangement("Live", {played(0, 3), played(2)}, true)});
    const auto model = open();
    model->pickSaved(model->saved()[0]);
    for (const auto& section : model->draftModel().draft()->sections()) EXPECT_EQ(section.loopCount, 0) << "stored without AbleSet: no loops";

    model->pickSaved(model->saved()[1]);
    EXPECT_EQ(model->draftModel().draft()->sections()[0].loopCount, 3);
    EXPECT_TRUE(model->draftModel().loopsEnabled());
    EXPECT_EQ(model->draftModel().summary().tints.size(), 1u);
    model->pickSongAsBuilt();
    EXPECT_TRUE(model->draftModel().draft()->viaAbleSet()) << "Song as built keeps the switch";
    EXPECT_EQ(model->name, "");

    model->pickSaved(model->saved()[1]);
    // Switching off clears the counts in the draft itself and does not just hide them, so there is
    // nothing to bring back.
    model->draftModel().setViaAbleSet(false);
    EXPECT_EQ(model->draftModel().draft()->sections()[0].loopCount, 0);
    model->draftModel().setViaAbleSet(true);
    EXPECT_EQ(model->draftModel().draft()->sections()[0].loopCount, 0) << "switching on again restores nothing";
}

TEST_F(ArrangementSheet, TimelineCallbacksAndTheLoopMenu)
{
    writeCard(18, true, {arrangement("Live", {played(0), played(1, 5), played(2, 1)}, true)});
    const auto model = open();
    model->pickSaved(model->saved()[0]);

    // onLoop() is a toggle: the section at 0 goes to 1 and the one at 5 goes to 0. onSetLoop()
    // puts in exactly the number it is given.
    model->draftModel().onLoop(0);
    EXPECT_EQ(model->draftModel().draft()->sections()[0].loopCount, 1);
    model->draftModel().onLoop(1);
    EXPECT_EQ(model->draftModel().draft()->sections()[1].loopCount, 0) << "a loop of 5 is switched off";
    model->draftModel().onSetLoop(0, 3);
    EXPECT_EQ(model->draftModel().draft()->sections()[0].loopCount, 3);

    // "+LOOP:N…" opens with "2" for counts below 3, else with the count.
    struct Case {
        int64_t count;
        const char* text;
    };
    for (const Case c : {Case{0, "2"}, Case{1, "2"}, Case{2, "2"}, Case{5, "5"}}) {
        model->draftModel().onSetLoop(2, c.count);
        const auto menu = model->sheets().sectionMenu(2);
        // Looked up by kind because the entry's position depends on what else the menu shows.
        const auto custom = std::find_if(menu.begin(), menu.end(), [](const auto& e) { return e.kind == Kind::loopCustom; });
        ASSERT_NE(custom, menu.end());
        model->sheets().runMenuEntry(2, *custom);
        EXPECT_EQ(model->sheets().loopCountText, c.text) << c.count;
        EXPECT_EQ(model->sheets().loopCountFor, 2);
        // Closed so that the next count has to fill the text anew.
        model->sheets().closeLoopCount();
    }
    model->sheets().onLoopCustom(2);
    model->sheets().applyLoopCount(3);
    EXPECT_EQ(model->draftModel().draft()->sections()[2].loopCount, 3);
    // Applying the count also closes the sheet, which is why no section is remembered any more.
    EXPECT_FALSE(model->sheets().loopCountFor);

    model->draftModel().setViaAbleSet(false);
    for (const auto& entry : model->sheets().sectionMenu(0))
        EXPECT_NE(entry.submenu, "Loop in AbleSet") << "the loop menu shows only with AbleSet on";
}

TEST_F(ArrangementSheet, SectionMenusTrimAndRename)
{
    writeCard(18, true, {}, {"INTRO", "VERSE", "BRIDGE"});
    // Opened without the AbleSet add-on: the menu then has no loop entries, and the fixed
    // positions used below hold.
    const auto model = open(false);
    const auto entries = [&](int64_t i) {
        std::vector<Kind> kinds;
        for (const auto& e : model->sheets().sectionMenu(i)) kinds.push_back(e.kind);
        return kinds;
    };
    // Positions 2 to 4 are one rename entry for each guide pad on the card, in the card's order.
    EXPECT_EQ(entries(0), (std::vector<Kind>{Kind::trim, Kind::countIn, Kind::rename, Kind::rename, Kind::rename, Kind::remove}));
    EXPECT_FALSE(model->sheets().sectionMenu(2)[0].enabled) << "a one-bar section cannot be trimmed";

    // Position 4 is the third pad, after trim, count-in, INTRO and VERSE.
    model->sheets().runMenuEntry(1, model->sheets().sectionMenu(1)[4]);  // rename to BRIDGE
    EXPECT_EQ(model->draftModel().draft()->sections()[1].renameTo, "BRIDGE");
    // A renamed section gains a "Back to" entry at position 2, which moves the pads to 3 to 5; the
    // pad in use carries the check mark.
    const auto renamed = model->sheets().sectionMenu(1);
    EXPECT_EQ(renamed[2].kind, Kind::renameBack);
    EXPECT_EQ(renamed[2].title, "Back to Verse");
    EXPECT_EQ(renamed[5].title, "\u2713 BRIDGE");
    model->sheets().runMenuEntry(1, renamed[2]);
    EXPECT_EQ(model->draftModel().draft()->sections()[1].renameTo, "");

    // Trim: the steppers' values apply; the draft keeps one bar at least.
    model->sheets().runMenuEntry(1, model->sheets().sectionMenu(1)[0]);
    EXPECT_EQ(model->sheets().trimming, 1);
    model->sheets().trimHead = 2;
    // The Verse has 8 bars and 2 + 9 asks for 11, so the two trims together are cut to 7, which
    // leaves one bar.
    model->sheets().trimTail = 9;
    model->sheets().applyTrim();
    EXPECT_FALSE(model->sheets().trimming);
    const auto& verse = model->draftModel().draft()->sections()[1];
    EXPECT_EQ(verse.trimStartBars + verse.trimEndBars, 7);

    // A click loop put in at position 0 has a short menu of its own, without trim or rename.
    model->sheets().onAdd(0);
    model->sheets().addClickLoop();
    EXPECT_FALSE(model->sheets().addingAt);
    EXPECT_TRUE(model->draftModel().draft()->isClickLoop(0));
    EXPECT_EQ(entries(0), (std::vector<Kind>{Kind::clickLoop, Kind::remove}));
}

TEST_F(ArrangementSheet, TheFooterShowsThePlannersWarningsAsSentences)
{
    writeCard(18, true, {}, {"INTRO", "VERSE"});
    const auto model = open(false);
    // The song as built gives no warning, although the pads name neither Chorus nor Outro.
    EXPECT_TRUE(model->draftModel().warnings().empty());
    // The planner words its warnings to follow a song's name ("Song: the guide cannot say …");
    // the footer shows each on its own, so as a sentence.
    // A stored arrangement renames a section to a name the guide's rack has no phrase for.
    model->draftModel().edit([](ArrangementDraftModel::Draft& draft) {
        // Plays the Intro, then the Verse under the name "Big Chorus", which is not among the pads
        // INTRO and VERSE.
        draft.setArrangement(arrangement("Odd", {played(0), ArrangedSection::make(1, 0, 0, false, "Big Chorus", 0)}, false));
    });
    ASSERT_EQ(model->draftModel().warnings().size(), 1u);
    EXPECT_EQ(model->draftModel().warnings().front(),
              "The guide cannot say \"Big Chorus\" \u2014 its rack has no phrase for it, so that section is announced by name on the "
              "timeline but not spoken");
}

TEST_F(ArrangementSheet, ClickLoopAndSeamSheetsOpenWithTheSectionsValues)
{
    writeCard();
    const auto model = open();
    // The click loop goes in at position 1, between Intro and Verse, and the first entry of its
    // menu opens its own sheet.
    model->sheets().onAdd(1);
    model->sheets().addClickLoop();
    model->sheets().runMenuEntry(1, model->sheets().sectionMenu(1)[0]);
    EXPECT_EQ(model->sheets().tempoFor, 1);
    // A new click loop has no tempo or meter of its own yet, so both fields open empty.
    EXPECT_EQ(model->sheets().tempoText, "");
    EXPECT_EQ(model->sheets().loopMeter, "");
    model->sheets().loopName = " Warm up ";
    // A comma is accepted as the decimal mark, so "120,5" is stored as 120.5; opened again, the
    // field shows it with a point. The name loses the spaces around it.
    model->sheets().applyClickLoop(*selvy::ui::ArrangementInput::tempo("120,5"), selvy::TimeSignature::parse("7/8"), true, 2);
    const auto& loop = model->draftModel().draft()->sections()[1];
    EXPECT_EQ(loop.clickLoopBPM, 120.5);
    EXPECT_EQ(loop.clickLoopName, "Warm up");
    EXPECT_EQ(loop.clickLoopCountInBars, 2);
    model->sheets().runMenuEntry(1, model->sheets().sectionMenu(1)[0]);
    EXPECT_EQ(model->sheets().tempoText, "120.5");
    EXPECT_EQ(model->sheets().loopMeter, "7/8");
    model->sheets().closeClickLoop();

    const auto splices = model->draftModel().splices();
    // Makes sure there is a seam at position 1 before its sheet is opened.
    ASSERT_TRUE(splices.count(1));
    model->sheets().onSeam(1);
    EXPECT_EQ(model->sheets().seamBefore, "0.125");
    EXPECT_EQ(model->sheets().seamAfter, "1");
    EXPECT_TRUE(model->sheets().seamIsClickLoop());
    model->sheets().applySeam(true, 2.0, 1.5);
    // Opened again to show that the draft kept the values; 2.0 is shown as "2", without decimals.
    model->sheets().onSeam(1);
    EXPECT_EQ(model->sheets().seamBefore, "2");
    EXPECT_EQ(model->sheets().seamAfter, "1.5");
}

TEST_F(ArrangementSheet, TheFooterPlansOncePerDraftChange)
{
    writeCard();
    const auto model = open();
    // Taken after loading, which may already have planned, so only the difference matters below.
    const int64_t planned = model->draftModel().planCount();
    // Reading the footer again and again must be answered from the plan already made.
    for (int i = 0; i < 10; ++i) {
        (void)model->draftModel().warnings();
        (void)model->draftModel().barTexts();
    }
    EXPECT_EQ(model->draftModel().planCount(), planned);
    model->draftModel().onRemove(1);
    EXPECT_EQ(model->draftModel().planCount(), planned + 1);
    // Taking out the Verse shortens the song by its 8 bars, from 15 to 7.
    EXPECT_EQ(model->draftModel().barTexts().difference, "-8 bars");
    // No section has this position, so the draft stays the same.
    model->draftModel().onRemove(99);
    EXPECT_EQ(model->draftModel().planCount(), planned + 1) << "an edit that changes nothing plans nothing";
}

TEST_F(ArrangementSheet, PlayingACardSeeksToItsStartInSongTime)
{
    writeCard();
    const auto model = open();
    // At 120 BPM a beat lasts half a second, so beat 16 is at 8.0 seconds.
    EXPECT_EQ(model->draftModel().playPosition(1), 8.0) << "beat 16 at 120 BPM";
    model->sheets().runMenuEntry(1, model->sheets().sectionMenu(1)[0]);
    model->sheets().trimHead = 1;
    model->sheets().applyTrim();
    // One bar of head trim moves the start by four beats to beat 20, which is at 10.0 seconds.
    EXPECT_EQ(model->draftModel().playPosition(1), 10.0) << "after its head trim";
    // A position without a section gives no time at all.
    EXPECT_EQ(model->draftModel().playPosition(99), std::nullopt);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

TEST(ArrangementDraftServices, EditTheirOwnDraftWithoutACardAndSkipEditsWithoutOne)
{
    // The edit sheets work on the draft model they are given, so it is declared first and outlives
    // them. Neither needs a store or a loaded card.
    ArrangementDraftModel drafts(false);
    ArrangementEditSheets sheets(drafts);
    // No draft yet: every edit is skipped, and a sheet that is applied still closes.
    sheets.onAdd(0);
    // There is no draft to insert into, but the picker must not stay open, so the remembered
    // position is cleared all the same.
    sheets.pickMapSection(0);
    EXPECT_FALSE(sheets.addingAt);
    drafts.onRemove(0);
    EXPECT_FALSE(drafts.draft());
    // A skipped edit does not plan either.
    EXPECT_EQ(drafts.planCount(), 0);
    EXPECT_TRUE(sheets.sectionMenu(0).empty());
    EXPECT_EQ(drafts.barTexts().played, "");
    EXPECT_FALSE(drafts.playPosition(0));

    // A draft of two sections, 4 and 8 bars long, made by hand together with a default tempo map;
    // replacing the draft makes the first plan.
    drafts.replace(ArrangementDraftModel::Draft({{"Intro", 0, 16, 1, 4, 1}, {"Verse", 16, 48, 5, 8, 2}}, selvy::BarMap(), 48, std::nullopt,
                                                "", {}, false),
                   selvy::TempoMap());
    EXPECT_EQ(drafts.planCount(), 1);
    sheets.onAdd(0);
    // The Verse goes in front, so the order is Verse, Intro, Verse and the length grows from 12 to
    // 20 bars.
    sheets.pickMapSection(1);
    ASSERT_EQ(drafts.draft()->sections().size(), 3u);
    EXPECT_EQ(drafts.draft()->sections()[0].mapIndex, 1);
    EXPECT_EQ(drafts.barTexts().difference, "+8 bars");
    // The first section is now the Verse, and its position is where it lies in the song as built,
    // not where the arrangement plays it.
    EXPECT_EQ(drafts.playPosition(0), 8.0) << "beat 16 at 120 BPM";
}

}  // namespace
}  // namespace kestrova
