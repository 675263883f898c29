/*
 * Installs, imports, lists and edits the guide and click recordings of a user library. Each
 * command builds a Host to find that library, hands the work to the pack code and prints the
 * result as JSON, with problems going to the error stream. Commands that look into or add to an
 * existing family first make sure that its folder is there, so a mistyped name fails before
 * anything is stored. The exit status is often decided after the JSON is printed, so a status of 1
 * can come with a full answer.
 */
#include "cli/JsonOutput.h"
#include "Commands.h"
#include "Host.h"

#include "foundation/Text.h"
#include "packs/CueLibraryLoader.h"
#include "packs/FamilyAliases.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/GuideRackImport.h"
#include "packs/PackImport.h"
#include "packs/StockPacks.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;

fs::path userLibraryOf(const Host& host) { return host.environment().userLibrary; }

// An absent value becomes an explicit null, so the key stays in the printed object and a reader
// need not test for it. Both branches are wrapped in `json` because the conditional needs one
// common type.
nlohmann::json pathOrNull(const std::optional<fs::path>& path) { return path ? nlohmann::json(path->string()) : nlohmann::json(nullptr); }
nlohmann::json textOrNull(const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(nullptr); }

// Starting from `array()` makes an empty list print as [] where a default value would print as
// null. The braces hold pairs that each begin with a text, which the JSON library reads as one
// object per recording.
nlohmann::json recordingsJson(const std::vector<selvy::CueLibrarySheet::Recording>& recordings)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& recording : recordings)
        list.push_back({{"name", recording.name}, {"url", recording.url.string()}, {"mine", recording.mine},
                        {"overridesStock", recording.overridesStock}});
    return list;
}

// Used for all four row lists of a family, so they share one shape. `plays`, `url` and
// `suggestion` are null for a row that has none.
nlohmann::json rowsJson(const std::vector<selvy::CueLibrarySheet::MatchRow>& rows)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& row : rows)
        list.push_back({{"cue", row.cue}, {"key", row.key}, {"plays", textOrNull(row.plays)}, {"url", pathOrNull(row.url)},
                        {"explicit", row.isExplicit}, {"suggestion", textOrNull(row.suggestion)}});
    return list;
}

/// The family's folder in Guide Samples; throws the sentence naming the family when it is not
/// there (a name that cannot be a folder is refused by the path itself).
fs::path installedFamilyFolder(const std::string& family, const fs::path& userLibrary)
{
    const fs::path folder = selvy::GuidePack::familyFolderURL(family, userLibrary);
    if (!selvy::GuidePack::isDirectory(folder))
        throw std::runtime_error("The guide family \"" + family + "\" is not installed in \"" +
                                 selvy::GuidePack::guideSamplesFolderURL(userLibrary).string() + "\".");
    return folder;
}

}  // namespace

// Installs the stock guides and clicks and reports both. The clicks are tried even when the guides
// report a problem, so one run shows everything that went wrong.
int packsInstallCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    const fs::path userLibrary = userLibraryOf(host);

    const selvy::GuidePack::StockInstall guides = selvy::GuidePack::stockGuidesInstall(userLibrary, args.has("--force"));
    const selvy::GuidePack::StockInstall clicks = selvy::GuidePack::stockClicksInstall(userLibrary, args.has("--force"));
    nlohmann::json answer;
    answer["userLibrary"] = userLibrary.string();
    answer["guides"] = guides.folders;
    answer["clicks"] = clicks.folders;
    printJson(answer);
    // The index is built anew from the folder to see whether the stock family really has cues
    // there; an install that reports no problem is not enough. If the family is missing and no
    // problem was given, the message below falls back to saying so.
    const std::optional<selvy::GuidePackIndex> pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(userLibrary));
    const bool guidesThere = pack && !pack->cueList(selvy::GuidePack::stockFamily).empty();
    const std::string into = " could not be installed into \"" + userLibrary.string() + "\"";
    if (guides.problem || !guidesThere)
        std::cerr << "The stock guides" << into << ": "
                  << guides.problem.value_or("the family \"" + std::string(selvy::GuidePack::stockFamily) + "\" is not there after the install")
                  << "." << std::endl;
    if (clicks.problem) std::cerr << "The stock clicks" << into << ": " << *clicks.problem << "." << std::endl;
    // Succeeds only when the guides were found and neither install reported a problem.
    return guidesThere && !guides.problem && !clicks.problem ? 0 : 1;
}

int packsListCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    const fs::path userLibrary = userLibraryOf(host);
    printJson(nlohmann::json{{"userLibrary", userLibrary.string()}, {"families", selvy::GuidePack::installedFamilies(userLibrary)}});
    return 0;
}

// Imports a folder or zip and prints the families it brought. With none, an empty list is still
// printed, but the message and status 1 tell a script that nothing came of it.
int packsImportCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    const std::vector<std::string> families = selvy::GuidePack::importPack(args.required("SOURCE"), userLibraryOf(host));
    printJson(nlohmann::json{{"families", families}});
    if (families.empty()) {
        std::cerr << "No guide cues found in that folder or zip." << std::endl;
        return 1;
    }
    return 0;
}

// Imports the pads of a rack preset as the recordings of one family. The report is printed for a
// dry run as well as a real one; only a real one is then judged by what was written.
int packsImportRackCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    const fs::path userLibrary = userLibraryOf(host);
    const fs::path preset = args.required("PRESET");

    selvy::GuideRackImport::ImportOptions options;
    // A family named by no option is named after the rack, as the import sheet names it.
    options.read.family = args.value("--family").value_or(preset.stem().string());
    for (const std::string& folder : args.values("--search")) options.read.searchFolders.emplace_back(folder);
    // Split at the first equals sign, so "A=B=C" renames the pad "A" to "B=C", while "=B" is
    // refused because it names no pad. Only the pad name is trimmed; the new name is kept as
    // typed. A later option for the same pad replaces the earlier one.
    for (const std::string& cue : args.values("--cue")) {
        const size_t equals = cue.find('=');
        if (equals == std::string::npos || equals == 0) throw UsageError("--cue takes PAD=NAME.");
        options.read.renames[std::string(selvy::Text::trimBlanks(cue.substr(0, equals)))] = cue.substr(equals + 1);
    }
    options.read.userLibrary = userLibrary;
    // Kept in upper case, so "verse" and "Verse" drop the same cue.
    for (const std::string& cue : args.values("--drop")) options.dropped.insert(selvy::Text::upper(cue));
    options.write = !args.has("--dry-run");

    const selvy::GuideRackImport::Report report =
        selvy::GuideRackImport::importRack(preset, selvy::GuidePack::guideSamplesFolderURL(userLibrary), options);

    nlohmann::json pads = nlohmann::json::array();
    for (const auto& pad : report.pads)
        pads.push_back({{"padName", pad.padName}, {"cueName", pad.cueName}, {"source", pathOrNull(pad.source)},
                        {"startFrame", pad.startFrame}, {"endFrame", pad.endFrame}, {"frameCount", pad.frameCount}});
    nlohmann::json renamed = nlohmann::json::array();
    for (const auto& [from, to] : report.nameChanges()) renamed.push_back({{"from", from}, {"to", to}});
    printJson(nlohmann::json{{"family", report.family},
                             {"pads", pads},
                             {"written", report.written},
                             {"cropped", report.cropped},
                             {"rackURL", pathOrNull(report.rackURL)},
                             {"renamedPads", renamed},
                             {"duplicateCueNames", report.duplicates()}});
    // A dry run ends here with success, because its report cannot be measured by written files.
    if (!options.write) return 0;

    // A pad whose recording could not be written is named instead of passing for done, with the
    // file it plays when that is no recording at all.
    if (const std::vector<std::string> unwritten = report.unwritten(); !unwritten.empty()) {
        std::vector<std::string> named;
        for (const std::string& cue : unwritten) {
            std::string line = cue;
            // Looks for a pad of this cue that has a source but no frames, and stops at the first
            // so that the reason is added once. A cue VERSE whose source is notes.txt becomes
            // "VERSE (notes.txt cannot be read as audio)"; a cue without such a pad is listed by
            // name alone.
            for (const auto& pad : report.pads)
                if (pad.cueName == cue && pad.source && pad.frameCount <= 0) {
                    line += " (" + pad.source->filename().string() + " cannot be read as audio)";
                    break;
                }
            named.push_back(std::move(line));
        }
        std::cerr << "These cues could not be written into \"" << report.family << "\": " << selvy::Text::join(named, ", ") << "."
                  << std::endl;
        return 1;
    }
    // Reached when no cue is reported as unwritten, so an empty list here means that there was
    // nothing to write, which still counts as a failure.
    if (report.written.empty()) {
        std::cerr << "No sample of the rack was found, so nothing was imported." << std::endl;
        return 1;
    }
    return 0;
}

