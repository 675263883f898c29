// The Song Editor over the real model, driven as a user does: the sample song built from its
// card's "Convert" through the editor's BUILD into a set Live opens; the editor following the
// chosen song (a new one for another song, the hint when it is gone); tab changes and their
// drafts; BUILD while another song builds, and BUILD with no library folder set; "Apply
// changes" with its spinner, edits made meanwhile, a closed and reopened editor; and the alert of
// a write-back that left something out.
#include "ui/FolderPanelAnswer.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/TypeKeyByKey.h"
#include "SelvyUI/Theme.h"
#include "shell/views/AppMain.h"
#include "shell/views/AppShell.h"
#include "converter/views/JobCard.h"
#include "lyrics/views/LyricsTab.h"
#include "shell/views/MainWindow.h"
#include "editor/views/SongEditorWindow.h"
#include "common/views/TimingWarningBanner.h"
#include "common/views/ViewParts.h"
#include "convert/SongBuild.h"
#include "convert/TemplateSongBuilder.h"
#include "fixtures/DownloadFixture.h"
#include "fixtures/SampleDownload.h"
#include "importer/MultiTracksImporter.h"
#include "library/FinishedSongs.h"
#include "library/LibraryConverter.h"
#include "library/SongBackup.h"
#include "converter/ApplyEdits.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"
#include "model/ModelHarness.h"
#include "songcard/SongCardFile.h"
#include "songlibrary/LibraryJobData.h"
#include "songlibrary/LibrarySongEditing.h"
#include "songlibrary/SongLibraryModel.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include "TestPaths.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

/// A short download named "<title> - Test Band - Am - 72 BPM".
selvy::fixtures::Download writeSong(const fs::path& parent, const std::string& title)
{
    selvy::fixtures::DownloadSpec spec;
    spec.folderName = title + " - Test Band - Am - 72 BPM";
    spec.stems = {{"Click.wav", selvy::fixtures::FixtureStem::Sound::clicks, 0},
                  {"Drums.wav", selvy::fixtures::FixtureStem::Sound::tone, 110},
                  {"Bass.wav", selvy::fixtures::FixtureStem::Sound::tone, 55}};
    spec.seconds = 2;
    return selvy::fixtures::writeDownload(parent, spec);
}

/// Stand-ins for the tabs other parts of the app register: a Song tab, a Tracks tab and a
/// Lyrics & Chords tab that shows when the app's own Lyrics & Chords tab would. Counts the Song tabs made.
std::vector<SongEditorTab> standInTabs(int* songTabsMade, bool* tracksOfferDefaults = nullptr)
{
    std::vector<SongEditorTab> tabs;
    tabs.push_back({SongEditorTag::lyrics, "Lyrics & Chords", "text.alignleft", [](const SongEditorTabContext&, QWidget* parent) {
                        return new QLabel("lyrics", parent);
                    },
                    LyricsTab::entry().present,
                    {}});
    tabs.push_back({SongEditorTag::song, "Song", "info.circle", [songTabsMade](const SongEditorTabContext& context, QWidget* parent) {
                        ++*songTabsMade;
                        auto* tab = new QLineEdit(QString::fromStdString(context.services.jobs.job(context.jobID)->meta.title), parent);
                        tab->setObjectName("songTab");
                        tab->setAccessibleName("Title");
                        return tab;
                    },
                    {},
                    {}});
    tabs.push_back({SongEditorTag::tracks, "Tracks", "slider.horizontal.3",
                    [tracksOfferDefaults](const SongEditorTabContext& context, QWidget* parent) {
                        if (tracksOfferDefaults) *tracksOfferDefaults = static_cast<bool>(context.openRenameDefaults);
                        return new QLabel("tracks", parent);
                    },
                    {},
                    {}});
    return tabs;
}

class SongEditorFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(downloads);
        harness.start();
        model().settings().setDestination(library);
        shell = std::make_unique<AppShell>(model(), harness.settings(), harness.root() / "support");
    }
    void TearDown() override
    {
        window.reset();
        shell.reset();
        harness.stop();
    }

    ConverterModel& model() { return harness.model(); }
    bool allLoaded()
    {
        if (model().sources().scanningInput()) return false;
        return std::all_of(model().jobs().list().begin(), model().jobs().list().end(), [](const ConvertJob& job) { return job.loaded; });
    }
    void addAndWait(const fs::path& folder, size_t songs)
    {
        model().sources().addSourceFolder(folder);
        ASSERT_TRUE(waitUntil([&] { return allLoaded() && model().jobs().list().size() == songs; }));
    }
    const ConvertJob* jobTitled(const std::string& title)
    {
        for (const ConvertJob& job : model().jobs().list())
            if (job.meta.title == title) return &job;
        return nullptr;
    }
    SongEditorWindow* editorWindow() { return qobject_cast<SongEditorWindow*>(shell->window("songEditor")); }
    static QString titleOf(SongEditor* editor) { return editor ? editor->findChild<QLabel*>("editorTitle")->text() : QString(); }
    static bool shown(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    /// Starts noting the window thread's file calls below the folders; false when they can't be.
    bool startWatch(const std::vector<fs::path>& folders)
    {
        watched.clear();
        for (const fs::path& folder : folders) watched.push_back(folder.string());
        std::vector<const char*> roots;
        for (const std::string& folder : watched) roots.push_back(folder.c_str());
        return testing::GuiThreadFileCalls::start(roots.data(), static_cast<int>(roots.size()));
    }
    /// Lets the file queue and the workers finish, then stops the watch: no call was noted.
    void expectNoFileCalls()
    {
        std::atomic<bool> queueDone = false;
        model().fileWork().start([&queueDone] { queueDone = true; });
        EXPECT_TRUE(waitUntil([&] { return queueDone.load(); }));
        testing::expectNoGuiThreadFileCalls();
    }

    /// The set of a short download built into the song library under that title.
    fs::path builtIntoLibrary(const std::string& title)
    {
        const auto download = writeSong(downloads, title);
        return selvy::convert::buildSong({.source = download.set, .libraryFolder = library, .title = title}, model().buildEnvironment()).set;
    }

    /// A song built into the library and listed as the Song Library lists it, its baselines
    /// its state as read.
    ConvertJob libraryJob(const std::string& title)
    {
        const fs::path set = builtIntoLibrary(title);
        ConvertJob song = ConvertJob::forLibrarySong(set.parent_path(), set);
        song.meta.title = title;
        song.sectionNames = {"Intro", "Verse"};
        song.sectionBeats = {0, 8};
        song.loaded = true;
        const DefaultSectionColor colors = model().edits().defaultSectionColor();
        song.appliedHash = song.editHash(colors);
        song.appliedContentHash = song.contentHash(colors);
        return song;
    }

    /// A song built into the library and read back as the Song Library opens it in the
    /// Song Editor: its job filled from its set and card, its baselines what was read.
    ConvertJob libraryJobAsRead(const std::string& title) { return libraryJobRead(builtIntoLibrary(title)); }

    /// A set of the song library read as the Song Library opens it in the Song Editor.
    ConvertJob libraryJobRead(const fs::path& set)
    {
        const selvy::Environment environment = model().buildEnvironment();
        ConvertJob song = placeholderLibraryJob(selvy::LibraryScanner::finishedSong(set.parent_path(), set, environment.userLibrary));
        const std::vector<std::string> pads = selvy::TemplateSongBuilder::readClickPads(selvy::MultiTracksImporter::tracksTemplateURL());
        // The baselines are made with the template's section colours, as the Song Library makes them.
        fillLibraryJob(song, LibraryJobData::read(set, pads, "", environment), model().edits().templateSectionColors()());
        return song;
    }

    /// Opens the Song Editor on the job at its Song tab; the tab's "Tags" field once it shows,
    /// null when it never does.
    QLineEdit* openSongTab(const selvy::Uuid& id)
    {
        model().jobs().setEditingJobID(id);
        auto* editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
        if (!editors || !editors->editor()) return nullptr;
        QTabWidget* tabs = editors->editor()->tabView();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == "Song") tabs->setCurrentIndex(i);
        QLineEdit* tags = nullptr;
        waitUntil([&] {
            for (QLineEdit* field : editors->editor()->findChildren<QLineEdit*>())
                if (field->accessibleName() == "Tags" && field->isVisibleTo(editors)) tags = field;
            return tags != nullptr;
        });
        return tags;
    }
    /// Presses the open editor's "Apply changes" once it offers it, and waits for the write-back.
    void applyInEditor()
    {
        SongEditor* editor = editorWindow()->editor();
        auto* apply = editor->findChild<QPushButton*>("applyChanges");
        ASSERT_TRUE(waitUntil([&] { return shown(apply) && apply->isEnabled(); }));
        apply->click();
        ASSERT_TRUE(waitUntil([&] { return model().edits().applyingJobIDs().empty() && !shown(apply); }));
        EXPECT_FALSE(editor->applyAlert());
    }

    /// The main window over the sample downloads, the zipped one left for later, once the
    /// first song is loaded; `sample` holds the folders written.
    void showSampleSong(selvy::fixtures::SampleFolders& sample)
    {
        sample = selvy::fixtures::writeSampleDownloads(harness.root() / "Sample", selvy::fixtures::sampleSongSpec());
        window = std::make_unique<MainWindow>(*shell, shell->mainWindowServices());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        model().sources().addSourceFolder(sample.downloads);
        ASSERT_TRUE(waitUntil([&] { return window->content()->zipAlert() != nullptr; }));
        for (QAbstractButton* button : window->content()->zipAlert()->buttons())
            if (button->text() == "Not Now") button->click();
        ASSERT_TRUE(waitUntil([&] { return allLoaded() && model().jobs().list().size() == 1; }));
    }
    /// livecheck, when the shared tools are there, finds no element it does not know or
    /// misses and no Id fault.
    static void expectLivecheckClean(const fs::path& set)
    {
        const std::string report = selvy::test::livecheck(set, "live12-sets");
        std::smatch counts;
        if (report.empty()) return;
        ASSERT_TRUE(std::regex_search(report, counts, std::regex("unknown (\\d+), missing (\\d+), idfaults (\\d+)"))) << report;
        EXPECT_EQ(counts[1].str() + "/" + counts[2].str() + "/" + counts[3].str(), "0/0/0") << report;
    }

    testing::ModelHarness harness{"songeditor"};
    fs::path downloads = harness.root() / "Downloads";
    fs::path library = harness.root() / "Library";
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<MainWindow> window;
    std::vector<std::string> watched;
};

