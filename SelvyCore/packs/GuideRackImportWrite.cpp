/*
 * Turns the pads read from a rack preset into recordings under MAIN and a rewritten rack that
 * plays them. `importRack` drives the work: it reads and filters the pads, checks the family name,
 * copies or crops the samples, and last hands the map of written recordings to `writePads`. That
 * map decides which named branches of the rack survive, so the recordings must be on disk before
 * the rack is made. A new recording is built under a temporary dot name and then renamed, so a
 * half-written one does not appear under its final name.
 */
#include "packs/GuideRackImport.h"

#include "foundation/FileError.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "packs/detail/AudioFrames.h"

#include <algorithm>
#include <limits>
#include <sndfile.h>
#include <unordered_set>

namespace selvy::GuideRackImport {

namespace fs = std::filesystem;

namespace {

// Splits the family name at "/" and checks each piece by itself. Empty pieces are skipped, so
// "Voices//English/" gives "Voices" and "English", while "" or "/" leaves no piece at all and
// throws.
std::vector<std::string> familyComponents(const std::string& family)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= family.size()) {
        const size_t slash = std::min(family.find('/', start), family.size());
        const std::string piece = family.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty()) continue;
        if (!PathName::isValidComponent(piece)) throw ImportError(ImportError::Kind::badName, family);
        parts.push_back(piece);
    }
    if (parts.empty()) throw ImportError(ImportError::Kind::badName, family);
    return parts;
}

/// A temporary name beside `file` that the folder listings of the pack skip (a dot name).
fs::path partialFile(const fs::path& file) { return file.parent_path() / ("." + file.filename().string() + ".partial"); }

// The last step of both a copy and a crop. The partial file lies in the same folder as `file`, so
// the rename stays on one file system and replaces an older recording in one step. Clean-up uses
// its own error code to keep the rename's message for the exception.
void moveIntoPlace(const fs::path& partial, const fs::path& file)
{
    std::error_code ec;
    fs::rename(partial, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw FileError(file, "Could not write " + file.string() + ": " + ec.message());
    }
}

/// Replaces `destination` by a byte-for-byte copy of `source`. A source that is the
/// destination itself (a rack imported again into its own family) is left as it is.
void copyReplacing(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    // When the destination does not exist yet this is false and the copy goes on. The error code
    // needs no check here, because `copy_file` sets it anew.
    if (fs::equivalent(source, destination, ec)) return;
    const fs::path partial = partialFile(destination);
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw FileError(destination, "Could not copy " + source.string() + ": " + ec.message());
    }
    moveIntoPlace(partial, destination);
}

// Picks the libsndfile container by the destination's extension. Any extension other than the WAV
// and AIFF ones keeps the source's container, so a FLAC file cropped to ".flac" stays FLAC.
int containerFor(const fs::path& destination, int sourceFormat)
{
    std::string ext = Text::lower(destination.extension().string());
    if (ext == ".wav") return SF_FORMAT_WAV;
    if (ext == ".aif" || ext == ".aiff") return SF_FORMAT_AIFF;
    return sourceFormat & SF_FORMAT_TYPEMASK;
}

// Closes the libsndfile handle on every way out, thrown errors included. Code that closes the
// handle itself must set it to null afterwards, or it would be closed twice.
struct SndFile {
    SNDFILE* handle = nullptr;
    ~SndFile()
    {
        if (handle) sf_close(handle);
    }
};

}  // namespace

