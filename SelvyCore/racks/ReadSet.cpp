/*
 * Loads a set file and turns a thrown standard exception or a missing root element into an absent
 * document.
 */
#include "racks/ReadSet.h"

#include <exception>

namespace selvy::racks {

std::optional<ALSDocument> openSetQuietly(const std::filesystem::path& file)
{
    try {
        ALSDocument document = ALSDocument::load(file);
        if (!document.root()) return std::nullopt;
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace selvy::racks
