#pragma once

#include "liveset/ALSDocument.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace selvy {

/// A read-only look at an open set: what readers take instead of a path, so that a set is
/// parsed once however many facts are read from it. Cheap to copy; valid while the `OpenSet`
/// it came from lives and is not moved.
class SetView {
public:
    SetView(const ALSDocument& document, const std::filesystem::path& file) : m_document(&document), m_file(&file) {}

    /// The file the set was read from (or will be saved to).
    const std::filesystem::path& file() const { return *m_file; }
    /// The root element; empty for a document without one.
    pugi::xml_node root() const { return m_document->root(); }
    /// The root's `LiveSet`; empty when missing.
    pugi::xml_node liveSet() const { return m_document->liveSet(); }
    /// The root's "Creator" attribute; absent when missing.
    std::optional<std::string> creator() const { return m_document->creator(); }
    /// The root's "MajorVersion" attribute; absent when missing.
    std::optional<std::string> majorVersion() const { return m_document->majorVersion(); }
    /// The document itself, for readers that need more than the tree.
    const ALSDocument& document() const { return *m_document; }

private:
    const ALSDocument* m_document;
    const std::filesystem::path* m_file;
};

/// One set file, parsed once and owned until it is saved or dropped. Move-only; not safe for
/// use from two threads at once.
class OpenSet {
public:
    /// Reads and parses the file. Throws, naming the file and what is wrong with it:
    /// `FileError` (missing or unreadable), `GzipError` (not a compressed set, damaged or
    /// truncated), `XMLParseError` (not well-formed, empty, or beyond the set limits).
    static OpenSet open(const std::filesystem::path& file);

    /// Takes a document read or built elsewhere, to be known as `file`.
    OpenSet(ALSDocument document, std::filesystem::path file) : m_document(std::move(document)), m_file(std::move(file)) {}

    OpenSet(OpenSet&&) noexcept = default;
    OpenSet& operator=(OpenSet&&) noexcept = default;

    /// The read-only view readers take. Invalidated when this set is moved.
    SetView view() const { return SetView(m_document, m_file); }
    const std::filesystem::path& file() const { return m_file; }
    pugi::xml_node root() const { return m_document.root(); }
    ALSDocument& document() { return m_document; }
    const ALSDocument& document() const { return m_document; }

    /// Writes the set over its file atomically; the file stays as it was when that fails
    /// (`GzipError`, `FileError`). A finished song's set is rewritten through
    /// `saveInPlaceWithBackup` instead, which makes its backup first.
    void save() const { m_document.write(m_file); }

private:
    ALSDocument m_document;
    std::filesystem::path m_file;
};

}  // namespace selvy
