#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvy::charts {
class ChartPdf;
}

/// Following a chart text's caret in the chart's PDF: the phrase a line is searched for, which
/// match of it the caret's line stands for, and the page that match is on. Pure functions but
/// for the search, which reads the opened document; any thread, one document per thread.
namespace selvy::OriginalPDFPane {

/// Where in the PDF a caret line is: the phrase to search for and how many earlier lines of the
/// text have the same phrase.
struct Target {
    std::string text;
    size_t occ = 0;
    bool operator==(const Target&) const = default;
};

/// The search phrase of one chart line: a "{Section}" heading gives the text between its braces
/// (even empty); any other line its words without chord tokens, hyphens as blanks, when more
/// than two letters are left. Absent for chord-only, repeat-mark and blank lines and for "{}".
std::optional<std::string> searchable(std::string_view line);

/// The target of the caret on line `caretLine` (0-based, lines cut at line feeds) of `text`;
/// absent for a line outside the text or one without a phrase.
std::optional<Target> target(std::string_view text, int64_t caretLine);

/// The key a pane remembers its last search by: the occurrence, "|", the trimmed query.
std::string searchKey(size_t occurrence, std::string_view query);

/// The page (1-based) to show for `query`: its words searched in the document ignoring case,
/// then fewer and fewer words from the end, until some are found; of those matches the one at
/// `occurrence`, or the last. Absent when the trimmed query is empty or nothing is found.
std::optional<size_t> pageFor(const charts::ChartPdf& pdf, std::string_view query, size_t occurrence);

/// The state a pane keeps across updates: the key of its last search, so that a search runs
/// only when the target changes.
struct Coordinator {
    std::optional<std::string> last;

    /// The page to move to for this target, or absent to stay: an empty query, the same key as
    /// the last search, or a phrase found nowhere. The key is remembered whatever the outcome.
    std::optional<size_t> follow(const charts::ChartPdf& pdf, std::string_view query, size_t occurrence);
};

}  // namespace selvy::OriginalPDFPane
