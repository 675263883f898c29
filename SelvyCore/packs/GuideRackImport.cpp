/*
 * Reads a Drum Rack preset into a Report with one Pad for each drum branch that has a name and a
 * sample part. readPreset loads the document, indexes the search folders if there are some, and
 * then settles each pad's file, cue name and frame count. A file is sought at its stored path,
 * then near the preset and in the user library, and last by name in the index. A pad whose file is
 * not found stays in the report without a source, while an unreadable preset or one without usable
 * pads throws ImportError. The Report methods then compare the collected pads with each other and
 * with the list of written cues.
 */
#include "packs/GuideRackImport.h"

#include "audio/AudioKinds.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "cuenames/CueNames.h"
#include "liveset/XMLElement.h"
#include "packs/detail/AudioFrames.h"
#include "cuenames/KnownCueNames.h"

#include <algorithm>
#include <charconv>

namespace selvy::GuideRackImport {

namespace fs = std::filesystem;

namespace {

std::string describe(ImportError::Kind kind, const std::string& name)
{
    switch (kind) {
    case ImportError::Kind::unreadable: return "could not read " + name + " as an Ableton preset";
    case ImportError::Kind::noPads: return name + " has no named drum pads";
    case ImportError::Kind::badName: return name + " cannot be used as a folder or file name";
    }
    // Reached only by a kind that has no case above.
    return name;
}

/// A whole decimal integer, optionally signed; 0 for anything else (spaces and fractions
/// included) or a value out of range.
int64_t frameValue(pugi::xml_node element)
{
    const auto text = XMLElement::attributeValue(element, "Value");
    if (!text || text->empty()) return 0;
    std::string_view digits = *text;
    // from_chars takes a "-" but not a "+"; a "+" must be followed by a digit.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        // Without the digit test "+-5" would be read as -5, since from_chars accepts the minus
        // left after the plus is removed.
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
    }
    int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it cannot use: "12.5" yields 12 with the pointer at
    // the dot, so comparing it with the end turns the result into 0.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return 0;
    return value;
}

using FileNames::lowerExtension;

using FileNames::isFile;

const Regex& trailingNumber()
{
    // Needs white space before the digits: "VERSE 2" matches with " 2", "VERSE2" does not.
    static const Regex pattern("\\s+\\d+$");
    return pattern;
}

// A missing name comes back empty, which readPreset takes as the sign to skip the branch.
std::string padNameOf(pugi::xml_node branch)
{
    return Text::trimHorizontal(
        XMLElement::attributeValue(XMLElement::firstChildNamed(branch, "Name"), "Value").value_or(""));
}

// A pad is described by its first sample part alone; a null node, which tests false, stands for
// none.
pugi::xml_node firstSamplePart(pugi::xml_node branch)
{
    const std::vector<pugi::xml_node> parts = samplePartsOf(branch);
    return parts.empty() ? pugi::xml_node() : parts.front();
}

}  // namespace

std::vector<pugi::xml_node> samplePartsOf(pugi::xml_node branch)
{
    // When such parts exist, drum cells are not looked at, so a branch yields parts of one shape
    // only.
    std::vector<pugi::xml_node> parts = XMLElement::descendantsNamed(branch, "MultiSamplePart");
    if (!parts.empty()) return parts;
    // Racks made in Live 12 play a dropped sample through Drum Sampler rather than Simpler;
    // without this such a rack would read as having no pads at all.
    for (pugi::xml_node cell : XMLElement::descendantsNamed(branch, "DrumCell")) {
        // The "Value" element is returned as the part because it holds "SampleRef" directly, as
        // readPreset expects of either shape. A cell without a sample reference is left out.
        if (pugi::xml_node sample = XMLElement::elementAtPath(cell, "UserSample/Value"); XMLElement::firstChildNamed(sample, "SampleRef"))
            parts.push_back(sample);
    }
    return parts;
}

// Tells the two shapes samplePartsOf returns apart by element names, since both are plain XML
// nodes.
bool isDrumSamplerPart(pugi::xml_node part)
{
    return XMLElement::isNamed(part, "Value") && XMLElement::isNamed(part.parent(), "UserSample");
}

