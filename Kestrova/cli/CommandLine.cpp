#include "cli/CommandLine.h"

#include "cli/CommandDeclarations.h"
#include "foundation/PathName.h"

#include <algorithm>
#include <map>
#include <optional>

namespace kestrova::cli {

// ---- Declarations --------------------------------------------------------------------------

Declarations::Declarations(CLI::App& root) : m_root(root) {}

CLI::App* Declarations::group(CLI::App* parent, const std::string& name, const std::string& description)
{
    CLI::App* group = parent->add_subcommand(name, description);
    // At most one subcommand: once it is named, a word spelled like another one is a value.
    group->require_subcommand(1, 1);
    return group;
}

CLI::App* Declarations::command(CLI::App* parent, const std::string& name, Program program, const std::string& description)
{
    CLI::App* command = parent->add_subcommand(name, description);
    m_programs[command] = program;
    return command;
}

void Declarations::defaultTo(CLI::App* group, CLI::App* subcommand)
{
    group->require_subcommand(0, 1);
    m_defaults[group] = subcommand;
}

Declared& Declarations::add(CLI::App* command, CLI::Option* option, Shape shape, const std::string& valueName)
{
    std::vector<Declared>& entries = m_entries[command];
    entries.push_back({option, nullptr, shape, valueName, false});
    return entries.back();
}

CLI::Option* Declarations::positional(CLI::App* command, const std::string& name, const std::string& description, bool required)
{
    CLI::Option* option = command->add_option(name, description)->required(required);
    add(command, option, Shape::positional, {});
    return option;
}

CLI::Option* Declarations::positionals(CLI::App* command, const std::string& name, const std::string& description, bool required)
{
    // Every word left in its place, however many: the command's only positional.
    CLI::Option* option = command->add_option(name, description)->expected(required ? 1 : 0, CLI::detail::expected_max_vector_size);
    option->allow_extra_args()->required(required)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add(command, option, Shape::positionals, {});
    return option;
}

CLI::Option* Declarations::option(CLI::App* command, const std::string& name, const std::string& valueName,
                                  const std::string& description, bool required)
{
    // Given twice, the last one counts, as a later word overrides an earlier one in a script.
    CLI::Option* option = command->add_option(name, description)->required(required)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add(command, option, Shape::option, valueName);
    return option;
}

CLI::Option* Declarations::repeatable(CLI::App* command, const std::string& name, const std::string& valueName,
                                      const std::string& description)
{
    CLI::Option* option = command->add_option(name, description)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add(command, option, Shape::repeatable, valueName);
    return option;
}

CLI::Option* Declarations::optionalValue(CLI::App* command, const std::string& name, const std::string& valueName,
                                         const std::string& description)
{
    CLI::Option* option = command->add_option(name, description)->expected(0, 1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add(command, option, Shape::optionalValue, valueName);
    return option;
}

CLI::Option* Declarations::flag(CLI::App* command, const std::string& name, const std::string& description)
{
    CLI::Option* option = command->add_flag(name, description);
    add(command, option, Shape::flag, {});
    return option;
}

CLI::Option* Declarations::accepted(CLI::App* command, const std::string& name)
{
    CLI::Option* option = command->add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    add(command, option, Shape::option, "VALUE").hidden = true;
    return option;
}

CLI::Option* Declarations::path(CLI::Option* option)
{
    for (auto& [command, entries] : m_entries)
        for (Declared& entry : entries)
            if (entry.option == option) entry.path = true;
    return option;
}

CLI::App* Declarations::choice(CLI::App* command, bool required)
{
    CLI::App* choice = command->add_option_group("choice");
    choice->require_option(required ? 1 : 0, 1);
    m_entries[command].push_back({nullptr, choice, Shape::flag, {}, false});
    return choice;
}

const std::vector<Declared>& Declarations::entries(const CLI::App* command) const
{
    static const std::vector<Declared> none;
    const auto found = m_entries.find(command);
    return found == m_entries.end() ? none : found->second;
}

Program Declarations::program(const CLI::App* command) const
{
    const auto found = m_programs.find(command);
    return found == m_programs.end() ? Program::core : found->second;
}

CLI::App* Declarations::defaultOf(const CLI::App* group) const
{
    const auto found = m_defaults.find(group);
    return found == m_defaults.end() ? nullptr : found->second;
}

// ---- Help ----------------------------------------------------------------------------------

namespace {

/// Help lines are wrapped to this width.
constexpr size_t helpWidth = 100;
/// A usage line that does not fit goes on under this indent.
const std::string continuation(8, ' ');

/// The named subcommands of a command, in the order declared.
std::vector<const CLI::App*> subcommandsOf(const CLI::App* command)
{
    return command->get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

/// The commands from the root's first subcommand down to `command`.
std::vector<const CLI::App*> chainTo(const CLI::App* command)
{
    std::vector<const CLI::App*> chain;
    for (const CLI::App* at = command; at != nullptr && at->get_parent() != nullptr; at = at->get_parent())
        chain.insert(chain.begin(), at);
    return chain;
}

/// "library rename"; empty for the root.
std::string wordsOf(const CLI::App* command)
{
    std::string words;
    for (const CLI::App* at : chainTo(command)) words += (words.empty() ? "" : " ") + at->get_name();
    return words;
}

/// How a command is named in a sentence: its words, or the program's name for the root.
std::string nameOf(const CLI::App* command)
{
    const std::string words = wordsOf(command);
    return words.empty() ? "kestrova" : words;
}

std::string optionName(const CLI::Option* option) { return option->get_name(); }

/// "a, b and c" ("or" for `conjunction` "or").
std::string listed(const std::vector<std::string>& items, const std::string& conjunction)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 == items.size() ? " " + conjunction + " " : ", ") + items[i];
    return text;
}

/// The entry as the usage line writes it, without the brackets of an optional one.
std::string bare(const Declarations& declarations, const Declared& entry)
{
    if (entry.choice) {
        std::string alternatives;
        for (const Declared& each : declarations.entries(entry.choice))
            alternatives += (alternatives.empty() ? "" : " | ") + bare(declarations, each);
        return alternatives;
    }
    const std::string name = optionName(entry.option);
    switch (entry.shape) {
    case Shape::positional: return name;
    case Shape::positionals: return name + "...";
    case Shape::option:
    case Shape::repeatable: return name + " " + entry.valueName;
    case Shape::optionalValue: return name + " [" + entry.valueName + "]";
    case Shape::flag: return name;
    }
    return name;
}

/// The entry as the usage line writes it.
std::string usageWord(const Declarations& declarations, const Declared& entry)
{
    const std::string text = bare(declarations, entry);
    if (entry.choice) return entry.choice->get_require_option_min() > 0 ? "(" + text + ")" : "[" + text + "]";
    if (entry.shape == Shape::repeatable) return "[" + text + "]...";
    return entry.option->get_required() ? text : "[" + text + "]";
}

bool isPositional(const Declared& entry) { return entry.option && entry.option->get_positional(); }

/// The usage line of a command that runs: its words with each command's positionals after its
/// name, then its options, then those of the commands above it. Wrapped under an indent.
std::string usageLine(const Declarations& declarations, const CLI::App* command)
{
    std::vector<std::string> words{"kestrova"};
    const std::vector<const CLI::App*> chain = chainTo(command);
    for (const CLI::App* at : chain) {
        words.push_back(at->get_name());
        for (const Declared& entry : declarations.entries(at))
            if (isPositional(entry)) words.push_back(usageWord(declarations, entry));
    }
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        for (const Declared& entry : declarations.entries(*at))
            if (!isPositional(entry) && !entry.hidden) words.push_back(usageWord(declarations, entry));
    std::string text = "  ";
    size_t lineStart = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && text.size() - lineStart + 1 + words[i].size() > helpWidth) {
            text += "\n" + continuation;
            lineStart = text.size() - continuation.size();
        } else if (i > 0) {
            text += " ";
        }
        text += words[i];
    }
    return text + "\n";
}