TEST_F(SongEditorFlow, TheSampleSongIsBuiltFromItsCardThroughTheEditorsBuildIntoASetLiveOpens)
{
    selvy::fixtures::SampleFolders sample;
    ASSERT_NO_FATAL_FAILURE(showSampleSong(sample));
    const selvy::Uuid id = model().jobs().list().front().id;
    EXPECT_EQ(model().jobs().list().front().meta.title, "Morning Light");
    JobCard* card = window->content()->cards().front();

    const bool watching = startWatch({sample.downloads, library, harness.userLibrary(), harness.root() / "support",
                                      selvy::MultiTracksImporter::tracksTemplateURL().parent_path()});
    card->findChild<QPushButton*>("convertButton")->click();
    SongEditorWindow* editors = editorWindow();
    ASSERT_TRUE(editors);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editors));
    ASSERT_TRUE(editors->editor());
    EXPECT_EQ(model().jobs().editingJobID(), id);
    EXPECT_EQ(editors->windowTitle(), "Song Editor");
    EXPECT_EQ(titleOf(editors->editor()), "Song Editor \u2014 Morning Light");
    EXPECT_EQ(editors->editor()->editorModel().editorTab(), SongEditorTag::song);
    auto* build = editors->editor()->findChild<QPushButton*>("buildButton");
    ASSERT_TRUE(shown(build));
    EXPECT_EQ(build->text(), "BUILD");
    EXPECT_EQ(editors->editor()->findChild<QLabel*>("buildCaption")->text(), "Check each tab, then build the song into Live 12.");
    EXPECT_FALSE(shown(editors->editor()->findChild<QPushButton*>("applyChanges")));
    EXPECT_EQ(editors->editor()->findChild<QPushButton*>("closeEditor")->text(), "Close");

    build->click();
    EXPECT_TRUE(model().convertRun().converting()) << "BUILD starts this song's build";
    ASSERT_TRUE(waitUntil([&] { return editorWindow() == nullptr; })) << "the editor closes at once";
    // Opened again while its song builds, the editor shows the build going on and no button.
    ASSERT_TRUE(waitUntil([&] { return model().jobs().job(id)->status != ConvertJob::Status::ready; }));
    ASSERT_EQ(model().jobs().job(id)->status, ConvertJob::Status::working) << model().jobs().job(id)->detail;
    editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    EXPECT_TRUE(shown(editors->editor()->findChild<QWidget*>("building")));
    EXPECT_FALSE(shown(editors->editor()->findChild<QPushButton*>("buildButton")));
    editors->close();
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }, 180000));
    if (watching) expectNoFileCalls();

    const ConvertJob& built = *model().jobs().job(id);
    ASSERT_EQ(built.status, ConvertJob::Status::done) << built.detail;
    const std::string folderName = selvy::LibraryConverter::folderName(built.meta);
    EXPECT_EQ(built.detail, "\u2713 " + folderName);
    EXPECT_EQ(card->findChild<ViewParts::ElidedLabel*>("statusLine")->fullText().toStdString(), "\u2713 " + folderName);
    EXPECT_TRUE(shown(card->findChild<QToolButton*>("doneCheck")));
    ASSERT_TRUE(built.builtSet.has_value());
    const fs::path set = *built.builtSet;
    EXPECT_TRUE(fs::exists(set));
    EXPECT_EQ(std::mismatch(library.begin(), library.end(), set.begin()).first, library.end()) << set << " lies in the song library";

    // The set opens in Live 12 as if Live saved it.
    const std::string cli = KESTROVA_CLI;
    const auto check = selvy::test::run(cli + " set check " + selvy::test::shellQuote(set.string()) + " --live 12");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const auto invariants = selvy::test::run(cli + " set invariants " + selvy::test::shellQuote(set.string()));
    EXPECT_EQ(invariants.exitCode, 0) << invariants.out << invariants.err;
    expectLivecheckClean(set);
}

