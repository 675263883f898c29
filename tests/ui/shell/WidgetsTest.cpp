// The sections and small windows over the real model: control tracks, the OSC Command Library,
// the swatch picker, hover help, the version pill and the update check, a job card's fields.
#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/SettingsSections.h"
#include "foundation/UserDefaults.h"
#include "SelvyUI/UpdatePill.h"
#include "shell/views/AboutWindow.h"
#include "shell/views/AppUpdater.h"
#include "converter/views/ControlTracksSection.h"
#include "converter/views/JobCard.h"
#include "osc/views/OSCLibraryWindow.h"
#include "common/views/SwatchPicker.h"
#include "model/ModelHarness.h"
#include "support/ParamNames.h"
#include "ui/AccessibleActions.h"
#include "ui/TypeKeyByKey.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova {

namespace {

using testing::waitUntil;

// Runs the section over a freshly started model. The tests drive its widgets by object name or
// accessible name, then read the model back to see what was stored.
class ControlTracks : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    // Also stands in for a restart when a test calls it again. The old section is destroyed before
    // the harness starts anew, so none of its widgets outlives the start, and the new section can
    // show only what was kept. Widget pointers taken before the call are dead after it.
    void make()
    {
        section.reset();
        harness.start();
        section = std::make_unique<ControlTracksSection>(harness.model().settings().controlTracks(), harness.model().places(), harness.model().jobs());
        section->resize(700, 400);
        section->show();
    }
    ConverterModel& model() { return harness.model(); }
    // Asks for visibility relative to the section, so the answer depends on the hidden flags
    // between the two and not on the state of the desktop. A null widget counts as not shown, so a
    // false result does not tell a hidden widget from a missing one.
    bool shown(QWidget* widget) { return widget && widget->isVisibleTo(section.get()); }
    QWidget* rowOf(const char* name) { return section->findChild<QWidget*>(name)->parentWidget(); }
    SegmentedPicker* picker(const char* name) { return section->findChild<SegmentedPicker*>(name); }

    // Declared before the section because members are destroyed in reverse order: the section goes
    // first, while the model it was built on still exists.
    testing::ModelHarness harness{"tracks"};
    std::unique_ptr<ControlTracksSection> section;
};

TEST_F(ControlTracks, AFreshInstallShowsTheDefaultsBehindACollapsedGroup)
{
    auto* disclosure = section->findChild<QToolButton*>("controlTracksDisclosure");
    EXPECT_EQ(disclosure->text(), "Control tracks");
    EXPECT_FALSE(shown(picker("clickPicker")));
    disclosure->click();
    EXPECT_TRUE(model().settings().controlTracks().controlTracksExpanded());
    // Reads the raw key, so the test also pins the name under which the open state is stored.
    // Another key would lose the choice of existing users.
    EXPECT_EQ(harness.defaults().boolValue("ks12.ctrlExpanded"), true);
    EXPECT_EQ(picker("clickPicker")->selected(), 1) << "Drum Rack";
    EXPECT_EQ(picker("guidePicker")->selected(), 1) << "Rack";
    auto* loop = section->findChild<QCheckBox*>("loopGuide");
    EXPECT_TRUE(shown(loop));
    EXPECT_TRUE(loop->isChecked());
    // A name field's object name is "name:" plus the track's key. The key stays the same whatever
    // name the user types into the field.
    EXPECT_TRUE(section->findChild<QLineEdit*>("name:+LOOPGUIDE")->isEnabled());
    // The jump guide row belongs to the Cues choice alone, so it stays hidden under Rack even
    // though the group is open.
    EXPECT_FALSE(shown(section->findChild<QCheckBox*>("jumpGuide")));
    EXPECT_FALSE(section->findChild<QCheckBox*>("lyrics")->isChecked());
    EXPECT_EQ(section->findChild<QLineEdit*>("name:SONG TITLE")->text(), "SONG TITLE");
}

