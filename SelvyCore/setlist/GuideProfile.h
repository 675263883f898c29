#pragma once

#include "settools/GuideConflicts.h"

#include <filesystem>

namespace selvy {
struct Environment;
}

namespace selvy::setlist {

/// A song's guide profile, its card first: the card answers when it names a guide kind or
/// lists guide lanes, and every such lane records whether it hosts a rack; otherwise the set
/// is read (`SongGuideProfile::inspect`). The empty profile when neither can be read. Never throws.
SongGuideProfile loadGuideProfile(const std::filesystem::path& setFile, const Environment& environment);

}  // namespace selvy::setlist
