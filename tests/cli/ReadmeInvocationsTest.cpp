// Every command line the README shows in its code blocks, read by the parser. A line such as
// "kestrova build SOURCE --library DIR [--title T] ..." is a pattern: it is expanded into command
// lines with every optional part given (one line per alternative of "a | b" and of "11|12") and
// with none given, a placeholder standing for its own value. Each is parsed in process, so the
// test checks the parse and not the work: no file need exist and nothing is written. Every
// documented option must reach the command as that option. The programs themselves then answer
// each command's help with every documented option, and refuse an unknown option with exit 2,
// naming it.
#include "TestPaths.h"
#include "cli/CommandLine.h"
#include "support/CliRun.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace selvy::test::readme {

namespace {

using kestrova::cli::CommandLine;
using kestrova::cli::Invocation;
using kestrova::cli::UsageError;

/// One pattern of the README: its text, the words of its command and the command lines it stands for.
struct ReadmeLine {
    std::string label;
    std::string text;
    std::vector<std::string> command;
    std::vector<std::vector<std::string>> lines;
};

void PrintTo(const ReadmeLine& line, std::ostream* out) { *out << line.text; }

/// A part of a pattern: a word, or a group in brackets ("[...]" optional, "(...)" required) of
/// alternatives separated by " | ".
struct Part {
    std::string word;
    bool group = false;
    bool optional = false;
    bool repeated = false;
    std::vector<std::vector<Part>> alternatives;
};

/// The pattern's words: blanks separate them outside double quotes (which are taken off), and
/// each bracket is a word of its own, as is a "..." after a closing bracket.
std::vector<std::string> tokensOf(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    const auto end = [&] {
        if (inWord) tokens.push_back(word);
        word.clear();
        inWord = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (quoted) {
            word += c;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            end();
        } else if (c == '[' || c == ']' || c == '(' || c == ')') {
            end();
            tokens.emplace_back(1, c);
            if ((c == ']' || c == ')') && text.compare(i + 1, 3, "...") == 0) {
                tokens.emplace_back("...");
                i += 3;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    end();
    return tokens;
}

/// The alternatives up to the closing bracket (or the end).
std::vector<std::vector<Part>> alternativesOf(const std::vector<std::string>& tokens, size_t& at)
{
    std::vector<std::vector<Part>> alternatives(1);
    while (at < tokens.size()) {
        const std::string& token = tokens[at++];
        if (token == "]" || token == ")") return alternatives;
        if (token == "|") {
            alternatives.emplace_back();
        } else if (token == "[" || token == "(") {
            Part group;
            group.group = true;
            group.optional = token == "[";
            group.alternatives = alternativesOf(tokens, at);
            if (at < tokens.size() && tokens[at] == "...") {
                group.repeated = true;
                ++at;
            }
            alternatives.back().push_back(std::move(group));
        } else {
            Part word;
            word.word = token;
            alternatives.back().push_back(std::move(word));
        }
    }
    return alternatives;
}

using Lines = std::vector<std::vector<std::string>>;

/// Every pairing of a line of `left` with a line of `right`, left first.
Lines joined(const Lines& left, const Lines& right)
{
    Lines out;
    for (const auto& a : left)
        for (const auto& b : right) {
            out.push_back(a);
            out.back().insert(out.back().end(), b.begin(), b.end());
        }
    return out;
}

Lines expandSequence(const std::vector<Part>& parts, bool withOptional);

/// The command lines a part stands for. A placeholder ("SET", "n/d") stands for itself; "NAME..."
/// for two words; "11|12" for each alternative.
Lines expandPart(const Part& part, bool withOptional)
{
    if (!part.group) {
        const std::string& word = part.word;
        if (word.size() > 3 && word.ends_with("...") && word[word.size() - 4] != ',') {
            const std::string one = word.substr(0, word.size() - 3);
            return {{one, one}};
        }
        if (word.find('|') != std::string::npos && word != "|") {
            Lines each;
            size_t from = 0;
            while (from <= word.size()) {
                const size_t bar = std::min(word.find('|', from), word.size());
                each.push_back({word.substr(from, bar - from)});
                from = bar + 1;
            }
            return each;
        }
        return {{word}};
    }
    if (part.optional && !withOptional) return {{}};
    Lines out;
    for (const std::vector<Part>& alternative : part.alternatives) {
        const Lines lines = expandSequence(alternative, withOptional);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    return part.repeated ? joined(out, out) : out;
}

Lines expandSequence(const std::vector<Part>& parts, bool withOptional)
{
    Lines out{{}};
    for (const Part& part : parts) out = joined(out, expandPart(part, withOptional));
    return out;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// The line without its comment: from a '#' after a blank, outside quotes.
std::string withoutComment(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    }
    return line;
}

/// The "kestrova ..." patterns of the README's code blocks (not its JSON), each with the lines
/// below it that go on with it: indented ones, and those after a trailing backslash.
std::vector<std::string> readmePatterns()
{
    std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/README.md");
    std::vector<std::string> patterns;
    std::string line;
    bool inBlock = false;
    bool skipBlock = false;
    bool open = false;
    while (std::getline(in, line)) {
        if (trimmed(line).starts_with("```")) {
            inBlock = !inBlock;
            skipBlock = inBlock && trimmed(line).size() > 3;
            open = false;
            continue;
        }
        if (!inBlock || skipBlock) continue;
        std::string text = trimmed(withoutComment(line));
        if (text.starts_with("build/bin/kestrova ")) text = text.substr(std::string("build/bin/").size());
        if (text.starts_with("kestrova ")) {
            patterns.push_back(text);
            open = true;
        } else if (open && !line.empty() && (line[0] == ' ' || patterns.back().ends_with("\\"))) {
            if (!text.empty()) patterns.back() += " " + text;
        } else {
            open = false;
        }
        if (open && patterns.back().ends_with("\\")) patterns.back().pop_back();
    }
    return patterns;
}

std::vector<ReadmeLine> readmeLines()
{
    std::vector<ReadmeLine> out;
    std::map<std::string, int> seen;
    for (const std::string& pattern : readmePatterns()) {
        ReadmeLine line;
        line.text = pattern;
        std::vector<std::string> tokens = tokensOf(pattern);
        tokens.erase(tokens.begin());  // "kestrova"
        for (const std::string& token : tokens) {
            const bool commandWord = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
                return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-';
            }) && !token.starts_with("-");
            if (!commandWord) break;
            line.command.push_back(token);
        }
        size_t at = 0;
        const std::vector<Part> parts = alternativesOf(tokens, at).front();
        for (const bool withOptional : {true, false})
            for (std::vector<std::string>& words : expandSequence(parts, withOptional))
                if (std::find(line.lines.begin(), line.lines.end(), words) == line.lines.end()) line.lines.push_back(std::move(words));
        std::string label;
        for (const std::string& word : line.command) label += (label.empty() ? "" : " ") + word;
        const int count = ++seen[label];
        line.label = count == 1 ? label : label + " " + std::to_string(count);
        out.push_back(std::move(line));
    }
    return out;
}

std::string joinedWords(const std::vector<std::string>& words, const std::string& between = " ")
{
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

std::string quotedWords(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) text += " " + shellQuote(word);
    return text;
}

class ReadmeInvocation : public ::testing::TestWithParam<ReadmeLine> {};

}  // namespace

TEST(ReadmeInvocations, TheReadmeShowsTheCommandLine)
{
    const std::vector<ReadmeLine> lines = readmeLines();
    EXPECT_GE(lines.size(), 40u) << "README.md was not found or lost its command line";
}

TEST_P(ReadmeInvocation, EveryDocumentedFlagParses)
{
    const ReadmeLine& line = GetParam();
    ASSERT_FALSE(line.command.empty()) << line.text;
    for (const std::vector<std::string>& words : line.lines) {
        SCOPED_TRACE(joinedWords(words));
        CommandLine commandLine;
        Invocation invocation;
        try {
            invocation = commandLine.parse(words);
        } catch (const UsageError& error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        EXPECT_EQ(invocation.arguments.command().rfind(joinedWords(line.command), 0), 0u) << invocation.arguments.command();
        for (const std::string& word : words) {
            if (!word.starts_with("--")) continue;
            EXPECT_TRUE(invocation.arguments.has(word.substr(0, word.find('=')))) << word;
        }
    }
}

TEST_P(ReadmeInvocation, AnUnknownFlagIsAUsageErrorNamingIt)
{
    const ReadmeLine& line = GetParam();
    ASSERT_FALSE(line.lines.empty());
    std::vector<std::string> words = line.lines.front();
    words.push_back("--no-such-flag");
    try {
        CommandLine().parse(words);
        ADD_FAILURE() << joinedWords(words) << " was taken";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("--no-such-flag"), std::string::npos) << error.what();
    }
    const RunResult result = kestrova(quotedWords(words).substr(1));
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("--no-such-flag"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
}

TEST_P(ReadmeInvocation, TheProgramsHelpShowsEveryDocumentedFlag)
{
    const ReadmeLine& line = GetParam();
    const RunResult result = kestrova(quotedWords(line.command).substr(1) + " --help");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& token : tokensOf(line.text)) {
        if (!token.starts_with("--")) continue;
        size_t from = 0;
        // "--duplicate|--delete" names two options.
        while (from < token.size()) {
            const size_t bar = std::min(token.find('|', from), token.size());
            const std::string option = token.substr(from, bar - from);
            if (option.starts_with("--")) {
                EXPECT_NE(result.out.find("\n  " + option), std::string::npos) << option << "\n" << result.out;
            }
            from = bar + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeInvocation, ::testing::ValuesIn(readmeLines()),
                         LabelName{});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReadmeInvocation);

}  // namespace selvy::test::readme
