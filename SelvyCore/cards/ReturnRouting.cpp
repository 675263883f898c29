/*
 * Lists the stem tracks of a set and rewrites its return routing. The rewrite edits the loaded
 * document in memory, compares it with a copy taken beforehand, and only then decides whether to
 * back up and save. The order matters: copy before editing, and backup before saving.
 */
#include "cards/ReturnRouting.h"

#include "library/SongBackup.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/SameUpToIds.h"
#include "liveset/XMLElement.h"
#include "racks/SetForms.h"
#include "songbuild/SongBuilder.h"

#include <algorithm>
#include <system_error>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

std::vector<std::string> stemTrackNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    const pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    for (pugi::xml_node track : X::childrenNamed(tracks, "AudioTrack")) {
        // A group id of -1 marks a track outside any group, and a track without the element is
        // treated the same way.
        if (X::valueAtPath(track, "TrackGroupId").value_or("-1") == "-1") continue;
        const std::optional<std::string> name = ALSMerger::effectiveName(track);
        if (!name || ALSMerger::isClickOrGuideName(*name)) continue;
        // Without the suffix, find gives npos and the whole name is kept. "Bass" and "Bass
        // [noshift]" both become "Bass" and are listed once.
        std::string base = name->substr(0, name->find(" [noshift]"));
        if (std::find(names.begin(), names.end(), base) == names.end()) names.push_back(std::move(base));
    }
    return names;
}

std::vector<std::string> readStemTrackNames(const fs::path& setFile)
{
    const songbuild::SongBuilder builder(setFile);
    return stemTrackNames(builder.root());
}

RoutingRewrite rewriteReturnRouting(const fs::path& setFile, const std::vector<songbuild::ReturnBus>& buses,
                                    const std::map<std::string, int64_t>& returnMap, bool dryRun)
{
    songbuild::SongBuilder builder(setFile);
    const pugi::xml_node root = builder.root();
    // The calls below change the builder's own tree through `root`, which is only a handle, so the
    // comparison needs a deep copy made now.
    pugi::xml_document before;
    before.append_copy(root);

    songbuild::setUpReturnsAndSends(root, buses, returnMap);
    racks::conformToSetForm(root);

    RoutingRewrite result;
    const fs::path backup = SongBackup::url(setFile);
    std::error_code error;
    // Must be asked before the backup step, which may create the file; afterwards an old backup
    // could not be told from a new one.
    const bool hadBackup = fs::exists(backup, error);
    result.changed = !liveset::sameUpToIds(before.first_child(), root);
    bool setAside = false;
    if (result.changed && !dryRun) {
        // A file at the backup's path that was none was set aside and a real backup made.
        setAside = SongBackup::ensureChecked(setFile).setAside.has_value();
        // Reached only if the backup call did not throw, so a failed backup leaves the set as it
        // was.
        builder.save(setFile);
        result.setWritten = true;
    }
    // Looked up again so that a backup already there is also reported on a dry run or when nothing
    // changed.
    if (fs::exists(backup, error)) result.backup = backup;
    result.backupMade = result.backup && (!hadBackup || setAside);
    return result;
}

}  // namespace selvy::cards
