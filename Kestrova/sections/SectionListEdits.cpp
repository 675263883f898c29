/*
 * Changes a song's section list along one path. A SectionListEdit says what to do, and
 * applySectionListEdit() takes the job's rows as a copy, edits them, sorts them by beat again
 * after an insert or move, and writes them back. Writing comes last, so an index past the end
 * leaves the job untouched. moveSectionByMeterBeat() works out a new start and then takes the same
 * path.
 */
#include "sections/SectionListEdits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrova::sections {

namespace {

// Infinities become 0 as well as NaN, which has no place in the ordering that the sort relies on.
double startBeat(double beat)
{
    return std::isfinite(beat) && beat > 0 ? beat : 0.0;
}

/// Sorts the rows by beat (stable) and answers where the row that was at `tracked` went.
std::size_t sortTracking(std::vector<SectionRow>& rows, std::size_t tracked)
{
    // Sorts indices instead of rows, so the tracked row can be recognised by its old position.
    // With beats 0, 8 and 4 and row 2 tracked, the order becomes 0, 2, 1 and the answer is 1.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rows[a].beat < rows[b].beat; });
    std::vector<SectionRow> sorted;
    sorted.reserve(rows.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == tracked) at = i;
        sorted.push_back(std::move(rows[order[i]]));
    }
    rows = std::move(sorted);
    return at;
}

}  // namespace

SectionListEdit SectionListEdit::insert(SectionRow row)
{
    SectionListEdit edit;
    edit.kind = Kind::insert;
    edit.row = std::move(row);
    return edit;
}

SectionListEdit SectionListEdit::remove(std::size_t index)
{
    SectionListEdit edit;
    edit.kind = Kind::remove;
    edit.index = index;
    return edit;
}

SectionListEdit SectionListEdit::move(std::size_t index, double beat)
{
    SectionListEdit edit;
    edit.kind = Kind::move;
    edit.index = index;
    edit.beat = beat;
    return edit;
}

std::optional<std::size_t> applySectionListEdit(ConvertJob& job, const SectionListEdit& edit)
{
    std::vector<SectionRow> rows = sectionRows(job);
    std::optional<std::size_t> at;
    switch (edit.kind) {
    case SectionListEdit::Kind::insert: {
        SectionRow row = edit.row;
        row.beat = startBeat(row.beat);
        rows.push_back(std::move(row));
        at = sortTracking(rows, rows.size() - 1);
        break;
    }
    case SectionListEdit::Kind::remove:
        if (edit.index >= rows.size()) return std::nullopt;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(edit.index));
        break;
    case SectionListEdit::Kind::move:
        if (edit.index >= rows.size()) return std::nullopt;
        rows[edit.index].beat = startBeat(edit.beat);
        at = sortTracking(rows, edit.index);
        break;
    }
    writeSectionRows(job, rows);
    return at;
}

std::optional<std::size_t> moveSectionByMeterBeat(ConvertJob& job, const SectionsTimeline& timeline, std::size_t index, int delta)
{
    if (index >= job.sectionNames.size()) return std::nullopt;
    // A section with no stored beat counts as starting at 0. A step that would land before 0 is
    // raised to 0 when the edit is applied.
    const double beat = index < job.sectionBeats.size() ? job.sectionBeats[index] : 0.0;
    return applySectionListEdit(job, SectionListEdit::move(index, beat + delta * timeline.meterAt(beat).meterBeat()));
}

}  // namespace kestrova::sections
