// The shared widgets of the UI library on their own: press style and motion, the render pulse,
// the symbol marks, resizable sheets, the song colour button, titles with tags and the tag
// filter, the AbleSet folder transfer section with its file picker, and the add-ons pane.
#include "SelvyUI/AbleSetTransferSection.h"
#include "SelvyUI/AddOnsSettings.h"
#include "SelvyUI/FilePickerSheet.h"
#include "SelvyUI/Motion.h"
#include "SelvyUI/RenderPulse.h"
#include "SelvyUI/ResizableSheet.h"
#include "SelvyUI/SongColorButton.h"
#include "SelvyUI/SongTitleText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/TagFilterMenuButton.h"
#include "SelvyUI/TagStyle.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ToggleSwitch.h"
#include "foundation/UserDefaults.h"
#include "library/AddOns.h"
#include "model/ModelTestSupport.h"
#include "support/ParamNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>

namespace selvy::ui {

namespace {

namespace fs = std::filesystem;
using kestrova::testing::waitUntil;

// Makes the missing parent folders first, because an ofstream does not create them and would fail
// silently. The stream is a temporary, so the file is flushed and closed by the end of that
// statement and a listing made right afterwards sees it. A file already there is overwritten.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
}

// Runs events for the whole time and never ends early. Without WaitForMoreEvents, processEvents
// returns at once when nothing is queued, so this loop spins instead of sleeping and timers still
// fire close to their moment.
void pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Turns the event loop for at least `milliseconds`, then until `done` holds; half a minute more
/// only guards against a `done` that never comes.
template <class Done>
void pumpUntil(Done done, int milliseconds)
{
    // The fixed wait comes first so that a `done` which holds only for a moment in mid-animation
    // cannot end the wait early. Nothing is returned, so a caller has to check its condition again
    // afterwards, as the press test does with EXPECT_NEAR.
    pump(milliseconds);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// --- Motion and press style ----------------------------------------------------------------

TEST(Motion, TimingsAndRouteTints)
{
    EXPECT_EQ(Motion::enter(), (Motion::Animation{QEasingCurve::OutCubic, 200}));
    EXPECT_EQ(Motion::exit(), (Motion::Animation{QEasingCurve::OutCubic, 160}));
    EXPECT_EQ(Motion::move(), (Motion::Animation{QEasingCurve::InOutCubic, 220}));
    // Comparing addresses works only because enter() returns a reference. A version returning by
    // value would not compile here.
    EXPECT_EQ(&Motion::enter(), &Motion::enter()) << "made once and shared";
    EXPECT_DOUBLE_EQ(Motion::pressScale, 0.97);
    // QColor stores its components as 16-bit integers, so equal inputs round to equal values and
    // an exact comparison holds despite the fractions.
    EXPECT_EQ(color(LiveRoute::ableSet), QColor::fromRgbF(0.25f, 0.56f, 1.0f));
    EXPECT_EQ(color(LiveRoute::extensions), QColor::fromRgbF(0.18f, 0.78f, 0.45f));
}

// `targetScale` is where the animation is heading and is set within the mouse event itself, so it
// can be read at once. `scale` is the value of the moment and moves only while the event loop
// runs, hence the pumping before each check of it.
TEST(PressStyle, ThePressedLabelShrinksQuicklyAndComesBackSlowerUnlessMotionIsReduced)
{
    QWidget holder;
    auto* button = new PressButton(&holder);
    button->setText("Press");
    button->resize(80, 24);
    holder.show();
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button->targetScale(), 0.97);
    EXPECT_EQ(button->animationMilliseconds(), 80);
    // Past the animation's length, and longer on a loaded machine, where frames come late.
    pumpUntil([&] { return std::abs(button->scale() - 0.97) < 1e-9; }, 150);
    EXPECT_NEAR(button->scale(), 0.97, 1e-9);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->animationMilliseconds(), 160);
    pumpUntil([&] { return std::abs(button->scale() - 1.0) < 1e-9; }, 250);
    EXPECT_NEAR(button->scale(), 1.0, 1e-9);

    button->setReduceMotion(true);
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button->targetScale(), 1.0);
    // 120 ms is longer than the 80 ms press animation, so a shrink started by mistake would have
    // changed the scale by now.
    pump(120);
    EXPECT_DOUBLE_EQ(button->scale(), 1.0) << "with reduce motion a pressed label keeps its size";
    QTest::mouseRelease(button, Qt::LeftButton);
}

// --- Render pulse --------------------------------------------------------------------------

