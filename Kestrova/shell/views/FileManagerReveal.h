#pragma once

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace kestrova {

/// Shows files and folders in the desktop's file manager.
namespace FileManagerReveal {

/// How the desktop is asked; tests hand in their own.
struct Desktop {
    /// Asks the file manager to show the item selected in its folder (the freedesktop
    /// "org.freedesktop.FileManager1" ShowItems call); false when no file manager answers.
    std::function<bool(const QUrl& item)> showItems;
    /// Opens a folder with the desktop's handler; false when none opened it.
    std::function<bool(const QUrl& folder)> openFolder;
    /// The session bus's file manager and the desktop's URL handler.
    static Desktop system();
};

/// Shows `item` selected in the file manager; where no file manager takes the call, opens the
/// folder that holds it (the item itself when it is a folder that exists). Main thread: the
/// call waits at most a few seconds for the bus.
void reveal(const std::filesystem::path& item, const Desktop& desktop = Desktop::system());

}  // namespace FileManagerReveal

}  // namespace kestrova
