#pragma once

#include <string>

namespace selvy::liveset {

/// A named point in arrangement time: a clip's start or a locator's time, in beats.
struct TimedName {
    double beat = 0;
    std::string name;
    bool operator==(const TimedName&) const = default;
};

}  // namespace selvy::liveset