TEST(RenderPulse, RunsOnlyInAShownWindowAndRestartsOnlyWhenItsValuesChange)
{
    QWidget window;
    window.resize(200, 100);
    // Created before the pulse on purpose: later siblings are stacked on top, so the pulse covers
    // this button. The childAt check further down means something only in that order.
    auto* under = new QPushButton("Under", &window);
    under->setGeometry(10, 10, 100, 40);
    auto* pulse = new RenderPulse(new QWidget, &window);
    pulse->setGeometry(0, 0, 200, 100);
    // The first value switches the pulse on, the second is the opacity it starts from and rests
    // at, and the third is its full strength. Applied before the window is shown, so the values
    // must be kept until the show starts the cycle.
    pulse->apply({true, 0.2, 0.9, 0.3});
    EXPECT_FALSE(pulse->isPulsing()) << "no window on screen yet";
    EXPECT_DOUBLE_EQ(pulse->opacity(), 0.2);

    window.show();
    EXPECT_TRUE(pulse->isPulsing());
    // The first frames can come late on a loaded or sanitized build (a fresh process paints its
    // first window slowly), so this waits for the fade to move rather than for a fixed time.
    waitUntil([&] { return pulse->opacity() > 0.2; });
    const double moving = pulse->opacity();
    // The result of waitUntil above is not checked, so this line is what reports a fade that never
    // moved.
    EXPECT_GT(moving, 0.2);
    // A restart would drop the opacity back to 0.2, which is below `moving`. Equality is allowed
    // because no events are processed between the two readings, so a pulse left alone may not have
    // advanced yet.
    pulse->apply({true, 0.2, 0.9, 0.3});
    EXPECT_TRUE(pulse->isPulsing());
    EXPECT_GE(pulse->opacity(), moving) << "the same values leave a running pulse where it is";
    pulse->apply({true, 0.2, 0.9, 0.5});
    EXPECT_DOUBLE_EQ(pulse->opacity(), 0.2) << "a changed value restarts the cycle";
    EXPECT_TRUE(pulse->isPulsing());

    // The point (50, 30) lies inside both the button and the pulse above it. childAt skips widgets
    // that are transparent to the mouse, so it would return the pulse if the pulse took clicks
    // itself.
    EXPECT_EQ(window.childAt(QPoint(50, 30)), under) << "clicks reach what lies beneath";

    // Hide and show events are delivered within the call, so the state can be checked straight
    // away without turning the event loop.
    pulse->hide();
    EXPECT_FALSE(pulse->isPulsing());
    EXPECT_DOUBLE_EQ(pulse->opacity(), 0.2) << "a pulse off screen rests at its start";
    pulse->show();
    EXPECT_TRUE(pulse->isPulsing());
    pulse->apply({false, 0.2, 0.9, 0.5});
    EXPECT_FALSE(pulse->isPulsing());
}

TEST(RenderPulse, WithReduceMotionAnActivePulseHoldsStillShown)
{
    // The setting is static and holds for every RenderPulse in the process, so it must be turned
    // off again before the test ends or later tests would see pulses that never run. Only EXPECT
    // checks stand in between, so a failed one still reaches the reset.
    RenderPulse::setReduceMotion(true);
    QWidget window;
    window.resize(200, 100);
    auto* pulse = new RenderPulse(new QWidget, &window);
    pulse->apply({true, 0.2, 0.9, 0.3});
    window.show();
    EXPECT_FALSE(pulse->isPulsing());
    // Without motion the pulse stands at its third value, 0.9, instead of fading up from 0.2, so
    // something active can still be told from something inactive.
    EXPECT_DOUBLE_EQ(pulse->opacity(), 0.9) << "shown at its full strength, and the same at every look";
    pulse->apply({false, 0.2, 0.9, 0.3});
    EXPECT_DOUBLE_EQ(pulse->opacity(), 0.2) << "inactive, it rests at its start";
    RenderPulse::setReduceMotion(false);
    pulse->apply({true, 0.2, 0.9, 0.3});
    EXPECT_TRUE(pulse->isPulsing());
}

TEST(Pulsing, DrawsAnOutlineThreePointsOutsideOnlyWhileActive)
{
    QWidget window;
    window.resize(300, 200);
    auto* bar = new QWidget(&window);
    bar->setGeometry(40, 50, 120, 30);
    // Declared after the window, so it is destroyed first, while the bar it follows and the window
    // holding its outline still exist.
    Pulsing pulsing(bar, Qt::white);
    window.show();
    EXPECT_EQ(pulsing.outline(), nullptr);
    EXPECT_EQ(window.findChild<RenderPulse*>(), nullptr) << "inactive: nothing extra";
    pulsing.setActive(true);
    ASSERT_NE(pulsing.outline(), nullptr);
    // Three points are added on each side: x 40 − 3 = 37, y 50 − 3 = 47, width 120 + 6 = 126 and
    // height 30 + 6 = 36.
    EXPECT_EQ(pulsing.outline()->geometry(), QRect(37, 47, 126, 36));
    EXPECT_EQ(pulsing.outline()->spec(), (RenderPulse::Spec{true, 0.0, 0.85, 0.9}));
    EXPECT_TRUE(pulsing.outline()->isPulsing());
    // The move and resize of the bar alone must carry the outline along, with no second setActive:
    // 10 − 3 = 7 for both coordinates, 60 + 6 = 66 and 20 + 6 = 26.
    bar->setGeometry(10, 10, 60, 20);
    EXPECT_EQ(pulsing.outline()->geometry(), QRect(7, 7, 66, 26)) << "the outline follows its widget";
    pulsing.setActive(false);
    // Checked without an event loop turn, so the outline has to leave the window at once. One
    // merely handed to deleteLater would still be found here.
    EXPECT_EQ(window.findChild<RenderPulse*>(), nullptr);

    StaticDisplayNudge nudge;
    EXPECT_FALSE(StaticDisplayNudge::needed());
    // An empty size hint means the nudge asks a layout for no room.
    EXPECT_EQ(nudge.sizeHint(), QSize(0, 0));
}

// --- Symbols -------------------------------------------------------------------------------

TEST(Symbols, EachMarkIsDrawnOnceAndAnotherColourOrSizeIsAnotherPixmap)
{
    // Copies of one QPixmap share their cacheKey, while two separate drawings have different keys
    // even when their pixels are equal. Equal keys therefore prove that the second call reused the
    // first drawing.
    const QPixmap first = Symbols::pixmap("music.note.list", Qt::gray, 16);
    const QPixmap again = Symbols::pixmap("music.note.list", Qt::gray, 16);
    EXPECT_EQ(first.cacheKey(), again.cacheKey()) << "a card's refresh reuses the drawn mark";

    const QPixmap red = Symbols::pixmap("music.note.list", Qt::red, 16);
    EXPECT_NE(red.cacheKey(), first.cacheKey());
    // Different keys alone show only that there are two pixmaps. Comparing the images shows that
    // the pixels differ too, so the colour really reached the drawing.
    EXPECT_NE(red.toImage(), first.toImage()) << "the colour is part of what is remembered";
    const QPixmap big = Symbols::pixmap("music.note.list", Qt::gray, 24);
    // The device-independent size is the pixel size divided by the device pixel ratio, so the
    // check also holds on a high-density screen where the pixmap has more pixels.
    EXPECT_EQ(big.deviceIndependentSize(), QSizeF(24, 24));
    const QPixmap other = Symbols::pixmap("exclamationmark.triangle.fill", Qt::gray, 16);
    EXPECT_NE(other.toImage(), first.toImage());
}

