#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Section names as charts write them ('V1', 'VERSE 1 x2', 'Coro 2', 'Pré-refrain') turned
/// into one form ('Verse 1', 'Chorus 2', 'Pre-Chorus'). Tables are built once; any thread.
namespace selvy::charts {

/// The 18 section words charts are read into, upper case.
const std::vector<std::string>& canonicalSectionNames();
/// Section words of the guide languages (upper case, "-" as a blank) to their English word.
const std::map<std::string, std::string, std::less<>>& localizedSectionNames();
/// Every section word a chart line may hold, as one alternation "(?:...)", longest first.
const std::string& sectionWordPattern();

/// 'V' with '2' gives 'Verse 2'; absent for letters that stand for no section.
std::optional<std::string> expandSectionAbbreviation(std::string_view letters, std::string_view number);
/// The canonical form of a heading; empty when nothing is left of it.
std::string canonicalSectionName(std::string_view name);
/// Words lower-cased with a capital first letter ('PRE-CHORUS' gives 'Pre-Chorus').
std::string titleCaseSectionName(std::string_view name);
/// The canonical name lower-cased without blanks: 'Pre-Chorus 2' gives 'pre-chorus2'.
std::string sectionKey(std::string_view name);

/// The n-th block of a label for the n-th call (the last block for every later one).
std::vector<std::string> nextOccurrence(const std::vector<std::vector<std::string>>& blocks, const std::string& label,
                                        std::map<std::string, size_t>& counters);
/// The body rebuilt in the order of a song's own sections, each taking the chart block of the
/// same section key; an empty list of names leaves the body as it is.
std::string alignSectionHeaders(std::string_view body, const std::vector<std::string>& sectionNames);

}  // namespace selvy::charts
