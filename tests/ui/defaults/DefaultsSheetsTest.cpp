// The two defaults sheets over the real model and the app's defaults file, written on the
// settings queue as the app writes it: the user types into them, each keystroke is in the
// model and the songs at once, and a new start with a fresh model shows what was typed.
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/ShellTest.h"
#include "ui/TypeKeyByKey.h"
#include "defaults/views/DefaultsListSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// Fixture for both sheets: open() brings up a sheet of the running app, and launch() in the middle
// of a test stands for a restart, after which sheets and songs belong to a new model. The songs
// are not what is kept over a restart; launched() lists the same song again, so a rule-made name
// seen afterwards can only come from the rules that were read back.
class DefaultsSheetsFlow : public testing::ShellTest {
protected:
    DefaultsSheetsFlow() : ShellTest("defaults-sheets") {}

    /// Each launch lists one song whose renames follow the rules.
    void launched() override
    {
        ConvertJob song;
        song.stems = {"KEYS 2", "Keys10", "Bass", "Pad"};
        // Asks the model just started for the names, so after a restart this shows the rules it
        // loaded.
        song.trackRenames = harness.model().places().autoTrackRenames(song.stems);
        // Set after the rule-made names so it wins even when a kept rule matches the stem: with
        // "Pad" to "PADS" loaded, the song still starts with "My Pad".
        song.trackRenames["Pad"] = "My Pad";
        harness.model().jobs().setJobs({song});
    }
    template <class Sheet>
    Sheet* open(const std::string& id)
    {
        auto* sheet = qobject_cast<Sheet*>(shell->openWindow(id));
        // A non-fatal check, because gtest's ASSERT macros need a function returning void. A wrong
        // or absent window therefore comes back as null, and callers assert on the result before
        // using it.
        EXPECT_TRUE(sheet) << id;
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        }
        return sheet;
    }
    // Looks the song up on each call, so it follows edits and restarts. Call it again after
    // launch() rather than holding on to the reference.
    const std::map<std::string, std::string>& renames() { return harness.model().jobs().list().at(0).trackRenames; }
    /// Starts noting the window thread's file calls below the defaults folder; false when they
    /// cannot be watched here.
    bool watchDefaultsFolder()
    {
        // Kept in a member because the root handed over below is only a pointer into this string,
        // which has to outlive this call.
        watched = harness.defaultsFile().parent_path().string();
        const char* roots[] = {watched.c_str()};
        return testing::GuiThreadFileCalls::start(roots, 1);
    }
    /// Types one character after another, as keys, checking after each.
    void typeInto(QLineEdit* field, const QString& text, const std::function<void(const QString& typedSoFar)>& check)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Sends one UTF-16 unit per step, so "KEYS _" gives the check "K", "KE" and so on up
            // to the whole text. A character made of two units would be split.
            QTest::keyClicks(field, text.mid(i, 1));
            check(text.left(i + 1));
        }
    }

    std::string watched;
};

