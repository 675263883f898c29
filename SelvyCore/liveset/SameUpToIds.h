#pragma once

#include <pugixml.hpp>

namespace selvy::liveset {

/// Whether two set trees say the same thing but for the Ids they were given: the same
/// elements, attributes and texts throughout, where each element Id (and each PointeeId that
/// names one) of `a` stands for exactly one Id of `b`, and back. Text made only of white space
/// and the `NextPointeeId` counter are not compared. Any other reference to an Id (a group
/// Id, a routing target) must match as written, so an answer of true is always safe to act
/// on: keeping `a` loses nothing `b` holds.
bool sameUpToIds(pugi::xml_node a, pugi::xml_node b);

}  // namespace selvy::liveset