TEST(Symbols, TheMarksOfTheLyricsViewsAreDrawnNotTheUnknownDot)
{
    // A name that is not known still gives a mark, the same one for each such name. Comparing
    // against it at the same colour and size catches a name that has no drawing of its own.
    const QImage unknown = Symbols::pixmap("no.such.mark", Qt::gray, 16).toImage();
    for (const char* name : {"mappin.and.ellipse", "mappin", "questionmark.circle", "minus", "star", "arrow.down.doc", "text.append"})
        EXPECT_NE(Symbols::pixmap(name, Qt::gray, 16).toImage(), unknown) << name;
}

TEST(Symbols, TheMarksOfTheSectionsTabAreDrawnNotTheUnknownDot)
{
    // Taken at the same colour and size as the marks in the loop, so a difference can come only
    // from the shape.
    const QImage unknown = Symbols::pixmap("no.such.mark", Qt::gray, 16).toImage();
    for (const char* name : {"scope", "plus.viewfinder", "waveform.badge.plus", "waveform", "trash", "textformat.123"})
        EXPECT_NE(Symbols::pixmap(name, Qt::gray, 16).toImage(), unknown) << name;
}

// --- Resizable sheets ----------------------------------------------------------------------

struct SheetTextCase {
    std::string label;
    std::string text;
    QSizeF size;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SheetTextCase& c, std::ostream* out) { *out << c.label; }

class SheetSizeText : public ::testing::TestWithParam<SheetTextCase> {};

// Unreadable text is not reported as an error but read as 0 × 0. SheetSize::opening then refuses
// that size as below the minimum, so a damaged setting ends the same way as none; the "Unreadable"
// row of the next table covers that second half.
TEST_P(SheetSizeText, ReadsTheBracedFormAndAnythingElseAsZero)
{
    EXPECT_EQ(SheetSize::fromText(GetParam().text), GetParam().size);
}

// Both braces and both numbers are required, while the space after the comma is optional. The
// Fractions row shows that the sizes are not rounded to whole points.
INSTANTIATE_TEST_SUITE_P(Table, SheetSizeText,
                         ::testing::Values(SheetTextCase{"Whole", "{1000, 700}", {1000, 700}},
                                           SheetTextCase{"Fractions", "{640.5, 480.25}", {640.5, 480.25}},
                                           SheetTextCase{"NoSpace", "{820,520}", {820, 520}},
                                           SheetTextCase{"MissingBrace", "1000, 700", {0, 0}},
                                           SheetTextCase{"OneNumber", "{1000}", {0, 0}},
                                           SheetTextCase{"Words", "{wide, tall}", {0, 0}},
                                           SheetTextCase{"Empty", "", {0, 0}}),
                         selvy::test::LabelName{});

// The two optionals mean different things: an empty `screen` is a screen whose size is not known,
// so nothing is limited, and an empty `opening` means the saved size is refused as a whole.
struct OpeningCase {
    std::string label;
    QSizeF saved;
    std::optional<QSizeF> screen;
    std::optional<QSizeF> opening;
};
void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.label; }

class SheetOpening : public ::testing::TestWithParam<OpeningCase> {};

// The order of the two steps matters. A saved 2000 × 1500 is first cut to the 1440 × 875 screen
// and then passes the 820 × 520 minimum. A saved 1000 × 700 on an 800 × 600 screen is cut to 800 ×
// 600, and 800 is under 820, so it is refused; checking the minimum first would have let it
// through.
TEST_P(SheetOpening, LimitsToTheScreenThenRefusesWhatIsBelowTheMinimum)
{
    EXPECT_EQ(SheetSize::opening(GetParam().saved, {820, 520}, GetParam().screen), GetParam().opening);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SheetOpening,
    ::testing::Values(OpeningCase{"Fits", {1000, 700}, QSizeF(1440, 875), QSizeF(1000, 700)},
                      OpeningCase{"LargerThanTheScreen", {2000, 1500}, QSizeF(1440, 875), QSizeF(1440, 875)},
                      OpeningCase{"NoScreenKnown", {2000, 1500}, std::nullopt, QSizeF(2000, 1500)},
                      OpeningCase{"Narrower", {800, 700}, QSizeF(1440, 875), std::nullopt},
                      OpeningCase{"Lower", {1000, 500}, QSizeF(1440, 875), std::nullopt},
                      OpeningCase{"ScreenBelowMinimum", {1000, 700}, QSizeF(800, 600), std::nullopt},
                      OpeningCase{"Unreadable", {0, 0}, QSizeF(1440, 875), std::nullopt}),
    selvy::test::LabelName{});

/// A sheet of 350 × 250 made resizable under `name` and shown, after the deferred size change.
std::unique_ptr<QDialog> openSheet(const std::string& name, UserDefaults& defaults)
{
    auto sheet = std::make_unique<QDialog>();
    sheet->resize(350, 250);
    // The 350 × 250 set just before lies above this minimum, so the sheet's own size can be told
    // apart from both the minimum and a restored size.
    resizableSheet(sheet.get(), name, QSize(300, 200), defaults);
    sheet->show();
    // The remembered size is applied from the event loop after the show, so without this turn a
    // caller would still read 350 × 250.
    pump(20);
    return sheet;
}

