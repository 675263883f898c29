// The Song Editor's Lyrics & Chords tab over the real model, offscreen: the lanes a song starts
// with, adding and removing lanes, section boxes that write the lane's body, chords from the
// palette, the chart and song map imports through their sheets (a PDF read behind the veil, the
// original PDF following the review's caret) and every alert; none of the file work (charts,
// the guide pack, the PDF's pages) runs on the window's thread.
#include "ui/FolderPanelAnswer.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/TypeKeyByKey.h"
#include "SelvyUI/ChartEditing.h"
#include "SelvyUI/ChartFilePanel.h"
#include "SelvyUI/ChartReview.h"
#include "SelvyUI/ToggleSwitch.h"
#include "lyrics/views/AbleSetPreviewView.h"
#include "lyrics/views/ChartImportDialogs.h"
#include "lyrics/views/LyricLaneEditor.h"
#include "lyrics/views/LyricsTab.h"
#include "fixtures/ChartPdfFixtures.h"
#include "lyrics/LyricLanes.h"
#include "model/ModelHarness.h"
#include "support/ParamNames.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrova {

namespace lyricstabui {

namespace fs = std::filesystem;
using testing::waitUntil;

// Drives one Lyrics tab over a song in a model harness and reads the outcome back from the job
// list, so what the boxes show and what the song stores are checked against each other. A test
// calls addSong first, because it sets the id that open and job use, and then open, which can
// replace the file chooser and the clipboard. Edits go in as clicks, keys or accessibility
// actions. Charts are read in the background, so tests wait for a sheet or an alert, while an
// already parsed chart can be handed straight to the tab. Two derived fixtures run tables of
// typing and alert cases, and the last test checks the preview widget without any model.
class LyricsTabFlow : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }
    // The tab is destroyed first, then background work is waited for and the events it posted are
    // delivered. Only then does the harness stop, so nothing still queued meets a stopped model.
    void TearDown() override
    {
        tab.reset();
        harness.model().backgroundWork().waitForDone();
        QCoreApplication::sendPostedEvents();
        harness.stop();
    }

    ConverterModel& model() { return harness.model(); }
    // Looked up at each call, so a check sees the song as it is stored now. It needs addSong to
    // have run, as the result is dereferenced at once.
    const ConvertJob& job() { return *model().jobs().job(jobID); }

    /// A song made from stems with the sections given and the lanes given.
    void addSong(std::vector<std::string> sections, std::vector<SongText> lanes = {})
    {
        ConvertJob song;
        song.isManual = true;
        song.sourceFolder = harness.root() / "Stems";
        fs::create_directories(song.sourceFolder);
        song.meta.title = "Morning Song";
        song.sectionNames = std::move(sections);
        song.textTracks = std::move(lanes);
        // Kept so that job() and open() can find the song after a copy of it is appended to the
        // list.
        jobID = song.id;
        model().jobs().append(song);
    }

    LyricsTab& open(LyricsTab::Services services = {})
    {
        SongEditorTabContext context{harness.editorServices(), jobID, [] {}};
        // Replaces the opening of the timing view with a record of the lane it was asked for.
        context.timeLyrics = [this](int lane) { timed.push_back(lane); };
        // A tab opened earlier by the same test is destroyed here, since only one is held.
        tab = std::make_unique<LyricsTab>(context, std::move(services));
        tab->resize(1200, 700);
        // The tab is really shown because several tests check isVisible(), which is false for any
        // widget in a window that is not.
        tab->show();
        QCoreApplication::processEvents();
        return *tab;
    }

    static SongText lane(std::string name, std::string body, bool strip = false)
    {
        SongText text;
        text.name = std::move(name);
        text.body = std::move(body);
        text.strip = strip;
        return text;
    }

    /// Puts the caret of the editor on line `line` and lets the queued report arrive.
    static void caretTo(selvy::ui::HighlightingTextEditor* editor, int line, int column = 0)
    {
        // Lines count from 0. The column is walked from the line's start, one step to the right
        // for each character, so it has to lie within the line.
        QTextCursor cursor(editor->document()->findBlockByNumber(line));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        editor->setTextCursor(cursor);
        QCoreApplication::processEvents();
    }

    testing::ModelHarness harness{"lyricstab"};
    selvy::Uuid jobID;
    std::unique_ptr<LyricsTab> tab;
    // The lane indexes passed to timeLyrics, in the order of the requests.
    std::vector<int> timed;
};

// Opening the tab writes the default lanes into the job itself, not just into the list shown.
// Their names and strip settings are the defaults the model starts with.
TEST_F(LyricsTabFlow, ASongWithoutLanesStartsWithTheDefaultLanesTheSecondSelected)
{
    addSong({"Verse", "Chorus"});
    LyricsTab& shown = open();
    ASSERT_EQ(job().textTracks.size(), 2u);
    EXPECT_EQ(job().textTracks[0].name, "Lyrics +LYRICS [top+2] [small]");
    EXPECT_TRUE(job().textTracks[0].strip);
    EXPECT_EQ(job().textTracks[1].name, "Numbers +LYRICS [top+1] [tiny]");
    EXPECT_FALSE(job().textTracks[1].strip);
    // The lane that keeps its chords starts with one banner for each section of the song, in song
    // order.
    EXPECT_EQ(job().textTracks[1].body, "{Verse}\n{Chorus}");
    // The selection is held as the lane's id and the list has a row, so both are checked to point
    // at the same lane.
    EXPECT_EQ(shown.selection(), job().textTracks[1].id);
    EXPECT_EQ(shown.trackList()->currentRow(), 1);
    EXPECT_EQ(shown.laneEditor()->nameField()->text(), "Numbers +LYRICS [top+1] [tiny]");

    // Removing every lane leaves the song without lanes when it is shown again.
    shown.removeSelectedTrack();
    // The second call works only because the selection moved to the remaining lane after the first
    // one was removed.
    shown.removeSelectedTrack();
    EXPECT_TRUE(job().textTracks.empty());
    // Showing the tab again is the moment at which defaults could be added a second time.
    shown.hide();
    shown.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(job().textTracks.empty());
    EXPECT_TRUE(shown.emptyPane()->isVisible());
}

