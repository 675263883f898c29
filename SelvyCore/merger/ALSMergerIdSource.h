#pragma once

#include "foundation/Limits.h"

#include <cstdint>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>

/// The merge's one running Id counter, and the passes that hand its Ids to copied elements.
namespace selvy::ALSMerger {

/// Thrown when a merge would hand out an Id past `Limits::maxMergeElementId`: a text Live could
/// not read back as the number it was meant to be.
class IdRangeError : public std::runtime_error {
public:
    IdRangeError();
};

/// Hands out Ids one above the last, as decimal text. The merge starts it above every Id its
/// sets use, so no handed-out Id meets one already there. Never hands out an Id above
/// `Limits::maxMergeElementId`: `next` throws `IdRangeError` instead of wrapping round.
class IdSource {
public:
    explicit IdSource(int64_t last) : m_last(last) {}

    /// The next Id: one above the last handed out. Throws `IdRangeError` past the limit.
    std::string next()
    {
        if (m_last >= Limits::maxMergeElementId) throw IdRangeError();
        return std::to_string(++m_last);
    }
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

/// What `assignFreshIds` does with an `Id` of "0". Live numbers some one-of-a-kind children 0
/// (`AuPluginInfo`): a device built from a stored text keeps those. A copy placed beside its
/// source needs every Id new, or it shares the source's 0 among the same siblings.
enum class ZeroIds { renumber, keep };

/// Gives the element and every element below it whose `Id` is a whole number a fresh one from
/// `ids`, in document order (an element before its children); an `Id` of "0" only with
/// `ZeroIds::renumber`. Texts that are no whole number stay.
void assignFreshIds(pugi::xml_node element, IdSource& ids, ZeroIds zero = ZeroIds::renumber);

/// True for `AutomationTarget` and any element whose name ends in "ModulationTarget".
bool isTargetElement(pugi::xml_node element);

/// In document order, an automation or modulation target below `root` whose `Id` repeats an
/// earlier target's gets a fresh Id from `ids`, unless a `PointeeId` below `root` names that
/// Id (an envelope points at it, and which copy it means cannot be told). The first of each
/// Id stays; fresh Ids are not compared again.
void dedupeTargetIds(pugi::xml_node root, IdSource& ids);

}  // namespace selvy::ALSMerger