TEST(ResizableSheet, RemembersTheDraggedSizePerNameAndNeverWhenTheProgramResizes)
{
    // Declared ahead of the sheets, so it outlives them: a sheet's resizer writes to it long after
    // resizableSheet has returned.
    InMemoryDefaults defaults;
    EXPECT_EQ(SheetSize::key("songArrange"), "resizableSheet.songArrange");
    EXPECT_EQ(SheetSize::text({1000, 700}), "{1000, 700}");
    {
        auto sheet = openSheet("first", defaults);
        EXPECT_EQ(sheet->size(), QSize(350, 250)) << "nothing stored: the sheet keeps its own size";
        EXPECT_EQ(sheet->minimumSize(), QSize(300, 200));
        // Qt itself raises a resize to the widget's minimum size, so asking for 100 × 100 gives
        // 300 × 200.
        sheet->resize(100, 100);
        EXPECT_EQ(sheet->size(), QSize(300, 200)) << "no smaller than the minimum";
        sheet->resize(520, 410);
        EXPECT_FALSE(defaults.object("resizableSheet.first")) << "a resize by the program is not stored";
        SheetWindowResizer* resizer = sheet->findChild<SheetWindowResizer*>();
        ASSERT_TRUE(resizer);
        // Called directly in place of the end of a drag by the mouse. Only this call writes, and
        // it stores the size the sheet has at that moment, which is the 520 × 410 set above.
        resizer->endLiveResize();
        EXPECT_EQ(defaults.string("resizableSheet.first"), "{520, 410}");
    }
    auto again = openSheet("first", defaults);
    EXPECT_TRUE(waitUntil([&] { return again->size() == QSize(520, 410); })) << "opens at the remembered size";
    EXPECT_EQ(openSheet("second", defaults)->size(), QSize(350, 250)) << "another name keeps its own size";
    // One side under the minimum is enough: 250 is less than 300 while 410 is well above 200. The
    // stored size is dropped as a whole rather than raised to 300 × 410.
    defaults.set("resizableSheet.first", "{250, 410}");
    EXPECT_EQ(openSheet("first", defaults)->size(), QSize(350, 250)) << "a stored size under the minimum is ignored";
}

// --- Song colour ---------------------------------------------------------------------------

TEST(SongColorButton, WithNoColourARingThatOffersEverySwatchAndNoNoColor)
{
    // Two kinds of nothing are kept apart: an empty vector means the callback was not called,
    // while an entry holding nullopt means that "no colour" was picked.
    std::vector<std::optional<std::string>> picks;
    SongColorButton button(std::nullopt, [&](const std::optional<std::string>& pick) { picks.push_back(pick); });
    button.show();
    EXPECT_EQ(button.size(), QSize(20, 20));
    EXPECT_EQ(button.toolTip(), "Pick an AbleSet color for this song");
    EXPECT_EQ(button.accessibleName(), "No AbleSet color");
    EXPECT_FALSE(button.picking());
    button.click();
    ASSERT_TRUE(button.picking());
    QFrame* popover = button.popover();
    // With no colour set there is nothing to clear, so the button is there but disabled.
    EXPECT_FALSE(popover->findChild<QPushButton*>("noColor")->isEnabled());
    // Counts the swatches alone, since "noColor" is a QPushButton and not a QToolButton.
    EXPECT_EQ(popover->findChildren<QToolButton*>().size(), 18);
    QToolButton* gray = popover->findChild<QToolButton*>("swatch:gray");
    EXPECT_EQ(gray->toolTip(), "Gray");
    EXPECT_EQ(gray->size(), QSize(22, 22));
    // One click on a swatch both closes the popover and reports the name once. The button does not
    // take the colour over; its owner has to call setColor, which is why color() is still empty
    // below.
    gray->click();
    EXPECT_FALSE(button.picking());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], "gray");
    EXPECT_EQ(button.color(), std::nullopt) << "the button shows what its owner passes";
}

TEST(SongColorButton, TealIsCheckedEighthAndNoColorReportsNothing)
{
    std::vector<std::optional<std::string>> picks;
    SongColorButton button(std::string("teal"), [&](const std::optional<std::string>& pick) { picks.push_back(pick); });
    button.show();
    EXPECT_EQ(button.toolTip(), "AbleSet color: teal. Click to change it.");
    EXPECT_EQ(button.accessibleName(), "AbleSet color, teal");
    button.click();
    QFrame* popover = button.popover();
    ASSERT_TRUE(popover);
    auto* grid = popover->findChild<QGridLayout*>();
    ASSERT_TRUE(grid);
    // Layout items count from 0, so index 7 is the eighth swatch. With six to a row, 7 = 1 × 6 + 1
    // puts it in row 1, column 1.
    EXPECT_EQ(grid->itemAt(7)->widget()->objectName(), "swatch:teal");
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(7, &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(std::pair(row, column), std::pair(1, 1)) << "six to a row";
    // Checks all swatches and not only teal, so a second one marked as current would fail as well.
    for (QToolButton* swatch : popover->findChildren<QToolButton*>())
        EXPECT_EQ(swatch->property("current").toBool(), swatch->objectName() == "swatch:teal") << swatch->objectName().toStdString();
    QPushButton* none = popover->findChild<QPushButton*>("noColor");
    ASSERT_TRUE(none->isEnabled());
    // Clearing is reported through the same callback as a pick, with nullopt as its value, so an
    // owner needs no second path for it.
    none->click();
    EXPECT_FALSE(button.picking());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], std::nullopt);

    // Names match exactly: "Teal" is outside the table, so no swatch is checked.
    button.setColor(std::string("Teal"));
    EXPECT_EQ(button.toolTip(), "AbleSet color: Teal. Click to change it.");
    button.click();
    for (QToolButton* swatch : button.popover()->findChildren<QToolButton*>()) EXPECT_FALSE(swatch->property("current").toBool());
}