// Prints the recordings of one family and the rows that match cues to them, compared with a second
// family if `--compare` names one.
int packsFamilyCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    const fs::path userLibrary = userLibraryOf(host);
    const std::string family = args.required("FAMILY");
    const std::string compare = args.value("--compare").value_or("");
    // Called only for the exception it throws when the folder is missing; the path it returns is
    // not needed. The second family is checked only if one was named, since an empty text stands
    // for no comparison.
    installedFamilyFolder(family, userLibrary);
    if (!compare.empty()) installedFamilyFolder(compare, userLibrary);

    const selvy::CueLibrarySheet::Loaded loaded =
        selvy::CueLibrarySheet::loadFamily(selvy::GuidePack::guideSamplesFolderURL(userLibrary), family, compare, userLibrary);
    nlohmann::json answer;
    answer["family"] = family;
    answer["compare"] = compare.empty() ? nlohmann::json(nullptr) : nlohmann::json(compare);
    answer["recordings"] = recordingsJson(loaded.recordings);
    answer["rows"] = rowsJson(loaded.rows);
    answer["sectionRows"] = rowsJson(loaded.sectionRows);
    answer["performanceRows"] = rowsJson(loaded.performanceRows);
    answer["countRows"] = rowsJson(loaded.countRows);
    answer["otherRecordings"] = recordingsJson(loaded.otherRecordings);
    answer["identicalCount"] = loaded.identicalCount;
    printJson(answer);
    return 0;
}

// Sets which recording answers a cue in one family, or clears the answer when RECORDING is missing
// or blank. The cue is trimmed and put in upper case, so " verse " is stored and looked up as
// "VERSE".
int packsAnswerCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    const fs::path userLibrary = userLibraryOf(host);
    const std::string family = args.required("FAMILY");
    const std::string key = selvy::Text::upper(selvy::Text::trimBlanks(args.required("CUE")));
    std::optional<std::string> recording;
    if (const std::optional<std::string> given = args.value("RECORDING"); given && !selvy::Text::trimBlanks(*given).empty())
        recording = std::string(selvy::Text::trimBlanks(*given));
    // Tested after trimming, so a cue made of blanks is refused as well.
    if (key.empty()) throw UsageError("packs answer needs a cue name.");
    // Comes before the alias is set, so a family that is not installed throws with nothing stored;
    // the folder is also needed for the message below.
    const fs::path folder = installedFamilyFolder(family, userLibrary);

    selvy::GuidePack::setAlias(family, key, recording, userLibrary);
    // Storing an answer reports nothing; what the file holds afterwards tells whether it took.
    const std::map<std::string, std::string> aliases = selvy::GuidePack::aliases(family, userLibrary);
    const auto stored = aliases.find(key);
    const std::optional<std::string> now = stored == aliases.end() ? std::nullopt : std::optional(stored->second);
    // Two empty optionals compare equal, so clearing succeeds when the key is gone afterwards. An
    // old answer that is still there, or a different text under the key, counts as not saved.
    if (now != recording) {
        std::cerr << "The answer for " << key << " could not be saved to \"" << (folder / "aliases.json").string() << "\"." << std::endl;
        return 1;
    }
    printJson(nlohmann::json{{"family", family}, {"cue", key}, {"recording", textOrNull(recording)}, {"aliases", aliases}});
    return 0;
}

// Prints the name that createFamily returns, not the one typed, so a script should go on with the
// printed name.
int packsNewFamilyCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    printJson(nlohmann::json{{"family", selvy::GuidePack::createFamily(args.required("NAME"), userLibraryOf(host))}});
    return 0;
}

// Adds one audio file to an installed family as the recording of a cue. Both the family and the
// file are checked before the import begins.
int packsAddRecordingCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    const fs::path userLibrary = userLibraryOf(host);
    const std::string family = args.required("FAMILY");
    const std::string cue = args.required("CUE");
    const fs::path file = args.required("FILE");
    installedFamilyFolder(family, userLibrary);
    // A folder is refused here as well as a missing file; a link is followed to what it points at.
    if (!fs::is_regular_file(file)) throw std::runtime_error("There is no recording at \"" + file.string() + "\".");
    const fs::path stored = selvy::GuidePack::importSample(file, cue, family, userLibrary);
    // The cue is read back from the name of the stored file, so the answer shows the name it was
    // stored under even where that differs from the CUE given.
    printJson(nlohmann::json{{"family", family}, {"cue", stored.stem().string()}, {"file", stored.string()}});
    return 0;
}

}  // namespace kestrova::cli
