/*
 * Edits a song's sections by index and reports through a small result what the edit touched. The
 * job holds names, beats, colors and cue switches in separate lists matched by position, and those
 * beside the names may be shorter: a missing beat reads as 0 and a missing switch as on. Removing
 * sections goes through whole rows that are written back together, while renaming and coloring
 * write straight into the lists. A key of index, name and beat lets an editor opened earlier find
 * its section again after the list has shifted.
 */
#include "sections/SectionsSectionList.h"

#include "common/Palette.h"
#include "sections/SectionListEdits.h"

#include "cuenames/CueNames.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace kestrova::sections {

namespace {

constexpr SectionEdit sectionsUnchanged{};
// For a change of color alone, which is written but not heard; the other successful edits set both
// flags.
constexpr SectionEdit sectionsWritten{true, false};
constexpr SectionEdit sectionsWrittenAndHeard{true, true};

}  // namespace

SectionEdit removeSection(ConvertJob& job, std::size_t index)
{
    std::vector<SectionRow> rows = sectionRows(job);
    // Also covers a job without sections, where erasing would be undefined.
    if (index >= rows.size()) return sectionsUnchanged;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    writeSectionRows(job, rows);
    return sectionsWrittenAndHeard;
}

SectionEdit moveSectionByBeat(ConvertJob& job, const SectionsTimeline& timeline, std::size_t index, int delta)
{
    return moveSectionByMeterBeat(job, timeline, index, delta) ? sectionsWrittenAndHeard : sectionsUnchanged;
}

SectionEdit renameSection(ConvertJob& job, std::size_t index, std::string_view text)
{
    if (index >= job.sectionNames.size()) return sectionsUnchanged;
    // A field left empty keeps the name the section had: a section without a name would have
    // no locator or clip in the set, and its note and lyrics would go with them.
    if (selvy::Text::trimWhitespace(text).empty()) return sectionsUnchanged;
    // Text equal to the current name still counts as written and heard, since the old name is not
    // compared.
    job.sectionNames[index] = selvy::Text::upper(selvy::Text::trimBlanks(text));
    return sectionsWrittenAndHeard;
}

std::optional<SectionKey> sectionKey(const ConvertJob& job, std::size_t index)
{
    if (index >= job.sectionNames.size()) return std::nullopt;
    return SectionKey{index, job.sectionNames[index], index < job.sectionBeats.size() ? job.sectionBeats[index] : 0};
}

std::optional<std::size_t> findSection(const ConvertJob& job, const SectionKey& key)
{
    // Puts the tested index into the wanted key, so that just name and beat decide. A key for
    // VERSE at beat 32, index 2, still matches once an earlier section is removed and it sits at
    // index 1.
    const auto matches = [&](std::size_t i) { return sectionKey(job, i) == SectionKey{i, key.name, key.beat}; };
    // The old position goes first, so of two sections with the same name and beat the one that was
    // opened wins. An index past the end yields no key and matches nothing.
    if (matches(key.index)) return key.index;
    for (std::size_t i = 0; i < job.sectionNames.size(); ++i)
        if (matches(i)) return i;
    return std::nullopt;
}

SectionEdit renameOpenedSection(ConvertJob& job, const SectionKey& key, std::string_view text)
{
    const std::optional<std::size_t> index = findSection(job, key);
    return index ? renameSection(job, *index, text) : sectionsUnchanged;
}

SectionEdit setSectionColor(ConvertJob& job, std::size_t index, std::string_view hex)
{
    while (job.sectionColors.size() < job.sectionNames.size()) job.sectionColors.emplace_back();
    // The colors were just padded with empty entries to the number of names, so the index of an
    // existing section passes here.
    if (index >= job.sectionColors.size()) return sectionsUnchanged;
    job.sectionColors[index] = std::string(hex);
    return sectionsWritten;
}

SectionEdit applySectionPreset(ConvertJob& job, std::size_t index, std::string_view name, std::string_view hex)
{
    if (index >= job.sectionNames.size()) return sectionsUnchanged;
    job.sectionNames[index] = selvy::Text::upper(name);
    // The index was checked against the names above, so the color is sure to be written and its
    // result can be ignored.
    setSectionColor(job, index, hex);
    return sectionsWrittenAndHeard;
}

