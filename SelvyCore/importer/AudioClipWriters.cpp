/*
 * Fills a track's existing audio clip with its name, colour, length and sample details, and points
 * file references at a sample. Both fill functions work on the first AudioClip found below the
 * track and share the helpers for loop and sample values. They differ in the unit of the loop: an
 * unwarped clip is measured in seconds, a warped one in beats.
 */
#include "importer/AudioClipWriters.h"

#include "foundation/PathName.h"
#include "importer/SetTime.h"
#include "liveset/XMLElement.h"
#include "liveset/detail/ChildValues.h"

#include <cmath>
#include <string>

namespace selvy::MultiTracksImporter {

namespace {

// The search goes through all levels below the track, depth first, and gives an empty node when
// there is no clip; callers must check for that.
pugi::xml_node firstAudioClip(pugi::xml_node track)
{
    return track.find_node([](pugi::xml_node node) { return XMLElement::isNamed(node, "AudioClip"); });
}

// `end` is already formatted and must be in the unit the clip's warp state calls for: seconds when
// unwarped, beats when warped. The loop range spans the whole clip even though looping itself is
// switched off.
void setLoop(pugi::xml_node clip, const std::string& end)
{
    const pugi::xml_node loop = XMLElement::firstChildNamed(clip, "Loop");
    detail::setExistingChildValue(loop, "LoopStart", "0");
    detail::setExistingChildValue(loop, "LoopEnd", end);
    detail::setExistingChildValue(loop, "StartRelative", "0");
    detail::setExistingChildValue(loop, "HiddenLoopStart", "0");
    detail::setExistingChildValue(loop, "HiddenLoopEnd", end);
    detail::setExistingChildValue(loop, "LoopOn", "false");
}

void setSampleAndLabel(pugi::xml_node clip, std::string_view clipName, int colorIndex, double durationSeconds, double sampleRate)
{
    const pugi::xml_node sampleRef = XMLElement::firstChildNamed(clip, "SampleRef");
    // The duration is stored in samples, rounded to the nearest: 2.5 seconds at 44100 gives
    // 110250.
    detail::setExistingChildValue(sampleRef, "DefaultDuration", std::to_string(std::llround(durationSeconds * sampleRate)));
    // The rate is cut to a whole number, not rounded, while the duration above uses it unrounded.
    detail::setExistingChildValue(sampleRef, "DefaultSampleRate", std::to_string(static_cast<long long>(std::trunc(sampleRate))));
    detail::setExistingChildValue(clip, "Name", clipName);
    detail::setExistingChildValue(clip, "Color", std::to_string(colorIndex));
}

}  // namespace

// Updates every FileRef below `element`, so all of them name the same file. Without a
// `relativePathType` the type already in the set is left alone.
void setFileRefs(pugi::xml_node element, std::string_view relativePath, std::string_view absolutePath, int64_t fileSize,
                 std::optional<std::string_view> relativePathType)
{
    // `Path` is read as it stands from wherever the set is opened; in the process that found the
    // file, a relative one still names the file meant.
    const std::filesystem::path given(absolutePath);
    const std::string path = given.is_absolute() ? std::string(absolutePath) : PathName::fromWorkingFolder(given).string();
    for (pugi::xml_node fileRef : XMLElement::descendantsNamed(element, "FileRef")) {
        detail::setExistingChildValue(fileRef, "RelativePath", relativePath);
        detail::setExistingChildValue(fileRef, "Path", path);
        detail::setExistingChildValue(fileRef, "OriginalFileSize", std::to_string(fileSize));
        if (relativePathType) {
            pugi::xml_node type = XMLElement::firstChildNamed(fileRef, "RelativePathType");
            // A FileRef that lacks this child gets one, so a type the caller asks for is always
            // written.
            if (!type) type = XMLElement::addChildNamed(fileRef, "RelativePathType");
            XMLElement::setAttributeValue(type, "Value", *relativePathType);
        }
    }
}

void fillAudioClip(pugi::xml_node track, std::string_view clipName, int colorIndex, double endBeats, double durationSeconds,
                   double sampleRate)
{
    const pugi::xml_node clip = firstAudioClip(track);
    if (!clip) return;
    detail::setExistingChildValue(clip, "CurrentStart", "0");
    detail::setExistingChildValue(clip, "CurrentEnd", music::xmlNumber(endBeats));
    // CurrentEnd counts beats but the loop of an unwarped clip counts seconds: 8 seconds at 120
    // beats a minute has its end at 16 and its loop end at 8.
    setLoop(clip, music::xmlNumber(durationSeconds));
    detail::setExistingChildValue(clip, "IsWarped", "false");
    setSampleAndLabel(clip, clipName, colorIndex, durationSeconds, sampleRate);
}

void fillWarpedAudioClip(pugi::xml_node track, std::string_view clipName, int colorIndex, const std::vector<WarpPoint>& warpPoints,
                         int warpMode, double endBeats, double durationSeconds, double sampleRate)
{
    const pugi::xml_node clip = firstAudioClip(track);
    // One point ties a single moment to a beat but gives no tempo; two are the least that do. With
    // fewer, the clip is left entirely unchanged.
    if (!clip || warpPoints.size() < 2) return;
    detail::setExistingChildValue(clip, "CurrentStart", "0");
    detail::setExistingChildValue(clip, "CurrentEnd", music::xmlNumber(endBeats));
    // Once warped, the loop is measured in beats, so it takes the same end as CurrentEnd; the
    // duration in seconds serves only the sample reference below.
    setLoop(clip, music::xmlNumber(endBeats));
    detail::setExistingChildValue(clip, "IsWarped", "true");
    detail::setExistingChildValue(clip, "WarpMode", std::to_string(warpMode));
    if (pugi::xml_node markers = XMLElement::firstChildNamed(clip, "WarpMarkers")) {
        // The layout text between the old markers goes with them.
        while (pugi::xml_node old = markers.first_child()) markers.remove_child(old);
        // Markers keep the order of `warpPoints` and are numbered from 0. Each pairs a time in the
        // sample with a beat: points (0 s, 0) and (2 s, 4) make the stretch between them run at
        // 120 beats a minute.
        for (size_t i = 0; i < warpPoints.size(); ++i) {
            pugi::xml_node marker = XMLElement::addChildNamed(markers, "WarpMarker");
            XMLElement::setAttributeValue(marker, "Id", std::to_string(i));
            XMLElement::setAttributeValue(marker, "SecTime", music::xmlNumber(warpPoints[i].seconds));
            XMLElement::setAttributeValue(marker, "BeatTime", music::xmlNumber(warpPoints[i].beats));
        }
    }
    setSampleAndLabel(clip, clipName, colorIndex, durationSeconds, sampleRate);
}

}  // namespace selvy::MultiTracksImporter
