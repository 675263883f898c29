#include "cli/Commands.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetInfo.h"
#include "merger/ALSStructureDiff.h"

#include <iostream>

namespace kestrova::cli {

std::string usage()
{
    return "usage:\n"
           "  kestrova set info SET\n"
           "  kestrova set roundtrip IN OUT\n"
           "  kestrova set check SET --live 11|12\n"
           "  kestrova set conform IN OUT --live 11|12\n"
           "  kestrova set diff BEFORE AFTER\n"
           "  kestrova merge SONG.als... --out SET.als [--template T.als] [--live 11|12] [--gap BARS | --overlap BARS [--crossfade]]\n"
           "        [--transpose N,...] [--preview] [--user-library DIR]\n"
           "  kestrova library scan DIR [--user-library DIR]\n"
           "  kestrova card SET [--write] [--user-library DIR]\n"
           "  kestrova cues detect GUIDE [--user-library DIR] [--family F] [--bpm N] [--engine audio|speech] [--threshold S]\n"
           "  kestrova click tempo-map CLICK [--subdivision quarter|eighth]\n"
           "  kestrova build SOURCE --library DIR [--title T] [--artist A] [--key K] [--bpm N] [--time n/d]\n"
           "                 [--user-library DIR] [--ableset DIR] [--lyrics FILE] [--speech]\n"
           "  kestrova convert SOURCE... --library DIR [--user-library DIR] [--unzip | --unzip-trash | --no-unzip]\n"
           "                 [--artist A] [--dry-run]\n"
           "  kestrova packs install [--user-library DIR] [--force]\n"
           "  kestrova chart read FILE [--diagnostics]\n";
}

namespace {

int info(const std::vector<std::string>& args)
{
    if (args.size() != 1) throw UsageError("set info takes one set file.");
    const auto document = selvy::ALSDocument::load(args[0]);
    // Names in a set are not always valid UTF-8: bytes that are not become U+FFFD.
    std::cout << selvy::SetInfo::describe(document).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << std::endl;
    return 0;
}

int roundtrip(const std::vector<std::string>& args)
{
    if (args.size() != 2) throw UsageError("set roundtrip takes an input and an output set file.");
    const auto document = selvy::ALSDocument::load(args[0]);
    document.write(args[1]);
    return 0;
}

/// What changed in a set's structure between two versions of it, as a JSON list of
/// {"what", "before", "after"}; empty when nothing compared changed.
int structureDiff(const std::vector<std::string>& args)
{
    if (args.size() != 2) throw UsageError("set diff takes the set before and the set after.");
    // Loaded here rather than through snapshotOfFile so an unreadable set is named with its reason.
    const auto snapshotOf = [](const std::string& file) {
        const auto document = selvy::ALSDocument::load(file);
        return selvy::ALSStructureDiff::snapshot(document.root());
    };
    const selvy::ALSStructureDiff::Snapshot before = snapshotOf(args[0]);
    const selvy::ALSStructureDiff::Snapshot after = snapshotOf(args[1]);
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const selvy::ALSStructureDiff::Difference& line : selvy::ALSStructureDiff::diff(before, after))
        lines.push_back({{"what", line.what}, {"before", line.before}, {"after", line.after}});
    std::cout << lines.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    return 0;
}

}  // namespace

int setCommand(const std::vector<std::string>& args)
{
    if (args.empty()) throw UsageError("set needs a subcommand.");
    const std::string sub = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (sub == "info") return info(rest);
    if (sub == "roundtrip") return roundtrip(rest);
    if (sub == "check") return setCheckCommand(rest);
    if (sub == "conform") return setConformCommand(rest);
    if (sub == "diff") return structureDiff(rest);
    throw UsageError("Unknown set subcommand \"" + sub + "\".");
}

}  // namespace kestrova::cli