TEST_F(SongEditorFlow, AReturnAddedOnTheTracksTabWithAStemSentThereReachesTheBuiltSet)
{
    // Driven by the controls' accessible names, as a screen reader drives them.
    selvy::fixtures::SampleFolders sample;
    ASSERT_NO_FATAL_FAILURE(showSampleSong(sample));
    const selvy::Uuid id = model().jobs().list().front().id;
    window->content()->cards().front()->findChild<QPushButton*>("convertButton")->click();
    SongEditorWindow* editors = editorWindow();
    ASSERT_TRUE(editors && editors->editor());

    QTabWidget* tabs = editors->editor()->tabView();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == "Tracks") tabs->setCurrentIndex(i);
    const auto named = [&](const QString& name) -> QWidget* {
        for (QWidget* widget : editors->editor()->findChildren<QWidget*>())
            if (widget->accessibleName() == name && widget->isVisibleTo(editors)) return widget;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return named("Return of Keys") != nullptr && named("Add Return") != nullptr; }));
    qobject_cast<QAbstractButton*>(named("Add Return"))->click();
    ASSERT_TRUE(waitUntil([&] { return model().jobs().job(id)->returns.size() == 2; }));
    QMenu* keysMenu = qobject_cast<QToolButton*>(named("Return of Keys"))->menu();
    ASSERT_NE(keysMenu, nullptr);
    QAction* second = nullptr;
    for (QAction* action : keysMenu->actions())
        if (action->text() == "Return 2") second = action;
    ASSERT_NE(second, nullptr) << "the stem's menu offers the new return";
    second->trigger();
    ASSERT_EQ(model().jobs().job(id)->trackReturns.at("Keys"), "Return 2");

    editors->editor()->findChild<QPushButton*>("buildButton")->click();
    ASSERT_TRUE(waitUntil([&] { return model().jobs().job(id)->status != ConvertJob::Status::ready; }));
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }, 180000));
    const ConvertJob& built = *model().jobs().job(id);
    ASSERT_EQ(built.status, ConvertJob::Status::done) << built.detail;
    ASSERT_TRUE(built.builtSet.has_value());

    const selvy::ALSDocument document = selvy::ALSDocument::load(*built.builtSet);
    std::vector<std::string> returns;
    for (pugi::xml_node track : selvy::XMLElement::descendantsNamed(document.root(), "ReturnTrack"))
        returns.push_back(selvy::XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""));
    ASSERT_EQ(returns.size(), 2u) << "the set has the return the Tracks tab added";
    EXPECT_EQ(returns[1], "Return 2");
    std::vector<std::string> keysSends;
    for (pugi::xml_node track : selvy::XMLElement::descendantsNamed(document.root(), "AudioTrack"))
        if (selvy::XMLElement::valueAtPath(track, "Name/EffectiveName") == "Keys")
            for (pugi::xml_node holder : selvy::XMLElement::descendantsNamed(track, "TrackSendHolder"))
                keysSends.push_back(selvy::XMLElement::valueAtPath(holder, "Send/Manual").value_or("?"));
    EXPECT_EQ(keysSends, (std::vector<std::string>{"0.0003162277571", "1"})) << "Keys plays through the added return only";
    expectLivecheckClean(*built.builtSet);
}

/// What the built set holds at a beat: the names of its locators, its SECTIONS clips and the
/// clips of its "Lyrics +LYRICS" lane starting there.
struct AtBeat {
    std::vector<std::string> locators;
    std::vector<std::string> sections;
    std::vector<std::string> lyrics;
    bool operator==(const AtBeat&) const = default;
};
void PrintTo(const AtBeat& at, std::ostream* out)
{
    const auto list = [out](const char* what, const std::vector<std::string>& names) {
        *out << what << " [";
        for (const std::string& name : names) *out << '"' << name << "\" ";
        *out << "] ";
    };
    list("locators", at.locators);
    list("sections", at.sections);
    list("lyrics", at.lyrics);
}

AtBeat builtAtBeat(const fs::path& set, double beat)
{
    const selvy::ALSDocument document = selvy::ALSDocument::load(set);
    AtBeat at;
    for (pugi::xml_node locator : selvy::XMLElement::descendantsNamed(document.root(), "Locator"))
        if (selvy::XMLElement::valueAtPath(locator, "Time") == selvy::music::xmlNumber(beat))
            at.locators.push_back(selvy::XMLElement::valueAtPath(locator, "Name").value_or(""));
    const auto clipsAt = [&](std::string_view track) {
        std::vector<std::string> names;
        for (const selvy::liveset::TimedName& clip : selvy::liveset::clipsOnTrack(document.root(), track))
            if (clip.beat == selvy::music::BeatPosition::fromBeats(beat)) names.push_back(clip.name);
        return names;
    };
    at.sections = clipsAt("SECTIONS +CC");
    at.lyrics = clipsAt("Lyrics +LYRICS");
    return at;
}

TEST_F(SongEditorFlow, ASectionNameEmptiedOnTheSectionsTabKeepsItsNameAndTheBuiltSetHoldsItsNoteAndLyrics)
{
    selvy::fixtures::SampleFolders sample;
    ASSERT_NO_FATAL_FAILURE(showSampleSong(sample));
    model().settings().controlTracks().setTrkLyrics(true);
    const selvy::Uuid id = model().jobs().list().front().id;
    // As a draft may hold it: the last section's name empty, with a note and lines of its own.
    model().jobs().updateJob(id, [](ConvertJob& job) {
        ASSERT_EQ(job.sectionNames, (std::vector<std::string>{"INTRO", "VERSE 1", "CHORUS", "BRIDGE"}));
        ASSERT_EQ(job.sectionBeats.at(3), 20);
        job.sectionNames[3] = "";
        job.sectionNotes = {"", "", "", "\u00fc \u00f1 \U0001F3B9"};
        SongText lane;
        lane.name = "Lyrics +LYRICS";
        lane.body = "{Chorus}\nSing it out\n{Finale}\nHold the last note";
        job.textTracks = {lane};
    });
    window->content()->cards().front()->findChild<QPushButton*>("convertButton")->click();
    SongEditorWindow* editors = editorWindow();
    ASSERT_TRUE(editors && editors->editor());
    SongEditor* editor = editors->editor();
    auto* build = editor->findChild<QPushButton*>("buildButton");
    ASSERT_TRUE(build);

    // BUILD names the section without a name and waits for it.
    EXPECT_EQ(editor->findChild<QLabel*>("buildCaption")->text().toStdString(), "BUILD waits for a name for section 4: give it one on the Sections tab.");
    EXPECT_FALSE(build->isEnabled());

    QTabWidget* tabs = editor->tabView();
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == "Sections") tabs->setCurrentIndex(i);
    const auto named = [&](const QString& name) -> QWidget* {
        for (QWidget* widget : editor->findChildren<QWidget*>())
            if (widget->accessibleName() == name && widget->isVisibleTo(editors)) return widget;
        return nullptr;
    };
    const auto nameField = [&] { return qobject_cast<QLineEdit*>(named("Custom name of section 4")); };
    ASSERT_TRUE(waitUntil([&] { return nameField() != nullptr; }));
    QLineEdit* field = nameField();
    EXPECT_EQ(field->text(), "");
    field->setFocus();
    QTest::keyClicks(field, "finale");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(model().jobs().job(id)->sectionNames.at(3), "FINALE");
    EXPECT_TRUE(build->isEnabled());
    EXPECT_EQ(editor->findChild<QLabel*>("buildCaption")->text().toStdString(), "Check each tab, then build the song into Live 12.");

    // Emptied key by key and left: the section keeps its name, and its field shows it again.
    ASSERT_TRUE(waitUntil([&] { return nameField() != nullptr; }));
    field = nameField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    for (int typed = static_cast<int>(field->text().size()); typed > 0; --typed) QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_EQ(field->text(), "");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model().jobs().job(id)->sectionNames, (std::vector<std::string>{"INTRO", "VERSE 1", "CHORUS", "FINALE"}));
    EXPECT_TRUE(waitUntil([&] { return nameField() && nameField()->text() == "FINALE"; }));
    ASSERT_TRUE(build->isEnabled());

    build->click();
    ASSERT_TRUE(waitUntil([&] { return model().jobs().job(id)->status != ConvertJob::Status::ready; }));
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }, 180000));
    const ConvertJob& built = *model().jobs().job(id);
    ASSERT_EQ(built.status, ConvertJob::Status::done) << built.detail;
    ASSERT_TRUE(built.builtSet.has_value());
    const AtBeat finale = builtAtBeat(*built.builtSet, 20);
    EXPECT_EQ(finale.sections, std::vector<std::string>{"FINALE {\u00fc \u00f1 \U0001F3B9}"});
    EXPECT_EQ(finale.locators.size(), 1u) << ::testing::PrintToString(finale);
    EXPECT_NE(finale.locators.empty() ? std::string::npos : finale.locators.front().find("FINALE"), std::string::npos)
        << ::testing::PrintToString(finale);
    EXPECT_EQ(finale.lyrics, std::vector<std::string>{"Hold the last note"});
    expectLivecheckClean(*built.builtSet);
}