/// The commands that run under `command` (itself when it runs), in the order declared.
void runnableUnder(const CLI::App* command, std::vector<const CLI::App*>& out)
{
    const std::vector<const CLI::App*> subcommands = subcommandsOf(command);
    if (subcommands.empty()) {
        out.push_back(command);
        return;
    }
    for (const CLI::App* sub : subcommands) runnableUnder(sub, out);
}

/// The text wrapped to the help's width, its first line going on from `column` and the others
/// starting at `indent`.
std::string wrapped(const std::string& text, size_t indent, size_t column)
{
    std::string out;
    size_t from = 0;
    bool first = true;
    while (from < text.size()) {
        const size_t end = std::min(text.find(' ', from), text.size());
        const std::string word = text.substr(from, end - from);
        from = end + 1;
        if (word.empty()) continue;
        if (!first && column + 1 + word.size() > helpWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += " ";
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out + "\n";
}

/// The help's list of a command's entries: each positional and option with what it means.
std::string entryList(const Declarations& declarations, const CLI::App* command)
{
    std::vector<std::pair<std::string, std::string>> rows;
    const std::vector<const CLI::App*> chain = chainTo(command);
    const auto addRows = [&](const Declared& entry, const auto& self) -> void {
        if (entry.hidden) return;
        if (entry.choice) {
            for (const Declared& each : declarations.entries(entry.choice)) self(each, self);
            return;
        }
        rows.emplace_back(bare(declarations, entry), entry.option->get_description());
    };
    for (const CLI::App* at : chain)
        for (const Declared& entry : declarations.entries(at))
            if (isPositional(entry)) addRows(entry, addRows);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        for (const Declared& entry : declarations.entries(*at))
            if (!isPositional(entry)) addRows(entry, addRows);
    size_t column = 0;
    for (const auto& [left, right] : rows) column = std::max(column, left.size());
    column = std::min<size_t>(column + 4, 28);
    std::string out;
    for (const auto& [left, right] : rows) {
        std::string line = "  " + left;
        if (line.size() + 2 > column) {
            out += line + "\n";
            line.clear();
        }
        line.resize(column, ' ');
        out += line + wrapped(right, column, column);
    }
    return out;
}

}  // namespace

// ---- The parser ----------------------------------------------------------------------------

namespace {

/// How a command line reads against the declarations before CLI11 reads it.
struct Reading {
    /// The commands named, from the root's subcommand down.
    std::vector<const CLI::App*> chain;
    /// The index of the "--" after which every word is a name; the number of words without one.
    size_t endOfOptions = 0;
    /// The first word that stands where a group's subcommand belongs and names none.
    std::optional<size_t> unknown;
    /// The sentence for the first option given a value it cannot take.
    std::optional<std::string> fault;
    /// True when "--help" or "-h" stands where an option may stand (not where a value belongs).
    bool helpAsked = false;
};

/// True for the words that ask for help.
bool isHelpWord(const std::string& word) { return word == "--help" || word == "-h"; }

/// The words after "--", which are names however they are spelled, as CLI11 is given them:
/// stand-ins it can take for neither an option nor a subcommand. Given "--" itself, CLI11 hands the
/// words after it to the command above once the command has every name it must have, so a
/// command whose names are optional (merge) never gets them.
class StandIns {
public:
    StandIns(const std::vector<std::string>& words, size_t endOfOptions)
    {
        m_words.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(endOfOptions));
        // A mark no word before "--" starts with, so that no stand-in is taken for a word given.
        const auto marked = [&](const std::string& word) { return word.starts_with(m_mark); };
        while (std::any_of(m_words.begin(), m_words.end(), marked)) m_mark += '\x1f';
        for (size_t i = endOfOptions + 1; i < words.size(); ++i) {
            std::string standIn = m_mark + std::to_string(i) + m_mark;
            m_names.emplace(standIn, words[i]);
            m_words.push_back(std::move(standIn));
        }
    }

    /// The words CLI11 reads.
    const std::vector<std::string>& words() const { return m_words; }

    /// The word given for `word`: the name it stands in for, else itself.
    const std::string& given(const std::string& word) const
    {
        const auto found = m_names.find(word);
        return found == m_names.end() ? word : found->second;
    }

    /// The text with every stand-in put back as its name.
    std::string shown(std::string text) const
    {
        for (const auto& [standIn, name] : m_names)
            for (size_t at = text.find(standIn); at != std::string::npos; at = text.find(standIn, at + name.size()))
                text.replace(at, standIn.size(), name);
        return text;
    }

private:
    std::string m_mark = "\x1f";
    std::vector<std::string> m_words;
    std::map<std::string, std::string> m_names;
};

}  // namespace

