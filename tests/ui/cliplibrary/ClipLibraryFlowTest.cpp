// The clip library window over the real model and the app's queued defaults: clips added, their
// MIDI kind and number chosen, a CC envelope drawn in the envelope sheet and saved into the
// clip, every change kept over a restart, and the window's thread never touching a file.
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/ShellTest.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "cliplibrary/views/CCGraphEditor.h"
#include "cliplibrary/views/CommandLibrarySheet.h"
#include "cliplibrary/CommandLibraryEdits.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

class ClipLibraryFlow : public testing::ShellTest {
protected:
    ClipLibraryFlow() : ShellTest("clip-library") {}
    CommandLibrarySheet* open()
    {
        auto* sheet = qobject_cast<CommandLibrarySheet*>(shell->openWindow("clipLibrary"));
        if (sheet) QCoreApplication::processEvents();
        return sheet;
    }
    const std::vector<CommandDef>& clips() { return harness.model().laneDefaults().commandLibrary(); }
    /// The visible controls of that name in the sheet, in row order.
    template <class T>
    std::vector<T*> visible(QWidget* sheet, const char* name)
    {
        // Rows added to a shown list are shown by a queued call.
        QCoreApplication::processEvents();
        std::vector<T*> out;
        for (T* widget : sheet->findChildren<T*>(name))
            if (widget->isVisibleTo(sheet)) out.push_back(widget);
        std::sort(out.begin(), out.end(), [](T* a, T* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        return out;
    }
    static void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

TEST_F(ClipLibraryFlow, TheMidiHeadingStandsOverTheRowsMidiPickers)
{
    CommandLibrarySheet* sheet = open();
    ASSERT_TRUE(sheet);
    sheet->resize(640, 440);
    sheet->show();
    sheet->findChild<QPushButton*>("addClip")->click();
    sheet->findChild<QPushButton*>("addClip")->click();
    const std::vector<QComboBox*> kinds = visible<QComboBox>(sheet, "midiKind");
    ASSERT_EQ(kinds.size(), 2u);
    auto* heading = sheet->findChild<QLabel*>("midiHeading");
    ASSERT_TRUE(heading);
    for (QComboBox* kind : kinds) EXPECT_EQ(heading->mapTo(sheet, QPoint()).x(), kind->mapTo(sheet, QPoint()).x());
}

TEST_F(ClipLibraryFlow, AClipIsAddedGivenACCAndAnEnvelopeDrawnSnappedClampedAndSaved)
{
    std::vector<std::string> watched{harness.root().string()};
    const char* roots[] = {watched[0].c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);

    CommandLibrarySheet* sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Clip Library");
    auto* area = sheet->findChild<QStackedWidget*>();
    EXPECT_EQ(area->currentIndex(), 0) << "an empty library shows its empty state";
    EXPECT_TRUE(visible<QLineEdit>(sheet, "clipName").empty());

    // Add: one row, no name, kind None, no stepper, no "Draw…".
    sheet->findChild<QPushButton*>("addClip")->click();
    ASSERT_EQ(clips().size(), 1u);
    EXPECT_EQ(area->currentIndex(), 1);
    ASSERT_EQ(visible<QLineEdit>(sheet, "clipName").size(), 1u);
    EXPECT_EQ(visible<QComboBox>(sheet, "midiKind")[0]->currentText(), "None");
    EXPECT_TRUE(visible<QSpinBox>(sheet, "midiNumber").empty());
    EXPECT_TRUE(visible<QPushButton>(sheet, "drawEnvelope").empty());

    // Typing stores at every keystroke, and the field keeps its focus.
    QLineEdit* name = visible<QLineEdit>(sheet, "clipName")[0];
    name->setFocus();
    QTest::keyClicks(name, "Filter");
    EXPECT_EQ(clips()[0].name, "Filter");
    EXPECT_EQ(visible<QLineEdit>(sheet, "clipName")[0], name) << "the row is not rebuilt under the typing";

    // Note 60, then CC keeps the number: controller 60, "Draw…" shown, not "shaped".
    choose(visible<QComboBox>(sheet, "midiKind")[0], "Note");
    ASSERT_TRUE(clips()[0].midi);
    EXPECT_EQ(clips()[0].midi->number, 60);
    EXPECT_EQ(clips()[0].midi->value, 100);
    QSpinBox* number = visible<QSpinBox>(sheet, "midiNumber")[0];
    number->setValue(74);
    EXPECT_EQ(clips()[0].midi->number, 74);
    choose(visible<QComboBox>(sheet, "midiKind")[0], "CC");
    EXPECT_TRUE(clips()[0].midi->isCC);
    EXPECT_EQ(clips()[0].midi->number, 74);
    ASSERT_EQ(visible<QPushButton>(sheet, "drawEnvelope").size(), 1u);
    EXPECT_TRUE(visible<QLabel>(sheet, "shaped").empty());

    // Draw…: the sheet opens on one lane of CC 74 (the clip's single envelope, empty so far).
    visible<QPushButton>(sheet, "drawEnvelope")[0]->click();
    CCEnvelopeEditor* editor = sheet->envelopeEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(sheet->editingCCID(), clips()[0].id);
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->envelope().lanes().size(), 1u);
    EXPECT_EQ(editor->envelope().lanes()[0].controller, 74);
    EXPECT_EQ(editor->envelope().lenBeats(), 4);
    EXPECT_FALSE(editor->findChild<QToolButton*>("deleteLane")->isVisible()) << "one lane has no trash";

    // A click on the empty graph adds a point; a second lane comes from "+" on controller 1.
    CCGraphEditor* graph = editor->graph();
    ASSERT_TRUE(graph->isVisible());
    const QPoint click(graph->width() / 2, graph->height() / 4);
    QTest::mouseClick(graph, Qt::LeftButton, {}, click);
    ASSERT_EQ(editor->envelope().lanes()[0].points.size(), 1u);
    EXPECT_EQ(editor->envelope().lanes()[0].points[0].beat, 2) << "snapped to the beat";
    // A second click at the right edge, then an Alt-drag on the segment between them bends it.
    QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(graph->width() - 2, graph->height() - 2));
    ASSERT_EQ(editor->envelope().lanes()[0].points.size(), 2u);
    const QPoint onSegment(graph->width() * 3 / 4, 20);
    QTest::mousePress(graph, Qt::LeftButton, Qt::AltModifier, onSegment);
    QMouseEvent move(QEvent::MouseMove, QPointF(onSegment - QPoint(0, graph->height() / 3)), graph->mapToGlobal(QPointF(onSegment)),
                     Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QCoreApplication::sendEvent(graph, &move);
    QTest::mouseRelease(graph, Qt::LeftButton, Qt::AltModifier, onSegment - QPoint(0, graph->height() / 3));
    EXPECT_NEAR(editor->envelope().lanes()[0].points[0].curve, 1.0, 0.05) << "a third of the height up bends by 1";

    editor->findChild<QToolButton*>("addLane")->click();
    ASSERT_EQ(editor->envelope().lanes().size(), 2u);
    EXPECT_EQ(editor->envelope().lanes()[1].controller, 1);
    EXPECT_EQ(editor->envelope().sel(), 1);
    EXPECT_TRUE(editor->findChild<QToolButton*>("deleteLane")->isVisible());

    // Length 5.5 on the 1/16 grid, then "Bar": 4 beats, every point pulled onto the end.
    editor->findChild<QPushButton*>("grid-sixteenth")->click();
    auto* length = editor->findChild<QDoubleSpinBox*>("clipLength");
    length->setValue(5.5);
    EXPECT_EQ(editor->envelope().lenBeats(), 5.5);
    EXPECT_EQ(length->text().toStdString(), "5.50 beats \u00b7 1.38 bars");
    editor->findChild<QPushButton*>("grid-bar")->click();
    EXPECT_EQ(editor->envelope().lenBeats(), 4);
    for (const CCLane& lane : editor->envelope().lanes())
        for (const CCPoint& point : lane.points) EXPECT_LE(point.beat, 4);
    // Six beats on the 1/16 grid rounds up to two bars.
    editor->findChild<QPushButton*>("grid-sixteenth")->click();
    length->setValue(6);
    editor->findChild<QPushButton*>("grid-bar")->click();
    EXPECT_EQ(editor->envelope().lenBeats(), 8);
    EXPECT_EQ(length->text().toStdString(), "8 beats \u00b7 2 bars");
    // Shortened to 3 beats, the points beyond are pulled onto the new end.
    editor->findChild<QPushButton*>("grid-sixteenth")->click();
    length->setValue(3);
    EXPECT_EQ(editor->envelope().lanes()[0].points[1].beat, 3);
    EXPECT_EQ(editor->envelope().lanes()[1].points[1].beat, 3);
    EXPECT_EQ(editor->envelope().lanes()[0].points[0].beat, 2) << "earlier points stay";

    // Save writes the lanes into the clip; the row then reads "shaped" and the first controller.
    editor->findChild<QPushButton*>("save")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->envelopeEditor(); }));
    EXPECT_FALSE(sheet->editingCCID());
    ASSERT_TRUE(clips()[0].midi && clips()[0].midi->ccLanes);
    EXPECT_EQ(clips()[0].midi->ccLanes->size(), 2u);
    EXPECT_EQ(clips()[0].midi->number, 74);
    EXPECT_EQ(clips()[0].midi->lengthBeats, 3);
    EXPECT_TRUE(clips()[0].midi->ccPoints.empty());
    EXPECT_EQ(visible<QLabel>(sheet, "shaped").size(), 1u);
    EXPECT_EQ(visible<QSpinBox>(sheet, "midiNumber")[0]->value(), 74);

    harness.queue()->waitForSaves();
    if (watching) {
        testing::expectNoGuiThreadFileCalls();
    }

    // Kept over a restart.
    const std::vector<CommandDef> before = clips();
    sheet->close();
    launch();
    EXPECT_EQ(clips(), before);
    CommandLibrarySheet* again = open();
    EXPECT_EQ(visible<QLabel>(again, "shaped").size(), 1u);
    EXPECT_EQ(visible<QLineEdit>(again, "clipName")[0]->text(), "Filter");
}

