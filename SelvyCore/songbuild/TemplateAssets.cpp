/*
 * Points a set's sample references at usable files and finds where its lyric lanes fall silent.
 * One pass makes references into the template project relative; another takes the references that
 * do not resolve, looks their cue up in an index of guide recordings, and falls back to the blank
 * file and the click samples. Both edit the given XML in place and return a count. The functions
 * that take a set file open it and run the same code on its root, and relinking saves only when
 * that count is above zero.
 */
#include "songbuild/TemplateAssets.h"

#include "audio/AudioKinds.h"
#include "songbuild/SetFiles.h"
#include "songbuild/SongBuilder.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "packs/FileRefs.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/ClickLibrary.h"
#include "packs/GuidePack.h"
#include "racks/ClickRack.h"
#include "racks/CueKeys.h"
#include "racks/PadSamples.h"
#include "racks/SetReaders.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

namespace {
// The slashes at both ends make only whole folder names match, and what follows the match can be
// joined straight onto the relative prefix below.
constexpr std::string_view kTemplateProject = "/LIVE PLAYING/Tracks Template Project/";
constexpr std::string_view kRelativeTemplateProject = "../../../LIVE PLAYING/Tracks Template Project/";
}  // namespace

int rebaseTemplateSampleRefs(pugi::xml_node root)
{
    int changed = 0;
    for (const pugi::xml_node fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        const pugi::xml_node type = XMLElement::firstChildNamed(fileRef, "RelativePathType");
        // The type becomes "1" below, so a second pass over the same root skips the reference and
        // counts nothing.
        if (XMLElement::attributeValue(type, "Value") != "3") continue;
        const std::string path = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "Path"), "Value").value_or("");
        const size_t at = path.find(kTemplateProject);
        if (at == std::string::npos) continue;
        XMLElement::setAttributeValue(type, "Value", "1");
        // A path ending in "/LIVE PLAYING/Tracks Template Project/Samples/a.wav" gives the prefix
        // plus "Samples/a.wav". `Path` itself keeps its old value.
        if (pugi::xml_node relative = XMLElement::firstChildNamed(fileRef, "RelativePath"))
            XMLElement::setAttributeValue(relative, "Value", std::string(kRelativeTemplateProject) + path.substr(at + kTemplateProject.size()));
        ++changed;
    }
    return changed;
}

