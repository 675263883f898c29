#pragma once

#include "merger/ALSMergerPipeline.h"

#include <filesystem>

/// The set-wide steps a merge of built songs asks of the song-building side: the SECTIONS lane
/// and the locators named after it, the tempo lanes' sample, and the target version's form.
namespace selvy::library {

/// The standard steps; the tempo sample comes from `userLibrary`.
ALSMerger::MergeHooks mergeHooks(const std::filesystem::path& userLibrary);

}  // namespace selvy::library