SectionEdit makeSectionCustom(ConvertJob& job, std::size_t index, const HasPresetColor& hasPresetColor)
{
    if (index >= job.sectionNames.size()) return sectionsUnchanged;
    job.sectionNames[index] = "Custom";
    // Runs after the renaming, so the count includes this section unless Custom itself has a
    // preset color. With one other custom section the count is 2, which picks the cycle's entry at
    // index 2.
    setSectionColor(job, index, nextCustomSectionColor(job, hasPresetColor));
    return sectionsWrittenAndHeard;
}

bool sectionCueOn(const ConvertJob& job, std::size_t index)
{
    if (index >= job.sectionNames.size()) return false;
    return index >= job.sectionCueOn.size() || job.sectionCueOn[index];
}

SectionEdit toggleSectionCue(ConvertJob& job, std::size_t index)
{
    if (index >= job.sectionNames.size()) return sectionsUnchanged;
    // A section without a stored switch reads as on, so its first toggle turns it off.
    setSectionCueOn(job, index, !sectionCueOn(job, index));
    return sectionsWrittenAndHeard;
}

bool hasCustomSectionName(const ConvertJob& job, std::size_t index, const HasPresetColor& hasPresetColor)
{
    // Without a lookup, every existing section counts as custom.
    return index < job.sectionNames.size() && !(hasPresetColor && hasPresetColor(job.sectionNames[index]));
}

HasPresetColor presetColorOrFamilyForm(HasPresetColor hasPresetColor, std::function<std::string(std::string_view name)> familySpelling)
{
    // An empty lookup stays empty, so callers can still test for it; wrapped, it would look
    // present and throw when called.
    if (!hasPresetColor) return {};
    return [has = std::move(hasPresetColor), spell = std::move(familySpelling)](std::string_view name) {
        if (has(name)) return true;
        if (!spell) return false;
        const std::string spelled = spell(name);
        // An unchanged spelling was already looked up above, so it is not tried twice.
        return spelled != name && has(spelled);
    };
}

bool isSectionSaved(const std::vector<SectionPreset>& mySections, std::string_view name,
                    const std::function<std::string(std::string_view name)>& familySpelling)
{
    if (SectionPreset::find(mySections, name)) return true;
    return familySpelling && SectionPreset::find(mySections, familySpelling(name));
}

bool dropCountInSections(ConvertJob& job)
{
    if (!job.isManual) return false;
    std::vector<SectionRow> kept = sectionRows(job);
    const std::size_t before = kept.size();
    // Compares canonical names, so other spellings of the count-in go too, and every match is
    // removed, not just the first.
    std::erase_if(kept, [](const SectionRow& row) { return selvy::cuenames::canonicalCueName(row.name) == "COUNT-IN"; });
    if (kept.size() == before) return false;
    writeSectionRows(job, kept);
    return true;
}

std::string customSectionColor(std::size_t n)
{
    const std::vector<std::string>& palette = Palette::hexes();
    // Guards the clamp below, where size minus one would wrap around for an empty palette.
    if (palette.empty()) return {};
    const std::size_t entry = customColorCycle[n % std::size(customColorCycle)];
    // The cycle repeats through the modulo, and an entry beyond the palette falls back to its last
    // color: entry 14 of a 10-color palette gives index 9.
    return palette[std::min(entry, palette.size() - 1)];
}

std::string nextCustomSectionColor(const ConvertJob& job, const HasPresetColor& hasPresetColor)
{
    std::size_t custom = 0;
    for (std::size_t i = 0; i < job.sectionNames.size(); ++i)
        if (hasCustomSectionName(job, i, hasPresetColor)) ++custom;
    return customSectionColor(custom);
}

std::vector<std::string> sectionMenuNames(std::string_view standardName)
{
    std::vector<std::string> names{std::string(standardName)};
    for (const NumberedSection& numbered : numberedCounts) {
        if (numbered.name != standardName) continue;
        // Numbers follow the plain name: a count of 3 for VERSE gives VERSE, VERSE 1, VERSE 2,
        // VERSE 3. A name without a numbered entry is returned alone.
        for (int n = 1; n <= numbered.count; ++n) names.push_back(std::string(standardName) + " " + std::to_string(n));
    }
    return names;
}

}  // namespace kestrova::sections
