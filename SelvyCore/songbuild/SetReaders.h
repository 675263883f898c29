#pragma once

#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"

#include <filesystem>
#include <pugixml.hpp>
#include <vector>

/// Read entries that let the views read a built set without opening it for editing. Each
/// opens the file read-only and gives the empty answer for a file it cannot read.
namespace selvy::TemplateSongBuilder {

/// The set file's locators (`locatorList`).
std::vector<TimedName> readLocators(const std::filesystem::path& setFile);

/// (start, name) of every arrangement clip on the first "SECTIONS +CC…" track, by start.
std::vector<TimedName> readSectionsClips(const std::filesystem::path& setFile);

/// The set file's meter changes as "n/d" labels.
std::vector<TimeSignatureLabel> readTimeSignatureLabels(const std::filesystem::path& setFile);

/// The meter changes of an open set as "n/d" labels.
std::vector<TimeSignatureLabel> timeSignatureLabelsOf(pugi::xml_node root);

}  // namespace selvy::TemplateSongBuilder
