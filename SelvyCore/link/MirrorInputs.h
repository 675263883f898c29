#pragma once

#include "link/LiveMirror.h"
#include "songcard/SongCard.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy {
struct Environment;
}

namespace selvy::link {

/// One song or click loop of a built set with the inputs of its read-back.
struct MirrorInput {
    std::string title;          ///< the title locator's title
    LiveMirror::Input input;
};

/// The card of the built song a stem file belongs to; absent when it belongs to none.
using StemCardLookup = std::function<std::optional<songcard::SongCard>(const std::filesystem::path& stemFile)>;

/// The songs and click loops of a built set (its title locators and "SONG END" locators), in
/// set order, with their section records as the companion would report them: each section
/// from its beat to the next one, the tempo and meter in force at its start. A song's first
/// section shares its beat with the title locator and has no locator of its own: its name is
/// the "SECTIONS" clip that starts there (for a click loop without one, the stretch before its
/// "LOOP" is its count-in, and a loop with no section at all is one "LOOP").
///
/// A song's map is the song map of its card when `cards` finds one through the stem files the
/// song plays (the song as it was built), and the span then carries as its hint the card's
/// named arrangement it plays exactly, when there is one. Otherwise the map is read from the
/// same sections, leaving out the click loops inside it ("LOOP" sections and the "COUNT-IN" in
/// front of one), and there is no hint. A click loop is a song whose title holds the "Click
/// loop" field. Empty for a set without songs; never throws (a lookup that throws counts as
/// no card).
std::vector<MirrorInput> mirrorInputs(pugi::xml_node root, const StemCardLookup& cards = {});

/// The card of the built song whose "_MultiTracks" folder holds `stemFile`: the card of the
/// song folder's set. Absent for a file outside such a folder, a folder without a set, or a set
/// without a readable card with a song map. Reads the disk; never throws.
std::optional<songcard::SongCard> builtSongCardOfStem(const std::filesystem::path& stemFile, const Environment& environment);

}  // namespace selvy::link