TEST_F(ControlTracks, TheGuidePickerShowsAndHidesItsRowsWithoutChangingWhatTheyHold)
{
    // The group has to be open first: while it is collapsed its rows are hidden whatever the
    // picker says, and the shown() checks below could not pass.
    model().settings().controlTracks().setControlTracksExpanded(true);
    picker("guidePicker")->segment(2)->click();  // Cues
    // Two flags carry the three segments: Audio is trkGuide off, Rack is trkGuide on with
    // ableSetCues off, and Cues is both on.
    EXPECT_TRUE(model().settings().controlTracks().trkGuide());
    EXPECT_TRUE(model().settings().controlTracks().ableSetCues());
    EXPECT_TRUE(shown(section->findChild<QCheckBox*>("jumpGuide")));
    picker("guidePicker")->segment(0)->click();  // Audio
    EXPECT_FALSE(model().settings().controlTracks().trkGuide());
    EXPECT_TRUE(model().settings().controlTracks().ableSetCues()) << "Audio leaves the cues choice as it was";
    EXPECT_FALSE(shown(section->findChild<QCheckBox*>("loopGuide")));
    EXPECT_FALSE(shown(section->findChild<QCheckBox*>("jumpGuide")));
    picker("clickPicker")->segment(0)->click();
    EXPECT_FALSE(model().settings().controlTracks().trkClick());

    // Leaving Audio brings the loop guide row back, so its name field can be typed into.
    picker("guidePicker")->segment(1)->click();  // Rack
    auto* name = section->findChild<QLineEdit*>("name:+LOOPGUIDE");
    // Nothing is selected, so the key is added to the end of the text. The name is stored with the
    // key press, without Return or a change of focus.
    QTest::keyClicks(name, "X");
    EXPECT_EQ(model().places().trackName("+LOOPGUIDE"), "+LOOPGUIDEX");
    section->findChild<QCheckBox*>("loopGuide")->click();
    EXPECT_FALSE(model().settings().controlTracks().trkLoopGuide());
    // Switching the lane off only locks its name field. The typed name stays, ready for when the
    // lane is switched on again.
    EXPECT_FALSE(name->isEnabled());
    EXPECT_EQ(name->text(), "+LOOPGUIDEX");
    // An emptied name field stores the empty text and shows the default as its placeholder.
    name->setEnabled(true);
    // The field was enabled by hand because the lane is still off and a disabled widget takes no
    // key input. Selecting everything lets one Delete empty it.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    EXPECT_EQ(model().places().trackName("+LOOPGUIDE"), "");
    EXPECT_EQ(name->placeholderText(), "+LOOPGUIDE");
}

