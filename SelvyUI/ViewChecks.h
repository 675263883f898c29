#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <vector>

class QPushButton;
class QWidget;

/// Checks a finished window as a user would look at it: no text cut off, no two controls on top
/// of each other and buttons apart, text readable against what it is painted on, and every menu
/// reachable through the accessibility tree. They read the widgets' own geometry, fonts and
/// palettes, so they run on the offscreen platform and give the same answer on every run. Main
/// thread only.
namespace selvy::ui::ViewChecks {

/// One thing a check found wrong in a window.
struct Fault {
    std::string check;   ///< "cut", "overlap", "spacing", "contrast", "edge", "menu", "name", "scroll" or "default"
    std::string where;   ///< the widget: its class, object name, text and nearest named ancestor
    std::string detail;  ///< what is wrong, with the numbers
    bool operator==(const Fault&) const = default;
};

/// Marks a widget that paints its whole rectangle in its palette's background-role colour
/// without filling its background through Qt (a card drawn in its paint event): the contrast
/// check takes that colour as the background of the text on it.
void markSurface(QWidget* widget);

/// Marks text that wears colours the design fixes (the brand name's logotype, a song title with
/// its AbleSet colour dot and tag colour): the contrast check leaves it alone.
void markFixedColours(QWidget* widget);

/// Marks a widget whose small painted shapes carry meaning (cue ticks, handles): the mark check
/// holds each to 3:1 against what lies around it.
void markMarks(QWidget* widget);

/// Marks a widget that shows `whole` shortened on purpose (elided to its width): the cut check
/// leaves its text alone and asks instead that its accessible name and tooltip carry `whole`.
void markElided(QWidget* widget, const QString& whole);

/// WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b);
/// `top` painted over the opaque `bottom` at its alpha.
QColor over(const QColor& top, const QColor& bottom);

/// Visible text (labels, buttons, check boxes, tabs, drop-downs, menu bar titles, list rows)
/// wider or taller than the room it is shown in, or reaching outside its parent.
std::vector<Fault> cutTexts(QWidget* root);
/// Visible sibling controls laid out on top of each other, and framed buttons side by side
/// closer than the style's layout spacing (the segments of one control, `Theme::makeSegments`,
/// touch on purpose).
std::vector<Fault> overlaps(QWidget* root);
/// Enabled visible text under 4.5:1 against its background (3:1 when large), and a chosen
/// segment (`Theme::makeSegments`) under 3:1 against its row.
std::vector<Fault> contrasts(QWidget* root);
/// Text a widget paints itself (rows a delegate draws, tag pills, cards, timelines, tab bars,
/// headers) under 4.5:1 (3:1 when large) against the pixels it is painted on: the window is
/// rendered, and each text is measured in the colour its strokes show (small text, softened at
/// every edge, may never show its pen's colour whole) against each colour that a quarter or
/// more of the pixels under it show (text that runs from a panel onto a fill drawn
/// under part of it is read on both), the faintest reading counting. Text the style draws on a
/// control's own face (framed buttons, drop-downs, framed fields), which `contrasts` holds to
/// the face's palette colour, is left alone; so is a label's, a flat button's, a check box's
/// or a group title's that `contrasts` already finds faint, while one it passes is read here
/// too, on the card or pill a parent paints under it. Text of disabled widgets, of widgets
/// marked with fixed colours, and text another widget fills over afterwards is left alone; a
/// symbol drawn as text (no letter or digit) is held to 3:1. Each fault once per widget and
/// pair of colours.
std::vector<Fault> paintedContrasts(QWidget* root);
/// Small filled shapes (a side of at most 24 px: ticks, handles, dots) that a widget marked with
/// `markMarks` paints, or the style paints inside a chosen radio button's or check box's
/// indicator, under 3:1 against the pixels around them, unless an outline or fill drawn on the
/// same place reaches it. (Colour swatches and decorations are not held to it.) The ring or box
/// of every radio button and check box, chosen or not, is held to 3:1 against what lies around
/// it too. Widgets marked with fixed colours and disabled widgets are left alone.
std::vector<Fault> paintedMarks(QWidget* root);
/// Painted text that another widget's painting runs into: a shape or line drawn over part of
/// it, a background that ends inside it, or text from another widget on top of it. A shape
/// painted afterwards over all of the text and of the widget that drew it (a veil over a window
/// at work) is left alone, and so is what a widget paints over its own text.
std::vector<Fault> paintedOverlaps(QWidget* root);
/// `paintedContrasts`, `paintedMarks` and `paintedOverlaps` over one recording and one picture
/// of the window, their faults in that order.
std::vector<Fault> painted(QWidget* root);
/// A window shown over `under` (a confirmation over the song list) whose border does not stand
/// out of what lies under it: the colour most of its outermost pixels show against the colour
/// most of `under`'s pixels show, under 1.5:1. Nothing else tells where such a window ends once
/// both share a background.
std::vector<Fault> edges(QWidget* front, QWidget* under);
/// The push button the Return key presses in `window` as it stands: the focused button when it
/// takes the key itself, else the dialog's default button. Null when Return presses no button
/// (a text editor keeps the key, or nothing is the default). A window without focus yet is
/// taken with the focus it gets when it becomes active.
const QPushButton* returnButton(QWidget* window);
/// A fault ("default") when the button Return presses is not the one whose shown text (without
/// mnemonics) is `expected`.
std::vector<Fault> returnKey(QWidget* window, const QString& expected);
/// Buttons with a menu whose accessibility press action does not open it, menus and menu items
/// without a name, menus no control opens, and buttons sharing one accessible name (a button
/// repeated per song or row carries its song or row in its name). Opens each menu once (and
/// closes it).
std::vector<Fault> menus(QWidget* root);
/// Scroll bars shown with nothing to scroll: a bar whose thumb fills its whole track only takes
/// room and says there is more where there is none.
std::vector<Fault> idleScrollBars(QWidget* root);
/// Every check over `root` but the Return key's, which needs the window's default.
std::vector<Fault> all(QWidget* root);

/// "QLabel#title 'Morning Light' in JobCard#card": enough to find the widget.
std::string describe(const QWidget* widget);

}  // namespace selvy::ui::ViewChecks
