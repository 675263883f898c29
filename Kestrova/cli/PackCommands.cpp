#include "Commands.h"

#include "foundation/UserDefaults.h"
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
    if (!userLibrary) {
        const selvy::FileDefaults defaults(selvy::FileDefaults::appDomainFile());
        userLibrary = selvy::GuidePack::userLibraryURL(defaults);
    }

    nlohmann::json answer;
    answer["userLibrary"] = userLibrary->string();
    answer["guides"] = selvy::GuidePack::installStockGuides(*userLibrary, force);
    answer["clicks"] = selvy::GuidePack::installStockClicks(*userLibrary, force);
    std::cout << answer.dump(2) << std::endl;
    const std::optional<selvy::GuidePackIndex> pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(*userLibrary));
    const bool guidesThere = pack && !pack->cueList(selvy::GuidePack::stockFamily).empty();
    if (!guidesThere) std::cerr << "The stock guides could not be installed into \"" << userLibrary->string() << "\"." << std::endl;
    return guidesThere ? 0 : 1;
}

}  // namespace kestrova::cli