/// A segment of the control tracks picked through the accessibility interface, and the
/// main screen's choices it leaves.
struct SegmentToggle {
    const char* label;  ///< the segment's accessible name
    // The three flags are the values expected after the toggle. A fresh install starts from true,
    // true, false, so a row also checks that the other picker's choice was left alone: "Click:
    // Audio" changes the first flag only.
    bool click;
    bool guide;
    bool ableSetCues;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace.
// Without it a failing case would be printed as raw bytes and not as its label.
void PrintTo(const SegmentToggle& toggle, std::ostream* out) { *out << toggle.label; }

// Inherits the fixture's SetUp, so each case starts from its own fresh section and model.
class ControlTrackSegments : public ControlTracks, public ::testing::WithParamInterface<SegmentToggle> {};

TEST_P(ControlTrackSegments, AScreenReadersToggleStoresTheChoiceItShows)
{
    model().settings().controlTracks().setControlTracksExpanded(true);
    // Searches by accessible name, as assistive technology would, and stays null if no segment has
    // the label. The assertion below then ends the case before the pointer is used.
    QToolButton* segment = nullptr;
    for (QToolButton* button : section->findChildren<QToolButton*>())
        if (button->accessibleName() == GetParam().label) segment = button;
    ASSERT_NE(segment, nullptr);
    testing::toggleAccessibly(segment);
    const ControlTrackSettings& tracks = model().settings().controlTracks();
    EXPECT_EQ(tracks.trkClick(), GetParam().click);
    EXPECT_EQ(tracks.trkGuide(), GetParam().guide);
    EXPECT_EQ(tracks.ableSetCues(), GetParam().ableSetCues);
    // Checked before the refresh as well, so a button that only comes right after being redrawn
    // would fail here.
    EXPECT_TRUE(segment->isChecked());
    // Drawn again from the settings, the picked segment is the one that shows.
    section->refresh();
    EXPECT_TRUE(segment->isChecked());
    // The segments of one picker share a parent, so this looks at the picked segment's own picker
    // and requires that no other segment in it is still on.
    for (QToolButton* other : segment->parentWidget()->findChildren<QToolButton*>()) {
        if (other != segment) {
            EXPECT_FALSE(other->isChecked()) << other->accessibleName().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pickers, ControlTrackSegments,
                         ::testing::Values(SegmentToggle{"Guide: Cues", true, true, true}, SegmentToggle{"Guide: Audio", true, false, false},
                                           SegmentToggle{"Click: Audio", false, true, false}),
                         selvy::test::LabelName{});

TEST_F(ControlTracks, TheJumpGuideChoiceSurvivesARestart)
{
    model().settings().controlTracks().setControlTracksExpanded(true);
    // Cues comes first because the jump guide box is offered only under that choice. The lane
    // starts switched on, so the single click below turns it off.
    picker("guidePicker")->segment(2)->click();
    section->findChild<QCheckBox*>("jumpGuide")->click();
    EXPECT_FALSE(model().settings().controlTracks().trkJumpGuide());
    make();
    EXPECT_FALSE(model().settings().controlTracks().trkJumpGuide());
    // The box is looked up again because make() replaced the section. Model and widget are both
    // checked: a kept setting that the new section failed to show would be caught here.
    EXPECT_FALSE(section->findChild<QCheckBox*>("jumpGuide")->isChecked());
}

TEST_F(ControlTracks, TheNamesTypedForTheGuideLanesSurviveARestart)
{
    model().settings().controlTracks().setControlTracksExpanded(true);
    picker("guidePicker")->segment(2)->click();  // Cues: both guide lanes show their name fields
    for (const char* key : {"+LOOPGUIDE", "+JUMPGUIDE"}) {
        auto* field = section->findChild<QLineEdit*>(QString("name:") + key);
        ASSERT_TRUE(field) << key;
        field->selectAll();
        // The leading "+" is dropped, so "+LOOPGUIDE" is typed as "loopguide lane". Each lane gets
        // a text of its own, so names stored under each other's keys would show up after the
        // restart.
        QTest::keyClicks(field, QString(key).mid(1).toLower() + " lane");
    }
    make();
    for (const char* key : {"+LOOPGUIDE", "+JUMPGUIDE"}) {
        const QString typed = QString(key).mid(1).toLower() + " lane";
        EXPECT_EQ(model().places().trackName(key), typed.toStdString()) << key;
        EXPECT_EQ(section->findChild<QLineEdit*>(QString("name:") + key)->text(), typed) << key;
    }
}

TEST_F(ControlTracks, ANameAnotherControlTrackHasIsNamedAndNeverStored)
{
    model().settings().controlTracks().setControlTracksExpanded(true);
    const auto field = [&](const char* key) { return section->findChild<QLineEdit*>(QString("name:") + key); };
    // Renames the song title track first, so the last case below is checked against the name the
    // track has now and not against its default.
    testing::typeOver(field("SONG TITLE"), "Opening Title", testing::KeyArrival::keyboard);
    ASSERT_EQ(model().places().trackName("SONG TITLE"), "Opening Title");
    auto* problem = section->findChild<QLabel*>("trackNameProblem");
    EXPECT_FALSE(shown(problem));

    const struct {
        const char* typed;
        const char* sentence;
    } taken[] = {
        {"TEMPO", "\u201cTEMPO\u201d names the TEMPO track: give the TIME SIG track a name of its own."},
        {" tempo ", "\u201ctempo\u201d names the TEMPO track: give the TIME SIG track a name of its own."},
        {"opening title", "\u201copening title\u201d names the SONG TITLE track: give the TIME SIG track a name of its own."},
    };
    // Each pass ends with the field back at TIME SIG and the problem hidden, so the cases do not
    // build on each other.
    for (const auto& each : taken) {
        SCOPED_TRACE(each.typed);
        testing::typeOver(field("TIME SIG"), each.typed, testing::KeyArrival::keyboard);
        EXPECT_TRUE(shown(problem));
        EXPECT_EQ(problem ? problem->text().toStdString() : "", each.sentence);
        // Left, the track keeps the name it had before the typing, and the field shows it.
        QTest::keyClick(field("TIME SIG"), Qt::Key_Return);
        // Nothing typed so far was accepted, so the name to fall back to is still the default.
        EXPECT_EQ(model().places().trackName("TIME SIG"), "TIME SIG");
        EXPECT_EQ(field("TIME SIG")->text(), "TIME SIG");
        EXPECT_FALSE(shown(problem));
    }
    // A free name clears the problem and is stored while typing; this time no Return is sent.
    testing::typeOver(field("TIME SIG"), "METER", testing::KeyArrival::keyboard);
    EXPECT_FALSE(shown(problem));
    EXPECT_EQ(model().places().trackName("TIME SIG"), "METER");
}

TEST_F(ControlTracks, ANameATrackOfAListedSongHasIsNamedAndNeverStored)
{
    ConvertJob song;
    song.meta = Meta{"Morning Light", "Harbor Choir", "G", 72, "4:4"};
    song.stems = {"Click", "Keys", "Bass"};
    // Maps a stem to the name it goes by in the set. "Low End" is therefore taken, and "Bass" is
    // free for a control track, as the end of the test checks.
    song.trackRenames = {{"Bass", "Low End"}};
    ReturnBus monitors;
    monitors.name = "MONITORS";
    song.returns = {monitors};
    // The section was built in SetUp, before this song was listed, so the name check has to look
    // at the jobs as they are when the name is typed.
    model().jobs().setJobs({song});
    model().settings().controlTracks().setControlTracksExpanded(true);
    auto* field = section->findChild<QLineEdit*>("name:SONG TITLE");
    auto* problem = section->findChild<QLabel*>("trackNameProblem");
    ASSERT_TRUE(field && problem);

    const struct {
        const char* typed;
        const char* sentence;
    } taken[] = {
        {"Keys", "\u201cKeys\u201d names the stem \u201cKeys\u201d of \u201cMorning Light\u201d: give the SONG TITLE track a name of its own."},
        {" keys ", "\u201ckeys\u201d names the stem \u201cKeys\u201d of \u201cMorning Light\u201d: give the SONG TITLE track a name of its own."},
        {"low end",
         "\u201clow end\u201d names the stem \u201cLow End\u201d of \u201cMorning Light\u201d: give the SONG TITLE track a name of its own."},
        {"Monitors",
         "\u201cMonitors\u201d names the return \u201cMONITORS\u201d of \u201cMorning Light\u201d: give the SONG TITLE track a name of its "
         "own."},
    };
    // Runs the whole table for both ways text can arrive, because a check tied to key presses
    // alone would miss text set by a screen reader.
    for (const testing::KeyArrival arrival : {testing::KeyArrival::keyboard, testing::KeyArrival::screenReader}) {
        for (const auto& each : taken) {
            SCOPED_TRACE(std::string(each.typed) + " by " + testing::arrivalName(arrival));
            testing::typeOver(field, each.typed, arrival);
            EXPECT_TRUE(shown(problem));
            EXPECT_EQ(problem->text().toStdString(), each.sentence);
            // Checked while the refused text is still in the field: it must not reach the model
            // even for the time before the field is left.
            EXPECT_NE(model().places().trackName("SONG TITLE"), each.typed) << "the set would hold two tracks of that name";
            // Left, the track has the name it had before the typing, and the field shows it.
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            // The refused name is dropped on Return, not merely held back: model and field agree
            // again, and the sentence goes with it.
            EXPECT_EQ(model().places().trackName("SONG TITLE"), "SONG TITLE");
            EXPECT_EQ(field->text(), "SONG TITLE");
            EXPECT_FALSE(shown(problem));
        }
    }
    // A stem the song names otherwise leaves its own name free.
    testing::typeOver(field, "Bass", testing::KeyArrival::keyboard);
    EXPECT_FALSE(shown(problem));
    EXPECT_EQ(model().places().trackName("SONG TITLE"), "Bass");
}

TEST_F(ControlTracks, EveryShownRowGetsItsOwnPlaceInTheGrid)
{
    // As the window does it: drawn collapsed first, then opened on the cues choice.
    QCoreApplication::processEvents();
    model().settings().controlTracks().setControlTracksExpanded(true);
    // Changes the choice through the model and not by a click, so the open section has to follow
    // by itself and add the two guide rows to a layout already drawn without them.
    model().settings().controlTracks().setDefaultGuideMode(GuideMode::cues);
    section->resize(820, 400);
    // Layout work is posted to the event loop. Without this pass the positions read below could
    // still be those of the collapsed section.
    QCoreApplication::processEvents();
    std::vector<QRect> places;
    for (QWidget* widget : {static_cast<QWidget*>(picker("clickPicker")), static_cast<QWidget*>(picker("guidePicker")),
                            static_cast<QWidget*>(section->findChild<QCheckBox*>("loopGuide")),
                            static_cast<QWidget*>(section->findChild<QCheckBox*>("jumpGuide")),
                            static_cast<QWidget*>(section->findChild<QCheckBox*>("lyrics"))}) {
        ASSERT_TRUE(shown(widget)) << widget->objectName().toStdString();
        // Mapped into the section's coordinates, because positions relative to different parents
        // could not be compared.
        const QRect place(widget->mapTo(section.get(), QPoint(0, 0)), widget->size());
        // A null rectangle intersects nothing, so a row that was never laid out would slip through
        // the overlap check. The height test stops that.
        EXPECT_GT(place.height(), 0) << widget->objectName().toStdString();
        // Each widget is compared with those placed before it, which covers every pair once.
        for (const QRect& other : places) EXPECT_FALSE(place.intersects(other)) << widget->objectName().toStdString();
        places.push_back(place);
    }
}

TEST_F(ControlTracks, WiderSectionsFlowTheRowsIntoMoreColumns)
{
    // A column needs 272 pixels and a gap 18. Two columns fit from 272 * 2 + 18 = 562, so 561
    // still gives one, and three fit from 816 + 36 = 852. A width below a single column still
    // gives one, never zero.
    EXPECT_EQ(ControlTracksSection::columnsFor(271), 1);
    EXPECT_EQ(ControlTracksSection::columnsFor(272 * 2 + 17), 1);
    EXPECT_EQ(ControlTracksSection::columnsFor(272 * 2 + 18), 2);
    EXPECT_EQ(ControlTracksSection::columnsFor(272 * 3 + 36), 3);
}

// Opens the library window over a started model. Tests type into the window or change the model
// directly, then look at the widgets that remain.
class OSCLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.start();
        window = std::make_unique<OSCLibraryWindow>(harness.model().osc());
        window->show();
    }
    QStringList sections()
    {
        QStringList names;
        for (QLabel* label : window->findChildren<QLabel*>("section"))
            if (!label->property("gone").toBool()) names << label->text();
        return names;
    }
    void search(const QString& text)
    {
        window->findChild<QLineEdit*>("search")->setText(text);
        // Widgets released with deleteLater() remain children until their deferred delete event is
        // handled. Sending those events here keeps rows and headings of the previous search out of
        // the next count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int rows() { return static_cast<int>(window->findChildren<QWidget*>("commandRow").size()); }

    testing::ModelHarness harness{"osc"};
    std::unique_ptr<OSCLibraryWindow> window;
};

TEST_F(OSCLibrary, SearchAppendClearAndTheUsersOwnCommands)
{
    ConverterModel& model = harness.model();
    search("TEMPO");
    EXPECT_EQ(sections(), QStringList{"Playback"});
    EXPECT_EQ(rows(), 3);
    // A search of blanks counts as no search and brings back the full list. "My Commands" is
    // missing because nothing has been saved yet.
    search("   ");
    EXPECT_EQ(sections().size(), 12);
    EXPECT_FALSE(sections().contains("My Commands"));
    search("no command is called this");
    EXPECT_EQ(rows(), 0);

    search("");
    auto* clear = window->findChild<QPushButton*>("clearCommand");
    EXPECT_FALSE(clear->isVisibleTo(window.get()));
    model.osc().appendOSCCommand("/global/play");
    EXPECT_EQ(window->findChild<QLineEdit*>("oscCommand")->text(), "/global/play");
    // Appending joins with "; " and does not drop repeats, so the same command can stand in the
    // line twice.
    model.osc().appendOSCCommand("/global/play");
    EXPECT_EQ(model.osc().oscCommand(), "/global/play; /global/play");
    EXPECT_TRUE(clear->isVisibleTo(window.get()));
    clear->click();
    EXPECT_EQ(model.osc().oscCommand(), "");
    EXPECT_FALSE(clear->isVisibleTo(window.get()));

    auto* field = window->findChild<QLineEdit*>("newPreset");
    field->setText("  /notify/big all Ready  ");
    // The text is trimmed before it is saved, and the spaces inside it stay. A successful save
    // empties the field; the duplicate below does not.
    window->addPreset();
    EXPECT_EQ(model.osc().oscUserPresets(), std::vector<std::string>{"/notify/big all Ready"});
    EXPECT_TRUE(field->text().isEmpty());
    field->setText("/notify/big all Ready");
    window->addPreset();
    EXPECT_EQ(field->text(), "/notify/big all Ready") << "an already saved command leaves the field filled";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The saved command does not contain this word, so a match has to come from something other
    // than the command text itself.
    search("saved");
    EXPECT_EQ(sections().front(), "My Commands");
}

TEST(SwatchPicker, PickingASwatchWritesItsDigitsAndClosesTheGrid)
{
    AbletonSwatchButton button("");
    button.show();
    button.click();
    // Has to stop the test on failure, because the grid is used through its pointer right below.
    ASSERT_TRUE(button.isShowing());
    SwatchGrid* grid = button.grid();
    EXPECT_EQ(grid->marked(), 0) << "unparsable text marks swatch 0";
    // The grid is 14 columns by 5 rows of 18-pixel cells with 3-pixel gaps and a 10-pixel margin
    // on each side: 20 + 252 + 39 = 311 wide and 20 + 90 + 12 = 122 high.
    EXPECT_EQ(grid->size(), QSize(2 * 10 + 14 * 18 + 13 * 3, 2 * 10 + 5 * 18 + 4 * 3));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(13).center());
    // The picked colour is kept as six digits without a leading "#".
    EXPECT_EQ(button.hex(), "FFFFFF");
    // Events are processed before the check, so the grid may close a moment after the click and
    // need not do so within it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(button.isShowing());
    // A stored colour outside the palette marks the nearest swatch, the lower on a tie.
    AbletonSwatchButton tied(" #fd95a7 ");
    tied.show();
    tied.setShowing(true);
    EXPECT_EQ(tied.grid()->marked(), 0);
    tied.setShowing(false);
}

TEST(UpdateCheck, NeverClaimsAnUpdateItDidNotFind)
{
    AppUpdater updater;
    selvy::ui::UpdatePill pill("0.1.0", "Check for updates");
    // This connection is the only link between the two, so the tool tip checks below show that the
    // updater announces each change of its flag.
    QObject::connect(&updater, &AppUpdater::updateAvailableChanged, &pill, &selvy::ui::UpdatePill::setUpdateAvailable);
    EXPECT_EQ(pill.text(), "v0.1.0");
    EXPECT_EQ(pill.toolTip(), "Check for updates");
    QWidget parent;
    updater.checkForUpdates(&parent);
    EXPECT_FALSE(updater.updateAvailable());
    // The box is found as a child of the parent straight after the call returns, so the check must
    // open it without waiting for an answer. A blocking dialog would hang the test here.
    auto* message = parent.findChild<QMessageBox*>("updateCheckResult");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), AppUpdater::cannotCheckMessage());
    EXPECT_TRUE(message->text().contains("can't check for updates")) << "never \"You're up to date\" without a feed";
    EXPECT_FALSE(message->text().contains("up to date"));
    message->close();
    // Plays the part of a feed reporting a new version, which turns the flag on and changes the
    // pill's tool tip.
    updater.didFindValidUpdate();
    EXPECT_EQ(pill.toolTip(), "A new version is available");
    // A background check that finds nothing takes the earlier claim back, on the updater and on
    // the pill.
    updater.checkForUpdatesInBackground();
    EXPECT_FALSE(updater.updateAvailable());
    EXPECT_EQ(pill.toolTip(), "Check for updates");
}

