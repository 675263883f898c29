#pragma once

#include "liveset/LiveVersion.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

/// What a set the merger writes must keep so that Live opens it as if Live had saved it:
/// track order and groups, one send per return everywhere, unique and resolving Ids, scenes
/// and slots, linked groups and grooves, sorted clips that stay inside their audio, sorted
/// automation with one initial event, MIDI keys and clip pitch in range, and routing Live
/// knows for the set's version. Read only.
namespace selvy::ALSMerger {

struct InvariantOptions {
    /// The Live version the set is for; read from the set's header when absent.
    std::optional<LiveVersion> version = {};
    /// Whether sample files are opened: every sample's `FileRef` path must exist and warped
    /// clips must stay inside their file. Off for sets whose samples live on another machine.
    bool checkFiles = true;
};

/// Every broken invariant of the set under `root` (the document's root element), each as a
/// sentence naming the element, sorted; empty for a clean set. A root without `LiveSet` or
/// `Tracks` gives that one sentence. Each rule is one walk of the tree or of the tracks.
std::vector<std::string> setInvariantViolations(pugi::xml_node root, const InvariantOptions& options = {});

/// The same for a set file; throws what `ALSDocument::load` throws when it cannot be read.
std::vector<std::string> setInvariantViolations(const std::filesystem::path& setFile, const InvariantOptions& options = {});

}  // namespace selvy::ALSMerger
