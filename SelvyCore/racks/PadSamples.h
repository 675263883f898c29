#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string_view>

/// Pointing the samplers of a guide Drum Rack pad at a recording. Files are never copied or
/// converted: a pad refers to its recording by absolute path. Only file attributes and audio
/// headers are read; nothing here throws.
namespace selvy::racks {

/// Makes the pad ("DrumBranch") play the whole file: every `SampleRef`'s `FileRef` points at
/// it (with its size when known), `DefaultDuration` and `DefaultSampleRate` take its frames
/// and whole-hertz rate, and every `MultiSamplePart` starts at 0, is named after the file's
/// base name and ends, with its sustain and release loops, at the last frame. When the audio
/// cannot be read the references are still pointed and the parts still get start and name;
/// lengths, rates, ends and loops keep their values. Missing elements are not created.
void loadPadSample(pugi::xml_node pad, const std::filesystem::path& file);

/// Puts a cue on a free pad of the first rack ("Branches") below `holder`, searching from the
/// last pad back: a pad whose note is readable, within 0…127 and not in `usedNotes`, and whose
/// first `SampleRef` has a `FileRef`. The pad is named after the cue, its first sample
/// reference points at the file and its note joins `usedNotes`. Absent, with nothing written,
/// when no pad is free. Lengths, rates and sample parts stay as they were.
std::optional<int64_t> assignCueToFreePad(std::string_view cueName, const std::filesystem::path& file,
                                          pugi::xml_node holder, std::set<int64_t>& usedNotes);

/// The file's size in bytes; absent when its attributes cannot be read.
std::optional<uint64_t> fileSize(const std::filesystem::path& file);

}  // namespace selvy::racks