TEST(AboutWindow, NameTaglineAndTwoLineBlurb)
{
    AboutWindow about;
    EXPECT_EQ(about.size(), QSize(420, 470));
    EXPECT_EQ(about.findChild<QLabel*>("aboutTagline")->text(), "MultiTracks \u2192 Ableton Live 12");
    EXPECT_EQ(about.findChild<QLabel*>("aboutBlurb")->text(),
              "Turns a raw MultiTracks download into a finished,\nstage-ready Live 12 song.");
    EXPECT_TRUE(about.findChild<QLabel*>("aboutVersion")->text().startsWith("Version "));
    // Checks what a screen reader announces, which need not be the text the label draws.
    EXPECT_EQ(about.findChild<QLabel*>("aboutName")->accessibleName(), "Kestrova 12");
}

TEST(HoverHelp, OneCardForTheProcessOwnedByTheLastAnchorShown)
{
    // The pointer stays away: only the test's own hover calls count.
    QCursor::setPos(3000, 3000);
    QWidget window;
    window.resize(400, 200);
    auto* a = new QLabel("A", &window);
    auto* b = new QLabel("B", &window);
    b->move(200, 0);
    window.show();
    selvy::ui::HoverInfo* first = selvy::ui::hoverInfo(a, {"First", "checkmark.circle.fill", Qt::green, "One"});
    selvy::ui::HoverInfo* second = selvy::ui::hoverInfo(b, {"Second", "pencil.circle.fill", Qt::red, "Two"});
    // One panel serves the whole process, so it outlives this test. The checks compare owner ids
    // and do not assume that the panel starts without an owner.
    auto& panel = selvy::ui::HoverInfoPanel::shared();
    first->hoverChanged(true);
    EXPECT_EQ(panel.owner(), first->id());
    ASSERT_TRUE(panel.window());
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.window()->width(), 336);
    // The second anchor is entered before the first is left, so the late exit of the first arrives
    // when it no longer owns the card.
    second->hoverChanged(true);
    EXPECT_EQ(panel.owner(), second->id());
    first->hoverChanged(false);
    EXPECT_TRUE(panel.window()->isVisible()) << "the first anchor's exit leaves the second's card";
    second->hoverChanged(false);
    EXPECT_FALSE(panel.window()->isVisible());

    // A delayed card shows only if the pointer is still inside when the delay ends.
    selvy::ui::HoverInfo* delayed = new selvy::ui::HoverInfo(a, selvy::ui::HoverInfoContent{"Later", "", Qt::blue, "Three"}, 0.05,
                                                             selvy::ui::HoverEdge::bottom);
    delayed->hoverChanged(true);
    delayed->hoverChanged(false);
    // Waits more than twice the 0.05 second delay, so a timer that the exit failed to stop would
    // have fired by now.
    QTest::qWait(120);
    EXPECT_NE(panel.owner(), delayed->id()) << "left before the delay ended";
    delayed->hoverChanged(true);
    EXPECT_NE(panel.owner(), delayed->id()) << "not before the delay";
    ASSERT_TRUE(waitUntil([&] { return panel.owner() == delayed->id(); }));
    delayed->hoverChanged(false);
    // No content never shows a card.
    selvy::ui::HoverInfo empty(a, std::nullopt, 0, selvy::ui::HoverEdge::bottom);
    // With a delay of 0 a card would have no wait to hide behind, so the missing content is what
    // keeps it away.
    empty.hoverChanged(true);
    EXPECT_NE(panel.owner(), empty.id());
}

