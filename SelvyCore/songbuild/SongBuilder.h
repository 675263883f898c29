#pragma once

#include "liveset/ALSDocument.h"
#include "liveset/BuildError.h"
#include "liveset/SetTracks.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string_view>

/// The object every song build and every in-place edit of a built song works through: it
/// owns one open set from loading until saving. The readers and writers of the set's
/// contents are free functions of this namespace over the set's root element, spread over
/// the files of their areas.
namespace selvy::songbuild {

/// One open set being built or edited. Used by one task at a time; never reused for a
/// second set. Nothing reaches the disk before `save`.
class SongBuilder {
public:
    /// Loads the set (gzip or zlib, XML with whitespace and CDATA kept). Throws the
    /// `FileError`, `GzipError` or `XMLParseError` of the load unchanged.
    explicit SongBuilder(const std::filesystem::path& setFile);
    /// Takes over a document opened elsewhere.
    explicit SongBuilder(ALSDocument doc);
    /// Takes a set already loaded from `setFile` (a build loads its template on another
    /// thread while it reads the package), as the constructor from the file would.
    SongBuilder(ALSDocument doc, const std::filesystem::path& setFile);

    SongBuilder(SongBuilder&&) noexcept = default;
    SongBuilder& operator=(SongBuilder&&) noexcept = default;

    ALSDocument& doc() { return m_doc; }
    const ALSDocument& doc() const { return m_doc; }
    /// The `Ableton` element; empty for a document without a root.
    pugi::xml_node root() const { return m_doc.root(); }
    /// The root's `LiveSet`; empty when missing.
    pugi::xml_node liveSet() const { return m_doc.liveSet(); }

    /// The track named exactly `name` (case-sensitive, untrimmed) among `LiveSet/Tracks`.
    /// Throws `BuildError::trackNotFound(name)` when there is none (also without a track list).
    pugi::xml_node requireTrack(std::string_view name) const;

    /// Writes the set to `file`: clears the click grooves, rebases the template project's
    /// sample paths by one level unless the file lies in a song's project folder, and
    /// replaces the file atomically (temporary file, then rename). Throws `GzipError` or
    /// `FileError`; an existing file is then left as it was and nothing half-written stays.
    /// The document keeps the normalisation either way.
    void save(const std::filesystem::path& file);
    /// What `save` changes in the tree before it writes; after it, a write of the document
    /// only reads the tree.
    void prepareToSave(const std::filesystem::path& file);

private:
    ALSDocument m_doc;
};

/// Every `RelativePath` `Value` that starts "../../../LIVE PLAYING/Tracks Template Project/"
/// loses its first "../": the path a set directly in its song folder needs. Returns how many
/// values changed.
int rebaseTemplateProjectForSongFolder(pugi::xml_node root);

}  // namespace selvy::songbuild
