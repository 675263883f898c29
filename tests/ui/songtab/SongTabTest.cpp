// The Song Editor's Song tab built as the editor builds it, through its entry in the tab list,
// over the real model: its controls write the job at once, its boxes come and go with the song
// and the main screen, the two-bar click preview renders what the song plays, and none of the
// file work it asks for (the guide stem check, the click pads, the preview's samples and render)
// runs on the window's thread.
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "SelvyUI/SongColorButton.h"
#include "songtab/views/ClickPreviewer.h"
#include "editor/views/SongEditorTabs.h"
#include "songtab/views/SongTab.h"
#include "common/views/ViewParts.h"
#include "fixtures/AudioFixtures.h"
#include "model/ModelHarness.h"
#include "ui/songtab/ClickBursts.h"
#include "packs/OwnRecordings.h"
#include "preview/StemMixPlayer.h"
#include "support/ParamNames.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <set>

namespace kestrova {

namespace songtabui {

namespace fs = std::filesystem;
using testing::waitUntil;

/// A sound device that plays nothing and remembers whether it runs.
struct SilentOutput : preview::AudioOutput {
    // Succeeds on each call: the assignment sets the flag and its value, true, is also the return
    // value, so the caller sees a device that started.
    bool start(preview::PreviewMixer&) override { return running = true; }
    void pause() override { running = false; }
    bool isRunning() const override { return running; }
    double latency() const override { return 0; }
    bool running = false;
};

// The shared fixture. A test opens the tab through openFromList or openQuiet, both of which set
// jobID and replace the job list with one song, then drives the widgets by object name and reads
// the outcome back through job().
class SongTabFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The harness has to start before the settings and click sounds are reached through
        // model().
        harness.start();
        // With the click track off the tab hides its click pads, so padsShown() would not turn
        // true and the tests that wait for it would time out.
        model().settings().controlTracks().setTrkClick(true);
        testing::useClickBursts(model().clickSounds(), harness.userLibrary());
    }

    ConverterModel& model() { return harness.model(); }
    // Looks the job up afresh on each call, so a test sees what a control has just written. The
    // pointer is dereferenced unchecked: jobID must name a job in the list, which holds once one
    // of the open functions has run.
    const ConvertJob& job() { return *model().jobs().job(jobID); }

