/*
 * Reads facts out of a Live set's XML: the Live version, section colours, tempo points, guide
 * pads, lane kinds and the family of the click samples. Functions taking a root node look only at
 * a document already loaded, while those taking a path open the set through `racks::readSet` and
 * apply the same kind of query to its root. The click family is worked out from pad names and file
 * paths alone, trying sample names first and folders second. Missing or unparsable values are
 * mostly skipped or returned as empty, not raised as errors.
 */
#include "cards/SetFacts.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "library/SectionsLane.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetClips.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoAutomation.h"
#include "liveset/XMLElement.h"
#include "packs/ClickLibrary.h"
#include "racks/ReadSet.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace selvy::cards {

namespace X = XMLElement;

namespace {


bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int64_t> liveMajor(pugi::xml_node root)
{
    const auto creator = X::attributeValue(root, "Creator");
    if (!creator) return std::nullopt;
    return liveMajorOfCreator(*creator);
}

std::optional<int64_t> liveMajorOfCreator(std::string_view creator)
{
    static const Regex livePattern("Live\\s+\\d+");
    const auto match = livePattern.search(creator);
    if (!match) return std::nullopt;
    // The last run of digits of the match; `\d` may also have taken digits of other scripts,
    // which do not count as a number here.
    const std::string matched = match->group(0);
    // `run` gathers the current digits and `lastRun` keeps the latest finished group. A creator of
    // "Ableton Live 12.1" matches as "Live 12", which leaves "12".
    std::string lastRun;
    std::string run;
    for (char c : matched) {
        if (isDigit(c)) {
            run += c;
        } else {
            if (!run.empty()) lastRun = run;
            run.clear();
        }
    }
    // Digits that end the text are never followed by another character to close the run, so the
    // final one is taken over here. This is the usual case, since the pattern ends in digits.
    if (!run.empty()) lastRun = run;
    if (lastRun.empty()) return std::nullopt;
    return music::parseInteger(lastRun);
}

std::map<music::BeatPosition, int64_t> sectionColorsByBeat(pugi::xml_node root)
{
    std::map<music::BeatPosition, int64_t> colors;
    const pugi::xml_node clips = X::arrangerEvents(liveset::controlLane(root, liveset::ControlLane::sections));
    for (pugi::xml_node clip : X::childElements(clips)) {
        // Accepts any element whose name ends in "Clip", so the kind of clip does not matter.
        if (!std::string_view(clip.name()).ends_with("Clip")) continue;
        const auto start = music::parseNumber(X::valueAtPath(clip, "CurrentStart").value_or(""));
        const auto color = music::parseInteger(X::valueAtPath(clip, "Color").value_or(""));
        // A missing start or colour was read as "", which must parse to a value to get this far.
        // Infinite starts are dropped before conversion to a beat position. If two clips share a
        // position, the later one in the document sets the colour.
        if (start && std::isfinite(*start) && color) colors[music::BeatPosition::fromBeats(*start)] = *color;
    }
    return colors;
}

std::vector<TempoMap::Point> distinctTempoPoints(pugi::xml_node root)
{
    std::map<double, double> byBeat;
    // Assigning by beat keeps the last event where several share one, and the map puts the points
    // in rising beat order. Only exactly equal beats are merged.
    for (const TempoMap::Point& point : liveset::tempoEvents(root)) byBeat[point.beat] = point.bpm;
    std::vector<TempoMap::Point> points;
    for (const auto& [beat, bpm] : byBeat) points.push_back({beat, bpm});
    return points;
}

// Takes the text between the first and second dash of a sample name: "New Click - Wood - Accent"
// gives "Wood". A name with a single dash is skipped, and the first pad in key order that yields
// both dashes decides.
std::string clickFamilyFromPads(const std::map<std::string, std::string>& padSamples)
{
    for (const auto& [pad, sample] : padSamples) {
        if (sample.empty() || !Text::lower(sample).starts_with("new click")) continue;
        const size_t first = sample.find('-');
        if (first == std::string::npos) continue;
        const std::string rest = Text::trimHorizontal(std::string_view(sample).substr(first + 1));
        const size_t second = rest.find('-');
        if (second == std::string::npos) continue;
        return Text::trimHorizontal(std::string_view(rest).substr(0, second));
    }
    return "";
}

std::string clickFamilyFromFolder(std::string_view file)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0; start <= file.size();) {
        // When no slash is left, find gives npos and min turns it into the text's end, so the last
        // piece is taken too. Empty pieces from leading or doubled slashes are left out.
        const size_t slash = std::min(file.find('/', start), file.size());
        if (slash > start) parts.push_back(file.substr(start, slash - start));
        start = slash + 1;
    }
    // Three parts are the least that can hold "Click Samples", a family folder and the file. The
    // check also keeps the index below from wrapping.
    if (parts.size() < 3 || !GuidePack::clickSoundName(racks::clickSampleBaseName(parts.back()))) return "";
    const size_t folder = parts.size() - 2;
    const auto sameName = [](std::string_view a, std::string_view b) { return Text::caseInsensitiveCompare(a, b) == 0; };
    // Searches upwards from just above the file's folder, and the test-then-decrement form stops
    // cleanly at 0 with an unsigned index. For "Packs/Click Samples/Wood/x.wav", with a file name
    // that counts as a click sound, `folder` is 2, the match is at 1, and "Wood" is returned.
    for (size_t i = folder; i-- > 0;) {
        if (!sameName(parts[i], "Click Samples")) continue;
        // Samples lying loose in a pack's "Click Tracks" folder belong to no family.
        if (i + 1 == folder && sameName(parts[folder], "Click Tracks")) return "";
        return std::string(parts[folder]);
    }
    return "";
}

