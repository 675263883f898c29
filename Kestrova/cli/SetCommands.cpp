#include "cli/Commands.h"
#include "cli/JsonOutput.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetInfo.h"
#include "merger/ALSStructureDiff.h"
#include "merger/SetInvariants.h"

#include <iostream>

namespace kestrova::cli {

int setInfoCommand(const Arguments& args)
{
    const auto document = selvy::ALSDocument::load(args.required("SET"));
    // Names in a set are not always valid UTF-8: bytes that are not become U+FFFD.
    printJson(selvy::SetInfo::describe(document));
    return 0;
}

int setRoundtripCommand(const Arguments& args)
{
    const auto document = selvy::ALSDocument::load(args.required("IN"));
    document.write(args.required("OUT"));
    return 0;
}

/// What changed in a set's structure between two versions of it, as a JSON list of
/// {"what", "before", "after"}; empty when nothing compared changed.
int setDiffCommand(const Arguments& args)
{
    // Loaded here rather than through snapshotOfFile so an unreadable set is named with its reason.
    const auto snapshotOf = [](const std::string& file) {
        const auto document = selvy::ALSDocument::load(file);
        return selvy::ALSStructureDiff::snapshot(document.root());
    };
    const selvy::ALSStructureDiff::Snapshot before = snapshotOf(args.required("BEFORE"));
    const selvy::ALSStructureDiff::Snapshot after = snapshotOf(args.required("AFTER"));
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const selvy::ALSStructureDiff::Difference& line : selvy::ALSStructureDiff::diff(before, after))
        lines.push_back({{"what", line.what}, {"before", line.before}, {"after", line.after}});
    printJson(lines);
    return 0;
}

/// Every invariant a merged set must keep that the set breaks, as a sorted JSON list of
/// sentences: exit 0 when the list is empty, 1 when it is not, 2 when the set cannot be read.
/// "--skip-files" leaves sample files unopened (for sets whose samples live elsewhere).
int setInvariantsCommand(const Arguments& args)
{
    selvy::ALSMerger::InvariantOptions options;
    options.checkFiles = !args.has("--skip-files");
    std::vector<std::string> violations;
    try {
        violations = selvy::ALSMerger::setInvariantViolations(std::filesystem::path(args.required("SET")), options);
    } catch (const std::exception& e) {
        // Not a verdict on the set: there is no set to judge.
        std::cerr << e.what() << std::endl;
        return 2;
    }
    printJson(nlohmann::ordered_json(violations));
    return violations.empty() ? 0 : 1;
}

}  // namespace kestrova::cli
