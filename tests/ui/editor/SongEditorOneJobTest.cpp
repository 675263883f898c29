// One song under every tab of the Song Editor: an edit made on one tab keeps its value in the
// job, in the draft on disk and on the other tabs' views whatever is edited on the other tabs
// before or after it. The tabs are the app's own, made by the real editor window over the model.
#include "editor/views/SongEditorTabs.h"
#include "editor/views/SongEditorWindow.h"
#include "converter/DraftService.h"
#include "converter/JobListService.h"
#include "cuelibrary/ClickSoundsService.h"
#include "defaults/SettingsService.h"
#include "defaults/LaneDefaultsService.h"
#include "lyrics/views/LyricsTab.h"
#include "preview/StemMixPlayer.h"
#include "sections/views/SectionsTab.h"
#include "songtab/views/SongTab.h"
#include "tracks/views/ReturnsEditor.h"
#include "tracks/views/SectionNotesSheet.h"
#include "fixtures/AudioFixtures.h"
#include "model/ModelHarness.h"
#include "ui/songtab/ClickBursts.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kestrova {

namespace onejob {

namespace fs = std::filesystem;
using testing::waitUntil;

// Runs a table of user edits, each once before and once after the edits of the other tabs, and
// checks that its value survives. Each table entry carries its own functions: one drives the real
// widgets, one reduces a ConvertJob to text, and one looks at the views. Because the value is
// plain text taken from a ConvertJob, the same function serves the live job, the Sections tab's
// job and the draft read back from disk. The fixture builds a fresh model, song and window for
// each case, and the functions reach the widgets through it. Much of the work is queued, so steps
// that depend on it wait or process events first.
class OneJobUnderEveryTab;

/// An edit a user makes on one tab, what it leaves in a job, and the views that show it.
struct TabEdit {
    // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
    // be unique in the table.
    const char* name;
    /// The title of the tab it is made on.
    const char* tab;
    // Drives the widgets as a user would. An ASSERT inside leaves only this function, so the test
    // has to look for a fatal failure after each call.
    std::function<void(OneJobUnderEveryTab&)> make;
    /// The edit's value as a job holds it, and the value it must have.
    std::function<std::string(const ConvertJob&)> value;
    // Compared as text, so a number, a map of mutes and a list of lanes all go through the same
    // check.
    std::string expected;
    /// Checks every view that shows the value.
    std::function<void(OneJobUnderEveryTab&)> expectShown;
};

/// The edit under test, made before or after an edit on every other tab.
struct Case {
    // Points into the static table of tabEdits(), which lives as long as the program; nothing is
    // owned here.
    const TabEdit* edit;
    // True makes the edit before the other tabs' edits, false after them.
    bool first;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.edit->name << " on the " << c.edit->tab << " tab, " << (c.first ? "before" : "after") << " the other tabs' edits";
}

// Builds names such as "BpmThenEveryOtherTab" and "BpmAfterEveryOtherTab". The suffix keeps the
// two cases of one edit apart, as gtest refuses duplicate names.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.edit->name) + (info.param.first ? "ThenEveryOtherTab" : "AfterEveryOtherTab");
}

// Puts "|" between parts, so {"INTRO", "VERSE", "VERSE"} becomes "INTRO|VERSE|VERSE" and an empty
// list becomes "". The separator depends on the text so far, so an empty first part leaves no
// trace.
std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "|") + part;
    return text;
}

