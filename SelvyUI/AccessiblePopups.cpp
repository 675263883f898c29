#include "SelvyUI/AccessiblePopups.h"

#include <QAccessible>
#include <QAccessibleApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

namespace selvy::ui {

namespace {

/// The application as Qt describes it, with the open popups among its windows.
class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override { return static_cast<int>(windows().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QObjectList shown = windows();
        if (index < 0 || index >= shown.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) return -1;
        return static_cast<int>(windows().indexOf(child->object()));
    }

private:
    /// The roots of the top-level windows, in the application's order; a popup only while it
    /// is open.
    static QObjectList windows()
    {
        QObjectList roots;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop) continue;
            if (window->type() == Qt::Popup && !window->isVisible()) continue;
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object()) roots.append(root->object());
        }
        return roots;
    }
};

QAccessibleInterface* applicationInterface(const QString&, QObject* object)
{
    if (object && object == QCoreApplication::instance()) return new ApplicationWithPopups;
    return nullptr;
}

}  // namespace

void exposeOpenPopups()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QAccessible::installFactory(applicationInterface);
    // An interface Qt made for the application before the factory was installed stays in its
    // cache until it is removed; the next query makes ours.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    if (existing && !dynamic_cast<ApplicationWithPopups*>(existing)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

}  // namespace selvy::ui
