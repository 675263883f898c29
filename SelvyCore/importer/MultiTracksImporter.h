#pragma once

#include "importer/MultiTracksDetector.h"

#include <filesystem>
#include <pugixml.hpp>
#include <string_view>

/// The built-in template sets and the track helpers of the MultiTracks import.
namespace selvy::MultiTracksImporter {

/// The built-in song template "TracksTemplate.als". When the resource is missing the program
/// stops with "SelvyCore bundle is missing its TracksTemplate.als resource.". The file is
/// neither opened nor checked.
std::filesystem::path tracksTemplateURL();
/// Another name of `tracksTemplateURL`, used by the set code.
inline std::filesystem::path bundledTemplate() { return tracksTemplateURL(); }

/// The built-in skeleton set: "Skeleton.als" (Live 12) or "Skeleton11.als" (Live 11). A missing
/// resource stops the program with "SelvyCore bundle is missing its <name>.als resource.",
/// only for the skeleton asked for.
std::filesystem::path skeletonURL(bool live12 = true);
/// Another name of `skeletonURL`, used by the set code.
inline std::filesystem::path bundledSkeleton(bool live12) { return skeletonURL(live12); }

/// Writes the name into the `Value` of "Name/EffectiveName" and of "Name/UserName" of the
/// track, each only when that element exists (the attribute is added when missing). Nothing
/// happens for a track without `Name`.
void setTrackName(pugi::xml_node track, std::string_view name);

/// The import reads a download's name the way the detector does.
using MultiTracksDetector::parseDownloadName;
using MultiTracksDetector::ParsedName;

}  // namespace selvy::MultiTracksImporter
