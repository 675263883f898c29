// The CC envelope sheet a Sections clip opens, built as the Song Editor builds the tab over the
// real model: it is the one CC envelope sheet of the app, the saved clips' sheet, with its lane
// buttons, controller stepper, length stepper and segmented grid, while its grid and bars follow
// the song's meter; Save writes the clip and Cancel leaves it as it was.
#include "SectionsTabFixture.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "cliplibrary/views/CCGraphEditor.h"
#include "sections/views/SectionsTab.h"
#include "SelvyUI/ViewChecks.h"
#include "support/StoredTimeValues.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kestrova {

namespace sectionsccsheetui {

namespace fs = std::filesystem;

class SectionsCCSheetFlow : public testing::SectionsTabFixture {
protected:
    SectionsCCSheetFlow() : SectionsTabFixture("sections-cc-sheet") {}

    /// A stem-folder song in 6/8 without stems, with a lane holding one CC clip of controller
    /// 11 at beat 6 and a note clip at beat 9.
    ConvertJob song()
    {
        ConvertJob made;
        made.isManual = true;
        made.sourceFolder = harness.root() / "Stems";
        fs::create_directories(made.sourceFolder);
        made.meta = Meta{"My Song", "Test Band", "Am", 120, "6:8"};
        CustomLaneModel lights;
        lights.name = "LIGHTS";
        MidiMsg cc;
        cc.isCC = true;
        cc.number = 11;
        cc.value = 20;
        cc.lengthBeats = 3;
        cc.ccLanes = std::vector<CCLane>{CCLane{selvy::Uuid::random(), 11, {CCPoint{0, 20, 0}, CCPoint{3, 120, 0}}, 20}};
        MidiMsg note;
        note.number = 60;
        note.value = 100;
        lights.spots = {CustomSpot{ccID, storedBeat(6), "Swell", cc}, CustomSpot{selvy::Uuid::random(), storedBeat(9), "Hit", note}};
        laneID = lights.id;
        made.customLanes = {lights};
        return made;
    }

    CCEnvelopeEditor* shownSheet(SectionsTab& tab)
    {
        for (CCEnvelopeEditor* sheet : tab.findChildren<CCEnvelopeEditor*>())
            if (sheet->isVisible()) return sheet;
        return nullptr;
    }

    /// The object names of a sheet's controls, the set both CC sheets share.
    static std::set<QString> controlNames(const QWidget& sheet)
    {
        std::set<QString> names;
        for (const QWidget* child : sheet.findChildren<QWidget*>())
            if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_")) names.insert(child->objectName());
        return names;
    }

    const CustomSpot& clip() { return job().customLanes.front().spots.front(); }

    selvy::Uuid laneID;
    selvy::Uuid ccID = selvy::Uuid::random();
};

TEST_F(SectionsCCSheetFlow, AClipOpensTheOneCCEnvelopeSheetInTheSongsMeter)
{
    SectionsTab& tab = open(song());
    tab.openCCSheet(laneID, ccID);
    QCoreApplication::processEvents();
    CCEnvelopeEditor* sheet = shownSheet(tab);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->objectName(), "ccEnvelopeEditor");
    EXPECT_EQ(sheet->width(), 580);

    // The saved clips' sheet has the same controls.
    CCEnvelopeEditor saved(clip().midi, 4.0);
    EXPECT_EQ(controlNames(*sheet), controlNames(saved));
    for (const char* name : {"laneButton", "addLane", "laneController", "clipLength", "grid-bar", "grid-beat", "grid-eighth",
                             "grid-sixteenth", "save", "cancel"})
        EXPECT_TRUE(sheet->findChild<QWidget*>(name)) << name;
    EXPECT_FALSE(sheet->findChild<QWidget*>("deleteLane")->isVisible()) << "one lane: no trash";

    // In 6/8 a bar is 3 beats and a beat is an eighth: the length reads in the song's bars.
    auto* length = sheet->findChild<QDoubleSpinBox*>("clipLength");
    EXPECT_EQ(length->text(), "3 beats \u00b7 1 bar");
    sheet->findChild<QPushButton*>("grid-bar")->click();
    EXPECT_DOUBLE_EQ(length->singleStep(), 3);
    sheet->setLength(6);
    EXPECT_EQ(length->text(), "6 beats \u00b7 2 bars");
    sheet->findChild<QPushButton*>("grid-beat")->click();
    EXPECT_DOUBLE_EQ(length->singleStep(), 0.5) << "a 6/8 beat";

    // A second controller: the trash shows, and Save writes both lanes, capped at the next clip.
    sheet->findChild<QToolButton*>("addLane")->click();
    auto lanes = sheet->findChildren<QPushButton*>("laneButton");
    ASSERT_EQ(lanes.size(), 2);
    EXPECT_TRUE(sheet->findChild<QWidget*>("deleteLane")->isVisible());
    sheet->findChild<QPushButton*>("save")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownSheet(tab));
    ASSERT_TRUE(clip().midi && clip().midi->ccLanes);
    EXPECT_EQ(clip().midi->ccLanes->size(), 2u);
    EXPECT_EQ(clip().midi->ccLanes->at(1).controller, 1);
    EXPECT_DOUBLE_EQ(clip().midi->lengthBeats, 3) << "the note clip three beats on caps the length";
}

TEST_F(SectionsCCSheetFlow, AtItsLeastHeightTheSheetKeepsItsWrappedHelpClearOfTheGraph)
{
    SectionsTab& tab = open(song());
    tab.openCCSheet(laneID, ccID);
    QCoreApplication::processEvents();
    CCEnvelopeEditor* sheet = shownSheet(tab);
    ASSERT_NE(sheet, nullptr);
    // Made as short as it lets itself be, and laid out again there.
    for (int pass = 0; pass < 4 && sheet->size() != sheet->minimumSize(); ++pass) {
        sheet->resize(sheet->minimumSize());
        QCoreApplication::processEvents();
        sheet->layout()->invalidate();
        sheet->layout()->activate();
        QCoreApplication::processEvents();
    }
    for (const std::vector<selvy::ui::ViewChecks::Fault>& found : {selvy::ui::ViewChecks::overlaps(sheet), selvy::ui::ViewChecks::cutTexts(sheet)})
        for (const selvy::ui::ViewChecks::Fault& fault : found) ADD_FAILURE() << fault.check << ": " << fault.where << ": " << fault.detail;
}

TEST_F(SectionsCCSheetFlow, CancelAndEscapeLeaveTheClipAsItWas)
{
    SectionsTab& tab = open(song());
    const ConvertJob before = job();
    for (const bool escape : {false, true}) {
        tab.openCCSheet(laneID, ccID);
        QCoreApplication::processEvents();
        CCEnvelopeEditor* sheet = shownSheet(tab);
        ASSERT_NE(sheet, nullptr);
        sheet->addLane();
        sheet->setController(64);
        if (escape)
            sheet->reject();
        else
            sheet->findChild<QPushButton*>("cancel")->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(shownSheet(tab)) << escape;
        EXPECT_EQ(job().customLanes.front().spots.front().midi, before.customLanes.front().spots.front().midi) << escape;
    }
}

}  // namespace sectionsccsheetui

}  // namespace kestrova