// Adding selects the new lane and removing returns the selection to the one left, so the minus
// button always has a lane to act on until the list is deselected.
TEST_F(LyricsTabFlow, PlusAndMinusAddAndRemoveLanes)
{
    addSong({"Intro", "Verse 1", "Chorus"}, {lane("Lyrics", "{Intro}\n{Verse 1}\n{Chorus}")});
    LyricsTab& shown = open();
    EXPECT_EQ(shown.selection(), job().textTracks[0].id);
    shown.addButton()->click();
    ASSERT_EQ(job().textTracks.size(), 2u);
    // The number in the name is the lane's place: the song has one lane, so the new one is the
    // second.
    EXPECT_EQ(job().textTracks[1].name, "Track 2");
    EXPECT_EQ(job().textTracks[1].body, "{Intro}\n{Verse 1}\n{Chorus}");
    EXPECT_EQ(shown.selection(), job().textTracks[1].id);
    shown.removeButton()->click();
    ASSERT_EQ(job().textTracks.size(), 1u);
    EXPECT_EQ(shown.selection(), job().textTracks[0].id);

    // A deselected list shows the empty pane though lanes exist; "−" is then disabled.
    shown.trackList()->clearSelection();
    QCoreApplication::processEvents();
    // The selection becomes empty instead of holding on to the last lane, which is what disables
    // the minus button.
    EXPECT_FALSE(shown.selection());
    EXPECT_TRUE(shown.emptyPane()->isVisible());
    EXPECT_FALSE(shown.removeButton()->isEnabled());
}

TEST_F(LyricsTabFlow, AScreenReaderSelectsALaneAndNamesIt)
{
    addSong({"Verse"}, {lane("Lyrics", "{Verse}"), lane("Chords", "{Verse}")});
    LyricsTab& shown = open();
    ASSERT_EQ(shown.selection(), job().textTracks[0].id);
    // Selecting the row as a screen reader does (the cell's toggle) leaves the current row
    // where it was; the tab follows the selection all the same.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(shown.trackList());
    ASSERT_TRUE(list && list->tableInterface());
    // Row 1 is the second lane; the first is selected when the tab opens.
    QAccessibleInterface* cell = list->tableInterface()->cellAt(1, 0);
    ASSERT_TRUE(cell && cell->actionInterface());
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.selection(), job().textTracks[1].id);
    EXPECT_EQ(shown.laneEditor()->nameField()->text(), "Chords");

    // The lane's name set through the field's accessible value reaches the song and stays.
    QAccessibleInterface* name = QAccessible::queryAccessibleInterface(shown.laneEditor()->nameField());
    ASSERT_TRUE(name);
    name->setText(QAccessible::Value, "Chords +LYRICS");
    // Checked before any events run, so the name must reach the song at once. After the events,
    // the field must not have been put back to the old name.
    EXPECT_EQ(job().textTracks[1].name, "Chords +LYRICS");
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.laneEditor()->nameField()->text(), "Chords +LYRICS");
}

// The body is split over a box before the first section, one box for each section and one after
// the last. Typing in one box has to put the whole body together again without losing the others'
// lines.
TEST_F(LyricsTabFlow, TypingInASectionBoxWritesTheBodyAndKeepsTheLinesOutsideTheSections)
{
    addSong({"Verse", "Chorus"}, {lane("Lyrics", "a title line\n{Verse}\nold verse\n{Chorus}\nold chorus\n{Tag}\nextra block")});
    LyricsTab& shown = open();
    ASSERT_TRUE(shown.laneEditor()->sectionEditor(1));
    // The lines no section owns are shown, in boxes of their own.
    ASSERT_TRUE(shown.laneEditor()->leadEditor());
    ASSERT_TRUE(shown.laneEditor()->tailEditor());
    EXPECT_EQ(shown.laneEditor()->leadEditor()->text(), "a title line");
    EXPECT_EQ(shown.laneEditor()->tailEditor()->text(), "{Tag}\nextra block");

    selvy::ui::HighlightingTextEditor* chorus = shown.laneEditor()->sectionEditor(1);
    chorus->setFocus();
    chorus->moveCursor(QTextCursor::End);
    QTest::keyClicks(chorus, " now");
    // Only the Chorus part differs. The title line and the {Tag} block, which match no section of
    // the song, come back unchanged and in place.
    EXPECT_EQ(job().textTracks[0].body, "a title line\n{Verse}\nold verse\n{Chorus}\nold chorus now\n{Tag}\nextra block");

    shown.laneEditor()->noteField(0)->setFocus();
    QTest::keyClicks(shown.laneEditor()->noteField(0), "soft");
    // Notes belong to the song, not to the lane, and the list reaches only as far as the last note
    // written: one entry, although there are two sections.
    EXPECT_EQ(job().sectionNotes, std::vector<std::string>{"soft"});

    // The caret's line in the whole body drives the preview: the Chorus box's first line is line 4.
    caretTo(chorus, 0);
    EXPECT_EQ(shown.laneEditor()->activeSection(), 1);
    EXPECT_EQ(shown.laneEditor()->caretLine(), 4);
}

/// Which box of the lane is typed in.
enum class LyricBox { lead, verse, chorus, tail };

/// Lines typed key by key into one box of a Verse and Chorus song, and what the lane then holds.
struct LyricBoxTyping {
    // Describes the case in words, and is also what gtest prints for it.
    const char* label;
    testing::KeyArrival arrival;
    // The lane's body before anything is typed.
    std::string body;
    LyricBox box;
    // Where typing starts, counted in characters of the box's own text, not of the lane's body. In
    // "old verse", 9 is the end.
    int position;
    // How many characters after the position the typed text takes the place of; 0 only inserts.
    // Replacing 5 from position 0 removes "{Tag}".
    int replaced;
    QString typed;
    std::string boxText;  ///< the typed box's text afterwards
    std::string stored;   ///< the lane's body afterwards
};

void PrintTo(const LyricBoxTyping& typing, std::ostream* out) { *out << typing.label; }

// Takes WithParamInterface rather than TestWithParam because the base fixture is already a gtest
// Test, and a second Test base would be ambiguous.
class LyricsTabBoxTyping : public LyricsTabFlow, public ::testing::WithParamInterface<LyricBoxTyping> {};

