/*
 * Edits and reads the click Drum Rack in a set's XML tree. The writers walk every click track and
 * its pads, look each pad up by its upper-cased name and change the tree in place, which leaves
 * saving to the caller. Choosing a sample runs from the pad's name to a click part, from there to
 * a file in a click folder, and ends by pointing all of the pad's file references at that file.
 * The readers copy names, files and notes out as plain values, and their overloads taking a path
 * open the set through readSet and then call the overload for a root node.
 */
#include "racks/ClickRack.h"

#include "foundation/Text.h"
#include "liveset/ControlLanes.h"
#include "packs/FileRefs.h"
#include "liveset/SetClips.h"
#include "music/SetNumbers.h"
#include "liveset/SetSelections.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/ClickLibrary.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"
#include "racks/CueKeys.h"
#include "racks/PadSamples.h"
#include "racks/ReadSet.h"
#include "racks/detail/RackHelpers.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace selvy::racks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClickPrefix = "CLICK";
constexpr std::string_view kOwnClickPrefix = "my:";

using detail::contains;

std::vector<pugi::xml_node> padsOf(pugi::xml_node track) { return XMLElement::descendantsNamed(track, "DrumBranch"); }

/// Every `FileRef` below every `SampleRef` of the pad, each once: a sampler nested in a
/// sampler's chain would otherwise be reached twice.
std::vector<pugi::xml_node> sampleFileRefs(pugi::xml_node pad)
{
    // The references come back in the order they are first met. For a pad that holds a nested rack
    // they include those of the inner pads, since the search covers everything below the pad.
    std::vector<pugi::xml_node> refs;
    std::unordered_set<const void*> seen;
    for (pugi::xml_node sampleRef : XMLElement::descendantsNamed(pad, "SampleRef")) {
        for (pugi::xml_node fileRef : XMLElement::descendantsNamed(sampleRef, "FileRef")) {
            // A pugixml node is only a handle, and two handles to the same element share one
            // internal object, so that pointer is what tells repeats apart.
            if (seen.insert(fileRef.internal_object()).second) refs.push_back(fileRef);
        }
    }
    return refs;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) { return Text::caseInsensitiveCompare(a, b) == 0; }

/// Finds the sample a table entry names, listing the click pack at most once per call.
class ClickSampleFinder {
public:
    ClickSampleFinder(const std::optional<fs::path>& pack, const fs::path& userLibrary) : m_pack(pack), m_userLibrary(userLibrary) {}

    std::optional<fs::path> find(std::string_view entry, const std::optional<std::string>& part)
    {
        // An entry such as "my:Wood" is looked up as "Wood" among the user's own clicks and needs
        // neither a pack nor a click part. Any other entry is a family name and needs both.
        if (entry.starts_with(kOwnClickPrefix)) return GuidePack::myClickURL(entry.substr(kOwnClickPrefix.size()), m_userLibrary);
        if (!m_pack || !part) return std::nullopt;
        // The flag, not an empty list, records that the pack was read, so a pack without samples
        // is not walked again for every pad.
        if (!m_listed) {
            m_samples = GuidePack::clickSamples(*m_pack);
            m_listed = true;
        }
        for (const GuidePack::ClickSample& sample : m_samples) {
            // Family and sound are compared without regard to case, and the first match in listing
            // order wins.
            if (equalIgnoringCase(sample.family, entry) && equalIgnoringCase(sample.sound, *part)) return sample.url;
        }
        return std::nullopt;
    }

private:
    // Both members are references, so the pack and the User Library path passed in must outlive
    // the finder. Here it is a local of the function that receives them.
    const std::optional<fs::path>& m_pack;
    const fs::path& m_userLibrary;
    std::vector<GuidePack::ClickSample> m_samples;
    bool m_listed = false;
};

