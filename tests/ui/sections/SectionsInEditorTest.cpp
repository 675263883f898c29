// The Sections tab inside the Song Editor window, as the user meets it: Return in a section's
// custom name commits the name and leaves the editor open, and the tab fits the editor at its
// smallest size with nothing cut off at its default size.
#include "sections/views/SectionsLaneRows.h"
#include "sections/views/SectionsTab.h"
#include "editor/views/SongEditorTabs.h"
#include "editor/views/SongEditorWindow.h"
#include "fixtures/AudioFixtures.h"
#include "converter/JobListService.h"
#include "model/ModelHarness.h"
#include "preview/AudioPreviewer.h"
#include "preview/StemMixPlayer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace kestrova {

namespace sectionsineditor {

namespace fs = std::filesystem;
using testing::waitUntil;

class SectionsInEditor : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }
    void TearDown() override
    {
        editors.reset();
        harness.model().backgroundWork().waitForDone();
        harness.model().workers().waitForDone();
        QCoreApplication::processEvents();
        harness.stop();
    }

    /// A stem-folder song with an intro and a section of the user's own name, opened in the
    /// Song Editor on its Sections tab.
    SectionsTab& openSections(QSize size, const std::function<void(ConvertJob&)>& dress = {})
    {
        ConvertJob song;
        song.isManual = true;
        song.loaded = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        for (const char* stem : {"Drums", "Bass"})
            selvy::fixtures::writeAudio(song.sourceFolder / (std::string(stem) + ".wav"), selvy::fixtures::tone(8, 220, 44100, 1));
        song.stems = {"Drums", "Bass"};
        song.meta = Meta{"My Song", "Test Band", "Am", 120, "4:4"};
        song.sectionNames = {"INTRO", "MY PART"};
        song.sectionBeats = {0, 8};
        if (dress) dress(song);
        jobID = song.id;
        harness.model().jobs().setJobs({std::move(song)});
        harness.model().jobs().setEditingJobID(jobID);
        editors = std::make_unique<SongEditorWindow>(harness.editorServices(), SongEditorHooks{}, songEditorTabs());
        editors->resize(size);
        editors->show();
        EXPECT_TRUE(waitUntil([&] { return editors->editor() && editors->editor()->tabView(); }));
        QTabWidget* tabs = editors->editor()->tabView();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == "Sections") tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        auto* tab = editors->editor()->findChild<SectionsTab*>();
        EXPECT_NE(tab, nullptr);
        return *tab;
    }

    /// Selects the editor's tab of that title.
    void selectTab(const QString& title)
    {
        QTabWidget* tabs = editors->editor()->tabView();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title) tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }

    testing::ModelHarness harness{"sections-editor"};
    selvy::Uuid jobID;
    std::unique_ptr<SongEditorWindow> editors;
};

TEST_F(SectionsInEditor, ReturnInASectionsCustomNameCommitsItAndLeavesTheEditorOpen)
{
    SectionsTab& tab = openSections(QSize(1120, 720));
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead(); }));
    SongEditor* editor = editors->editor();
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QLineEdit* shown : tab.findChildren<QLineEdit*>("sectionNameField"))
            if (shown->text() == "MY PART") field = shown;
        return field != nullptr;
    }));
    EXPECT_EQ(field->placeholderText(), "Custom name");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "Bridge two");
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(editors->editor(), editor) << "Return ends the typing; it never closes the editor";
    EXPECT_TRUE(editor->isVisibleTo(editors.get()));
    EXPECT_EQ(harness.model().jobs().job(jobID)->sectionNames, (std::vector<std::string>{"INTRO", "BRIDGE TWO"}));
}

