#pragma once

#include "model/ModelTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kestrova::testing {

/// Runs one of the control's accessible actions as a screen reader does (AT-SPI "Press",
/// "Toggle"), and lets a button's animated press finish.
inline void doAccessibleAction(QObject* control, const QString& action)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    ASSERT_TRUE(node && node->isValid() && node->actionInterface()) << "no accessible actions";
    ASSERT_TRUE(node->actionInterface()->actionNames().contains(action)) << action.toStdString() << " is not offered";
    node->actionInterface()->doAction(action);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        EXPECT_TRUE(waitUntil([button] { return !button->isDown(); }));
    }
    QCoreApplication::processEvents();
}

inline void pressAccessibly(QObject* control) { doAccessibleAction(control, QAccessibleActionInterface::pressAction()); }
inline void toggleAccessibly(QObject* control) { doAccessibleAction(control, QAccessibleActionInterface::toggleAction()); }

}  // namespace kestrova::testing