    /// A stem-folder song of `stems` (plus "Guide" with `guide`) at 120 BPM in 4/4.
    ConvertJob stemSong(std::vector<std::string> stems, bool guide)
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        // One byte is enough for a stem to exist under its name; these files hold no audio, and
        // the previews in these tests sound the click bursts instead.
        for (const std::string& stem : stems) testing::writeFileBytes(song.sourceFolder / (stem + ".wav"), "x");
        if (guide) {
            testing::writeFileBytes(song.sourceFolder / "Guide.wav", "x");
            // The list was taken by value, so adding the guide leaves the caller's list alone. The
            // guide comes last, after the stems the test named.
            stems.push_back("Guide");
        }
        song.stems = stems;
        // The title carries its colour as a bracketed tag, which the colour button is expected to
        // show, and the meter is written with a colon where other tests use a slash.
        song.meta = Meta{"My Song [teal]", "Test Band", "Am", 120, "4:4"};
        return song;
    }

    /// Builds the tab as the editor does, through its entry in the tab list.
    QWidget* openFromList(ConvertJob song)
    {
        // The id is read before the song is moved into the job list on the next line; afterwards
        // the local song is no longer good to read.
        jobID = song.id;
        model().jobs().setJobs({std::move(song)});
        const std::vector<SongEditorTab> tabs = songEditorTabs();
        const auto entry = std::find_if(tabs.begin(), tabs.end(), [](const SongEditorTab& listed) { return listed.tag == 0; });
        EXPECT_NE(entry, tabs.end());
        // EXPECT_NE only records the failure and carries on, and an ASSERT cannot be used in a
        // function that returns a value, so this return keeps the end iterator from being
        // dereferenced.
        if (entry == tabs.end()) return nullptr;
        host = std::make_unique<QWidget>();
        host->resize(900, 560);
        // The host is passed as the parent and is kept in the fixture, so the returned pointer is
        // a borrowed one. The empty callback fills a slot of the context that these tests do not
        // use.
        QWidget* made = entry->make(SongEditorTabContext{harness.editorServices(), jobID, [] {}}, host.get());
        made->resize(900, 560);
        host->show();
        return made;
    }

    /// The tab itself with a silent output, so a preview can be seen to start.
    SongTab& openQuiet(ConvertJob song)
    {
        jobID = song.id;
        model().jobs().setJobs({std::move(song)});
        SongTab::Services services;
        auto output = std::make_unique<SilentOutput>();
        // The raw pointer is taken before ownership moves into the services and on to the tab. It
        // lets a test see whether the device runs, and is good only as long as the tab's side
        // keeps the output.
        device = output.get();
        services.output = std::move(output);
        // Reads chosenFolder when the button is pressed, not when the tab is built, so a test may
        // set the folder after opening the tab. An empty value stands for a chooser that returned
        // no folder.
        services.chooseFolder = [this] { return chosenFolder; };
        tab = std::make_unique<SongTab>(SongEditorTabContext{harness.editorServices(), jobID, [] {}}, std::move(services));
        tab->resize(900, 560);
        tab->show();
        return *tab;
    }

    template <class T>
    T* find(QWidget* root, const QString& name)
    {
        // Searches all descendants by object name and type, and returns null when none matches.
        // Renaming a control in the tab therefore means changing the names here too.
        return root->findChild<T*>(name);
    }
    // isVisibleTo asks whether the widget would be visible if root were, so the answer does not
    // depend on the window itself being on screen. A null widget counts as not shown.
    bool shown(QWidget* root, QWidget* widget) { return widget && widget->isVisibleTo(root); }
    bool padsShown(QWidget* root)
    {
        // Both halves are needed: the pads are read off the window's thread, so the box can be
        // asked for before the cache is filled. Tests poll this through waitUntil instead of
        // checking it once.
        return model().templatePads().clickPadsCache().has_value() && shown(root, find<QWidget>(root, "clickSounds"));
    }

    /// Presses the preview and waits for it to sound; the clip playing, or null when none started.
    std::shared_ptr<const preview::AudioClip> press(SongTab& songTab)
    {
        // The spy is set up before the click, so a start signalled during the click itself is
        // counted too.
        QSignalSpy started(&songTab.previewer(), &ClickPreviewer::started);
        find<QPushButton>(&songTab, "previewClick")->click();
        if (!waitUntil([&] { return started.count() > 0; })) return nullptr;
        return songTab.previewer().audition().playing();
    }
    /// A press that plays nothing: every worker it started has come back, and still nothing sounds.
    bool pressSilent(SongTab& songTab)
    {
        QSignalSpy started(&songTab.previewer(), &ClickPreviewer::started);
        find<QPushButton>(&songTab, "previewClick")->click();
        // One wait is not enough. The first lets the running workers finish, the 50 ms of event
        // loop delivers their results and lets those start further work, the second wait finishes
        // that, and the last processEvents delivers what it posted.
        model().backgroundWork().waitForDone();
        QTest::qWait(50);
        model().backgroundWork().waitForDone();
        QCoreApplication::processEvents();
        // Two conditions: no new start was signalled, and the clip of an earlier press is gone as
        // well. A press that merely left the old clip playing would fail here.
        return started.count() == 0 && !songTab.previewer().audition().playing();
    }
    void setMeter(double bpm, const std::string& timeSig)
    {
        // Changes the job in the model directly, past the text fields, so a test can set values
        // without typing them and the tab has to pick them up from the job.
        model().jobs().updateJob(jobID, [&](ConvertJob& j) {
            j.meta.bpm = bpm;
            j.meta.timeSig = timeSig;
        });
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the tab and
    // the host, which use the harness's model and services, must be gone before it.
    testing::ModelHarness harness{"songtab-ui"};
    selvy::Uuid jobID;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<SongTab> tab;
    // Not owned, and null until openQuiet has run; openFromList does not set it.
    SilentOutput* device = nullptr;
    std::optional<fs::path> chosenFolder;
};

