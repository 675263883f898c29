// The checks the screenshot tour runs over every window (cut text, controls on top of each other,
// contrast, menus a screen reader cannot open, symbols without a drawing), each shown to find
// the fault it is for and to pass the mended form; and the shared pieces that mend them: the
// menu button, the segments, the readable tints, the header row that stacks, the map's label
// room and the status line that shortens its path before its words.
#include "AppPaths.h"
#include "SelvyUI/IndicatorStyle.h"
#include "SelvyUI/AppStyle.h"
#include "SelvyUI/LibraryRules.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/TitleRow.h"
#include "SelvyUI/ViewChecks.h"
#include "SelvyUI/WindowEdge.h"
#include "common/views/ViewParts.h"
#include "support/ParamNames.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyleFactory>
#include <QStyle>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace kestrova {

namespace {

namespace checks = selvy::ui::ViewChecks;
namespace Theme = selvy::ui::Theme;
using checks::Fault;

// Joins the faults into one string for the failure messages. Each entry starts with its own line
// break, so the list hangs below the assertion text it is streamed after, and an empty vector
// gives an empty string that leaves the message unchanged.
std::string listed(const std::vector<Fault>& faults)
{
    std::string text;
    for (const Fault& fault : faults) text += "\n  " + fault.check + ": " + fault.where + ": " + fault.detail;
    return text;
}

// Tells whether a fault of the given kind is among those found. The kind must match exactly, while
// `in` is looked for as a part of either the place or the detail, so a test can name a widget or
// quote some of the message. With `in` left empty, one fault of that kind is enough, whatever it
// is about.
bool has(const std::vector<Fault>& faults, const std::string& check, const std::string& in = {})
{
    return std::any_of(faults.begin(), faults.end(), [&](const Fault& fault) {
        return fault.check == check && (in.empty() || fault.where.find(in) != std::string::npos || fault.detail.find(in) != std::string::npos);
    });
}

/// A shown window in the light or dark palette; settled so its layout has run.
struct Window {
    // Sets the palette on the widget and not on the application, so a light and a dark window can
    // be made one after the other in the same process. Children without a palette of their own
    // take theirs from here, and tests that change one colour copy a child's palette and alter
    // that role.
    explicit Window(bool dark = false)
    {
        widget.setPalette(Theme::palette(dark));
        widget.setObjectName("checked");
    }
    // Without a size the window takes what its layout asks for, since a default QSize counts as
    // empty. Tests that place children by setGeometry, or that need spare room, pass a size.
    void show(QSize size = {})
    {
        if (!size.isEmpty()) widget.resize(size);
        widget.show();
        // Showing posts layout and paint events, and handling those can post more, so the queue is
        // run three times. The checks read geometry and pixels, which would be those from before
        // the layout ran if this were left out.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    }
    // Held by value: widgets handed to its layout become its children and are deleted with it when
    // the test ends. That is why the tests can make labels and buttons with a bare new and not
    // delete them.
    QWidget widget;
};

}  // namespace

// --- Cut text ----------------------------------------------------------------------------------

TEST(ViewChecksCut, ALabelNarrowerThanItsTextIsCutAndOneThatFitsIsNot)
{
    Window window;
    auto* row = new QHBoxLayout(&window.widget);
    auto* cut = new QLabel("The reason the song failed to build, said in full");
    cut->setObjectName("squeezed");
    // A fixed width wins over the size the label asks for, so the row layout can't widen it to
    // fit. The second label has no such limit and gets its full width in the same row, which shows
    // the check tells the two apart within one window.
    cut->setFixedWidth(60);
    auto* whole = new QLabel("Fits");
    row->addWidget(cut);
    row->addWidget(whole);
    window.show();
    const std::vector<Fault> faults = checks::cutTexts(&window.widget);
    EXPECT_TRUE(has(faults, "cut", "squeezed")) << listed(faults);
    EXPECT_FALSE(has(faults, "cut", "'Fits'")) << listed(faults);
}

TEST(ViewChecksCut, AWrappedLabelWithoutRoomForItsLinesIsCut)
{
    Window window;
    auto* label = new QLabel("Fix it in Ableton, then re-save. Kestrova won't change a song's tempo or meter, since that would mean re-timing.");
    label->setObjectName("wrapped");
    label->setWordWrap(true);
    // The label is given a parent and a geometry by hand instead of going into a layout, because a
    // layout would ask the wrapped label for its height at that width and make room. Here it keeps
    // 120 by 14 pixels, about one line high for a text that needs several.
    label->setParent(&window.widget);
    label->setGeometry(0, 0, 120, 14);
    window.show(QSize(200, 100));
    EXPECT_TRUE(has(checks::cutTexts(&window.widget), "cut", "wrapped"));
}

TEST(ViewChecksCut, ButtonsAndTabsAreHeldToTheirText)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* push = new QPushButton("Apply changes to every song");
    push->setObjectName("narrowPush");
    // Both buttons are pinned below the width of their words, as a column layout would otherwise
    // give them at least their minimum size. A push button and a tool button are different widget
    // classes, so each is looked for by its own name in the result.
    push->setFixedWidth(70);
    auto* tool = new QToolButton;
    tool->setText("Import from a file");
    tool->setObjectName("narrowTool");
    tool->setFixedWidth(40);
    column->addWidget(push);
    column->addWidget(tool);
    window.show();
    const std::vector<Fault> faults = checks::cutTexts(&window.widget);
    EXPECT_TRUE(has(faults, "cut", "narrowPush")) << listed(faults);
    EXPECT_TRUE(has(faults, "cut", "narrowTool")) << listed(faults);
}

TEST(ViewChecksCut, ShortenedOnPurposeTheWholeTextMustBeInTheNameAndTooltip)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* told = new QLabel("Warm …");
    told->setObjectName("told");
    told->setAccessibleName("Warm up");
    told->setToolTip("Warm up");
    // markElided hands the check the whole text, since the label itself holds just the shortened
    // one. The two labels show the same words at the same width and differ in whether the whole
    // text is also given as accessible name and tooltip. Their width is set 4 pixels under what
    // "Warm up" needs, so shortening is called for in both.
    checks::markElided(told, "Warm up");
    auto* untold = new QLabel("Warm …");
    untold->setObjectName("untold");
    checks::markElided(untold, "Warm up");
    // Shortened because there is no room for more.
    for (QLabel* label : {told, untold}) label->setFixedWidth(label->fontMetrics().horizontalAdvance("Warm up") - 4);
    column->addWidget(told);
    column->addWidget(untold);
    window.show();
    const std::vector<Fault> faults = checks::cutTexts(&window.widget);
    EXPECT_FALSE(has(faults, "cut", "told'")) << listed(faults);
    EXPECT_TRUE(has(faults, "cut", "untold")) << listed(faults);
}

// Shortening a text is accepted only where there is no room for the whole. The title gets half the
// width its text needs while the card beside it stands empty, which is a fault even though name
// and tooltip carry the full words. The second half fills that empty room and expects the same
// label to pass.
TEST(ViewChecksCut, ALabelShortenedWhileTheRoomBesideItHoldsTheWholeTextIsCut)
{
    Window window;
    auto* card = new QWidget(&window.widget);
    card->setObjectName("card");
    card->setGeometry(0, 0, 240, 60);
    auto* title = new QLabel(card);
    title->setObjectName("cardTitle");
    const QString whole = "Warm up the room";
    // Measured with the label's own font, so the title is half as wide as its text needs on a
    // machine with other fonts too.
    const int narrow = title->fontMetrics().horizontalAdvance(whole) / 2;
    title->setText(title->fontMetrics().elidedText(whole, Qt::ElideRight, narrow));
    title->setAccessibleName(whole);
    title->setToolTip(whole);
    checks::markElided(title, whole);
    title->setGeometry(9, 7, narrow, 16);
    window.show(QSize(260, 80));
    EXPECT_TRUE(has(checks::cutTexts(&window.widget), "cut", "hold the whole")) << listed(checks::cutTexts(&window.widget));

    // A button right beside it takes that room: shortened is then all it can be.
    auto* badge = new QPushButton("B", card);
    // The badge starts 6 pixels after the title and ends at 9 + narrow + 6 + 240 - narrow - 20 =
    // 235, so it stops 5 pixels short of the card's edge whatever the font makes of `narrow`. From
    // 4 to 28 in height it also spans the title's own 7 to 23, leaving no free strip on that row.
    badge->setGeometry(9 + narrow + 6, 4, 240 - narrow - 20, 24);
    // A child added to a parent that is already shown stays hidden until it is shown itself, and a
    // hidden badge would take no room.
    badge->show();
    QApplication::processEvents();
    EXPECT_FALSE(has(checks::cutTexts(&window.widget), "cut", "hold the whole")) << listed(checks::cutTexts(&window.widget));
}

