#pragma once

#include <filesystem>
#include <vector>

namespace kestrova {

class AppShell;

/// Opens every window and sheet in turn over the shell's model, saves each as a PNG into
/// `folder` (suffix "-light" or "-dark") and quits; `sources` are scanned after the empty window
/// is saved. With `checkViews`, each saved window is also checked at the size shown and at its
/// minimum size (`ViewChecks`), and every symbol asked for without a drawing is noted: the
/// faults go one a line into "view-checks-light.txt" or "view-checks-dark.txt" in `folder`,
/// left empty when there are none. Runs from the event loop.
void runScreenshotTour(AppShell& shell, const std::filesystem::path& folder, bool dark,
                       std::vector<std::filesystem::path> sources, bool checkViews = false);

}  // namespace kestrova
