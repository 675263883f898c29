#include "racks/BarMap.h"

#include "liveset/TempoAutomation.h"
#include "racks/ReadSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvy {

namespace {

using music::BeatDuration;
using music::BeatPosition;

// Tick sums and products are taken wide, then brought back into the ticks' range, so that no
// meter or position read from a file, however far out, overflows.
__extension__ typedef __int128 Wide;

/// Bar numbers stay within what a double holds exactly (2^53), so that sums and differences of
/// two of them never overflow either.
constexpr int64_t kBarBound = int64_t{1} << 53;

/// The furthest a position reaches either side of zero, as `BeatPosition::fromBeats` stops.
constexpr int64_t kTickLimit = music::detail::ticksOf(std::numeric_limits<double>::infinity());

int64_t clampedTicks(Wide ticks) { return static_cast<int64_t>(std::clamp<Wide>(ticks, -kTickLimit, kTickLimit)); }

int64_t clampedBars(Wide bars) { return static_cast<int64_t>(std::clamp<Wide>(bars, -kBarBound, kBarBound)); }

/// `a ÷ b` rounded down; `b` is positive.
Wide floorDivided(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/// `a ÷ b` to the nearest whole number, halves away from zero; `b` is not 0.
Wide roundDivided(Wide a, Wide b)
{
    const bool negative = (a < 0) != (b < 0);
    const Wide top = a < 0 ? -a : a;
    const Wide bottom = b < 0 ? -b : b;
    const Wide nearest = top / bottom + (top % bottom * 2 >= bottom ? 1 : 0);
    return negative ? -nearest : nearest;
}

}  // namespace

std::optional<BeatDuration> BarMap::Segment::barLength() const
{
    if (signature.denominator == 0) return std::nullopt;
    const Wide ticks = roundDivided(Wide{signature.numerator} * 4 * music::ticksPerBeat, Wide{signature.denominator});
    return BeatDuration::fromTicks(clampedTicks(ticks));
}

BarMap::BarMap() : BarMap(std::vector<std::pair<BeatPosition, TimeSignature>>{}) {}

BarMap::BarMap(std::vector<std::pair<BeatPosition, TimeSignature>> changes, BeatDuration tolerance) : m_tolerance(tolerance)
{
    if (changes.empty()) changes.emplace_back(BeatPosition(), TimeSignature{4, 4});
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int64_t bar = 1;
    for (size_t i = 0; i < changes.size(); ++i) {
        m_segments.push_back(Segment{changes[i].first, bar, changes[i].second});
        if (i + 1 == changes.size()) break;
        const std::optional<BeatDuration> length = m_segments.back().barLength();
        if (!length || length->ticks() <= 0) continue;
        const Wide bars = roundDivided(Wide{changes[i + 1].first.ticks()} - changes[i].first.ticks(), length->ticks());
        if (bars > 0) bar = std::min(clampedBars(Wide{bar} + clampedBars(bars)), kBarBound);
    }
}

BarMap BarMap::fromMeterChanges(const std::vector<std::pair<double, std::string>>& changes, BeatDuration tolerance)
{
    std::vector<std::pair<BeatPosition, TimeSignature>> parsed;
    for (const auto& [beat, text] : changes) {
        // A change at no beat has no place in time.
        if (std::isnan(beat)) continue;
        if (auto meter = TimeSignature::parse(text)) parsed.emplace_back(BeatPosition::fromBeats(beat), *meter);
    }
    return BarMap(std::move(parsed), tolerance);
}

BarMap BarMap::fromSetRoot(pugi::xml_node root, BeatDuration tolerance)
{
    std::vector<std::pair<double, std::string>> changes;
    for (const auto& label : liveset::timeSignatureLabels(liveset::timeSignatureEvents(root)))
        changes.emplace_back(label.beat, label.text);
    return fromMeterChanges(changes, tolerance);
}

BarMap BarMap::fromSetFile(const std::filesystem::path& file, BeatDuration tolerance)
{
    if (const auto document = racks::openSetQuietly(file)) return fromSetRoot(document->root(), tolerance);
    return BarMap({}, tolerance);
}

const BarMap::Segment& BarMap::segmentAt(BeatPosition beat) const
{
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (it->start <= beat) return *it;
    }
    return m_segments.front();
}

BeatPosition BarMap::beatOfBar(int64_t bar) const
{
    const Segment* found = &m_segments.front();
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (it->startBar <= bar) {
            found = &*it;
            break;
        }
    }
    // A segment whose bars have no finite length advances no bars: every bar in it begins at its
    // start.
    const std::optional<BeatDuration> length = found->barLength();
    if (bar == found->startBar || !length) return found->start;
    // Beyond 2^62 bars of at least a tick the answer is past the range's end either way.
    const Wide bars = std::clamp<Wide>(Wide{bar} - found->startBar, -(Wide{1} << 62), Wide{1} << 62);
    return BeatPosition::fromTicks(clampedTicks(Wide{found->start.ticks()} + bars * length->ticks()));
}

BarMap::Position BarMap::position(BeatPosition beat) const
{
    const Segment& segment = segmentAt(beat);
    const std::optional<BeatDuration> length = segment.barLength();
    if (!length || length->ticks() <= 0) return Position{segment.startBar, BeatDuration(), true};
    const Wide distance = Wide{beat.ticks()} - segment.start.ticks();
    Position position;
    position.bar = clampedBars(Wide{segment.startBar} + clampedBars(floorDivided(distance, length->ticks())));
    position.offset = BeatDuration::fromTicks(clampedTicks(distance - roundDivided(distance, length->ticks()) * length->ticks()));
    position.isOnBar = m_tolerance >= (position.offset.ticks() < 0 ? -position.offset : position.offset);
    return position;
}

std::optional<TimeSignature> BarMap::signatureAt(BeatPosition beat) const
{
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (it->start <= beat) return it->signature;
    }
    return std::nullopt;
}

int64_t BarMap::barsBetween(BeatPosition a, BeatPosition b) const
{
    return std::max<int64_t>(0, position(b).bar - position(a).bar);
}

BeatDuration BarMap::lengthOfBars(int64_t from, int64_t to) const
{
    return BeatDuration::fromTicks(clampedTicks(Wide{beatOfBar(to).ticks()} - beatOfBar(from).ticks()));
}

BeatDuration BarMap::lengthOfBarBefore(BeatPosition beat) const
{
    const int64_t bar = position(beat).bar;
    return lengthOfBars(std::max<int64_t>(bar - 1, 1), bar);
}

std::pair<int64_t, BeatPosition> BarMap::snap(BeatPosition beat) const
{
    const Position at = position(beat);
    if (!at.isOnBar) return {at.bar, beat};
    return {at.bar, BeatPosition::fromTicks(clampedTicks(Wide{beat.ticks()} - at.offset.ticks()))};
}

}  // namespace selvy
