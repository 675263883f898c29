#pragma once

#include "cues/GuideCueMatcher.h"

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace selvy {

/// The built-in cue templates: log-mel fingerprints of spoken performance cues that ship in
/// the resource "PerfCueFingerprints.json", so cue detection has references even when a
/// guide family has no recording of a cue.
struct PerfCueFingerprints {
    int version = currentVersion;
    std::vector<GuideCueMatcher::CueTemplate> templates;

    /// The only version this system reads.
    static constexpr int currentVersion = 1;
    /// The score at which a cue counts as confirmed; published for clients.
    static constexpr float currentVoiceScore = 0.93f;
    /// Published beside it for clients.
    static constexpr float olderVoiceScore = 0.78f;

    /// The templates of the resource, loaded on the first call (thread-safe) and kept for
    /// the life of the process; empty when the resource is missing, unreadable, malformed
    /// or of another version.
    static const std::vector<GuideCueMatcher::CueTemplate>& builtin();

    /// The templates of a fingerprint file; empty on any failure or another version.
    static std::vector<GuideCueMatcher::CueTemplate> load(const std::filesystem::path& file);

    bool operator==(const PerfCueFingerprints&) const = default;
};

/// JSON form: {"version": integer, "templates": [CueTemplate]}; both keys required.
void to_json(nlohmann::json& json, const PerfCueFingerprints& fingerprints);
/// Throws nlohmann::json exceptions for a missing key or a wrong type.
void from_json(const nlohmann::json& json, PerfCueFingerprints& fingerprints);

}  // namespace selvy
