#pragma once

#include <string>

namespace selvy {

/// One spoken cue found in a guide recording.
struct GuideCueDetection {
    std::string name;
    double seconds = 0;    ///< start in the recording
    float score = 0;       ///< match strength
    double duration = 0;   ///< seconds
    bool operator==(const GuideCueDetection&) const = default;
};

}  // namespace selvy
