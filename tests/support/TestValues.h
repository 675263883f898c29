#pragma once

// Values the tests read back out of built sets, song cards and folders.

#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "songbuild/SongBuilder.h"
#include "songcard/CardJSON.h"

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy::test {

/// The Value at the path below the element; "?" when there is none.
inline std::string valueAt(pugi::xml_node element, std::string_view path)
{
    return XMLElement::valueAtPath(element, path).value_or("?");
}

/// The names of the built set's tracks, in order.
inline std::vector<std::string> trackNamesOf(const songbuild::SongBuilder& builder)
{
    std::vector<std::string> names;
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(builder.liveSet(), "Tracks")))
        names.push_back(liveset::trackName(track));
    return names;
}

/// The clips in the arrangement of the built set's track of that name.
inline std::vector<pugi::xml_node> arrangedClips(const songbuild::SongBuilder& builder, const char* track)
{
    return XMLElement::childElements(XMLElement::arrangerEvents(builder.requireTrack(track)));
}

/// The names of the folder's entries, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// The keys of a card object, in their written order.
inline std::vector<std::string> keysOf(const songcard::CardJSON& json)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    return keys;
}

}  // namespace selvy::test
