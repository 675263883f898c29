#include "cli/Commands.h"

#include "liveset/ALSDocument.h"
#include "packs/FileRefs.h"
#include "importer/LiveVersionConform.h"
#include "liveset/LiveVersionRules.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::cli {

namespace {

struct RulesArguments {
    std::vector<std::string> files;
    selvy::LiveVersion target = selvy::LiveVersion::live12;
};

/// Splits off "--live 11|12" (required) from the file arguments.
RulesArguments parseRulesArguments(const std::vector<std::string>& args, const std::string& command, size_t fileCount)
{
    RulesArguments parsed;
    std::optional<selvy::LiveVersion> target;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--live") {
            parsed.files.push_back(args[i]);
            continue;
        }
        if (i + 1 == args.size()) throw UsageError("--live needs 11 or 12.");
        const std::string& value = args[++i];
        if (value == "11" || value == "live11")
            target = selvy::LiveVersion::live11;
        else if (value == "12" || value == "live12")
            target = selvy::LiveVersion::live12;
        else
            throw UsageError("--live takes 11 or 12, not \"" + value + "\".");
    }
    if (!target) throw UsageError("set " + command + " needs --live 11 or --live 12.");
    if (parsed.files.size() != fileCount)
        throw UsageError(fileCount == 1 ? "set " + command + " takes one set file."
                                        : "set " + command + " takes an input and an output set file.");
    parsed.target = *target;
    return parsed;
}

}  // namespace

int setCheckCommand(const std::vector<std::string>& args)
{
    const RulesArguments parsed = parseRulesArguments(args, "check", 1);
    const auto violations = selvy::LiveVersionRules::validate(parsed.files[0], parsed.target);
    nlohmann::json rows = nlohmann::json::array();
    size_t fatal = 0;
    for (const auto& violation : violations) {
        rows.push_back({{"rule", violation.rule}, {"detail", violation.detail}, {"fatal", violation.fatal}});
        if (violation.fatal) ++fatal;
    }
    // Samples that are not there: Live opens the set, but those pads and clips stay silent.
    nlohmann::json warnings = nlohmann::json::array();
    if (violations.empty() || (violations.front().rule != "missing" && violations.front().rule != "unreadable")) {
        try {
            const std::filesystem::path set(parsed.files[0]);
            const auto document = selvy::ALSDocument::load(set);
            for (const auto& missing : selvy::packs::missingSamples(document.root(), set.parent_path()))
                warnings.push_back("missing sample: " + selvy::packs::describe(missing));
        } catch (const std::exception&) {
            // The rules above already said what is wrong with a set that cannot be read.
        }
    }
    const nlohmann::json report{{"set", parsed.files[0]},
                                {"live", std::string(selvy::rawValue(parsed.target))},
                                {"violations", rows},
                                {"fatal", fatal},
                                {"warnings", warnings}};
    std::cout << report.dump(2) << std::endl;
    for (const auto& warning : warnings) std::cerr << "warning: " << warning.get<std::string>() << std::endl;
    return fatal > 0 ? 1 : 0;
}

int setConformCommand(const std::vector<std::string>& args)
{
    const RulesArguments parsed = parseRulesArguments(args, "conform", 2);
    auto document = selvy::ALSDocument::load(parsed.files[0]);
    const auto summary = selvy::LiveVersionRules::conform(document, parsed.target, true);
    std::cout << nlohmann::json{{"summary", summary}}.dump(2) << std::endl;
    for (const std::string& line : summary) {
        // A set for Live 11 that still holds its Live 12 main track loses its tempo map there:
        // better no output than one that fails on stage.
        if (line.rfind("master track NOT transplanted: ", 0) == 0) {
            std::cerr << line << "; " << parsed.files[1] << " was not written." << std::endl;
            return 1;
        }
    }
    document.write(parsed.files[1]);
    return 0;
}

}  // namespace kestrova::cli