TEST_F(SongEditorFlow, ACardOpensItsSongAndAnotherSongReplacesTheEditorWithFreshState)
{
    writeSong(downloads, "Morning");
    writeSong(downloads, "Harbor");
    addAndWait(downloads, 2);
    int songTabsMade = 0;
    bool tracksOfferDefaults = false;
    SongEditorWindow editors(harness.editorServices(), {}, standInTabs(&songTabsMade, &tracksOfferDefaults));
    const selvy::Uuid morning = jobTitled("Morning")->id;
    const selvy::Uuid harbor = jobTitled("Harbor")->id;
    EXPECT_EQ(editors.hint()->text(), "Open \u201cSong Editor\u201d from a song to edit it here.");
    editors.show();
    EXPECT_FALSE(editors.editor());
    EXPECT_TRUE(shown(editors.hint()));
    EXPECT_GE(editors.hint()->minimumWidth(), 520);
    EXPECT_GE(editors.hint()->minimumHeight(), 380);

    if (!startWatch({downloads, library, harness.userLibrary()})) GTEST_SKIP() << "file calls can't be watched under the sanitizers";
    model().jobs().setEditingJobID(morning);
    SongEditor* first = editors.editor();
    ASSERT_TRUE(first);
    EXPECT_EQ(titleOf(first), "Song Editor \u2014 Morning");
    EXPECT_EQ(first->shownTabs(), (std::vector<int>{SongEditorTag::song, SongEditorTag::tracks})) << "no lyrics tab with lyric lanes off";
    EXPECT_EQ(first->tabView()->tabText(0), "Song");
    EXPECT_TRUE(first->findChild<QScrollArea*>("songTabScroll")) << "the Song tab scrolls";
    EXPECT_EQ(songTabsMade, 1);
    EXPECT_TRUE(tracksOfferDefaults) << "a song waiting to be built offers the track-name defaults";
    // Return in a text field ends the typing; it builds nothing.
    auto* field = first->findChild<QLineEdit*>("songTab");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(model().convertRun().converting());
    EXPECT_EQ(editors.editor(), first);

    // Nothing is cut off at the smallest size.
    editors.resize(900, 560);
    QCoreApplication::processEvents();
    EXPECT_EQ(editors.size(), QSize(900, 560));
    for (const char* name : {"editorTitle", "closeEditor", "buildButton", "buildCaption", "editorTabs"}) {
        auto* part = first->findChild<QWidget*>(name);
        ASSERT_TRUE(part) << name;
        const QRect inWindow(part->mapTo(&editors, QPoint(0, 0)), part->size());
        EXPECT_TRUE(editors.rect().contains(inWindow)) << name;
        EXPECT_GE(part->width(), part->minimumSizeHint().width()) << name;
    }

    // A change of tab writes the draft of a song waiting to be built.
    const fs::path draft = model().jobs().job(morning)->sourceFolder / ".kestrova-draft.json";
    first->tabView()->setCurrentIndex(1);
    EXPECT_EQ(first->editorModel().editorTab(), SongEditorTag::tracks);
    model().settings().controlTracks().setTrkLyrics(true);
    EXPECT_EQ(first->shownTabs(), (std::vector<int>{SongEditorTag::song, SongEditorTag::tracks, SongEditorTag::lyrics}));
    EXPECT_EQ(first->editorModel().editorTab(), SongEditorTag::tracks) << "a tab coming keeps the selection";
    expectNoFileCalls();
    EXPECT_TRUE(fs::exists(draft));

    // Another song: a new editor on the Song tab, with a new Song tab (and its own previewer).
    fs::remove(draft);
    model().jobs().setEditingJobID(harbor);
    SongEditor* second = editors.editor();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->jobID(), harbor);
    EXPECT_EQ(titleOf(second), "Song Editor \u2014 Harbor");
    EXPECT_EQ(second->editorModel().editorTab(), SongEditorTag::song);
    EXPECT_EQ(second->tabView()->currentIndex(), 0);
    EXPECT_EQ(songTabsMade, 2);
    model().fileWork().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(draft)) << "the editor that went saved its song's draft";

    // The song removed from the list: the hint, never a stale editor.
    model().jobs().removeJob(harbor);
    EXPECT_FALSE(editors.editor());
    EXPECT_TRUE(shown(editors.hint()));
}

TEST_F(SongEditorFlow, WithLyricLanesOffTheLyricsTabsPlaceSaysWhereToTurnThemOn)
{
    writeSong(downloads, "Morning");
    addAndWait(downloads, 1);
    int songTabsMade = 0;
    std::vector<SongEditorTab> tabs = standInTabs(&songTabsMade);
    // The lyrics tab's own hint, as the app's tab list gives it.
    const QString hint = LyricsTab::entry().absentHint;
    EXPECT_TRUE(hint.contains("\u201CLyrics\u201D") && hint.contains("\u201CControl tracks\u201D") && hint.contains("main window"))
        << hint.toStdString();
    tabs.front().absentHint = hint;
    SongEditorWindow editors(harness.editorServices(), {}, std::move(tabs));
    editors.show();
    model().jobs().setEditingJobID(jobTitled("Morning")->id);
    SongEditor* editor = editors.editor();
    ASSERT_TRUE(editor);

    // Off: the tab itself is left out, and a page of its name stands where it would be.
    EXPECT_EQ(editor->shownTabs(), (std::vector<int>{SongEditorTag::song, SongEditorTag::tracks}));
    ASSERT_EQ(editor->tabView()->count(), 3);
    EXPECT_EQ(editor->tabView()->tabText(2), "Lyrics && Chords");
    QWidget* page = editor->absentTabHint(SongEditorTag::lyrics);
    ASSERT_TRUE(page);
    EXPECT_EQ(editor->tabView()->widget(2), page);
    auto* text = page->findChild<QLabel*>("absentTabHintText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), hint);
    EXPECT_EQ(text->accessibleName(), hint);
    EXPECT_EQ(page->accessibleName(), "Lyrics & Chords: off");
    EXPECT_EQ(editor->tabView()->tabToolTip(2), hint);

    // Chosen, it keeps the lyrics tab's place in the editor's state; ticking "Lyrics" puts the
    // tab there, still chosen; unticking brings the hint back.
    editor->tabView()->setCurrentIndex(2);
    EXPECT_EQ(editor->editorModel().editorTab(), SongEditorTag::lyrics);
    model().settings().controlTracks().setTrkLyrics(true);
    EXPECT_EQ(editor->shownTabs(), (std::vector<int>{SongEditorTag::song, SongEditorTag::tracks, SongEditorTag::lyrics}));
    EXPECT_FALSE(editor->absentTabHint(SongEditorTag::lyrics));
    ASSERT_EQ(editor->tabView()->count(), 3);
    EXPECT_EQ(editor->tabView()->currentIndex(), 2);
    EXPECT_EQ(qobject_cast<QLabel*>(editor->tabView()->currentWidget())->text(), "lyrics");
    model().settings().controlTracks().setTrkLyrics(false);
    EXPECT_EQ(editor->tabView()->currentWidget(), editor->absentTabHint(SongEditorTag::lyrics));
    EXPECT_EQ(editor->editorModel().editorTab(), SongEditorTag::lyrics);
}

TEST_F(SongEditorFlow, BuildIsOffWhileAnotherSongBuildsAndReturnThenDoesNothing)
{
    writeSong(downloads, "Morning");
    writeSong(downloads, "Harbor");
    addAndWait(downloads, 2);
    const selvy::Uuid morning = jobTitled("Morning")->id;
    const selvy::Uuid harbor = jobTitled("Harbor")->id;
    // The card's "Song Editor…" opens its song.
    window = std::make_unique<MainWindow>(*shell, shell->mainWindowServices());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    for (JobCard* card : window->content()->cards())
        if (card->jobID() == morning) card->findChild<QPushButton*>("songEditorButton")->click();
    auto* editors = editorWindow();
    ASSERT_TRUE(editors && editors->editor());
    EXPECT_EQ(editors->editor()->jobID(), morning);
    auto* build = editors->editor()->findChild<QPushButton*>("buildButton");
    EXPECT_TRUE(build->isEnabled());
    EXPECT_EQ(build->toolTip(), "Build this song into Live 12");

    model().convertRun().convert(std::set<selvy::Uuid>{harbor});
    ASSERT_TRUE(model().convertRun().converting());
    EXPECT_FALSE(build->isEnabled());
    EXPECT_EQ(build->toolTip(), "Another song is building\u2026");
    QTest::keyClick(editors->editor(), Qt::Key_Return);
    EXPECT_EQ(model().jobs().job(morning)->status, ConvertJob::Status::ready) << "Return builds nothing while another song builds";
    EXPECT_TRUE(editorWindow()) << "and the editor stays";
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }, 180000));
    EXPECT_TRUE(build->isEnabled());
    EXPECT_EQ(model().jobs().job(harbor)->status, ConvertJob::Status::done) << model().jobs().job(harbor)->detail;

    // The built song reopened from its card: BUILD AGAIN, no pulse.
    model().jobs().setEditingJobID(harbor);
    build = editors->editor()->findChild<QPushButton*>("buildButton");
    EXPECT_EQ(build->text(), "BUILD AGAIN");
    EXPECT_EQ(editors->editor()->findChild<QLabel*>("buildCaption")->text(), "Built. Change anything and build it again.");
}