TEST_F(SongTabFlow, TheListOffersItAsTagZeroSongInAScrollArea)
{
    const std::vector<SongEditorTab> tabs = songEditorTabs();
    ASSERT_FALSE(tabs.empty());
    EXPECT_EQ(tabs.front().tag, 0);
    EXPECT_EQ(tabs.front().title, "Song");
    EXPECT_EQ(tabs.front().symbol, "info.circle");
    QWidget* made = openFromList(stemSong({"Drums", "Bass"}, true));
    ASSERT_NE(made, nullptr);
    auto* scroll = qobject_cast<QScrollArea*>(made);
    ASSERT_NE(scroll, nullptr);
    auto* songTab = qobject_cast<SongTab*>(scroll->widget());
    ASSERT_NE(songTab, nullptr);
    EXPECT_EQ(find<QLineEdit>(songTab, "title")->text(), "My Song [teal]");
    EXPECT_EQ(find<QLineEdit>(songTab, "bpm")->text(), "120");
    EXPECT_EQ(find<QLineEdit>(songTab, "timeSig")->text(), "4:4");
    EXPECT_EQ(find<selvy::ui::SongColorButton>(songTab, "songColor")->color(), std::optional<std::string>("teal"));
    // The pads arrive from background work, so the test waits for them before reading on.
    ASSERT_TRUE(waitUntil([&] { return padsShown(songTab); }));
    // A whole tempo is shown without decimals; the next test checks that 92.5 keeps its fraction.
    EXPECT_EQ(find<QPushButton>(songTab, "previewClick")->text(), "Preview at 120 BPM");
    // Nothing is cut off at the editor's smallest size: the tab scrolls down, never sideways.
    EXPECT_LE(songTab->minimumSizeHint().width(), 900);
}

TEST_F(SongTabFlow, FieldsAndTagsWriteTheJobAsTheUserTypes)
{
    SongTab& songTab = openQuiet(stemSong({"Drums"}, true));
    auto* title = find<QLineEdit>(&songTab, "title");
    title->clear();
    QTest::keyClicks(title, "Harbor");
    EXPECT_EQ(job().meta.title, "Harbor");
    auto* bpm = find<QLineEdit>(&songTab, "bpm");
    // Selecting the text makes the first key replace the "120" that is there, instead of adding to
    // it.
    bpm->selectAll();
    QTest::keyClicks(bpm, "92.5");
    EXPECT_DOUBLE_EQ(job().meta.bpm, 92.5);
    EXPECT_EQ(find<QPushButton>(&songTab, "previewClick")->text(), "Preview at 92.5 BPM");

    auto* tags = find<QLineEdit>(&songTab, "tags");
    EXPECT_EQ(tags->text(), "");
    QTest::keyClicks(tags, "Worship, fast #Live");
    // Commas, spaces and the # sign all part or mark tags and are not stored: "Worship, fast
    // #Live" becomes three plain names. The field keeps the text as typed until Return rewrites it
    // from the tags, so the cursor is not disturbed in mid-word.
    EXPECT_EQ(job().tags, (std::vector<std::string>{"Worship", "fast", "Live"}));
    EXPECT_EQ(tags->text(), "Worship, fast #Live");
    QTest::keyClick(tags, Qt::Key_Return);
    EXPECT_EQ(tags->text(), "#Worship #fast #Live");

    auto* inTitle = find<QCheckBox>(&songTab, "tagsInTitle");
    EXPECT_TRUE(inTitle->isChecked());
    inTitle->click();
    EXPECT_EQ(job().tagsInTitle, false);

    chosenFolder = harness.root() / "AbleSet Setup";
    EXPECT_TRUE(shown(&songTab, find<QLabel>(&songTab, "copyFolderNone")));
    find<QPushButton>(&songTab, "chooseCopyFolder")->click();
    EXPECT_EQ(job().copyFolder, chosenFolder);
    // The label may shorten what it paints to fit its width, so the full text is compared.
    EXPECT_EQ(find<ViewParts::ElidedLabel>(&songTab, "copyFolderName")->fullText(), "AbleSet Setup");
    find<QToolButton>(&songTab, "clearCopyFolder")->click();
    EXPECT_EQ(job().copyFolder, std::nullopt);
    EXPECT_TRUE(shown(&songTab, find<QLabel>(&songTab, "copyFolderNone")));
}

