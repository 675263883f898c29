// The window's flows as the window tests drive them, and how long this machine kept the window
// waiting in them. Each benchmark runs one test of kestrova_ui_tests (beside this program) in a
// process of its own, as CTest does, and reports the figure the test recorded:
//   WindowStall/<test>  longest_stall_ms: the longest the window's event loop stood still in the
//                       flow, less the time its thread stood ready while other processes held
//                       every CPU; the label says where in the flow it happened
//   Quit/<test>         quit_ms: from Quit (or SIGTERM) until the app's last thread is joined
// The targets: a flow's stall under 200 ms (its own cards, paints and dialogs take about 30 ms;
// a scan, unzip or build moved onto the window's thread takes far longer), under 100 ms over
// the 2,000-song library, where each search or selection is what a user feels as lag; a quit
// under 2 s. A busy machine stretches all of them, which is why no test holds them. A flow that
// fails reports its first failure instead of a figure.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Flow {
    const char* test;    ///< the window test, Suite.Name
    const char* figure;  ///< the property it records
};

constexpr Flow flows[] = {
    {"SongLibraryScreen.TwoThousandSongsListSearchAndOpenWithNoFileWorkOnTheWindowsThread", "longest_stall_ms"},
    {"SongLibraryLargeFlow.TwoThousandSongsListFilterAndSelectWithNoFileWorkOnTheWindowsThread", "longest_stall_ms"},
    {"MainWindowFlow.ConvertRunsOffTheMainThreadWhileEachCardShowsItsOutcome", "longest_stall_ms"},
    {"MainWindowFlow.ScanUnzipConvertClearAndUndoReadNoFileOnTheWindowsThread", "longest_stall_ms"},
    {"MainWindowFlow.SettingsTheirSavesAndAnApplyOfEditsReadNoFileOnTheWindowsThread", "longest_stall_ms"},
    {"LibraryBatchFlow.CuesAskProgressSongBySongEndWithResultsAndConvertBack", "longest_stall_ms"},
    {"LibraryBatchFlow.ATwoHundredSongRunKeepsTheWindowOffTheDiskAndReportsEverySongInOrder", "longest_stall_ms"},
    {"LibraryBatchFlow.RestoreOriginalsPutsEveryBackupBackAndLeavesASongWithoutOneOffTheWindowsThread", "longest_stall_ms"},
    {"LibraryBatchFlow.AFamilyThatSpellsTheChorusOtherwiseRespellsTheBuiltSongTellsItAndReadsTheCardAgain", "longest_stall_ms"},
    {"CuesReportFlow.MatchingAnUnmatchedCueShowsItMatchedAndCopiesItIntoEverySong", "longest_stall_ms"},
    {"CuePaletteFlow.ANameIsStoredOnceWhenItsFieldIsLeftAndTheWindowNeverTouchesTheDisk", "longest_stall_ms"},
    {"Quit.WhileAConvertRunAndAScanAreWorkingEndsWithNoThreadLeftAndTheSongBuiltOrUntouched", "quit_ms"},
    {"Quit.TheAppEndsOnSIGTERMDuringABuildAndLeavesTheSongBuiltOrUntouched", "quit_ms"},
};

/// The window tests' program, built beside this one.
fs::path testProgram()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path() / "kestrova_ui_tests";
}

/// What one run of `test` recorded, as GoogleTest's JSON report writes a test: its properties
/// beside "result" and "failures" (its output is kept in the temporary folder when it failed).
/// Absent, with `error` set, when it did not run.
std::optional<nlohmann::json> runTest(const std::string& test, std::string& error)
{
    const fs::path folder = fs::temp_directory_path() / ("kestrova-window-flow-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path report = folder / "report.json";
    const fs::path log = folder / "output.txt";
    fs::remove(report);
    const std::string program = testProgram().string();
    std::string filter = "--gtest_filter=" + test;
    std::string output = "--gtest_output=json:" + report.string();
    char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), output.data(), nullptr};

    // The test's own lines go to a file, so they don't break up the benchmark's table.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + program;
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const nlohmann::json whole = nlohmann::json::parse(std::ifstream(report), nullptr, false);
    const size_t dot = test.find('.');
    if (!whole.is_discarded())
        for (const auto& suite : whole.value("testsuites", nlohmann::json::array()))
            for (const auto& one : suite.value("testsuite", nlohmann::json::array()))
                if (suite.value("name", "") == test.substr(0, dot) && one.value("name", "") == test.substr(dot + 1)) {
                    // The output of a test that failed stays for a look.
                    std::error_code ignored;
                    if (!one.contains("failures")) fs::remove_all(folder, ignored);
                    return one;
                }
    error = test + " did not run (its output: " + log.string() + ")";
    return std::nullopt;
}

/// A recorded figure: GoogleTest writes properties as text.
std::optional<double> figureOf(const nlohmann::json& run, const char* name)
{
    const auto found = run.find(name);
    if (found == run.end()) return std::nullopt;
    if (found->is_number()) return found->get<double>();
    if (!found->is_string()) return std::nullopt;
    try {
        return std::stod(found->get<std::string>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void runFlow(benchmark::State& state, const Flow& flow)
{
    for (auto _ : state) {
        std::string error;
        const std::optional<nlohmann::json> run = runTest(flow.test, error);
        if (run && run->contains("failures")) error = (*run)["failures"].at(0).value("failure", "failed");
        const std::optional<double> figure = run ? figureOf(*run, flow.figure) : std::nullopt;
        if (error.empty() && !figure) error = std::string(flow.test) + " recorded no " + flow.figure;
        if (!error.empty()) {
            state.SkipWithError(error.substr(0, error.find('\n')).c_str());
            break;
        }
        state.counters[flow.figure] = *figure;
        state.SetLabel(run->value("stall_report", ""));
    }
}

[[maybe_unused]] const bool registered = [] {
    for (const Flow& flow : flows) {
        const std::string kind = std::string(flow.figure) == "quit_ms" ? "Quit/" : "WindowStall/";
        benchmark::RegisterBenchmark((kind + flow.test).c_str(), runFlow, flow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    }
    return true;
}();

}  // namespace
