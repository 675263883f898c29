#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <set>
#include <string>

/// The merge's one running Id counter, and the passes that hand its Ids to copied elements.
namespace selvy::ALSMerger {

/// Hands out Ids one above the last, as decimal text. The merge starts it above every Id its
/// sets use, so no handed-out Id meets one already there.
class IdSource {
public:
    explicit IdSource(int64_t last) : m_last(last) {}

    /// The next Id: one above the last handed out.
    std::string next() { return std::to_string(++m_last); }
    /// The last Id handed out (the start when none was).
    int64_t last() const { return m_last; }
    /// Makes sure every later Id lies above `used` (an Id some copied element already has),
    /// so a counter started at a fixed value never hands out an Id a large song brought along.
    void reserveThrough(int64_t used)
    {
        if (used > m_last) m_last = used;
    }

private:
    int64_t m_last;
};

/// Gives the element and every element below it that has an `Id` a fresh one, in document
/// order (an element before its children).
void reassignIds(pugi::xml_node element, IdSource& ids);

/// True for `AutomationTarget` and any element whose name ends in "ModulationTarget".
bool isTargetElement(pugi::xml_node element);

/// In document order, an automation or modulation target whose `Id` was seen before and that
/// no `PointeeId` names (`referenced`) gets a fresh Id; the first of each Id stays. `seen` is
/// updated as the walk goes; fresh Ids are not added to it.
void renumberDuplicateTargets(pugi::xml_node element, std::set<std::string>& seen, const std::set<std::string>& referenced,
                              IdSource& ids);

}  // namespace selvy::ALSMerger