TEST_F(SectionsInEditor, TheTabFitsTheEditorAtItsSmallestSizeAndCutsNothingAtItsDefault)
{
    SectionsTab& tab = openSections(QSize(1120, 720));
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.tools() != nullptr; }));
    QCoreApplication::processEvents();
    // The smallest editor: the tab asks for no more room than the editor has.
    const QSize smallest = editors->editor()->minimumSize();
    EXPECT_LE(editors->minimumSizeHint().width(), smallest.width());
    EXPECT_LE(editors->minimumSizeHint().height(), smallest.height());
    // The transport's notes as on a first open, while cues are detected and the stems mixed.
    for (const char* note : {"sectionsDetecting", "sectionsPreparing"}) {
        auto* shown = tab.findChild<QWidget*>(note);
        ASSERT_NE(shown, nullptr) << note;
        shown->show();
    }
    editors->resize(smallest);
    QCoreApplication::processEvents();
    EXPECT_EQ(editors->width(), smallest.width()) << "the tab's minimum is " << tab.minimumSizeHint().width();
    // The page inside the tab: as wide as the room it is given, nothing wider.
    auto* page = tab.findChild<QWidget*>("sectionsPage");
    ASSERT_NE(page, nullptr);
    auto* pageScroll = tab.findChild<QScrollArea*>("sectionsPageScroll");
    ASSERT_NE(pageScroll, nullptr);
    EXPECT_LE(page->minimumSizeHint().width(), pageScroll->viewport()->width());
    EXPECT_EQ(page->width(), pageScroll->viewport()->width());
    for (QWidget* row : {static_cast<QWidget*>(tab.findChild<SectionsLaneRows*>()), tab.findChild<QWidget*>("sectionsMeterRow")}) {
        ASSERT_NE(row, nullptr);
        EXPECT_GE(row->width(), row->minimumSizeHint().width()) << row->objectName().toStdString();
    }

    // The default size: every button's title and the lane rows' hint whole.
    editors->resize(1120, 720);
    QCoreApplication::processEvents();
    for (QAbstractButton* button : tab.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&tab) || button->text().isEmpty()) continue;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    for (QLabel* label : tab.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&tab) || label->text().isEmpty() || label->wordWrap()) continue;
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    }
    auto* lanes = tab.findChild<SectionsLaneRows*>();
    ASSERT_NE(lanes, nullptr);
    EXPECT_LE(lanes->mapTo(page, QPoint(lanes->width(), 0)).x(), page->width());
    // Unzoomed, the whole song is in view: the timeline is as wide as its room, whatever the
    // page's scroll bar takes, and shown at its full height.
    auto* timeline = tab.findChild<QScrollArea*>("sectionsScroll");
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(tab.timeline().width(), timeline->viewport()->width());
    EXPECT_GE(timeline->viewport()->height(), tab.timeline().height());
}

TEST_F(SectionsInEditor, ChoosingTheSongTabStopsAPhraseOfTheGuideRecordingStillOnItsWay)
{
    SectionsTab& tab = openSections(QSize(1120, 720), [&](ConvertJob& song) {
        const fs::path guide = song.sourceFolder / "Spoken" / "Guide.wav";
        fs::create_directories(guide.parent_path());
        selvy::fixtures::writeAudio(guide, selvy::fixtures::bursts(8, {2.0, 4.0}));
        song.guideImportURL = guide;
        song.guideCuesLoaded = true;
    });
    ASSERT_TRUE(waitUntil([&] { return tab.controller().songRead() && tab.controller().recording().stem().has_value(); }));
    preview::AudioPreviewer* previewer = tab.guidePreviewer();
    ASSERT_NE(previewer, nullptr);
    // A tap on the guide recording's strip plays it there.
    tab.hearGuideAt(4);
    if (!waitUntil([&] { return previewer->playing() != nullptr; }, 10000)) GTEST_SKIP() << "The audio output device would not start.";

    // Tapped again, and the Song tab chosen before the phrase is ready: it never sounds.
    tab.hearGuideAt(8);
    QTabWidget* tabs = editors->editor()->tabView();
    ASSERT_NE(tabs->tabText(0), "Sections");
    selectTab(tabs->tabText(0));
    EXPECT_FALSE(tab.isVisible());
    harness.model().workers().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(previewer->playing(), nullptr);
    EXPECT_FALSE(tab.player().isPlaying());
}

}  // namespace sectionsineditor

}  // namespace kestrova
