/*
 * Turns bad build input into sentences a user can act on. The checks come in two layers: functions
 * that return an optional text, absent when all is well, and functions that throw that text inside
 * a full sentence, as `NamingError` for names, tempo and meter or as `FileError` for stems. Each
 * stops at the first problem it meets, so a song with several shows them one build at a time.
 * Nothing here changes the set or the files, and no state is kept between calls.
 */
#include "songbuild/BuildChecks.h"

#include "audio/StemProbe.h"
#include "foundation/FileError.h"
#include "foundation/Limits.h"
#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "songbuild/detail/BuildHelpers.h"
#include "music/ClickLoopValues.h"
#include "music/TimeSignature.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string number(double value) { return NumberFormat::shortestTrimmed(value); }

/// The meters Live writes: 1 to 99 beats over a power of two from 1 to 16. "4/0", "0/0",
/// "-5/4" and "4/3" are not.
bool isLiveMeter(const TimeSignature& meter) { return music::ClickLoopValues::isPlayableMeter(meter.numerator, meter.denominator); }

// Spelled from `Limits`, so the advice in the sentence follows when the bounds change.
std::string tempoRange()
{
    return number(Limits::minTempoBPM) + " to " + number(Limits::maxTempoBPM) + " BPM";
}

}  // namespace

// Text that cannot be read as a meter and a meter Live does not play get different sentences:
// "4/3" is two whole numbers, so it is the second test that turns it down.
std::optional<std::string> meterProblem(std::string_view text)
{
    const std::optional<TimeSignature> meter = TimeSignature::parse(text);
    if (!meter) return "the meter " + quoted(std::string(text)) + " is not two whole numbers such as 4/4 or 6:8";
    if (!isLiveMeter(*meter))
        return "the meter " + quoted(std::string(text)) + " is not one Live plays (1 to " + std::to_string(Limits::maxMeterNumerator) +
               " beats over 1, 2, 4, 8 or 16)";
    return std::nullopt;
}

