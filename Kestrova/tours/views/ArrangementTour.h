#pragma once

#include "tours/views/ScreenshotSteps.h"

namespace kestrova {

class AppShell;

/// The arrangement sheet's pictures over the first converted song of the tour, with a saved
/// arrangement that drops a section, repeats one, holds a two-bar click loop and has a trim
/// being edited: the sheet, and its add-section, click-loop, seam, loop-count and trim views.
void addArrangementTour(AppShell& shell, const ScreenshotSteps& steps);

}  // namespace kestrova
