// The chart text editor on its own: colours over ranges, the caret line arriving queued, the
// controller's undoable insertion and the autosize report.
#include "SelvyUI/ChartEditing.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace selvy::ui {
namespace {

/// The foreground colour and boldness the layout gives character `offset` of the text.
struct Style {
    QColor color;
    bool bold = false;
};

// Layout formats count from the start of their own line, so the document offset is made local to
// its block first. Where ranges overlap the later one wins, and a character that no range covers
// keeps the default Style, whose colour is invalid.
Style styleAt(HighlightingTextEditor& editor, int offset)
{
    const QTextBlock block = editor.document()->findBlock(offset);
    Style style;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const int local = offset - block.position();
        if (local >= range.start && local < range.start + range.length) {
            style.color = range.format.foreground().color();
            style.bold = range.format.font().weight() >= QFont::DemiBold;
        }
    }
    return style;
}

TEST(ChartEditing, ColoursChordsMarkersAndSectionsAcrossLines)
{
    HighlightingTextEditor editor;
    // Offsets count the line breaks too: 9 is the G inside the braces, 14 the > on the second
    // line, 28 the space between "still" and "chord", and 36 the final x.
    editor.setText("{Chorus [G]}\n[>]la [Am\nstill chord] x");
    const Style section = styleAt(editor, 9);
    const Style pickup = styleAt(editor, 14);
    const Style unclosed = styleAt(editor, 28);
    EXPECT_EQ(section.color, styleAt(editor, 0).color) << "the header's colour wins over the chord inside it";
    EXPECT_TRUE(section.bold);
    EXPECT_NE(pickup.color, section.color);
    EXPECT_NE(unclosed.color, pickup.color);
    EXPECT_TRUE(unclosed.bold) << "an unclosed bracket colours into the next line";
    EXPECT_FALSE(styleAt(editor, 36).color.isValid()) << "plain text after the chord";
}

TEST(ChartEditing, ReportsTheCaretLineQueuedAndInsertsUndoably)
{
    HighlightingTextEditor editor;
    EditorController controller;
    editor.attach(controller);
    editor.setText("{Verse}\nAm here");
    // The counts below are lower bounds and the last signal is the one read, so extra reports
    // ahead of the final one do not fail the test.
    QSignalSpy lines(&editor, &HighlightingTextEditor::caretLineChanged);
    QSignalSpy edits(&editor, &HighlightingTextEditor::textEdited);

    QTextCursor cursor = editor.textCursor();
    // Selects "Am", positions 8 up to 10, and leaves the caret at the end of it. That is in the
    // second line, so the expected report is 1, counted from 0.
    cursor.setPosition(8);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    EXPECT_EQ(lines.count(), 0) << "the report waits for the event loop";
    QCoreApplication::processEvents();
    ASSERT_GE(lines.count(), 1);
    EXPECT_EQ(lines.last().at(0).toInt(), 1);

    // The selection is still active, so the insertion replaces "Am" instead of landing beside it.
    // A single undo has to bring back the removed text and take out the added text together.
    controller.insert("[G]");
    EXPECT_EQ(editor.text(), "{Verse}\n[G] here");
    ASSERT_GE(edits.count(), 1);
    EXPECT_EQ(edits.last().at(0).toString(), "{Verse}\n[G] here");
    editor.undo();
    EXPECT_EQ(editor.text(), "{Verse}\nAm here");

    // Here the controller outlives its editor: after the delete it must hold null, not a dangling
    // pointer.
    HighlightingTextEditor* gone = new HighlightingTextEditor;
    EditorController orphan;
    gone->attach(orphan);
    delete gone;
    orphan.insert("[C]");  // nothing to insert into
    EXPECT_EQ(orphan.textView(), nullptr);
}

TEST(ChartEditing, AutosizeReportsTheFirstHeightAndThenOnlyChanges)
{
    HighlightingTextEditor editor(HighlightingTextEditor::Options{true});
    editor.resize(300, 200);
    QSignalSpy heights(&editor, &HighlightingTextEditor::heightNeeded);
    editor.setText("one");
    QCoreApplication::processEvents();
    ASSERT_EQ(heights.count(), 1);
    const double first = heights.last().at(0).toDouble();
    EXPECT_GT(first, 16);
    // One short line replaces another at the same width, so the needed height is unchanged and the
    // count stays at 1.
    editor.setText("two");
    QCoreApplication::processEvents();
    EXPECT_EQ(heights.count(), 1) << "the same height is not reported again";
    editor.setText("one\ntwo\nthree");
    QCoreApplication::processEvents();
    ASSERT_EQ(heights.count(), 2);
    EXPECT_GT(heights.last().at(0).toDouble(), first);
}

}  // namespace
}  // namespace selvy::ui
