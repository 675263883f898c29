#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class AppShell;

/// What `kestrova12` was asked on its command line.
struct AppArguments {
    std::optional<bool> dark;                        ///< --appearance light|dark; absent: the system's
    std::vector<std::filesystem::path> sources;     ///< --source FOLDER (scanned at start)
    std::optional<std::filesystem::path> library;   ///< --library FOLDER (the output folder)
    std::optional<std::filesystem::path> userLibrary;  ///< --user-library FOLDER
    std::optional<std::filesystem::path> screenshots;  ///< --screenshots FOLDER: save each window and quit
    bool reduceMotion = false;                       ///< --reduce-motion: views change state without moving
};

/// Parses the arguments; absent (and a usage line on stderr) for anything it does not know.
std::optional<AppArguments> parseAppArguments(const std::vector<std::string>& args);

/// Starts the once-per-launch preview cache tidy-up on a worker thread; its lines go to
/// standard output.
void startPreviewCacheMaintenance(const selvy::UserDefaults& defaults, const std::filesystem::path& supportRoot);

/// Opens every window and sheet in turn over the shell's model, saves each as a PNG into
/// `folder` (suffix "-light" or "-dark") and quits; `sources` are scanned after the empty window
/// is saved. Runs from the event loop.
void runScreenshotTour(AppShell& shell, const std::filesystem::path& folder, bool dark,
                       std::vector<std::filesystem::path> sources);

}  // namespace kestrova
