#pragma once

#include <string>
#include <string_view>

namespace selvy {
class GuidePackIndex;
}

namespace selvy::GuidePack {

/// The family's own spelling of a cue: the cue name under which the family lists the
/// recording that plays it (found through the family's aliases and language); the cue
/// unchanged when the family has no recording of it. Never fails.
std::string canonicalName(const GuidePackIndex& pack, std::string_view cue, std::string_view family);

}  // namespace selvy::GuidePack