// A line such as "{softly} Amazing" looks exactly like a section banner for as long as only
// "{softly}" has been typed. If the body were split again at that moment, the section would be cut
// and the rest of the line would land in another box.
TEST_P(LyricsTabBoxTyping, ALineOnItsWayThroughABannersShapeStaysWhereItIsTyped)
{
    const LyricBoxTyping& typing = GetParam();
    addSong({"Verse", "Chorus"}, {lane("Lyrics", typing.body)});
    LyricsTab& shown = open();
    LyricLaneEditor* editor = shown.laneEditor();
    // Asks the editor for the box each time instead of keeping a pointer, since the box may be
    // made anew while the text is typed.
    const auto box = [&] {
        switch (typing.box) {
        case LyricBox::lead: return editor->leadEditor();
        case LyricBox::verse: return editor->sectionEditor(0);
        case LyricBox::chorus: return editor->sectionEditor(1);
        case LyricBox::tail: return editor->tailEditor();
        }
        // Reached only for a value outside the enum. The cast gives the null the same type as the
        // other returns, so that the lambda's return type can be deduced.
        return static_cast<selvy::ui::HighlightingTextEditor*>(nullptr);
    };
    ASSERT_TRUE(box());
    testing::typeAt(box(), typing.position, typing.replaced, typing.typed, typing.arrival);
    EXPECT_EQ(job().textTracks[0].body, typing.stored);
    // The box must still be there after typing. The lead and tail boxes exist for lines that no
    // section owns, so a wrong split could remove them.
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->text().toStdString(), typing.boxText);
}

// One case for each kind of box: first section, last section, before the first and past the last.
// The last case replaces a banner, so it checks that "{Tag}" becomes "{Coda}" without the block
// moving.
INSTANTIATE_TEST_SUITE_P(
    Typed, LyricsTabBoxTyping,
    ::testing::Values(
        LyricBoxTyping{"a line opening with braces in the Verse box", testing::KeyArrival::keyboard, "{Verse}\nold verse\n{Chorus}\nold chorus",
                       LyricBox::verse, 9, 0, "\n{softly} Amazing", "old verse\n{softly} Amazing",
                       "{Verse}\nold verse\n{softly} Amazing\n{Chorus}\nold chorus"},
        LyricBoxTyping{"a line opening with braces in the last box by a screen reader", testing::KeyArrival::screenReader,
                       "{Verse}\nold verse\n{Chorus}\nold chorus", LyricBox::chorus, 10, 0, "\n{all} sing", "old chorus\n{all} sing",
                       "{Verse}\nold verse\n{Chorus}\nold chorus\n{all} sing"},
        LyricBoxTyping{"a line opening with braces before the first section", testing::KeyArrival::keyboard,
                       "a title line\n{Verse}\nold verse\n{Chorus}\nold chorus", LyricBox::lead, 12, 0, "\n{by} Harbor",
                       "a title line\n{by} Harbor", "a title line\n{by} Harbor\n{Verse}\nold verse\n{Chorus}\nold chorus"},
        LyricBoxTyping{"a block past the last section renamed", testing::KeyArrival::keyboard,
                       "{Verse}\nold verse\n{Chorus}\nold chorus\n{Tag}\nextra block", LyricBox::tail, 0, 5, "{Coda}", "{Coda}\nextra block",
                       "{Verse}\nold verse\n{Chorus}\nold chorus\n{Coda}\nextra block"}),
    selvy::test::LabelName{});

// Pairs with the typing cases above: a finished banner does cut its section, but only when the box
// loses focus, so the boxes do not change under the user's hands.
TEST_F(LyricsTabFlow, ABannerLineTypedInABoxCutsItsSectionOnceTheBoxIsLeft)
{
    addSong({"Verse", "Chorus"}, {lane("Lyrics", "{Verse}\nold verse\n{Chorus}\nold chorus")});
    LyricsTab& shown = open();
    // Position 9 is the end of "old verse", so the banner and its line follow it.
    testing::typeAt(shown.laneEditor()->sectionEditor(0), 9, 0, "\n{Tag}\ntag line", testing::KeyArrival::keyboard);
    EXPECT_EQ(shown.laneEditor()->sectionEditor(1)->text().toStdString(), "old chorus") << "not while it is typed";
    // Moving the focus to a note field is what leaves the box. The boxes are filled again only
    // after the events have run.
    shown.laneEditor()->noteField(0)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().textTracks[0].body, "{Verse}\nold verse\n{Tag}\ntag line\n{Chorus}\nold chorus");
    // Read again, the banner opens the Chorus box and the Chorus block goes past the last section.
    EXPECT_EQ(shown.laneEditor()->sectionEditor(0)->text().toStdString(), "old verse");
    // Banners are matched to the song's sections by place, not by name. The order is now Verse,
    // Tag, Chorus for a song of two sections, so the second box takes the {Tag} block.
    EXPECT_EQ(shown.laneEditor()->sectionEditor(1)->text().toStdString(), "tag line");
    ASSERT_TRUE(shown.laneEditor()->tailEditor());
    EXPECT_EQ(shown.laneEditor()->tailEditor()->text().toStdString(), "{Chorus}\nold chorus");
}

// The palette is gathered from all lanes of the song, but a chord is put into the box where the
// caret is.
TEST_F(LyricsTabFlow, APaletteChordLandsAtTheCaretAndUndoes)
{
    addSong({"Verse", "Chorus"}, {lane("Lyrics", "{Verse}\n[G]Morning has come\n{Chorus}\nShine on"), lane("Chords", "{Verse}\n[Am]x\n[ G ]y\n[]")});
    LyricsTab& shown = open();
    std::vector<std::string> titles;
    for (QToolButton* button : shown.laneEditor()->paletteButtons()) titles.push_back(button->text().toStdString());
    // Four bracketed entries give two buttons. "[ G ]" is the same chord as "[G]", "[]" is no
    // chord, and [Am] comes first although [G] is met first in the lanes.
    EXPECT_EQ(titles, (std::vector<std::string>{"[Am]", "[G]"}));

    selvy::ui::HighlightingTextEditor* chorus = shown.laneEditor()->sectionEditor(1);
    // Column 6 lies just after "Shine ", so the chord goes in front of "on".
    caretTo(chorus, 0, 6);
    shown.laneEditor()->paletteButtons()[0]->click();
    EXPECT_EQ(job().textTracks[0].body, "{Verse}\n[G]Morning has come\n{Chorus}\nShine [Am]on");
    // One undo takes back the whole chord, and it must change the song's body as well as the box.
    chorus->undo();
    EXPECT_EQ(job().textTracks[0].body, "{Verse}\n[G]Morning has come\n{Chorus}\nShine on");
}