TEST_F(SongTabFlow, ShownAgainTheTagsReadAsTheJobHoldsThem)
{
    SongTab& songTab = openQuiet(stemSong({"Drums"}, true));
    auto* tags = find<QLineEdit>(&songTab, "tags");
    QTest::keyClicks(tags, "live Live #LIVE");
    EXPECT_EQ(tags->text(), "live Live #LIVE");
    // Tags that differ only in case count as one, and the first spelling wins: "live", "Live" and
    // "LIVE" leave just "live".
    EXPECT_EQ(job().tags, (std::vector<std::string>{"live"}));
    // Another tab comes to the front and this one back.
    songTab.hide();
    songTab.show();
    EXPECT_EQ(tags->text(), "#live");
}

TEST_F(SongTabFlow, GuideButtonsFollowTheMainScreenUntilTheSongPicksOne)
{
    // With the guide track and AbleSet cues both on, the main screen's choice is Cues, which is
    // the button a song without its own choice should highlight.
    model().settings().controlTracks().setTrkGuide(true);
    model().settings().controlTracks().setAbleSetCues(true);
    SongTab& songTab = openQuiet(stemSong({"Drums"}, false));
    auto* audio = find<QPushButton>(&songTab, "guide:Audio");
    auto* rack = find<QPushButton>(&songTab, "guide:Drum Rack");
    auto* cues = find<QPushButton>(&songTab, "guide:AbleSet Cues");
    auto* follow = find<QPushButton>(&songTab, "followMainScreen");
    auto* caption = find<QLabel>(&songTab, "guideCaption");
    // The song's folder has no guide recording: once the check is back, Audio is off.
    ASSERT_TRUE(waitUntil([&] { return !audio->isEnabled(); }));
    EXPECT_EQ(audio->toolTip(), "This song has no guide stem to play");
    EXPECT_TRUE(cues->isChecked());
    EXPECT_FALSE(shown(&songTab, follow));
    EXPECT_EQ(caption->text(), "Following the Guide setting on the main screen. Pick one to set it for this song.");
    rack->click();
    EXPECT_EQ(job().guideModeRaw, std::optional<int64_t>(1));
    EXPECT_TRUE(rack->isChecked());
    EXPECT_FALSE(cues->isChecked());
    EXPECT_EQ(caption->text(), "Set for this song.");
    EXPECT_TRUE(shown(&songTab, follow));
    follow->click();
    // Following again clears the stored value rather than copying the main screen's choice into
    // the song, so the highlight returns to Cues because it is read from the settings.
    EXPECT_EQ(job().guideModeRaw, std::nullopt);
    EXPECT_TRUE(cues->isChecked());
    EXPECT_FALSE(shown(&songTab, follow));
}

/// One way a guide choice is picked: the button pressed, how the press arrives, the song's own
/// mode before it, and the mode the song then holds.
struct GuidePick {
    const char* label;
    // Empty means the song has no choice of its own and follows the main screen; otherwise the
    // stored number, 1 for Drum Rack and 2 for AbleSet Cues in the cases below.
    std::optional<int64_t> ownBefore;
    const char* button;
    std::function<void(QPushButton*)> press;
    int64_t stored;
};

// GoogleTest finds this by argument lookup and prints the label in its messages; without it a
// parameter of this type would be shown as raw bytes.
void PrintTo(const GuidePick& pick, std::ostream* out) { *out << pick.label; }

class GuidePicks : public SongTabFlow, public ::testing::WithParamInterface<GuidePick> {};

TEST_P(GuidePicks, StoreTheChoiceAndLeaveOnlyItHighlighted)
{
    // The main screen's guide is AbleSet Cues, which a song without its own choice follows.
    model().settings().controlTracks().setTrkGuide(true);
    model().settings().controlTracks().setAbleSetCues(true);
    ConvertJob song = stemSong({"Drums"}, false);
    // Set before the tab opens, so the buttons are first drawn with this choice and the press acts
    // on that state.
    song.guideModeRaw = GetParam().ownBefore;
    SongTab& songTab = openQuiet(std::move(song));
    GetParam().press(find<QPushButton>(&songTab, GetParam().button));
    EXPECT_EQ(job().guideModeRaw, std::optional<int64_t>(GetParam().stored));
    // Walks all the options, so it catches both a picked button left unhighlighted and an earlier
    // one still highlighted beside it.
    for (const SongGuideChoice::GuideOption& option : SongGuideChoice::guideModeOptions())
        EXPECT_EQ(find<QPushButton>(&songTab, QString::fromStdString("guide:" + option.title))->isChecked(),
                  static_cast<int64_t>(option.mode) == GetParam().stored)
            << option.title;
    EXPECT_EQ(find<QLabel>(&songTab, "guideCaption")->text(), "Set for this song.");
}