TEST_F(SongEditorFlow, ApplyChangesSpinsKeepsLaterEditsAndSurvivesAClosedEditor)
{
    const ConvertJob song = libraryJob("Lantern");
    model().jobs().setJobs({song});
    model().jobs().setEditingJobID(song.id);
    auto* editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    SongEditor* editor = editors->editor();
    EXPECT_EQ(titleOf(editor), "Song Editor \u2014 Lantern");
    auto* apply = editor->findChild<QPushButton*>("applyChanges");
    EXPECT_FALSE(shown(apply)) << "no edits, no apply group";
    EXPECT_EQ(editor->findChild<QPushButton*>("closeEditor")->text(), "Done");
    EXPECT_FALSE(shown(editor->findChild<QWidget*>("buildBar"))) << "a reopened song has no build bar";

    if (!startWatch({downloads, library, harness.userLibrary(), selvy::MultiTracksImporter::tracksTemplateURL().parent_path()}))
        GTEST_SKIP() << "file calls can't be watched under the sanitizers";
    model().jobs().updateJob(song.id, [](ConvertJob& job) { job.sectionNames[1] = "Chorus"; });
    ASSERT_TRUE(waitUntil([&] { return shown(apply); })) << "an edit shows the apply group once the template's colours are known";
    EXPECT_EQ(apply->text(), "Apply changes");
    EXPECT_EQ(apply->toolTip(), "Write these changes back into the song's .als (backs up first)");
    EXPECT_TRUE(apply->styleSheet().contains(selvy::ui::Theme::orange().name())) << "in orange: " << apply->styleSheet().toStdString();
    apply->click();
    // Nothing comes back before the loop turns: the spinner shows, the button is off.
    EXPECT_TRUE(shown(editor->findChild<QProgressBar*>("applySpinner")));
    EXPECT_FALSE(apply->isEnabled());
    model().jobs().updateJob(song.id, [](ConvertJob& job) { job.sectionNames[0] = "Count In"; });
    editors->close();
    // The closed window goes; the write-back's answer waits in the queue meanwhile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(editorWindow());
    EXPECT_EQ(model().edits().applyingJobIDs().count(song.id), 1u) << "closing the editor leaves the write-back running";

    editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    editor = editors->editor();
    apply = editor->findChild<QPushButton*>("applyChanges");
    EXPECT_TRUE(shown(editor->findChild<QProgressBar*>("applySpinner"))) << "the reopened editor shows the write-back";
    EXPECT_FALSE(apply->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return model().edits().applyingJobIDs().empty(); }));
    EXPECT_FALSE(shown(editor->findChild<QProgressBar*>("applySpinner")));
    EXPECT_TRUE(shown(apply)) << "the edit made meanwhile is still to apply";
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(editor->applyAlert()) << "nothing to warn of";
    expectNoFileCalls();

    // Return presses "Done".
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return editorWindow() == nullptr; }));
}

TEST_F(SongEditorFlow, TagsTypedOnTheSongTabOfABuiltSongGoOnItsCardAndLeaveItsSetByteForByte)
{
    const ConvertJob song = libraryJobAsRead("Lantern");
    const fs::path set = song.alsURL;
    const std::string built = selvy::test::readBytes(set);
    ASSERT_FALSE(fs::exists(selvy::SongBackup::url(set)));
    model().jobs().setJobs({song});
    QLineEdit* tags = openSongTab(song.id);
    ASSERT_TRUE(tags);

    // Tags typed, then typed over, then cleared: each time only the card takes them.
    for (const auto& [typed, stored] : std::vector<std::pair<QString, std::vector<std::string>>>{
             {"Opener, Fast", {"Opener", "Fast"}}, {"#Closer", {"Closer"}}, {"", {}}}) {
        SCOPED_TRACE(typed.toStdString());
        testing::typeOver(tags, typed, testing::KeyArrival::keyboard);
        ASSERT_EQ(model().jobs().job(song.id)->tags, stored);
        ASSERT_NO_FATAL_FAILURE(applyInEditor());
        EXPECT_TRUE(selvy::test::readBytes(set) == built) << "the set is not written";
        EXPECT_FALSE(fs::exists(selvy::SongBackup::url(set))) << "nor backed up";
        const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(set, model().buildEnvironment());
        ASSERT_TRUE(card.has_value());
        EXPECT_EQ(card->tags(), stored);
    }
}

TEST_F(SongEditorFlow, ASongEndRetypedInLiveWithOtherBlanksEndsNothingAndApplyChangesAddsTheRealOne)
{
    // The musician retypes the song's end in Live with two spaces between its words. AbleSet
    // and the set's readers know the song's end by its exact name only, so an apply gives the
    // set a "SONG END" of its own and leaves the musician's locator as it is.
    const fs::path set = builtIntoLibrary("Lantern");
    {
        selvy::ALSDocument document = selvy::ALSDocument::load(set);
        for (const pugi::xml_node locator :
             selvy::XMLElement::childrenNamed(selvy::XMLElement::elementAtPath(document.liveSet(), "Locators/Locators"), "Locator"))
            if (selvy::XMLElement::valueAtPath(locator, "Name") == "SONG END")
                selvy::XMLElement::setAttributeValue(selvy::XMLElement::firstChildNamed(locator, "Name"), "Value", "SONG  END");
        document.write(set);
    }
    const ConvertJob song = libraryJobRead(set);
    ASSERT_GE(song.sectionNames.size(), 1u);
    model().jobs().setJobs({song});
    model().jobs().setEditingJobID(song.id);
    auto* editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    model().jobs().updateJob(song.id, [](ConvertJob& job) { job.sectionNames[0] = "Count In"; });
    ASSERT_NO_FATAL_FAILURE(applyInEditor());

    const selvy::ALSDocument applied = selvy::ALSDocument::load(set);
    std::vector<std::string> ends;
    for (const selvy::liveset::TimedName& locator : selvy::liveset::locatorList(applied.root()))
        if (locator.name.find("END") != std::string::npos) ends.push_back(locator.name);
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"SONG  END", "SONG END"})) << "the real end is added, the musician's locator stays";
}

