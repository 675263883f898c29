#pragma once

#include <filesystem>
#include <functional>
#include <string>

class QObject;
class QWidget;

namespace kestrova {

class AppShell;

/// The screenshot tour as the windows' own blocks of it see it: `then` adds a step that runs
/// once `ready` holds (absent: at once), `save` writes a widget's picture under a name (and
/// checks its window), `check` checks a window a composed picture shows, `keep`
/// holds an object under a name for a later step and `kept` gives it back (null when gone).
struct ScreenshotSteps {
    std::function<void(std::function<void()> step, std::function<bool()> ready)> then;
    std::function<void(QWidget* widget, const std::string& name)> save;
    /// Checks the window of a shown widget as part of the picture `name`: a picture put
    /// together from several windows (a sheet drawn over its window) saves a holder of its own,
    /// so each window it shows is checked through this.
    std::function<void(QWidget* widget, const std::string& name)> check;
    /// Checks, as part of the picture `name`, that the window `front` drawn over `under` shows
    /// where it ends.
    std::function<void(QWidget* front, QWidget* under, const std::string& name)> checkOver;
    std::function<void(const std::string& name, QObject* object)> keep;
    std::function<QObject*(const std::string& name)> kept;
    /// The folder the screenshot script prepared its samples in (the parent of the downloads).
    std::filesystem::path samples;
};

/// The guide library's views: the Cue Library on both tabs, the rack import over the sample
/// rack, the cue name prompt, and the family controls and click pad rows in a holder window.
void addGuideLibraryScreenshots(const ScreenshotSteps& steps, AppShell& shell);

}  // namespace kestrova