TEST_F(DefaultsSheetsFlow, TheRulesSheetEditsLiveAndKeepsTheRulesOverARestart)
{
    DefaultsListSheet* sheet = open<DefaultsListSheet>("trackNameDefaults");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Track Name Defaults");
    EXPECT_TRUE(sheet->showsEmptyState());
    EXPECT_TRUE(sheet->findChild<QLabel*>("emptyTitle")->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>("emptyTitle")->text(), "No rules yet.");
    EXPECT_FALSE(sheet->findChild<QWidget*>("columnHeader")) << "no column header over an empty list";
    // Started once the sheet is open, so the watch covers the edits and not the opening. Where
    // watching is impossible the rest of the test still runs.
    const bool watching = watchDefaultsFolder();

    sheet->findChild<QPushButton*>("addRule")->click();
    ASSERT_EQ(sheet->rows().size(), 1u);
    EXPECT_FALSE(sheet->showsEmptyState());
    ASSERT_TRUE(sheet->findChild<QWidget*>("columnHeader"));
    EXPECT_TRUE(waitUntil([&] { return sheet->findChild<QWidget*>("columnHeader")->isVisible(); }));
    // A copy of the row, whose field pointers are compared with the sheet's row after the typing.
    const DefaultsListSheet::Row row = sheet->rows()[0];
    EXPECT_TRUE(row.fields[0]->text().isEmpty());
    EXPECT_EQ(row.fields[0]->placeholderText(), "KEYS _");
    EXPECT_EQ(row.fields[1]->placeholderText(), "+G:KEYS _");

    // The replacement goes in first, so the pattern's last key alone is what makes the names
    // appear below.
    typeInto(row.fields[1], "+G:KEYS _", [&](const QString& typed) {
        EXPECT_EQ(harness.model().places().renameRules().at(0).replacement, typed.toStdString());
    });
    // The song's rule-made names follow the pattern while it is typed; its own name stays.
    typeInto(row.fields[0], "KEYS _", [&](const QString& typed) {
        EXPECT_EQ(harness.model().places().renameRules().at(0).pattern, typed.toStdString());
        // Only the full pattern matches: "KEYS" or "KEYS " without the "_" gives "KEYS 2" no name.
        const bool matches = typed == "KEYS _";
        EXPECT_EQ(renames().contains("KEYS 2"), matches) << "after \"" << typed.toStdString() << "\"";
        EXPECT_EQ(renames().at("Pad"), "My Pad");
    });
    // The stem's number takes the place of "_", and neither case nor a missing blank matters:
    // "Keys10" becomes "+G:KEYS 10". Comparing the whole map also proves that "Bass", which no
    // rule matches yet, has no entry.
    EXPECT_EQ(renames(), (std::map<std::string, std::string>{{"KEYS 2", "+G:KEYS 2"}, {"Keys10", "+G:KEYS 10"}, {"Pad", "My Pad"}}));
    ASSERT_EQ(sheet->rows().size(), 1u);
    EXPECT_EQ(sheet->rows()[0].fields[0], row.fields[0]) << "typing keeps the row, so the field keeps its focus and caret";

    sheet->findChild<QPushButton*>("addRule")->click();
    ASSERT_EQ(sheet->rows().size(), 2u);
    QTest::keyClicks(sheet->rows()[1].fields[0], "bass");
    QTest::keyClicks(sheet->rows()[1].fields[1], "BASS +G:LOW");
    EXPECT_EQ(renames().at("Bass"), "BASS +G:LOW");
    sheet->findChild<QPushButton*>("addRule")->click();
    QTest::keyClicks(sheet->rows()[2].fields[0], "Pad");
    QTest::keyClicks(sheet->rows()[2].fields[1], "PADS");
    EXPECT_EQ(renames().at("Pad"), "My Pad") << "a song's own name is never replaced by a rule";
    // Removing the first rule moves the others up in order and takes back the names it gave.
    sheet->rows()[0].remove->click();
    ASSERT_EQ(sheet->rows().size(), 2u);
    EXPECT_EQ(sheet->rows()[0].fields[0]->text(), "bass");
    EXPECT_EQ(sheet->rows()[1].fields[0]->text(), "Pad");
    EXPECT_FALSE(renames().contains("KEYS 2"));
    // Checked before the sheet closes and the app starts again, so file calls made by those steps
    // do not count.
    if (watching) testing::expectNoGuiThreadFileCalls();

    // Becomes null if closing deletes the sheet, so the wait below can accept either a deleted or
    // a hidden window without touching a dangling pointer.
    QPointer<QWidget> shown = sheet;
    sheet->findChild<QPushButton*>("done")->click();
    EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));

    launch();
    sheet = open<DefaultsListSheet>("trackNameDefaults");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2u);
    EXPECT_EQ(sheet->rows()[0].fields[0]->text(), "bass");
    EXPECT_EQ(sheet->rows()[0].fields[1]->text(), "BASS +G:LOW");
    EXPECT_EQ(sheet->rows()[1].fields[0]->text(), "Pad");
    EXPECT_EQ(sheet->rows()[1].fields[1]->text(), "PADS");
    EXPECT_EQ(renames().at("Bass"), "BASS +G:LOW") << "the new model's songs get the kept rules";

    // Last row first, so index 0 still means the first rule afterwards.
    sheet->rows()[1].remove->click();
    sheet->rows()[0].remove->click();
    EXPECT_TRUE(sheet->showsEmptyState());
    EXPECT_TRUE(waitUntil([&] { return sheet->findChild<QLabel*>("emptyHint")->isVisible(); }));
}

// Runs each test once per way the text can arrive, as keys or as a screen reader sets it.
class DefaultsSheetsTyping : public DefaultsSheetsFlow, public ::testing::WithParamInterface<testing::KeyArrival> {};

TEST_P(DefaultsSheetsTyping, ARuleTypedThroughASongsOwnNameLeavesThatName)
{
    DefaultsListSheet* sheet = open<DefaultsListSheet>("trackNameDefaults");
    ASSERT_TRUE(sheet);
    sheet->findChild<QPushButton*>("addRule")->click();
    ASSERT_EQ(sheet->rows().size(), 1u);
    testing::typeOver(sheet->rows()[0].fields[0], "Pad", GetParam());
    // On its way to "My Pad 2" the rule gives "My Pad", the name the song has for its stem.
    testing::typeOver(sheet->rows()[0].fields[1], "My Pad 2", GetParam());
    EXPECT_EQ(harness.model().places().renameRules().at(0).replacement, "My Pad 2");
    // If a name counted as rule-made whenever it equalled the rule's result, passing through "My
    // Pad" would hand it to the rule, and the remaining keys would turn it into "My Pad 2".
    EXPECT_EQ(renames().at("Pad"), "My Pad") << "a song's own name is never replaced by a rule";

    // Names the rules give follow every key.
    testing::typeOver(sheet->rows()[0].fields[0], "Bass", GetParam());
    EXPECT_EQ(renames().at("Bass"), "My Pad 2");
    testing::typeOver(sheet->rows()[0].fields[1], "Bass Gtr", GetParam());
    EXPECT_EQ(renames().at("Bass"), "Bass Gtr");
    EXPECT_EQ(renames().at("Pad"), "My Pad");
}

