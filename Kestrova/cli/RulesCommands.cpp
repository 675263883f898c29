#include "cli/Commands.h"
#include "cli/LiveVersionArgument.h"
#include "cli/JsonOutput.h"

#include "liveset/ALSDocument.h"
#include "packs/FileRefs.h"
#include "importer/LiveVersionConform.h"
#include "liveset/LiveVersionRules.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::cli {

int setCheckCommand(const Arguments& args)
{
    const std::string file = args.required("SET");
    const selvy::LiveVersion target = liveVersionOf(args);
    const auto violations = selvy::LiveVersionRules::validate(file, target);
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
            const std::filesystem::path set(file);
            const auto document = selvy::ALSDocument::load(set);
            for (const auto& missing : selvy::packs::missingSamples(document.root(), set.parent_path()))
                warnings.push_back("missing sample: " + selvy::packs::describe(missing));
        } catch (const std::exception&) {
            // The rules above already said what is wrong with a set that cannot be read.
        }
    }
    const nlohmann::json report{{"set", file},
                                {"live", std::string(selvy::rawValue(target))},
                                {"violations", rows},
                                {"fatal", fatal},
                                {"warnings", warnings}};
    printJson(report);
    for (const auto& warning : warnings) std::cerr << "warning: " << warning.get<std::string>() << std::endl;
    return fatal > 0 ? 1 : 0;
}

int setConformCommand(const Arguments& args)
{
    const std::string in = args.required("IN");
    const std::string out = args.required("OUT");
    const selvy::LiveVersion target = liveVersionOf(args);
    auto document = selvy::ALSDocument::load(in);
    const auto summary = selvy::LiveVersionRules::conform(document, target, true);
    printJson(nlohmann::json{{"summary", summary}});
    for (const std::string& line : summary) {
        // A set for Live 11 that still holds its Live 12 main track loses its tempo map there:
        // better no output than one that fails on stage.
        if (line.rfind("master track NOT transplanted: ", 0) == 0) {
            std::cerr << line << "; " << out << " was not written." << std::endl;
            return 1;
        }
    }
    document.write(out);
    return 0;
}

}  // namespace kestrova::cli