namespace {

// `tempoChosen` only decides what a tempo of 0 means. The tempo is tested before the meter, and
// only the first problem is returned.
std::optional<std::string> namingProblem(const LibraryConverter::Meta& meta, bool tempoChosen)
{
    const std::string song = quoted(meta.title);
    // With a bpm of 0 and `tempoChosen` false the tempo counts as unknown and is skipped; with it
    // true, 0 goes to `tempoProblem` like any other value. A negative bpm is tested either way.
    if (meta.bpm != 0 || tempoChosen)
        if (const std::optional<std::string> problem = tempoProblem(meta.bpm))
            return "The song " + song + " cannot be built: " + *problem + ". Give it a tempo from " + tempoRange() + ".";
    // Empty meter text means unknown, also when the tempo was chosen.
    if (!meta.timeSig.empty())
        if (const std::optional<std::string> problem = meterProblem(meta.timeSig))
            return "The song " + song + " cannot be built: " + *problem + ". Give it a meter such as 4/4 or 6/8.";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> namingProblem(const LibraryConverter::Meta& meta) { return namingProblem(meta, false); }

std::optional<std::string> chosenNamingProblem(const LibraryConverter::Meta& meta) { return namingProblem(meta, true); }

// Uses the lenient form, so a tempo of 0 passes here; a caller holding a chosen tempo has to ask
// `chosenNamingProblem` itself.
void checkNaming(const LibraryConverter::Meta& meta)
{
    if (std::optional<std::string> problem = namingProblem(meta)) throw NamingError(*problem);
}

std::optional<size_t> firstUnnamedSection(const std::vector<liveset::TimedName>& sections)
{
    for (size_t i = 0; i < sections.size(); ++i)
        if (Text::trimWhitespace(sections[i].name).empty()) return i;
    return std::nullopt;
}

std::optional<std::string> unnamedSectionProblem(const std::vector<liveset::TimedName>& sections)
{
    const std::optional<size_t> unnamed = firstUnnamedSection(sections);
    if (!unnamed) return std::nullopt;
    // The index counts from 0 and the sentence from 1: index 2 is reported as section 3.
    return "section " + std::to_string(*unnamed + 1) + " (at beat " + number(sections[*unnamed].beat.beats()) +
           ") has no name, so the set would hold no locator or clip for it, nor its note and lyrics";
}

void checkSectionNames(const LibraryConverter::Meta& meta, const std::vector<liveset::TimedName>& sections)
{
    if (const std::optional<std::string> problem = unnamedSectionProblem(sections))
        throw NamingError("The song " + quoted(meta.title) + " cannot be built: " + *problem + ". Give the section a name, then build again.");
}

// Names are read from the track nodes, not from `renamed`, so this must run after the new names
// are written into the set. Only renamed tracks are held against the others; two stems sharing a
// name are not looked at.
void refuseSharedTrackNames(pugi::xml_node root, const std::vector<RenamedTrack>& renamed)
{
    // Used for comparing only, so " Click" and "click" clash while the message quotes each name as
    // it is written in the set.
    const auto comparable = [](std::string_view name) { return Text::lower(Text::trimHorizontal(name)); };
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(detail::tracksOf(root));
    for (const RenamedTrack& each : renamed) {
        const std::string name = liveset::trackName(each.track);
        for (const pugi::xml_node other : tracks) {
            // Nodes compare by identity, so a track is skipped only against itself, not against
            // another track with the same name.
            if (other == each.track || comparable(liveset::trackName(other)) != comparable(name)) continue;
            // The other track may itself be a renamed lane; it is then called by its lane, which
            // the user knows, before its element name is considered.
            const auto lane = std::find_if(renamed.begin(), renamed.end(), [&](const RenamedTrack& given) { return given.track == other; });
            const std::string kind = lane != renamed.end()        ? "the " + lane->lane + " track"
                                     : XMLElement::isNamed(other, "ReturnTrack") ? "the return " + quoted(liveset::trackName(other))
                                     : XMLElement::isNamed(other, "GroupTrack")  ? "the group track " + quoted(liveset::trackName(other))
                                                                                 : "the track " + quoted(liveset::trackName(other));
            throw NamingError("The " + each.lane + " track cannot be named " + quoted(name) + ": " + kind +
                              " of the song has that name, and the set would hold two tracks of it. Give the " + each.lane +
                              " track a name of its own under Control tracks, then build again.");
        }
    }
}

// The result is the end of a sentence whose subject is the stem, as `checkStems` puts it together.
// The tests run from cheap to costly, and each relies on those before it.
std::optional<std::string> stemProblem(const fs::path& file)
{
    std::error_code error;
    // Looks at the path itself without following a link, which is what lets a missing file and a
    // dangling link be told apart.
    const fs::file_status own = fs::symlink_status(file, error);
    if (error || !fs::exists(own)) return std::string("is missing");
    const fs::file_status status = fs::status(file, error);
    const bool link = fs::is_symlink(own);
    // The path itself exists by now, so if nothing is found after following it, the link's target
    // is what is absent.
    if (!fs::exists(status)) return std::string("is a link that leads nowhere");
    if (fs::is_directory(status)) return std::string(link ? "is a link to a folder" : "is a folder");
    // Has to precede the probe: opening a pipe that nobody writes to would leave the build
    // waiting.
    if (!fs::is_regular_file(status)) return std::string(link ? "is a link to a device or pipe, not a file" : "is a device or pipe, not a file");
    // Follows links, so the size limits apply to the target and not to the link.
    const uintmax_t size = fs::file_size(file, error);
    if (error) return "cannot be read (" + error.message() + ")";
    if (size == 0) return std::string("is empty");
    // A stem of exactly the limit passes. Shifting right by 30 turns bytes into whole GiB:
    // 4294967296 becomes 4.
    if (size > Limits::maxStemBytes)
        return "is larger than the " + std::to_string(Limits::maxStemBytes >> 30) + " GiB a stem may be";
    // Comes last because it is the one test that needs the file's content.
    if (!StemProbe::info(file)) return std::string("is not audio that can be played (or is damaged)");
    return std::nullopt;
}

void checkStems(const fs::path& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const fs::path stem = folder / name;
        if (const std::optional<std::string> problem = stemProblem(stem))
            throw FileError(stem, "The stem " + quoted(name) + " in " + quoted(folder.string()) + " " + *problem +
                                      ". Replace it with the audio file or remove it, then build again.");
    }
}

}  // namespace selvy::songbuild
