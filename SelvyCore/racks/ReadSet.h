#pragma once

#include "liveset/ALSDocument.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <type_traits>

/// Reading a set file for a reader that must not fail.
namespace selvy::racks {

/// The set file read, inflated and parsed as `ALSDocument::load` does; absent when any step
/// fails or the document has no root element. Never throws.
std::optional<ALSDocument> openSetQuietly(const std::filesystem::path& file);

/// `reader`'s answer for the root of the set file; `reader`'s empty answer (a value-initialised
/// result) when the set cannot be read.
template <typename Reader>
auto readSet(const std::filesystem::path& file, Reader&& reader) -> std::invoke_result_t<Reader, pugi::xml_node>
{
    using Result = std::invoke_result_t<Reader, pugi::xml_node>;
    const std::optional<ALSDocument> document = openSetQuietly(file);
    if (!document) return Result{};
    return reader(document->root());
}

}  // namespace selvy::racks
