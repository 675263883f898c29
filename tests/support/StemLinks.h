#pragma once

// What a set's stem links lead to, and how a rename of its song changes them.

#include "support/TestSupport.h"

#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace selvy::test {

/// The relative paths of the set's audio clips whose file is neither at the clip's path nor at
/// its relative path from the set's folder: clips that play nothing. Empty when every clip plays.
inline std::vector<std::string> clipsPlayingNothing(const std::filesystem::path& set)
{
    pugi::xml_document document;
    const std::string xml = gunzipFile(set);
    if (!document.load_buffer(xml.data(), xml.size())) return {"(no readable set)"};
    std::vector<std::string> silent;
    for (const pugi::xpath_node ref : document.select_nodes("//AudioClip/SampleRef/FileRef")) {
        const std::string path = ref.node().child("Path").attribute("Value").value();
        const std::string relative = ref.node().child("RelativePath").attribute("Value").value();
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error) && !std::filesystem::is_regular_file(set.parent_path() / relative, error))
            silent.push_back(relative);
    }
    return silent;
}

/// `xml`, the text of the set that was at `before`, with its stem links naming the stems as a
/// rename of the song that moved the set to `after` named and placed them: the song folder's
/// stem folder, and each "Part | <old short name>" stem as "Part | <new short name>" (the short
/// names are the two sets' file names). Nothing else changes.
inline std::string withStemsRenamed(std::string xml, const std::filesystem::path& before, const std::filesystem::path& after)
{
    const auto replaceAll = [&xml](const std::string& from, const std::string& to) {
        for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size())) xml.replace(at, from.size(), to);
    };
    replaceAll((before.parent_path() / "_MultiTracks").string() + "/", (after.parent_path() / "_MultiTracks").string() + "/");
    const std::string oldShort = before.stem().string();
    const std::string newShort = after.stem().string();
    for (const auto& entry : std::filesystem::directory_iterator(after.parent_path() / "_MultiTracks")) {
        const std::string stem = entry.path().filename().string();
        const size_t bar = stem.rfind(" | ");
        if (bar == std::string::npos || stem.compare(bar + 3, newShort.size(), newShort) != 0) continue;
        replaceAll(stem.substr(0, bar + 3) + oldShort + stem.substr(bar + 3 + newShort.size()), stem);
    }
    return xml;
}

}  // namespace selvy::test
