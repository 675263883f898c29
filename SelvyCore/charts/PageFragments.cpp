#include "charts/PageFragments.h"

#include "charts/ChartText.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace selvy::charts {

namespace {

bool isFinite(const TextRun& run)
{
    return std::isfinite(run.x) && std::isfinite(run.y) && std::isfinite(run.w) && std::isfinite(run.size);
}

/// The element at index count / 2 of the values sorted ascending (the upper median).
double upperMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}


class LineWalker {
public:
    LineWalker(std::vector<TextRun> runs, std::vector<Frag>& out) : m_runs(std::move(runs)), m_out(out)
    {
        std::stable_sort(m_runs.begin(), m_runs.end(), [](const TextRun& a, const TextRun& b) { return a.x < b.x; });
        std::vector<double> ys;
        double largest = 0;
        for (const TextRun& run : m_runs) {
            ys.push_back(run.y);
            largest = std::max(largest, run.size);
        }
        m_lineY = upperMedian(ys);
        m_largest = largest;
        m_full = 0.85 * largest;
        m_wordGap = std::max(0.9 * largest, 6.0);
        m_splitGap = 2.5 * largest;
        std::vector<double> fullYs;
        for (const TextRun& run : m_runs)
            if (run.size >= m_full) fullYs.push_back(run.y);
        m_raised = (fullYs.empty() ? m_lineY : upperMedian(fullYs)) + 0.12 * largest;
    }

    void walk()
    {
        double previousX = -1;
        for (size_t i = 0; i < m_runs.size(); ++i) {
            const TextRun& run = m_runs[i];
            const double dx = run.x - previousX;
            previousX = run.x;
            if (Text::trimWhitespace(run.text).empty()) {
                close();
                m_lastFull = false;
                continue;
            }
            const bool raisedSmall = run.size < m_full && run.y > m_raised && dx <= m_splitGap;
            if (raisedSmall && run.text == "1" && m_lastFull) {
                // A lone raised "1" after a full-size letter is a footnote or a stray mark; it
                // belongs to the chord only after a slash or before more raised digits ('13').
                if (m_text.ends_with('/') || continuesWithSmallDigits(i)) {
                    append(run);
                } else {
                    close();
                    m_lastFull = false;
                }
                continue;
            }
            if (!raisedSmall && !m_text.empty() && startsAWord(run, dx) && !signsTheNoteBefore(run)) close();
            append(run);
        }
        close();
    }

private:
    std::vector<TextRun> m_runs;
    std::vector<Frag>& m_out;
    double m_lineY = 0, m_largest = 0, m_full = 0, m_wordGap = 0, m_splitGap = 0, m_raised = 0;
    std::string m_text;
    double m_startX = 0, m_rightEnd = 0;
    double m_lastBlank = 0;  ///< the blank of the last run appended, 0 when its widths are estimated
    bool m_lastFull = false;
    /// Where each character of the fragment starts on the page, and whether a run of it has
    /// characters its font set unevenly (only then does the fragment keep them).
    std::vector<double> m_characterXs;
    bool m_uneven = false;

    /// True for a run that stands a word gap apart from the fragment so far. Where the last run's
    /// font gives its widths, the gap after that run's end tells, so that a one-letter word and
    /// the next stay apart and a word shown in pieces stays whole; where they are estimated, only
    /// starts far apart do.
    bool startsAWord(const TextRun& run, double dx) const
    {
        if (m_lastBlank > 0) return run.x - m_rightEnd >= kWordGapOfBlank * m_lastBlank;
        return dx > m_wordGap && !flowsOn(run);
    }

    /// True for a run that starts where the last one ended, as text shown on without being
    /// placed anew does ('D    F' then '♯m' in another font): it goes on the same words.
    bool flowsOn(const TextRun& run) const { return std::abs(run.x - m_rightEnd) <= 0.05 * m_largest; }

    /// True for a lone sharp or flat set as a run of its own right after a note letter ('D/F'
    /// then '#'): it belongs to that note, however far its start lies from the chord's start.
    bool signsTheNoteBefore(const TextRun& run) const
    {
        if (run.text != "#" && run.text != "b" && run.text != "♯" && run.text != "♭") return false;
        if (m_text.empty() || m_text.back() < 'A' || m_text.back() > 'G') return false;
        return run.x >= m_rightEnd - 0.5 * m_largest && run.x - m_rightEnd <= 0.35 * m_largest;
    }

    bool continuesWithSmallDigits(size_t i) const
    {
        if (i + 1 >= m_runs.size()) return false;
        const TextRun& run = m_runs[i];
        const TextRun& next = m_runs[i + 1];
        return !next.text.empty() && startsWithDigit(next.text) && next.size < m_full &&
               next.x - (run.x + run.w) <= m_splitGap;
    }

    void append(const TextRun& run)
    {
        if (m_text.empty()) {
            m_startX = run.x;
            m_characterXs.clear();
            m_uneven = false;
        }
        m_text += run.text;
        m_rightEnd = run.x + run.w;
        m_lastBlank = std::isfinite(run.blank) ? run.blank : 0;
        const size_t n = graphemes(run.text).size();
        m_uneven = m_uneven || !run.starts.empty();
        for (size_t j = 0; j < n; ++j)
            m_characterXs.push_back(run.x + (run.starts.size() == n ? run.starts[j] : static_cast<double>(j) * run.w / static_cast<double>(n)));
        if (run.text != "#" && run.text != "b") m_lastFull = run.size >= m_full;
    }

    void close()
    {
        if (m_text.empty()) return;
        std::vector<double> starts;
        if (m_uneven)
            for (double x : m_characterXs) starts.push_back(x - m_startX);
        m_out.push_back({std::move(m_text), m_startX, m_rightEnd - m_startX, m_lineY, std::move(starts)});
        m_text.clear();
    }
};

}  // namespace

