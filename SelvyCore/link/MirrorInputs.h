#pragma once

#include "link/LiveMirror.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy::link {

/// One song or click loop of a built set with the inputs of its read-back.
struct MirrorInput {
    std::string title;          ///< the title locator's title
    LiveMirror::Input input;
};

/// The songs and click loops of a built set (its title locators and "SONG END" locators), in
/// set order, with their section records as the companion would report them: each section
/// locator from its beat to the next one, the tempo and meter in force at its start. A song's
/// map is read from the same section locators (a set carries no song cards), leaving out the
/// click loops inside it ("LOOP" sections and the "COUNT-IN" in front of one). A click loop is a
/// song whose title holds the "Click loop" field. Empty for a set without songs; never throws.
std::vector<MirrorInput> mirrorInputs(pugi::xml_node root);

}  // namespace selvy::link
