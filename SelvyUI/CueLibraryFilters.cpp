/*
 * Narrows a loaded family's rows and its other recordings to what the search text and the
 * missing-only switch let through, returning copies in their original order and leaving the input
 * as it was.
 */
#include "SelvyUI/CueLibraryFilters.h"

#include <QString>

namespace selvy::ui {

using CueLibrarySheet::MatchRow;
using CueLibrarySheet::Recording;

namespace {

bool containsIgnoringCase(const std::string& text, const std::string& query)
{
    return QString::fromStdString(text).contains(QString::fromStdString(query), Qt::CaseInsensitive);
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace

std::vector<MatchRow> CueLibraryFilters::rows(const std::vector<MatchRow>& rows) const
{
    const std::string query = trimmed(search);
    std::vector<MatchRow> kept;
    for (const MatchRow& row : rows) {
        if (onlyMissing && row.plays) continue;
        // One hit is enough: "bridge" keeps the cue BRIDGE 7 and also a differently named cue that
        // plays a recording called Bridge. A row that plays nothing is judged by its cue alone.
        if (!query.empty() && !containsIgnoringCase(row.cue, query) && !(row.plays && containsIgnoringCase(*row.plays, query))) continue;
        kept.push_back(row);
    }
    return kept;
}

std::vector<Recording> CueLibraryFilters::otherRecordings(const std::vector<Recording>& recordings) const
{
    if (onlyMissing) return {};
    const std::string query = trimmed(search);
    std::vector<Recording> kept;
    for (const Recording& recording : recordings)
        if (query.empty() || containsIgnoringCase(recording.name, query)) kept.push_back(recording);
    return kept;
}

}  // namespace selvy::ui
