#include "songlibrary/RenameNaming.h"

#include "songbuild/BuildChecks.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace kestrova {

namespace {

std::string trimmedBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

/// The number the whole text is ("." as its decimal point, whatever the locale); none for
/// anything else ("120,5", "abc", the empty text).
std::optional<double> wholeNumber(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string capitalised(std::string clause)
{
    if (!clause.empty()) clause.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(clause.front())));
    return clause;
}

}  // namespace

RenameNaming renameNaming(const RenameTexts& texts, const selvy::LibraryConverter::Meta& current)
{
    RenameNaming naming;
    naming.meta.title = trimmedBlanks(texts.title);
    naming.meta.artist = trimmedBlanks(texts.artist);
    naming.meta.key = trimmedBlanks(texts.key);
    naming.meta.timeSig = trimmedBlanks(texts.timeSig);

    if (naming.meta.title.empty())
        naming.problems.push_back("Give the song a title: its folder and set are named from it.");
    else if (selvy::LibraryConverter::isBlankTitle(naming.meta.title))
        naming.problems.push_back("The title " + inQuotes(naming.meta.title) +
                                  " holds nothing that shows: give the song a title its folder and set can be named from.");
    // "Hymn | 90 BPM" as a title would read back as the title "Hymn" and the artist "90 BPM".
    for (std::string& problem : selvy::LibraryConverter::readBackProblems(naming.meta)) naming.problems.push_back(std::move(problem));

    // The rename only relabels: a tempo that does not read leaves the song's own in its name.
    // The text is read as typed, untrimmed: a blank at either end makes it no number.
    const std::string& tempo = texts.tempo;
    const std::optional<double> bpm = wholeNumber(tempo);
    naming.meta.bpm = bpm.value_or(current.bpm);
    const std::string kept = "the name keeps " + selvy::LibraryConverter::bpmString(current.bpm) + " BPM.";
    if (trimmedBlanks(tempo).empty())
        naming.tempoNote = "No tempo is typed, so " + kept;
    else if (!bpm)
        naming.tempoNote = "The tempo " + inQuotes(tempo) + " is not a number such as 120 or 92.5, so " + kept;
    else if (*bpm != current.bpm && !(std::round(*bpm * 100) / 100 > 0))
        // The name carries the tempo as it is typed, even one Live does not play: the rename only
        // relabels. But the library reads a folder's tempo back as an unsigned number, so "-5 BPM"
        // would read as 5, and a tempo that prints as 0 as a song with no tempo at all.
        naming.problems.push_back("The tempo " + selvy::LibraryConverter::bpmString(*bpm) +
                                  " BPM cannot name the song: the library would read it back from the folder's name as " +
                                  (*bpm < 0 && selvy::LibraryConverter::bpmString(-*bpm) != "0"
                                       ? selvy::LibraryConverter::bpmString(-*bpm) + " BPM"
                                       : std::string("no tempo at all")) +
                                  ". Type a tempo above 0, such as 120 or 92.5.");

    if (!naming.meta.timeSig.empty())
        if (const std::optional<std::string> problem = selvy::songbuild::meterProblem(naming.meta.timeSig))
            naming.problems.push_back(capitalised(*problem) + ".");
    return naming;
}

}  // namespace kestrova
