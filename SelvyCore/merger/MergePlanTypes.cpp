/*
 * Writes and reads template targets and direct routings as JSON, and climbs from a set to its
 * project folder. A target is an object with one case name as its key; reading counts the known
 * case names first and only then looks into the payload, through a helper for the two cases that
 * carry a name. A form that does not fit throws `PlanDecodingError`.
 */
#include "merger/MergePlanTypes.h"

#include <array>

namespace selvy::ALSMerger {

namespace {

constexpr std::array<std::string_view, 4> kTargetCases = {"track", "group", "leaveOut", "stay"};

std::string keyUnder(const nlohmann::json& payload, std::string_view kind)
{
    if (!payload.is_object()) throw PlanDecodingError("The \"" + std::string(kind) + "\" target is not an object.");
    const auto key = payload.find("_0");
    if (key == payload.end() || !key->is_string())
        throw PlanDecodingError("The \"" + std::string(kind) + "\" target has no text under \"_0\".");
    return key->get<std::string>();
}

}  // namespace

nlohmann::json toJSON(const TemplateTarget& target)
{
    switch (target.kind()) {
    case TemplateTarget::Kind::track: return {{"track", {{"_0", target.name()}}}};
    case TemplateTarget::Kind::group: return {{"group", {{"_0", target.name()}}}};
    case TemplateTarget::Kind::leaveOut: return {{"leaveOut", nlohmann::json::object()}};
    case TemplateTarget::Kind::stay: break;
    }
    return {{"stay", nlohmann::json::object()}};
}

TemplateTarget templateTargetFromJSON(const nlohmann::json& json)
{
    if (!json.is_object()) throw PlanDecodingError("A template target is not an object.");
    std::string_view found;
    // Only the four case names count, so other keys beside one of them are ignored: {"stay": {},
    // "x": 1} counts 1 and passes, while {"stay": {}, "leaveOut": {}} counts 2 and throws.
    int cases = 0;
    for (std::string_view name : kTargetCases)
        if (json.contains(name)) {
            found = name;
            ++cases;
        }
    if (cases != 1) throw PlanDecodingError("Invalid number of keys found, expected one.");
    const nlohmann::json& payload = json.at(std::string(found));
    if (found == "track") return TemplateTarget::track(keyUnder(payload, found));
    if (found == "group") return TemplateTarget::group(keyUnder(payload, found));
    if (!payload.is_object()) throw PlanDecodingError("The \"" + std::string(found) + "\" target is not an object.");
    return found == "leaveOut" ? TemplateTarget::leaveOut() : TemplateTarget::stay();
}

std::string_view rawValue(ReturnPlan::Direct direct)
{
    return direct == ReturnPlan::Direct::songGroup ? "songGroup" : "nothing";
}

ReturnPlan::Direct directFromJSON(const nlohmann::json& json)
{
    // A value that is no string equals neither text and so reaches the throw, which prints it with
    // `dump`.
    if (json == "nothing") return ReturnPlan::Direct::nothing;
    if (json == "songGroup") return ReturnPlan::Direct::songGroup;
    throw PlanDecodingError("Cannot initialize Direct from invalid String value " + json.dump());
}

std::filesystem::path projectRoot(const std::filesystem::path& set)
{
    const auto own = set.parent_path();
    // The parent of a root is the root itself, so the test against `root_path` ends the climb on
    // an absolute path; a relative one ends when nothing is left of it.
    for (auto folder = own; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        std::error_code ec;
        if (std::filesystem::exists(folder / "Ableton Project Info", ec)) return folder;
    }
    return own;
}

}  // namespace selvy::ALSMerger
