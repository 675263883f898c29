#pragma once

// What the sound library reads from folders, as plain functions of paths: safe on any thread,
// no Qt, so the workers, the Convert run and the tests call them directly.
#include "packs/ClickLibrary.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

/// What a worker needs to find the User Library itself: the look-up asks the file system, so
/// the scans, the convert run and the sound library's own reads make it off the main thread.
struct LibraryLookup {
    const selvy::UserDefaults* defaults = nullptr;
    const selvy::UserDefaults* companion = nullptr;
    /// The app's override, else the companion's, else the library Live's preferences name; any
    /// thread.
    std::filesystem::path find() const;
};

/// The guide families offered (installed, else the pack's) and the click families.
struct FamiliesRead {
    bool hasPack = false;
    std::string defaultFamily{};
    std::vector<std::string> voices{};
    std::vector<std::string> clickFamilies{};
    selvy::GuidePack::ClickNode clickTree{};
};

/// Reads the families of `userLibrary` and of the guide pack; without a pack, `hasPack` is
/// false and the rest is still read.
FamiliesRead readFamilies(const std::filesystem::path& userLibrary, const std::optional<std::filesystem::path>& guidePack);

/// Voice → upper-cased cue name → recording, filled once per voice during a run.
using GuideSampleMaps = std::map<std::string, std::map<std::string, std::filesystem::path>>;

/// The cue recordings of a voice, keyed by the upper-cased cue name: the pack's family,
/// overlaid with the user's own recordings in `userLibrary`.
std::map<std::string, std::filesystem::path> guideSamples(const std::string& voice, const std::optional<std::filesystem::path>& guidePack,
                                                          const std::filesystem::path& userLibrary);

/// The click and guide sample files worth decoding ahead for the preview: for each of
/// `clickPads` the file of the family chosen for it ("my:" names the user's own clicks), then
/// the voice's cues in the pack and the user's recordings of them.
std::vector<std::filesystem::path> previewSampleFiles(const std::filesystem::path& userLibrary, const std::vector<std::string>& clickPads,
                                                      const std::map<std::string, std::string>& padFamilies,
                                                      const std::optional<std::filesystem::path>& guidePack, const std::string& voice);

}  // namespace kestrova