// Undo and Escape share one boundary, the moment the box was entered. What was there then counts
// as the song's and is not taken back from inside the box.
TEST_F(LyricsTabFlow, UndoAndEscapeInABoxTakeBackOnlyWhatWasTypedSinceTheBoxWasEntered)
{
    addSong({"Verse", "Chorus"}, {lane("Lyrics", "{Verse}\n{Chorus}")});
    LyricsTab& shown = open();
    // The boundary follows focus, and focus events reach widgets only while their window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    ASSERT_TRUE(shown.laneEditor()->sectionEditor(0));
    testing::typeAt(shown.laneEditor()->sectionEditor(0), 0, 0, "Morning has come\nShine on", testing::KeyArrival::keyboard);
    // Left, the two lines are the song's.
    shown.laneEditor()->noteField(1)->setFocus();
    QCoreApplication::processEvents();
    const std::string saved = "{Verse}\nMorning has come\nShine on\n{Chorus}";
    ASSERT_EQ(job().textTracks[0].body, saved);

    // Fetched again after the box was left, since the body was read again then and the box may be
    // a new one.
    selvy::ui::HighlightingTextEditor* verse = shown.laneEditor()->sectionEditor(0);
    testing::typeAt(verse, static_cast<int>(verse->text().size()), 0, " UNDO-ME", testing::KeyArrival::keyboard);
    ASSERT_EQ(job().textTracks[0].body, "{Verse}\nMorning has come\nShine on UNDO-ME\n{Chorus}");
    // One undo removes all of " UNDO-ME", not just its last letter.
    QTest::keyClick(verse, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(verse->text().toStdString(), "Morning has come\nShine on");
    EXPECT_EQ(job().textTracks[0].body, saved);
    // Pressed once more with nothing typed since the box was entered, so it must change nothing.
    // If it reached further back, the two lines stored earlier would disappear.
    QTest::keyClick(verse, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(job().textTracks[0].body, saved) << "the lines there when the box was entered stay";

    QTest::keyClicks(verse, " HALF TYPED");
    // Escape puts back the text from when the box was entered, in the box and in the song.
    QTest::keyClick(verse, Qt::Key_Escape);
    EXPECT_EQ(verse->text().toStdString(), "Morning has come\nShine on");
    EXPECT_EQ(job().textTracks[0].body, saved);

    // The section's note on its banner keeps the same rule.
    QLineEdit* note = shown.laneEditor()->noteField(0);
    note->setFocus();
    QTest::keyClicks(note, "soft");
    // Leaving the note and coming back makes "soft" the text that was there on entry, so undo and
    // Escape below may take back only what is typed after it.
    verse->setFocus();
    note->setFocus();
    // Puts the caret after "soft", so the new text is added behind it.
    QTest::keyClick(note, Qt::Key_End);
    QTest::keyClicks(note, " XYZ");
    QTest::keyClick(note, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(job().sectionNotes, std::vector<std::string>{"soft"});
    QTest::keyClicks(note, " HALF");
    QTest::keyClick(note, Qt::Key_Escape);
    EXPECT_EQ(job().sectionNotes, std::vector<std::string>{"soft"});
}

TEST_F(LyricsTabFlow, TimeLyricsOpensTheTimingOfTheSelectedLane)
{
    addSong({"Verse"}, {lane("Lyrics", "{Verse}\na"), lane("Numbers", "")});
    LyricsTab& shown = open();
    // A lane is selected by its id, but the timing is opened by its index in the song, which is
    // why 1 is expected below.
    shown.select(job().textTracks[1].id);
    // Enabled even for a lane with nothing in it yet.
    ASSERT_TRUE(shown.laneEditor()->timeButton()->isEnabled());
    shown.laneEditor()->timeButton()->click();
    EXPECT_EQ(timed, std::vector<int>{1});
}

// Follows one chart from file to song: it is read in the background, shown for review in a sheet,
// and written only to the ticked lanes when Import is pressed.
TEST_F(LyricsTabFlow, ATextChartFillsTheTickedLanesInSongOrderAndSelectsTheFirstWritten)
{
    addSong({"Verse", "Chorus"}, {lane("Lyrics", "{Verse}\n{Chorus}", true), lane("Chords", "{Verse}\nkept\n{Chorus}")});
    const fs::path chart = harness.root() / "chart.txt";
    // The chart plays its chorus first and has a bridge the song does not.
    testing::writeFileBytes(chart, "Morning Song | Test Band | Key: G | 72 bpm | 6/8\n{Chorus}\n[G]Shine on\n{Verse}\n[C]Morning has come\n{Bridge}\nGone");
    LyricsTab::Services services;
    // Answers in place of the file panel, so no dialog opens.
    services.chooseChart = [&] { return std::optional<fs::path>(chart); };
    LyricsTab& shown = open(services);
    shown.importChartFile();
    // The chart is read off the window's thread, so the sheet comes only after events have run.
    ASSERT_TRUE(waitUntil([&] { return shown.chartSheet() != nullptr; }));
    ChartImportDialog* sheet = shown.chartSheet();
    // Lyrics in song order; the section the song lacks is named.
    EXPECT_EQ(sheet->editor()->text(), "{Verse}\n[C]Morning has come\n{Chorus}\n[G]Shine on");
    // A chart of letter chords ticks the lane that keeps its chords.
    EXPECT_FALSE(sheet->laneCheck(job().textTracks[0].id)->isChecked());
    // The second lane was made with strip off, so it can show letter chords. The first strips them
    // and is left unticked.
    EXPECT_TRUE(sheet->laneCheck(job().textTracks[1].id)->isChecked());
    // A text chart shows no original and no switch.
    EXPECT_FALSE(sheet->panes()->pdfPane());
    EXPECT_FALSE(sheet->header()->originalSwitch());

    // Ticks the stripping lane by hand and asks for a new Numbers lane, so the import has to fill
    // three lanes at once.
    sheet->laneCheck(job().textTracks[0].id)->setChecked(true);
    sheet->newLaneCheck(ChartImportSheet::ImportLane::numbers)->setChecked(true);
    sheet->importButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(job().textTracks.size(), 3u);
    // Every ticked lane gets the same text, replacing what it held: the line "kept" of the second
    // lane is gone. The strip setting does not change what is stored, so the first lane has the
    // chords too.
    for (const SongText& filled : job().textTracks) EXPECT_EQ(filled.body, "{Verse}\n[C]Morning has come\n{Chorus}\n[G]Shine on") << filled.name;
    EXPECT_EQ(job().textTracks[2].name, "Numbers");
    EXPECT_EQ(job().meta.bpm, 72);
    // The chart's header line also sets the song's data in the song's own notation: "6/8" becomes
    // "6:8" and key "G" becomes "Gmaj".
    EXPECT_EQ(job().meta.timeSig, "6:8");
    EXPECT_EQ(job().meta.key, "Gmaj");
    // The first lane is the first one written, so it is the one selected, even though it was
    // ticked later than the second.
    EXPECT_EQ(shown.selection(), job().textTracks[0].id);
}

TEST_F(LyricsTabFlow, AChartImportedIntoASongAlreadyBuiltLeavesItsTitleAndArtist)
{
    addSong({"Verse"}, {lane("Lyrics", "{Verse}", true)});
    // Reopened from the Song Library: built with a title and no artist.
    model().jobs().updateJob(jobID, [](ConvertJob& song) {
        song.isManual = false;
        song.loadedFromLibrary = true;
        song.meta = Meta{"Morning Song", "", "D", 96, "4:4"};
    });
    const fs::path chart = harness.root() / "chart.txt";
    testing::writeFileBytes(chart, "Sunrise Anthem | Test Band | Key: G | 72 bpm | 6/8\n{Verse}\n[C]Morning has come");
    LyricsTab::Services services;
    services.chooseChart = [&] { return std::optional<fs::path>(chart); };
    LyricsTab& shown = open(services);
    shown.importChartFile();
    ASSERT_TRUE(waitUntil([&] { return shown.chartSheet() != nullptr; }));
    // Imports with the ticks as the sheet set them. The only lane is filled although it strips
    // chords.
    shown.chartSheet()->importButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(job().textTracks[0].body, "{Verse}\n[C]Morning has come");
    // The whole of the song's data is compared. The chart's title, artist, key, 72 bpm and 6/8 all
    // differ from it, and none may be taken over.
    EXPECT_EQ(job().meta, (Meta{"Morning Song", "", "D", 96, "4:4"}));
}

// This is the one test that goes through the real file panel; the others replace the chooser.
TEST_F(LyricsTabFlow, TheImportMenusFileEntryAsksForAChartPdfOrTextChartAndReadsTheOneChosen)
{
    addSong({"Verse"}, {lane("Lyrics", "{Verse}", true)});
    const fs::path chart = harness.root() / "Charts" / "chart.txt";
    testing::writeFileBytes(chart, "{Verse}\n[G]Morning has come");
    LyricsTab& shown = open();
    QAction* fromFile = nullptr;
    // The entry is found by the text the user reads, ellipsis included, so a changed label fails
    // here first.
    for (QAction* action : shown.importMenuButton()->menu()->actions())
        if (action->text() == QString::fromUtf8("From PDF or text file\u2026")) fromFile = action;
    ASSERT_NE(fromFile, nullptr);

    // Has to exist before the entry is triggered, because the panel is asked and answered during
    // the trigger.
    testing::FolderPanelAnswer answer(chart, selvy::ui::ChartFilePanel::objectName);
    fromFile->trigger();
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.title, "Choose a chart PDF (SongSelect / MultiTracks Chart Pro) or a text chart.");
    EXPECT_TRUE(answer.oneExistingFile);
    ASSERT_FALSE(answer.nameFilters.isEmpty());
    // The first filter is the one the panel starts with, so it has to offer both kinds of chart.
    EXPECT_TRUE(answer.nameFilters.front().contains("*.pdf") && answer.nameFilters.front().contains("*.txt"))
        << answer.nameFilters.front().toStdString();
    for (const QString& filter : answer.nameFilters) EXPECT_FALSE(filter.contains("(*)")) << "only charts: " << filter.toStdString();
    ASSERT_TRUE(waitUntil([&] { return shown.chartSheet() != nullptr; }));
    EXPECT_EQ(shown.chartSheet()->editor()->text(), "{Verse}\n[G]Morning has come");
}

// The section names in the sheet come from the cues the chosen voice has on disk, which means
// files must be read before the sheet opens. That reading is what must stay off the window's
// thread.
TEST_F(LyricsTabFlow, TheReviewTextSpeaksTheGuidesLanguageReadOffTheWindowsThread)
{
    // A family named in English whose cues the guide pack in the User Library has in Spanish.
    const fs::path family = harness.userLibrary() / "SelvyCore" / "Guide Samples" / "Maria" / "MAIN";
    fs::create_directories(family);
    // The files are empty: the language is told from the cue names alone, not from their sound.
    for (const char* cue : {"CORO", "VERSO", "PUENTE"}) testing::writeFileBytes(family / (std::string(cue) + ".wav"), "");
    addSong({"Verse", "Chorus"}, {lane("Lyrics", "", true)});
    model().jobs().updateJob(jobID, [](ConvertJob& song) { song.guideVoice = "Maria"; });
    LyricsTab::Services services;
    services.clipboardText = [] { return QString("{Chorus}\nCanta\n{Verse}\nLuz"); };
    LyricsTab& shown = open(services);
    // Keeps the path's text alive, as the list handed to the watch holds only pointers into it.
    const std::vector<std::string> roots{harness.userLibrary().string()};
    std::vector<const char*> rootNames{roots.front().c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(rootNames.data(), 1);
    shown.pasteChartText();
    ASSERT_TRUE(waitUntil([&] { return shown.chartSheet() != nullptr; }));
    // start() tells whether the calls are really being watched. Where they are not, there is
    // nothing to check.
    if (watching) testing::expectNoGuiThreadFileCalls();
    // The pasted English banners become the pack's words, and the sections follow the song's
    // order, Verse before Chorus, instead of the clipboard's.
    EXPECT_EQ(shown.chartSheet()->editor()->text(), "{VERSO}\nLuz\n{CORO}\nCanta");
}

TEST_F(LyricsTabFlow, CancelLeavesTheSongAsItWas)
{
    addSong({"Verse"}, {lane("Lyrics", "{Verse}\nold")});
    LyricsTab::Services services;
    services.clipboardText = [] { return QString("{Verse}\n[G]new words"); };
    LyricsTab& shown = open(services);
    // A copy, not a reference, so it still holds the old song after the sheet has been used.
    const ConvertJob before = job();
    const auto selected = shown.selection();
    shown.pasteChartText();
    ASSERT_TRUE(waitUntil([&] { return shown.chartSheet() != nullptr; }));
    shown.chartSheet()->editor()->setFocus();
    // Text typed in the sheet belongs to the sheet. Nothing of it may reach the song unless Import
    // is pressed.
    QTest::keyClicks(shown.chartSheet()->editor(), "typed");
    shown.chartSheet()->cancelButton()->click();
    QCoreApplication::processEvents();
    // The song is compared as the text its draft would be saved as, which catches a change in any
    // field the draft holds.
    EXPECT_EQ(job().draftJSON(), before.draftJSON());
    EXPECT_EQ(shown.selection(), selected);
}

// Qt lets a dialog's push button become the default when it gets the focus, so Return would press
// Cancel. The test sets the focus there in both sheets and expects Import to stay the default.
TEST_F(LyricsTabFlow, ReturnImportsInBothChartSheetsEvenWhileCancelHasTheFocus)
{
    addSong({"Verse"}, {lane("Lyrics", "{Verse}\nold")});
    LyricsTab::Services services;
    services.clipboardText = [] { return QString("{Verse}\n[G]new words"); };
    LyricsTab& shown = open(services);
    shown.pasteChartText();
    ASSERT_TRUE(waitUntil([&] { return shown.chartSheet() != nullptr; }));
    ChartImportDialog* chart = shown.chartSheet();
    chart->show();
    chart->cancelButton()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(chart->importButton()->isDefault());
    EXPECT_FALSE(chart->cancelButton()->isDefault());
    // Closes the chart's sheet before the notes sheet is opened by hand.
    chart->cancelButton()->click();
    QCoreApplication::processEvents();

    selvy::charts::ParsedChart map;
    // The format alone decides which sheet opens: a song map goes to the notes sheet.
    map.format = selvy::charts::ChartFormat::songMap;
    map.sectionCues = {{"Verse", "soft"}};
    shown.presentParsedChart(map, std::nullopt);
    SectionCuesImportDialog* notes = shown.notesSheet();
    ASSERT_TRUE(notes);
    notes->show();
    auto* cancel = notes->findChild<QPushButton*>("sheetCancel");
    ASSERT_TRUE(cancel);
    cancel->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes->importButton()->isDefault());
    EXPECT_FALSE(cancel->isDefault());
}

// Cues are matched by section name and by occurrence. The first Verse cue goes to the first Verse
// and the second to the second, wherever they stand in the song.
TEST_F(LyricsTabFlow, ASongMapOpensTheNotesSheetWhoseImportWritesEveryProposal)
{
    addSong({"Intro", "Verse", "Chorus", "Verse", "Chorus"}, {lane("Lyrics", "")});
    model().jobs().updateJob(jobID, [](ConvertJob& song) { song.sectionNotes = {"own intro", "", "own chorus"}; });
    LyricsTab& shown = open();
    selvy::charts::ParsedChart map;
    map.format = selvy::charts::ChartFormat::songMap;
    // A song map's body is ignored, so no chart sheet may open although there is text in it.
    map.body = "{Verse}\nwords that are not used";
    map.sectionCues = {{"Verse", "soft"}, {"Chorus", "big"}, {"Verse", "build"}};
    shown.presentParsedChart(map, std::nullopt);
    ASSERT_TRUE(shown.notesSheet());
    EXPECT_FALSE(shown.chartSheet());
    SectionCuesImportDialog* sheet = shown.notesSheet();
    // No cue names the Intro, so its field proposes the note the song already has.
    EXPECT_EQ(sheet->noteField(0)->text(), "own intro");
    // The map's cue wins over the song's "own chorus". The second Chorus has no cue and no note,
    // so its field stays empty.
    EXPECT_EQ(sheet->noteField(2)->text(), "big");
    EXPECT_EQ(sheet->noteField(4)->text(), "");
    // Replaces the proposal "build", to show that the import takes the fields' text and not the
    // map's.
    sheet->noteField(3)->clear();
    QTest::keyClicks(sheet->noteField(3), "edited");
    sheet->importButton()->click();
    QCoreApplication::processEvents();
    // One note for each of the five sections: the song's own, two proposals, the edited one and an
    // empty one.
    EXPECT_EQ(job().sectionNotes, (std::vector<std::string>{"own intro", "soft", "big", "edited", ""}));
}

struct AlertCase {
    // Used as the end of the gtest name, so it holds no spaces or punctuation.
    std::string name;
    std::string fileName;  ///< empty: the clipboard's text is imported
    // The content of the file, or the clipboard's text when there is no file name.
    std::string bytes;
    std::string expected;  ///< the alert's text, "{file}" standing for the file's name
};

void PrintTo(const AlertCase& c, std::ostream* os) { *os << c.name; }

// Adds the table to the flow fixture through WithParamInterface, so both parts share a single
// gtest Test base.
class LyricsTabAlerts : public LyricsTabFlow, public ::testing::WithParamInterface<AlertCase> {};

// Each way a chart can fail ends in the same place: the veil lifted, one alert with its own text,
// no sheet and an unchanged song.
TEST_P(LyricsTabAlerts, SayWhyNothingOpensAndLeaveTheSong)
{
    const AlertCase& c = GetParam();
    addSong({"Verse"}, {lane("Lyrics", "{Verse}\nold")});
    LyricsTab::Services services;
    // With an empty name this is only the folder itself, and nothing below uses it.
    const fs::path file = harness.root() / c.fileName;
    if (!c.fileName.empty()) {
        testing::writeFileBytes(file, c.bytes);
        // The path is captured by value, so the chooser keeps its own copy.
        services.chooseChart = [file] { return std::optional<fs::path>(file); };
    }
    // Set in every case but read only by the paste; a case with a file goes through the chooser.
    services.clipboardText = [&] { return QString::fromStdString(c.bytes); };
    LyricsTab& shown = open(services);
    const ConvertJob before = job();
    if (c.fileName.empty())
        shown.pasteChartText();
    else
        shown.importChartFile();
    ASSERT_TRUE(waitUntil([&] { return shown.alert() != nullptr; }));
    // The veil is gone before the alert shows.
    EXPECT_FALSE(shown.overlay()->isVisible());
    EXPECT_EQ(shown.alert()->windowTitle().toStdString(), "Couldn\u2019t read that chart");
    std::string expected = c.expected;
    // Searched for first, because the clipboard's messages name no file and have nothing to
    // replace.
    if (const size_t at = expected.find("{file}"); at != std::string::npos) expected.replace(at, 6, c.fileName);
    EXPECT_EQ(shown.alert()->text().toStdString(), expected);
    EXPECT_FALSE(shown.chartSheet());
    EXPECT_EQ(job().draftJSON(), before.draftJSON());
}

// Blank text is not the same as an empty clipboard: it is accepted as text and then found to hold
// no chart. The byte 0xE9 at the end of the text file is not valid UTF-8, and "broken.PDF" shows
// that the extension counts in capitals too.
INSTANTIATE_TEST_SUITE_P(
    Charts, LyricsTabAlerts,
    ::testing::Values(AlertCase{"EmptyClipboard", "", "", "The clipboard doesn\u2019t contain any text."},
                      AlertCase{"BlankChart", "", "   \n  ", "No lyrics or chords were found in that chart. Scanned/image-only PDFs can\u2019t be imported."},
                      AlertCase{"LegacyEncoding", "latin.txt", "{Verse}\nCaf\xe9", "Couldn\u2019t read \u201c{file}\u201d."},
                      AlertCase{"DamagedPdf", "broken.PDF", "not a pdf at all", "Couldn\u2019t open \u201c{file}\u201d as a PDF."}),
    [](const ::testing::TestParamInfo<AlertCase>& param) { return param.param.name; });

// A chart PDF that opens but holds no text is read as a chart with its PDF, so the tab routes
// it like any chart whose body is empty: the scanned-chart alert, not a reading failure.
TEST_F(LyricsTabFlow, APdfWithoutTextIsRoutedAsAChartWithNothingToImport)
{
    addSong({"Verse"}, {lane("Lyrics", "{Verse}\nold")});
    const fs::path pdf = harness.root() / "Drawn.pdf";
    // The page only fills a black rectangle and has no text operators, so the PDF opens without
    // fault yet yields no line to read.
    selvy::test::writeFixturePdf(pdf, {selvy::test::PdfFixturePage{"0 0 0 rg 100 650 40 30 re f\n"}});
    LyricsTab::Services services;
    services.chooseChart = [&] { return std::optional<fs::path>(pdf); };
    LyricsTab& shown = open(services);
    const ConvertJob before = job();
    shown.importChartFile();
    // The import counts as running as soon as the call returns, before any event is processed.
    EXPECT_TRUE(shown.chartImporting());
    ASSERT_TRUE(waitUntil([&] { return shown.alert() != nullptr; }));
    EXPECT_FALSE(shown.overlay()->isVisible());
    EXPECT_EQ(shown.alert()->windowTitle().toStdString(), "Couldn\u2019t read that chart");
    EXPECT_EQ(shown.alert()->text().toStdString(),
              "No lyrics or chords were found in that chart. Scanned/image-only PDFs can\u2019t be imported.");
    EXPECT_FALSE(shown.chartSheet());
    // A chart that was opened but gave nothing must leave the song as untouched as one that could
    // not be opened.
    EXPECT_EQ(job().draftJSON(), before.draftJSON());
}

// Song maps come from the pages of a PDF only: the one without notes is handed to the tab as read.
TEST_F(LyricsTabFlow, ASongMapWithoutNotesSaysSo)
{
    addSong({"Verse"}, {lane("Lyrics", "")});
    LyricsTab& shown = open();
    selvy::charts::ParsedChart map;
    map.format = selvy::charts::ChartFormat::songMap;
    shown.presentParsedChart(map, std::nullopt);
    // No wait is needed: the chart is already parsed, so the alert is there when the call returns.
    ASSERT_TRUE(shown.alert());
    EXPECT_EQ(shown.alert()->text().toStdString(), "No section notes were found in that song map.");
}

/// A three-page chart whose chorus is printed on pages 1 and 3.
fs::path writeThreePageChart(const fs::path& folder)
{
    const fs::path file = folder / "Morning Song.pdf";
    // The chorus text is on the first and last pages and each verse on one page only, so the page
    // shown tells which printed passage was matched.
    selvy::test::writeFixturePdf(file, {{selvy::test::linesContent({"MORNING SONG", "CHORUS", "G", "Shine on every shore", "VERSE 1", "C",
                                                                    "Morning has come"})},
                                        {selvy::test::linesContent({"VERSE 2", "Boundless river runs", "Wide and deep"})},
                                        {selvy::test::linesContent({"CHORUS", "Shine on every shore", "OUTRO"})}});
    return file;
}

// Takes a PDF all the way: the veil while it is read, the sheet with the original beside the text,
// and the page that follows the caret by matching text and counting repeats.
TEST_F(LyricsTabFlow, APdfChartIsReadBehindTheVeilAndItsOriginalFollowsTheCaret)
{
    addSong({"Chorus", "Verse 1", "Verse 2", "Chorus", "Chorus"}, {lane("Lyrics", "", true)});
    const fs::path pdf = writeThreePageChart(harness.root());
    LyricsTab::Services services;
    services.chooseChart = [&] { return std::optional<fs::path>(pdf); };
    LyricsTab& shown = open(services);
    const std::vector<std::string> roots{harness.root().string(), harness.userLibrary().string()};
    std::vector<const char*> rootNames;
    // Holds pointers into the strings of roots, so that list must stay unchanged while the watch
    // uses them.
    for (const std::string& root : roots) rootNames.push_back(root.c_str());
    const bool watching = testing::GuiThreadFileCalls::start(rootNames.data(), static_cast<int>(rootNames.size()));
    shown.importChartFile();
    EXPECT_TRUE(shown.chartImporting());
    // The veil is up before any event runs, so the user cannot edit the tab while the chart is
    // being read.
    EXPECT_TRUE(shown.overlay()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return shown.chartSheet() != nullptr; }));
    EXPECT_FALSE(shown.overlay()->isVisible());
    ChartImportDialog* sheet = shown.chartSheet();
    ASSERT_TRUE(sheet->header()->originalSwitch());
    selvy::ui::OriginalPdfView* pane = sheet->panes()->pdfPane();
    ASSERT_TRUE(pane);
    // The sheet opens before its PDF is ready, since the pages are loaded in the background. The
    // caret checks need them all.
    ASSERT_TRUE(waitUntil([&] { return pane->isLoaded(); }));
    EXPECT_EQ(pane->pageCount(), 3);

    // The review text: the chorus three times, the second verse with a hyphenated word.
    sheet->editor()->selectAll();
    // Replaces the text read from the PDF with a known one, so the line numbers below are fixed
    // and the song has more choruses than are printed.
    sheet->editor()->insertPlainText("{Chorus}\nShine on every shore\n{Verse 1}\nMorning has come\n{Verse 2}\nBound-less river runs\n{Chorus}\n"
                             "Shine on every shore\n{Chorus}\nShine on every shore");
    caretTo(sheet->editor(), 7);
    EXPECT_TRUE(waitUntil([&] { return pane->shownPage() == 3; }));
    caretTo(sheet->editor(), 5);
    EXPECT_TRUE(waitUntil([&] { return pane->shownPage() == 2; }));
    // The third chorus is printed twice only: the last match.
    caretTo(sheet->editor(), 9);
    EXPECT_TRUE(waitUntil([&] { return pane->shownPage() == 3; }));
    // Back to the first chorus: the same words now lead to page 1, because the count depends on
    // the caret's place and not on the page shown last.
    caretTo(sheet->editor(), 1);
    EXPECT_TRUE(waitUntil([&] { return pane->shownPage() == 1; }));
    if (watching) testing::expectNoGuiThreadFileCalls();

    // The original turned off and on is a new pane, which finds the caret's page again.
    sheet->header()->originalSwitch()->click();
    EXPECT_FALSE(sheet->panes()->pdfPane());
    sheet->header()->originalSwitch()->click();
    ASSERT_TRUE(sheet->panes()->pdfPane());
    // The caret has not moved since the pane was removed, so the new pane has to ask for its
    // position instead of waiting for it to change.
    EXPECT_TRUE(waitUntil([&] { return sheet->panes()->pdfPane()->shownPage() == 1; }));
}

