/*
 * Reports picks from the `toggled` signal, which clicks, keys and `toggle()` all reach, with one
 * connection per button even for a group, and lets a view check a button without causing a report.
 */
#include "SelvyUI/ChoiceButtons.h"

#include <QPointer>
#include <QSignalBlocker>

namespace selvy::ui {

QMetaObject::Connection onChosen(QAbstractButton* button, const QObject* context, std::function<void()> chosen)
{
    return QObject::connect(button, &QAbstractButton::toggled, context,
                            [button = QPointer<QAbstractButton>(button), chosen = std::move(chosen)](bool on) {
                                if (!button) return;
                                if (!on) {
                                    // In a group another button was picked; it tells.
                                    if (button->group()) return;
                                    // Picking the chosen value again keeps it: the button shows it still.
                                    const QSignalBlocker quiet(button.data());
                                    button->setChecked(true);
                                }
                                chosen();
                            });
}

void onGroupChosen(QButtonGroup* group, const QObject* context, std::function<void(int id)> chosen)
{
    for (QAbstractButton* button : group->buttons())
        onChosen(button, context, [group = QPointer<QButtonGroup>(group), button = QPointer<QAbstractButton>(button), chosen] {
            // The id is looked up at the time of the pick, and a pick after the group is gone
            // reports nothing.
            if (group && button) chosen(group->id(button));
        });
}

void showChosen(QButtonGroup* group, int id)
{
    QAbstractButton* button = group->button(id);
    if (!button) return;
    // The blocker silences only this button. In an exclusive group the button checked before still
    // sends `toggled(false)`, which `onChosen` ignores for a grouped button.
    const QSignalBlocker quiet(button);
    button->setChecked(true);
}

}  // namespace selvy::ui
