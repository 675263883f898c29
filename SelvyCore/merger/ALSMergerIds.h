#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <set>
#include <string>

/// Moving the element Ids of a subtree copied from one set into another, together with the
/// elements that point at them. Edits in place; never throws.
namespace selvy::ALSMerger {

/// The element names whose `Value` holds another element's Id: "PointeeId", "TrackGroupId",
/// "LinkedTrackGroupId", "BranchDeviceId", "LockId", "ReWireDeviceMidiTargetId". Built once.
const std::set<std::string, std::less<>>& idReferenceNames();

/// Adds `offset` to every nonzero integer "Id" attribute of the subtree (the element itself
/// included) and to every `Value` above 0 of its id-reference elements. "Id" "0", references
/// of 0 or below (a `TrackGroupId` of "-1") and texts that are not integers stay as they are;
/// sums are written as plain decimal text ("+007" with offset 10 becomes "17").
void shiftIds(pugi::xml_node element, int64_t offset);

/// The merge's walk over a copied song subtree: like `shiftIds`, but an "Id" of "0" moves too
/// and so does a reference `Value` of "0"; only negative references ("-1": none) stay.
void offsetSongIds(pugi::xml_node element, int64_t offset);

}  // namespace selvy::ALSMerger
