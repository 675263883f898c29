#include "link/MirrorInputs.h"

#include "arrange/AbleSetNames.h"
#include "library/SetTitles.h"
#include "library/SetlistRegions.h"
#include "link/detail/SectionNames.h"
#include "liveset/SetLocators.h"
#include "liveset/TempoAutomation.h"
#include "music/TimeSignature.h"

#include <cmath>

namespace selvy::link {

namespace {

constexpr double kTolerance = 1e-6;

bool isTitleLocatorName(std::string_view name) { return !name.starts_with(">") && name.find('{') != std::string_view::npos; }

std::string cleanSectionName(std::string_view name)
{
    while (name.starts_with(">")) name.remove_prefix(1);
    return std::string(detail::trimBlanks(name));
}

std::optional<double> tempoAt(const std::vector<TempoMap::Point>& tempo, double beat)
{
    std::optional<double> bpm;
    for (const TempoMap::Point& point : tempo)
        if (point.beat <= beat + kTolerance) bpm = point.bpm;
    if (!bpm && !tempo.empty()) bpm = tempo.front().bpm;
    return bpm;
}

TimeSignature meterAt(const SetlistRegions::Region& region, double beat)
{
    int64_t code = region.meter.front().encoded;
    for (const SetlistRegions::Region::MeterPoint& point : region.meter)
        if (point.beat <= beat + kTolerance) code = point.encoded;
    return TimeSignature::fromAbletonEncoded(code);
}

bool isLoopName(std::string_view name) { return detail::sameIgnoringCase(arrange::AbleSetName::baseName(name), "LOOP"); }
bool isCountInSection(std::string_view name) { return detail::isCountInName(arrange::AbleSetName::baseName(name)); }

}  // namespace

std::vector<MirrorInput> mirrorInputs(pugi::xml_node root)
{
    const std::vector<SetlistRegions::Region> regions = SetlistRegions::regions(root);
    const std::vector<liveset::TimedName> locators = liveset::locatorList(root);
    const std::vector<TempoMap::Point> tempo = liveset::tempoEvents(root);

    std::vector<MirrorInput> result;
    for (const SetlistRegions::Region& region : regions) {
        // The title locator, and a section locator sharing its beat: the song's first section.
        std::string titleName;
        std::vector<SetlistRegions::Region::Section> sections;
        for (const liveset::TimedName& locator : locators) {
            if (std::fabs(locator.beat.beats() - region.startBeat) > kTolerance) continue;
            if (isTitleLocatorName(locator.name)) {
                if (titleName.empty()) titleName = locator.name;
            } else if (sections.empty() && !detail::sameIgnoringCase(locator.name, "SONG END")) {
                sections.push_back({region.startBeat, cleanSectionName(locator.name)});
            }
        }
        sections.insert(sections.end(), region.sections.begin(), region.sections.end());

        const std::optional<SetTitles::TitleParts> parts = SetTitles::parseTitle(titleName);
        MirrorInput entry;
        entry.title = region.title;
        entry.input.title = region.title;
        entry.input.isClickLoop = parts && parts->clickLoop;
        entry.input.start = region.startBeat;
        entry.input.songEnd = region.endBeat;
        if (parts && parts->key) entry.input.key = parts->key;

        std::vector<songcard::MapSection> map;
        for (size_t k = 0; k < sections.size(); ++k) {
            const double start = sections[k].beat;
            const double end = k + 1 < sections.size() ? sections[k + 1].beat : region.endBeat;
            const TimeSignature meter = meterAt(region, start);
            LiveSectionInfo record{sections[k].name, start, end, "", meter.numerator, meter.denominator, tempoAt(tempo, start),
                                   meter.description()};
            entry.input.lane.push_back(record);

            const bool loopInside = isLoopName(record.n);
            const bool countInBeforeLoop = isCountInSection(record.n) && k + 1 < sections.size() && isLoopName(sections[k + 1].name);
            if (loopInside || countInBeforeLoop) continue;
            const double barBeats = TimeSignature::barBeats(meter.numerator, meter.denominator);
            const int64_t bars = std::isfinite(barBeats) && barBeats > 0 ? LiveMirror::barCount(end - start, barBeats) : 0;
            map.push_back(songcard::MapSection{.name = arrange::AbleSetName::baseName(record.n),
                                               .beat = start,
                                               .endBeat = end,
                                               .bar = 1,
                                               .barCount = std::max<int64_t>(1, bars),
                                               .color = -1});
        }
        if (!entry.input.isClickLoop) entry.input.map = std::move(map);
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace selvy::link
