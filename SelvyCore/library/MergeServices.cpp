/*
 * Binds the merger's hooks to the functions for sections, locators, the tempo sample and Live
 * version rules, so that a merge reaches them through one struct.
 */
#include "library/MergeServices.h"

#include "importer/LiveVersionConform.h"
#include "library/SectionsLane.h"
#include "liveset/ALSDocument.h"
#include "packs/FileRefs.h"

#include <stdexcept>
#include <string>

namespace selvy::library {

ALSMerger::MergeHooks mergeHooks(const std::filesystem::path& userLibrary)
{
    ALSMerger::MergeHooks hooks;
    hooks.rebuildSectionsClips = [](pugi::xml_node root) { rebuildSectionsClips(root); };
    hooks.nameLocatorsFromSections = [](pugi::xml_node root) { nameLocatorsFromSections(root); };
    // The path is captured by value because the returned hook can outlive the reference parameter.
    hooks.relinkTempoSample = [userLibrary](pugi::xml_node root) { packs::relinkTempoSample(root, userLibrary); };
    hooks.conformVersion = [](ALSDocument& document, LiveVersion version) {
        // Of the lines `conform` returns, only one with this prefix stops the merge, its text
        // carried in the exception.
        for (const std::string& line : LiveVersionRules::conform(document, version, version == LiveVersion::live11))
            if (line.starts_with("master track NOT transplanted"))
                throw std::runtime_error("The merged set cannot be made for Live 11: " + line + ". Merge it for Live 12 instead.");
    };
    return hooks;
}

}  // namespace selvy::library
