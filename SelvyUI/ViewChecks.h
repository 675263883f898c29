#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <vector>

class QWidget;

/// Checks a finished window as a user would look at it: no text cut off, no two controls on top
/// of each other and buttons apart, text readable against what it is painted on, and every menu
/// reachable through the accessibility tree. They read the widgets' own geometry, fonts and
/// palettes, so they run on the offscreen platform and give the same answer on every run. Main
/// thread only.
namespace selvy::ui::ViewChecks {

/// One thing a check found wrong in a window.
struct Fault {
    std::string check;   ///< "cut", "overlap", "spacing", "contrast", "menu" or "name"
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
/// Buttons with a menu whose accessibility press action does not open it, menus and menu items
/// without a name, menus no control opens, and buttons sharing one accessible name (a button
/// repeated per song or row carries its song or row in its name). Opens each menu once (and
/// closes it).
std::vector<Fault> menus(QWidget* root);
/// Every check over `root`.
std::vector<Fault> all(QWidget* root);

/// "QLabel#title 'Morning Light' in JobCard#card": enough to find the widget.
std::string describe(const QWidget* widget);

}  // namespace selvy::ui::ViewChecks