/// Writes `value` into the first `Manual` child of the pad's first `element`; false when
/// either is missing.
bool writePadManual(pugi::xml_node pad, std::string_view element, std::string_view value)
{
    const std::vector<pugi::xml_node> found = XMLElement::descendantsNamed(pad, element);
    if (found.empty()) return false;
    // Only the first matching element is tried. If it has no Manual child the pad counts as not
    // written, even when a later element has one.
    const pugi::xml_node manual = XMLElement::firstChildNamed(found.front(), "Manual");
    if (!manual) return false;
    XMLElement::setAttributeValue(manual, "Value", value);
    return true;
}

/// The last path component of a slash-separated path, without its extension.
std::string baseNameOf(std::string_view path)
{
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes, so "Click.v2.wav" gives "Click.v2". A dot in first place is
    // part of the name, and ".click" stays whole.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

/// "Click Quarter-2" → "Click Quarter": Live numbers a sample it copied again with "-N".
std::string withoutCopyNumber(const std::string& baseName)
{
    const size_t dash = baseName.rfind('-');
    // A name ending in a dash has nothing after it to test, and all_of holds for an empty range,
    // so without this check "Click-" would lose its dash.
    if (dash == std::string::npos || dash + 1 == baseName.size()) return baseName;
    const std::u32string digits = Text::codePoints(std::string_view(baseName).substr(dash + 1));
    if (!std::all_of(digits.begin(), digits.end(), [](char32_t c) { return Text::isDigit(c); })) return baseName;
    // Only the last numbered suffix is cut: "Click-2-3" becomes "Click-2".
    return baseName.substr(0, dash);
}

}  // namespace

std::string_view rawValue(ClickLaneKind kind)
{
    switch (kind) {
    case ClickLaneKind::none: return "none";
    case ClickLaneKind::audioEmpty: return "audioEmpty";
    case ClickLaneKind::audio: return "audio";
    case ClickLaneKind::drumRack: return "drumRack";
    }
    return "none";
}