TEST_F(SongEditorFlow, ASongOpenedFromTheLibraryBeforeTheTemplatesColoursAreReadTakesATagsOnlyApplyOnItsCardAlone)
{
    // A start whose read of the template's section colours ends only after the song is open:
    // the song's baselines must not hang on when that read ends, or its built colours count as
    // edits and a tags-only apply rewrites its set.
    shell.reset();
    harness.stop();
    ConverterServices services;
    services.readSectionColorsAtStart = false;
    harness.start(services);
    model().settings().setDestination(library);
    shell = std::make_unique<AppShell>(model(), harness.settings(), harness.root() / "support");

    const fs::path set = builtIntoLibrary("Lantern");
    const std::string built = selvy::test::readBytes(set);
    SongLibraryModel& songs = model().songLibrary();
    songs.setLibraryRootPath(library.string());
    songs.rescan();
    ASSERT_TRUE(waitUntil([&] { return songs.song(set) != nullptr && !songs.scanning(); }));
    songs.editing().openInSongEditor(set);
    const auto opened = [&]() -> const ConvertJob* {
        for (const ConvertJob& job : model().jobs().list())
            if (job.alsURL == set && job.loaded && !job.libraryLoading) return &job;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return opened() != nullptr; }));
    const selvy::Uuid id = opened()->id;
    ASSERT_FALSE(opened()->sectionColors.empty()) << "the built song's sections carry the template's colours";
    // Only now does the file queue's read of the colours end.
    model().edits().loadSectionColors();
    ASSERT_TRUE(waitUntil([&] { return model().edits().sectionColorsKnown(); }));

    QLineEdit* tags = openSongTab(id);
    ASSERT_TRUE(tags);
    testing::typeOver(tags, "Opener", testing::KeyArrival::keyboard);
    ASSERT_NO_FATAL_FAILURE(applyInEditor());
    EXPECT_TRUE(selvy::test::readBytes(set) == built) << "the set is not written";
    EXPECT_FALSE(fs::exists(selvy::SongBackup::url(set))) << "nor backed up";
    const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(set, model().buildEnvironment());
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->tags(), std::vector<std::string>{"Opener"});
}

// The title locator carries the #words typed into the title; the Song tab's tags live on the
// card. Tags in the title switched off and on again put no tag into a title that has none.
TEST_F(SongEditorFlow, TagsInTheTitleSwitchedOffAndOnLeaveATitleWithoutHashWordsAsItIs)
{
    const fs::path stems = harness.root() / "Stems" / "Psalm";
    selvy::test::writeTone(stems / "Bass.wav");
    selvy::test::writeTone(stems / "Keys.wav");
    const fs::path set =
        selvy::convert::buildSong({.source = stems, .libraryFolder = library, .bpm = 120.0}, model().buildEnvironment()).set;
    const auto titleLocator = [&] {
        const selvy::ALSDocument document = selvy::ALSDocument::load(set);
        std::vector<std::string> names;
        for (pugi::xml_node locator : selvy::XMLElement::descendantsNamed(document.root(), "Locator")) {
            const std::string name = selvy::XMLElement::valueAtPath(locator, "Name").value_or("");
            if (name.starts_with("Psalm")) names.push_back(name);
        }
        return names;
    };
    const std::vector<std::string> built = titleLocator();
    ASSERT_EQ(built.size(), 1u);
    ASSERT_TRUE(built[0].starts_with("Psalm {")) << built[0];

    const ConvertJob song = libraryJobRead(set);
    ASSERT_EQ(song.meta.title, "Psalm");
    model().jobs().setJobs({song});
    QLineEdit* tags = openSongTab(song.id);
    ASSERT_TRUE(tags);
    auto* inTitle = editorWindow()->editor()->findChild<QCheckBox*>("tagsInTitle");
    ASSERT_TRUE(inTitle && inTitle->isChecked());

    testing::typeOver(tags, "rock", testing::KeyArrival::keyboard);
    ASSERT_NO_FATAL_FAILURE(applyInEditor());
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switched on again" : "switched off");
        inTitle->click();
        ASSERT_EQ(inTitle->isChecked(), on);
        ASSERT_NO_FATAL_FAILURE(applyInEditor());
        EXPECT_EQ(titleLocator(), built) << "the title has no #word to show";
    }
    const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(set, model().buildEnvironment());
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->tags(), std::vector<std::string>{"rock"});
}

TEST_F(SongEditorFlow, TheAlertSaysWhatWasNotWrittenAndOkClearsIt)
{
    writeSong(downloads, "Morning");
    addAndWait(downloads, 1);
    model().jobs().setEditingJobID(model().jobs().list().front().id);
    auto* editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    for (const auto& [names, text] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"Lights", "", "Video"},
              "Custom control lanes (Lights, Video) couldn't be written: this song has no \u201c+OSC\u201d lane to clone from. All other "
              "changes were applied."},
             {{"", ""},
              "Custom control lanes couldn't be written: this song has no \u201c+OSC\u201d lane to clone from. All other changes were "
              "applied."}}) {
        model().edits().setLastApplyWarning(customLaneWarning({true, names}));
        QMessageBox* alert = editors->editor()->applyAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), "Some changes weren't written");
        EXPECT_EQ(alert->informativeText().toStdString(), text);
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().front()->text(), "OK");
        alert->buttons().front()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(model().edits().lastApplyWarning().has_value());
        EXPECT_FALSE(editors->editor()->applyAlert());
    }
}

TEST_F(SongEditorFlow, AWriteBackThatFailsShowsWhyInTheAlert)
{
    ConvertJob song = libraryJob("Ember");
    // The set is gone by the time it is written back.
    fs::rename(song.alsURL, song.alsURL.string() + ".moved");
    song.sectionNames[1] = "Chorus";
    model().jobs().setJobs({song});
    model().jobs().setEditingJobID(song.id);
    auto* editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    auto* apply = editors->editor()->findChild<QPushButton*>("applyChanges");
    ASSERT_TRUE(waitUntil([&] { return shown(apply); }));
    apply->click();
    ASSERT_TRUE(waitUntil([&] { return editors->editor()->applyAlert() != nullptr; }));
    const std::string message = editors->editor()->applyAlert()->informativeText().toStdString();
    EXPECT_NE(message.find(song.alsURL.string()), std::string::npos) << message;
    EXPECT_TRUE(apply->isEnabled()) << "the edits stay to apply again";
}

TEST_F(SongEditorFlow, AReopenedSongShowsItsTimingBannerAndASongStillLoadingItsLoadingView)
{
    ConvertJob song = libraryJob("Lantern");
    // The card says the set plays 120 BPM; the folder says 72.
    const fs::path card = song.alsURL.parent_path() / (song.alsURL.stem().string() + ".selvycore.json");
    std::string text = selvy::test::readBytes(card);
    text = std::regex_replace(text, std::regex("\"alsTempo\"\\s*:\\s*[0-9.]+"), "\"alsTempo\":120");
    selvy::test::writeBytes(card, text);
    song.libraryLoading = true;
    model().jobs().setJobs({song});
    model().jobs().setEditingJobID(song.id);
    auto* editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    EXPECT_EQ(editors->editor()->findChild<QLabel*>("loadingText")->text(), "Loading \u201cLantern\u201d\u2026");
    EXPECT_FALSE(editors->editor()->timingBanner());
    model().jobs().updateJob(song.id, [](ConvertJob& job) { job.libraryLoading = false; });
    ASSERT_TRUE(editors->editor()->timingBanner());
    ASSERT_TRUE(waitUntil([&] { return shown(editors->editor()->timingBanner()); }));
    const QStringList lines = editors->editor()->timingBanner()->lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith("Tempo: the folder says ")) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith(", the session plays 120 BPM")) << lines.front().toStdString();
}