const auto clickGuideButton = [](QPushButton* button) { button->click(); };
// Goes through focus and key events rather than click(), the path a keyboard user takes.
const auto spaceOnGuideButton = [](QPushButton* button) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
};
const auto toggleGuideButton = [](QPushButton* button) { testing::toggleAccessibly(button); };

// The telling cases press a button that is already highlighted. A press on the Cues the main
// screen highlights must store 2 as the song's own choice, and a Toggle on the song's own Drum
// Rack must keep 1 rather than switch it off.
INSTANTIATE_TEST_SUITE_P(
    Arrivals, GuidePicks,
    ::testing::Values(GuidePick{"a click on Drum Rack", std::nullopt, "guide:Drum Rack", clickGuideButton, 1},
                      GuidePick{"the space key on Drum Rack", std::nullopt, "guide:Drum Rack", spaceOnGuideButton, 1},
                      GuidePick{"a screen reader's Toggle on Drum Rack", std::nullopt, "guide:Drum Rack", toggleGuideButton, 1},
                      GuidePick{"a screen reader's Toggle on Drum Rack over the song's own Cues", 2, "guide:Drum Rack", toggleGuideButton, 1},
                      GuidePick{"a click on the Cues the main screen highlights", std::nullopt, "guide:AbleSet Cues", clickGuideButton, 2},
                      GuidePick{"a screen reader's Toggle on the Cues the main screen highlights", std::nullopt, "guide:AbleSet Cues",
                                toggleGuideButton, 2},
                      GuidePick{"a screen reader's Toggle on the song's own Drum Rack", 1, "guide:Drum Rack", toggleGuideButton, 1}),
    selvy::test::LabelName{});

TEST_F(SongTabFlow, NineStemsOpenInTwoColumnsAndCheckingKeepsThePitch)
{
    SongTab& songTab = openQuiet(stemSong({"Drums", "Perc", "Bass", "Keys", "Pad", "Gtr 1", "Gtr 2", "Vox", "BGV"}, true));
    auto* toggle = find<QToolButton>(&songTab, "noShiftToggle");
    EXPECT_EQ(find<QLabel>(&songTab, "noShiftCount")->text(), "none");
    EXPECT_FALSE(shown(&songTab, find<QCheckBox>(&songTab, "noShift:Drums")));
    toggle->click();
    EXPECT_TRUE(shown(&songTab, find<QCheckBox>(&songTab, "noShift:Drums")));
    // Nine boxes split as 5 and 4, the odd one going to the first column. The song holds ten names
    // with Guide, but Guide gets no box, which is also why the count reads "1 of 9".
    EXPECT_EQ(find<QWidget>(&songTab, "noShiftColumn0")->findChildren<QCheckBox*>().size(), 5);
    EXPECT_EQ(find<QWidget>(&songTab, "noShiftColumn1")->findChildren<QCheckBox*>().size(), 4);
    EXPECT_EQ(find<QCheckBox>(&songTab, "noShift:Guide"), nullptr);
    find<QCheckBox>(&songTab, "noShift:Drums")->click();
    EXPECT_TRUE(job().noShift.contains("Drums"));
    EXPECT_EQ(find<QLabel>(&songTab, "noShiftCount")->text(), "1 of 9");
    toggle->click();
    EXPECT_FALSE(shown(&songTab, find<QCheckBox>(&songTab, "noShift:Drums")));
    // The count beside the button opens and closes the list too.
    QTest::mouseClick(find<QLabel>(&songTab, "noShiftCount"), Qt::LeftButton);
    EXPECT_TRUE(shown(&songTab, find<QCheckBox>(&songTab, "noShift:Drums")));
    QTest::mouseClick(find<QLabel>(&songTab, "noShiftCount"), Qt::LeftButton);
    EXPECT_FALSE(shown(&songTab, find<QCheckBox>(&songTab, "noShift:Drums")));
}

