#pragma once

#include "tours/views/ScreenshotSteps.h"

namespace kestrova {

class AppShell;

/// The Song Library's batch pictures over a small library made from the tour's first built
/// song: the questions of each batch (Cues, Make all consistent, reset, card check, Trash,
/// learning), the progress over the library and the results of a run.
void addLibraryBatchTour(AppShell& shell, const ScreenshotSteps& steps);

}  // namespace kestrova