struct CommandLine::Parser {
    Parser() : root("Kestrova 12's command line", "kestrova"), declarations(root)
    {
        // Help is asked for by any "--help" or "-h" and answered before parsing (help()).
        root.set_help_flag();
        root.require_subcommand(1, 1);
        declareCommands(declarations, root);
    }

    /// How the words read against the declarations, before CLI11 reads them: the commands they
    /// name, where "--" ends the options, the first word that names no subcommand of a group, and
    /// the first value an option cannot take. CLI11 alone would take "--out=" as asking for the
    /// next word, count "--prune=no" as the switch given, and an option's value from the word after
    /// it even when that word is another option.
    Reading read(const std::vector<std::string>& words) const
    {
        Reading reading;
        reading.endOfOptions = words.size();
        const CLI::App* at = &root;
        size_t positionalsTaken = 0;
        const auto fault = [&](std::string sentence) {
            if (!reading.fault) reading.fault = std::move(sentence);
        };
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (word == "--") {
                reading.endOfOptions = i;
                break;
            }
            if (isHelpWord(word)) {
                reading.helpAsked = true;
                continue;
            }
            if (word.size() > 1 && word[0] == '-') {
                const size_t equals = word.find('=');
                const std::string name = word.substr(0, equals);
                const Declared* entry = declaredOption(reading.chain, name);
                // An option no command here declares is CLI11's to refuse, with the options it takes.
                if (!entry) continue;
                if (entry->shape == Shape::flag) {
                    if (equals != std::string::npos)
                        fault(name + " is a switch and takes no value; give " + name + " alone to turn it on, or leave it out.");
                    continue;
                }
                const bool valueMayBeLeftOut = entry->shape == Shape::optionalValue;
                const std::string wanted = valueMayBeLeftOut ? entry->valueName + " or nothing" : entry->valueName;
                if (equals != std::string::npos) {
                    if (equals + 1 == word.size()) fault(name + " needs " + wanted + ", not an empty value.");
                    continue;
                }
                // The last word: CLI11 says the value is missing.
                if (i + 1 == words.size()) continue;
                const std::string& next = words[i + 1];
                if (next.empty()) {
                    fault(name + " needs " + wanted + ", not an empty value.");
                    ++i;
                    continue;
                }
                // A help word is an option word too: "--title -h" lacks its title, as "--title --artist X" does.
                const bool nextIsOption = isHelpWord(next) || (next.size() > 1 && next[0] == '-' &&
                                                               declaredOption(reading.chain, next.substr(0, next.find('='))) != nullptr);
                if (next == "--" || nextIsOption) {
                    if (valueMayBeLeftOut) continue;
                    fault(name + " needs " + wanted + "; the word after it, \"" + next + "\", " +
                          (nextIsOption ? "is an option" : "ends the options") + ". A value that starts with \"-\" is given as " +
                          name + "=VALUE.");
                    // Standing where the value belongs, a help word asks for no help: the usage error is said.
                    if (isHelpWord(next)) ++i;
                    continue;
                }
                // The word after it is the value, as CLI11 reads it.
                ++i;
                continue;
            }
            const std::vector<const CLI::App*> subcommands = subcommandsOf(at);
            if (subcommands.empty()) continue;
            const auto found = std::find_if(subcommands.begin(), subcommands.end(),
                                            [&](const CLI::App* sub) { return sub->get_name() == word; });
            if (found != subcommands.end()) {
                at = *found;
                reading.chain.push_back(at);
                positionalsTaken = 0;
            } else if (positionalsTaken < positionalCount(at)) {
                // A group's own positional, such as link's address, before its subcommand.
                ++positionalsTaken;
            } else if (!reading.unknown) {
                reading.unknown = i;
            }
        }
        return reading;
    }

    /// The command the words name, following the subcommand names from the root. Throws
    /// UsageError when a word where a subcommand belongs names none.
    const CLI::App* named(const std::vector<std::string>& words) const
    {
        const Reading reading = read(words);
        const CLI::App* at = reading.chain.empty() ? &root : reading.chain.back();
        if (reading.unknown) {
            const std::string& word = words[*reading.unknown];
            if (at == &root) throw UsageError("Unknown command \"" + word + "\".");
            throw UsageError("Unknown " + nameOf(at) + " subcommand \"" + word + "\".", wordsOf(at));
        }
        return at;
    }

    /// The option `name` as the commands in the chain declare it; null when none does.
    const Declared* declaredOption(const std::vector<const CLI::App*>& chain, const std::string& name) const
    {
        for (const Declared* entry : entriesOf(chain))
            if (!isPositional(*entry) && optionName(entry->option) == name) return entry;
        return nullptr;
    }

    /// How many positionals the command itself declares.
    size_t positionalCount(const CLI::App* command) const
    {
        const std::vector<Declared>& entries = declarations.entries(command);
        return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const Declared& entry) { return isPositional(entry); }));
    }

    /// The command of the words, as `usage` takes it.
    const CLI::App* command(const std::string& words) const
    {
        std::vector<std::string> split;
        size_t from = 0;
        while (from < words.size()) {
            const size_t blank = std::min(words.find(' ', from), words.size());
            split.push_back(words.substr(from, blank - from));
            from = blank + 1;
        }
        return named(split);
    }

    std::string usage(const CLI::App* command) const
    {
        std::vector<const CLI::App*> runnable;
        runnableUnder(command, runnable);
        std::string text = "usage:\n";
        for (const CLI::App* each : runnable) text += usageLine(declarations, each);
        return text;
    }

    /// The commands parsed, from the root's subcommand down.
    std::vector<CLI::App*> parsedChain()
    {
        std::vector<CLI::App*> chain;
        for (CLI::App* at = &root;;) {
            const std::vector<CLI::App*> chosen = at->get_subcommands();
            if (chosen.empty()) return chain;
            at = chosen.front();
            chain.push_back(at);
        }
    }

    /// Every declared entry of the commands in the chain, choices opened.
    template <typename Command>
    std::vector<const Declared*> entriesOf(const std::vector<Command*>& chain) const
    {
        std::vector<const Declared*> out;
        const auto addEntry = [&](const Declared& entry, const auto& self) -> void {
            if (!entry.choice) {
                out.push_back(&entry);
                return;
            }
            for (const Declared& each : declarations.entries(entry.choice)) self(each, self);
        };
        for (const CLI::App* at : chain)
            for (const Declared& entry : declarations.entries(at)) addEntry(entry, addEntry);
        return out;
    }

    /// The sentence for `word`, which no declaration of the commands in `chain` takes.
    /// `seen` is the word as CLI11 read it, a stand-in for a name given after "--".
    std::string unexpectedWord(const std::string& seen, const std::string& word, const std::vector<CLI::App*>& chain,
                               const CLI::App* deepest) const
    {
        const std::string name = nameOf(deepest);
        // A name after "--" is never an option, however it is spelled.
        const bool looksLikeOption = seen == word && word.size() > 1 && word[0] == '-';
        if (deepest == &root) return "Unknown command \"" + word + "\".";
        if (!looksLikeOption && !subcommandsOf(deepest).empty() && deepest->get_subcommands().empty())
            return "Unknown " + name + " subcommand \"" + word + "\".";
        const std::vector<const Declared*> entries = entriesOf(chain);
        if (looksLikeOption) {
            std::vector<std::string> known;
            for (const Declared* entry : entries)
                if (!isPositional(*entry) && !entry->hidden) known.push_back(optionName(entry->option));
            const std::string option = word.substr(0, word.find('='));
            const std::string takes = known.empty() ? "none" : (known.size() == 1 ? "only " : "") + listed(known, "and");
            // A file, artist or cue named "-M-" reads as an option, as in any program; "--" ends the options.
            const bool takesNames = std::any_of(entries.begin(), entries.end(), [](const Declared* entry) { return isPositional(*entry); });
            const std::string hint = takesNames && !word.starts_with("--") ? " A name that starts with \"-\" goes after \"--\"." : "";
            return name + " has no option " + option + "; it takes " + takes + "." + hint;
        }
        std::string positionals;
        for (const Declared* entry : entries)
            if (isPositional(*entry)) positionals += (positionals.empty() ? "" : " ") + bare(declarations, *entry);
        return name + " takes " + (positionals.empty() ? "no word besides its options" : positionals) + "; \"" + word +
               "\" is one too many.";
    }

    /// The sentence for what the commands in `chain` need and were not given.
    std::string missing(const std::vector<CLI::App*>& chain, const CLI::App* deepest) const
    {
        const std::string name = nameOf(deepest);
        for (const CLI::App* at : chain) {
            for (const Declared& entry : declarations.entries(at)) {
                if (entry.choice) {
                    std::vector<std::string> names;
                    size_t given = 0;
                    for (const Declared& each : declarations.entries(entry.choice)) {
                        names.push_back(optionName(each.option));
                        given += each.option->count() > 0 ? 1 : 0;
                    }
                    if (given > 1) return name + " takes one of " + listed(names, "and") + ", not more.";
                    if (given == 0 && entry.choice->get_require_option_min() > 0) return name + " needs one of " + listed(names, "and") + ".";
                } else if (entry.option->get_required() && entry.option->count() == 0) {
                    const std::string what = isPositional(entry) ? optionName(entry.option) : bare(declarations, entry);
                    return name + " needs " + what + ": " + entry.option->get_description() + ".";
                }
            }
        }
        std::vector<std::string> subcommands;
        for (const CLI::App* sub : subcommandsOf(deepest)) subcommands.push_back(sub->get_name());
        if (!subcommands.empty() && deepest->get_subcommands().empty()) return name + " needs a subcommand: " + listed(subcommands, "or") + ".";
        return {};
    }

    /// The sentence for a command line CLI11 refused with `error`, naming what is at fault.
    std::string refusal(const StandIns& standIns, const CLI::ParseError& error, const std::vector<CLI::App*>& chain,
                        const CLI::App* deepest) const
    {
        const std::vector<std::string>& words = standIns.words();
        // A word no declaration takes is named first: an unknown option is the likeliest slip.
        const std::vector<std::string> leftOver = root.remaining(true);
        for (const std::string& word : words)
            if (std::find(leftOver.begin(), leftOver.end(), word) != leftOver.end())
                return unexpectedWord(word, standIns.given(word), chain, deepest);
        const std::vector<const Declared*> entries = entriesOf(chain);
        if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && !words.empty()) {
            // The values ran out: the option at fault is the last word.
            for (const Declared* entry : entries)
                if (!isPositional(*entry) && optionName(entry->option) == words.back()) return words.back() + " needs a value.";
        }
        if (dynamic_cast<const CLI::RequiresError*>(&error)) {
            for (const Declared* entry : entries) {
                if (entry->option->count() == 0) continue;
                for (const CLI::Option* needed : entry->option->get_needs())
                    if (needed->count() == 0) return optionName(entry->option) + " goes with " + optionName(needed) + ".";
            }
        }
        if (dynamic_cast<const CLI::RequiredError*>(&error))
            if (const std::string sentence = missing(chain, deepest); !sentence.empty()) return sentence;
        return standIns.shown(error.what());
    }

    Invocation parse(const std::vector<std::string>& words)
    {
        const Reading reading = read(words);
        if (reading.fault) throw UsageError(*reading.fault, wordsOf(reading.chain.empty() ? &root : reading.chain.back()));
        const StandIns standIns(words, reading.endOfOptions);
        std::vector<std::string> reversed(standIns.words().rbegin(), standIns.words().rend());
        try {
            root.parse(reversed);
        } catch (const CLI::ParseError& error) {
            const std::vector<CLI::App*> chain = parsedChain();
            const CLI::App* deepest = chain.empty() ? &root : chain.back();
            throw UsageError(refusal(standIns, error, chain, deepest), wordsOf(deepest));
        }
        std::vector<CLI::App*> chain = parsedChain();
        if (CLI::App* fallback = declarations.defaultOf(chain.back())) chain.push_back(fallback);
        Invocation invocation{declarations.program(chain.back()), Arguments(wordsOf(chain.back()))};
        for (const Declared* entry : entriesOf(chain)) {
            std::vector<std::string> given;
            for (const std::string& result : entry->option->results())
                given.push_back(entry->path ? selvy::PathName::fromWorkingFolder(standIns.given(result)).string() : standIns.given(result));
            invocation.arguments.declare(optionName(entry->option), std::move(given));
        }
        return invocation;
    }

    CLI::App root;
    Declarations declarations;
};