TEST(CCEnvelopeChoices, AScreenReadersTogglePicksTheGridAndTheLane)
{
    MidiMsg midi;
    midi.isCC = true;
    midi.number = 74;
    midi.lengthBeats = 4;
    CCLane first;
    first.controller = 74;
    CCLane second;
    second.controller = 1;
    midi.ccLanes = std::vector<CCLane>{first, second};
    CCEnvelopeEditor editor(midi, 4.0);
    editor.show();
    ASSERT_EQ(editor.envelope().lanes().size(), 2u);
    ASSERT_EQ(editor.envelope().sel(), 0);

    testing::toggleAccessibly(editor.findChild<QPushButton*>("grid-bar"));
    EXPECT_EQ(editor.envelope().gridUnit(), CCEnvelopeModel::GridUnit::bar);
    EXPECT_FALSE(editor.findChild<QPushButton*>("grid-beat")->isChecked());

    const QList<QPushButton*> lanes = editor.findChildren<QPushButton*>("laneButton");
    ASSERT_EQ(lanes.size(), 2);
    testing::toggleAccessibly(lanes[1]);
    EXPECT_EQ(editor.envelope().sel(), 1);
    EXPECT_FALSE(lanes[0]->isChecked());
    EXPECT_TRUE(lanes[1]->isChecked());
    // The lane picked again stays the one shown.
    testing::toggleAccessibly(lanes[1]);
    EXPECT_EQ(editor.envelope().sel(), 1);
    EXPECT_TRUE(lanes[1]->isChecked());
}

