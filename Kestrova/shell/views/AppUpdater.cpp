#include "shell/views/AppUpdater.h"

#include <QMessageBox>

namespace kestrova {

AppUpdater::AppUpdater(QObject* parent) : QObject(parent) {}

QString AppUpdater::noUpdateMessage()
{
    return QStringLiteral("You're up to date. Kestrova 12 %1 is the newest version available.").arg(KESTROVA_VERSION);
}

void AppUpdater::checkForUpdates(QWidget* parent)
{
    // Without a feed there is nothing to find: say so rather than guess.
    didNotFindUpdate();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), noUpdateMessage(),
                                QMessageBox::Ok, parent);
    box->setObjectName("updateCheckResult");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void AppUpdater::checkForUpdatesInBackground() { didNotFindUpdate(); }

void AppUpdater::didFindValidUpdate() { setUpdateAvailable(true); }

void AppUpdater::didNotFindUpdate() { setUpdateAvailable(false); }

void AppUpdater::setUpdateAvailable(bool available)
{
    if (m_updateAvailable == available) return;
    m_updateAvailable = available;
    emit updateAvailableChanged(available);
}

}  // namespace kestrova
