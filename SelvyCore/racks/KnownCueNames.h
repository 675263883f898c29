#pragma once

#include <set>
#include <string>

namespace selvy::TemplateSongBuilder {

/// The 82 upper-case spoken cue names the guide racks and the cue matcher know. Built once,
/// on first use, safely from any thread; never changes. Membership is exact and
/// case-sensitive; iterating gives byte order, which callers must not rely on for meaning.
const std::set<std::string>& knownCueNames();

}  // namespace selvy::TemplateSongBuilder
