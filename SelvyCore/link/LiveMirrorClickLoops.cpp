/*
 * Turns click-loop records back into one set-list entry and provides the bar arithmetic this
 * takes. clickLoopSection settles the bar length through clickLoopBarBeats, picks out the looping
 * record and the count-in, then writes what they show over the starting entry. Fields the records
 * say nothing about keep the entry's values. The functions share no state.
 */
#include "link/LiveMirror.h"

#include "arrange/AbleSetNames.h"
#include "foundation/Text.h"
#include "link/detail/BarLengths.h"
#include "link/detail/SectionNames.h"
#include "music/TimeSignature.h"

#include <cmath>

namespace selvy::link::LiveMirror {

int64_t barCount(double length, double barBeats)
{
    // Halves round up: 10 beats at 4 a bar is 2.5 bars and counts as 3, while 9 beats count as 2.
    const double bars = std::floor(length / barBeats + 0.5);
    if (!std::isfinite(bars)) return 0;
    // 2^63 as a double; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The clamps must precede the cast, which is undefined for values outside the range. The lower
    // test is strict because -2^63 itself fits.
    if (bars >= limit) return INT64_MAX;
    if (bars < -limit) return INT64_MIN;
    return static_cast<int64_t>(bars);
}

bool isClickLoopSection(const LiveSectionInfo& record, const std::vector<std::string>& mapNames)
{
    const std::string plain = arrange::AbleSetName::baseName(record.n);
    // Map names are checked first, so a song's own section called "Loop" stays a section even when
    // it carries a loop mark.
    for (const std::string& mapName : mapNames)
        if (detail::sameIgnoringCase(plain, mapName)) return false;
    if (arrange::AbleSetName::loopCount(record.n) > 0) return true;
    return detail::sameIgnoringCase(plain, "LOOP");
}

double clickLoopBarBeats(const std::vector<LiveSectionInfo>& lane, const std::optional<liveset::ArrangedSection>& entry)
{
    for (auto record = lane.rbegin(); record != lane.rend(); ++record)
        if (const std::optional<double> beats = detail::recordBarBeats(*record)) return *beats;
    if (entry && entry->clickLoopNumerator > 0 && entry->clickLoopDenominator > 0)
        if (const std::optional<double> beats = detail::meterBarBeats(entry->clickLoopNumerator, entry->clickLoopDenominator)) return *beats;
    return 4.0;
}

liveset::ArrangedSection clickLoopSection(const std::vector<LiveSectionInfo>& lane, std::string_view title,
                                          const std::optional<std::string>& key,
                                          const std::optional<liveset::ArrangedSection>& entry)
{
    liveset::ArrangedSection result = entry ? *entry : liveset::ArrangedSection::clickLoop(1);
    const double barBeats = clickLoopBarBeats(lane, entry);

    // The loop is the section marked "+LOOP" or called "LOOP": a click loop played without
    // AbleSet's marks carries only the name.
    const LiveSectionInfo* looping = nullptr;
    // The empty name list switches off the map-name exclusion, since a click loop has no map.
    for (auto record = lane.rbegin(); record != lane.rend() && !looping; ++record)
        if (isClickLoopSection(*record, {}) && !detail::isCountInName(arrange::AbleSetName::baseName(record->n))) looping = &*record;
    const LiveSectionInfo* lastCountIn = nullptr;
    for (const LiveSectionInfo& record : lane)
        if (detail::isCountInName(arrange::AbleSetName::baseName(record.n))) lastCountIn = &record;

    result.clickLoopName = detail::sameIgnoringCase(title, "LOOP") ? std::string() : Text::trimHorizontal(title);
    // An absent key keeps the entry's key, whereas an empty one clears it; read passes an empty
    // string for an input without a key.
    if (key) result.clickLoopKey = *key;
    if (looping) {
        result.clickLoopBars = std::max<int64_t>(1, barCount(looping->e - looping->s, barBeats));
        result.loopCount = arrange::AbleSetName::loopCount(looping->n);
        if (looping->bpm && *looping->bpm > 0) result.clickLoopBPM = *looping->bpm;
        if (const std::optional<TimeSignature> meter = looping->timeSignature()) {
            result.clickLoopNumerator = meter->numerator;
            result.clickLoopDenominator = meter->denominator;
        }
    }
    if (lastCountIn) {
        result.clickLoopCountIn = true;
        // The count is rounded, so 6 beats at 4 a bar already make two bars; anything shorter
        // makes one.
        result.clickLoopCountInBars = barCount(lastCountIn->e - lastCountIn->s, barBeats) >= 2 ? 2 : 1;
    } else {
        result.clickLoopCountIn = false;
    }
    return result;
}

}  // namespace selvy::link::LiveMirror
