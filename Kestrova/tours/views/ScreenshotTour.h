#pragma once

#include <filesystem>
#include <vector>

namespace kestrova {

class AppShell;

/// Opens every window and sheet in turn over the shell's model, saves each as a PNG into
/// `folder` (suffix "-light" or "-dark") and quits; `sources` are scanned after the empty window
/// is saved. Runs from the event loop.
void runScreenshotTour(AppShell& shell, const std::filesystem::path& folder, bool dark,
                       std::vector<std::filesystem::path> sources);

}  // namespace kestrova
