#pragma once

#include <filesystem>
#include <string_view>

/// Brings the system folder's "Guide Samples" to the one layout the index reads: every
/// top-level family holds "MAIN" (its recordings, flat) and "_Imported"; a MultiTracks
/// "X Guides" folder becomes the family "X"; sample names lose a leading language word.
/// Run after imports, stock installs and library moves. Nothing here throws: a step that
/// fails is left undone and tried again next time. The tidy never deletes a recording that
/// has no identical copy left, nor any file that is not a guide recording.
namespace selvy::GuidePack {

/// Lays out the top-level families of the User Library's Guide Samples, then strips
/// language prefixes in every installed family. Families inside collections are only
/// stripped. A family's "_AltRefs" is left as it is.
void normalizeGuideSamples(const std::filesystem::path& userLibrary);

/// True for a folder that is no family itself but has a family folder directly below it
/// ("_Imported" and hidden folders not counted), such as "Stock" or "MultiTracks".
bool isCollection(const std::filesystem::path& folder);

/// Renames "ENGLISH - Verse.wav" to "Verse.wav" (and its ".asd" analysis file along) in the
/// "MAIN" and "_Imported" folders of every installed family, unless that name is taken; when
/// it is taken by the same bytes, the prefixed file is a duplicate and goes.
void stripLanguagePrefixes(const std::filesystem::path& userLibrary);

/// True when the text, trimmed and upper-cased, starts with ENGLISH, SPANISH, FRENCH, PORTUG
/// or GERMAN.
bool isLanguagePrefix(std::string_view text);

/// Moves every guide recording below `source` (at any depth) flat into `destination`. A
/// recording whose name is taken there stays where it is, unless it holds the same bytes as
/// the one there, in which case it is a duplicate and goes.
void gatherAudio(const std::filesystem::path& source, const std::filesystem::path& destination);

/// True when a guide recording lies anywhere below the folder.
bool containsAudio(const std::filesystem::path& folder);

/// Removes the folder when it holds nothing, or only hidden entries.
void removeFolderIfEmpty(const std::filesystem::path& folder);

}  // namespace selvy::GuidePack