TEST(HoverHelp, AnInfoGlyphShowsItsCardAfterAShortRestAndWhileTheKeyboardHoldsIt)
{
    QCursor::setPos(3000, 3000);
    QWidget window;
    window.resize(300, 100);
    auto* other = new QLineEdit(&window);
    auto* glyph = new selvy::ui::InfoGlyph({"Built", "checkmark.circle.fill", Qt::green, "The next Convert skips it."}, &window);
    glyph->move(200, 10);
    window.show();
    window.activateWindow();
    // Keyboard focus goes only to widgets of the active window, and the Tab steps below depend on
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(glyph->width(), 16);
    EXPECT_FALSE(glyph->pixmap().isNull());
    // The card's title is exposed as the accessible name and its text as the description, so the
    // help can be read without hovering.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(glyph);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), "Built");
    EXPECT_EQ(read->text(QAccessible::Description), "The next Convert skips it.");

    auto& panel = selvy::ui::HoverInfoPanel::shared();
    const QUuid id = glyph->hover()->id();
    // The enter event is made by hand because the real pointer was parked far away. Its last
    // argument is the global position that matches the local one.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), glyph->mapToGlobal(QPointF(4, 4)));
    QCoreApplication::sendEvent(glyph, &enter);
    EXPECT_NE(panel.owner(), id) << "not before the pointer has rested";
    ASSERT_TRUE(waitUntil([&] { return panel.owner() == id; }));
    EXPECT_TRUE(panel.window()->isVisible());
    QEvent leave(QEvent::Leave);
    // Leaving hides the card at once; only showing it has a delay.
    QCoreApplication::sendEvent(glyph, &leave);
    EXPECT_FALSE(panel.window()->isVisible());

    // From the keyboard: Tab reaches it and its card shows while it holds the focus.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return glyph->hasFocus(); }));
    ASSERT_TRUE(waitUntil([&] { return panel.owner() == id; }));
    // Tab moves the focus on from the glyph, and the card has to let go with it although no
    // pointer event took place.
    QTest::keyClick(glyph, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return !glyph->hasFocus(); }));
    EXPECT_NE(panel.owner(), id);
}

