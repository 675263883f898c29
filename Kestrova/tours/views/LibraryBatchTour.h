#pragma once

#include "tours/views/ScreenshotSteps.h"

namespace kestrova {

class AppShell;

/// The Song Library's batch pictures over a small library made from the tour's first built
/// song: the questions of each batch (Cues, Make all consistent, reset, card check, Trash,
/// learning), the progress over the library, the results of a run and the alert of a song a
/// conversion to AbleSet Cues could not convert.
void addLibraryBatchTour(AppShell& shell, const ScreenshotSteps& steps);

}  // namespace kestrova
