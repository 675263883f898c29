/*
 * Puts the song builder's lists into their fixed sequences. Where a sort key takes work to derive
 * (a parsed time, a file name, a trailing number), it is computed once per element into a
 * temporary vector, which is stable-sorted and then written back index by index, so the caller's
 * vector keeps its size. Detections carry their key already and are sorted directly.
 */
#include "liveset/Orderings.h"

#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "cuenames/NumberedNames.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace selvy::liveset {

void orderDetectionsByScore(std::vector<GuideCueDetection>& detections)
{
    // Negating turns the ascending helper into a descending one: 0.9 and 0.4 compare as -0.9 and
    // -0.4. Swapping the arguments instead would put NaN first.
    std::stable_sort(detections.begin(), detections.end(), [](const GuideCueDetection& a, const GuideCueDetection& b) {
        // Highest first; a NaN score is no evidence and goes last.
        return detail::numberBefore(-static_cast<double>(a.score), -static_cast<double>(b.score));
    });
}

double clipTime(pugi::xml_node clip)
{
    const auto text = XMLElement::attributeValue(clip, "Time");
    if (!text) return 0;
    const auto value = music::parseNumber(*text);
    // NaN becomes 0 here, which lets `orderClipsByTime` compare with a plain `<` and still have a
    // valid strict weak order.
    if (!value || std::isnan(*value)) return 0;
    return *value;
}

void orderClipsByTime(std::vector<pugi::xml_node>& clips)
{
    // Read each time once rather than on every comparison.
    std::vector<std::pair<double, pugi::xml_node>> timed;
    timed.reserve(clips.size());
    for (pugi::xml_node clip : clips) timed.emplace_back(clipTime(clip), clip);
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < timed.size(); ++i) clips[i] = timed[i].second;
}

void orderSampleFiles(std::vector<std::filesystem::path>& files)
{
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    named.reserve(files.size());
    for (const auto& file : files) named.emplace_back(FileNames::lastComponent(file), file);
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return Text::finderLess(a.first, b.first); });
    for (size_t i = 0; i < named.size(); ++i) files[i] = std::move(named[i].second);
}

void orderCueNames(std::vector<std::string>& names)
{
    // Split each name once; the comparison is numberedNameOrder's.
    struct Keyed {
        std::optional<int64_t> number;
        std::string name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    // Braced initialisers run left to right, so the number is read before the name is moved out.
    for (auto& name : names) keyed.push_back({cuenames::trailingNumber(name).number, std::move(name)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Unnumbered names lead, then the number outranks the text: "VERSE 1" comes before "CHORUS
        // 2".
        if (a.number.has_value() != b.number.has_value()) return !a.number.has_value();
        if (a.number && *a.number != *b.number) return *a.number < *b.number;
        return Text::finderLess(a.name, b.name);
    });
    for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].name);
}

std::set<std::string> upperCasedEnabledNames(const std::map<std::string, bool>& flags)
{
    std::set<std::string> names;
    // Names differing only in case merge, and one enabled spelling is enough.
    for (const auto& [name, on] : flags)
        if (on) names.insert(Text::upper(name));
    return names;
}

}  // namespace selvy::liveset
