#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QObject>

#include <functional>

namespace selvy::ui {

/// Calls `chosen` each time the user picks the value a checkable button stands for (a segment,
/// a tab, one of a row of choices), however the pick arrives: a click, the keyboard, or a screen
/// reader's Press or Toggle action. Toggle reaches the button as `toggle()`, which flips its
/// checked state and sends no click, so a choice that listened for clicks showed the button
/// checked and stored nothing. A button outside a `QButtonGroup` that is picked while checked
/// stays checked and tells again, as a click on the chosen one does; in a group the group
/// unchecks the button picked before, and a pick of the checked one changes nothing. The view
/// sets the checked state under a `QSignalBlocker` when it shows its model. Runs in `context`'s
/// thread and ends with it.
QMetaObject::Connection onChosen(QAbstractButton* button, const QObject* context, std::function<void()> chosen);

/// `onChosen` for each button the group holds now, telling the picked button's id.
void onGroupChosen(QButtonGroup* group, const QObject* context, std::function<void(int id)> chosen);

/// Checks the group's button of that id as the view shows its model, telling no pick; nothing
/// for an id the group does not hold.
void showChosen(QButtonGroup* group, int id);

}  // namespace selvy::ui