// Checks that a wrapped path breaks between folders. A zero-width space after each slash allows a
// break there, but spaces and hyphens inside a name allow one too, and the first text is caught
// breaking at those. The second text closes them and must pass at the same width.
TEST(ViewChecksCut, APathWrappedAtItsSlashesMustNotBreakInsideAName)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    const QString folder = "~/Music/Guide-Rack Samples/Stage-Left Voices/Take-Two Recordings";
    // The folder is copied before the replacement, as replace changes the string it is called on
    // and the untouched path is needed again below.
    auto* path = new QLabel(QString(folder).replace('/', QStringLiteral("/\u200B")));
    path->setObjectName("rackFolder");
    path->setWordWrap(true);
    // As wide as its widest name: each name after it must go to a line of its own.
    int widest = 0;
    // Takes the widest part together with its slash, since the slash stays on the line of the name
    // before it. With 12 pixels more than that, a single name fits on a line, so a break inside
    // one comes from the characters in it and not from a lack of width.
    for (const QString& name : folder.split('/')) widest = std::max(widest, path->fontMetrics().horizontalAdvance(name + "/"));
    path->setFixedWidth(widest + 12);
    column->addWidget(path);
    column->addStretch(1);
    window.show(QSize(260, 200));
    EXPECT_TRUE(has(checks::cutTexts(&window.widget), "cut", "breaks inside the name")) << listed(checks::cutTexts(&window.widget));
    // A no-break space stands in for each space and a word joiner follows each hyphen, which
    // leaves the zero-width space after a slash as the place where the line may turn. The three
    // replacements act on different characters, so none of them disturbs what another put in.
    path->setText(QString(folder)
                      .replace(' ', QChar(0x00A0))
                      .replace('-', QStringLiteral("-\u2060"))
                      .replace('/', QStringLiteral("/\u200B")));
    QApplication::processEvents();
    EXPECT_FALSE(has(checks::cutTexts(&window.widget), "cut", "breaks inside the name")) << listed(checks::cutTexts(&window.widget));
}

TEST(ViewChecksCut, AButtonWhoseTextFitsOnlyWithoutTheStylesMarginsIsCramped)
{
    Window window;
    const std::unique_ptr<QStyle> style(selvy::ui::AppStyle::make());
    auto* row = new QHBoxLayout(&window.widget);
    auto* cramped = new QPushButton("Reset to default");
    cramped->setObjectName("cramped");
    // Room for the text inside the frame, none for the margin: what the base style gives a long label.
    cramped->setFixedWidth(cramped->fontMetrics().horizontalAdvance("Reset to default") + 10);
    auto* roomy = new QPushButton("Import Notes");
    roomy->setObjectName("roomy");
    for (QPushButton* button : {cramped, roomy}) button->setStyle(style.get());
    row->addWidget(cramped);
    row->addWidget(roomy);
    row->addStretch(1);
    window.show();
    const std::vector<Fault> faults = checks::cutTexts(&window.widget);
    EXPECT_TRUE(has(faults, "cut", "cramped")) << listed(faults);
    EXPECT_FALSE(has(faults, "cut", "roomy")) << listed(faults);
    // The same button with the same words, now as wide as its own size hint. Passing here shows
    // that the check asks for no more than the style does, so a button left to its layout is not
    // reported.
    cramped->setFixedWidth(cramped->sizeHint().width());
    EXPECT_FALSE(has(checks::cutTexts(&window.widget), "cut", "cramped")) << "the app style's size hint is room enough";
}

TEST(ViewChecksCut, AListRowCutAtTheViewportIsCutUnlessItsTooltipCarriesIt)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* list = new QListWidget;
    list->setObjectName("lanes");
    // With the horizontal bar switched off the row can't be scrolled into view, so what passes the
    // 90 pixel edge can't be reached. That makes the row cut rather than merely scrolled.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedWidth(90);
    list->addItem("Numbers +LYRICS [top+1] [tiny]");
    column->addWidget(list);
    window.show();
    EXPECT_TRUE(has(checks::cutTexts(&window.widget), "cut", "Numbers +LYRICS"));
    // Both halves of the mend are set together: the row is shortened with an ellipsis instead of
    // being clipped at the edge, and the tooltip holds the item's full text. The text itself is
    // unchanged, so the check has to weigh the tooltip against it.
    list->setTextElideMode(Qt::ElideMiddle);
    list->item(0)->setToolTip(list->item(0)->text());
    EXPECT_FALSE(has(checks::cutTexts(&window.widget), "cut", "Numbers +LYRICS"));
}

// --- Overlap and spacing -----------------------------------------------------------------------

TEST(ViewChecksOverlap, ControlsLaidOverEachOtherOverlap)
{
    Window window;
    auto* grid = new QGridLayout(&window.widget);
    auto* first = new QPushButton("First Hit");
    first->setObjectName("first");
    auto* second = new QPushButton("Listen");
    grid->addWidget(first, 0, 0);
    // Two widgets put in the same grid cell are both given that cell's rectangle, which lays the
    // second button over the first.
    grid->addWidget(second, 0, 0);
    window.show();
    EXPECT_TRUE(has(checks::overlaps(&window.widget), "overlap", "first"));
}

// Both rows are built with a spacing of 0, so their buttons touch in the same way. What sets them
// apart is the call to Theme::makeSegments: the plain pair is reported for its missing gap, and
// the pair made into segments is accepted because touching is how segments are meant to look.
TEST(ViewChecksOverlap, ButtonsSideBySideKeepTheStylesSpacingButSegmentsTouch)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* touching = new QHBoxLayout;
    touching->setSpacing(0);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancel");
    touching->addWidget(cancel);
    touching->addWidget(new QPushButton("Apply…"));
    touching->addStretch(1);
    column->addLayout(touching);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* none = new QPushButton("None");
    none->setObjectName("segmentNone");
    auto* bar = new QPushButton("1 bar");
    Theme::makeSegments({none, bar});
    segments->addWidget(none);
    segments->addWidget(bar);
    segments->addStretch(1);
    column->addLayout(segments);
    window.show();
    const std::vector<Fault> faults = checks::overlaps(&window.widget);
    EXPECT_TRUE(has(faults, "spacing", "cancel")) << listed(faults);
    EXPECT_FALSE(has(faults, "spacing", "segmentNone")) << listed(faults);
}

// --- Contrast ----------------------------------------------------------------------------------

TEST(ViewChecksContrast, TheWcagRatioOfBlackOnWhiteIs21AndOfAColourOnItselfIs1)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminance. White is 1 and
    // black 0, so 1.05 / 0.05 gives 21, the largest value there is, and a colour against itself
    // gives 1, the smallest.
    EXPECT_NEAR(checks::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(checks::contrast(QColor(255, 149, 0), QColor(255, 149, 0)), 1.0, 0.001);
    // Black at alpha 128 leaves 255 - 128 = 127 of the white under it, so the result of laying one
    // colour over another is pinned down to the exact channel value.
    EXPECT_EQ(checks::over(QColor(0, 0, 0, 128), Qt::white).red(), 127);
}

// One row of the table: `ink` is the text colour, drawn at the given size and weight on a light or
// dark window, and `fault` is whether the check should report it. The rows expected to pass matter
// as much as the others, since a check that reported everything would satisfy the rest.
struct ContrastCase {
    std::string label;
    bool dark;
    QColor ink;
    int pointSize;
    bool bold;
    bool fault;
};
// GoogleTest finds this overload through the namespace of the type and prints the label for a
// failing row. Without it the struct would be shown as raw bytes. The other case structs below
// have one for the same reason.
void PrintTo(const ContrastCase& value, std::ostream* out) { *out << value.label; }

class ViewChecksContrastCases : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(ViewChecksContrastCases, HoldsTextToItsBackground)
{
    const ContrastCase& input = GetParam();
    Window window(input.dark);
    auto* column = new QVBoxLayout(&window.widget);
    auto* label = new QLabel("Section callouts stay active");
    label->setObjectName("inked");
    // Font and palette are copied, changed and set back, because the label hands them out as
    // constant references. Changing the one role leaves the rest of the window's palette in place,
    // so the background stays that of the chosen appearance.
    QFont font = label->font();
    font.setPointSize(input.pointSize);
    font.setBold(input.bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, input.ink);
    label->setPalette(palette);
    column->addWidget(label);
    window.show();
    const std::vector<Fault> faults = checks::contrasts(&window.widget);
    EXPECT_EQ(has(faults, "contrast", "inked"), input.fault) << listed(faults);
}

// The two mid grey rows differ in size and weight alone. Grey 128 reaches about 3.95 to 1 on pure
// white, the brightest ground there can be, so it falls short of the 4.5 to 1 asked of small text
// and yet passes as 14 point bold, where a lower limit holds. The orange rows show the same tint
// before and after Theme::readable.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewChecksContrastCases,
    ::testing::Values(ContrastCase{"orange on the light window", false, QColor(255, 149, 0), 10, false, true},
                      ContrastCase{"readable orange on the light window", false, Theme::readable(QColor(255, 149, 0), Theme::palette(false)), 10, false,
                                   false},
                      ContrastCase{"secondary ink on the light window", false, Theme::secondary(Theme::palette(false)), 10, false, false},
                      ContrastCase{"tertiary ink on the dark window", true, Theme::tertiary(Theme::palette(true)), 10, false, false},
                      ContrastCase{"mid grey in body text", false, QColor(128, 128, 128), 10, false, true},
                      ContrastCase{"mid grey in large bold text", false, QColor(128, 128, 128), 14, true, false},
                      ContrastCase{"red on the dark window", true, QColor(255, 59, 48), 10, false, true}),
    selvy::test::LabelName{});

TEST(ViewChecksContrast, DisabledTextAndFixedBrandColoursAreLeftAlone)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* off = new QLabel("off");
    off->setObjectName("disabledText");
    off->setEnabled(false);
    auto* brand = new QLabel("<span style='color:#f5a623'>12</span>");
    brand->setObjectName("brand");
    // The last two labels hold the same markup, with the colour written into the text and not
    // taken from the palette. The marked one is left alone and the unmarked one is reported, so
    // the mark is what exempts it, and the check must read colours out of the markup to find the
    // other.
    checks::markFixedColours(brand);
    auto* faint = new QLabel("<span style='color:#f5a623'>12</span>");
    faint->setObjectName("markup");
    for (QLabel* label : {off, brand, faint}) column->addWidget(label);
    window.show();
    const std::vector<Fault> faults = checks::contrasts(&window.widget);
    EXPECT_FALSE(has(faults, "contrast", "disabledText")) << listed(faults);
    EXPECT_FALSE(has(faults, "contrast", "brand")) << listed(faults);
    EXPECT_TRUE(has(faults, "contrast", "markup")) << listed(faults);
}

