/*
 * Parsing comes first, so a failed load throws before any `OpenSet` exists.
 */
#include "liveset/OpenSet.h"

namespace selvy {

OpenSet OpenSet::open(const std::filesystem::path& file) { return OpenSet(ALSDocument::load(file), file); }

}  // namespace selvy
