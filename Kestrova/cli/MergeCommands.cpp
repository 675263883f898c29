#include "cli/Commands.h"
#include "cli/Host.h"
#include "library/MergeServices.h"
#include "merger/ALSMergerPipeline.h"
#include "merger/MergePlanFile.h"
#include "music/SetNumbers.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;
namespace ALSMerger = selvy::ALSMerger;

struct MergeArguments {
    std::vector<fs::path> songs;
    std::optional<fs::path> out;
    std::optional<fs::path> templateSet;
    selvy::LiveVersion version = selvy::LiveVersion::live12;
    std::optional<int64_t> gap;
    std::optional<int64_t> overlap;
    bool crossfade = false;
    std::vector<int64_t> transpose;
    bool preview = false;
    std::optional<fs::path> plan;
    std::optional<fs::path> userLibrary;
};

int64_t mergeWholeNumber(const std::string& option, const std::string& text)
{
    const std::optional<int64_t> value = selvy::music::parseInteger(text);
    if (!value) throw UsageError(option + " needs a whole number; \"" + text + "\" is none.");
    return *value;
}

MergeArguments parseMergeArguments(const std::vector<std::string>& args)
{
    MergeArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value.");
            return args[++i];
        };
        if (arg == "--out") parsed.out = value();
        else if (arg == "--template") parsed.templateSet = value();
        else if (arg == "--live") {
            const std::string live = value();
            if (live == "11") parsed.version = selvy::LiveVersion::live11;
            else if (live == "12") parsed.version = selvy::LiveVersion::live12;
            else throw UsageError("--live takes 11 or 12.");
        } else if (arg == "--gap") {
            parsed.gap = mergeWholeNumber(arg, value());
            if (*parsed.gap < 0) throw UsageError("--gap takes a number of bars of 0 or more; use --overlap to start a song early.");
            if (const auto problem = selvy::SongTransition::gap(*parsed.gap).problem()) throw UsageError("--gap: " + *problem + ".");
        } else if (arg == "--overlap") {
            parsed.overlap = mergeWholeNumber(arg, value());
            if (*parsed.overlap < 0) throw UsageError("--overlap takes a number of bars of 0 or more.");
            if (const auto problem = selvy::SongTransition::overlap(*parsed.overlap, false).problem())
                throw UsageError("--overlap: " + *problem + ".");
        } else if (arg == "--crossfade") parsed.crossfade = true;
        else if (arg == "--transpose") {
            const std::string list = value();
            size_t from = 0;
            while (from <= list.size()) {
                const size_t comma = std::min(list.find(',', from), list.size());
                parsed.transpose.push_back(mergeWholeNumber(arg, list.substr(from, comma - from)));
                from = comma + 1;
            }
        } else if (arg == "--preview") parsed.preview = true;
        else if (arg == "--plan") parsed.plan = value();
        else if (arg == "--user-library") parsed.userLibrary = value();
        else if (!arg.starts_with("--")) parsed.songs.emplace_back(arg);
        else
            throw UsageError("merge takes song sets and the options --out, --template, --live, --gap, --overlap, --crossfade, --transpose, "
                             "--plan, --preview, --user-library.");
    }
    if (parsed.songs.empty() && !parsed.plan) throw UsageError("merge needs at least one song set, or a --plan that lists them.");
    if (parsed.gap && parsed.overlap) throw UsageError("merge takes --gap or --overlap, not both.");
    if (parsed.crossfade && !parsed.overlap) throw UsageError("--crossfade goes with --overlap.");
    if (parsed.preview && !parsed.templateSet && !parsed.plan) throw UsageError("--preview needs --template.");
    if (!parsed.preview && !parsed.out) throw UsageError("merge needs --out SET.als.");
    return parsed;
}

}  // namespace

int mergeCommand(const std::vector<std::string>& args)
{
    MergeArguments arguments = parseMergeArguments(args);
    ALSMerger::MergePlan plan;
    if (arguments.plan) {
        plan = ALSMerger::readMergePlanFile(*arguments.plan);
        if (!plan.songs.empty() && !arguments.songs.empty())
            throw UsageError("The plan lists its songs; give them there or on the command line, not both.");
        if (!arguments.templateSet) arguments.templateSet = plan.options.setTemplate;
    }
    if (arguments.preview && !arguments.templateSet) throw UsageError("--preview needs --template, or a plan with \"setTemplate\".");
    // The flags are shorthands: each one given stands for the same key of the plan, for every song.
    std::vector<ALSMerger::SongSpec> songs = std::move(plan.songs);
    for (const fs::path& song : arguments.songs) songs.emplace_back(song, 0, std::nullopt, std::nullopt, selvy::SongTransition::defaultGap());
    if (songs.empty()) throw UsageError("merge needs at least one song set; the plan lists none.");
    if (arguments.transpose.size() > songs.size()) throw UsageError("--transpose lists more shifts than there are songs.");
    for (size_t i = 0; i < songs.size(); ++i) {
        if (arguments.gap) songs[i].transition = selvy::SongTransition::gap(*arguments.gap);
        if (arguments.overlap) songs[i].transition = selvy::SongTransition::overlap(*arguments.overlap, arguments.crossfade);
        if (i < arguments.transpose.size()) songs[i].semitones = arguments.transpose[i];
    }
    if (arguments.preview) {
        const std::optional<ALSMerger::TemplatePreview> preview =
            ALSMerger::templatePreview(*arguments.templateSet, songs, plan.options.templateMap, plan.options.templateSharesTracks);
        if (!preview) {
            std::cerr << "\"" << arguments.templateSet->string() << "\" is no readable Live set with a track list. Choose another template."
                      << std::endl;
            return 1;
        }
        std::cout << ALSMerger::toJSON(*preview).dump(2) << std::endl;
        return 0;
    }
    const Host host(arguments.userLibrary);
    ALSMerger::MergeRequest request;
    request.songs = std::move(songs);
    request.output = *arguments.out;
    request.version = arguments.version;
    request.templateSet = arguments.templateSet;
    request.options = std::move(plan.options);
    request.returnNames = std::move(plan.returnNames);
    request.returnPlan = std::move(plan.returnPlan);
    const ALSMerger::MergeReport report = ALSMerger::merge(request, selvy::library::mergeHooks(host.environment().userLibrary));
    std::cout << ALSMerger::toJSON(report).dump(2) << std::endl;
    return 0;
}

}  // namespace kestrova::cli
