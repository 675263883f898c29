#pragma once

#include <filesystem>
#include <pugixml.hpp>

/// Sample references that survive a move to another set file. A set names each audio file in
/// a `FileRef`, usually relative to the set's folder or its project folder; once elements are
/// copied into a set saved elsewhere those relative places no longer hold. These passes make
/// every reference carry the absolute path of its file as found from the set it came from.
namespace selvy::ALSMerger {

/// The set's project folder: the nearest folder, from the set's own folder upwards (the root
/// folder itself never tested), that holds an entry named "Ableton Project Info"; the set's
/// folder when none does.
std::filesystem::path projectFolder(const std::filesystem::path& setFile);

/// Rewrites every `FileRef` below `element` (read from `setFile`) in place:
/// - a legacy reference (it has a `Name` or `HasRelativePath` child) becomes the current layout
///   resolved from the set's folder: `RelativePathType` (kept), `RelativePath`, `Path`, `Type`
///   "2", empty pack name and id, `OriginalFileSize` (0 when the file is missing), `OriginalCrc`
///   "0", empty `SourceHint`, whether or not the file exists;
/// - a current reference relative to the set's folder ("1") or project folder ("3") whose file
///   exists gets that file's absolute `Path`, and becomes an absolute reference
///   (`RelativePathType` "0", empty `RelativePath`) so that Live, opening the set from another
///   folder, never finds a different file of the same relative name there first.
/// Other references, and those whose file cannot be found, stay as they are. Never fails;
/// each folder and file is asked about once per call.
void rebaseSampleRefs(pugi::xml_node element, const std::filesystem::path& setFile);

}  // namespace selvy::ALSMerger
