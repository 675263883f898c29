#pragma once
// Click sounds of the user's own for the window tests that listen to a click.
#include "cuelibrary/ClickSoundsService.h"
#include "fixtures/AudioFixtures.h"
#include "packs/OwnRecordings.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrova::testing {

/// Gives every click pad a short burst of the user's own, each with a peak of its own on its
/// first frame (the accent the loudest, 0.8), and chooses them in Settings.
inline void useClickBursts(ClickSoundsService& sounds, const std::filesystem::path& userLibrary)
{
    const std::filesystem::path clicks = selvy::GuidePack::myClicksFolderURL(userLibrary);
    std::filesystem::create_directories(clicks);
    std::map<std::string, std::string> families;
    for (const auto& [pad, peak] : std::map<std::string, float>{{"ACCENT", 0.8f}, {"QUARTER", 0.4f}, {"EIGHTH", 0.3f}, {"SIXTEENTH", 0.2f}}) {
        selvy::fixtures::Signal burst{44100, 1, std::vector<float>(200, 0.0f)};
        for (std::size_t i = 0; i < 100; ++i) burst.samples[i] = peak * static_cast<float>(1.0 - static_cast<double>(i) / 100);
        selvy::fixtures::writeAudio(clicks / (pad + ".wav"), burst);
        families[pad] = "my:" + pad;
    }
    sounds.setClickPadFamilies(families);
}

}  // namespace kestrova::testing
