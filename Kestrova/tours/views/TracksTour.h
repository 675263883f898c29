#pragma once

#include "tours/views/ScreenshotSteps.h"

namespace kestrova {

class AppShell;

/// The Tracks tab, the places sheet and the section notes over the built sample song: two
/// places with rules, the song's stems joined to two returns. Leaves the Song Editor closed.
void addTracksTour(AppShell& shell, const ScreenshotSteps& tour);

}  // namespace kestrova