TEST(PreviewSkipWordsField, StoresOnReturnAndOnClosingAndNeverStoresTheDefaults)
{
    selvy::InMemoryDefaults defaults;
    auto field = std::make_unique<selvy::ui::PreviewSkipWordsField>(defaults);
    field->show();
    auto* text = field->findChild<QLineEdit*>("skipWordsText");
    auto* reset = field->findChild<QPushButton*>("skipWordsReset");
    // With nothing stored the field shows the default words, and there is nothing to reset.
    EXPECT_EQ(text->text(), "click, guide");
    EXPECT_FALSE(reset->isEnabled());
    // Covers every clean-up step at once: words are trimmed and lowercased, the empty entry is
    // dropped and the repeat removed, with the first occurrence keeping its place. The result is
    // "count in, click".
    text->setText(" Count In ,click,, COUNT in ");
    EXPECT_FALSE(defaults.object("previewSkipWords").has_value()) << "typing stores nothing";
    EXPECT_TRUE(reset->isEnabled());
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(text->text(), "count in, click");
    EXPECT_EQ(*defaults.object("previewSkipWords"), nlohmann::json::array({"count in", "click"}));
    // Reset removes the key and does not store the default words as a choice, so the user goes
    // back to having none.
    reset->click();
    EXPECT_EQ(text->text(), "click, guide");
    EXPECT_FALSE(defaults.object("previewSkipWords").has_value());
    text->setText("guide, click");
    EXPECT_TRUE(reset->isEnabled()) << "the defaults in another order are not the defaults";
    // No Return is sent here, so hiding the field has to store the text by itself.
    field->hide();
    EXPECT_EQ(*defaults.object("previewSkipWords"), nlohmann::json::array({"guide", "click"})) << "closing stores what was typed";
}