// The message names only the file, without its folders; the full path is kept in m_file.
ImportError::ImportError(Kind kind, const fs::path& file)
    : std::runtime_error(describe(kind, file.filename().string())), m_kind(kind), m_file(file)
{
}

ImportError::ImportError(Kind kind, const std::string& name) : std::runtime_error(describe(kind, name)), m_kind(kind) {}

std::vector<Pad> Report::missing() const
{
    std::vector<Pad> result;
    std::copy_if(pads.begin(), pads.end(), std::back_inserter(result), [](const Pad& p) { return !p.hasSource(); });
    return result;
}

std::vector<std::pair<std::string, std::string>> Report::nameChanges() const
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const Pad& pad : pads) {
        // Compared in upper case, so "Verse" becoming "VERSE" is no change.
        if (Text::upper(pad.padName) != Text::upper(pad.cueName)) result.emplace_back(pad.padName, pad.cueName);
    }
    return result;
}

std::vector<std::string> Report::unwritten() const
{
    const std::set<std::string> done(written.begin(), written.end());
    std::vector<std::string> result;
    // The search through result lists a cue shared by several pads once while keeping pad order,
    // which a set would lose.
    for (const Pad& pad : pads)
        if (pad.hasSource() && !done.contains(pad.cueName) && std::find(result.begin(), result.end(), pad.cueName) == result.end())
            result.push_back(pad.cueName);
    return result;
}

std::vector<std::string> Report::duplicates() const
{
    std::set<std::string> seen;
    std::set<std::string> result;
    for (const Pad& pad : pads) {
        if (!pad.hasSource()) continue;
        // insert reports false when the cue was seen before, ignoring case. Three pads for "VERSE"
        // therefore list it once, and pads without a file are not counted.
        if (!seen.insert(Text::upper(pad.cueName)).second) result.insert(pad.cueName);
    }
    return {result.begin(), result.end()};
}

const std::set<std::string>& audioExtensions()
{
    // Selects the same audio kinds as GuidePack::familyRecordingExtensions, so a search offers
    // formats the pack index also accepts.
    static const auto extensions = audio::extensionsFor<std::set<std::string>>(&audio::AudioKind::familyRecording);
    return extensions;
}

std::string cueName(std::string_view padName)
{
    std::string collapsed;
    size_t start = 0;
    while (start <= padName.size()) {
        // Clamping a failed find to the size lets the last word be taken like the others; start
        // then passes the end and the loop stops. "VERSE   2" becomes "VERSE 2".
        const size_t space = std::min(padName.find(' ', start), padName.size());
        if (space > start) {
            if (!collapsed.empty()) collapsed += ' ';
            collapsed += padName.substr(start, space - start);
        }
        start = space + 1;
    }
    const std::string base = cuenames::normalizedCueName(Text::upper(Text::trimHorizontal(collapsed)));
    // A name already in the vocabulary is kept, so its blanks are not removed below.
    if (cuenames::isKnownCueName(base)) return base;

    std::string stem = base;
    std::string suffix;
    if (const auto match = trailingNumber().search(base)) {
        // The number is set aside with exactly one blank, so that removing blanks from the stem
        // does not glue it on.
        suffix = " " + Text::trimWhitespace(match->group(0));
        stem = base.substr(0, match->start);
    }
    stem.erase(std::remove(stem.begin(), stem.end(), ' '), stem.end());
    // "PRE CHORUS 2" is tried as "PRECHORUS 2" here. If that is unknown too, the name is returned
    // with its blanks intact.
    if (cuenames::isKnownCueName(stem + suffix)) return stem + suffix;
    return base;
}