void cropSample(const fs::path& source, const fs::path& destination, int64_t startFrame, int64_t endFrame)
{
    SF_INFO info{};
    SndFile in{sf_open(source.c_str(), SFM_READ, &info)};
    if (!in.handle || info.channels <= 0) throw ImportError(ImportError::Kind::unreadable, source);
    const int64_t length = info.frames;
    // The start is clamped to `length`, not to the last frame, so a start past the end gives an
    // empty range and is refused below. With 1000 frames, start 200 and end 0 give 200 to 999, a
    // count of 800; start 1000 gives a count of 0.
    const int64_t first = std::clamp<int64_t>(startFrame, 0, length);
    const int64_t last = endFrame > 0 && endFrame <= length - 1 ? endFrame : length - 1;
    const int64_t count = last - first + 1;
    // One buffer holds the whole range; past what one buffer may hold the crop is refused.
    if (count <= 0 || count > std::numeric_limits<uint32_t>::max()) throw ImportError(ImportError::Kind::unreadable, source);

    // Raw sample values both ways, so integer samples come back exactly as they were.
    sf_command(in.handle, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    std::vector<double> samples;
    try {
        // The buffer holds interleaved samples, one value per channel for each frame. Both factors
        // are widened before the product, so it is not computed in `int`.
        samples.resize(static_cast<size_t>(count) * static_cast<size_t>(info.channels));
    } catch (const std::bad_alloc&) {
        throw ImportError(ImportError::Kind::unreadable, source);
    }
    // A short read counts as unreadable, so a truncated file does not yield a shorter crop without
    // notice.
    if (sf_seek(in.handle, first, SEEK_SET) != first || sf_readf_double(in.handle, samples.data(), count) != count)
        throw ImportError(ImportError::Kind::unreadable, source);

    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    // Joins the chosen container with the source's sample encoding and byte order, so a 24-bit
    // source stays 24-bit. When libsndfile does not support that pairing, the source's whole
    // format is used instead, whatever the extension says.
    outInfo.format = containerFor(destination, info.format) | (info.format & (SF_FORMAT_SUBMASK | SF_FORMAT_ENDMASK));
    if (!sf_format_check(&outInfo)) outInfo.format = info.format;

    const fs::path partial = partialFile(destination);
    {
        // The inner scope ends the writer's life before the rename. Closing can still write data
        // and header, so its result counts as much as that of the write, and the file is moved
        // only when both succeeded.
        SndFile out{sf_open(partial.c_str(), SFM_WRITE, &outInfo)};
        if (!out.handle) throw FileError(destination, "Could not write " + destination.string() + ": " + sf_strerror(nullptr));
        sf_command(out.handle, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
        const bool written = sf_writef_double(out.handle, samples.data(), count) == count;
        const bool closed = sf_close(out.handle) == 0;
        out.handle = nullptr;
        if (!written || !closed) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw FileError(destination, "Could not write " + destination.string());
        }
    }
    moveIntoPlace(partial, destination);
}

// Edits the loaded document in memory and writes it at the very end, so an error before that
// leaves the destination untouched. Branches are matched to recordings by trimmed pad name, which
// must be trimmed the same way as `Pad::padName`. Branches without a name are not matched and stay
// as they are.
fs::path writePads(const fs::path& sourcePreset, const fs::path& destinationPreset,
                   const std::map<std::string, fs::path>& writtenSamples, const Report& report, const fs::path& userLibrary)
{
    std::map<std::string, std::string> cueByPad;
    for (const Pad& pad : report.pads) cueByPad[pad.padName] = pad.cueName;

    ALSDocument document = ALSDocument::load(sourcePreset);
    const pugi::xml_node root = document.root();
    if (!root) throw ImportError(ImportError::Kind::unreadable, sourcePreset);

    // Without a User Library no path is made relative to it.
    std::string libraryPath;
    if (!userLibrary.empty()) {
        std::error_code ec;
        libraryPath = fs::absolute(userLibrary, ec).lexically_normal().string();
        while (libraryPath.size() > 1 && libraryPath.back() == '/') libraryPath.pop_back();
    }

    // Branches to drop are only collected here, since removing one frees the branches nested in
    // it, which the loop may still have to visit.
    std::vector<pugi::xml_node> removals;
    for (const pugi::xml_node branch : XMLElement::descendantsNamed(root, "DrumBranchPreset")) {
        const pugi::xml_node nameElement = XMLElement::firstChildNamed(branch, "Name");
        const std::string name = Text::trimHorizontal(XMLElement::attributeValue(nameElement, "Value").value_or(""));
        if (name.empty()) continue;
        const auto recording = writtenSamples.find(name);
        if (recording == writtenSamples.end()) {
            removals.push_back(branch);
            continue;
        }
        // A pad that has a recording but no entry in the report gets the cue name derived from its
        // pad name.
        const auto cue = cueByPad.find(name);
        XMLElement::setAttributeValue(nameElement, "Value", cue != cueByPad.end() ? cue->second : cueName(name));

        std::error_code absoluteError;
        const fs::path file = fs::absolute(recording->second, absoluteError).lexically_normal();
        // The length is taken from the recording as written, not from the pad's old range, because
        // a crop has already cut that range out. A pad that played frames 200 to 999 now has a
        // file of 800 frames and gets SampleStart 0 and SampleEnd 799.
        const auto frames = detail::audioFrameCount(file);
        for (const pugi::xml_node part : samplePartsOf(branch)) {
            const pugi::xml_node fileRef = XMLElement::firstChildNamed(XMLElement::firstChildNamed(part, "SampleRef"), "FileRef");
            if (!fileRef) continue;
            pugi::xml_node path = XMLElement::firstChildNamed(fileRef, "Path");
            if (!path) path = XMLElement::addChildNamed(fileRef, "Path");
            XMLElement::setAttributeValue(path, "Value", file.string());
            const std::string text = file.string();
            // The character after the prefix must be a slash, so that a sibling folder such as
            // "User Library 2" does not pass for a path inside "User Library". This is why
            // trailing slashes were stripped from `libraryPath`.
            if (!libraryPath.empty() && text.size() > libraryPath.size() + 1 && text.compare(0, libraryPath.size(), libraryPath) == 0 &&
                text[libraryPath.size()] == '/')
                ALSMerger::setChildValue(fileRef, "RelativePath", text.substr(libraryPath.size() + 1));
            // When the length cannot be read, the part keeps the range it had.
            if (frames && !isDrumSamplerPart(part)) {
                ALSMerger::setChildValue(part, "SampleStart", "0");
                ALSMerger::setChildValue(part, "SampleEnd", std::to_string(*frames > 0 ? *frames - 1 : 0));
            }
        }
    }
    // A branch inside another branch that goes too is removed with it: removing it first
    // would leave the outer removal holding a freed node.
    std::unordered_set<const void*> removed;
    // Node handles are small values, so the set stores the address of the underlying node to
    // recognise the same branch while climbing through parents.
    for (const pugi::xml_node branch : removals) removed.insert(branch.internal_object());
    for (const pugi::xml_node branch : removals) {
        bool insideRemoved = false;
        for (pugi::xml_node up = branch.parent(); up && !insideRemoved; up = up.parent())
            insideRemoved = removed.count(up.internal_object()) > 0;
        if (!insideRemoved) branch.parent().remove_child(branch);
    }
    document.write(destinationPreset);
    return destinationPreset;
}

Report importRack(const fs::path& preset, const fs::path& guideRoot, const ImportOptions& options)
{
    // Reading comes first, so a preset that cannot be read throws before any folder is made.
    Report report = readPreset(preset, options.read);

    // Both sides are upper-cased before comparing. A pad dropped here gets no recording, and
    // `writePads` removes a named branch for which it finds none.
    std::set<std::string> dropped;
    for (const std::string& cue : options.dropped) dropped.insert(Text::upper(cue));
    if (!dropped.empty()) {
        std::erase_if(report.pads, [&](const Pad& pad) { return dropped.count(Text::upper(pad.cueName)) > 0; });
    }

    // The family name comes from the user or the preset's file name: each of its parts must
    // be a plain folder name, so the family can never lie outside the guide root.
    const std::vector<std::string> parts = familyComponents(report.family);
    fs::path familyFolder = guideRoot;
    for (const std::string& part : parts) familyFolder /= part;
    const fs::path voiceFolder = familyFolder / "MAIN";
    // The name check above also runs when nothing is to be written, so a read-only call still
    // reports a bad family name.
    if (!options.write) return report;

    std::error_code ec;
    fs::create_directories(voiceFolder, ec);
    if (ec) throw FileError(voiceFolder, "Could not create " + voiceFolder.string() + ": " + ec.message());

    std::map<std::string, fs::path> writtenSamples;
    for (const Pad& pad : report.pads) {
        // A pad of no frames has no recording a family can play (or a file that is not one).
        if (!pad.source || pad.frameCount <= 0) continue;
        std::string ext = pad.source->extension().string();
        // Strips the leading dot, so "take.aif" gives "aif". A source without an extension is
        // written as "wav".
        ext = ext.empty() ? "wav" : ext.substr(1);
        const std::string fileName = pad.cueName + "." + ext;
        // A cue name is written as the file name as it is; one that cannot be a single file
        // name ("A/B", "..") fails like any other pad whose recording cannot be written.
        if (!PathName::isValidComponent(fileName) || !PathName::isValidComponent(pad.cueName)) continue;
        // Pads with the same cue name and extension share this path, and the later pad's recording
        // replaces the earlier one.
        const fs::path destination = voiceFolder / fileName;
        // A failure ends only this pad. The lists are filled after the write has returned, so a
        // failed pad enters none of them.
        try {
            if (pad.needsCrop()) {
                cropSample(*pad.source, destination, pad.startFrame, pad.endFrame);
                report.cropped.push_back(pad.cueName);
            } else {
                copyReplacing(*pad.source, destination);
            }
        } catch (const std::exception&) {
            continue;
        }
        report.written.push_back(pad.cueName);
        writtenSamples[pad.padName] = destination;
    }

    // The rack is named after the last part of the family: "Stock/English" gives
    // "Stock/English/English.adg", next to its MAIN folder.
    const fs::path rack = familyFolder / (parts.back() + ".adg");
    try {
        report.rackURL = writePads(preset, rack, writtenSamples, report, options.read.userLibrary);
    } catch (const std::exception&) {
        report.rackURL.reset();
    }
    return report;
}

}  // namespace selvy::GuideRackImport