// The ink of 40 on the card's 30 gives about 1.1 to 1, while on a light window the same near-black
// would read well. The fault can therefore be found only by measuring against the colour of the
// marked card instead of that of the window behind it.
TEST(ViewChecksContrast, TextOnAMarkedSurfaceIsHeldToTheSurfaceColour)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* card = new QWidget;
    QPalette dark = card->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    card->setPalette(dark);
    checks::markSurface(card);
    auto* inside = new QVBoxLayout(card);
    auto* label = new QLabel("on the card");
    label->setObjectName("onCard");
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, QColor(40, 40, 40));
    label->setPalette(ink);
    inside->addWidget(label);
    column->addWidget(card);
    window.show();
    EXPECT_TRUE(has(checks::contrasts(&window.widget), "contrast", "onCard"));
}

TEST(ViewChecksContrast, ChosenSegmentsStandOutOfTheirRowInBothAppearancesAndAPlainCheckedButtonIsNotHeldToIt)
{
    for (const bool dark : {false, true}) {
        Window window(dark);
        auto* row = new QHBoxLayout(&window.widget);
        row->setSpacing(0);
        auto* audio = new QPushButton("Audio");
        auto* rack = new QPushButton("Drum Rack");
        Theme::makeSegments({audio, rack});
        // Comes after makeSegments, because setChecked does nothing on a button that isn't
        // checkable, and a push button isn't by default.
        rack->setChecked(true);
        row->addWidget(audio);
        row->addWidget(rack);
        window.show();
        const std::vector<Fault> faults = checks::contrasts(&window.widget);
        EXPECT_TRUE(faults.empty()) << (dark ? "dark" : "light") << listed(faults);
        // Two limits at once: the chosen segment's face needs 3 to 1 against the ordinary button
        // colour beside it, as a shape, and the words on that face need the 4.5 to 1 of text.
        // Changing segmentFace moves both, so a new colour has to satisfy the row around it and
        // its own label.
        EXPECT_GE(checks::contrast(Theme::segmentFace(dark), Theme::palette(dark).color(QPalette::Button)), 3.0);
        EXPECT_GE(checks::contrast(Theme::segmentText(dark), Theme::segmentFace(dark)), 4.5);
    }
}

TEST(ViewChecksContrast, ReadableTintsReachTheRatioAndTintsThatAlreadyReadStay)
{
    for (const bool dark : {false, true}) {
        const QPalette palette = Theme::palette(dark);
        const QColor window = palette.color(QPalette::Window);
        for (const QColor& tint : {Theme::orange(), Theme::green(), Theme::red(), Theme::accent(), QColor(175, 82, 222)})
            EXPECT_GE(checks::contrast(Theme::readable(tint, palette), window), 4.5) << tint.name().toStdString() << (dark ? " dark" : " light");
        // Compared for equality and not by ratio: a colour that already reads must come back
        // exactly as it went in, so passing an ink through Theme::readable twice, or by default,
        // doesn't shift it.
        EXPECT_EQ(Theme::readable(Theme::secondary(palette), palette), Theme::secondary(palette)) << "secondary ink already reads";
    }
}

// --- Painted text ------------------------------------------------------------------------------

namespace {

/// A lane with one cue tick on it: a narrow capsule in its fill, with an outline when given one.
class TickLane : public QWidget {
public:
    // `outline` may be left out, in which case the capsule is painted without a pen. The fixed
    // size keeps the lane 200 by 28 in whatever layout it is put, so the tick painted at fixed
    // coordinates is in view.
    TickLane(QColor lane, QColor fill, std::optional<QColor> outline = std::nullopt)
        : m_lane(std::move(lane)), m_fill(std::move(fill)), m_outline(std::move(outline))
    {
        setFixedSize(200, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), m_lane);
        painter.setPen(m_outline ? QPen(*m_outline, 1) : QPen(Qt::NoPen));
        painter.setBrush(m_fill);
        // Six wide with a corner radius of 3, so both ends are full half circles. It stands from x
        // 60 to 66 and y 4 to 24, with lane to its left and right and 4 pixels of it above and
        // below, which gives the check surroundings to compare with.
        painter.drawRoundedRect(QRectF(60, 4, 6, 20), 3, 3);
    }

private:
    QColor m_lane, m_fill;
    std::optional<QColor> m_outline;
};

}  // namespace

namespace {

/// A tag pill as the library draws one: a capsule of the tint at low opacity with the text in
/// its own colour on it, both painted in the paint event.
class Pill : public QWidget {
public:
    // `bold` picks the size, 20 or 11 pixels; the font is bold in both cases. Small bold text is
    // thus held to the ordinary limit, and only the larger one may use the limit for large text.
    Pill(QColor fill, QColor ink, bool bold = false) : m_fill(std::move(fill)), m_ink(std::move(ink))
    {
        QFont font = this->font();
        font.setPixelSize(bold ? 20 : 11);
        font.setBold(true);
        setFont(font);
        setMinimumSize(160, bold ? 32 : 18);
    }
    // A bare QWidget without a layout has no size hint to give. Returning the minimum size lets
    // the column give the pill its 160 by 18 or 32 pixels.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(m_ink);
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, "CLICK AUDIO");
    }

private:
    QColor m_fill, m_ink;
};

// Takes the colour by value, so the caller's stays opaque. The result is see-through: what is seen
// depends on what it is painted over, which is why these cases have to be read from pixels and the
// pill looks different on the light and the dark window.
QColor tinted(QColor tint, float alpha)
{
    tint.setAlphaF(alpha);
    return tint;
}

}  // namespace

struct PaintedCase {
    std::string label;
    bool dark;
    QColor fill;
    QColor ink;
    bool large;
    bool fault;
};
void PrintTo(const PaintedCase& value, std::ostream* out) { *out << value.label; }

class ViewChecksPaintedCases : public ::testing::TestWithParam<PaintedCase> {};

// The pill paints its fill and text itself, so its palette says nothing about either colour and
// the check has to work from what was drawn. For the rows with a fault the test also asks that the
// message quotes the painted words, which shows that the text was picked up and not merely some
// low contrast on the widget.
TEST_P(ViewChecksPaintedCases, HoldsTheTextAWidgetPaintsToThePixelsUnderIt)
{
    const PaintedCase& input = GetParam();
    Window window(input.dark);
    auto* column = new QVBoxLayout(&window.widget);
    auto* pill = new Pill(input.fill, input.ink, input.large);
    pill->setObjectName("pill");
    column->addWidget(pill);
    column->addStretch(1);
    window.show(QSize(240, 120));
    const std::vector<Fault> faults = checks::paintedContrasts(&window.widget);
    EXPECT_EQ(has(faults, "contrast", "pill"), input.fault) << listed(faults);
    // Measured as drawn: the text the pill paints is named with the colours read from the pixels.
    if (input.fault) {
        EXPECT_TRUE(has(faults, "contrast", "painted text \"CLICK AUDIO\"")) << listed(faults);
    }
}

// In the mid grey rows ink and fill are the same, about 3.95 to 1, and the result turns on size:
// bold at 20 pixels passes, at 11 it fails. Amber on light grey comes to about 1.8 to 1 and would
// fail either limit. The tinted rows pair a tag's own colour on its pill with an ink that reads
// there.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewChecksPaintedCases,
    ::testing::Values(PaintedCase{"orange tag on its pale pill", false, tinted(QColor(255, 149, 0), 0.18f), QColor(255, 149, 0), false, true},
                      PaintedCase{"readable orange on the pale pill", false, tinted(QColor(255, 149, 0), 0.18f),
                                  Theme::readable(QColor(255, 149, 0), tinted(QColor(255, 149, 0), 0.18f)), false, false},
                      PaintedCase{"purple tag on its dark pill", true, tinted(QColor(175, 82, 222), 0.18f), QColor(175, 82, 222), false, true},
                      PaintedCase{"light ink on the dark pill", true, tinted(QColor(175, 82, 222), 0.18f), QColor(235, 225, 245), false, false},
                      PaintedCase{"mid grey on white in large bold text", false, Qt::white, QColor(128, 128, 128), true, false},
                      PaintedCase{"mid grey on white in small text", false, Qt::white, QColor(128, 128, 128), false, true},
                      PaintedCase{"amber on light grey", false, QColor(236, 236, 236), QColor(236, 166, 35), false, true}),
    selvy::test::LabelName{});

namespace {

/// A waveform panel's caption as a timeline draws one: the panel, a fill laid under the lowest
/// third of the text's box only (the mix's outline reaching up to it), so most of the box still
/// shows the panel, or a one-point line through it (a grid line), and the text over both, all in
/// one paint event.
class FilledUnderText : public QWidget {
public:
    enum class Under { fill, line };
    FilledUnderText(QColor panel, QColor fill, QColor ink, Under under)
        : m_panel(std::move(panel)), m_fill(std::move(fill)), m_ink(std::move(ink)), m_under(under)
    {
        // The height comes from the font, with 4 pixels above and below the text, so the shares of
        // the box that fill and line take stay the same for another font.
        setFixedSize(200, QFontMetrics(font()).height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_panel);
        const QFontMetrics metrics(font());
        const int baseline = 4 + metrics.ascent();
        // The box is the line's ascent plus descent and starts at 4. With a box 15 high, the fill
        // starts at 4 + 15 * 2 / 3 = 14 and covers the lowest 5 rows of the box and the margin
        // below it. The line variant takes one row at 4 + 15 / 2 = 11. Whole-number division
        // rounds both down.
        const int boxTop = baseline - metrics.ascent(), boxHeight = metrics.ascent() + metrics.descent();
        const int lowest = boxTop + boxHeight * 2 / 3;
        // Painted after the panel and before the text, in one paint event. The order matters: the
        // text has to lie over the fill for it to count as a ground the words are read on.
        painter.fillRect(m_under == Under::fill ? QRect(0, lowest, width(), height() - lowest) : QRect(0, boxTop + boxHeight / 2, width(), 1), m_fill);
        painter.setPen(m_ink);
        painter.drawText(QPointF(6, baseline), "VERSE 1 96 BPM");
    }

private:
    QColor m_panel, m_fill, m_ink;
    Under m_under;
};

}  // namespace

