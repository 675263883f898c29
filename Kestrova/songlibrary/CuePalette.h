#pragma once

#include "foundation/Uuid.h"
#include "packs/SoundLibrary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// The cue palette: the guide cue names arranged into named, coloured groups. Plain functions
/// over the list of groups, each returning the changed list (an operation that cannot act
/// returns the list unchanged), and the editing session the palette sheet works through.
namespace kestrova::cuepalette {

using Groups = std::vector<selvy::SoundLibrary::CueGroup>;

/// The name without a trailing run of whitespace and digits, trimmed of spaces and tabs
/// ("BRIDGE 2" → "BRIDGE"); a name without one is returned unchanged ("TAG2", "BRIDGE 2 ").
std::string baseName(std::string_view name);
/// The upper-cased base names of every grouped cue.
std::set<std::string> groupedBaseNames(const Groups& groups);
/// The family's cues whose base name no group covers, in Finder order (a cue listed twice is
/// kept twice).
std::vector<std::string> ungroupedCues(const Groups& groups, const std::vector<std::string>& familyCues);
/// The numbered variants shown under a group's cue: the family's cues with the same base name
/// (case ignored) other than the base itself, as written, in Finder order.
std::vector<std::string> variants(std::string_view cue, const std::vector<std::string>& familyCues);

/// The groups with a new empty "New Group" of colour 13 appended.
Groups addGroup(Groups groups);
/// The group at `index` swapped with the one before (`up`) or after it; unchanged at either end.
Groups moveGroup(Groups groups, size_t index, bool up);
/// Every group of that id removed. Its cues go nowhere: the family's among them show as
/// ungrouped again.
Groups deleteGroup(Groups groups, const selvy::Uuid& id);
/// The first occurrence of the cue (groups in order, then their cues) swapped with its
/// neighbour `offset` (−1 or +1) away in its group; unchanged at the group's edges.
Groups moveCue(Groups groups, std::string_view cue, int offset);
/// The first occurrence of the cue removed from its group, then the cue added to the target.
Groups moveCueToGroup(Groups groups, std::string_view cue, const selvy::Uuid& target);
/// The cue appended to the target group; unchanged when that group is gone or holds it.
Groups addCueToGroup(Groups groups, std::string_view cue, const selvy::Uuid& target);
/// The palette entry a stored colour shows as: clamped into 0 … 69.
int64_t shownColor(int64_t stored);
/// The group of that id with the palette entry nearest `hex` as its colour.
Groups setColor(Groups groups, const selvy::Uuid& id, std::string_view hex);
/// The group of that id renamed; any text, the empty one included.
Groups rename(Groups groups, const selvy::Uuid& id, std::string name);
/// The default palette: the same ids every time in one run of the program.
Groups defaults();

/// The palette sheet's edits. Structural changes (groups and cues moved, added, deleted, a
/// colour picked) are stored at once; a name is stored when its editing ends, not at each
/// keystroke; "Reset to Default" is only done once the user confirmed it. Storing hands the
/// whole list to `store`, which writes the file off the main thread.
class Editor {
public:
    Editor(Groups groups, std::function<void(const Groups&)> store);

    /// The groups as the sheet shows them, the name being typed included.
    const Groups& groups() const { return m_groups; }
    /// The selected cue's name; none when nothing is selected.
    const std::optional<std::string>& selected() const { return m_selected; }

    /// The stored groups changed elsewhere (the file was changed by another app): shown unless a
    /// name is being typed, in which case the edit ends on the new list.
    void replace(Groups groups);

    void toggleSelection(const std::string& cue);
    void addGroup();
    void moveGroup(size_t index, bool up);
    void deleteGroup(const selvy::Uuid& id);
    void moveCue(const std::string& cue, int offset);
    void moveCueToGroup(const std::string& cue, const selvy::Uuid& target);
    void addCueToGroup(const std::string& cue, const selvy::Uuid& target);
    void setColor(const selvy::Uuid& id, std::string_view hex);
    /// A keystroke in a group's name field: shown, not stored.
    void editName(const selvy::Uuid& id, std::string name);
    /// The name field lost focus or Return was pressed: the name is stored when it changed.
    void finishEditing();
    /// Puts the default palette back and clears the selection when `confirmed`; returns
    /// whether it did.
    bool resetToDefault(bool confirmed);

private:
    void commit(Groups groups);

    Groups m_groups;
    Groups m_stored;
    std::optional<std::string> m_selected;
    std::function<void(const Groups&)> m_store;
};

}  // namespace kestrova::cuepalette
