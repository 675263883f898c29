/*
 * Locates the optional corpus and tools folders, makes and reads test files, and runs command
 * lines. The folder lookups answer an empty path when a folder is absent, which the livecheck
 * functions turn into an empty result. Those functions quote their arguments with shellQuote and
 * go through run, which keeps stderr in a TempDir of its own and returns both streams with the
 * exit code.
 */
#include "support/TestSupport.h"
#include "support/CorpusChecks.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <algorithm>
#include <sys/wait.h>
#include <zlib.h>
#include "TestPaths.h"

namespace selvy::test {

std::filesystem::path corpusDir()
{
    std::error_code ec;
    const std::filesystem::path dir = KESTROVA_CORPUS_DIR;
    // The folder counts as present only when it holds an als subfolder.
    return std::filesystem::is_directory(dir / "als", ec) ? dir : std::filesystem::path();
}

std::vector<std::filesystem::path> corpusSets()
{
    std::vector<std::filesystem::path> sets;
    const std::filesystem::path dir = corpusDir();
    if (dir.empty()) return sets;
    for (const char* folder : {"als", "live12"}) {
        std::error_code ec;
        // With ec, a missing live12 folder adds nothing instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(dir / folder, ec))
            if (entry.path().extension() == ".als") sets.push_back(entry.path());
    }
    std::sort(sets.begin(), sets.end());
    return sets;
}

std::filesystem::path toolsDir()
{
    std::error_code ec;
    const std::filesystem::path dir = KESTROVA_TOOLS_DIR;
    return std::filesystem::exists(dir / "livecheck.py", ec) ? dir : std::filesystem::path();
}

TempDir::TempDir()
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto candidate = base / ("selvy-test-" + std::to_string(rd()) + std::to_string(rd()));
        // create_directory answers false when the name is already taken, so the loop draws
        // another; a folder that was there before is never shared or later removed by this object.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Restore write permission on anything a test made read-only, so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    }
    // The walk covers just what lies below the folder, and removing its entries needs write
    // permission on the folder itself.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// With the entries "kit/" and "kit/a.wav", the first becomes a folder and the second a file
// holding the text kit/a.wav, so a file that was moved still shows where it began.
void makeTree(const std::filesystem::path& base, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        if (entry.ends_with('/'))
            std::filesystem::create_directories(base / entry);
        else
            writeBytes(base / entry, entry);
    }
}

std::vector<std::string> treeOf(const std::filesystem::path& folder)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(std::filesystem::relative(it->path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string gunzipFile(const std::filesystem::path& file)
{
    // gzread passes a file without a gzip header through unchanged, so plain text is returned as
    // it stands.
    gzFile gz = gzopen(file.c_str(), "rb");
    if (!gz) return {};
    std::string out;
    std::array<char, 65536> buffer{};
    int n = 0;
    while ((n = gzread(gz, buffer.data(), buffer.size())) > 0) out.append(buffer.data(), static_cast<size_t>(n));
    gzclose(gz);
    return out;
}

// Inside single quotes the shell takes every character literally except the quote itself, so each
// quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

RunResult run(const std::string& commandLine)
{
    TempDir dir;
    const auto errFile = dir / "stderr";
    // stderr goes to a file because popen gives one pipe, which carries stdout.
    const std::string full = commandLine + " 2>" + shellQuote(errFile.string());
    RunResult result;
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    // pclose waits for the program to end, so stderr is complete when it is read below. A shell
    // ended by a signal gives -1.
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readBytes(errFile);
    return result;
}

std::string livecheck(const std::filesystem::path& set, const std::string& model)
{
    const auto tools = toolsDir();
    if (tools.empty()) return {};
    const auto modelFile = tools / "models" / (model + ".json");
    return run("python3 " + shellQuote((tools / "livecheck.py").string()) + " check " + shellQuote(modelFile.string()) + " " +
               shellQuote(set.string()))
        .out;
}

std::vector<std::string> livecheckUnknownContexts(const std::filesystem::path& set, const std::string& model)
{
    return livecheckContexts(set, model, "unknown");
}

bool isPluginParameterList(std::string_view context)
{
    return context == "Devices/PluginDevice/ParameterList > PluginFloatParameter";
}

std::vector<std::string> livecheckContexts(const std::filesystem::path& set, const std::string& model, const std::string& kind)
{
    const auto tools = toolsDir();
    if (tools.empty()) return {};
    const auto modelFile = tools / "models" / (model + ".json");
    const std::string out = run("python3 " + shellQuote((tools / "livecheck.py").string()) + " check " + shellQuote(modelFile.string()) + " " +
                                shellQuote(set.string()) + " -v")
                                .out;
    // The JSON is cut out of the text around it: in ok {"a":1} end the braces are at 3 and 9,
    // giving 7 characters.
    const size_t open = out.find('{');
    const size_t close = out.rfind('}');
    // Without a report the answer is a placeholder entry, not an empty list, so a caller that adds
    // a failure for each context does not pass by mistake.
    if (open == std::string::npos || close == std::string::npos || close < open) return {"(no report)"};
    const nlohmann::json report = nlohmann::json::parse(out.substr(open, close - open + 1), nullptr, false);
    if (report.is_discarded()) return {"(unreadable report)"};
    return report["examples"][kind].get<std::vector<std::string>>();
}

}  // namespace selvy::test