// Members are public because the functions in the edit table are plain lambdas, not members of the
// fixture, and work through these helpers.
class OneJobUnderEveryTab : public ::testing::TestWithParam<Case> {
public:
    // The order matters: the model has to run before its settings are changed, and the song has to
    // be listed and marked as the one being edited before the window is made. A fatal failure here
    // makes gtest skip the test body.
    void SetUp() override
    {
        harness.start();
        ControlTrackSettings& tracks = model().settings().controlTracks();
        tracks.setTrkClick(true);
        tracks.setTrkGuide(true);
        tracks.setTrkLyrics(true);
        // No default lanes: the Lyrics tab's first showing adds none of its own.
        model().laneDefaults().setLyricDefaults({});
        // The click pads play bursts of the user's own: a click that sounds peaks well above silence.
        testing::useClickBursts(model().clickSounds(), harness.userLibrary());

        ConvertJob song;
        song.isManual = true;
        song.loaded = true;
        song.sourceFolder = harness.root() / "Stems";
        // A stem folder is listed with its folder as its set, as the scan lists it.
        song.alsURL = song.sourceFolder;
        fs::create_directories(song.sourceFolder);
        for (const char* stem : {"Drums", "Bass"})
            selvy::fixtures::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), selvy::fixtures::tone(6, 220, 44100, 1));
        song.stems = {"Drums", "Bass"};
        // Title, artist, key, tempo and meter. The tempo and meter differ from the 96 and "3:4"
        // typed later, so an edit that never arrives cannot pass. The meter is held with a colon,
        // while the Sections tab's chip writes it with a slash.
        song.meta = Meta{"Harbor", "Test Band", "Am", 120, "4:4"};
        song.sectionNames = {"INTRO", "VERSE"};
        // One entry for each section name, in the same order.
        song.sectionBeats = {0, 8};
        // Read before the song is moved into the list, since a moved-from song no longer has a
        // value to rely on.
        jobID = song.id;
        model().jobs().setJobs({std::move(song)});
        model().jobs().setEditingJobID(jobID);
        editors = std::make_unique<SongEditorWindow>(harness.editorServices(), SongEditorHooks{}, songEditorTabs());
        editors->resize(1120, 720);
        editors->show();
        // The editor and its tab view may come only after the window is shown, and every helper
        // below dereferences them.
        ASSERT_TRUE(waitUntil([&] { return editors->editor() && editors->editor()->tabView(); }));
    }
    // The window goes first, so no view is left when the model stops. The queues are then drained
    // and the events they posted delivered, all before the harness stops the model those tasks may
    // still use.
    void TearDown() override
    {
        editors.reset();
        model().backgroundWork().waitForDone();
        model().workers().waitForDone();
        model().fileWork().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        harness.stop();
    }

    ConverterModel& model() { return harness.model(); }
    // Looks the job up at every call, so a check reads the song as it is now. The job must be in
    // the list, as the result is dereferenced at once.
    const ConvertJob& job() { return *model().jobs().job(jobID); }
    SongEditor& editor() { return *editors->editor(); }

    /// Brings the tab of that title to the front, as a click on it does.
    void select(const char* title)
    {
        QTabWidget* tabs = editor().tabView();
        // A tab title doubles its ampersand so that Qt does not take it for a shortcut: "Lyrics &&
        // Chords" is compared as "Lyrics & Chords". A title that matches no tab leaves the current
        // one in front.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).replace("&&", "&") == title) tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    // Finds a view by its C++ type anywhere below the editor, so the view need not be on the tab
    // in front.
    template <class Tab>
    Tab& tab()
    {
        auto* found = editor().findChild<Tab*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Returns the first widget with that accessible name that is not itself hidden, or null.
    // isHidden() ignores hidden parents, so widgets on a tab behind the front one are still found.
    template <class Widget>
    Widget* named(QWidget& in, const QString& accessibleName)
    {
        for (Widget* widget : in.findChildren<Widget*>())
            if (widget->accessibleName() == accessibleName && !widget->isHidden()) return widget;
        return nullptr;
    }
    SongTab& songTab() { return tab<SongTab>(); }
    SectionsTab& sectionsTab() { return tab<SectionsTab>(); }
    QLineEdit* songField(const char* name) { return songTab().findChild<QLineEdit*>(name); }
    /// The click pads the Song tab shows, once they are read.
    std::vector<QCheckBox*> padChecks()
    {
        std::vector<QCheckBox*> pads;
        // A pad is known by its object name, which starts with "pad:". The list is empty until the
        // pads are read, so a caller that needs them waits for it to fill.
        for (QCheckBox* check : songTab().findChildren<QCheckBox*>())
            if (check->objectName().startsWith("pad:") && !check->isHidden()) pads.push_back(check);
        return pads;
    }
    /// The texts of the Sections tab's tempo and meter chips as they show now.
    std::vector<std::string> sectionsChips()
    {
        std::vector<std::string> chips;
        for (QLabel* chip : sectionsTab().findChildren<QLabel*>("sectionsChip"))
            if (!chip->isHidden()) chips.push_back(chip->text().toStdString());
        return chips;
    }
    /// The loudest sample of the click the Sections tab plays with the song, once it is rendered.
    float sectionsClickPeak()
    {
        SectionsTab& sections = sectionsTab();
        select("Sections");
        // The song's audio has to be loaded before the click is rendered along with it.
        EXPECT_TRUE(waitUntil([&] { return sections.controller().audioSeconds() > 0; }));
        auto* click = sections.findChild<QCheckBox*>("sectionsClick");
        EXPECT_NE(click, nullptr);
        // -1 cannot be mistaken for a peak, so a missing checkbox or clip fails the comparison
        // with silence instead of passing as 0.
        if (!click) return -1;
        // A click toggles, so it is sent only when the box is off.
        if (!click->isChecked()) click->click();
        const preview::AuxVoices& voices = sections.player().voices();
        // Both conditions are needed: a clip may be present while another render is still running,
        // and an idle renderer alone does not prove that there is a clip.
        EXPECT_TRUE(waitUntil([&] { return !sections.controller().previews().rendering() && voices.clip(preview::Voice::click) != nullptr; }));
        const std::shared_ptr<const preview::AudioClip>& clip = voices.clip(preview::Voice::click);
        if (!clip) return -1;
        float peak = 0;
        for (const float sample : clip->samples) peak = std::max(peak, std::abs(sample));
        return peak;
    }

    // Declared before the window, so it is destroyed after it.
    testing::ModelHarness harness{"one-job"};
    selvy::Uuid jobID;
    std::unique_ptr<SongEditorWindow> editors;
};

// A function's static is built on first use and never changed afterwards, so the pointers kept in
// Case stay valid. The order of the entries is also the order in which the other tabs' edits are
// made.
const std::vector<TabEdit>& tabEdits()
{
    static const std::vector<TabEdit> edits = {
        {"Bpm", "Song",
         [](OneJobUnderEveryTab& t) {
             t.select("Song");
             QLineEdit* bpm = t.songField("bpm");
             // With the old "120" selected, the typed digits replace it instead of joining it.
             bpm->selectAll();
             QTest::keyClicks(bpm, "96");
         },
         [](const ConvertJob& job) { return std::to_string(static_cast<int>(job.meta.bpm)); }, "96",
         [](OneJobUnderEveryTab& t) {
             EXPECT_EQ(t.songField("bpm")->text(), "96");
             EXPECT_EQ(t.songTab().findChild<QPushButton*>("previewClick")->text(), "Preview at 96 BPM");
             const std::vector<std::string> chips = t.sectionsChips();
             // The chips include the meter's too, so the tempo is searched for rather than
             // expected at a fixed place.
             EXPECT_NE(std::find(chips.begin(), chips.end(), "96 BPM"), chips.end()) << joined(chips);
         }},
        {"Meter", "Song",
         [](OneJobUnderEveryTab& t) {
             t.select("Song");
             QLineEdit* meter = t.songField("timeSig");
             meter->selectAll();
             QTest::keyClicks(meter, "3:4");
         },
         [](const ConvertJob& job) { return job.meta.timeSig; }, "3:4",
         [](OneJobUnderEveryTab& t) {
             EXPECT_EQ(t.songField("timeSig")->text(), "3:4");
             const std::vector<std::string> chips = t.sectionsChips();
             EXPECT_NE(std::find(chips.begin(), chips.end(), "3/4"), chips.end()) << joined(chips);
             // The old meter must be gone as well: a chip added beside "4/4" would pass the check
             // above.
             EXPECT_EQ(std::find(chips.begin(), chips.end(), "4/4"), chips.end()) << joined(chips);
         }},
        {"ClickMutes", "Song",
         [](OneJobUnderEveryTab& t) {
             t.select("Song");
             // The pads are read after the tab shows. Without the wait the loop could run over
             // none of them and mute nothing.
             ASSERT_TRUE(waitUntil([&] { return !t.padChecks().empty(); }));
             // A checked pad sounds, and clicking an unchecked one would turn it on again.
             for (QCheckBox* pad : t.padChecks())
                 if (pad->isChecked()) pad->click();
         },
         [](const ConvertJob& job) {
             // Counts only pads stored as muted, so an entry set to false is left out. The
             // expected text relies on the pads coming out of clickMutes in alphabetical order.
             std::vector<std::string> muted;
             for (const auto& [pad, mute] : job.clickMutes)
                 if (mute) muted.push_back(pad);
             return joined(muted);
         },
         "ACCENT|EIGHTH|QUARTER",
         [](OneJobUnderEveryTab& t) {
             for (QCheckBox* pad : t.padChecks()) EXPECT_FALSE(pad->isChecked()) << pad->objectName().toStdString();
             // Every pad muted: the click the Sections tab plays with the song is silent.
             EXPECT_EQ(t.sectionsClickPeak(), 0.0f);
         }},
        {"Tags", "Song",
         [](OneJobUnderEveryTab& t) {
             t.select("Song");
             QLineEdit* tags = t.songField("tags");
             tags->setFocus();
             tags->selectAll();
             // The comma splits the tags and the leading "#" is dropped, so "Opener, #Fast" is
             // stored as "Opener" and "Fast".
             QTest::keyClicks(tags, "Opener, #Fast");
         },
         [](const ConvertJob& job) { return joined(job.tags.value_or(std::vector<std::string>{})); }, "Opener|Fast",
         [](OneJobUnderEveryTab& t) {
             // As typed, or as the tab writes the song's tags when it draws them again.
             const QString shown = t.songField("tags")->text();
             EXPECT_TRUE(shown == "Opener, #Fast" || shown == "#Opener #Fast") << shown.toStdString();
         }},
        {"TagsInTitle", "Song",
         [](OneJobUnderEveryTab& t) {
             t.select("Song");
             auto* inTitle = t.songTab().findChild<QCheckBox*>("tagsInTitle");
             // The box has to start on, since Space toggles it and "off" is the expected result.
             // The value function tells a stored "off" from a song where the choice was never set.
             ASSERT_TRUE(inTitle && inTitle->isChecked());
             inTitle->setFocus();
             QTest::keyClick(inTitle, Qt::Key_Space);
         },
         [](const ConvertJob& job) { return job.tagsInTitle ? std::string(*job.tagsInTitle ? "on" : "off") : std::string("unset"); }, "off",
         [](OneJobUnderEveryTab& t) { EXPECT_FALSE(t.songTab().findChild<QCheckBox*>("tagsInTitle")->isChecked()); }},
        {"GuideChoice", "Song",
         [](OneJobUnderEveryTab& t) {
             t.select("Song");
             t.songTab().findChild<QPushButton*>("guide:Drum Rack")->click();
         },
         [](const ConvertJob& job) { return job.guideModeRaw ? std::to_string(*job.guideModeRaw) : std::string("none"); }, "1",
         [](OneJobUnderEveryTab& t) {
             EXPECT_TRUE(t.songTab().findChild<QPushButton*>("guide:Drum Rack")->isChecked());
             // The choice must also reach the lane settings the Sections tab works with, not just
             // the button on the Song tab.
             EXPECT_EQ(t.sectionsTab().controller().laneSettings().guideMode, 1);
         }},
        {"CountIn", "Sections",
         [](OneJobUnderEveryTab& t) {
             t.select("Sections");
             // SetUp leaves the count-in at its default, which has to be off for one click to turn
             // it on.
             t.sectionsTab().findChild<QCheckBox*>("sectionsCountIn")->click();
         },
         [](const ConvertJob& job) { return std::string(job.countInOn ? "on" : "off"); }, "on",
         [](OneJobUnderEveryTab& t) { EXPECT_TRUE(t.sectionsTab().findChild<QCheckBox*>("sectionsCountIn")->isChecked()); }},
        {"Sections", "Sections",
         [](OneJobUnderEveryTab& t) {
             t.select("Sections");
             QAbstractButton* add = t.named<QAbstractButton>(t.sectionsTab(), "Add Section");
             ASSERT_NE(add, nullptr);
             add->click();
         },
         [](const ConvertJob& job) { return joined(job.sectionNames); }, "INTRO|VERSE|VERSE",
         [](OneJobUnderEveryTab& t) {
             auto& notes = t.tab<SectionNotesSheet>();
             // The number is the section's place in the song, not a count for its name: the second
             // VERSE is "VERSE 3".
             for (const char* name : {"Note for INTRO 1", "Note for VERSE 2", "Note for VERSE 3"})
                 EXPECT_NE(t.named<QLineEdit>(notes, name), nullptr) << name;
         }},
        {"Notes", "Section Notes",
         [](OneJobUnderEveryTab& t) {
             t.select("Section Notes");
             // The first section is used because the section added by another edit comes after it,
             // so this field keeps its name in both orders.
             QLineEdit* note = t.named<QLineEdit>(t.tab<SectionNotesSheet>(), "Note for INTRO 1");
             ASSERT_NE(note, nullptr);
             QTest::keyClicks(note, "soft start");
         },
         [](const ConvertJob& job) { return job.sectionNotes.empty() ? std::string() : job.sectionNotes.front(); }, "soft start",
         [](OneJobUnderEveryTab& t) {
             QLineEdit* note = t.named<QLineEdit>(t.tab<SectionNotesSheet>(), "Note for INTRO 1");
             ASSERT_NE(note, nullptr);
             EXPECT_EQ(note->text(), "soft start");
         }},
        {"LyricLanes", "Lyrics & Chords",
         [](OneJobUnderEveryTab& t) {
             t.select("Lyrics & Chords");
             // SetUp emptied the default lanes, so this click makes the song's only lane,
             // whichever order the edits run in.
             t.tab<LyricsTab>().addButton()->click();
         },
         [](const ConvertJob& job) {
             std::vector<std::string> names;
             for (const SongText& lane : job.textTracks) names.push_back(lane.name);
             return joined(names);
         },
         "Lyrics",
         [](OneJobUnderEveryTab& t) { EXPECT_EQ(t.tab<LyricsTab>().trackList()->count(), 1); }},
        {"StemsAndReturns", "Tracks",
         [](OneJobUnderEveryTab& t) {
             t.select("Tracks");
             auto& tracks = t.tab<ReturnsEditor>();
             ASSERT_TRUE(waitUntil([&] { return t.named<QLineEdit>(tracks, "Track name of Drums") != nullptr; }));
             // Typed without selecting anything, so the field has to start empty for the name to
             // become exactly "Kit".
             QTest::keyClicks(t.named<QLineEdit>(tracks, "Track name of Drums"), "Kit");
             t.named<QAbstractButton>(tracks, "Add Return")->click();
         },
         [](const ConvertJob& job) {
             // Joins two edits into one text. A stem without a new name gives an empty first half,
             // " + 1 return", instead of reading past the end of the map.
             const auto renamed = job.trackRenames.find("Drums");
             return (renamed == job.trackRenames.end() ? std::string() : renamed->second) + " + " + std::to_string(job.returns.size()) + " return";
         },
         "Kit + 1 return",
         [](OneJobUnderEveryTab& t) {
             // The field is named after the stem, so it is still found as "Drums" once the track
             // is called "Kit".
             QLineEdit* name = t.named<QLineEdit>(t.tab<ReturnsEditor>(), "Track name of Drums");
             ASSERT_NE(name, nullptr);
             EXPECT_EQ(name->text(), "Kit");
         }},
    };
    return edits;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Taken by reference, so the address stored is that of the table's element and not of a copy
    // that ends with the loop.
    for (const TabEdit& edit : tabEdits())
        for (const bool first : {true, false}) all.push_back({&edit, first});
    return all;
}

// After the edits, the test moves to a tab other than the one in front, since choosing the tab
// already shown would change nothing and save nothing.
TEST_P(OneJobUnderEveryTab, AnEditKeepsItsValueInTheJobTheDraftAndEveryTabsView)
{
    const TabEdit& edit = *GetParam().edit;
    std::vector<const TabEdit*> others;
    // Leaves out all edits of the same tab: for "CountIn" the "Sections" edit is skipped too. One
    // side is made a std::string because comparing two char pointers would compare addresses.
    for (const TabEdit& other : tabEdits())
        if (std::string(other.tab) != edit.tab) others.push_back(&other);
    if (GetParam().first) edit.make(*this);
    for (const TabEdit* other : others) {
        other->make(*this);
        // Checked after each edit, so the message names the one that failed and later edits do not
        // run on a half-made song.
        ASSERT_FALSE(HasFatalFailure()) << other->name;
    }
    if (!GetParam().first) edit.make(*this);
    ASSERT_FALSE(HasFatalFailure());
    QCoreApplication::processEvents();

    EXPECT_EQ(edit.value(job()), edit.expected) << "in the job";
    // The Sections tab's controller is asked for its job separately, as a view could lag behind
    // the model's list.
    EXPECT_EQ(edit.value(sectionsTab().controller().job()), edit.expected) << "in the Sections tab's job";
    // The draft a change of tab saves holds it too.
    select(editor().editorModel().editorTab() == SongEditorTag::song ? "Tracks" : "Song");
    // The save runs on the file work queue. Reading before it ends could find no draft, or an
    // older one.
    model().fileWork().waitForDone();
    const std::optional<ConvertJob> draft = DraftService::readDraft(job().sourceFolder);
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(edit.value(*draft), edit.expected) << "in the draft";
    // Comes last because a view check may itself change the tab or play settings, as the click's
    // peak does.
    edit.expectShown(*this);
}

// Gives every edit in the table two cases, so a new entry in tabEdits() is covered without any
// change here.
INSTANTIATE_TEST_SUITE_P(Tabs, OneJobUnderEveryTab, ::testing::ValuesIn(cases()), caseName);

}  // namespace onejob

}  // namespace kestrova