struct UnderTextCase {
    std::string label;
    QColor panel;
    QColor fill;
    QColor ink;
    FilledUnderText::Under under;
    bool fault;
};
void PrintTo(const UnderTextCase& value, std::ostream* out) { *out << value.label; }

class ViewChecksUnderTextCases : public ::testing::TestWithParam<UnderTextCase> {};

// Guards against judging a text by the colour that fills most of its box. In the failing rows the
// fill takes about a third, so a check that settled for the commonest colour would measure the
// panel and pass them.
TEST_P(ViewChecksUnderTextCases, ReadsTheTextOnEveryFillItLiesOnNotOnlyTheMostShown)
{
    const UnderTextCase& input = GetParam();
    Window window(true);
    auto* column = new QVBoxLayout(&window.widget);
    auto* caption = new FilledUnderText(input.panel, input.fill, input.ink, input.under);
    caption->setObjectName("caption");
    column->addWidget(caption);
    column->addStretch(1);
    window.show(QSize(240, 80));
    const std::vector<Fault> faults = checks::paintedContrasts(&window.widget);
    EXPECT_EQ(has(faults, "contrast", "caption"), input.fault) << listed(faults);
    // Named with the fill it fails on, not the panel it reads on.
    if (input.fault) {
        EXPECT_TRUE(has(faults, "contrast", "on " + input.fill.name().toStdString())) << listed(faults);
    }
}

// In the first row grey 150 has about 5.6 to 1 on the panel but only 3.1 on the blue fill, so it
// fails there alone. White has about 16.7 and 9.2 and passes on both. The last row has the colours
// of the first, yet a one-pixel line is too little of the ground to count.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewChecksUnderTextCases,
    ::testing::Values(UnderTextCase{"grey read on the panel, faint on the blue fill under a third of it", QColor(30, 30, 30), QColor(60, 70, 110),
                                    QColor(150, 150, 150), FilledUnderText::Under::fill, true},
                      UnderTextCase{"purple meter on a light fill under a third of it", QColor(30, 30, 30), QColor(150, 110, 200),
                                    QColor(175, 82, 222), FilledUnderText::Under::fill, true},
                      UnderTextCase{"white read on the panel and on the fill", QColor(30, 30, 30), QColor(60, 70, 110), Qt::white,
                                    FilledUnderText::Under::fill, false},
                      UnderTextCase{"grey crossed by a one-point line of the fill", QColor(30, 30, 30), QColor(60, 70, 110), QColor(150, 150, 150),
                                    FilledUnderText::Under::line, false}),
    selvy::test::LabelName{});

TEST(ViewChecksPainted, DisabledAndFixedColourPaintersAndTextClippedAwayAreLeftAlone)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* off = new Pill(Qt::white, QColor(200, 200, 200));
    off->setObjectName("disabledPill");
    off->setEnabled(false);
    auto* brand = new Pill(Qt::white, QColor(245, 166, 35));
    brand->setObjectName("brandPill");
    checks::markFixedColours(brand);
    // A pill held in a holder too short for it: its text lies outside what the holder shows.
    auto* holder = new QWidget;
    holder->setObjectName("holder");
    holder->setFixedSize(160, 4);
    auto* hidden = new Pill(Qt::white, QColor(200, 200, 200));
    hidden->setParent(holder);
    hidden->setObjectName("hiddenPill");
    hidden->setGeometry(0, 0, 160, 18);
    // The casts give the list one element type. Without them the compiler meets both Pill and
    // QWidget pointers in it and can't deduce what the loop runs over.
    for (QWidget* widget : {static_cast<QWidget*>(off), static_cast<QWidget*>(brand), holder}) column->addWidget(widget);
    window.show(QSize(240, 160));
    const std::vector<Fault> faults = checks::paintedContrasts(&window.widget);
    EXPECT_TRUE(faults.empty()) << listed(faults);
    // Takes the mark off the very pill that was just left alone. Amber on white is about 2 to 1,
    // so it is reported as soon as the property is false, which proves that the mark, and not the
    // colours, kept it out of the empty result above.
    brand->setProperty("selvyFixedColours", false);
    EXPECT_TRUE(has(checks::paintedContrasts(&window.widget), "contrast", "brandPill")) << "the same pill unmarked is found";
}

TEST(ViewChecksPainted, TextUnderAVeilAndMarksOfAnUnmarkedWidgetAreLeftAlone)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* pill = new Pill(Qt::white, QColor(200, 200, 200));
    pill->setObjectName("veiledPill");
    // The same colours as the first row of the mark table further down, which is a fault there.
    // Here checks::markMarks was not called on the lane, so its shapes count as decoration and
    // nothing is expected.
    auto* lane = new TickLane(QColor(244, 244, 246), Qt::white);
    lane->setObjectName("swatches");
    column->addWidget(pill);
    column->addWidget(lane);
    window.show(QSize(240, 120));
    EXPECT_TRUE(has(checks::paintedContrasts(&window.widget), "contrast", "veiledPill"));
    EXPECT_TRUE(checks::paintedMarks(&window.widget).empty()) << "the lane does not say its shapes carry meaning";
    // A veil over the whole window while it works: what lies under it is not read.
    auto* veil = new QWidget(&window.widget);
    veil->setObjectName("veil");
    veil->setAutoFillBackground(true);
    QPalette dim = veil->palette();
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 90));
    veil->setPalette(dim);
    veil->setGeometry(window.widget.rect());
    veil->show();
    QApplication::processEvents();
    EXPECT_FALSE(has(checks::paintedContrasts(&window.widget), "contrast", "veiledPill")) << listed(checks::paintedContrasts(&window.widget));
}

// The ground here is the window's own colour, so the palette alone is enough to find the fault.
// The pixel check must then stay silent about the same label, or one faint text would be listed
// twice. A label whose palette misleads is the other case, tested with the painted card below.
TEST(ViewChecksPainted, ALabelsTextIsLeftToThePaletteCheckSoItIsNotReportedTwice)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* label = new QLabel("faint words");
    label->setObjectName("faint");
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(200, 200, 200));
    label->setPalette(palette);
    column->addWidget(label);
    window.show();
    EXPECT_TRUE(has(checks::contrasts(&window.widget), "contrast", "faint"));
    EXPECT_FALSE(has(checks::paintedContrasts(&window.widget), "contrast", "faint"));
}

TEST(ViewChecksContrast, AnEmptyFieldsPlaceholderIsHeldToTheFieldAsTypedTextIs)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    // Builds one field per case, with its own placeholder colour and the given text. The two empty
    // ones show their placeholder, one faint and one readable. The third has the same faint colour
    // but holds text, so its placeholder isn't on screen and must not be reported.
    const auto field = [&](const char* name, const QString& text, const QColor& placeholder) {
        auto* made = new QLineEdit(text);
        made->setObjectName(name);
        made->setPlaceholderText("note");
        QPalette palette = made->palette();
        palette.setColor(QPalette::PlaceholderText, placeholder);
        made->setPalette(palette);
        column->addWidget(made);
    };
    field("faintPlaceholder", "", QColor(170, 170, 170));
    field("readablePlaceholder", "", Theme::secondary(Theme::palette(false)));
    field("typedOverAFaintPlaceholder", "soft, keys only", QColor(170, 170, 170));
    window.show();
    const std::vector<Fault> faults = checks::contrasts(&window.widget);
    EXPECT_TRUE(has(faults, "contrast", "faintPlaceholder")) << listed(faults);
    EXPECT_FALSE(has(faults, "contrast", "readablePlaceholder")) << listed(faults);
    EXPECT_FALSE(has(faults, "contrast", "typedOverAFaintPlaceholder")) << "a placeholder not shown is not read" << listed(faults);
}

TEST(ViewChecksPainted, TextOnAButtonsGradientFaceIsReadOnEveryShadeItCrosses)
{
    // The style draws a framed button's face as a gradient, paler than the palette's one
    // colour: a grey just readable on that colour is not on the face as drawn.
    Window window(true);
    // Theme::readable lifts the grey as far as the palette's button colour needs, so the palette
    // check must pass it and anything paler on the drawn face pushes it below the limit. The test
    // asserts both results, which separates the two checks from each other.
    const QColor justReadable = Theme::readable(QColor(128, 128, 128), Theme::palette(true).color(QPalette::Button));
    auto* column = new QVBoxLayout(&window.widget);
    const auto picker = [&](const char* name, const QColor& ink) {
        auto* made = new QToolButton;
        made->setObjectName(name);
        made->setText("Classic");
        QPalette palette = made->palette();
        palette.setColor(QPalette::ButtonText, ink);
        made->setPalette(palette);
        column->addWidget(made);
    };
    picker("greyOnTheFace", justReadable);
    picker("primaryOnTheFace", Theme::primary(Theme::palette(true)));
    column->addStretch(1);
    window.show(QSize(200, 120));
    EXPECT_FALSE(has(checks::contrasts(&window.widget), "contrast", "greyOnTheFace")) << "it reads on the palette's colour";
    const std::vector<Fault> faults = checks::paintedContrasts(&window.widget);
    EXPECT_TRUE(has(faults, "contrast", "greyOnTheFace")) << listed(faults);
    EXPECT_FALSE(has(faults, "contrast", "primaryOnTheFace")) << listed(faults);
}

