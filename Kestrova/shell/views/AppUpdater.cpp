/*
 * Answers update checks without asking anyone: the user's check and the background one both record
 * that nothing was found, and the user's check also opens a message box. The two outcomes share
 * one setter, so listeners such as the header's pill hear only of real changes.
 */
#include "shell/views/AppUpdater.h"

#include <QMessageBox>

namespace kestrova {

AppUpdater::AppUpdater(QObject* parent) : QObject(parent) {}

QString AppUpdater::cannotCheckMessage()
{
    return QStringLiteral("Kestrova 12 %1 can't check for updates: this build has no update feed. "
                          "A newer version comes from wherever you got this one.")
        .arg(KESTROVA_VERSION);
}

void AppUpdater::checkForUpdates(QWidget* parent)
{
    // Without a feed there is nothing to ask: say so rather than claim the version is the newest.
    didNotFindUpdate();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), cannotCheckMessage(),
                                QMessageBox::Ok, parent);
    box->setObjectName("updateCheckResult");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    box->open();
}

void AppUpdater::checkForUpdatesInBackground() { didNotFindUpdate(); }

void AppUpdater::didFindValidUpdate() { setUpdateAvailable(true); }

void AppUpdater::didNotFindUpdate() { setUpdateAvailable(false); }

void AppUpdater::setUpdateAvailable(bool available)
{
    // The flag starts false, so a first "nothing found" emits no signal.
    if (m_updateAvailable == available) return;
    m_updateAvailable = available;
    emit updateAvailableChanged(available);
}

}  // namespace kestrova
