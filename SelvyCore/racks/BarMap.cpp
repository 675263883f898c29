#include "racks/BarMap.h"

#include "liveset/TempoAutomation.h"
#include "racks/ReadSet.h"

#include <algorithm>
#include <cmath>

namespace selvy {

namespace {

/// A beat up to this much before a segment's start already belongs to it.
constexpr double kSegmentSlack = 0.000001;

/// Bar numbers stay within what a double holds exactly (2^53), so a time read from a set, however
/// far out, never overflows a bar number, nor do sums and differences of two of them.
constexpr int64_t kBarBound = int64_t{1} << 53;

int64_t boundedBars(double bars)
{
    if (!std::isfinite(bars)) return 0;
    return static_cast<int64_t>(std::clamp(bars, -static_cast<double>(kBarBound), static_cast<double>(kBarBound)));
}

}  // namespace

double BarMap::Segment::beatsPerBar() const
{
    return static_cast<double>(signature.numerator) * 4.0 / static_cast<double>(signature.denominator);
}

BarMap::BarMap() : BarMap(std::vector<std::pair<double, TimeSignature>>{}) {}

BarMap::BarMap(std::vector<std::pair<double, TimeSignature>> changes, double tolerance) : m_tolerance(tolerance)
{
    // A change at no beat has no place in time, and it would leave the sort without an order.
    std::erase_if(changes, [](const auto& change) { return std::isnan(change.first); });
    if (changes.empty()) changes.emplace_back(0.0, TimeSignature{4, 4});
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int64_t bar = 1;
    for (size_t i = 0; i < changes.size(); ++i) {
        m_segments.push_back(Segment{changes[i].first, bar, changes[i].second});
        if (i + 1 == changes.size()) break;
        const double length = m_segments.back().beatsPerBar();
        if (!(length > 0)) continue;
        const double bars = std::round((changes[i + 1].first - changes[i].first) / length);
        if (std::isfinite(bars) && bars > 0) bar = std::min(bar + boundedBars(bars), kBarBound);
    }
}

BarMap BarMap::fromMeterChanges(const std::vector<std::pair<double, std::string>>& changes, double tolerance)
{
    std::vector<std::pair<double, TimeSignature>> parsed;
    for (const auto& [beat, text] : changes) {
        if (auto meter = TimeSignature::parse(text)) parsed.emplace_back(beat, *meter);
    }
    return BarMap(std::move(parsed), tolerance);
}

BarMap BarMap::fromSetRoot(pugi::xml_node root, double tolerance)
{
    std::vector<std::pair<double, std::string>> changes;
    for (const auto& label : liveset::timeSignatureLabels(liveset::timeSignatureEvents(root)))
        changes.emplace_back(label.beat, label.text);
    return fromMeterChanges(changes, tolerance);
}

BarMap BarMap::fromSetFile(const std::filesystem::path& file, double tolerance)
{
    if (const auto document = racks::openSetQuietly(file)) return fromSetRoot(document->root(), tolerance);
    return BarMap({}, tolerance);
}

const BarMap::Segment& BarMap::segmentAtBeat(double beat) const
{
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (it->startBeat - kSegmentSlack <= beat) return *it;
    }
    return m_segments.front();
}

double BarMap::beatOfBar(int64_t bar) const
{
    const Segment* found = &m_segments.front();
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (it->startBar <= bar) {
            found = &*it;
            break;
        }
    }
    // A segment whose bars have no finite length advances no bars: every bar in it begins at its
    // start. Bars are subtracted as doubles so that no bar number, however far out, overflows.
    const double length = found->beatsPerBar();
    if (bar == found->startBar || !std::isfinite(length)) return found->startBeat;
    return found->startBeat + (static_cast<double>(bar) - static_cast<double>(found->startBar)) * length;
}

BarMap::Position BarMap::position(double beat) const
{
    const Segment& segment = segmentAtBeat(beat);
    const double length = segment.beatsPerBar();
    if (!(length > 0) || !std::isfinite(length)) return Position{segment.startBar, 0, true};
    const double distance = beat - segment.startBeat;
    const double bars = distance / length;
    const double whole = std::floor(bars);
    Position position;
    position.bar = std::clamp(segment.startBar + boundedBars(whole), -kBarBound, kBarBound);
    position.offset = distance - length * std::round(bars);
    position.isOnBar = m_tolerance >= std::abs(position.offset);
    return position;
}

std::optional<TimeSignature> BarMap::signatureAt(double beat) const
{
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (it->startBeat - kSegmentSlack <= beat) return it->signature;
    }
    return std::nullopt;
}

int64_t BarMap::barsBetween(double a, double b) const
{
    return std::max<int64_t>(0, position(b).bar - position(a).bar);
}

double BarMap::lengthOfBarBefore(double beat) const
{
    const int64_t bar = position(beat).bar;
    return beatOfBar(bar) - beatOfBar(std::max<int64_t>(bar - 1, 1));
}

std::pair<int64_t, double> BarMap::snap(double beat) const
{
    const Position at = position(beat);
    return {at.bar, at.isOnBar ? beat - at.offset : beat};
}

}  // namespace selvy