TEST_F(ClipLibraryFlow, CancelLeavesTheClipAndSwitchingTheKindDropsTheEnvelope)
{
    CommandLibrarySheet* sheet = open();
    ASSERT_TRUE(sheet);
    sheet->addClip();
    sheet->addClip();
    sheet->addClip();
    choose(visible<QComboBox>(sheet, "midiKind")[1], "CC");
    EXPECT_EQ(clips()[1].midi->number, 1);
    const CommandDef plain = clips()[1];

    visible<QPushButton>(sheet, "drawEnvelope")[0]->click();
    ASSERT_TRUE(sheet->envelopeEditor());
    sheet->envelopeEditor()->addLane();
    sheet->envelopeEditor()->findChild<QPushButton*>("cancel")->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->envelopeEditor(); }));
    EXPECT_FALSE(sheet->editingCCID());
    EXPECT_EQ(clips()[1], plain) << "Cancel writes nothing";

    sheet->drawEnvelope(clips()[1].id);
    sheet->envelopeEditor()->save();
    ASSERT_TRUE(waitUntil([&] { return !sheet->envelopeEditor(); }));
    EXPECT_EQ(visible<QLabel>(sheet, "shaped").size(), 1u);
    choose(visible<QComboBox>(sheet, "midiKind")[1], "CC");
    EXPECT_EQ(visible<QLabel>(sheet, "shaped").size(), 1u) << "picking the same kind again keeps the envelope";
    choose(visible<QComboBox>(sheet, "midiKind")[1], "Note");
    choose(visible<QComboBox>(sheet, "midiKind")[1], "CC");
    EXPECT_TRUE(visible<QLabel>(sheet, "shaped").empty()) << "the envelope is dropped with the kind";

    // The trash of the middle row keeps the others in order.
    const selvy::Uuid first = clips()[0].id;
    const selvy::Uuid last = clips()[2].id;
    visible<QToolButton>(sheet, "removeClip")[1]->click();
    ASSERT_EQ(clips().size(), 2u);
    EXPECT_EQ(clips()[0].id, first);
    EXPECT_EQ(clips()[1].id, last);
    visible<QToolButton>(sheet, "removeClip")[0]->click();
    visible<QToolButton>(sheet, "removeClip")[0]->click();
    EXPECT_TRUE(clips().empty());
    EXPECT_EQ(sheet->findChild<QStackedWidget*>()->currentIndex(), 0) << "the empty state comes back";
}