std::optional<ClickLaneKind> clickLaneKindFromRaw(std::string_view raw)
{
    // Reading back goes through rawValue, so the texts stand in one place. A kind left out of this
    // list could be written but not read.
    for (ClickLaneKind kind : {ClickLaneKind::none, ClickLaneKind::audioEmpty, ClickLaneKind::audio, ClickLaneKind::drumRack}) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

// The order of the tests decides names that fit several parts. "Accent 16" is "accents", "Click
// 16" is "sixteenth" and "Click 8" is "eighth", because the general word "CLICK" is tried only at
// the end. "4" has to be the whole name, so "Pad 4" stands for nothing.
std::optional<std::string> clickPart(std::string_view padName)
{
    const std::string name = Text::upper(padName);
    if (contains(name, "ACCENT")) return "accents";
    if (contains(name, "SIXTEENTH") || contains(name, "16")) return "sixteenth";
    if (contains(name, "SMALL") || contains(name, "EIGHTH") || contains(name, "8")) return "eighth";
    if (contains(name, "QUARTER") || contains(name, "CLICK") || name == "4") return "quarter";
    return std::nullopt;
}

std::optional<std::string> templateClickSound(std::string_view baseName)
{
    const std::string name = Text::lower(baseName);
    const bool named = contains(name, "click") || contains(name, "accent") || contains(name, "quarter") || contains(name, "eighth") ||
                       contains(name, "sixteen");
    // The last return takes whatever is left as a quarter, so names without a click word have to
    // leave here. "Kick 808" contains an 8 but no such word, and gives no sound instead of
    // "eighth".
    if (!named) return std::nullopt;
    if (contains(name, "accent")) return "accents";
    if (contains(name, "sixteen")) return "sixteenth";
    if (contains(name, "eighth") || contains(name, "8")) return "eighth";
    return "quarter";
}

int repointClickSamples(pugi::xml_node root, const std::optional<fs::path>& pack, const std::map<std::string, std::string>& padFamilies,
                        const fs::path& userLibrary)
{
    // One finder serves all tracks and pads, which is what keeps the pack from being listed more
    // than once.
    ClickSampleFinder finder(pack, userLibrary);
    int count = 0;
    for (pugi::xml_node track : liveset::tracksWithPrefix(root, kClickPrefix)) {
        for (pugi::xml_node pad : padsOf(track)) {
            const std::string name = padName(pad);
            const auto entry = padFamilies.find(Text::upper(name));
            // An empty family in the table means the same as no entry: the pad keeps its sample.
            if (entry == padFamilies.end() || entry->second.empty()) continue;
            const std::vector<pugi::xml_node> refs = sampleFileRefs(pad);
            if (refs.empty()) continue;
            // The click part may be absent here. That rules out a family entry but not one of the
            // user's own clicks.
            const std::optional<fs::path> file = finder.find(entry->second, clickPart(name));
            if (!file) continue;
            const std::optional<uint64_t> size = fileSize(*file);
            // Every reference of the pad gets the same file, so its layers all play one sound. The
            // count goes up once per pad, however many references it has.
            for (pugi::xml_node ref : refs) packs::pointFileRef(ref, *file, size);
            ++count;
        }
    }
    return count;
}

int repointClickSamples(pugi::xml_node root, const fs::path& pack, std::string_view family, const fs::path& userLibrary)
{
    std::map<std::string, std::string> table;
    for (pugi::xml_node track : liveset::tracksWithPrefix(root, kClickPrefix)) {
        for (pugi::xml_node pad : padsOf(track)) {
            // Pads whose names differ only in case share a key, which does no harm because every
            // entry holds the same family. A pad without a name gets no entry of its own.
            if (const auto name = XMLElement::valueAtPath(pad, "Name/EffectiveName")) table[Text::upper(*name)] = std::string(family);
        }
    }
    return repointClickSamples(root, std::optional<fs::path>(pack), table, userLibrary);
}

std::optional<fs::path> defaultClickSample(std::string_view sound, const fs::path& clickFolder)
{
    // One walk of the folder: "Classic" wins, then the family first in Finder order; within
    // a family the first sample walked.
    const std::vector<GuidePack::ClickSample> samples = GuidePack::clickSamples(clickFolder);
    // Points into the samples vector, which stays unchanged until the URL has been copied into the
    // result.
    const GuidePack::ClickSample* best = nullptr;
    for (const GuidePack::ClickSample& sample : samples) {
        // A sample fits when its own sound name matches or when its normalized name does, so a
        // file whose sound is "Accent" is found for "accents".
        if (!equalIgnoringCase(sample.sound, sound) && GuidePack::clickSoundName(sample.sound) != sound) continue;
        if (best) {
            // Once a Classic sample is held nothing replaces it, so the first one walked stays.
            if (equalIgnoringCase(best->family, "Classic")) continue;
            const bool classic = equalIgnoringCase(sample.family, "Classic");
            // The comparison is strict, so a second sample of the same family does not displace
            // the first. Walking Zen, Bell and Classic, the choice moves from Zen to Bell and then
            // to Classic.
            if (!classic && !Text::finderLess(sample.family, best->family)) continue;
        }
        best = &sample;
    }
    if (!best) return std::nullopt;
    return best->url;
}

int relinkMissingClickSamples(pugi::xml_node root, const fs::path& userLibrary, const std::optional<fs::path>& setFolder)
{
    const fs::path clickFolder = GuidePack::clickSamplesFolderURL(userLibrary);
    std::map<std::string, std::optional<fs::path>> bySound;  // the folder is walked once per sound
    int count = 0;
    for (pugi::xml_node track : liveset::tracksWithPrefix(root, kClickPrefix)) {
        for (pugi::xml_node pad : padsOf(track)) {
            const std::vector<pugi::xml_node> refs = sampleFileRefs(pad);
            if (refs.empty()) continue;
            // A single reference that does not resolve is enough to relink the pad, and then its
            // intact references are pointed at the stock click too.
            if (std::all_of(refs.begin(), refs.end(), [&](pugi::xml_node ref) { return packs::fileRefResolves(ref, setFolder); })) continue;
            // The pad's name says which notes of the click clips it plays; a pad named for no
            // part goes by what its old sample was.
            std::optional<std::string> sound = clickPart(padName(pad));
            if (!sound) {
                std::string named = XMLElement::valueAtPath(refs.front(), "Path").value_or("");
                if (named.empty()) named = XMLElement::valueAtPath(refs.front(), "RelativePath").value_or("");
                // Only the pad's first reference is asked, by its absolute path if it has one. A
                // path ending in "Accent Hi.wav" is reduced to "Accent Hi" and gives "accents".
                sound = templateClickSound(baseNameOf(named));
            }
            if (!sound) continue;
            auto found = bySound.find(*sound);
            // A sound without any sample is remembered as absent, so further pads needing it do
            // not walk the folder again.
            if (found == bySound.end()) found = bySound.emplace(*sound, defaultClickSample(*sound, clickFolder)).first;
            if (!found->second) continue;
            const std::optional<uint64_t> size = fileSize(*found->second);
            for (pugi::xml_node ref : refs) packs::pointFileRef(ref, *found->second, size);
            ++count;
        }
    }
    return count;
}

int setClickPitch(pugi::xml_node root, const std::map<std::string, int64_t>& pitches)
{
    if (pitches.empty()) return 0;
    int count = 0;
    for (pugi::xml_node track : liveset::tracksWithPrefix(root, kClickPrefix)) {
        for (pugi::xml_node pad : padsOf(track)) {
            const auto entry = pitches.find(Text::upper(padName(pad)));
            if (entry == pitches.end()) continue;
            // The table comes from a settings file; a value Live cannot hold would make the
            // set fail to load.
            const int64_t semitones = std::clamp(entry->second, kMinClickPitch, kMaxClickPitch);
            // A table value of 60 is written as 48 and still counts. A pad without the element is
            // passed over and not counted.
            if (writePadManual(pad, "TransposeKey", std::to_string(semitones))) ++count;
        }
    }
    return count;
}

int setClickPadMutes(pugi::xml_node root, const std::map<std::string, bool>& mutes)
{
    // There is no early return for an empty table as in setClickPitch: the walk is needed to
    // switch pads back on that were muted before.
    int count = 0;
    for (pugi::xml_node track : liveset::tracksWithPrefix(root, kClickPrefix)) {
        for (pugi::xml_node pad : padsOf(track)) {
            const auto entry = mutes.find(Text::upper(padName(pad)));
            const bool muted = entry != mutes.end() && entry->second;
            // The element holds whether the pad sounds, so the table's sense is inverted: muted
            // writes "false".
            if (writePadManual(pad, "Speaker", muted ? "false" : "true")) ++count;
        }
    }
    return count;
}

std::vector<std::string> clickPads(const fs::path& templateSet)
{
    // The result is made of owned strings, not nodes, because pugixml nodes are tied to the
    // document they came from.
    return readSet(templateSet, [](pugi::xml_node root) { return clickPads(root); });
}

std::vector<std::string> clickPads(pugi::xml_node root)
{
    // A vector keeps the order and the repeats: two pads of the same name both appear here,
    // whereas the maps keyed by pad name hold one entry for them.
    std::vector<std::string> names;
    for (pugi::xml_node track : liveset::tracksWithPrefix(root, kClickPrefix)) {
        for (pugi::xml_node pad : padsOf(track)) {
            if (auto name = XMLElement::valueAtPath(pad, "Name/EffectiveName")) names.push_back(std::move(*name));
        }
    }
    return names;
}

std::map<std::string, std::string> clickPadSampleFiles(pugi::xml_node root)
{
    std::map<std::string, std::string> files;
    const pugi::xml_node track = liveset::trackNamed(root, kClickPrefix);
    if (!track) return files;
    for (pugi::xml_node pad : padsOf(track)) {
        const std::string key = Text::upper(padName(pad));
        if (key.empty()) continue;
        const std::vector<pugi::xml_node> sampleRefs = XMLElement::descendantsNamed(pad, "SampleRef");
        // A pad without a sample goes on with a null node and ends up with an empty file name, so
        // it still appears in the result.
        const pugi::xml_node sampleRef = sampleRefs.empty() ? pugi::xml_node() : sampleRefs.front();
        // A sample linked where it lies (the stock clicks) has only its absolute path.
        std::string file = XMLElement::valueAtPath(sampleRef, "FileRef/RelativePath").value_or("");
        if (file.empty()) file = XMLElement::valueAtPath(sampleRef, "FileRef/Path").value_or("");
        // When two pads have the same upper-cased name, the later one replaces the earlier.
        files[key] = std::move(file);
    }
    return files;
}

std::string clickSampleBaseName(std::string_view file)
{
    // The extension has to go first: "Click Quarter-2.wav" becomes "Click Quarter-2" and then
    // "Click Quarter". Tested the other way round, "2.wav" is not all digits and the number would
    // stay.
    return withoutCopyNumber(baseNameOf(file));
}

std::map<std::string, std::string> clickPadSamples(pugi::xml_node root)
{
    std::map<std::string, std::string> samples = clickPadSampleFiles(root);
    for (auto& [pad, file] : samples) file = clickSampleBaseName(file);
    return samples;
}

std::map<std::string, std::string> clickPadSamples(const fs::path& source)
{
    return readSet(source, [](pugi::xml_node root) { return clickPadSamples(root); });
}

std::set<int64_t> clickActiveNotes(pugi::xml_node root)
{
    std::set<int64_t> notes;
    const pugi::xml_node container = XMLElement::arrangerEvents(liveset::trackNamed(root, kClickPrefix));
    for (pugi::xml_node clip : liveset::clipElements(XMLElement::childElements(container))) {
        for (pugi::xml_node keyTrack : XMLElement::descendantsNamed(clip, "KeyTrack")) {
            const auto key = XMLElement::valueAtPath(keyTrack, "MidiKey");
            // A key that is missing or does not parse as an integer is skipped. The set merges the
            // same key from several clips and returns the keys in ascending order.
            if (const auto note = key ? music::parseInteger(*key) : std::nullopt) notes.insert(*note);
        }
    }
    return notes;
}

std::set<int64_t> clickActiveNotes(const fs::path& source)
{
    return readSet(source, [](pugi::xml_node root) { return clickActiveNotes(root); });
}

ClickLaneKind detectClickLane(pugi::xml_node root)
{
    const pugi::xml_node tracks = XMLElement::elementAtPath(root, "LiveSet/Tracks");
    if (!tracks) return ClickLaneKind::none;
    const std::vector<pugi::xml_node> all = XMLElement::childElements(tracks);
    // The search for a rack covers all tracks before any audio track is considered, so a click
    // stem that stands above the CLICK rack does not decide the answer. A matching track without a
    // rack does not end the search.
    for (pugi::xml_node track : all) {
        if (!liveset::answersToName(track, kClickPrefix)) continue;
        const pugi::xml_node rack =
            track.find_node([](pugi::xml_node node) { return XMLElement::isNamed(node, "DrumGroupDevice"); });
        if (rack) return ClickLaneKind::drumRack;
    }
    for (pugi::xml_node track : all) {
        // Here "click" may stand anywhere in the name, so "My Click Stem" counts. The first such
        // audio track settles the kind, even if it is empty and a later one has clips.
        if (!XMLElement::isNamed(track, "AudioTrack") || !contains(Text::lower(liveset::trackName(track)), "click")) continue;
        return liveset::trackHasClips(track) ? ClickLaneKind::audio : ClickLaneKind::audioEmpty;
    }
    return ClickLaneKind::none;
}

}  // namespace selvy::racks
