/*
 * Shows an item in the file manager over D-Bus and opens a folder instead when that call fails.
 * Both ways of asking the desktop are replaceable functions, tried in that order, and an unset one
 * is skipped.
 */
#include "shell/views/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>

namespace kestrova::FileManagerReveal {

namespace fs = std::filesystem;

Desktop Desktop::system()
{
    Desktop desktop;
    desktop.showItems = [](const QUrl& item) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return false;
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{item.toString()} << QString();
        // A short wait: without a file manager on the bus the folder opens instead.
        const QDBusMessage answer = bus.call(call, QDBus::Block, 3000);
        // An error or a timeout comes back as another message type, so it counts as no answer.
        return answer.type() == QDBusMessage::ReplyMessage;
    };
    desktop.openFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    return desktop;
}

void reveal(const fs::path& item, const Desktop& desktop)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(item.string()));
    if (desktop.showItems && desktop.showItems(url)) return;
    std::error_code error;
    // The error-code overload doesn't throw: a missing /songs/A.als is simply no directory, and
    // /songs opens.
    const fs::path folder = fs::is_directory(item, error) ? item : item.parent_path();
    if (desktop.openFolder) desktop.openFolder(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

}  // namespace kestrova::FileManagerReveal
