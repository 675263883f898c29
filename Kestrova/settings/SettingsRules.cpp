/*
 * Answers the settings window's questions from plain values: which engine is stored, how two
 * version texts order, and where list rows go. Only migrateOffEngine() and chooseEngine() write to
 * the settings; the list functions return new lists or positions. The engine shown and the
 * decision to preload both read through currentGuideEngine(), so they cannot disagree. The
 * companion check feeds the installed version to versionOrdersBefore(), and movedPositions() runs
 * movingOffsets() over row numbers to follow a selection.
 */
#include "settings/SettingsRules.h"

#include "foundation/UserDefaults.h"
#include "library/SetTitles.h"

#include <algorithm>
#include <cctype>

namespace kestrova::SettingsRules {

const std::vector<EngineChoice>& engineChoices()
{
    // The stored "apple" stays as other installs wrote it; here it is the built-in recognizer.
    static const std::vector<EngineChoice> choices{
        {"sections", "Sections only"}, {"audio", "+ Audio cues"}, {"apple", "+ Built-in speech"}, {"whisper", "+ Whisper"}};
    return choices;
}

std::string shownEngine(const selvy::UserDefaults& defaults)
{
    return currentGuideEngine(defaults);
}

bool migrateOffEngine(selvy::UserDefaults& defaults)
{
    const std::optional<std::string> stored = defaults.string(asrEngineKey);
    // An absent key compares unequal to "off" too, so it returns here and stays absent.
    if (stored != "off") return false;
    defaults.set(asrEngineKey, "audio");
    return true;
}

bool chooseEngine(selvy::UserDefaults& defaults, std::string_view value)
{
    defaults.set(asrEngineKey, std::string(value));
    // Asked after storing, so the answer follows the engine as it will be read, not the text
    // passed in.
    return currentGuideEngine(defaults) == "whisper";
}

std::string_view whisperStatusText(GuideASRStatus::State state)
{
    // No speech model can be installed on this system: nothing is downloaded, and the guide's
    // cues come from its audio alone.
    switch (state) {
    case GuideASRStatus::State::idle: return "not available on this system";
    case GuideASRStatus::State::loading: return "Looking for the speech model\u2026";
    case GuideASRStatus::State::ready: return "Model ready";
    case GuideASRStatus::State::failed: return "Not available on this system: audio cues only";
    }
    return {};
}

std::optional<std::size_t> outputChoiceIndex(const std::vector<Output>& choices, const Output& current)
{
    // Matches by the equality of Output; the first equal choice wins.
    const auto found = std::find(choices.begin(), choices.end(), current);
    if (found == choices.end()) return std::nullopt;
    return static_cast<std::size_t>(found - choices.begin());
}

std::optional<std::string> installedCompanionVersion()
{
    return std::nullopt;
}

bool versionOrdersBefore(std::string_view a, std::string_view b)
{
    // The cast matters: isdigit is undefined for the negative values a plain char can hold.
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // "1.9" orders before "1.10": the runs 9 and 10 differ in length, and the shorter is the
        // smaller number.
        if (digit(a[i]) && digit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && digit(a[endA])) ++endA;
            while (endB < b.size() && digit(b[endB])) ++endB;
            // By value: leading zeros dropped, then the longer run is the larger number.
            std::string_view runA = a.substr(i, endA - i);
            std::string_view runB = b.substr(j, endB - j);
            while (runA.size() > 1 && runA.front() == '0') runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == '0') runB.remove_prefix(1);
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            // Runs of equal length order as text just as they do by value, so no conversion can
            // overflow however long they are.
            if (runA != runB) return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One text has run out: "1.2" comes before "1.2.1", while equal texts, or "1.02" and "1.2",
    // order neither way.
    return i == a.size() && j < b.size();
}

std::optional<std::string> outdatedCompanionVersion(const std::function<std::optional<std::string>()>& installed)
{
    // An empty function counts as no companion installed.
    const std::optional<std::string> version = installed ? installed() : std::nullopt;
    if (!version || !versionOrdersBefore(*version, selvy::SetTitles::selvyCoreVersion)) return std::nullopt;
    return version;
}

std::vector<std::string> removingSources(std::vector<std::string> sources, const std::set<std::size_t>& positions)
{
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (!positions.count(i)) kept.push_back(std::move(sources[i]));
    return kept;
}

std::vector<std::string> addingSource(std::vector<std::string> sources)
{
    sources.emplace_back();
    return sources;
}

RowMoves rowMoves(const std::set<std::size_t>& selected, std::size_t count)
{
    std::set<std::size_t> rows;
    for (const std::size_t row : selected)
        if (row < count) rows.insert(row);
    if (rows.empty()) return {};
    // The set is sorted, so its ends are the top and bottom chosen rows. Of 5 rows with {1, 4, 9}
    // chosen, 9 is dropped, up is true and down is false.
    return {*rows.begin() > 0, *rows.rbegin() + 1 < count};
}

std::set<std::size_t> movedPositions(const std::set<std::size_t>& from, std::size_t to, std::size_t count)
{
    std::vector<std::size_t> positions(count);
    for (std::size_t i = 0; i < count; ++i) positions[i] = i;
    // Moving the row numbers themselves shows which old row ends up where. Rows {1, 2} of 5 moved
    // to 4 give 0, 3, 1, 2, 4, so the selection lands on {2, 3}.
    const std::vector<std::size_t> order = movingOffsets(positions, from, to);
    std::set<std::size_t> landed;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (from.count(order[i])) landed.insert(i);
    return landed;
}

std::string clearScrapedTitle(std::size_t scraped)
{
    return "Clear scraped (" + std::to_string(scraped) + ")";
}

}  // namespace kestrova::SettingsRules