TEST_F(ClipLibraryFlow, ANoteOpensAsARampOfItsNumberAndTwoLanesOnOneControllerCannotBeSaved)
{
    MidiMsg note;
    note.number = 74;
    note.value = 100;
    note.lengthBeats = 4;
    CCEnvelopeEditor editor(note, 4.0);
    std::optional<MidiMsg> written;
    QObject::connect(&editor, &CCEnvelopeEditor::saved, [&written](const MidiMsg& midi) { written = midi; });
    editor.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(editor.envelope().lanes().size(), 1u);
    const CCLane& ramp = editor.envelope().lanes()[0];
    EXPECT_EQ(ramp.controller, 74);
    ASSERT_EQ(ramp.points.size(), 2u);
    EXPECT_EQ(ramp.points[0].value, 0);
    EXPECT_EQ(ramp.points[1].value, 127);
    EXPECT_EQ(ramp.points[1].beat, 8);
    EXPECT_EQ(editor.findChild<QDoubleSpinBox*>("clipLength")->text().toStdString(), "8 beats \u00b7 2 bars");

    // Keys: Right picks the second point and Down lowers it; Alt+Up bends the first segment;
    // Insert adds a point after the first and Delete removes it again.
    CCGraphEditor* graph = editor.graph();
    graph->setFocus();
    QTest::keyClick(graph, Qt::Key_Right);
    QTest::keyClick(graph, Qt::Key_Down);
    EXPECT_EQ(editor.envelope().lanes()[0].points[1].value, 126);
    QTest::keyClick(graph, Qt::Key_Left);
    QTest::keyClick(graph, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(editor.envelope().lanes()[0].points[0].curve, 0.25);
    QTest::keyClick(graph, Qt::Key_Insert);
    EXPECT_EQ(editor.envelope().lanes()[0].points.size(), 3u);
    QTest::keyClick(graph, Qt::Key_Delete);
    EXPECT_EQ(editor.envelope().lanes()[0].points.size(), 2u);

    // The point's context menu deletes it, but never the last one.
    QMenu* menu = graph->pointMenu(graph->handleCentre(ramp.points[0]).toPoint());
    ASSERT_TRUE(menu);
    menu->findChild<QAction*>("deletePoint")->trigger();
    EXPECT_EQ(editor.envelope().lanes()[0].points.size(), 1u);
    delete menu;

    // A second lane set to CC 74: one orange line names it and Save is off, Return too.
    editor.addLane();
    auto* controller = editor.findChild<QSpinBox*>("laneController");
    controller->setValue(74);
    auto* conflict = editor.findChild<QLabel*>("sharedController");
    auto* save = editor.findChild<QPushButton*>("save");
    EXPECT_TRUE(conflict->isVisible());
    EXPECT_TRUE(conflict->text().contains("CC 74")) << conflict->text().toStdString();
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(&editor, Qt::Key_Return);
    editor.save();
    EXPECT_FALSE(written);
    EXPECT_TRUE(editor.isVisible());
    controller->setValue(75);
    EXPECT_FALSE(conflict->isVisible());
    EXPECT_TRUE(save->isEnabled());

    // Every controller taken: "+" is off and adds nothing.
    while (editor.envelope().canAddLane()) editor.addLane();
    const size_t full = editor.envelope().lanes().size();
    EXPECT_FALSE(editor.findChild<QToolButton*>("addLane")->isEnabled());
    editor.addLane();
    EXPECT_EQ(editor.envelope().lanes().size(), full);
    editor.save();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->number, 74);
    EXPECT_EQ(written->ccLanes->size(), full);
}

}  // namespace
}  // namespace kestrova
