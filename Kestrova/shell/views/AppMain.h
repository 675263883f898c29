#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
class ThreadExecutor;
class UserDefaults;
}

namespace kestrova {

class ConverterModel;
class QueuedDefaults;
struct ConverterServices;

/// What `kestrova12` was asked on its command line.
struct AppArguments {
    std::optional<bool> dark;                        ///< --appearance light|dark; absent: the system's
    std::vector<std::filesystem::path> sources;     ///< --source FOLDER (scanned at start)
    std::optional<std::filesystem::path> library;   ///< --library FOLDER (the output folder)
    std::optional<std::filesystem::path> userLibrary;  ///< --user-library FOLDER
    std::optional<std::filesystem::path> screenshots;  ///< --screenshots FOLDER: save each window and quit
    bool reduceMotion = false;                       ///< --reduce-motion: views change state without moving
    bool checkViews = false;                         ///< --check-views: the screenshot tour checks each window it saves
};

/// Parses the arguments; absent (and a usage line on stderr) for anything it does not know.
std::optional<AppArguments> parseAppArguments(const std::vector<std::string>& args);

/// Has the model ask the musician for folders (the song library folder when Convert or BUILD
/// finds none set, "Output…", the source, stems and AbleSet folders) through the app's own folder
/// panel, over the active window.
void useAppFolderPanel(ConverterServices& services);

/// Starts the once-per-launch preview cache tidy-up on `pool` (the app's background pool, joined
/// as it quits); its lines go to standard output.
void startPreviewCacheMaintenance(const selvy::UserDefaults& defaults, const std::filesystem::path& supportRoot, QThreadPool& pool);

/// Has SIGTERM and SIGINT (a session ending, Ctrl-C in a terminal) quit the app as its Quit
/// does, through the event loop and `finishQuit`, instead of ending the process in the middle
/// of a song's build; a second such signal ends it at once. Call once, after the application
/// object exists.
void quitOnTerminationSignals();

/// What quitting does once the event loop has ended, before the model and the caches go: the
/// model's Convert run stops inside the song in hand (left built or as it was) and its scans
/// where they check, and its workers and the windows' background pool (preloads, renders,
/// reads) are joined; then the core's `executor` ends, and the settings still queued are
/// written. No thread of the app's is left running afterwards.
void finishQuit(ConverterModel& model, const selvy::ThreadExecutor& executor, QueuedDefaults& defaults);

}  // namespace kestrova
