#pragma once

#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

namespace kestrova::FolderPanel {

/// The object name of the panel while it shows.
inline constexpr const char* objectName = "folderPanel";

/// The app's folder chooser: the platform's open panel set to folders only, titled with
/// `message`, its confirming button `prompt`, starting in `startIn` when given. Shown modally
/// over `over`, or over the active window when that is null. None when the musician cancels or
/// the panel gives back no folder. Main thread.
std::optional<std::filesystem::path> choose(QWidget* over, const QString& message, const QString& prompt = QStringLiteral("Choose"),
                                            const std::optional<std::filesystem::path>& startIn = std::nullopt);

}  // namespace kestrova::FolderPanel