std::optional<fs::path> resolveMissingSample(const fs::path& missing, const fs::path& preset,
                                             const std::optional<std::string>& relativePath, const fs::path& userLibrary)
{
    const fs::path folder = preset.parent_path();
    // The order is the preference: beside the preset, then the relative path from the preset's
    // folder, then from the user library. The first existing file wins.
    std::vector<fs::path> candidates{folder / missing.filename()};
    if (relativePath && !relativePath->empty()) {
        candidates.push_back(folder / *relativePath);
        if (!userLibrary.empty()) candidates.push_back(userLibrary / *relativePath);
    }
    for (const fs::path& candidate : candidates) {
        if (isFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::map<std::string, fs::path> sampleIndex(const std::vector<fs::path>& folders)
{
    std::map<std::string, fs::path> index;
    for (const fs::path& folder : folders) {
        FolderListing::walk(folder, {}, [&](const FolderListing::WalkedEntry& walked) {
            const FolderListing::Entry& file = walked.entry;
            // emplace keeps the first file under a name, so an earlier folder takes precedence
            // over a later one. Keys are lower-case names with their extension.
            if (file.isFile && audioExtensions().count(lowerExtension(file.path))) index.emplace(Text::lower(file.name), file.path);
        });
    }
    return index;
}

Report readPreset(const fs::path& preset, const ReadOptions& options)
{
    // Held outside the try block because the nodes used below are handles into this document and
    // are valid only while it lives.
    std::optional<ALSDocument> document;
    try {
        document.emplace(ALSDocument::load(preset));
    } catch (const std::exception&) {
        throw ImportError(ImportError::Kind::unreadable, preset);
    }
    const pugi::xml_node root = document->root();
    if (!root) throw ImportError(ImportError::Kind::unreadable, preset);

    // Built once before the loop, so the folders are not walked again for each missing file.
    const auto index = options.searchFolders.empty() ? std::map<std::string, fs::path>() : sampleIndex(options.searchFolders);

    Report report;
    for (const pugi::xml_node branch : XMLElement::descendantsNamed(root, "DrumBranchPreset")) {
        Pad pad;
        pad.padName = padNameOf(branch);
        if (pad.padName.empty()) continue;
        const pugi::xml_node part = firstSamplePart(branch);
        // Branches without a name or sample are dropped altogether and do not show up in
        // missing().
        if (!part) continue;
        pad.startFrame = frameValue(XMLElement::firstChildNamed(part, "SampleStart"));
        pad.endFrame = frameValue(XMLElement::firstChildNamed(part, "SampleEnd"));

        const std::string path = XMLElement::valueAtPath(part, "SampleRef/FileRef/Path").value_or("");
        if (!path.empty()) {
            const fs::path candidate(path);
            if (isFile(candidate)) {
                pad.source = candidate;
            } else {
                const auto relative = XMLElement::valueAtPath(part, "SampleRef/FileRef/RelativePath");
                pad.source = resolveMissingSample(candidate, preset, relative, options.userLibrary);
                if (!pad.source && !index.empty()) {
                    // The last resort, as it goes by file name alone, ignoring case and folder.
                    if (const auto hit = index.find(Text::lower(candidate.filename().string())); hit != index.end())
                        pad.source = hit->second;
                }
            }
        }

        // Renames are looked up by the trimmed pad name in its exact case.
        const auto rename = options.renames.find(pad.padName);
        const std::string chosen = rename == options.renames.end() ? std::string() : Text::upper(Text::trimHorizontal(rename->second));
        // A rename of blanks only counts as none. A real one is used as trimmed upper case and
        // bypasses cueName: " verse 2 " gives "VERSE 2".
        pad.cueName = chosen.empty() ? cueName(pad.padName) : chosen;

        if (pad.source) {
            // A rack is a file from outside: its paths may name any file on the machine. Only a
            // file the audio library reads as a recording counts, whatever its extension; any
            // other file leaves the pad at 0 frames, and the import writes no pad of 0 frames.
            pad.frameCount = detail::audioFrameCount(*pad.source).value_or(0);
        }
        // Added even without a source, which is how missing() can name the pad.
        report.pads.push_back(std::move(pad));
    }
    if (report.pads.empty()) throw ImportError(ImportError::Kind::noPads, preset);
    // Without a given family the preset's file name serves: "My Rack.adg" gives "My Rack".
    report.family = options.family ? *options.family : preset.stem().string();
    return report;
}

}  // namespace selvy::GuideRackImport