namespace {

/// A card painted in its own paint event, without filling its background through Qt: the
/// labels on it see only the window's colour in their palettes.
class PaintedCard : public QWidget {
public:
    explicit PaintedCard(QColor fill) : m_fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    QColor m_fill;
};

}  // namespace

TEST(ViewChecksPainted, ALabelOnACardItsParentPaintsIsReadOnTheCard)
{
    // Green made readable on the light window, on a darker green card under it.
    const QColor window = Theme::palette(false).color(QPalette::Window);
    const QColor ink = Theme::readable(Theme::green(), window);
    // The second round paints the card in the window's own colour. It has the same painting parent
    // and the same ink but must not be reported, so the fault in the first round comes from the
    // darker green and not from the mere presence of a painted card.
    for (const bool onCard : {true, false}) {
        Window checked;
        auto* column = new QVBoxLayout(&checked.widget);
        auto* card = new PaintedCard(onCard ? QColor(170, 205, 170) : window);
        auto* inside = new QVBoxLayout(card);
        auto* label = new QLabel("all 4 covered");
        label->setObjectName("counter");
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ink);
        label->setPalette(palette);
        inside->addWidget(label);
        column->addWidget(card);
        checked.show(QSize(240, 100));
        // Asserted in both rounds: going by palettes, the label lies on the window, where its ink
        // was made to read. The fault can be seen only in the pixels, and this is the case in
        // which the pixel check does report a label.
        EXPECT_FALSE(has(checks::contrasts(&checked.widget), "contrast", "counter")) << "its palette reads on the window";
        const std::vector<Fault> faults = checks::paintedContrasts(&checked.widget);
        EXPECT_EQ(has(faults, "contrast", "counter"), onCard) << listed(faults);
    }
}

namespace {

/// A widget laid over others that paints one thing.
class Overlay : public QWidget {
public:
    // The drawing is passed in as a function, so one widget class serves the whole table and each
    // row brings just its own strokes. Mouse events go through to what lies beneath, as they
    // should for a layer that only decorates.
    Overlay(QWidget* parent, std::function<void(QPainter&, const QRect&)> draw) : QWidget(parent), m_draw(std::move(draw))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_draw(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_draw;
};

}  // namespace

/// From the card's left edge over the title's first letters ("BR" of "BRIDGE"), however wide
/// the font sets them.
double startOfTitle(const QPainter& p) { return 9 + 0.3 * p.fontMetrics().horizontalAdvance("BRIDGE SECTION"); }

struct OverlapCase {
    std::string label;
    bool under;  ///< the overlay is made first, so it paints before the text
    std::function<void(QPainter&, const QRect&)> draw;  ///< over a 240x60 card whose title sits at 9,7 and is about 16 px high
    bool fault;
};
void PrintTo(const OverlapCase& value, std::ostream* out) { *out << value.label; }

class ViewChecksOverlapCases : public ::testing::TestWithParam<OverlapCase> {};

// The label and the overlay are siblings on one card, and a sibling made later is painted on top.
// When the row says `under`, the overlay is made before the title, otherwise after it. That order
// of creation is all that tells the two apart, so the lines must not be rearranged.
TEST_P(ViewChecksOverlapCases, PaintedTextIsKeptClearOfWhatOtherWidgetsPaint)
{
    const OverlapCase& input = GetParam();
    Window window;
    auto* card = new QWidget(&window.widget);
    card->setObjectName("card");
    card->setGeometry(0, 0, 240, 60);
    Overlay* overlay = input.under ? new Overlay(card, input.draw) : nullptr;
    auto* title = new QLabel("BRIDGE SECTION", card);
    title->setObjectName("cardTitle");
    title->setGeometry(9, 7, 200, 16);
    if (!overlay) overlay = new Overlay(card, input.draw);
    overlay->setObjectName("overlay");
    overlay->setGeometry(card->rect());
    window.show(QSize(240, 60));
    const std::vector<Fault> faults = checks::paintedOverlaps(&window.widget);
    EXPECT_EQ(has(faults, "overlap", "cardTitle"), input.fault) << listed(faults);
}

// What decides is whether the text is touched in part. A block across the first letters is a fault
// above or below them, as it splits the word between two grounds. A veil or background that takes
// in the whole text changes it evenly and passes, and so does anything that stays off it.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewChecksOverlapCases,
    ::testing::Values(
        OverlapCase{"a dark block over the start of the text", false,
                    [](QPainter& p, const QRect& r) { p.fillRect(QRectF(0, 0, startOfTitle(p), r.height()), QColor(0, 0, 0, 140)); }, true},
        OverlapCase{"a dark block under the start of the text", true,
                    [](QPainter& p, const QRect& r) { p.fillRect(QRectF(0, 0, startOfTitle(p), r.height()), QColor(0, 0, 0, 140)); }, true},
        OverlapCase{"a hatch line across the text", false,
                    [](QPainter& p, const QRect& r) {
                        // On the card of height 60 the line runs from (10, 60) to (70, 0). At the
                        // title's rows, 23 up to 7, it passes x 47 to 63, which lies inside the
                        // title that starts at x 9.
                        p.setPen(QPen(QColor(255, 149, 0), 1));
                        p.drawLine(QPointF(10, r.height()), QPointF(10 + r.height(), 0));
                    },
                    true},
        OverlapCase{"other text over the text", false,
                    [](QPainter& p, const QRect&) {
                        p.setPen(Qt::black);
                        // The baseline at y 20 and the start at x 14 put these characters inside
                        // the title's box, which spans y 7 to 23 from x 9.
                        p.drawText(QPointF(14, 20), "-6");
                    },
                    true},
        OverlapCase{"a veil over the whole window", false, [](QPainter& p, const QRect& r) { p.fillRect(r, QColor(0, 0, 0, 90)); }, false},
        OverlapCase{"a background under all of the text", true, [](QPainter& p, const QRect& r) { p.fillRect(r, QColor(230, 240, 255)); }, false},
        OverlapCase{"a block beside the text", false,
                    [](QPainter& p, const QRect& r) { p.fillRect(QRectF(0, 30, r.width(), 30), QColor(0, 0, 0, 140)); }, false},
        OverlapCase{"an outline around the whole card", false,
                    [](QPainter& p, const QRect& r) {
                        p.setPen(QPen(Qt::red, 1));
                        // Drawn 1 pixel inside the card, at y 1 and 59 and x 1 and 239. The title
                        // starts at x 9 and y 7, so the outline goes around it without touching,
                        // though its bounding box takes in the whole title.
                        p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
                    },
                    false}),
    selvy::test::LabelName{});

struct ScrollCase {
    std::string label;
    Qt::ScrollBarPolicy policy;
    int contentWidth;  ///< in a 200 px wide area
    bool fault;
};
void PrintTo(const ScrollCase& value, std::ostream* out) { *out << value.label; }

class ViewChecksScrollCases : public ::testing::TestWithParam<ScrollCase> {};

// Separates a bar that is shown from a bar that has work to do. The vertical bar is switched off
// and the content is just 40 high, so the horizontal one is the only bar in question. The second
// assertion runs the combined check as well, so this one can't be dropped from it unnoticed.
TEST_P(ViewChecksScrollCases, AScrollBarShowsOnlyWithSomethingToScroll)
{
    const ScrollCase& input = GetParam();
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* area = new QScrollArea;
    area->setObjectName("strip");
    area->setFixedSize(200, 80);
    area->setHorizontalScrollBarPolicy(input.policy);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    // The content keeps this fixed size, as a scroll area doesn't resize its widget unless told
    // to. Against the 200 pixel area, 120 leaves nothing to scroll and 600 overflows.
    content->setFixedSize(input.contentWidth, 40);
    area->setWidget(content);
    column->addWidget(area);
    window.show(QSize(240, 120));
    const std::vector<Fault> faults = checks::idleScrollBars(&window.widget);
    EXPECT_EQ(has(faults, "scroll", "strip"), input.fault) << listed(faults);
    EXPECT_EQ(has(checks::all(&window.widget), "scroll", "strip"), input.fault) << "every window's checks include it";
}

INSTANTIATE_TEST_SUITE_P(Table, ViewChecksScrollCases,
                         ::testing::Values(ScrollCase{"always on over content that fits", Qt::ScrollBarAlwaysOn, 120, true},
                                           ScrollCase{"always on over content that overflows", Qt::ScrollBarAlwaysOn, 600, false},
                                           ScrollCase{"as needed over content that fits", Qt::ScrollBarAsNeeded, 120, false},
                                           ScrollCase{"as needed over content that overflows", Qt::ScrollBarAsNeeded, 600, false}),
                         selvy::test::LabelName{});