// --- Titles with tags and the tag filter ---------------------------------------------------

TEST(SongTitleText, TitleThenDotThenTagsInTheirColours)
{
    // The expected colours are read from TagStyle rather than written out, so the test pins the
    // form of the text and not the shades. The false given to nameColor matches the last argument
    // of the titleText calls below.
    const QString teal = TagStyle::color("teal")->name();
    const QString lightTags = TagStyle::nameColor(false).name();
    EXPECT_EQ(SongTitleText::titleText("Mercy", {}, std::nullopt, false), "Mercy");
    EXPECT_EQ(SongTitleText::titleText("Mercy", {"live", "acoustic"}, std::nullopt, false),
              "Mercy<span style=\"color:" + lightTags + "\"> #live #acoustic</span>");
    // Each part carries its leading space inside its own span, so a title without a dot or without
    // tags has no stray space at its end.
    EXPECT_EQ(SongTitleText::titleText("Mercy", {"live"}, std::string("teal"), false),
              "Mercy<span style=\"color:" + teal + "\"> \u25CF</span><span style=\"color:" + lightTags + "\"> #live</span>");
    EXPECT_EQ(SongTitleText::titleText("Mercy", {}, std::string("Teal"), false), "Mercy") << "no dot for a name outside the 18";
    EXPECT_EQ(SongTitleText::titleText("<b>R&B</b>", {}, std::nullopt, false), "&lt;b&gt;R&amp;B&lt;/b&gt;") << "titles are text, never markup";

    SongTitleText label("Mercy", {"live"});
    // The tag colour is written into the label's rich text, so a new palette alone would not
    // recolour it. The label has to rebuild its text on the palette change, which Qt delivers
    // within setPalette.
    label.setPalette(Theme::palette(true));
    EXPECT_TRUE(label.text().contains(TagStyle::nameColor(true).name())) << "the tag colour follows the appearance";
    label.setPalette(Theme::palette(false));
    EXPECT_TRUE(label.text().contains(lightTags));
}

TEST(TagFilterMenuButton, OffersTheTagsReadsTheChosenOnesAndTogglesIgnoringCase)
{
    QWidget holder;
    // The holder owns the button and deletes it; the reference only makes the calls below shorter.
    TagFilterMenuButton& menu = *new TagFilterMenuButton(&holder);
    holder.show();
    // Set before any tags exist. The filter has to survive that, as the button reads "#live" as
    // soon as setTags has something to offer.
    menu.setFilter({"live"});
    EXPECT_FALSE(menu.isVisibleTo(&holder)) << "nothing to offer: no menu, even with a filter";
    EXPECT_EQ(menu.toolTip(), "Show only songs with these AbleSet tags");

    std::vector<std::set<std::string>> reported;
    QObject::connect(&menu, &TagFilterMenuButton::filterChanged, [&](const std::set<std::string>& filter) { reported.push_back(filter); });
    menu.setTags({"Live", "Ballad"});
    EXPECT_TRUE(menu.isVisibleTo(&holder));
    // The button spells a tag as the filter has it, while the menu item below spells it "#Live" as
    // the list has it. The two are matched without regard to case.
    EXPECT_EQ(menu.text(), "#live");
    // Called by hand because the menu is never opened here. The actions are fetched again after
    // each rebuild, since their number changes with the filter: two tags alone, or four entries
    // once the divider and "Clear tags" join them.
    menu.rebuildMenu();
    QList<QAction*> items = menu.tagMenu()->actions();
    ASSERT_EQ(items.size(), 4) << "two tags, a divider and Clear tags";
    EXPECT_EQ(items[0]->text(), "#Live");
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_EQ(items[3]->text(), "Clear tags");
    items[0]->trigger();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].empty()) << "choosing a chosen tag removes it in any letter case";
    EXPECT_EQ(menu.text(), "Tags");
    menu.rebuildMenu();
    EXPECT_EQ(menu.tagMenu()->actions().size(), 2) << "no Clear tags with an empty filter";
    menu.tagMenu()->actions()[1]->trigger();
    EXPECT_EQ(reported.back(), (std::set<std::string>{"Ballad"})) << "inserted as spelled in the list";
    // The names come out sorted however they were given, so the button's text does not depend on
    // the order of choosing. Neither name is among the offered tags, yet "Clear tags" is still the
    // last entry and empties the filter.
    menu.setFilter({"b", "A"});
    EXPECT_EQ(menu.text(), "#A #b");
    menu.rebuildMenu();
    menu.tagMenu()->actions().back()->trigger();
    EXPECT_TRUE(reported.back().empty());
}

// --- AbleSet folder transfer ---------------------------------------------------------------

class AbleSetTransfer : public ::testing::Test {
protected:
    using Transfer = SoundLibrary::AbleSetTransfer;
    using Part = Transfer::Part;

    // Builds three sources. The template has two files that count as canvases beside an upper-case
    // extension and a dot file that do not, and three settings files beside two backups. `plain`
    // has none of the expected folders. `emptyTemplate` has only Scripting, which is enough to
    // pass as a source but gives no canvases.
    void SetUp() override
    {
        touch(templ / "AbleSet" / "Canvases" / "Main.json");
        touch(templ / "AbleSet" / "Canvases" / "Band.json");
        touch(templ / "AbleSet" / "Canvases" / "Loud.JSON");
        touch(templ / "AbleSet" / "Canvases" / ".Hidden.json");
        touch(templ / "AbleSet" / "Settings" / "Computer-Specific Settings.json");
        touch(templ / "AbleSet" / "Settings" / "specific-midi.json");
        touch(templ / "AbleSet" / "Settings" / "my-specific.json");
        touch(templ / "AbleSet" / "Settings" / "old.json.bak");
        touch(templ / "AbleSet" / "Settings" / "Backup 2.zip");
        fs::create_directories(plain);
        fs::create_directories(emptyTemplate / "AbleSet" / "Scripting");
    }

