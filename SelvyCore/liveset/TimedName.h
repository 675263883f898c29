#pragma once

#include "music/MusicalTime.h"

#include <string>

namespace selvy::liveset {

/// A named point in arrangement time: a clip's start or a locator's time.
struct TimedName {
    music::BeatPosition beat;
    std::string name;
    bool operator==(const TimedName&) const = default;
};

}  // namespace selvy::liveset
