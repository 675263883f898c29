#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvy {

/// The root element of a set file as its start tag reads: its name and attributes in file
/// order (e.g. MajorVersion, MinorVersion, Creator), without the rest of the set.
struct SetHeader {
    std::string rootName;
    std::vector<std::pair<std::string, std::string>> attributes;

    /// The first attribute of that name; absent when there is none.
    std::optional<std::string> attribute(std::string_view name) const;
    /// "Creator", e.g. "Ableton Live 12.1.5"; absent when missing.
    std::optional<std::string> creator() const { return attribute("Creator"); }
    /// "MajorVersion"; absent when missing.
    std::optional<std::string> majorVersion() const { return attribute("MajorVersion"); }

    bool operator==(const SetHeader&) const = default;
};

/// Reads the root element's start tag of a set file, inflating only the first kilobytes of a
/// large set. The values are those `ALSDocument::load(file).root()` holds. A file whose
/// beginning does not read as a set's is loaded whole instead, so it fails exactly as
/// `ALSDocument::load` does: `FileError` (unreadable), `GzipError` (not gzip or zlib, damaged,
/// truncated), `XMLParseError` (not XML, empty, no root element). Damage after the root's
/// start tag is not seen.
SetHeader readSetHeader(const std::filesystem::path& file);

/// Why `file` cannot be read as a Live set, as a sentence naming it: missing or not a file,
/// larger than any set (refused before it is read), not gzip, damaged at its start, not XML, or
/// XML whose root is not a Live set's "Ableton". None when its start reads as a set's; damage
/// further in is not seen. Never throws.
std::optional<std::string> setFileProblem(const std::filesystem::path& file);

namespace detail {

/// Where the root element's start tag of XML text ends.
struct RootTagEnd {
    enum class State {
        found,     ///< `offset` is the position of the tag's closing '>'
        needMore,  ///< the text seen so far is a well-formed beginning without the whole tag
        unusual,   ///< a beginning this scanner does not follow (doctype, text, not XML)
    };
    State state = State::needMore;
    size_t offset = 0;
};
/// Scans a document's beginning: byte-order mark, declaration, processing instructions,
/// comments and white space, then the root's start tag (quoted values may hold '>').
RootTagEnd findRootTagEnd(std::string_view text);

}  // namespace detail

}  // namespace selvy