    // Replaces both ways out of the section: each change is appended to `stored`, and the folder
    // chooser records its question and returns `answer` instead of opening a dialog. The callbacks
    // hold `this`, so a section must not outlive its test. With no queue the files are listed
    // before this returns; with one, a test has to wait until listingPending is false.
    std::unique_ptr<AbleSetTransferSection> make(std::optional<fs::path> templateFolder, Transfer options, std::string family = "",
                                                 QThreadPool* queue = nullptr)
    {
        auto section = std::make_unique<AbleSetTransferSection>(
            std::move(templateFolder), std::move(family), std::move(options), [this](const Transfer& changed) { stored.push_back(changed); },
            [this](const QString& message) {
                asked.push_back(message.toStdString());
                return answer;
            },
            queue);
        section->resize(640, 600);
        section->show();
        return section;
    }
    // A widget that does not exist counts as not shown. Visibility is asked relative to the
    // window, so it tells whether the section hid the widget itself, whatever the state of the
    // window.
    static bool shown(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }
    // Looks a widget up by type and object name together and gives null when either does not
    // match.
    template <class T = QWidget>
    static T* child(QWidget* section, const char* name)
    {
        return section->findChild<T*>(name);
    }

    // Must stay ahead of the three paths, which are built from it: members are initialised in the
    // order they are declared.
    kestrova::testing::ScratchFolder scratch{"ableset-transfer"};
    fs::path templ = scratch.path() / "Template";
    fs::path plain = scratch.path() / "Plain";
    fs::path emptyTemplate = scratch.path() / "Bare";
    // Holds one entry for each reported change, oldest first, so back() is the state last written
    // and the size tells how many writes took place.
    std::vector<Transfer> stored;
    std::vector<std::string> asked;
    // What the chooser returns at the next click, so it has to be set before that click. Empty
    // stands for a chooser that was cancelled.
    std::optional<fs::path> answer;
};

TEST_F(AbleSetTransfer, WithNothingChosenItSaysSoAndOffersNoPicker)
{
    auto section = make(std::nullopt, Transfer{});
    EXPECT_EQ(child<QLabel>(section.get(), "sourceName")->text(), "none chosen");
    EXPECT_EQ(child<QLabel>(section.get(), "sourceName")->toolTip(), "");
    EXPECT_FALSE(shown(child(section.get(), "sourceRevert")));
    EXPECT_FALSE(shown(child(section.get(), "sourceWarning")));
    EXPECT_FALSE(child(section.get(), "chooseCanvases")->isEnabled());
    EXPECT_FALSE(child(section.get(), "chooseSettings")->isEnabled());
    // Without any files to count the summary is just "all"; with the template it becomes "all 2".
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "all");
    EXPECT_EQ(child<QLabel>(section.get(), "settingsSummary")->text(), "not copied") << "settings are off by default";
    EXPECT_FALSE(shown(child(section.get(), "noCanvases"))) << "no source: nothing to warn about";
    EXPECT_EQ(child<QLabel>(section.get(), "spokenCuesDetail")->text(), "Copies your guide family's recordings so AbleSet speaks in that voice.");
    EXPECT_FALSE(shown(child(section.get(), "spokenCuesOff")));
}

TEST_F(AbleSetTransfer, TheTwoChooseButtonsStandInOneColumn)
{
    auto section = make(templ, Transfer{});
    section->resize(560, 600);
    section->show();
    // The new width reaches the child widgets only when the layout runs, so events are processed
    // before positions are read.
    QCoreApplication::processEvents();
    QWidget* canvases = child(section.get(), "chooseCanvases");
    QWidget* settings = child(section.get(), "chooseSettings");
    ASSERT_TRUE(canvases && settings);
    // Positions are mapped to the section because x() alone is relative to a button's own parent,
    // and the two need not share one.
    EXPECT_EQ(canvases->mapTo(section.get(), QPoint()).x(), settings->mapTo(section.get(), QPoint()).x())
        << "\"Canvases\" and \"Settings\" are labels of different widths";
}

TEST_F(AbleSetTransfer, TheTemplatesFilesShowCountedAndAnEmptySourceStillShowsItsRevert)
{
    Transfer options;
    // Present but empty is a state of its own: the name falls back to the template, yet the revert
    // button shows because a value is set. Clicking it takes the value away altogether, which is
    // why has_value() is checked further down.
    options.source = "";
    options.settings = true;
    auto section = make(templ, options, "Harbor");
    EXPECT_EQ(child<QLabel>(section.get(), "sourceName")->text(), "Template") << "an empty source means the template";
    EXPECT_EQ(child<QLabel>(section.get(), "sourceName")->toolTip().toStdString(), templ.string());
    EXPECT_TRUE(shown(child(section.get(), "sourceRevert")));
    EXPECT_EQ(child<QToolButton>(section.get(), "sourceRevert")->toolTip(), "Go back to the app's template");
    EXPECT_FALSE(shown(child(section.get(), "sourceWarning")));
    EXPECT_EQ(section->availableCanvases(), (std::vector<std::string>{"Band.json", "Main.json"})) << "upper-case .JSON is no canvas";
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "all 2");
    EXPECT_EQ(child<QLabel>(section.get(), "settingsSummary")->text(), "all 3");
    EXPECT_TRUE(child(section.get(), "chooseCanvases")->isEnabled());
    EXPECT_EQ(child<QLabel>(section.get(), "spokenCuesDetail")->text(), "Copies \u201cHarbor\u201d recordings so AbleSet speaks in that voice.");
    section->setGuideFamily("Stock/English");
    EXPECT_EQ(child<QLabel>(section.get(), "spokenCuesDetail")->text(), "Copies \u201cStock \u25B8 English\u201d recordings so AbleSet speaks in that voice.")
        << "a family is named as its menus name it";

    child<QToolButton>(section.get(), "sourceRevert")->click();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored.back().source.has_value());
    EXPECT_FALSE(shown(child(section.get(), "sourceRevert")));

    // Recordings are copied by default, so the first click turns them off. `stored` receives the
    // whole set of options and not just the changed one.
    child<QCheckBox>(section.get(), "spokenCues")->click();
    EXPECT_FALSE(stored.back().cues);
    EXPECT_EQ(child<QLabel>(section.get(), "spokenCuesOff")->text(), "AbleSet will speak every cue in its own generated voice.");
    child<QCheckBox>(section.get(), "copy:canvases")->click();
    EXPECT_FALSE(stored.back().canvases);
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "not copied");
    EXPECT_FALSE(child(section.get(), "chooseCanvases")->isEnabled());
    // The three are the revert, the recordings and the canvases, with one write for each click.
    EXPECT_EQ(stored.size(), 3u) << "every change is written at once";
}

