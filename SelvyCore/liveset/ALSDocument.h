#pragma once

#include <filesystem>
#include "liveset/LiveVersion.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace selvy {

/// One open Live set: the parsed XML tree of a ".als" file, read whole and written whole.
/// Elements handed out are nodes of this tree, shared and not copied. Not safe for use from
/// two threads at once.
class ALSDocument {
public:
    /// Reads, inflates (gzip or zlib) and parses the file, keeping whitespace and CDATA.
    /// Throws `FileError` (unreadable), `GzipError` (not gzip, damaged or truncated) or
    /// `XMLParseError` (not well-formed XML, a character XML does not allow among it, or
    /// empty). Never returns a partial document.
    static ALSDocument load(const std::filesystem::path& file);
    /// `load`, handing the file's bytes as read (compressed, as on disk) to `compressed` too,
    /// for a caller that keeps them. Throws as `load` does.
    static ALSDocument load(const std::filesystem::path& file, std::string& compressed);
    /// `load` of a set file's bytes read already (compressed, as on disk): no file is read, and
    /// none is counted. `source` names the data in errors. Throws as `load` does, bar `FileError`.
    static ALSDocument loadBytes(std::string_view compressed, const std::string& source);
    /// Parses set XML held in memory (uncompressed), as `load` does after inflating.
    /// `source` names the data in errors.
    static ALSDocument parse(std::string_view xml, const std::string& source);
    /// Wraps a tree parsed or built elsewhere, unchecked.
    explicit ALSDocument(std::unique_ptr<pugi::xml_document> xml);

    ALSDocument(ALSDocument&&) noexcept = default;
    ALSDocument& operator=(ALSDocument&&) noexcept = default;

    /// A deep copy of the tree, written out byte for byte as this one would be: how a batch
    /// builds every song from one parse of the template.
    ALSDocument copy() const;

    /// Serialises (UTF-8, version 1.0, whitespace as held, empty elements compact, characters
    /// XML does not allow left out of names and values), gzips
    /// and replaces the file atomically. Throws `GzipError` or `FileError`; on failure the
    /// old file is left as it was. The document stays usable.
    void write(const std::filesystem::path& file) const;

    /// The XML text `write` would compress.
    std::string xmlText() const;

    /// The root element; empty for a document without one.
    pugi::xml_node root() const;
    /// The root's `LiveSet` child element; empty when there is none.
    pugi::xml_node liveSet() const;
    /// The root's attribute of that name; absent when there is no root or no such attribute.
    std::optional<std::string> rootAttribute(std::string_view name) const;
    /// The root's "Creator" attribute, e.g. "Ableton Live 12.4.2"; absent when missing.
    std::optional<std::string> creator() const { return rootAttribute("Creator"); }
    /// The root's "MajorVersion" attribute; absent when missing.
    std::optional<std::string> majorVersion() const { return rootAttribute("MajorVersion"); }

    /// Sets the root's MajorVersion, MinorVersion, SchemaChangeCount, Creator and Revision to
    /// the version's values (existing attributes keep their place; missing ones are appended
    /// in that order). Nothing else changes; a document without a root is left alone.
    void stamp(LiveVersion version);

    pugi::xml_document& xml() { return *m_xml; }
    const pugi::xml_document& xml() const { return *m_xml; }

    /// The compressed bytes `write` puts in the file. Throws `GzipError` naming `source`.
    std::string gzipped(const std::string& source) const;

    /// Writes the XML text `write` would compress to `writer`, in pieces.
    void serialize(pugi::xml_writer& writer) const;

    /// Gives the document the declaration a write puts first (version 1.0, UTF-8). A write
    /// does this itself; after this call it changes nothing in the tree, so other threads may
    /// read the tree while it is written.
    void settleDeclaration();

private:
    std::unique_ptr<pugi::xml_document> m_xml;
    // Text after the root element is not part of the tree; remember whether the file ended
    // with a line break so a set written back unchanged keeps its last byte.
    bool m_endsWithLineBreak = true;
};

/// How many set files this process has loaded and written so far. A diagnostic for tests and
/// benchmarks that keep the build from reading one set twice; it changes nothing.
struct SetFileCounts {
    uint64_t loads = 0;   ///< `ALSDocument::load` calls that read a file
    uint64_t writes = 0;  ///< `ALSDocument::write` calls that replaced a file
};
SetFileCounts setFileCounts();

/// Parse options every set reader uses: whitespace text and CDATA kept, declaration kept.
inline constexpr unsigned int kSetParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_cdata | pugi::parse_declaration;

/// Parses one XML element (e.g. a clip) from text into a holder document that owns it.
/// Throws `XMLParseError` naming `what` when the text is not one well-formed element.
std::unique_ptr<pugi::xml_document> parseFragment(std::string_view xml, const std::string& what);

}  // namespace selvy