TEST(SongTitleSettings, SwitchesStartFromTheStoredChoicesAndWriteAllFourAtOnce)
{
    selvy::InMemoryDefaults defaults;
    // This single key switches on both BPM and time signature as long as neither has a value of
    // its own.
    defaults.set("titles.tempoAndTime", true);
    selvy::ui::SongTitleSettings section(defaults, "the next time a song is built", std::string("1.2.0"));
    section.show();
    EXPECT_TRUE(section.findChild<QCheckBox*>("BPM")->isChecked());
    EXPECT_TRUE(section.findChild<QCheckBox*>("Time signature")->isChecked());
    auto* sample = section.findChild<QLabel*>("titleSample");
    EXPECT_EQ(sample->text(), "Mercy {Quillmarsh Choir / Key: Amaj / Tempo: 72 BPM / Time: 4/4}");
    EXPECT_TRUE(section.findChild<QLabel*>("outdatedWarning")->isVisibleTo(&section));
    // One click writes all four switches under their own keys. Time stays on although only the
    // shared key held it before, and artist and key are stored at the values they showed.
    section.findChild<QCheckBox*>("BPM")->click();
    EXPECT_EQ(defaults.boolValue("titles.tempo"), false);
    EXPECT_EQ(defaults.boolValue("titles.time"), true);
    EXPECT_EQ(defaults.boolValue("titles.artist"), true);
    EXPECT_EQ(defaults.boolValue("titles.key"), true);
    section.findChild<QCheckBox*>("Time signature")->click();
    EXPECT_FALSE(section.findChild<QLabel*>("outdatedWarning")->isVisibleTo(&section)) << "key on, no BPM or time";
    section.findChild<QCheckBox*>("Artist")->click();
    section.findChild<QCheckBox*>("Key")->click();
    // With all four parts off the braces stay, empty, and a note about the empty title appears.
    EXPECT_EQ(sample->text(), "Mercy {}");
    EXPECT_TRUE(section.findChild<QLabel*>("emptyTitleNote")->isVisibleTo(&section));
    EXPECT_TRUE(section.findChild<QLabel*>("outdatedWarning")->isVisibleTo(&section));
    // The lane switch starts on and is stored under a key apart from the four title parts.
    section.findChild<QCheckBox*>("Song name lane matches the title")->click();
    EXPECT_EQ(defaults.boolValue("titles.laneMatchesTitle"), false);
}

