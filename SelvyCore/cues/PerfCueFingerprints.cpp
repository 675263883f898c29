/*
 * Turns fingerprint JSON into templates in stages: load checks the object and the version's type,
 * from_json decodes it whole, and the version number is compared last. builtin runs load once on
 * the resource and hands out that one list.
 */
#include "cues/PerfCueFingerprints.h"

#include "foundation/FileError.h"
#include "foundation/Resources.h"

#include <nlohmann/json.hpp>

namespace selvy {

void to_json(nlohmann::json& json, const PerfCueFingerprints& fingerprints)
{
    json = nlohmann::json{{"version", fingerprints.version}, {"templates", fingerprints.templates}};
}

void from_json(const nlohmann::json& json, PerfCueFingerprints& fingerprints)
{
    json.at("version").get_to(fingerprints.version);
    json.at("templates").get_to(fingerprints.templates);
}

std::vector<GuideCueMatcher::CueTemplate> PerfCueFingerprints::load(const std::filesystem::path& file)
{
    // Reading, parsing and decoding share one try, so a single entry that throws empties the whole
    // list rather than being skipped.
    try {
        const auto json = nlohmann::json::parse(readFile(file));
        // Only a whole-number version is a version; 1.5 is not 1.
        if (!json.is_object() || !json.contains("version") || !json["version"].is_number_integer()) return {};
        const auto decoded = json.get<PerfCueFingerprints>();
        if (decoded.version != currentVersion) return {};
        return decoded.templates;
    } catch (const std::exception&) {
        return {};
    }
}

const std::vector<GuideCueMatcher::CueTemplate>& PerfCueFingerprints::builtin()
{
    // The initialiser runs once, so an empty result also stays until the process ends.
    static const std::vector<GuideCueMatcher::CueTemplate> templates = [] {
        const auto file = Resources::url("PerfCueFingerprints", "json");
        return file ? load(*file) : std::vector<GuideCueMatcher::CueTemplate>{};
    }();
    return templates;
}

}  // namespace selvy