std::string clickFamilyFromPadFiles(const std::map<std::string, std::string>& padFiles)
{
    std::map<std::string, std::string> baseNames;
    for (const auto& [pad, file] : padFiles) baseNames[pad] = racks::clickSampleBaseName(file);
    // Sample names of all pads are tried before any folder, so a name found on a late pad beats a
    // folder found on an early one.
    if (std::string family = clickFamilyFromPads(baseNames); !family.empty()) return family;
    for (const auto& [pad, file] : padFiles) {
        if (std::string family = clickFamilyFromFolder(file); !family.empty()) return family;
    }
    return "";
}

std::vector<std::string> guidePadNames(pugi::xml_node root)
{
    const auto guides = liveset::controlLanes(root, liveset::ControlLane::guide);
    // Only the first guide lane is read, even if the set has more.
    if (guides.empty()) return {};
    std::set<std::string> names;
    for (pugi::xml_node pad : X::descendantsNamed(guides.front(), "DrumBranch")) {
        // A pad that receives a note says so once; the walk stops at the first mention.
        if (!pad.find_node([](pugi::xml_node node) { return X::isNamed(node, "ReceivingNote"); })) continue;
        std::string name = X::valueAtPath(pad, "Name/EffectiveName").value_or("");
        // The cut comes before trimming because it can leave a blank behind: "Verse {soft}"
        // becomes "Verse " and then "VERSE". Names left empty are not listed, and the set removes
        // duplicates and sorts the rest.
        if (const size_t brace = name.find('{'); brace != std::string::npos) name.resize(brace);
        name = Text::upper(Text::trimHorizontal(name));
        if (!name.empty()) names.insert(std::move(name));
    }
    return {names.begin(), names.end()};
}

std::vector<liveset::TimedName> sectionClips(pugi::xml_node root)
{
    return liveset::clipsOnTrack(root, liveset::ControlLane::sections);
}

bool locatorsNeedNaming(pugi::xml_node root)
{
    // Only whether the count is above zero matters here; the document is asked about, not renamed,
    // by this function.
    return library::locatorsToNameFromSections(root) > 0;
}

std::vector<std::string> readGuidePadNames(const std::filesystem::path& setFile)
{
    return racks::readSet(setFile, [](pugi::xml_node root) { return guidePadNames(root); });
}

std::vector<racks::CustomControlLane> readSetCustomLanes(const std::filesystem::path& setFile)
{
    return racks::readSet(setFile, [](pugi::xml_node root) { return racks::customControlLanes(root); });
}

std::optional<liveset::GuideLaneKind> guideLaneKindOfSet(const std::filesystem::path& setFile)
{
    // Wrapping the kind in an optional gives the lambda the same result type as this function; the
    // click lane version below does likewise.
    return racks::readSet(setFile, [](pugi::xml_node root) { return std::optional(liveset::guideLaneKind(root)); });
}

std::optional<racks::ClickLaneKind> clickLaneKindOfSet(const std::filesystem::path& setFile)
{
    return racks::readSet(setFile, [](pugi::xml_node root) { return std::optional(racks::detectClickLane(root)); });
}

racks::ClickLaneKind clickLaneKind(pugi::xml_node root)
{
    return racks::detectClickLane(root);
}

}  // namespace selvy::cards