TEST_F(SongTabFlow, ASongWithoutStemsHasNoPitchBoxAndTheClickSwitchHidesThePads)
{
    SongTab& songTab = openQuiet(stemSong({}, false));
    EXPECT_FALSE(shown(&songTab, find<QWidget>(&songTab, "noShift")));
    ASSERT_TRUE(waitUntil([&] { return padsShown(&songTab); }));
    QCheckBox* sixteenth = nullptr;
    // The pad's box is found by its caption, compared in upper case so that the caption's own
    // casing does not matter.
    for (QCheckBox* check : find<QWidget>(&songTab, "clickSounds")->findChildren<QCheckBox*>())
        if (check->text().toUpper() == "SIXTEENTH") sixteenth = check;
    ASSERT_NE(sixteenth, nullptr);
    EXPECT_FALSE(sixteenth->isChecked());
    sixteenth->click();
    // Checking the box stores an explicit "not muted" under the pad's name. at() throws when there
    // is no entry, so this also proves that one was written; the sixteenth starts out unchecked
    // without it.
    EXPECT_EQ(job().clickMutes.at("SIXTEENTH"), false);
    model().settings().controlTracks().setTrkClick(false);
    EXPECT_FALSE(shown(&songTab, find<QWidget>(&songTab, "clickSounds")));
}

// --- A song already built -------------------------------------------------------------------------

/// A press on a control of a choice a song's build makes, and how the press arrives.
struct BuiltSongPress {
    const char* label;
    const char* control;  ///< the object name of the button or check box
    std::function<void(QAbstractButton*)> press;
};
void PrintTo(const BuiltSongPress& value, std::ostream* out) { *out << value.label; }

class BuiltSongPresses : public SongTabFlow, public ::testing::WithParamInterface<BuiltSongPress> {};

TEST_P(BuiltSongPresses, ChangeNothingAndTheTabSaysWhereABuiltSongChangesThem)
{
    // The main screen's guide is AbleSet Cues; the song was built with a Drum Rack.
    model().settings().controlTracks().setTrkGuide(true);
    model().settings().controlTracks().setAbleSetCues(true);
    ConvertJob song = stemSong({"Drums", "Bass"}, true);
    // These flags together make the job a built song from the library. builtGuideMode is set to
    // differ from the main screen's Cues, so the highlight shows which of the two the tab reads.
    song.isManual = false;
    song.loadedFromLibrary = true;
    song.loaded = true;
    song.noShift = {"Drums"};
    song.builtGuideMode = GuideMode::rack;
    // The chooser would hand back a real folder if it were opened, so a copyFolder that stays
    // empty proves that the press did not get through.
    chosenFolder = harness.root() / "AbleSet Setup";
    SongTab& songTab = openQuiet(std::move(song));
    // The stem list starts closed; it is opened so that the pitch boxes are on show for the press.
    // This toggle still works for a built song.
    find<QToolButton>(&songTab, "noShiftToggle")->click();
    auto* control = find<QAbstractButton>(&songTab, GetParam().control);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->isEnabled());
    GetParam().press(control);
    QCoreApplication::processEvents();

    EXPECT_EQ(job().guideModeRaw, std::nullopt);
    EXPECT_EQ(job().noShift, (std::set<std::string>{"Drums"}));
    EXPECT_EQ(job().copyFolder, std::nullopt);
    // Checked after the press, so a button whose state was set from outside has to be back at Drum
    // Rack, the guide the song was built with.
    for (const SongGuideChoice::GuideOption& option : SongGuideChoice::guideModeOptions())
        EXPECT_EQ(find<QPushButton>(&songTab, QString::fromStdString("guide:" + option.title))->isChecked(), option.mode == GuideMode::rack)
            << option.title;
    // The boxes must again agree with the job, even in the case that unchecked Drums from outside.
    EXPECT_TRUE(find<QCheckBox>(&songTab, "noShift:Drums")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(&songTab, "noShift:Bass")->isChecked());
    EXPECT_EQ(find<QLabel>(&songTab, "guideCaption")->text(),
              "A built song plays the guide it was built with. Drum Rack and Cues above the Song Library's song list switch the library's "
              "songs between the two.");
    EXPECT_FALSE(shown(&songTab, find<QPushButton>(&songTab, "followMainScreen")));
    auto* noShiftNote = find<QLabel>(&songTab, "noShiftNote");
    ASSERT_NE(noShiftNote, nullptr);
    EXPECT_TRUE(shown(&songTab, noShiftNote));
    EXPECT_EQ(noShiftNote->text(), "Which stems keep their pitch is set as a song is built: a built song keeps what it was built with.");
    auto* folderNote = find<QLabel>(&songTab, "copyFolderNote");
    ASSERT_NE(folderNote, nullptr);
    EXPECT_TRUE(shown(&songTab, folderNote));
    EXPECT_EQ(folderNote->text(), "A folder is copied in as a song is built. For a built song, add or remove it in the song's folder: Show "
                                  "in File Manager in the song's menu in the Song Library.");
    // "none" would claim the built project holds no folder, which the song's job cannot know.
    EXPECT_FALSE(shown(&songTab, find<QLabel>(&songTab, "copyFolderNone")));
}

