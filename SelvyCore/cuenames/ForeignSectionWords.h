#pragma once

#include <map>
#include <string>

/// Section words of the guide languages, for reading section names written in them.
namespace selvy::ChartParser {

/// Every translated section word of the guide languages (Spanish, French, Portuguese, in that
/// order), upper-cased with "-" as a blank and trimmed, mapped to its English section word
/// ("CORO" → "CHORUS", "PRE CORO" → "PRE-CHORUS"); words that are English section words
/// themselves are left out and the first language to use a word keeps it. Built once from
/// the guide packs' cue translations; safe to read from any thread.
const std::map<std::string, std::string, std::less<>>& foreignSectionWords();

}  // namespace selvy::ChartParser
