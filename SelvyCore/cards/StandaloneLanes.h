#pragma once

#include "liveset/TempoAutomation.h"
#include "liveset/TimedName.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

/// Single control lanes rendered on the built-in track template, for tools that insert a
/// lane into another set: a spoken-guide lane that calls out a song's sections, and a click
/// track for a stretch of a song. Nothing here touches a song's own set file or throws.
namespace selvy::cards {

/// The meter events of the window [start, start + length), relative to its start: the meter
/// in force at the start at beat 0 (the first event's when all lie later, 4/4 for none), then
/// every change strictly inside the window.
std::vector<liveset::TimeSignatureEvent> metersInWindow(std::vector<liveset::TimeSignatureEvent> meters, double start, double length);

/// A "CLICK" track of the template over `length` beats: one-bar click clips per meter (4/4
/// when there are none), every pad playing the click family's sample from the "Click
/// Samples" of `userLibrary`'s system folder, pitched by `pitches` and muted by `mutes` (upper
/// case pad name keys), sampler volumes at 0 dB. Returned in a holder document whose document
/// element is the track (the template's Ids kept); none when the length is not above 0 or the
/// template cannot be read or written.
std::unique_ptr<pugi::xml_document> makeClickTrack(const std::vector<liveset::TimeSignatureEvent>& meters, std::string_view clickFamily,
                                                   const std::map<std::string, int64_t>& pitches,
                                                   const std::map<std::string, bool>& mutes, double length,
                                                   const std::filesystem::path& userLibrary);

/// The spoken-guide lane `lane` ("+GUIDE" or "+LOOPGUIDE") of the template calling out the
/// sections a bar early (the loop lane names the section before), its pads laid out in
/// `cueOrder` and pointed at `family`'s recordings in `userLibrary`. Returned in a holder
/// document whose document element is the track (the template's Ids kept); none when the
/// length is not above 0 or the template or a writer fails.
std::unique_ptr<pugi::xml_document> renderGuideLaneTrack(std::string_view lane, const std::vector<liveset::TimedName>& sections,
                                                         std::string_view family, const std::vector<liveset::TimeSignatureEvent>& meters,
                                                         const std::vector<std::string>& cueOrder, double length,
                                                         const std::filesystem::path& userLibrary);
/// `renderGuideLaneTrack` of "+GUIDE".
std::unique_ptr<pugi::xml_document> renderGuideTrack(const std::vector<liveset::TimedName>& sections, std::string_view family,
                                                     const std::vector<liveset::TimeSignatureEvent>& meters,
                                                     const std::vector<std::string>& cueOrder, double length,
                                                     const std::filesystem::path& userLibrary);
/// `renderGuideLaneTrack` of "+LOOPGUIDE".
std::unique_ptr<pugi::xml_document> renderLoopGuideTrack(const std::vector<liveset::TimedName>& sections, std::string_view family,
                                                         const std::vector<liveset::TimeSignatureEvent>& meters,
                                                         const std::vector<std::string>& cueOrder, double length,
                                                         const std::filesystem::path& userLibrary);

/// Inserts into the target set (its root) a click track for the beats [start, end) at
/// `start`, in the meters in force there: fresh Ids, before the return tracks, out of any
/// group, one send per return track. False, with the target unchanged, when the range is
/// empty or reversed or no track could be made.
bool insertClickTrack(pugi::xml_node targetRoot, const std::vector<liveset::TimeSignatureEvent>& meters, std::string_view clickFamily,
                      const std::map<std::string, int64_t>& pitches, double start, double end,
                      const std::filesystem::path& userLibrary);

}  // namespace selvy::cards
