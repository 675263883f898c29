// `kestrova lyrics import`: what the Lyrics tab does with one chart file, for a song's job draft.
#include "charts/ChartImporter.h"
#include "cli/ChartJson.h"
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "lyrics/ChartImport.h"
#include "job/ConvertJob.h"
#include "common/JsonFields.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;
using ChartImportSheet::ImportLane;

// The choices of one `lyrics import` run. An empty `lanes` means that none was named and the
// chart's preselection decides. The two keep flags say what to leave alone, while
// ChartImportSheet::apply takes what to import, so they are negated when handed on.
struct ImportOptions {
    fs::path draftFile;
    fs::path chartFile;
    std::vector<std::string> lanes;
    bool keepSongInfo = false;
    bool keepNotes = false;
    bool write = false;
    std::optional<fs::path> userLibrary;
};

ImportOptions importOptions(const Arguments& args)
{
    ImportOptions options;
    options.draftFile = args.required("JOB.json");
    options.chartFile = args.required("CHART");
    options.lanes = args.values("--lane");
    options.keepSongInfo = args.has("--keep-song-info");
    options.keepNotes = args.has("--keep-notes");
    options.write = args.has("--write");
    options.userLibrary = args.userLibrary();
    return options;
}

/// The lanes `--lane` names: a lane of the song by its exact name, else a lane kind by its name
/// in any letter case (which fills a lane of that name or makes one).
ChartImportSheet::Targets namedTargets(const ConvertJob& job, const std::vector<std::string>& names)
{
    // An exact name wins over a kind, and `continue` keeps one name from doing both. In a song
    // with a lane "Lyrics", `--lane Lyrics` selects that lane by its id, while `--lane LYRICS`
    // misses the exact comparison and is taken as the kind.
    ChartImportSheet::Targets targets;
    for (const std::string& name : names) {
        const auto lane = std::find_if(job.textTracks.begin(), job.textTracks.end(),
                                       [&](const SongText& text) { return text.name == name; });
        if (lane != job.textTracks.end()) {
            targets.selectedTracks.insert(lane->id);
            continue;
        }
        bool found = false;
        for (ImportLane kind : ChartImportSheet::allImportLanes()) {
            if (selvy::Text::caseInsensitiveCompare(name, ChartImportSheet::rawValue(kind)) == 0) {
                targets.newLanes.insert(kind);
                found = true;
            }
        }
        // Thrown while the targets are still being gathered, so one unknown name stops the command
        // before the job is changed.
        if (!found)
            throw UsageError("The song has no lane \u201c" + name + "\u201d: name one of its lanes, or Lyrics, Chords or Numbers.");
    }
    return targets;
}

/// A chart PDF read by "kestrova-pdf" beside this program (`chart read FILE --import`), so that
/// this one starts without the PDF libraries. The file name goes to it as one argument, never
/// through a shell.
selvy::ChartImporter::ReadResult readPdfBeside(const fs::path& file)
{
    selvy::ChartImporter::ReadResult result;
    std::error_code error;
    // The link names the running program itself, so the helper is found beside it whatever the
    // working directory or PATH.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path program = self.parent_path() / "kestrova-pdf";
    int pipeEnds[2];
    if (error || pipe(pipeEnds) != 0) {
        result.error = "The chart reader \u201ckestrova-pdf\u201d cannot be started: build or install Kestrova again.";
        return result;
    }
    const std::string path = file.string();
    const pid_t child = fork();
    // The child sends its standard output into the pipe and becomes the helper. execv returns only
    // when it fails; `_exit` then ends the child without flushing the stream buffers it copied
    // from the parent, which would print their text twice.
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        char* argv[] = {const_cast<char*>("kestrova-pdf"), const_cast<char*>("chart"), const_cast<char*>("read"),
                        const_cast<char*>(path.c_str()), const_cast<char*>("--import"), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    // The parent must give up its own write end: while any write end is open, `read` never reports
    // the end of the data and the loop below would wait forever.
    close(pipeEnds[1]);
    std::string printed;
    char buffer[65536];
    // Reads until the end of the data (0). A read interrupted by a signal is tried again, any
    // other error ends the loop. The count is passed to `append` because the buffer has no
    // terminating zero.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        printed.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waited for only after the pipe is drained: a child with more output than the pipe holds
    // would block on writing while the parent blocked here. After a failed fork there is no child,
    // and waitpid with -1 would wait for any other one.
    if (child > 0) waitpid(child, &status, 0);
    // Parsing without exceptions gives a discarded value for text that is no JSON. A helper that
    // could not be started prints nothing, so it ends in that case too and gets the "cannot be
    // started" message. An object with a text under "error" passes that text on; any other object
    // is taken as the chart.
    const nlohmann::json answer = nlohmann::json::parse(printed, nullptr, false);
    if (child < 0 || answer.is_discarded() || !answer.is_object()) {
        result.error = "The chart reader \u201c" + program.string() + "\u201d cannot be started: build or install Kestrova again.";
    } else if (const auto message = answer.find("error"); message != answer.end() && message->is_string()) {
        result.error = message->get<std::string>();
    } else {
        result.chart = chartFromJSON(answer);
        result.pdf = file;
    }
    return result;
}

// Prints the message under the alert title and gives back the exit status 1, so that a caller can
// report and leave in one `return`.
int failWith(std::string_view message)
{
    std::cerr << ChartRouting::kAlertTitle << ": " << message << std::endl;
    return 1;
}

}  // namespace