// On a disabled button click() does nothing, so this and the space key check that the control
// really is disabled; setFromOutside below covers the way round that.
const auto clickButton = [](QAbstractButton* button) { button->click(); };
const auto spaceOnButton = [](QAbstractButton* button) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
};
// A disabled control offers a screen reader no action; its checked state can still be set from
// outside the click path, which must reach the song no more than a click does.
const auto setFromOutside = [](QAbstractButton* button) { button->setChecked(!button->isChecked()); };

INSTANTIATE_TEST_SUITE_P(
    Presses, BuiltSongPresses,
    ::testing::Values(BuiltSongPress{"a click on Audio", "guide:Audio", clickButton},
                      BuiltSongPress{"the space key on AbleSet Cues", "guide:AbleSet Cues", spaceOnButton},
                      BuiltSongPress{"AbleSet Cues checked from outside", "guide:AbleSet Cues", setFromOutside},
                      BuiltSongPress{"a click on Bass's pitch", "noShift:Bass", clickButton},
                      BuiltSongPress{"Drums's pitch unchecked from outside", "noShift:Drums", setFromOutside},
                      BuiltSongPress{"a click on Choose Folder", "chooseCopyFolder", clickButton},
                      BuiltSongPress{"the space key on Choose Folder", "chooseCopyFolder", spaceOnButton}),
    selvy::test::LabelName{});

// --- The two-bar preview --------------------------------------------------------------------------

class ClickPreview : public SongTabFlow {};

TEST_F(ClickPreview, TwoBarsOfSixEightAtOneTwentyLastThreeSecondsPlusTheTail)
{
    SongTab& songTab = openQuiet(stemSong({"Drums"}, true));
    setMeter(120, "6/8");
    const auto clip = press(songTab);
    ASSERT_NE(clip, nullptr);
    // An eighth at 120 BPM lasts 0.25 s, so a 6/8 bar lasts 1.5 s and two bars 3 s; the remaining
    // 0.6 s is the tail that lets the last click ring out.
    EXPECT_EQ(clip->samples.size(), static_cast<std::size_t>(3.6 * 44100));
    EXPECT_TRUE(device->running);
    // Bar two starts on the accent at 1.5 s.
    EXPECT_NEAR(clip->samples[static_cast<std::size_t>(1.5 * 44100)], 0.8f * 0.9f, 1e-3);
}

TEST_F(ClickPreview, TheSixteenthSoundsOnlyOnceChecked)
{
    SongTab& songTab = openQuiet(stemSong({"Drums"}, true));
    // At 120 BPM the first sixteenth falls 0.125 s in.
    const auto sixteenthFrame = static_cast<std::size_t>(0.125 * 44100);
    auto clip = press(songTab);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples[sixteenthFrame], 0.0f);
    songTab.model().setPadOn("SIXTEENTH", true);
    // A clip already rendered does not change with the pads, so the preview is pressed again to
    // get one with the sixteenth in it.
    clip = press(songTab);
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR(clip->samples[sixteenthFrame], 0.2f * 0.9f, 1e-3);
}

