#include "Commands.h"
#include "Host.h"

#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/StockPacks.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::cli {

int packsCommand(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] != "install") throw UsageError("packs takes the subcommand install.");
    std::optional<std::filesystem::path> userLibrary;
    bool force = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--force") {
            force = true;
        } else if (args[i] == "--user-library") {
            if (i + 1 >= args.size()) throw UsageError("--user-library needs a folder.");
            userLibrary = args[++i];
        } else {
            throw UsageError("packs install takes the options --user-library and --force.");
        }
    }
    const Host host(userLibrary);
    userLibrary = host.environment().userLibrary;

    const selvy::GuidePack::StockInstall guides = selvy::GuidePack::stockGuidesInstall(*userLibrary, force);
    const selvy::GuidePack::StockInstall clicks = selvy::GuidePack::stockClicksInstall(*userLibrary, force);
    nlohmann::json answer;
    answer["userLibrary"] = userLibrary->string();
    answer["guides"] = guides.folders;
    answer["clicks"] = clicks.folders;
    std::cout << answer.dump(2) << std::endl;
    const std::optional<selvy::GuidePackIndex> pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(*userLibrary));
    const bool guidesThere = pack && !pack->cueList(selvy::GuidePack::stockFamily).empty();
    const std::string into = " could not be installed into \"" + userLibrary->string() + "\"";
    if (guides.problem || !guidesThere)
        std::cerr << "The stock guides" << into << ": "
                  << guides.problem.value_or("the family \"" + std::string(selvy::GuidePack::stockFamily) + "\" is not there after the install")
                  << "." << std::endl;
    if (clicks.problem) std::cerr << "The stock clicks" << into << ": " << *clicks.problem << "." << std::endl;
    return guidesThere && !guides.problem && !clicks.problem ? 0 : 1;
}

}  // namespace kestrova::cli