// Kept out of the PDF reader's own file: the text chart readers that lay out fragments link
// without the PDF libraries.
std::vector<double> characterXs(const Frag& fragment)
{
    const size_t n = graphemes(fragment.text).size();
    std::vector<double> xs;
    xs.reserve(n);
    if (fragment.starts.size() == n) {
        for (double start : fragment.starts) xs.push_back(fragment.x + start);
        return xs;
    }
    for (size_t j = 0; j < n; ++j) {
        const double x = fragment.x + static_cast<double>(j) * fragment.w / static_cast<double>(n);
        xs.push_back(std::isnan(x) ? fragment.x : x);
    }
    return xs;
}

std::vector<TextRun> mergeAccidentals(std::vector<TextRun> runs, const std::vector<AccidentalMark>& marks)
{
    // Signs stand beside chord letters: on a page without text the shapes are something else,
    // such as the letters of text drawn as outlines.
    if (std::all_of(runs.begin(), runs.end(), [](const TextRun& run) { return Text::trimWhitespace(run.text).empty(); }))
        return runs;
    const size_t textRuns = runs.size();
    runs.reserve(textRuns + marks.size());
    for (const AccidentalMark& mark : marks) {
        const double s = mark.size;
        if (!std::isfinite(mark.x) || !std::isfinite(mark.y) || !std::isfinite(s)) continue;
        const TextRun* best = nullptr;
        double bestScore = 0;
        for (size_t i = 0; i < textRuns; ++i) {
            const TextRun& run = runs[i];
            const double rise = std::abs(run.y - mark.y);
            const double after = mark.x - run.x;
            if (!(rise < 2.5 * s && after > -s && after < 6 * s)) continue;
            const double score = std::abs(after) + 3 * rise;
            if (!best || score < bestScore) {
                best = &run;
                bestScore = score;
            }
        }
        TextRun sign{mark.kind == AccidentalKind::flat ? "b" : "#", mark.x, best ? best->y : mark.y, 0.5 * s,
                     best ? best->size : 2 * s};
        runs.push_back(std::move(sign));
    }
    return runs;
}

void groupRunLines(const std::vector<TextRun>& runs, std::vector<std::vector<TextRun>>& lines, std::vector<double>& lineYs,
                   double tolerance)
{
    std::vector<const TextRun*> order;
    order.reserve(runs.size());
    for (const TextRun& run : runs) order.push_back(&run);
    std::stable_sort(order.begin(), order.end(), [](const TextRun* a, const TextRun* b) { return a->y > b->y; });

    // Lines by their y, so that each run looks only at the lines within reach.
    std::multimap<double, size_t> byY;
    std::vector<double> sums(lines.size(), 0.0);
    for (size_t i = 0; i < lines.size(); ++i) {
        byY.emplace(lineYs[i], i);
        for (const TextRun& run : lines[i]) sums[i] += run.y;
    }
    for (const TextRun* run : order) {
        std::optional<size_t> best;
        double bestDistance = 0;
        auto bestAt = byY.end();
        for (auto at = byY.lower_bound(run->y - tolerance); at != byY.end() && at->first <= run->y + tolerance; ++at) {
            const double distance = std::abs(at->first - run->y);
            if (distance > tolerance) continue;
            if (!best || distance < bestDistance || (distance == bestDistance && at->second > *best)) {
                best = at->second;
                bestDistance = distance;
                bestAt = at;
            }
        }
        if (best) {
            lines[*best].push_back(*run);
            sums[*best] += run->y;
            lineYs[*best] = sums[*best] / static_cast<double>(lines[*best].size());
            byY.erase(bestAt);
            byY.emplace(lineYs[*best], *best);
            continue;
        }
        lines.push_back({*run});
        lineYs.push_back(run->y);
        sums.push_back(run->y);
        byY.emplace(run->y, lines.size() - 1);
    }
}

std::vector<Frag> buildFragments(const std::vector<TextRun>& given)
{
    std::vector<TextRun> runs;
    runs.reserve(given.size());
    for (const TextRun& run : given)
        if (isFinite(run)) runs.push_back(run);
    if (runs.empty()) return {};

    std::vector<double> sizes;
    for (const TextRun& run : runs) sizes.push_back(run.size);
    const double pageSize = upperMedian(sizes);
    const double tolerance = std::max(0.35 * pageSize, 3.0);

    std::vector<TextRun> full, small;
    for (const TextRun& run : runs) (run.size >= 0.85 * pageSize ? full : small).push_back(run);
    std::vector<std::vector<TextRun>> lines;
    std::vector<double> lineYs;
    groupRunLines(full, lines, lineYs, tolerance);

    // Small runs (raised extensions, small text) join the line at most 0.6 of the page's size
    // below them and at most one unit above.
    std::vector<std::pair<double, size_t>> levels;
    for (size_t i = 0; i < lineYs.size(); ++i) levels.emplace_back(lineYs[i], i);
    std::sort(levels.begin(), levels.end());
    std::vector<TextRun> leftOver;
    for (const TextRun& run : small) {
        auto above = std::upper_bound(levels.begin(), levels.end(), std::pair{run.y + 1, lines.size()});
        if (above != levels.begin() && run.y - std::prev(above)->first <= 0.6 * pageSize)
            lines[std::prev(above)->second].push_back(run);
        else
            leftOver.push_back(run);
    }
    if (!leftOver.empty()) groupRunLines(leftOver, lines, lineYs, tolerance);

    std::vector<Frag> fragments;
    for (std::vector<TextRun>& line : lines) LineWalker(std::move(line), fragments).walk();
    return fragments;
}

}  // namespace selvy::charts