TEST_F(AbleSetTransfer, ASourceWithoutPiecesWarnsAndAnEmptyTemplateHasNoCanvases)
{
    answer = plain;
    auto section = make(templ, Transfer{});
    child<QPushButton>(section.get(), "chooseSource")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Choose the folder holding your AbleSet canvases, styles and scripting");
    EXPECT_EQ(stored.back().source, plain.string()) << "stored without looking inside";
    EXPECT_TRUE(shown(child(section.get(), "sourceWarning")));
    EXPECT_EQ(child<QLabel>(section.get(), "sourceWarning")->text(), "\u26A0 No Canvases, Custom Styles or Scripting in \u201cPlain\u201d.");

    // The Scripting folder is a piece the section looks for, so there is no warning about the
    // source, only the note that canvases are missing.
    auto bare = make(emptyTemplate, Transfer{});
    EXPECT_FALSE(shown(child(bare.get(), "sourceWarning")));
    EXPECT_TRUE(shown(child(bare.get(), "noCanvases")));
    EXPECT_FALSE(child(bare.get(), "chooseCanvases")->isEnabled());

    answer.reset();
    // Both sections write to the same `stored`, so the check compares with the count before the
    // click instead of a fixed number.
    const size_t before = stored.size();
    child<QPushButton>(bare.get(), "chooseSource")->click();
    EXPECT_EQ(stored.size(), before) << "a cancelled chooser changes nothing";
}

TEST_F(AbleSetTransfer, APieceTakesAFolderOfItsOwnUntilItsRevert)
{
    answer = templ;
    auto section = make(emptyTemplate, Transfer{});
    EXPECT_FALSE(shown(child(section.get(), "from:customStyles")));
    child<QPushButton>(section.get(), "folder:customStyles")->click();
    EXPECT_EQ(asked.back(), "Choose the folder to take custom styles from");
    EXPECT_EQ(stored.back().partSources.at("customStyles"), templ.string());
    EXPECT_EQ(child<QLabel>(section.get(), "from:customStyles")->text(), "from Template");
    auto* revert = child<QToolButton>(section.get(), "revert:customStyles");
    EXPECT_TRUE(shown(revert));
    EXPECT_EQ(revert->toolTip(), "Take custom styles from the main source again");
    revert->click();
    // The entry is removed rather than left blank, so the piece follows the main source again,
    // also when that source changes later.
    EXPECT_FALSE(stored.back().partSources.count("customStyles"));

    // `answer` is still the template while the main source is the bare folder. The count of 2 can
    // therefore come only from the piece's own folder, which also takes away the note about
    // missing canvases.
    child<QPushButton>(section.get(), "folder:canvases")->click();
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "all 2") << "the canvases now come from their own folder";
    EXPECT_FALSE(shown(child(section.get(), "noCanvases")));
}

TEST_F(AbleSetTransfer, ThePickersTickFilesAndCountWhatIsChosen)
{
    Transfer options;
    options.settings = true;
    auto section = make(templ, options);
    FilePickerSheet* canvases = section->openPicker(Part::canvases);
    ASSERT_TRUE(canvases);
    EXPECT_EQ(canvases->size(), QSize(420, 460));
    EXPECT_EQ(canvases->findChild<QCheckBox*>("pick:Main.json")->text(), "Main");
    EXPECT_EQ(canvases->list()->count(), 2);
    EXPECT_EQ(canvases->findChild<QLabel*>("pickCount")->text(), "copying all 2");
    EXPECT_TRUE(canvases->findChild<QPushButton*>("pickAll")->property("prominent").toBool());
    // An empty list of names stands for all files. Unticking one has to spell that out first: all
    // becomes Band and Main, and without Band only Main.json is stored.
    canvases->findChild<QCheckBox*>("pick:Band.json")->click();
    EXPECT_EQ(stored.back().canvasNames, (std::vector<std::string>{"Main.json"})) << "unticking one from all keeps the others";
    EXPECT_EQ(canvases->findChild<QLabel*>("pickCount")->text(), "copying 1");
    EXPECT_FALSE(canvases->findChild<QPushButton*>("pickAll")->property("prominent").toBool());
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "1 of 2");
    // Taking out the last name leaves an empty list, which means all again, so both boxes go back
    // to ticked. "Copy none" cannot be said here; that is what the section's own copy switch is
    // for.
    canvases->findChild<QCheckBox*>("pick:Main.json")->click();
    EXPECT_TRUE(stored.back().canvasNames.empty()) << "unticking the last one means all again";
    EXPECT_TRUE(canvases->findChild<QCheckBox*>("pick:Main.json")->isChecked());
    canvases->findChild<QPushButton*>("pickDone")->click();
    // The sheet goes away only once the event loop has turned, so the next picker is opened after
    // picker() has become null.
    EXPECT_TRUE(waitUntil([&] { return section->picker() == nullptr; }));

    FilePickerSheet* settings = section->openPicker(Part::settings);
    EXPECT_EQ(settings->windowTitle(), "Settings to copy");
    EXPECT_EQ(settings->list()->count(), 3) << "backups and .bak files are not offered";
    EXPECT_EQ(settings->findChild<QCheckBox*>("pick:Computer-Specific Settings.json")->text(), "Computer-Specific Settings");
    EXPECT_EQ(settings->findChild<QLabel*>("note:Computer-Specific Settings.json")->text(), "this computer only");
    EXPECT_EQ(settings->findChild<QLabel*>("note:specific-midi.json")->text(), "this computer only");
    // This name contains "specific" too but gets no note, so a plain search for that word anywhere
    // in the name would be the wrong rule.
    EXPECT_EQ(settings->findChild<QLabel*>("note:my-specific.json"), nullptr);
    settings->close();

    // Three names are chosen while two files exist. The total grows to include Gone.json, giving
    // "3 of 3" instead of "3 of 2".
    options.canvasNames = {"Main.json", "Band.json", "Gone.json"};
    section->setOptions(options);
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "3 of 3") << "names whose files went stay counted";
}

