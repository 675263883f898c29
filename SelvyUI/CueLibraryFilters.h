#pragma once

#include "packs/CueLibraryLoader.h"

#include <string>
#include <vector>

namespace selvy::ui {

/// What the Cue Library's list shows of a loaded family: the search, "Only missing", and
/// whether the compare tab's "Matched on their own" rows are disclosed. Held by the view; the
/// library's files and loads never depend on it. Plain value.
struct CueLibraryFilters {
    std::string search;
    bool onlyMissing = false;
    bool showMatched = false;

    /// The rows that pass the search (cue or playing recording, case-insensitive, blanks around
    /// it ignored) and "Only missing"; all of them without either.
    std::vector<CueLibrarySheet::MatchRow> rows(const std::vector<CueLibrarySheet::MatchRow>& rows) const;
    /// The other recordings whose name holds the search; none while "Only missing" is on.
    std::vector<CueLibrarySheet::Recording> otherRecordings(const std::vector<CueLibrarySheet::Recording>& recordings) const;

    bool operator==(const CueLibraryFilters&) const = default;
};

}  // namespace selvy::ui