TEST(TimingWarningBannerView, ShowsOneLinePerMismatchAndADismissButtonOnlyWithItsAction)
{
    const std::vector<selvy::racks::TimingMismatch> mismatches{{"Time signature", "4:4", "6:8"}, {"Tempo", "72 BPM", "120 BPM"}};
    TimingWarningBanner editors(mismatches);
    EXPECT_EQ(editors.lines(), (QStringList{"Time signature: the folder says 4:4, the session plays 6:8",
                                            "Tempo: the folder says 72 BPM, the session plays 120 BPM"}));
    EXPECT_EQ(editors.findChild<QLabel*>("timingHeadline")->text(), "This song's name doesn't match what it plays");
    EXPECT_FALSE(editors.findChild<QPushButton*>("dismissTimingWarning")) << "the Song Editor always shows it";

    int dismissed = 0;
    TimingWarningBanner library({mismatches.back()}, [&] { ++dismissed; });
    auto* dismiss = library.findChild<QPushButton*>("dismissTimingWarning");
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->text(), "Dismiss");
    EXPECT_EQ(dismiss->toolTip(), "Hides this in the Library. The Song Editor still shows it.");
    dismiss->click();
    EXPECT_EQ(dismissed, 1);
    library.setMismatches({});
    EXPECT_TRUE(library.lines().isEmpty());
}

/// The Song Editor on "Quiet Hymn" by Harbor Choir at 120 BPM in 4/4, waiting to be built, whose
/// stems are not there: a build that started would end at once.
// A title too long for the names of the song's files (its set, backup and the copies backups
// and restores make, card, folders): BUILD stops before anything is made, and the song's card
// says which name would not fit and by how many characters to shorten the title.
TEST_F(SongEditorFlow, BuildOfATitleTooLongForTheSongsFileNamesMakesNothingAndSaysByHowMuch)
{
    selvy::fixtures::SampleFolders sample;
    ASSERT_NO_FATAL_FAILURE(showSampleSong(sample));
    const selvy::Uuid id = model().jobs().list().front().id;
    JobCard* card = window->content()->cards().front();
    card->findChild<QPushButton*>("convertButton")->click();
    SongEditorWindow* editors = editorWindow();
    ASSERT_TRUE(editors && editors->editor());
    auto* title = editors->editor()->findChild<QLineEdit*>("title");
    ASSERT_TRUE(title);
    testing::typeOver(title, QString(240, 'H'), testing::KeyArrival::screenReader);
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_EQ(model().jobs().job(id)->meta.title, std::string(240, 'H'));

    editors->editor()->findChild<QPushButton*>("buildButton")->click();
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting() && model().jobs().job(id)->status != ConvertJob::Status::ready; }, 180000));
    const ConvertJob& refused = *model().jobs().job(id);
    EXPECT_EQ(refused.status, ConvertJob::Status::failed) << refused.detail;
    EXPECT_NE(refused.detail.find("is too long for the names of the song's files"), std::string::npos) << refused.detail;
    EXPECT_NE(refused.detail.find("a file name holds at most 255. Shorten the title by "), std::string::npos) << refused.detail;
    EXPECT_NE(card->findChild<ViewParts::ElidedLabel*>("statusLine")->fullText().toStdString().find("Shorten the title by "), std::string::npos);
    EXPECT_TRUE(!fs::exists(library) || fs::is_empty(library)) << "nothing is made";
}

class QuietHymnInEditor : public SongEditorFlow {
protected:
    /// Opens the editor on the song; null when it did not open.
    SongEditor* openEditor()
    {
        ConvertJob job;
        job.isManual = true;
        job.sourceFolder = harness.root() / "Gone" / "Quiet Hymn";
        job.alsURL = job.sourceFolder;
        job.meta = Meta{"Quiet Hymn", "Harbor Choir", "D", 120, "4:4"};
        job.loaded = true;
        jobID = job.id;
        model().jobs().setJobs({job});
        model().jobs().setEditingJobID(job.id);
        editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
        return editors ? editors->editor() : nullptr;
    }

    selvy::Uuid jobID;
    QPointer<SongEditorWindow> editors;
};

/// A title, tempo or meter typed on the Song tab that the build would stop at, and its sentence.
struct UnplayableNaming {
    const char* label;
    const char* field;  ///< the Song tab field typed into
    const char* typed;
    const char* sentence;
    const char* mended = nullptr;  ///< typed to mend it; a tempo or meter Live plays when absent
};
void PrintTo(const UnplayableNaming& c, std::ostream* out) { *out << c.label; }

class UnplayableNamings : public QuietHymnInEditor, public ::testing::WithParamInterface<UnplayableNaming> {};

TEST_P(UnplayableNamings, TheSongTabSaysWhatTheBuildWouldAndBuildStartsNothing)
{
    const UnplayableNaming& c = GetParam();
    SongEditor* editor = openEditor();
    ASSERT_TRUE(editor);
    auto* field = editor->findChild<QLineEdit*>(c.field);
    ASSERT_TRUE(field);
    auto* problem = editor->findChild<QLabel*>("namingProblem");
    ASSERT_TRUE(problem);
    EXPECT_FALSE(shown(problem));
    // A locale that groups thousands: the tempo still shows as it was typed.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text().toStdString(), c.typed);
    QLocale::setDefault(before);

    EXPECT_TRUE(shown(problem));
    EXPECT_EQ(problem->text().toStdString(), c.sentence);
    auto* build = editor->findChild<QPushButton*>("buildButton");
    // The bar says what BUILD waits for and where; the sentence itself shows once, on the tab.
    const bool tempo = std::string_view(c.field) == "bpm";
    const bool name = std::string_view(c.field) == "title";
    EXPECT_EQ(editor->findChild<QLabel*>("buildCaption")->text().toStdString(),
              name ? std::string("BUILD waits for a name the song's folder can carry: the Song tab says what to change.")
                   : std::string("BUILD waits for a ") + (tempo ? "tempo" : "meter") + " Live plays: the Song tab says what to change.");
    EXPECT_FALSE(build->isEnabled());
    // Nor is a refused tempo or meter one to audition.
    auto* preview = editor->findChild<QPushButton*>("previewClick");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->isEnabled(), name) << preview->text().toStdString();
    // Neither Return nor the build itself starts what would stop at once, or closes the editor.
    QTest::keyClick(editor, Qt::Key_Return);
    editor->editorModel().buildSong();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().convertRun().converting());
    EXPECT_EQ(model().jobs().job(jobID)->status, ConvertJob::Status::ready);
    ASSERT_TRUE(editors && editorWindow() == editors.data()) << "the editor stays open on the song";

    // Mended on the tab, the warning goes and BUILD is back.
    field->selectAll();
    QTest::keyClicks(field, c.mended ? c.mended : tempo ? "100" : "3:4");
    EXPECT_FALSE(shown(problem));
    EXPECT_TRUE(build->isEnabled());
    EXPECT_TRUE(preview->isEnabled());
    EXPECT_EQ(editor->findChild<QLabel*>("buildCaption")->text(), "Check each tab, then build the song into Live 12.");
}