// The reading outlives the tab that began it, so its result must not be delivered to a destroyed
// tab.
TEST_F(LyricsTabFlow, AClosedTabDropsTheChartItWasReading)
{
    addSong({"Verse"}, {lane("Lyrics", "")});
    const fs::path pdf = writeThreePageChart(harness.root());
    LyricsTab::Services services;
    services.chooseChart = [&] { return std::optional<fs::path>(pdf); };
    // The test runs no events between starting the import and destroying the tab, so the tab goes
    // before a result can be handed to it.
    open(services).importChartFile();
    tab.reset();
    harness.model().backgroundWork().waitForDone();
    // Delivers whatever the finished reading posted. This is the point at which a result still
    // tied to the tab would do harm.
    QCoreApplication::processEvents();
    EXPECT_EQ(job().textTracks.front().body, "");
}

// The sheet writes to the model with each click or key, so the stored defaults are read directly
// after each step without closing it.
TEST_F(LyricsTabFlow, TheDefaultsEditorStoresEveryChangeAtOnce)
{
    addSong({"Verse"}, {lane("Lyrics", "")});
    LyricsTab& shown = open();
    shown.editDefaults();
    ASSERT_TRUE(shown.defaultsSheet());
    LyricDefaultsDialog* sheet = shown.defaultsSheet();
    sheet->addButton()->click();
    // Two defaults exist from the start, so the added one is the third and is called "Track 3".
    ASSERT_EQ(model().laneDefaults().lyricDefaults().size(), 3u);
    EXPECT_EQ(model().laneDefaults().lyricDefaults()[2].name, "Track 3");
    sheet->removeRow(0);
    sheet->addButton()->click();
    // The number comes from how many rows there are, not from the names in use. Removing one of
    // three leaves two, so the new row is "Track 3" again beside the earlier one.
    EXPECT_EQ(model().laneDefaults().lyricDefaults().back().name, "Track 3");
    sheet->nameField(0)->setFocus();
    QTest::keyClicks(sheet->nameField(0), "!");
    // Row 0 is now the Numbers default, as the Lyrics one above it was removed.
    EXPECT_EQ(model().laneDefaults().lyricDefaults()[0].name, "Numbers +LYRICS [top+1] [tiny]!");
    sheet->stripCheck(0)->click();
    // That default starts with strip off, so one click turns it on in the stored list.
    EXPECT_TRUE(model().laneDefaults().lyricDefaults()[0].strip);
}