TEST(JobCardFields, BpmShowsUpToTwoFractionDigitsAndEditsWriteIntoTheJob)
{
    // The default locale is process-wide and decides the decimal mark and digit grouping. Fixing
    // it keeps "98.26" from depending on the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::ModelHarness harness("card");
    ConverterModel& model = harness.start();
    ConvertJob job;
    job.meta = {"Song", "", "Am", 98.256, "4:4"};
    job.status = ConvertJob::Status::done;
    job.detail = "Built";
    model.jobs().setJobs({job});
    // The card is given the job's id, so what it shows and edits is looked up in the job list.
    JobCard card(model.jobs(), job.id, {});
    card.show();
    // 98.256 is rounded to two digits for display only; the job keeps its own value.
    EXPECT_EQ(card.findChild<QLineEdit*>("fieldBPM")->text(), "98.26");
    EXPECT_FALSE(card.findChild<QLabel*>("editedBadge")->isVisibleTo(&card));
    QTest::keyClicks(card.findChild<QLineEdit*>("fieldArtist"), "Band");
    EXPECT_EQ(model.jobs().job(job.id)->meta.artist, "Band");
    model.jobs().updateJob(job.id, [](ConvertJob& edited) { edited.meta.bpm = 120; });
    // The tempo was changed in the model behind the card's back, and refresh() draws it again. A
    // whole number shows without decimals: "120", not "120.00".
    card.refresh();
    EXPECT_EQ(card.findChild<QLineEdit*>("fieldBPM")->text(), "120");
    // Never grouped: a tempo shows as it is typed.
    model.jobs().updateJob(job.id, [](ConvertJob& edited) { edited.meta.bpm = 1000; });
    card.refresh();
    // US English would normally group this as "1,000", so the field must switch grouping off.
    EXPECT_EQ(card.findChild<QLineEdit*>("fieldBPM")->text(), "1000");
}

TEST(JobCardFields, EscapePutsBackTheArtistTheFieldHeldWhenItWasEntered)
{
    testing::ModelHarness harness("card-escape");
    ConverterModel& model = harness.start();
    ConvertJob job;
    job.meta = {"Song", "Harbor Choir", "Am", 98, "4:4"};
    model.jobs().setJobs({job});
    JobCard card(model.jobs(), job.id, {});
    card.show();
    // The field has to receive real focus, because Escape goes back to the text it held when it
    // was entered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    auto* artist = card.findChild<QLineEdit*>("fieldArtist");
    auto* title = card.findChild<QLineEdit*>("fieldTitle");
    ASSERT_TRUE(artist && title);
    artist->setFocus();
    artist->selectAll();
    QTest::keyClicks(artist, "HALF TYPED");
    // Shows that the half-typed name had already reached the job. Escape therefore has to undo the
    // model as well as the field.
    ASSERT_EQ(model.jobs().job(job.id)->meta.artist, "HALF TYPED");
    QTest::keyClick(artist, Qt::Key_Escape);
    EXPECT_EQ(artist->text(), "Harbor Choir");
    EXPECT_EQ(model.jobs().job(job.id)->meta.artist, "Harbor Choir") << "the song the set is built from";
    // Moving on ends the editing of the artist field, which must not store the abandoned text
    // again.
    title->setFocus();
    EXPECT_EQ(model.jobs().job(job.id)->meta.artist, "Harbor Choir");
}

}  // namespace

}  // namespace kestrova
