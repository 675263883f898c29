// kestrova: the command line of Kestrova 12. JSON on stdout, messages on stderr;
// exit 0 on success, 1 on failure, 2 on a usage error.
//
// Most commands need only the core, and a command line that starts in milliseconds is worth
// keeping: the few commands that drive the app's Qt model or write previews live in a second
// program beside this one, "kestrova-full", and the chart reader with the PDF libraries in a
// third, "kestrova-pdf". Each program hands the commands it does not run to the one that does
// (the same arguments, the same exit code), so every command works from each of them and none
// loads at start what only another's commands need. Built with KESTROVA_CLI_FULL or
// KESTROVA_CLI_PDF, this file is that program.
#include "cli/CommandHelp.h"
#include "cli/Commands.h"
#include "foundation/FileKind.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// The commands of "kestrova-full": they drive the app's Qt model or write previews.
[[maybe_unused]] bool isFullCommand(const std::string& command, const std::vector<std::string>& args)
{
    if (command == "click") return !args.empty() && (args[0] == "render" || args[0] == "import");
    if (command == "lyrics") return !args.empty() && (args[0] == "timing" || args[0] == "import");
    if (command == "library")
        return !args.empty() && (args[0] == "job" || kestrova::cli::isLibrarySongCommand(args) || kestrova::cli::isLibraryBatch(args[0]));
    return command == "convert" || command == "apply" || command == "preview" || command == "routing";
}

/// The program beside this one that runs the command, when this one does not; null when it does.
const char* programFor(const std::string& command, const std::vector<std::string>& args)
{
#ifndef KESTROVA_CLI_FULL
    if (isFullCommand(command, args)) return "kestrova-full";
#endif
#ifndef KESTROVA_CLI_PDF
    if (command == "chart") return "kestrova-pdf";
#endif
    (void)command;
    (void)args;
    return nullptr;
}

/// Replaces this process with `program` beside the running one; returns only when that fails,
/// with the exit code after saying why.
int runProgramBeside(const char* program, char** argv)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path other = (error ? std::filesystem::path(argv[0]) : self).parent_path() / program;
    execv(other.c_str(), argv);
    std::cerr << "The command needs \"" << other.string() << "\", which cannot be started (" << std::strerror(errno)
              << "). Build or install Kestrova again." << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // A file that reaches the size limit then fails its write (EFBIG) like a full disk, said in
    // a sentence with nothing half-written left, instead of the process being ended silently.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kestrova::cli::usage();
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kestrova::cli::usage();
        return 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    // Help is answered here, before any command reads its arguments or is handed on.
    if (kestrova::cli::asksForHelp(args)) {
        if (const std::optional<std::string> text = kestrova::cli::commandUsage(command, args)) {
            std::cout << *text;
            return 0;
        }
        std::cerr << "Unknown command \"" << command << "\".\n\n" << kestrova::cli::usage();
        return 2;
    }
    if (const char* program = programFor(command, args)) return runProgramBeside(program, argv);
    try {
        if (command == "set") return kestrova::cli::setCommand(args);
#ifdef KESTROVA_CLI_FULL
        if (command == "library" && !args.empty() && args[0] == "job") return kestrova::cli::libraryJobCommand({args.begin() + 1, args.end()});
        if (command == "library" && kestrova::cli::isLibrarySongCommand(args)) return kestrova::cli::librarySongCommand(args);
        if (command == "library" && !args.empty() && kestrova::cli::isLibraryBatch(args[0]))
            return kestrova::cli::libraryBatchCommand(args);
#endif
        if (command == "library") return kestrova::cli::libraryCommand(args);
        if (command == "cues") return kestrova::cli::cuesCommand(args);
#ifdef KESTROVA_CLI_FULL
        if (command == "click" && !args.empty() && args[0] == "render")
            return kestrova::cli::clickRenderCommand({args.begin() + 1, args.end()});
        if (command == "click" && !args.empty() && args[0] == "import")
            return kestrova::cli::clickImportCommand({args.begin() + 1, args.end()});
#endif
        if (command == "click") return kestrova::cli::clickCommand(args);

        if (command == "build") return kestrova::cli::buildCommand(args);
        if (command == "card") return kestrova::cli::cardCommand(args);
        if (command == "packs") return kestrova::cli::packsCommand(args);
        if (command == "initials") return kestrova::cli::initialsCommand(args);
        if (command == "merge") return kestrova::cli::mergeCommand(args);
        if (command == "link") return kestrova::cli::linkCommand(args);
        if (command == "setlist" && !args.empty() && args[0] == "rows")
            return kestrova::cli::setlistRowsCommand(std::vector<std::string>(args.begin() + 1, args.end()));
        if (command == "setlist" && !args.empty() && args[0] == "build")
            return kestrova::cli::setlistBuildCommand(std::vector<std::string>(args.begin() + 1, args.end()));
        if (command == "arrange") return kestrova::cli::arrangeCommand(args);
#ifdef KESTROVA_CLI_FULL
        if (command == "convert") return kestrova::cli::convertCommand(args);
        if (command == "apply") return kestrova::cli::applyCommand(args);
        if (command == "routing") return kestrova::cli::routingCommand(args);
        if (command == "preview") return kestrova::cli::previewCommand(args);
        if (command == "lyrics" && !args.empty() && args[0] == "timing")
            return kestrova::cli::lyricsTimingCommand({args.begin() + 1, args.end()});
        if (command == "lyrics") return kestrova::cli::lyricsCommand(args);
#endif
#ifdef KESTROVA_CLI_PDF
        if (command == "chart") return kestrova::cli::chartCommand(args);
#endif
    } catch (const kestrova::cli::UsageError& e) {
        std::cerr << e.what() << "\n\n" << kestrova::cli::usage();
        return 2;
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << selvy::fileSystemSentence(e) << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    std::cerr << "Unknown command \"" << command << "\".\n\n" << kestrova::cli::usage();
    return 2;
}