TEST(AppStyleScrollBar, TheThumbStandsOutOfItsGrooveInBothAppearances)
{
    for (const bool dark : {false, true}) {
        QScrollBar bar(Qt::Horizontal);
        bar.setPalette(Theme::palette(dark));
        bar.setRange(0, 100);
        // With a range of 100 and a page of 25 the thumb is about 25 / (100 + 25), a fifth of the
        // groove. The value stays at 0, so the thumb sits at the left and leaves a long stretch of
        // groove to take a sample from.
        bar.setPageStep(25);
        bar.resize(240, bar.sizeHint().height());
        bar.show();
        QApplication::processEvents();
        const QImage picture = bar.grab().toImage();
        QStyleOptionSlider option;
        // Filled in by hand because QScrollBar's own initStyleOption is protected. The range, page
        // and position have to match the bar, or the style would work out rectangles that differ
        // from what it drew and the samples would be taken in the wrong place.
        option.initFrom(&bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.upsideDown = false;
        const QRect slider = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        const QRect groove = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
        ASSERT_FALSE(slider.isEmpty());
        ASSERT_GT(groove.right(), slider.right() + 8) << "the thumb leaves groove to its right";
        // The grabbed picture is in device pixels and the style's rectangles are not. On a display
        // with a ratio of 2, a point at x 20 is read at x 40, so samples land on the same spot of
        // the drawing at either scale.
        const double scale = picture.width() / static_cast<double>(bar.width());
        const auto at = [&](QPoint point) { return picture.pixelColor(QPointF(point.x() * scale, point.y() * scale).toPoint()); };
        const QColor thumb = at(slider.center());
        // Halfway between the thumb's right end and the groove's, on the groove's middle line. The
        // assertion above guarantees more than 8 pixels there, so the sample can't fall on the
        // thumb.
        const QColor track = at(QPoint((slider.right() + groove.right()) / 2, groove.center().y()));
        EXPECT_GE(checks::contrast(thumb, track), 3.0) << (dark ? "dark " : "light ") << thumb.name().toStdString() << " on "
                                                      << track.name().toStdString();
        // Checks the colours themselves next to the pixels: the sample shows that the drawing
        // stands out, and this shows that the two functions it can draw on give a pair with 3 to
        // 1. If just the first fails, look at the painting and not at the palette.
        EXPECT_GE(checks::contrast(selvy::ui::AppStyle::scrollThumb(Theme::palette(dark), false), selvy::ui::AppStyle::scrollGroove(Theme::palette(dark))), 3.0);
    }
}

TEST(ViewChecksEdge, AWindowOverAnotherOfItsColourNeedsAnEdgeOfItsOwn)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Window under(dark);
        under.show(QSize(400, 300));
        // Declared after the window it has as parent, so it is destroyed first and takes itself
        // off the parent's list of children. The other way round the parent would try to delete an
        // object that lives on the stack.
        QDialog front(&under.widget);
        front.setObjectName("confirm");
        front.setPalette(Theme::palette(dark));
        auto* column = new QVBoxLayout(&front);
        column->addWidget(new QLabel("Move this song to the Trash?"));
        front.resize(260, 120);
        front.show();
        QApplication::processEvents();
        // The same dialog is checked before and after WindowEdge::add. It has the colour of the
        // window under it, so without an edge the two run into each other. The repaint in between
        // is needed because the check looks at the dialog as drawn.
        EXPECT_TRUE(has(checks::edges(&front, &under.widget), "edge", "confirm")) << listed(checks::edges(&front, &under.widget));
        selvy::ui::WindowEdge::add(&front);
        front.repaint();
        QApplication::processEvents();
        EXPECT_TRUE(checks::edges(&front, &under.widget).empty()) << listed(checks::edges(&front, &under.widget));
    }
}

struct MarkCase {
    std::string label;
    QColor lane;
    QColor fill;
    std::optional<QColor> outline;
    bool fault;
};
void PrintTo(const MarkCase& value, std::ostream* out) { *out << value.label; }

class ViewChecksMarkCases : public ::testing::TestWithParam<MarkCase> {};

// checks::markMarks is what opts the lane in: it says that the shapes painted there carry meaning.
// Without that call the check would pass over the tick whatever its colours.
TEST_P(ViewChecksMarkCases, HoldsASmallPaintedMarkToWhatLiesAroundIt)
{
    const MarkCase& input = GetParam();
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* lane = new TickLane(input.lane, input.fill, input.outline);
    lane->setObjectName("lane");
    checks::markMarks(lane);
    column->addWidget(lane);
    window.show(QSize(240, 80));
    const std::vector<Fault> faults = checks::paintedMarks(&window.widget);
    EXPECT_EQ(has(faults, "contrast", "painted mark"), input.fault) << listed(faults);
}

// White on the pale lane has about 1.1 to 1. The grey outline brings about 4.6 and rescues the
// same tick, while the faint one gives about 1.2 and doesn't. Green reaches about 3.9 and passes,
// though small text at that ratio would not: a mark is held to the lower limit for shapes.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewChecksMarkCases,
    ::testing::Values(MarkCase{"white tick on a pale lane", QColor(244, 244, 246), Qt::white, std::nullopt, true},
                      MarkCase{"white tick outlined in grey", QColor(244, 244, 246), Qt::white, QColor(110, 110, 115), false},
                      MarkCase{"white tick with a faint outline", QColor(244, 244, 246), Qt::white, QColor(220, 220, 220), true},
                      MarkCase{"green tick on a pale lane", QColor(244, 244, 246), QColor(30, 140, 60), std::nullopt, false},
                      MarkCase{"black arrow on a dark panel", QColor(51, 51, 51), Qt::black, std::nullopt, true},
                      MarkCase{"yellow handle on a dark panel", QColor(51, 51, 51), QColor(255, 204, 0), std::nullopt, false}),
    selvy::test::LabelName{});

namespace {

/// A radio button or check box in a window of either appearance, drawn by Fusion alone or by
/// the app's style over it.
struct IndicatorCase {
    std::string label;
    bool dark;
    bool radio;
    bool chosen;
    bool enabled;
    bool appStyle;
    bool fault;
};
void PrintTo(const IndicatorCase& value, std::ostream* out) { *out << value.label; }

}  // namespace

class ViewChecksIndicatorCases : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(ViewChecksIndicatorCases, HoldsTheRingOfAChoiceToWhatLiesAroundIt)
{
    const IndicatorCase& input = GetParam();
    // The styles outlive the window that paints with them.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    selvy::ui::IndicatorStyle app(QStyleFactory::create("Fusion"));
    Window window(input.dark);
    auto* column = new QVBoxLayout(&window.widget);
    // The cast gives both branches of the choice one type, since a radio button and a check box
    // have no pointer conversion between them.
    QAbstractButton* button = input.radio ? static_cast<QAbstractButton*>(new QRadioButton("1/4 notes")) : new QCheckBox("Keep the click stem");
    button->setObjectName("choice");
    // Set on the button alone, so the rest of the window and the other tests keep the
    // application's style. setStyle doesn't take ownership, which is why the two styles are locals
    // declared ahead of the window.
    button->setStyle(input.appStyle ? static_cast<QStyle*>(&app) : fusion.get());
    button->setChecked(input.chosen);
    button->setEnabled(input.enabled);
    column->addWidget(button);
    window.show(QSize(220, 60));
    const std::vector<Fault> faults = checks::paintedMarks(&window.widget);
    EXPECT_EQ(has(faults, "contrast", "indicator's ring"), input.fault) << listed(faults);
    // A chosen mark reads against the face it sits in.
    EXPECT_FALSE(input.appStyle && has(faults, "contrast", "painted mark")) << listed(faults);
}

// Fusion's rows and the app's rows repeat the same choices, so the pairs show the fault and its
// mend side by side. The switched-off radio has the colours of a disabled control and is expected
// to be left alone, as disabled text is.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewChecksIndicatorCases,
    ::testing::Values(IndicatorCase{"Fusion's chosen radio on the dark window", true, true, true, true, false, true},
                      IndicatorCase{"Fusion's other radio on the dark window", true, true, false, true, false, true},
                      IndicatorCase{"Fusion's ticked check box on the dark window", true, false, true, true, false, true},
                      IndicatorCase{"Fusion's chosen radio on the light window", false, true, true, true, false, true},
                      IndicatorCase{"Fusion's switched-off radio is left alone", true, true, true, false, false, false},
                      IndicatorCase{"the app's chosen radio on the dark window", true, true, true, true, true, false},
                      IndicatorCase{"the app's other radio on the dark window", true, true, false, true, true, false},
                      IndicatorCase{"the app's ticked check box on the dark window", true, false, true, true, true, false},
                      IndicatorCase{"the app's empty check box on the light window", false, false, false, true, true, false},
                      IndicatorCase{"the app's chosen radio on the light window", false, true, true, true, true, false}),
    selvy::test::LabelName{});

// --- The Return key ----------------------------------------------------------------------------

namespace {

/// A sheet as sheets are built: a switch at the top, "Cancel" and a second button before its
/// default, and a field. Each button is made before it has a parent and added where the layout
/// wants it, the default named by setDefault before the button is in the dialog: the dialog
/// then knows no default of its own and makes its first automatic default button the default.
struct Sheet {
    Sheet()
    {
        dialog.setPalette(Theme::palette(false));
        auto* column = new QVBoxLayout(&dialog);
        column->addWidget(new QCheckBox("Show the original"));
        auto* row = new QHBoxLayout;
        cancel = new QPushButton("Cancel");
        choose = new QPushButton("Choose\u2026");
        field = new QLineEdit("Morning Light");
        confirm = new QPushButton("&Import");
        // The order here is part of the set-up. Made before it has a dialog above it, the button
        // just keeps the flag, and no dialog learns of it. Creating the button with the dialog as
        // parent, or calling this after the layout took it, would remove the very situation the
        // tests need.
        confirm->setDefault(true);
        row->addWidget(cancel);
        row->addWidget(choose);
        column->addLayout(row);
        column->addWidget(field);
        column->addWidget(confirm);
    }
    // Tests may change the buttons or ask for the focus between making the sheet and opening it.
    // The window is activated as well, since the focus goes to a widget only in an active window,
    // and which button Return presses depends on the focus.
    void open()
    {
        dialog.show();
        dialog.activateWindow();
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    }
    QDialog dialog;
    // These point to children that the dialog owns through its layout and are valid as long as the
    // sheet is.
    QPushButton* cancel = nullptr;
    QPushButton* choose = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* confirm = nullptr;
};

}  // namespace

