#pragma once

#include <string>
#include <vector>

/// The song-section names the Sections timeline editor offers, in title case, and the label of
/// the count-in. Built once on first use; safe to read from any thread.
namespace selvy::GuideSectionNames {

/// The 16 section names in their fixed order: "Intro", "Verse", "Pre-Chorus", … "Ending".
const std::vector<std::string>& all();

/// The count-in's label, "Count-In".
const std::string& countIn();

}  // namespace selvy::GuideSectionNames
