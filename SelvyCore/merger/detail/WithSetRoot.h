#pragma once

#include "liveset/ALSDocument.h"

#include <exception>

namespace selvy::ALSMerger {

template <class Item>
std::vector<Item> withSetRoot(const std::filesystem::path& setFile, const std::function<std::vector<Item>(pugi::xml_node)>& reader)
{
    try {
        const ALSDocument document = ALSDocument::load(setFile);
        if (!document.root()) return {};
        return reader(document.root());
    } catch (const std::exception&) {
        // A set that cannot be read gives nothing to merge from; the merge reports the song.
        return {};
    }
}

}  // namespace selvy::ALSMerger
