#pragma once

#include <filesystem>
#include <string>

namespace selvy::GuidePack {

/// A sound file with the name it is listed under (a cue name, a recording's or a click
/// sound's base name).
struct NamedFile {
    std::string name;
    std::filesystem::path url;

    bool operator==(const NamedFile&) const = default;
};

}  // namespace selvy::GuidePack