INSTANTIATE_TEST_SUITE_P(
    Typed, UnplayableNamings,
    ::testing::Values(UnplayableNaming{"a tempo of 1000", "bpm", "1000",
                                       "The song \"Quiet Hymn\" cannot be built: the tempo 1000 BPM lies outside the 20 to 999 BPM that "
                                       "Live plays. Give it a tempo from 20 to 999 BPM."},
                      UnplayableNaming{"a tempo of 5", "bpm", "5",
                                       "The song \"Quiet Hymn\" cannot be built: the tempo 5 BPM lies outside the 20 to 999 BPM that "
                                       "Live plays. Give it a tempo from 20 to 999 BPM."},
                      UnplayableNaming{"a tempo of 0", "bpm", "0",
                                       "The song \"Quiet Hymn\" cannot be built: the tempo 0 BPM lies outside the 20 to 999 BPM that "
                                       "Live plays. Give it a tempo from 20 to 999 BPM."},
                      UnplayableNaming{"a tempo below 0", "bpm", "-5",
                                       "The song \"Quiet Hymn\" cannot be built: the tempo -5 BPM lies outside the 20 to 999 BPM that "
                                       "Live plays. Give it a tempo from 20 to 999 BPM."},
                      UnplayableNaming{"a meter over 0", "timeSig", "3:0",
                                       "The song \"Quiet Hymn\" cannot be built: the meter \"3/0\" is not one Live plays (1 to 99 beats "
                                       "over 1, 2, 4, 8 or 16). Give it a meter such as 4/4 or 6/8."},
                      UnplayableNaming{"a title its folder would read as title and artist", "title", "Quiet Hymn - Reprise",
                                       "The title \"Quiet Hymn - Reprise\" would read back from the song folder's name as \"Quiet Hymn\" by "
                                       "\"Reprise - Harbor Choir\": a hyphen with a blank beside it starts the artist there. Write it "
                                       "\"Quiet Hymn \u2013 Reprise\", with a dash, or leave out the blanks around the hyphen.",
                                       "Quiet Hymn (Reprise)"},
                      UnplayableNaming{"a title with a bar", "title", "Quiet | Hymn",
                                       "The title \"Quiet | Hymn\" holds \"|\", which parts the song folder's name: leave it out.",
                                       "Quiet Hymn"},
                      UnplayableNaming{"a title that would hide the song's files", "title", ".Quiet Hymn",
                                       "The title \".Quiet Hymn\" begins with \".\", which would make the song's folder, set and card "
                                       "hidden files: leave out the leading \".\".",
                                       "Quiet Hymn"}),
    selvy::test::LabelName{});

class TypedTempoThatIsNoNumber : public QuietHymnInEditor, public ::testing::WithParamInterface<testing::KeyArrival> {};

TEST_P(TypedTempoThatIsNoNumber, IsNamedOnTheSongTabAndTheSongKeepsItsTempo)
{
    SongEditor* editor = openEditor();
    ASSERT_TRUE(editor);
    auto* bpm = editor->findChild<QLineEdit*>("bpm");
    auto* problem = editor->findChild<QLabel*>("namingProblem");
    ASSERT_TRUE(bpm && problem);

    testing::typeOver(bpm, "abc", GetParam());
    EXPECT_EQ(bpm->text(), "abc") << "what is typed stays while it is typed";
    EXPECT_TRUE(shown(problem));
    const std::string sentence = "The tempo \"abc\" is not a number, so the song keeps 120 BPM. Type a tempo such as 120 or 92.5.";
    EXPECT_EQ(problem->text().toStdString(), sentence);
    EXPECT_EQ(model().jobs().job(jobID)->meta.bpm, 120);
    // Leaving the field shows the tempo the song keeps, and the sentence says why.
    QTest::keyClick(bpm, Qt::Key_Return);
    EXPECT_EQ(bpm->text(), "120");
    EXPECT_EQ(problem->text().toStdString(), sentence);
    // The song keeps a tempo Live plays: BUILD builds it at that tempo.
    EXPECT_TRUE(editor->findChild<QPushButton*>("buildButton")->isEnabled());

    testing::typeOver(bpm, "", GetParam());
    EXPECT_EQ(problem->text().toStdString(), "The BPM field is empty, so the song keeps 120 BPM. Type a tempo such as 120 or 92.5.");
    testing::typeOver(bpm, "96", GetParam());
    EXPECT_FALSE(shown(problem));
    EXPECT_EQ(model().jobs().job(jobID)->meta.bpm, 96);
}

INSTANTIATE_TEST_SUITE_P(Typed, TypedTempoThatIsNoNumber, ::testing::Values(testing::KeyArrival::keyboard, testing::KeyArrival::screenReader),
                         testing::ArrivalName{});

/// BUILD with no song library folder set: the app's folder panel asks for one first.
struct NoLibraryCase {
    std::string name;
    ConvertJob::Status status;  ///< the song's state when BUILD is pressed
    bool chooses;               ///< the musician picks a folder rather than cancelling
};
void PrintTo(const NoLibraryCase& c, std::ostream* out) { *out << c.name; }
std::string noLibraryCaseName(const ::testing::TestParamInfo<NoLibraryCase>& info) { return info.param.name; }

class BuildWithoutLibraryFolder : public SongEditorFlow, public ::testing::WithParamInterface<NoLibraryCase> {
protected:
    void SetUp() override
    {
        // The model asks through the folder panel the app itself gives it.
        ConverterServices services;
        useAppFolderPanel(services);
        harness.start(std::move(services));
        shell = std::make_unique<AppShell>(model(), harness.settings(), harness.root() / "support");
    }
};

TEST_P(BuildWithoutLibraryFolder, AsksForTheFolderFirstAndTheEditorClosesWhateverTheAnswer)
{
    const NoLibraryCase& c = GetParam();
    ASSERT_FALSE(model().settings().destination());
    fs::create_directories(library);
    // A song whose stems are not there: a build that starts fails quickly.
    ConvertJob job;
    job.isManual = true;
    job.sourceFolder = harness.root() / "Gone" / "Harbor";
    job.alsURL = job.sourceFolder;
    // Named as a folder of stems is when the app lists it: a song to build has a tempo.
    job.meta = Meta{"Harbor", "", "", 120, "4:4"};
    job.loaded = true;
    job.status = c.status;
    if (c.status == ConvertJob::Status::done) job.detail = "\u2713 Harbor";
    const ConvertJob before = job;
    model().jobs().setJobs({job});
    model().jobs().setStatus("Ready.");
    model().jobs().setEditingJobID(job.id);
    const QPointer<SongEditorWindow> editors = qobject_cast<SongEditorWindow*>(shell->openWindow("songEditor"));
    ASSERT_TRUE(editors && editors->editor());
    auto* build = editors->editor()->findChild<QPushButton*>("buildButton");
    ASSERT_TRUE(shown(build));

    testing::FolderPanelAnswer answer(c.chooses ? std::optional<fs::path>(library) : std::nullopt);
    build->click();
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.title.toStdString(), "Choose your song library folder (where converted songs are saved)");
    EXPECT_EQ(answer.acceptLabel.toStdString(), "Choose");
    EXPECT_TRUE(answer.foldersOnly);

    if (!c.chooses) {
        EXPECT_FALSE(model().settings().destination());
        EXPECT_FALSE(model().convertRun().converting()) << "nothing is built";
        const ConvertJob& after = *model().jobs().job(job.id);
        // BUILD AGAIN readies a built song before the run is asked for; the others keep theirs.
        if (c.status == ConvertJob::Status::done) {
            EXPECT_EQ(after.status, ConvertJob::Status::ready);
            EXPECT_EQ(after.detail, "");
        } else {
            EXPECT_EQ(after.status, before.status);
            EXPECT_EQ(after.detail, before.detail);
        }
        EXPECT_EQ(model().jobs().status(), "Ready.") << "no status claims a run";
        // Pressed, BUILD closes the editor at once, whatever became of the build.
        ASSERT_TRUE(waitUntil([&] { return editorWindow() == nullptr; })) << "the editor closes";
        return;
    }
    EXPECT_EQ(model().settings().destination(), library);
    EXPECT_TRUE(model().convertRun().converting()) << "the build starts once a folder is chosen";
    ASSERT_TRUE(waitUntil([&] { return editorWindow() == nullptr; })) << "and the editor closes";
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }));
    EXPECT_EQ(model().jobs().job(job.id)->status, ConvertJob::Status::failed) << "its stems are gone";
}

INSTANTIATE_TEST_SUITE_P(Answers, BuildWithoutLibraryFolder,
                         ::testing::Values(NoLibraryCase{"CancelledOnAWaitingSong", ConvertJob::Status::ready, false},
                                           NoLibraryCase{"CancelledOnABuiltSongsBuildAgain", ConvertJob::Status::done, false},
                                           NoLibraryCase{"CancelledOnAFailedSong", ConvertJob::Status::failed, false},
                                           NoLibraryCase{"FolderChosen", ConvertJob::Status::ready, true}),
                         noLibraryCaseName);

}  // namespace

}  // namespace kestrova
