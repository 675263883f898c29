/*
 * Shows the add-ons in the settings: a working switch for AbleSet and a locked row for Ableton
 * Extensions. The switch's state lives in the user defaults, not in a member here. A toggle writes
 * it there at once, and the value is read again whenever the widget is shown, so a change made
 * elsewhere appears the next time.
 */
#include "SelvyUI/AddOnsSettings.h"

#include "SelvyUI/Motion.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ToggleSwitch.h"
#include "foundation/UserDefaults.h"
#include "library/AddOns.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace selvy::ui {

namespace {

/// A filled 8-point circle.
QLabel* dot(QColor color)
{
    // 16 pixels at a ratio of 2 make 8 points, which keeps the dot sharp on dense screens. The
    // painter works in points, so the 8 by 8 ellipse below fills the whole pixmap.
    QPixmap pixmap(16, 16);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    // The painter has to let go of the pixmap before the label takes its copy.
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(8, 8);
    return label;
}

/// A dot and a name on one line, 6 points apart.
QHBoxLayout* titleLine(QColor color, QLabel* name)
{
    // The line has no parent yet; the caller must add it to another layout, which then owns it.
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(dot(color), 0, Qt::AlignVCenter);
    line->addWidget(name, 0, Qt::AlignVCenter);
    return line;
}

}  // namespace

// The defaults are kept by reference and used by the toggle handler and on each show, so they must
// outlive this widget.
AddOnsSettings::AddOnsSettings(UserDefaults& defaults, QColor accent, QWidget* parent) : QWidget(parent), m_defaults(defaults)
{
    setObjectName("addOnsSettings");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QColor secondary = Theme::secondary(palette());
    const QColor tertiary = Theme::tertiary(palette());
    column->addWidget(Theme::text("Everything in an arrangement can be really built. An add-on is a second way to carry part of it, through a "
                               "tool you already run.",
                               Theme::TextStyle::caption, secondary));

    // The AbleSet switch: its label (dot and name over the explanation) and the switch on the right.
    auto* ableSetRow = new QHBoxLayout;
    ableSetRow->setSpacing(12);
    auto* ableSetLabel = new QVBoxLayout;
    ableSetLabel->setSpacing(2);
    ableSetLabel->addLayout(titleLine(color(LiveRoute::ableSet), Theme::text("AbleSet", Theme::TextStyle::body, Theme::primary(palette()), false)));
    ableSetLabel->addWidget(Theme::text(
        "Skips and loops ride on AbleSet's flags: +SKIP keeps a dropped section in the set so you can bring it back live, +LOOP:N "
        "repeats one, and a click loop holds until you move on. They reach a set when kestrova arrange render writes the arrangement. Each "
        "arrangement has its own AbleSet switch above its timeline. Off here: no flags are written anywhere, the switch, the loop "
        "buttons and the blue markers go away, and a dropped section is really cut.",
        Theme::TextStyle::caption, secondary));
    ableSetRow->addLayout(ableSetLabel, 1);
    m_switch = new ToggleSwitch(accent);
    m_switch->setObjectName("ableSetAddOn");
    m_switch->setAccessibleName("AbleSet");
    // Set before the signal is connected, so showing the stored value does not write it back to
    // the defaults.
    m_switch->setChecked(AddOns::ableSetEnabled(m_defaults));
    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) { m_defaults.set(AddOns::ableSetKey, on); });
    ableSetRow->addWidget(m_switch, 0, Qt::AlignTop);
    column->addLayout(ableSetRow);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    // Ableton Extensions: shown, locked, no control.
    auto* extensionsRow = new QHBoxLayout;
    extensionsRow->setSpacing(12);
    auto* extensionsLabel = new QVBoxLayout;
    extensionsLabel->setSpacing(2);
    QColor faded = color(LiveRoute::extensions);
    // Half opacity is applied to a local copy, so the dot looks inactive while the route's own
    // colour stays as it is.
    faded.setAlphaF(0.5f);
    QHBoxLayout* extensionsTitle = titleLine(faded, Theme::text("Ableton Extensions", Theme::TextStyle::body, secondary, false));
    QLabel* notYet = Theme::text("not available yet", Theme::TextStyle::caption2, tertiary, false);
    notYet->setObjectName("extensionsNotYet");
    extensionsTitle->addWidget(notYet, 0, Qt::AlignVCenter);
    // Takes the spare width, so the dot, the name and the "not available yet" text stay together
    // at the left.
    extensionsTitle->addStretch(1);
    extensionsLabel->addLayout(extensionsTitle);
    extensionsLabel->addWidget(Theme::text("Would edit the open set in place. Ableton's Extensions SDK (1.0.0 beta 1) can't move time, clips or "
                                        "automation yet, so there is nothing for it to carry. It turns on here when an SDK can.",
                                        Theme::TextStyle::caption, secondary));
    extensionsRow->addLayout(extensionsLabel, 1);
    // A plain label with a picture: it explains itself in a tooltip and offers nothing to click.
    m_lock = new QLabel;
    m_lock->setObjectName("extensionsLock");
    m_lock->setPixmap(Symbols::pixmap("lock.fill", tertiary, 14));
    m_lock->setContentsMargins(0, 2, 0, 0);
    m_lock->setToolTip("Nothing to turn on until Ableton's SDK can edit time, clips or automation");
    extensionsRow->addWidget(m_lock, 0, Qt::AlignTop);
    column->addLayout(extensionsRow);
}

void AddOnsSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without the blocker a value changed elsewhere would make setChecked emit toggled, and the
    // handler would write to the defaults what was just read from them. It lasts until the end of
    // this method.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(AddOns::ableSetEnabled(m_defaults));
}

}  // namespace selvy::ui
