#pragma once

#include <set>
#include <string>
#include <vector>

/// The cues a guide family is expected to have recordings for, in three ordered lists that
/// the Cue Library lines a family's recordings up against. Derived from `knownCueNames`; each
/// list is built once on first use and is safe to read from any thread.
namespace selvy::GuideCueVocabulary {

/// The known cue names without the misspelling "EXHORTAION" and the count-ins "COUNTIN 4/4"
/// and "COUNTIN 6/8": 79 names.
const std::set<std::string, std::less<>>& known();

/// The section cues: each section name upper-cased, then its numbered forms 1 to 8 that are
/// known, in the section order; "BIG ENDING" last. 44 names.
const std::vector<std::string>& sections();

/// The count cues "ONE" … "SEVEN" that are known, in counting order. 7 names.
const std::vector<std::string>& counts();

/// Every other known name, in code point order ("DRUM SOLO" before "DRUMS"). 28 names.
const std::vector<std::string>& performance();

}  // namespace selvy::GuideCueVocabulary
