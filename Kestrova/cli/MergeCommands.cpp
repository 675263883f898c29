/*
 * Joins several Live sets into one set, or previews how their tracks fit a template, and prints
 * the outcome as JSON. The command line is first parsed and checked on its own; then a plan file,
 * if one is named, adds its songs and options, and the flags are laid over them. Both sources end
 * in one list of songs, which goes either to the preview or to the merge. Some rules are checked
 * twice, because what the plan holds is known only once it has been read.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/LiveVersionArgument.h"
#include "cli/JsonOutput.h"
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

// The merge flags after parsing. An empty optional means that the flag was not given, which leaves
// the plan's value, or the default, in force; a gap of 0 is therefore different from no gap.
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

// The option name serves only the error message, so that the user sees which flag held the bad
// text.
int64_t mergeWholeNumber(const std::string& option, const std::string& text)
{
    const std::optional<int64_t> value = selvy::music::parseInteger(text);
    if (!value) throw UsageError(option + " needs a whole number; \"" + text + "\" is none.");
    return *value;
}

MergeArguments parseMergeArguments(const Arguments& args)
{
    MergeArguments parsed;
    for (const std::string& song : args.values("SONG.als")) parsed.songs.emplace_back(song);
    parsed.out = args.value("--out");
    parsed.templateSet = args.value("--template");
    parsed.version = liveVersionOf(args);
    if (const std::optional<std::string> gap = args.value("--gap")) {
        parsed.gap = mergeWholeNumber("--gap", *gap);
        if (*parsed.gap < 0) throw UsageError("--gap takes a number of bars of 0 or more; use --overlap to start a song early.");
        if (const auto problem = selvy::SongTransition::gap(*parsed.gap).problem()) throw UsageError("--gap: " + *problem + ".");
    }
    // The overlap is checked by its length alone, with the crossfade passed as false; the flag is
    // joined to it later, when the songs get their transitions.
    if (const std::optional<std::string> overlap = args.value("--overlap")) {
        parsed.overlap = mergeWholeNumber("--overlap", *overlap);
        if (const auto problem = ALSMerger::askedTransitionProblem(selvy::SongTransition::overlap(*parsed.overlap, false)))
            throw UsageError("--overlap: " + *problem + ".");
    }
    parsed.crossfade = args.has("--crossfade");
    // Each --transpose adds its shifts after those of the one before.
    for (const std::string& list : args.values("--transpose")) {
        // For "2,-1" the first comma is at 1, giving "2" and a new start of 2; no comma follows,
        // so `min` gives the length 4, the item "-1" and a start of 5, which ends the loop.
        // Without `min`, adding 1 to npos would wrap to 0 and start over. The `<=` hands the empty
        // item after a trailing comma to the number check instead of dropping it.
        size_t from = 0;
        while (from <= list.size()) {
            const size_t comma = std::min(list.find(',', from), list.size());
            const int64_t shift = mergeWholeNumber("--transpose", list.substr(from, comma - from));
            if (shift < -ALSMerger::maxSemitoneShift || shift > ALSMerger::maxSemitoneShift)
                throw UsageError("--transpose takes shifts from -" + std::to_string(ALSMerger::maxSemitoneShift) + " to " +
                                 std::to_string(ALSMerger::maxSemitoneShift) + " semitones; " + std::to_string(shift) + " is outside.");
            parsed.transpose.push_back(shift);
            from = comma + 1;
        }
    }
    parsed.preview = args.has("--preview");
    parsed.plan = args.value("--plan");
    parsed.userLibrary = args.userLibrary();
    // A plan may still bring the songs and the template, so their absence is an error here only
    // without one. The output is named by `--out` alone and is needed for a merge, not for a
    // preview.
    if (parsed.songs.empty() && !parsed.plan) throw UsageError("merge needs at least one song set, or a --plan that lists them.");
    if (parsed.preview && !parsed.templateSet && !parsed.plan) throw UsageError("--preview needs --template.");
    if (!parsed.preview && !parsed.out) throw UsageError("merge needs --out SET.als.");
    return parsed;
}

}  // namespace

int mergeCommand(const Arguments& args)
{
    MergeArguments arguments = parseMergeArguments(args);
    ALSMerger::MergePlan plan;
    if (arguments.plan) {
        plan = ALSMerger::readMergePlanFile(*arguments.plan);
        // Songs come from one source only, so their order, which the transpose list relies on, is
        // never a mixture of the two.
        if (!plan.songs.empty() && !arguments.songs.empty())
            throw UsageError("The plan lists its songs; give them there or on the command line, not both.");
        if (!arguments.templateSet) arguments.templateSet = plan.options.setTemplate;
    }
    if (arguments.preview && !arguments.templateSet) throw UsageError("--preview needs --template, or a plan with \"setTemplate\".");
    // The flags are shorthands: each one given stands for the same key of the plan, for every song.
    std::vector<ALSMerger::SongSpec> songs = std::move(plan.songs);
    // Songs from the command line start with no transposition and the default gap; the flags below
    // may change both.
    for (const fs::path& song : arguments.songs) songs.emplace_back(song, 0, std::nullopt, std::nullopt, selvy::SongTransition::defaultGap());
    if (songs.empty()) throw UsageError("merge needs at least one song set; the plan lists none.");
    // A shorter list is allowed: with "2,-1" and three songs, the third keeps the semitones it
    // already had.
    if (arguments.transpose.size() > songs.size()) throw UsageError("--transpose lists more shifts than there are songs.");
    // The overlap is applied after the gap and so wins when both are given. The crossfade takes
    // effect only as part of an overlap.
    for (size_t i = 0; i < songs.size(); ++i) {
        if (arguments.gap) songs[i].transition = selvy::SongTransition::gap(*arguments.gap);
        if (arguments.overlap) songs[i].transition = selvy::SongTransition::overlap(*arguments.overlap, arguments.crossfade);
        if (i < arguments.transpose.size()) songs[i].semitones = arguments.transpose[i];
    }
    // A preview returns before the output path is used, since `*arguments.out` may be empty here.
    if (arguments.preview) {
        const std::optional<ALSMerger::TemplatePreview> preview =
            ALSMerger::templatePreview(*arguments.templateSet, songs, plan.options.templateMap, plan.options.templateSharesTracks);
        if (!preview) {
            std::cerr << "\"" << arguments.templateSet->string() << "\" is no readable Live set with a track list. Choose another template."
                      << std::endl;
            return 1;
        }
        printJson(ALSMerger::toJSON(*preview));
        return 0;
    }
    const Host host(arguments.userLibrary);
    // The songs and the plan's options and return settings are moved into the request, so `songs`
    // and those parts of `plan` must not be read after this.
    ALSMerger::MergeRequest request;
    request.songs = std::move(songs);
    request.output = *arguments.out;
    request.version = arguments.version;
    request.templateSet = arguments.templateSet;
    request.options = std::move(plan.options);
    request.returnNames = std::move(plan.returnNames);
    request.returnPlan = std::move(plan.returnPlan);
    const ALSMerger::MergeReport report = ALSMerger::merge(request, selvy::library::mergeHooks(host.environment().userLibrary));
    printJson(ALSMerger::toJSON(report));
    return 0;
}

}  // namespace kestrova::cli