// Reads the draft and the chart, lets ChartRouting decide whether the chart fills section notes or
// lanes, and changes the job in memory. The draft file is touched only at the end and only with
// `--write`, so each earlier return leaves it as it was.
int lyricsImportCommand(const Arguments& args)
{
    const ImportOptions options = importOptions(args);
    std::optional<ConvertJob> job = readJobDraft(options.draftFile);
    if (!job) return 1;

    const selvy::ChartImporter::ReadResult read = selvy::ChartImporter::isPDF(options.chartFile)
                                                      ? readPdfBeside(options.chartFile)
                                                      : selvy::ChartImporter::readText(options.chartFile);
    if (!read.chart) return failWith(read.error.value_or(""));
    const selvy::charts::ParsedChart& chart = *read.chart;
    const ChartRouting::Route route = ChartRouting::presentParsedChart(chart);
    if (route.kind == ChartRouting::Route::Kind::alert) return failWith(route.message);

    nlohmann::json report{{"draft", options.draftFile.string()}, {"chart", options.chartFile.string()}};
    if (route.kind == ChartRouting::Route::Kind::notesImport) {
        // The notes belong to sections, so a song without sections has nowhere to put them and is
        // refused before the import.
        if (job->sectionNames.empty()) {
            std::cerr << "This song has no sections yet. Set up the song\u2019s sections first, then import the song map to "
                         "fill their notes."
                      << std::endl;
            return 1;
        }
        SectionCuesImportSheet::importNotes(*job, SectionCuesImportSheet::proposedNotes(chart.sectionCues, *job));
        report["filled"] = "sectionNotes";
        report["sectionNotes"] = job->sectionNotes;
    } else {
        const Host host(options.userLibrary);
        // The draft's own voice; the app's per-song and general voice choices are not read here.
        const std::string language = ChartImportSheet::headerLanguage(job->guideVoice, host.environment().userLibrary);
        const ChartImportSheet::PreparedText prepared = ChartImportSheet::preparedText(*job, chart, language);
        for (const std::string& warning : prepared.warnings) std::cerr << "warning: " << warning << std::endl;
        // Lanes named with `--lane` replace the preselection instead of adding to it.
        const ChartImportSheet::Targets targets =
            options.lanes.empty() ? ChartImportSheet::preselect(*job, chart) : namedTargets(*job, options.lanes);
        // Asked before `apply`, so a chart without usable text ends the command with the job
        // unchanged.
        if (!ChartImportSheet::canImport(prepared.text, targets))
            return failWith("No lyrics or chords were found in that chart. Scanned/image-only PDFs can\u2019t be imported.");
        const auto selected = ChartImportSheet::apply(
            *job, chart, {prepared.text, targets, !options.keepSongInfo, !options.keepNotes});
        report["filled"] = "lanes";
        report["warnings"] = prepared.warnings;
        // Stays null in the report when `apply` selects no lane or its id is not among the tracks.
        // The tracks are searched after `apply`, so the index also fits a lane that it has just
        // made.
        nlohmann::json lane;
        for (size_t i = 0; i < job->textTracks.size(); ++i)
            if (selected && job->textTracks[i].id == *selected) lane = {{"index", i}, {"name", job->textTracks[i].name}};
        report["selectedLane"] = lane;
    }

    // Without `--write` the changed draft itself is printed and the report is dropped; with it the
    // draft goes to the file and the report is printed instead.
    if (!options.write) {
        printJson(job->draftJSON(), -1);
        return 0;
    }
    selvy::writeFileAtomically(options.draftFile, job->draftBytes());
    report["written"] = true;
    printJson(report, -1);
    return 0;
}

}  // namespace kestrova::cli
