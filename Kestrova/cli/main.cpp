// kestrova: the command line of Kestrova 12. JSON on stdout, messages on stderr;
// exit 0 on success, 1 on failure, 2 on a usage error.
//
// Most commands need only the core, and a command line that starts in milliseconds is worth
// keeping: the few commands that drive the app's Qt model or write previews live in a second
// program beside this one, "kestrova-full", and the chart reader with the PDF libraries in a
// third, "kestrova-pdf". Every program knows every command (CommandDeclarations.cpp) and hands
// the commands it does not run to the one that does (the same arguments, the same exit code), so
// every command works from each of them and none loads at start what only another's commands
// need. Built with KESTROVA_CLI_FULL or KESTROVA_CLI_PDF, this file is that program.
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "foundation/FileKind.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kestrova::cli::Program;

#if defined(KESTROVA_CLI_FULL)
constexpr Program thisProgram = Program::full;
#elif defined(KESTROVA_CLI_PDF)
constexpr Program thisProgram = Program::pdf;
#else
constexpr Program thisProgram = Program::core;
#endif

/// The program beside this one that runs a command of `program`; null when this one does (every
/// program runs the core's commands).
const char* programFor(Program program)
{
    if (program == Program::core || program == thisProgram) return nullptr;
    return program == Program::full ? "kestrova-full" : "kestrova-pdf";
}

using Handler = int (*)(const kestrova::cli::Arguments&);

/// The commands this program runs, by their words.
const std::map<std::string, Handler>& handlers()
{
    namespace cli = kestrova::cli;
    static const std::map<std::string, Handler> table{
        {"set info", cli::setInfoCommand},
        {"set roundtrip", cli::setRoundtripCommand},
        {"set check", cli::setCheckCommand},
        {"set conform", cli::setConformCommand},
        {"set diff", cli::setDiffCommand},
        {"set invariants", cli::setInvariantsCommand},
        {"set titles", cli::setTitlesCommand},
        {"set lanes", cli::setLanesCommand},
        {"set regions", cli::setRegionsCommand},
        {"set splice", cli::setSpliceCommand},
        {"set click-lender", cli::setClickLenderCommand},
        {"merge", cli::mergeCommand},
        {"arrange plan", cli::arrangeCommand},
        {"arrange render", cli::arrangeCommand},
        {"arrange section", cli::arrangeCommand},
        {"arrange list", cli::arrangeCommand},
        {"arrange save", cli::arrangeCommand},
        {"arrange delete", cli::arrangeCommand},
        {"library scan", cli::libraryScanCommand},
        {"library list", cli::libraryListCommand},
        {"library show", cli::libraryShowCommand},
        {"card", cli::cardCommand},
        {"cues detect", cli::cuesDetectCommand},
        {"click tempo-map", cli::clickTempoMapCommand},
        {"build", cli::buildCommand},
        {"packs install", cli::packsInstallCommand},
        {"packs list", cli::packsListCommand},
        {"packs import", cli::packsImportCommand},
        {"packs import-rack", cli::packsImportRackCommand},
        {"packs family", cli::packsFamilyCommand},
        {"packs answer", cli::packsAnswerCommand},
        {"packs new-family", cli::packsNewFamilyCommand},
        {"packs add-recording", cli::packsAddRecordingCommand},
        {"initials list", cli::initialsCommand},
        {"initials set", cli::initialsCommand},
        {"initials remove", cli::initialsCommand},
        {"link ping", cli::linkCommand},
        {"link scene", cli::linkCommand},
        {"link sections", cli::linkCommand},
        {"setlist rows", cli::setlistRowsCommand},
        {"setlist build", cli::setlistBuildCommand},
#ifdef KESTROVA_CLI_FULL
        {"library job", cli::libraryJobCommand},
        {"library trash", cli::libraryTrashCommand},
        {"library voice", cli::libraryVoiceCommand},
        {"library guide", cli::libraryBatchCommand},
        {"library consistency", cli::libraryBatchCommand},
        {"library make-consistent", cli::libraryBatchCommand},
        {"library restore", cli::libraryBatchCommand},
        {"library learn", cli::libraryLearnCommand},
        {"library rename", cli::libraryRenameCommand},
        {"click render", cli::clickRenderCommand},
        {"click import", cli::clickImportCommand},
        {"preview render", cli::previewRenderCommand},
        {"preview cache", cli::previewCacheCommand},
        {"convert", cli::convertCommand},
        {"apply", cli::applyCommand},
        {"routing places", cli::routingCommand},
        {"routing apply", cli::routingCommand},
        {"lyrics timing", cli::lyricsTimingCommand},
        {"lyrics import", cli::lyricsImportCommand},
#endif
#ifdef KESTROVA_CLI_PDF
        {"chart read", cli::chartReadCommand},
#endif
    };
    return table;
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

/// Says the usage error with the usage of its command; the exit code of a usage error.
int refuse(const kestrova::cli::CommandLine& commandLine, const kestrova::cli::UsageError& error)
{
    std::cerr << error.what() << "\n\n" << commandLine.usage(error.command());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // A file that reaches the size limit then fails its write (EFBIG) like a full disk, said in
    // a sentence with nothing half-written left, instead of the process being ended silently.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> words(argv + 1, argv + argc);
    kestrova::cli::CommandLine commandLine;
    if (words.empty()) {
        std::cerr << commandLine.usage();
        return 2;
    }
    // Help is answered here, before any command reads its arguments or is handed on.
    if (commandLine.asksForHelp(words)) {
        try {
            std::cout << commandLine.help(words);
            return 0;
        } catch (const kestrova::cli::UsageError& e) {
            return refuse(commandLine, e);
        }
    }
    // A command of another program is handed to it as it was given; that program reads it.
    if (const char* program = programFor(commandLine.programOf(words))) return runProgramBeside(program, argv);
    kestrova::cli::Invocation invocation;
    try {
        invocation = commandLine.parse(words);
    } catch (const kestrova::cli::UsageError& e) {
        return refuse(commandLine, e);
    }
    const std::string& command = invocation.arguments.command();
    const auto handler = handlers().find(command);
    if (handler == handlers().end()) {
        std::cerr << "This program does not run \"" << command << "\". Build or install Kestrova again." << std::endl;
        return 1;
    }
    try {
        return handler->second(invocation.arguments);
    } catch (const kestrova::cli::UsageError& e) {
        return refuse(commandLine, kestrova::cli::UsageError(e.what(), command));
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << selvy::fileSystemSentence(e) << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
