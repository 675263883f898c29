// kestrova: the command line of Kestrova 12. JSON on stdout, messages on stderr;
// exit 0 on success, 1 on failure, 2 on a usage error.
//
// Most commands need only the core, and a command line that starts in milliseconds is worth
// keeping: the few commands that drive the app's Qt model or read PDF charts live in a
// second program beside this one, "kestrova-full", which `kestrova` hands them to (the same
// arguments, the same exit code). Built with KESTROVA_CLI_FULL, this file is that program.
#include "cli/CommandHelp.h"
#include "cli/Commands.h"
#include "foundation/FileKind.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

#ifndef KESTROVA_CLI_FULL
/// Commands the light program hands on to "kestrova-full".
bool needsFullProgram(const std::string& command, const std::vector<std::string>& args)
{
    if (command == "click") return !args.empty() && args[0] == "render";
    return command == "convert" || command == "apply" || command == "chart" || command == "preview";
}

/// Replaces this process with "kestrova-full" beside the running program; returns only when
/// that fails, with the exit code after saying why.
int runFullProgram(char** argv)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path full = (error ? std::filesystem::path(argv[0]) : self).parent_path() / "kestrova-full";
    execv(full.c_str(), argv);
    std::cerr << "The command needs \"" << full.string() << "\", which cannot be started (" << std::strerror(errno)
              << "). Build or install Kestrova again." << std::endl;
    return 1;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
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
#ifndef KESTROVA_CLI_FULL
    if (needsFullProgram(command, args)) return runFullProgram(argv);
#endif
    try {
        if (command == "set") return kestrova::cli::setCommand(args);
        if (command == "library") return kestrova::cli::libraryCommand(args);
        if (command == "cues") return kestrova::cli::cuesCommand(args);
#ifdef KESTROVA_CLI_FULL
        if (command == "click" && !args.empty() && args[0] == "render")
            return kestrova::cli::clickRenderCommand({args.begin() + 1, args.end()});
#endif
        if (command == "click") return kestrova::cli::clickCommand(args);

        if (command == "build") return kestrova::cli::buildCommand(args);
        if (command == "card") return kestrova::cli::cardCommand(args);
        if (command == "packs") return kestrova::cli::packsCommand(args);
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
        if (command == "chart") return kestrova::cli::chartCommand(args);
        if (command == "preview") return kestrova::cli::previewCommand(args);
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