TEST(ViewChecksReturnKey, AFocusedAutomaticDefaultTakesReturnFromTheDefaultAndIsFound)
{
    // The focus on Cancel, as a sheet opens when Cancel comes first in its chain.
    Sheet sheet;
    sheet.open();
    sheet.cancel->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(checks::returnButton(&sheet.dialog), sheet.cancel) << "a focused automatic default takes Return";
    EXPECT_TRUE(has(checks::returnKey(&sheet.dialog, "Import"), "default", "not the default \"Import\""));
    // The same sheet with its other buttons kept off Return.
    Sheet mended;
    // Buttons in a dialog are automatic defaults unless told otherwise, and one of those takes
    // Return while it has the focus. With this off, Cancel can hold the focus and Return still
    // goes to Import.
    mended.cancel->setAutoDefault(false);
    mended.choose->setAutoDefault(false);
    mended.open();
    mended.cancel->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(checks::returnButton(&mended.dialog), mended.confirm);
    EXPECT_TRUE(checks::returnKey(&mended.dialog, "Import").empty()) << listed(checks::returnKey(&mended.dialog, "Import"));
    // Asks the mended sheet for the wrong button on purpose. The message has to name both the
    // button Return really presses and the one that was expected. Import was made as "&Import", so
    // the names are compared and shown without the mnemonic sign.
    EXPECT_TRUE(has(checks::returnKey(&mended.dialog, "Choose\u2026"), "default", "Return presses \"Import\", not the default \"Choose"));
}

TEST(ViewChecksReturnKey, AFocusedFieldPassesReturnToTheDefaultAndAnEditorKeepsIt)
{
    Sheet sheet;
    sheet.field->setFocus();
    sheet.open();
    // Asked for again after opening, because showing a dialog can settle the focus on another
    // widget and the answer depends on who has it.
    sheet.field->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(checks::returnButton(&sheet.dialog), sheet.confirm);
    auto* notes = new QPlainTextEdit;
    sheet.dialog.layout()->addWidget(notes);
    // Added to a dialog that is already open, the editor has to be shown before it can take the
    // focus. A multi-line editor uses Return for a new line, so returnButton answers with a null
    // pointer, and returnKey reports that as no button being pressed.
    notes->show();
    notes->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(checks::returnButton(&sheet.dialog), nullptr) << "Return breaks a line in the notes";
    EXPECT_TRUE(has(checks::returnKey(&sheet.dialog, "Import"), "default", "Return presses no button"));
}

// --- Menus and names ---------------------------------------------------------------------------