INSTANTIATE_TEST_SUITE_P(Typed, DefaultsSheetsTyping, ::testing::Values(testing::KeyArrival::keyboard, testing::KeyArrival::screenReader),
                         testing::ArrivalName{});

TEST_F(DefaultsSheetsFlow, TheRulesSheetFollowsRulesChangedElsewhere)
{
    DefaultsListSheet* sheet = open<DefaultsListSheet>("trackNameDefaults");
    ASSERT_TRUE(sheet);
    const RenameRule rule{selvy::Uuid::random(), "KEYS _", "+G:KEYS _"};
    harness.model().places().setRenameRules({rule});
    ASSERT_EQ(sheet->rows().size(), 1u);
    QLineEdit* field = sheet->rows()[0].fields[1];
    EXPECT_EQ(field->text(), "+G:KEYS _");
    // The same id marks this as the same rule changed, so the sheet updates the existing field
    // instead of making a new row.
    harness.model().places().setRenameRules({RenameRule{rule.id, "KEYS _", "KEYS _ +G:KEYS"}});
    ASSERT_EQ(sheet->rows().size(), 1u);
    EXPECT_EQ(sheet->rows()[0].fields[1], field);
    EXPECT_EQ(field->text(), "KEYS _ +G:KEYS");
}

TEST_F(DefaultsSheetsFlow, TheLaneSheetAddsRenamesDeletesAndKeepsTheLanesOverARestart)
{
    DefaultsListSheet* sheet = open<DefaultsListSheet>("customLaneDefaults");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Custom Lane Defaults");
    ASSERT_EQ(sheet->rows().size(), 1u);
    EXPECT_EQ(sheet->rows()[0].fields[0]->text(), "OSC Commands +OSC");
    const bool watching = watchDefaultsFolder();

    auto* add = sheet->findChild<QPushButton*>("addLane");
    add->click();
    add->click();
    ASSERT_EQ(sheet->rows().size(), 3u);
    EXPECT_EQ(sheet->rows()[1].fields[0]->text(), "Lane 2");
    EXPECT_EQ(sheet->rows()[2].fields[0]->text(), "Lane 3");
    sheet->rows()[1].remove->click();
    // New lanes are numbered by the row count plus one, not by the names in use: with "Lane 2"
    // removed two rows remain, so the next is again "Lane 3".
    add->click();
    ASSERT_EQ(sheet->rows().size(), 3u);
    EXPECT_EQ(sheet->rows()[2].fields[0]->text(), "Lane 3") << "a second \u201cLane 3\u201d";

    QLineEdit* name = sheet->rows()[1].fields[0];
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // Checked while the field is empty, since the next key would hide a default name put in its
    // place.
    EXPECT_EQ(harness.model().laneDefaults().customLaneDefaults()[1].name, "") << "an empty name is kept as it is";
    typeInto(name, "Lights +OSC", [&](const QString& typed) {
        EXPECT_EQ(harness.model().laneDefaults().customLaneDefaults()[1].name, typed.toStdString());
    });
    EXPECT_EQ(sheet->rows()[1].fields[0], name);
    if (watching) testing::expectNoGuiThreadFileCalls();

    // Return is the sheet's default action: "Done".
    QPointer<QWidget> shown = sheet;
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));

    launch();
    sheet = open<DefaultsListSheet>("customLaneDefaults");
    ASSERT_TRUE(sheet);
    std::vector<std::string> names;
    for (const DefaultsListSheet::Row& row : sheet->rows()) names.push_back(row.fields[0]->text().toStdString());
    // The lane renamed was the older "Lane 3" in the second row, so the later one still stands
    // last.
    EXPECT_EQ(names, (std::vector<std::string>{"OSC Commands +OSC", "Lights +OSC", "Lane 3"}));

    while (!sheet->rows().empty()) sheet->rows().front().remove->click();
    // Tells a list saved as empty from one never saved: falling back to the starting lane would
    // bring "OSC Commands +OSC" back.
    launch();
    sheet = open<DefaultsListSheet>("customLaneDefaults");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->rows().empty()) << "an emptied list stays empty after a restart";
}

}  // namespace
}  // namespace kestrova
