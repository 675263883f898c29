// kestrova: the command line of Kestrova 12. JSON on stdout, messages on stderr;
// exit 0 on success, 1 on failure, 2 on a usage error.
#include "cli/Commands.h"
#include "foundation/FileKind.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cerr << kestrova::cli::usage();
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "set") return kestrova::cli::setCommand(args);
        if (command == "library") return kestrova::cli::libraryCommand(args);
        if (command == "cues") return kestrova::cli::cuesCommand(args);
        if (command == "click") return kestrova::cli::clickCommand(args);

        if (command == "build") return kestrova::cli::buildCommand(args);
        if (command == "convert") return kestrova::cli::convertCommand(args);
        if (command == "card") return kestrova::cli::cardCommand(args);
        if (command == "packs") return kestrova::cli::packsCommand(args);
        if (command == "chart") return kestrova::cli::chartCommand(args);
        if (command == "merge") return kestrova::cli::mergeCommand(args);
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
