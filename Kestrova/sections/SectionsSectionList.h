#pragma once

#include "sections/SectionsTimeline.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The edits behind the section list of the Sections tab: remove, move by a meter beat, rename,
/// name from the menu, make custom, recolour, switch the announcement, and the rules that say
/// which names are custom and which colour a new custom section gets. Plain values over a job;
/// an index past the sections changes nothing. The caller refreshes the guide preview when an
/// edit says so (`SectionEdit::refreshGuide`).
namespace kestrova::sections {

/// What an edit did.
struct SectionEdit {
    bool written = false;       ///< the job changed
    bool refreshGuide = false;  ///< the guide speaks the sections: its preview must follow
    bool operator==(const SectionEdit&) const = default;
};

/// True when a name has a colour of its own: the template's, or a My Sections entry's
/// (compared without regard to case), for the name or its family spelling.
using HasPresetColor = std::function<bool(std::string_view name)>;

/// Removes section i from all five lists; the others keep their order.
SectionEdit removeSection(ConvertJob& job, std::size_t index);
/// Moves section i one beat of the meter in force at it (`delta` +1 or −1), never before beat
/// 0, then re-sorts by beat, so a section moved past a neighbour changes its place.
SectionEdit moveSectionByBeat(ConvertJob& job, const SectionsTimeline& timeline, std::size_t index, int delta);
/// The name typed for section i: trimmed of spaces and tabs and upper-cased. Text that is only
/// white space changes nothing: the section keeps its name.
SectionEdit renameSection(ConvertJob& job, std::size_t index, std::string_view text);

/// The section a name field was opened for: its place, name and beat then.
struct SectionKey {
    std::size_t index = 0;
    std::string name;
    double beat = 0;
    bool operator==(const SectionKey&) const = default;
};
/// The key of section i as it is now; absent past the sections.
std::optional<SectionKey> sectionKey(const ConvertJob& job, std::size_t index);
/// Where the section of `key` is now: its old place when it still has that name and beat
/// there, else the first section with that name and beat (after another section moved past
/// it); absent when it is gone or was renamed or moved itself.
std::optional<std::size_t> findSection(const ConvertJob& job, const SectionKey& key);
/// `renameSection` for the section a name field was opened for, wherever it is now; nothing
/// is written when it is gone.
SectionEdit renameOpenedSection(ConvertJob& job, const SectionKey& key, std::string_view text);

/// A name from the menu with its colour: the name upper-cased (not trimmed) and the colour set.
/// The guide speaks the new name, so its preview follows as after a rename.
SectionEdit applySectionPreset(ConvertJob& job, std::size_t index, std::string_view name, std::string_view hex);
/// Names section i "Custom" and gives it the next custom colour, counted with it.
SectionEdit makeSectionCustom(ConvertJob& job, std::size_t index, const HasPresetColor& hasPresetColor);
/// Sets section i's colour, padding the colour list with empty (automatic) entries.
SectionEdit setSectionColor(ConvertJob& job, std::size_t index, std::string_view hex);
/// Switches section i's announcement (a missing entry counts as on).
SectionEdit toggleSectionCue(ConvertJob& job, std::size_t index);
/// Whether section i is announced (a missing entry counts as on); false past the sections.
bool sectionCueOn(const ConvertJob& job, std::size_t index);

/// Whether section i's name is custom: it has no preset colour.
bool hasCustomSectionName(const ConvertJob& job, std::size_t index, const HasPresetColor& hasPresetColor);
/// `hasPresetColor` asked of a name and then of its family spelling: a name the family spells
/// another way keeps the colour of the family's word.
HasPresetColor presetColorOrFamilyForm(HasPresetColor hasPresetColor, std::function<std::string(std::string_view name)> familySpelling);

/// Whether My Sections holds a name, as typed or as the song's family spells it (case aside):
/// the section's star shows it saved.
bool isSectionSaved(const std::vector<SectionPreset>& mySections, std::string_view name,
                    const std::function<std::string(std::string_view name)>& familySpelling);

/// Removes a stem-folder song's count-in sections (a name whose spoken cue is COUNT-IN): such a
/// song counts in with its Count-in switch, never with a section. The lists are written (whole,
/// names upper-cased) only when a section went; a song from a download is never changed. True
/// when something was removed.
bool dropCountInSections(ConvertJob& job);

/// The palette entries custom sections take in turn.
inline constexpr std::size_t customColorCycle[] = {1, 6, 16, 25, 36, 45, 55, 61, 30, 20};
/// The colour (hex) the n-th custom-named section takes, counting from 0; the cycle starts over
/// after ten.
std::string customSectionColor(std::size_t n);
/// The colour for a section made custom now: `customSectionColor` of the count of custom
/// names in the job, the one just renamed included.
std::string nextCustomSectionColor(const ConvertJob& job, const HasPresetColor& hasPresetColor);

/// Standard section names with numbered variants in the name menu, and how many.
struct NumberedSection {
    std::string_view name;
    int count = 0;
};
inline constexpr NumberedSection numberedCounts[] = {
    {"Verse", 6}, {"Chorus", 4}, {"Bridge", 4}, {"Pre-Chorus", 4}, {"Post-Chorus", 2}, {"Refrain", 4},
};
/// The names the menu offers for a standard name: the name, then its numbered variants
/// ("Verse", "Verse 1" … "Verse 6"); the name alone when it has none.
std::vector<std::string> sectionMenuNames(std::string_view standardName);

}  // namespace kestrova::sections