namespace {

// Indexed by the digit minus one, so "3" finds THREE.
constexpr std::string_view kNumberWords[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"};

/// The cue a sample's base name holds: the text after its first " - ", upper-cased.
std::string sampleKey(std::string_view baseName)
{
    // The 3 skips the separator itself: "A - B - C" gives "B - C". A name without a separator is
    // its own key.
    const size_t dash = baseName.find(" - ");
    return Text::upper(dash == std::string_view::npos ? baseName : baseName.substr(dash + 3));
}

/// Adds the folder's recordings under their keys, hidden folders included, in the walk's
/// Finder order: a folder's recordings all come before those of the next folder beside it
/// ("Voice" before "Voice 2"), so the first of two same-named recordings is the same on every
/// disk. A folder that cannot be listed adds nothing.
void indexAudioFiles(const fs::path& folder, bool overwrite, std::map<std::string, fs::path>& index)
{
    static const auto extensions = audio::extensionsFor<std::set<std::string>>(&audio::AudioKind::stem, ".");
    FolderListing::walk(folder, {.skipHidden = false}, [&](const FolderListing::WalkedEntry& walked) {
        const FolderListing::Entry& file = walked.entry;
        // Names starting with "._" are macOS companion files that carry a recording's extension
        // but no audio.
        if (!file.isFile || file.name.starts_with("._") || !extensions.count(Text::lower(file.path.extension().string()))) return;
        const std::string key = sampleKey(file.path.stem().string());
        // Without `overwrite` the first recording walked keeps the key; with it, each later one
        // replaces the entry, those of an earlier call included.
        if (overwrite || !index.count(key)) index[key] = file.path;
    });
}

}  // namespace

int relinkTemplateAssets(pugi::xml_node root, std::string_view voice, const fs::path& userLibrary, const std::optional<fs::path>& setFolder)
{
    if (!root) return 0;
    const fs::path appFolder = GuidePack::appFolder(userLibrary);
    const fs::path guideRoot = appFolder / "Guide Samples";
    std::map<std::string, fs::path> index;
    indexAudioFiles(guideRoot, false, index);
    std::error_code error;
    // This must run after the walk over all families: it replaces only the cues this voice has,
    // and the others keep another family's recording.
    if (!voice.empty() && fs::exists(guideRoot / std::string(voice), error)) indexAudioFiles(guideRoot / std::string(voice), true, index);
    const fs::path clickRoot = appFolder / "Click Samples";
    const std::optional<fs::path> blank = GuidePack::blankAudioFileURL(userLibrary);

    int pointed = 0;
    for (pugi::xml_node fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        const std::string path = XMLElement::valueAtPath(fileRef, "Path").value_or("");
        if (path.empty() || path.find('/') == std::string::npos || packs::fileRefResolves(fileRef, setFolder)) continue;
        // The number suffix goes before the key is taken, because a copy's number would otherwise
        // end up in the cue and miss the index.
        const std::string name = racks::stripNumberSuffix(fs::path(path).stem().string());
        const std::string key = sampleKey(name);
        // The lookups below run from most to least specific, each only while no target is found:
        // cue, number word, blank file, click sound.
        std::optional<fs::path> target;
        if (const auto found = index.find(key); found != index.end()) target = found->second;
        // The range check keeps the array index within 0 to 7. A recording indexed under the digit
        // itself has already won.
        if (!target && key.size() == 1 && key[0] >= '1' && key[0] <= '8')
            if (const auto word = index.find(std::string(kNumberWords[key[0] - '1'])); word != index.end()) target = word->second;
        const std::string lower = Text::lower(name);
        if (!target && (lower.find("blank audio file") != std::string::npos || lower.find("(tempo)") != std::string::npos)) target = blank;
        if (!target)
            if (const std::optional<std::string> role = racks::templateClickSound(name)) target = racks::defaultClickSample(*role, clickRoot);
        if (!target) continue;
        packs::pointFileRef(fileRef, *target, racks::fileSize(*target));
        ++pointed;
    }
    // A click pad whose sample has no path, or a name that tells no sound, is known by its pad.
    return pointed + racks::relinkMissingClickSamples(root, userLibrary, setFolder);
}

int relinkSongAssets(const fs::path& setFile, std::string_view voice, const fs::path& userLibrary)
{
    // The builder takes the document over, and the set's own folder is passed on so that
    // references relative to it count as present.
    std::optional<ALSDocument> document = racks::openSetQuietly(setFile);
    if (!document) return 0;
    SongBuilder builder(std::move(*document));
    const int count = relinkTemplateAssets(builder.root(), voice, userLibrary, setFile.parent_path());
    if (count > 0) {
        try {
            builder.save(setFile);
        } catch (const std::exception&) {
            // The set stays as it was; the count still says what was found.
        }
    }
    return count;
}

std::vector<std::pair<std::string, std::vector<double>>> lyricLaneStops(pugi::xml_node root)
{
    std::vector<std::pair<std::string, std::vector<double>>> lanes;
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return lanes;
    // Without SECTIONS clips this stays at the maximum, so the last clip of each lane ends in a
    // stop.
    double songEnd = std::numeric_limits<double>::max();
    if (const pugi::xml_node sections = liveset::trackNamed(root, "SECTIONS +CC")) {
        const std::vector<racks::ClipSpan> spans = racks::clipSpans(sections);
        // The latest end is searched for, whatever order the spans come in. Taking off the
        // tolerance keeps a lyric clip that ends together with the song from counting as a stop.
        if (!spans.empty())
            songEnd = std::max_element(spans.begin(), spans.end(), [](const racks::ClipSpan& a, const racks::ClipSpan& b) { return a.end < b.end; })->end -
                      detail::kBeatTolerance;
    }
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(liveSet, "Tracks"))) {
        const std::string name = liveset::trackName(track);
        if (name.find("+LYRICS") == std::string::npos) continue;
        std::vector<racks::ClipSpan> spans = racks::clipSpans(track);
        // The gap test compares neighbours, so it needs the clips by start.
        std::stable_sort(spans.begin(), spans.end(), [](const racks::ClipSpan& a, const racks::ClipSpan& b) { return a.start < b.start; });
        std::vector<double> stops;
        // Clips at 0–16, 16–32 and 40–48 under sections ending at 64 give the stops 32 and 48,
        // with a tolerance below 8 beats.
        for (size_t i = 0; i + 1 < spans.size(); ++i)
            if (spans[i].end < spans[i + 1].start - detail::kBeatTolerance) stops.push_back(spans[i].end);
        if (!spans.empty() && spans.back().end < songEnd) stops.push_back(spans.back().end);
        // A lane without stops is still listed, with an empty vector.
        lanes.emplace_back(Text::trimWhitespace(name), std::move(stops));
    }
    return lanes;
}

std::vector<std::pair<std::string, std::vector<double>>> readLyricLaneStops(const fs::path& setFile)
{
    return racks::readSet(setFile, lyricLaneStops);
}

bool isSixteenthPad(std::string_view padName)
{
    const std::string lower = Text::lower(padName);
    return lower.find("sixteenth") != std::string::npos || lower.find("16") != std::string::npos;
}

}  // namespace selvy::songbuild