TEST_F(AbleSetTransfer, OnAFileQueueTheNewestRefreshWinsAndAQuickAnswerNeverShowsAnEmptyList)
{
    QThreadPool queue;
    // A single thread makes the jobs run one after another, so one blocked job is enough to hold
    // back all later refreshes.
    queue.setMaxThreadCount(1);
    auto section = make(templ, Transfer{}, "", &queue);
    ASSERT_TRUE(waitUntil([&] { return !section->listingPending(); }));
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "all 2");
    // Connected only after the first listing has arrived, so the count covers just the refreshes
    // made below.
    int listings = 0;
    QObject::connect(section.get(), &AbleSetTransferSection::listed, [&] { ++listings; });

    // The queue is busy: refreshes wait behind the work ahead of them.
    QSemaphore busy;
    // Holds the only thread until busy.release(). Use EXPECT and not ASSERT up to that point: an
    // early return would leave this job waiting for good, and the pool's destructor waits for its
    // jobs.
    queue.start([&busy] { busy.acquire(); });
    section->refresh();
    EXPECT_TRUE(section->listingPending());
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "all 2") << "the last answer stays until the next comes";
    EXPECT_TRUE(child(section.get(), "chooseCanvases")->isEnabled()) << "the same folders: the list shown still holds";

    // Another folder chosen meanwhile: the controls of the old folder's list wait for the new one.
    Transfer other;
    other.source = emptyTemplate.string();
    // Starts a second refresh while the first is still queued, so two answers are on their way and
    // only the one for the newest options may be shown.
    section->setOptions(other);
    EXPECT_FALSE(child(section.get(), "chooseCanvases")->isEnabled());
    EXPECT_FALSE(shown(child(section.get(), "noCanvases"))) << "no verdict on a folder not yet read";
    busy.release();
    ASSERT_TRUE(waitUntil([&] { return !section->listingPending(); }));
    // Gives a second answer time to arrive. Without this wait the count of 1 could pass merely
    // because the other one had not been delivered yet.
    QTest::qWait(20);
    EXPECT_EQ(listings, 1) << "the earlier refresh's answer is dropped";
    EXPECT_EQ(child<QLabel>(section.get(), "canvasSummary")->text(), "all");
    EXPECT_TRUE(shown(child(section.get(), "noCanvases")));
    EXPECT_FALSE(child(section.get(), "chooseCanvases")->isEnabled());
    section.reset();
    // The blocking job refers to `busy`, which is destroyed before the pool because it was
    // declared later. Waiting here makes sure that job has finished before then.
    queue.waitForDone();
}

// --- Add-ons -------------------------------------------------------------------------------

TEST(AddOnsSettings, TheAbleSetSwitchIsOnUntilTurnedOffAndExtensionsStayLocked)
{
    InMemoryDefaults defaults;
    EXPECT_TRUE(AddOns::ableSetEnabled(defaults));
    AddOnsSettings pane(defaults, Theme::accent());
    pane.show();
    ToggleSwitch* toggle = pane.ableSetSwitch();
    EXPECT_TRUE(toggle->isChecked()) << "absent counts as on";
    toggle->click();
    // The stored value is an optional, so false and absent are different answers. Turning the
    // switch off has to write false, since an absent key counts as on.
    EXPECT_EQ(defaults.boolValue("addon.ableSet"), false);
    EXPECT_FALSE(AddOns::ableSetEnabled(defaults));
    toggle->click();
    EXPECT_EQ(defaults.boolValue("addon.ableSet"), true) << "the key stays present";
    EXPECT_EQ(pane.extensionsLock()->toolTip(), "Nothing to turn on until Ableton's SDK can edit time, clips or automation");
    // The one button is the AbleSet switch itself, so any control added to the Extensions row
    // would raise the count.
    EXPECT_EQ(pane.findChildren<QAbstractButton*>().size(), 1) << "the Extensions row has no control";

    defaults.set("addon.ableSet", "no");
    EXPECT_TRUE(AddOns::ableSetEnabled(defaults)) << "a value that is not a Bool counts as on";
    // Written behind the pane's back while the switch still shows on from the last click. Only the
    // hide and show that follow make the pane read the value again, so the unchecked switch proves
    // the reading.
    defaults.set("addon.ableSet", false);
    pane.hide();
    pane.show();
    EXPECT_FALSE(toggle->isChecked()) << "shows the stored value each time it is shown";
}

}  // namespace

}  // namespace selvy::ui
