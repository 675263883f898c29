#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

/// Pointing an audio track of a set at a stem file. The writers fill elements a template
/// track already holds; apart from a file reference's "RelativePathType" and the
/// "WarpMarker" entries they create nothing, and each step whose element is missing is passed
/// over. Numbers must be finite (and within the 64-bit range where written as integers).
namespace selvy::MultiTracksImporter {

/// A point of a warped clip: where in the file (seconds) lands on which arrangement beat.
struct WarpPoint {
    double seconds = 0;
    double beats = 0;  // a length measured from audio, not a grid position
    bool operator==(const WarpPoint&) const = default;
};

/// For every "FileRef" below `element` (not itself), in document order: "RelativePath",
/// "Path" and "OriginalFileSize" get the relative path, the absolute path and the size; with
/// a type given, "RelativePathType" (appended when missing) gets it.
void setFileRefs(pugi::xml_node element, std::string_view relativePath, std::string_view absolutePath, int64_t fileSize,
                 std::optional<std::string_view> relativePathType);

/// Makes the track's first "AudioClip" play the whole file once, unwarped, from beat 0 to
/// `endBeats`: start and end, the loop region in seconds (off), "IsWarped" false, the
/// sample's length in frames and rate, the clip's name and colour. Nothing happens for a
/// track without a clip.
void fillAudioClip(pugi::xml_node track, std::string_view clipName, int colorIndex, double endBeats, double durationSeconds,  // a length measured from audio, not a grid position
                   double sampleRate);

/// Like `fillAudioClip` for a warped clip: the loop region in beats, "IsWarped" true, the
/// warp mode, and the warp markers replaced by one per point (Ids 0, 1, 2 … local to the
/// clip). Nothing happens with fewer than two points or without a clip.
void fillWarpedAudioClip(pugi::xml_node track, std::string_view clipName, int colorIndex, const std::vector<WarpPoint>& warpPoints,
                         int warpMode, double endBeats, double durationSeconds, double sampleRate);  // a length measured from audio, not a grid position

}  // namespace selvy::MultiTracksImporter
