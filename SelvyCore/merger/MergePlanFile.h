#pragma once

#include "merger/MergeInputs.h"
#include "merger/MergeOptions.h"
#include "merger/MergePlanTypes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// The merge plan as a JSON file: every choice of a merge under the name the merge gives it
/// ("useAUPitch", "returnPlan", "trackRenames" …), and optionally its songs with their name,
/// key, transition and click-loop flag. `kestrova merge --plan` reads a whole plan; a set-list
/// file holds the same option keys beside its items. Pure reading; nothing is checked against
/// the songs themselves.
namespace selvy::ALSMerger {

/// Everything a plan file may say.
struct MergePlan {
    MergeOptions options{};
    /// A return's output target → the name it takes ("returnNames").
    std::map<std::string, std::string> returnNames{};
    std::optional<ReturnPlan> returnPlan{};
    /// The songs in set order ("songs"); empty when the plan lists none.
    std::vector<SongSpec> songs{};
};

/// A plan the file does not hold in the plan's form; `what()` names the file, the key and, for
/// a key no plan has, the keys a plan takes.
class PlanFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The largest shift of a song, in semitones, either way ("semitones", `kestrova merge
/// --transpose`): four octaves.
inline constexpr int64_t maxSemitoneShift = 48;

/// The option keys of a plan, sorted: what a set-list file may hold beside its items.
const std::set<std::string, std::less<>>& planOptionKeys();

/// Reads the option keys of `object` into `plan` (every key of `planOptionKeys` it holds).
/// `where` begins every refusal ("Gig.json"); a key that is neither an option key nor in
/// `otherKeys` is refused naming the key and every key allowed. Relative paths ("setTemplate")
/// are read from `folder`. Throws `PlanFileError`.
void readPlanOptions(const nlohmann::json& object, MergePlan& plan, const std::string& where, const std::set<std::string, std::less<>>& otherKeys,
                     const std::filesystem::path& folder);

/// Reads a whole plan file: the option keys and "songs", a list of {"url": SET, "semitones",
/// "name", "key", "transition", "templateMap", "isClickLoop"} with the merge's names for a
/// song's fields ("url" alone is needed; relative paths are read from the plan's folder).
/// Throws `PlanFileError` naming the file for a file that cannot be read, is no JSON object,
/// or holds a key or value outside the plan's form.
MergePlan readMergePlanFile(const std::filesystem::path& file);

/// What a plan or the command line may not ask of a transition, as a phrase: what
/// `SongTransition::problem` refuses, and an overlap of fewer than 0 bars, which the merge would
/// take as none; absent for a transition that may be asked for.
std::optional<std::string> askedTransitionProblem(const SongTransition& transition);

/// A song transition as a plan writes it: {"gap": N}, {"overlap": N, "crossfade": B} or
/// {"autoLink": true}, or the merge's own form ({"gap": {"bars": N}} …). Throws
/// `PlanFileError` beginning with `where`.
SongTransition planTransition(const nlohmann::json& value, const std::string& where);

/// A template map as a plan writes it under `key` ("templateMap"): each row's name to its
/// target in the merge's own form. Throws `PlanFileError` beginning with `where`.
std::map<std::string, TemplateTarget> planTemplateMap(const nlohmann::json& value, const std::string& where, std::string_view key);

}  // namespace selvy::ALSMerger