CommandLine::CommandLine() : m_parser(std::make_unique<Parser>()) {}

CommandLine::~CommandLine() = default;

Invocation CommandLine::parse(const std::vector<std::string>& words) { return m_parser->parse(words); }

std::string CommandLine::usage(const std::string& command) const { return m_parser->usage(m_parser->command(command)); }

std::string CommandLine::help(const std::vector<std::string>& words) const
{
    const CLI::App* command = m_parser->named(words);
    std::string text = m_parser->usage(command);
    if (command == &m_parser->root) {
        return text + "\nMessages go to stderr, JSON to stdout; exit 0 on success, 1 on failure, 2 on a usage error.\n"
                      "\"kestrova COMMAND --help\" tells what a command does and what each of its options means.\n";
    }
    text += "\n" + wrapped(command->get_description(), 0, 0);
    // A command with subcommands lists its own options; "COMMAND SUB --help" tells the rest.
    const std::string entries = entryList(m_parser->declarations, command);
    return entries.empty() ? text : text + "\n" + entries;
}

Program CommandLine::programOf(const std::vector<std::string>& words) const
{
    try {
        const CLI::App* command = m_parser->named(words);
        if (const CLI::App* fallback = m_parser->declarations.defaultOf(command)) command = fallback;
        return m_parser->declarations.program(command);
    } catch (const UsageError&) {
        return Program::core;
    }
}

bool CommandLine::asksForHelp(const std::vector<std::string>& words) const
{
    // After "--" every word is a name (a file may be called "--help"), and where an option's
    // value belongs a help word is a value missing.
    return m_parser->read(words).helpAsked;
}

std::vector<std::string> CommandLine::commands() const
{
    std::vector<const CLI::App*> runnable;
    runnableUnder(&m_parser->root, runnable);
    std::vector<std::string> out;
    for (const CLI::App* command : runnable) out.push_back(wordsOf(command));
    return out;
}

}  // namespace kestrova::cli
