#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace selvy::test {

/// One drum pad of a test rack preset: a "DrumBranchPreset" with a Simpler whose first
/// "MultiSamplePart" plays `path`; `nested` pads sit in a rack inside this pad's chain.
struct Branch {
    std::string name{};
    std::string path{};
    std::string relative{};
    std::string start = "0";
    std::string end = "0";
    bool samplePart = true;
    std::string secondPath{};  // a second sample part, which readers must pass over
    std::vector<Branch> nested{};
};

/// Writes a gzipped Drum Rack preset holding the pads, in order.
void writeRack(const std::filesystem::path& preset, const std::vector<Branch>& branches);

}  // namespace selvy::test