TEST(ViewChecksMenus, AQtOpenOnClickButtonCannotBeOpenedByAScreenReaderAndTheMenuButtonCan)
{
    Window window;
    auto* row = new QHBoxLayout(&window.widget);
    auto* plain = new QToolButton;
    plain->setObjectName("plainImport");
    plain->setText("Import");
    plain->setPopupMode(QToolButton::InstantPopup);
    // The button is made the menu's parent because setMenu doesn't take ownership. The menu then
    // goes when the button does.
    plain->setMenu(new QMenu(plain));
    plain->menu()->addAction("From PDF or text file…");
    auto* reachable = new selvy::ui::MenuButton;
    reachable->setObjectName("menuButtonImport");
    reachable->setText("Import too");
    reachable->setMenu(new QMenu(reachable));
    reachable->menu()->addAction("Paste chart text");
    row->addWidget(plain);
    row->addWidget(reachable);
    window.show();
    const std::vector<Fault> faults = checks::menus(&window.widget);
    EXPECT_TRUE(has(faults, "menu", "plainImport")) << listed(faults);
    EXPECT_FALSE(has(faults, "menu", "menuButtonImport")) << listed(faults);

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(reachable);
    // Asserted and not merely expected, since the lines below call through both pointers. They pin
    // down what a screen reader is told: the role of a button with a menu, the visible words as
    // its name, and a press action to open it with.
    ASSERT_TRUE(node && node->actionInterface());
    EXPECT_EQ(node->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(node->text(QAccessible::Name), "Import too");
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST(MenuButton, MadeWiderThanItsWordsItKeepsItsArrowAtItsEdgeAsADropDownDoes)
{
    // Pickers set in one column are made one width: the short one's arrow stays at the edge.
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    auto* picker = new selvy::ui::MenuButton;
    picker->setText("KEYS");
    picker->setMenu(new QMenu(picker));
    picker->setFixedWidth(150);
    column->addWidget(picker);
    column->addStretch(1);
    window.show(QSize(200, 80));
    // Converted so that each pixel can be read as a plain colour value whatever format the grab
    // came in.
    const QImage image = picker->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The rightmost pixel off the face in the button's middle rows, frame left aside.
    int rightmost = -1;
    for (int y = image.height() / 2 - 2; y <= image.height() / 2 + 2; ++y) {
        const QRgb face = image.pixel(image.width() - 4, y);
        for (int x = image.width() - 4; x > rightmost; --x) {
            // Each of the five middle rows is read from right to left, starting 4 pixels in so
            // that the frame isn't taken for the arrow. The first pixel more than 60 grey levels
            // from the face is the arrow's edge. The scan stops at the best x found so far, so
            // later rows can only move the result to the right.
            const QRgb at = image.pixel(x, y);
            if (std::abs(qGray(at) - qGray(face)) > 60) {
                rightmost = x;
                break;
            }
        }
    }
    // In a picture 150 wide the arrow must reach x 130 or beyond. If nothing darker or lighter
    // than the face was found, `rightmost` is still -1 and the test fails here too.
    EXPECT_GE(rightmost, image.width() - 20) << "the arrow was drawn at x " << rightmost << " of " << image.width();
}

TEST(ViewChecksMenus, AMenuNoControlOpensAndAMenuItemWithoutANameAreFaults)
{
    Window window;
    auto* row = new QHBoxLayout(&window.widget);
    auto* button = new selvy::ui::MenuButton;
    button->setText("Options");
    button->setMenu(new QMenu(button));
    // An action with an empty text gives a menu item that has nothing to be read out. The second
    // menu below hangs on the window with no button holding it, so the window has one fault of
    // each kind.
    button->menu()->addAction(QString());
    row->addWidget(button);
    auto* orphan = new QMenu(&window.widget);
    orphan->setObjectName("sectionNameMenu");
    window.show();
    const std::vector<Fault> faults = checks::menus(&window.widget);
    EXPECT_TRUE(has(faults, "menu", "sectionNameMenu")) << listed(faults);
    EXPECT_TRUE(has(faults, "menu", "no accessible name")) << listed(faults);
}

TEST(ViewChecksMenus, ButtonsRepeatedPerSongMustCarryTheSongInTheirNames)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    for (const char* song : {"Morning Light", "Daybreak"}) {
        auto* convert = new QPushButton("Convert");
        // The object names differ per song while the visible word is the same. They are used below
        // as accessible names, which makes "convert Morning Light" and "convert Daybreak" distinct
        // to a screen reader without a change to what is seen.
        convert->setObjectName(QString("convert ") + song);
        column->addWidget(convert);
    }
    window.show();
    EXPECT_TRUE(has(checks::menus(&window.widget), "name", "2 controls are all named \"Convert\""));
    for (QPushButton* button : window.widget.findChildren<QPushButton*>()) button->setAccessibleName(button->objectName());
    // Left without a text to look for, so no naming fault of whatever kind may remain in the
    // window.
    EXPECT_FALSE(has(checks::menus(&window.widget), "name"));
}

// --- Symbols -----------------------------------------------------------------------------------

TEST(ViewChecksSymbols, ANameWithoutADrawingIsNotedWhenAskedFor)
{
    EXPECT_FALSE(selvy::ui::Symbols::drawn("no.such.mark.at.all"));
    // Asked for its side effect: a name without a drawing is put on the list that undrawnAsked
    // returns. The list belongs to Symbols and not to this test, so the name is searched for in it
    // rather than the list compared as a whole.
    selvy::ui::Symbols::pixmap("no.such.mark.at.all", Qt::gray, 12);
    const std::vector<std::string> undrawn = selvy::ui::Symbols::undrawnAsked();
    EXPECT_NE(std::find(undrawn.begin(), undrawn.end(), "no.such.mark.at.all"), undrawn.end());
}

TEST(ViewChecksSymbols, EveryNameTheSourcesAskForHasADrawing)
{
    // Every string in the app and the widget library written like a symbol name (lower-case
    // words joined by dots: "ellipsis.circle.fill"), whichever helper hands it on to Symbols.
    static const QRegularExpression literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re");
    // Strings of that shape that are not symbols: file names and settings keys.
    static const QRegularExpression notSymbol(R"(\.(wav|json|als|bak|pdf|css|js|zip|cfg|txt|svg|png|adg|xml|mp3|m4a|aif|aiff|flac|ogg|qml)$|^ks12\.|^qt\.)");
    // A set, so a symbol that many views use is tested once and the names come out in a fixed
    // order.
    std::set<std::string> names;
    // The app's feature folders are walked into: their views name symbols too.
    for (const char* folder : {"Kestrova", "SelvyUI"}) {
        // Walks the .cpp files of both folders and those below them. A symbol named just in a
        // header isn't picked up by this loop.
        QDirIterator files(QString(KESTROVA_SOURCE_DIR) + "/" + folder, {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QString text = QTextStream(&file).readAll();
            for (auto it = literal.globalMatch(text); it.hasNext();) {
                // The capture leaves the quotes out. A string such as "guide.wav" has the shape of
                // a symbol name and is dropped by its ending, so a new file type or settings
                // prefix used in the sources has to be added to that pattern, or this test will
                // ask for a drawing of it.
                const QString name = it.next().captured(1);
                if (!notSymbol.match(name).hasMatch()) names.insert(name.toStdString());
            }
        }
    }
    // A folder that doesn't exist yields no files and no error, and the loop below would then pass
    // with nothing to test. The lower bound makes a wrong path fail here. Names of one word such
    // as "bolt" have no dot and escape the scan, so they are among those listed by hand at the
    // end.
    ASSERT_GT(names.size(), 40u) << "the sources were not found under " << KESTROVA_SOURCE_DIR;
    for (const std::string& name : names) EXPECT_TRUE(selvy::ui::Symbols::drawn(name)) << name;
    // The names the pictures showed as dots: the library's options, "Ableton", "Make
    // consistent", the pad map's handles, Settings' remove and "Render all now", and the rest.
    for (const char* asked : {"ellipsis.circle.fill", "arrow.up.forward.app", "wand.and.stars", "line.3.horizontal", "minus.circle", "bolt",
                              "pianokeys", "clock.arrow.2.circlepath", "exclamationmark.circle.fill", "backward.end.circle",
                              // A guide-lane cue's status, and the Sections tab's play button.
                              "hand.point.up.left.fill", "questionmark.circle.fill", "bolt.fill", "hourglass", "play.circle.fill",
                              "pause.circle.fill"})
        EXPECT_TRUE(selvy::ui::Symbols::drawn(asked)) << asked;
}

TEST(ViewChecksSymbols, AFilledMarkOnAPaleDiscIsDrawnDarkSoItShows)
{
    // Both discs are drawn at 40 so that one sample point serves the two pictures. The disc takes
    // the colour asked for, and the check on it has to turn dark or white to stand out from that.
    const QImage pale = selvy::ui::Symbols::pixmap("checkmark.circle.fill", QColor(236, 236, 236), 40).toImage();
    const QImage dark = selvy::ui::Symbols::pixmap("checkmark.circle.fill", QColor(40, 40, 40), 40).toImage();
    // A point on the check's stroke.
    const QPoint onCheck(static_cast<int>(40 * 0.44 * pale.devicePixelRatio()), static_cast<int>(40 * 0.68 * pale.devicePixelRatio()));
    // The point is 0.44 across and 0.68 down, cut to whole pixels: (17, 27) at a device pixel
    // ratio of 1 and (35, 54) at 2. Lightness runs from 0 to 255, so below 100 and above 200 leave
    // a wide gap in which a mid grey check would fail both.
    EXPECT_LT(QColor(pale.pixel(onCheck)).lightness(), 100) << "a dark check on the pale disc";
    EXPECT_GT(QColor(dark.pixel(onCheck)).lightness(), 200) << "a white check on the dark disc";
}

// --- The pieces that mend the faults ----------------------------------------------------------

TEST(TitleRow, TitleAndButtonsShareARowWhileBothFitAndStackRatherThanCut)
{
    Window window;
    auto* column = new QVBoxLayout(&window.widget);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel("Time Lyrics — Numbers +LYRICS [top+1] [tiny]");
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    for (const char* text : {"Clear all", "Copy timing from", "Done"}) row->addWidget(new QPushButton(text));
    auto* header = new selvy::ui::TitleRow(title, buttons);
    column->addWidget(header);
    column->addStretch(1);
    window.show(QSize(1000, 200));
    EXPECT_FALSE(header->stacked());
    // The middles may differ by up to 2 pixels, since a label and a row of buttons have different
    // heights and centring them rounds.
    EXPECT_LE(std::abs(title->geometry().center().y() - buttons->geometry().center().y()), 2) << "on one row";
    window.widget.resize(380, 200);
    // The resize changes the layout only once its events are handled, and stacking changes the
    // heights, which calls for another pass. The last assertion then shows that at 380 pixels
    // neither the title nor a button was squeezed to get there.
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    EXPECT_TRUE(header->stacked());
    EXPECT_GE(buttons->geometry().top(), title->geometry().bottom());
    EXPECT_TRUE(checks::cutTexts(&window.widget).empty()) << listed(checks::cutTexts(&window.widget));
}

// The vectors run in step, one entry per clip: where it starts, whether it has a label, how wide
// that label would like to be, and the width it should be given. A room of 0 means the label is
// left out.
struct LabelRoomCase {
    std::string label;
    std::vector<double> startXs;
    std::vector<bool> labelled;
    std::vector<double> widths;
    std::vector<double> room;
};
void PrintTo(const LabelRoomCase& value, std::ostream* out) { *out << value.label; }

class CueLabelRoom : public ::testing::TestWithParam<LabelRoomCase> {};

TEST_P(CueLabelRoom, LabelsNeverRunTogether)
{
    const LabelRoomCase& input = GetParam();
    // The row is 320 wide in each case. The results are compared exactly, which works because
    // positions, widths and gaps in the table are whole numbers.
    EXPECT_EQ(selvy::ui::LibraryRules::cueLabelRoom(input.startXs, input.labelled, input.widths, 320), input.room);
}

// The expected values keep 6 between a label and the next one: starts of 150 and 194 leave 44 - 6
// = 38. With 16 between them just 10 would remain, and the first is dropped for it. A clip without
// a label sets no bound, so the one before it keeps its 30 though the next starts at 20. At 300,
// the end of the row leaves 20 - 2 = 18.
INSTANTIATE_TEST_SUITE_P(Table, CueLabelRoom,
                         ::testing::Values(LabelRoomCase{"far apart keep their widths", {0, 100}, {true, true}, {40, 40}, {40, 40}},
                                           LabelRoomCase{"close ones shorten the first", {150, 194}, {true, true}, {41, 40}, {38, 40}},
                                           LabelRoomCase{"too close leaves the first out", {150, 166}, {true, true}, {41, 40}, {0, 40}},
                                           LabelRoomCase{"an unlabelled clip gets none", {0, 20}, {true, false}, {30, 30}, {30, 0}},
                                           LabelRoomCase{"the last stops at the row's end", {300}, {true}, {40}, {18}}),
                         selvy::test::LabelName{});

TEST(ElidedLabel, AFailedSongsReasonStaysWholeAndItsPathGivesWay)
{
    const QFontMetrics metrics(QApplication::font());
    const QString reason = "The stem \"Click.wav\" in \"/work/build/screenshot-sample/downloads/Broken Reel - Harbor Choir - D - 110 BPM/MultiTracks\" "
                           "is not audio that can be played (or is damaged). Replace it with the audio file or remove it, then build again.";
    // Measured from the text itself, so the line is 120 pixels short in whatever font the machine
    // has. That can be gained from the upper folders of the path alone, so the start of the
    // message, the song's folder and the advice at the end must survive.
    const int width = metrics.horizontalAdvance(reason) - 120;
    const QString shown = ViewParts::ElidedLabel::fitted(reason, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    EXPECT_TRUE(shown.startsWith("The stem \"Click.wav\" in \"/work")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("is not audio that can be played (or is damaged). Replace it with the audio file or remove it, then build again."))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.contains("/Broken Reel - Harbor Choir - D - 110 BPM/MultiTracks\" is not audio"))
        << "the song's folder stays whole; the folders above it give way: " << shown.toStdString();
    EXPECT_EQ(ViewParts::ElidedLabel::fitted(reason, metrics, metrics.horizontalAdvance(reason)), reason) << "a line that fits is left as it is";
    // Narrower than the song's folder and the message: the path's middle goes after all, and
    // then the end of the line.
    const int narrow = metrics.horizontalAdvance("The stem \"Click.wav\" in \"/work/\u2026/MultiTracks\" is not audio");
    // Only the width is asserted here. Which characters are left at this size is not fixed by the
    // test, but the result must not run past the room it was given.
    EXPECT_LE(metrics.horizontalAdvance(ViewParts::ElidedLabel::fitted(reason, metrics, narrow)), narrow);

    ViewParts::ElidedLabel label;
    // The label keeps the whole line apart from what it paints, so the accessible name and the
    // tooltip carry the full reason at a width where the text on screen is shortened.
    label.setFullText(reason);
    label.resize(width, 20);
    label.show();
    QApplication::processEvents();
    EXPECT_EQ(label.accessibleName(), reason);
    EXPECT_EQ(label.toolTip(), reason) << "shortened, its whole text is under the pointer";
}

TEST(ElidedLabel, AFailedSongsPathWrapsAtItsSlashesSoEveryFolderStaysWhole)
{
    const QString reason = "The stem \"Click.wav\" in \"/tmp/f/downloads/Broken Reel - Harbor Choir - D - 110 BPM/MultiTracks\" "
                           "is not audio that can be played (or is damaged). Replace it with the audio file or remove it, then build again.";
    QWidget window;
    window.setObjectName("card");
    auto* column = new QVBoxLayout(&window);
    auto* label = new ViewParts::ElidedLabel;
    label->setObjectName("statusLine");
    label->setWrapsPaths(true);
    label->setFullText(reason);
    column->addWidget(label);
    column->addStretch(1);
    // Half the width of the line, less the layout's margins, leaves the label under half of what
    // the text needs. It must therefore run to at least three lines, which the height check below
    // relies on.
    window.resize(QFontMetrics(label->font()).horizontalAdvance(reason) / 2, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(label->wordWrap());
    // The wrapped text holds added characters that steer where it breaks. Taking out the
    // zero-width spaces and word joiners and turning no-break spaces back into plain ones has to
    // give the original line, so nothing was shortened.
    EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)).remove(QChar(0x2060)).replace(QChar(0x00A0), ' '), reason) << "nothing of the line is left out";
    EXPECT_GT(label->height(), QFontMetrics(label->font()).lineSpacing() * 2) << "it takes the lines it needs";
    EXPECT_EQ(label->accessibleName(), reason);
    EXPECT_EQ(label->toolTip(), reason);
    const std::vector<Fault> faults = checks::cutTexts(&window);
    EXPECT_FALSE(has(faults, "cut", "statusLine")) << listed(faults);
    // A line without a path is still shortened to one.
    label->setFullText("Needs a title: its folder and session are named from it, and a very long line goes on and on and on and on and on.");
    QApplication::processEvents();
    // setWrapsPaths is still on, so the choice is made anew for each text: one with a path wraps,
    // one without goes back to a single shortened line on the same label.
    EXPECT_FALSE(label->wordWrap());
}

}  // namespace kestrova