TEST_F(ClickPreview, UnplayableTempoMeterOrMutesStopWhatPlaysAndStaySilent)
{
    SongTab& songTab = openQuiet(stemSong({"Drums"}, true));
    // A tempo of zero and one below it, and meters with no beats or far too many: each must yield
    // no preview.
    const std::vector<std::pair<double, std::string>> unplayable{{0, "4/4"}, {120, "0/4"}, {120, "100/4"}, {-5, "4/4"}};
    for (const auto& [bpm, timeSig] : unplayable) {
        // Each round first goes back to a playable song and starts it, so that the silent press
        // has something to stop; otherwise a device that was idle anyway would pass.
        setMeter(120, "4/4");
        ASSERT_NE(press(songTab), nullptr);
        setMeter(bpm, timeSig);
        EXPECT_TRUE(pressSilent(songTab)) << bpm << " " << timeSig;
        EXPECT_FALSE(device->running) << bpm << " " << timeSig;
    }
    setMeter(120, "4/4");
    ASSERT_NE(press(songTab), nullptr);
    // Muting all four pads leaves nothing to sound although tempo and meter are fine, and that too
    // must stop the clip started just before.
    for (const char* pad : {"ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH"}) songTab.model().setPadOn(pad, false);
    EXPECT_TRUE(pressSilent(songTab));
    EXPECT_FALSE(device->running);
}

TEST_F(ClickPreview, StopSilencesAndAPressAgainStartsAfresh)
{
    SongTab& songTab = openQuiet(stemSong({"Drums"}, true));
    auto* stop = find<QToolButton>(&songTab, "stopClickPreview");
    // Stop with nothing playing does nothing.
    stop->click();
    EXPECT_FALSE(device->running);
    ASSERT_NE(press(songTab), nullptr);
    stop->click();
    EXPECT_FALSE(device->running);
    EXPECT_EQ(songTab.previewer().audition().playing(), nullptr);
    // Two quick presses: the first is dropped and only the second sounds.
    QSignalSpy started(&songTab.previewer(), &ClickPreviewer::started);
    find<QPushButton>(&songTab, "previewClick")->click();
    find<QPushButton>(&songTab, "previewClick")->click();
    ASSERT_TRUE(waitUntil([&] { return started.count() > 0; }));
    // Once the first start has been seen, the workers are allowed to finish and the event loop
    // runs on, so a late start from the dropped press would be counted and make the total 2.
    model().backgroundWork().waitForDone();
    QTest::qWait(50);
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(device->running);
}

// --- The window's thread stays off the disk --------------------------------------------------------

TEST_F(SongTabFlow, OpeningCheckingAndPreviewingMakeNoFileCallOnTheWindowsThread)
{
    const char* resources = std::getenv("SELVYCORE_RESOURCES");
    std::vector<std::string> roots{harness.root().string()};
    // The resources folder is watched as well when the variable names one. It may be given as a
    // relative path, so it is made absolute like the harness's root.
    if (resources) roots.emplace_back(fs::absolute(resources).string());
    std::vector<const char*> rootNames;
    // The names point into the strings held by roots, so roots must be complete before this loop
    // and must outlive the call that takes the pointers.
    for (const std::string& root : roots) rootNames.push_back(root.c_str());
    ConvertJob song = stemSong({"Drums", "Bass"}, true);
    // Written before the watch starts: the watch is about what the tab does.
    if (!testing::GuiThreadFileCalls::start(rootNames.data(), static_cast<int>(rootNames.size())))
        GTEST_SKIP() << "file calls cannot be watched in this build";
    SongTab& songTab = openQuiet(song);
    ASSERT_TRUE(waitUntil([&] { return padsShown(&songTab); }));
    ASSERT_NE(press(songTab), nullptr);
    find<QToolButton>(&songTab, "noShiftToggle")->click();
    find<QPushButton>(&songTab, "guide:Audio")->click();
    // Shown again, the tab asks the song's folder once more.
    songTab.hide();
    songTab.show();
    // Waits for the work that showing the tab again has started, then delivers its results, so
    // that file calls made while handling them are on record before the check.
    model().backgroundWork().waitForDone();
    QCoreApplication::processEvents();
    testing::expectNoGuiThreadFileCalls();
}

}  // namespace songtabui

}  // namespace kestrova
