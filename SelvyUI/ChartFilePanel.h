#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

class QWidget;

/// The open panel every chart review starts from: one file, a chart PDF or a text chart.
/// Main thread only.
namespace selvy::ui::ChartFilePanel {

/// The object name of the panel while it shows.
inline constexpr const char* objectName = "chartPanel";
/// What the panel asks.
inline constexpr const char* message = "Choose a chart PDF (SongSelect / MultiTracks Chart Pro) or a text chart.";

/// The kinds of file offered, in this order: PDF and text together, then PDF, plain text and
/// text on their own. Matched without regard to letter case.
QStringList nameFilters();

/// Shows the panel modally over `over` (the active window when null): files only, one file, of
/// the kinds `nameFilters` names. The chosen file; none when the musician cancels.
std::optional<std::filesystem::path> pickFile(QWidget* over);

}  // namespace selvy::ui::ChartFilePanel