// Needs no model: the view works out the size from the lane's body, its name and its own
// dimensions.
TEST(AbleSetPreviewWidget, ALargeLaneIsSetAtSixtyFourFiftyThirdsOfAMediumOne)
{
    AbleSetPreviewView preview;
    preview.resize(400, 300);
    preview.setLane("{Verse}\n[G]Morning", "Lyrics +LYRICS", false);
    const double medium = preview.lyricFontSize();
    // Only the "[large]" tag in the name differs from the lane above. The view's size and zoom
    // stay the same, so the ratio shows the tag's effect alone.
    preview.setLane("{Verse}\n[G]Morning", "Lyrics +LYRICS [large]", false);
    EXPECT_NEAR(preview.lyricFontSize() / medium, 64.0 / 53.0, 1e-9);
    // Five steps down reach the floor; twenty up the ceiling; twenty down again and "Fit".
    for (int i = 0; i < 6; ++i) preview.zoomOut();
    // Each step is a tenth: five of the six lead from 1.0 to 0.5, and the last is held at the
    // floor.
    EXPECT_EQ(preview.zoom(), 0.5);
    for (int i = 0; i < 25; ++i) preview.zoomIn();
    // Twenty-five steps of a tenth lead from 0.5 to exactly 3.0.
    EXPECT_EQ(preview.zoom(), 3.0);
    for (int i = 0; i < 20; ++i) preview.zoomOut();
    // Twenty steps back from 3.0 give 1.0, shown as a percentage.
    EXPECT_EQ(preview.zoomText(), "100%");
    // Moves away from 1.0 first, so the check after "Fit" cannot pass just because the zoom was
    // already there.
    preview.zoomOut();
    preview.fit();
    EXPECT_EQ(preview.zoom(), 1.0);
}

}  // namespace lyricstabui

}  // namespace kestrova
