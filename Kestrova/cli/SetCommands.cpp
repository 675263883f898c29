#include "cli/Commands.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetInfo.h"
#include "merger/ALSStructureDiff.h"
#include "merger/SetInvariants.h"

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
           "  kestrova set invariants SET [--skip-files]\n"
           "  kestrova set titles SET [--write] [--user-library DIR]\n"
           "  kestrova set lanes SET... [--user-library DIR]\n"
           "  kestrova set regions SET\n"
           "  kestrova set splice SET --section NAME --duplicate|--delete\n"
           "  kestrova set click-lender --bars N --time n/d --bpm B --out OUT.als [--live 11|12]\n"
           "  kestrova merge SONG.als... --out SET.als [--template T.als] [--live 11|12] [--gap BARS | --overlap BARS [--crossfade]]\n"
           "        [--transpose N,...] [--preview] [--user-library DIR]\n"
           "  kestrova arrange plan SONG.als (--sections LIST [--via-ableset] | --named NAME) [--user-library DIR]\n"
           "  kestrova arrange render SONG.als (--sections LIST [--via-ableset] | --named NAME) --out OUT.als [--user-library DIR]\n"
           "  kestrova arrange section SONG.als NAME --out OUT.als [--user-library DIR]\n"
           "  kestrova arrange list SONG.als [--user-library DIR]\n"
           "  kestrova arrange save SONG.als NAME --sections LIST [--via-ableset] [--user-library DIR]\n"
           "  kestrova arrange delete SONG.als NAME [--user-library DIR]\n"
           "        LIST: section names and click loops, comma-separated, e.g. \"B,A,loop:2x6/8:count-in,D\"\n"
           "        (a click loop is loop:BARS[xN/D][@BPM][:count-in])\n"
           "  kestrova library scan DIR [--user-library DIR]\n"
           "  kestrova library list DIR [--refresh-cards] [--user-library DIR]\n"
           "  kestrova library show SET [--user-library DIR]\n"
           "  kestrova library job SET [--user-library DIR]\n"
           "  kestrova library trash SET --library DIR\n"
           "  kestrova library voice SET (--family F | --default) [--user-library DIR]\n"
           "  kestrova library guide DIR --to cues|drum-rack [--song SET]... [--all] [--count-in-sections] [--no-loop-guide]\n"
           "                   [--no-jump-guide] [--generate] [--user-library DIR]\n"
           "  kestrova library consistency DIR [--user-library DIR]\n"
           "  kestrova library make-consistent DIR [--song SET]... [--user-library DIR]\n"
           "  kestrova library restore DIR [--song SET]... [--user-library DIR]\n"
           "  kestrova library learn DIR [--user-library DIR]\n"
           "  kestrova library rename SET --title T [--artist A] [--key K] [--bpm N] [--time n/d] [--dry-run]\n"
           "                 [--user-library DIR]\n"
           "  kestrova card SET [--check] [--write] [--user-library DIR]\n"
           "  kestrova cues detect GUIDE [--user-library DIR] [--family F] [--bpm N] [--engine audio|speech] [--threshold S]\n"
           "  kestrova click tempo-map CLICK [--subdivision quarter|eighth]\n"
           "  kestrova click render --bpm B --time n/d --bars N --out FILE.wav [--family F] [--user-library DIR]\n"
           "  kestrova click import CLICK --job JOB.json [--subdivision quarter|eighth] [--bar1-hit N] [--nudge SECONDS]\n"
           "                 [--normalize [BPM]]\n"
           "  kestrova preview render SONG_FOLDER [--out FILE]\n"
           "  kestrova preview cache [--prune]\n"
           "  kestrova build SOURCE --library DIR [--title T] [--artist A] [--key K] [--bpm N] [--time n/d]\n"
           "                 [--user-library DIR] [--ableset DIR] [--lyrics FILE] [--speech]\n"
           "  kestrova convert SOURCE... --library DIR [--user-library DIR] [--unzip | --unzip-trash | --no-unzip]\n"
           "                 [--artist A] [--dry-run]\n"
           "  kestrova apply JOB.json [--set SET] [--user-library DIR]\n"
           "  kestrova routing places [--user-library DIR]\n"
           "  kestrova routing apply SONG.als [--place NAME] [--dry-run] [--user-library DIR]\n"
           "  kestrova lyrics timing JOB.json [--lane NAME]\n"
           "  kestrova lyrics import JOB.json CHART [--lane NAME]... [--keep-song-info] [--keep-notes]\n"
           "                 [--user-library DIR] [--write]\n"
           "  kestrova packs install [--user-library DIR] [--force]\n"
           "  kestrova packs list [--user-library DIR]\n"
           "  kestrova packs import SOURCE [--user-library DIR]\n"
           "  kestrova packs import-rack PRESET [--family PATH] [--search DIR]... [--drop CUE]... [--cue PAD=NAME]...\n"
           "                 [--dry-run] [--user-library DIR]\n"
           "  kestrova packs family FAMILY [--compare OTHER] [--user-library DIR]\n"
           "  kestrova packs answer FAMILY CUE [RECORDING] [--user-library DIR]\n"
           "  kestrova packs new-family NAME [--user-library DIR]\n"
           "  kestrova packs add-recording FAMILY CUE FILE [--user-library DIR]\n"
           "  kestrova initials [list | set ARTIST INITIALS | remove ARTIST] [--user-library DIR]\n"
           "  kestrova chart read FILE [--diagnostics | --import]\n"
           "  kestrova link HOST:PORT ping|scene|sections START END [--timeout S]\n"
           "  kestrova setlist rows SET.als [--user-library DIR]\n"
           "  kestrova setlist build SETLIST.json --library DIR --out SET.als [--work DIR] [--template T.als] [--live 11|12]\n"
           "                 [--user-library DIR]\n"
           "        SETLIST.json: {\"items\": [{\"song\": PATH, \"arrangement\": NAME}, {\"clickLoop\": {\"name\": N, \"bars\": 4,\n"
           "        \"bpm\": 90, \"time\": \"6/8\", \"countIn\": true}}]}\n";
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

/// Every invariant a merged set must keep that the set breaks, as a sorted JSON list of
/// sentences: exit 0 when the list is empty, 1 when it is not, 2 when the set cannot be read.
/// "--skip-files" leaves sample files unopened (for sets whose samples live elsewhere).
int invariants(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    selvy::ALSMerger::InvariantOptions options;
    for (const std::string& arg : args) {
        if (arg == "--skip-files")
            options.checkFiles = false;
        else if (arg.starts_with("--"))
            throw UsageError("set invariants does not know the option \"" + arg + "\".");
        else
            files.push_back(arg);
    }
    if (files.size() != 1) throw UsageError("set invariants takes one set file.");
    std::vector<std::string> violations;
    try {
        violations = selvy::ALSMerger::setInvariantViolations(std::filesystem::path(files[0]), options);
    } catch (const std::exception& e) {
        // Not a verdict on the set: there is no set to judge.
        std::cerr << e.what() << std::endl;
        return 2;
    }
    std::cout << nlohmann::ordered_json(violations).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    return violations.empty() ? 0 : 1;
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
    if (sub == "invariants") return invariants(rest);
    return setToolCommand(sub, rest);
}

}  // namespace kestrova::cli
