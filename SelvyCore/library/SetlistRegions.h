#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

/// The songs of a built set read back from its locators: title locators open songs, "SONG
/// END" locators close them, section locators lie between. Reads only; holds no state.
namespace selvy::SetlistRegions {

/// One song of a set.
struct Region {
    /// A section locator inside the song.
    struct Section {
        double beat = 0;  // locator and meter times as the set stores them: the sections lane and the mirror write them back
        std::string name;  ///< leading ">" run removed, trimmed of spaces and tabs
        bool operator==(const Section&) const = default;
    };
    /// A meter in force from `beat` on, in Live's code ((n - 1) + 99 * log2 d; 4/4 is 201).
    struct MeterPoint {
        double beat = 0;  // locator and meter times as the set stores them: the sections lane and the mirror write them back
        int64_t encoded = 201;
        bool operator==(const MeterPoint&) const = default;
    };

    std::string title;               ///< title of the title locator, or its whole name
    double startBeat = 0;  // locator and meter times as the set stores them: the sections lane and the mirror write them back
    double endBeat = 0;              ///< always greater than `startBeat`; locator and meter times as the set stores them: the sections lane and the mirror write them back
    std::vector<Section> sections;   ///< strictly inside the span, in beat order
    std::vector<MeterPoint> meter;   ///< never empty; the first point lies at `startBeat`

    bool operator==(const Region&) const = default;
};

/// The song regions of a set in time order; `root` is the element whose child is `LiveSet`.
/// Empty when the set has no `LiveSet`, no readable locators or no closed song. A song needs
/// a "SONG END" after its title locator unless another title follows. Never throws.
std::vector<Region> regions(pugi::xml_node root);

}  // namespace selvy::SetlistRegions
