/*
 * Puts audio files on drum pads by editing the set's XML in place. One path reloads a given pad,
 * covering its sample references, lengths and loops; the other looks for a free pad, names it and
 * points its first sample at the file. Both take the file's size from the same helper, and the
 * caller's set of used notes carries over from one assignment to the next.
 */
#include "racks/PadSamples.h"

#include "audio/AudioFile.h"
#include "packs/FileRefs.h"
#include "liveset/XMLElement.h"
#include "racks/CueKeys.h"
#include "liveset/detail/ChildValues.h"

#include <cmath>
#include <string>

namespace selvy::racks {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

struct AudioLength {
    int64_t frames = 0;
    double sampleRate = 0;
};

// A file that cannot be opened gives nullopt instead of an exception, so the pad can still be
// pointed at it.
std::optional<AudioLength> audioLength(const fs::path& file)
{
    try {
        const AudioFile audio = AudioFile::open(file);
        return AudioLength{audio.frames(), audio.sampleRate()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void loadPadSample(pugi::xml_node pad, const fs::path& file)
{
    const auto size = fileSize(file);
    const auto audio = audioLength(file);
    const std::string baseName = file.stem().string();

    for (const pugi::xml_node sampleRef : X::descendantsNamed(pad, "SampleRef")) {
        const pugi::xml_node fileRef = X::firstChildNamed(sampleRef, "FileRef");
        if (!fileRef) continue;
        packs::pointFileRef(fileRef, file, size);
        // Without a readable length, the old duration and sample rate stay.
        if (!audio) continue;
        selvy::detail::setExistingChildValue(sampleRef, "DefaultDuration", std::to_string(audio->frames));
        selvy::detail::setExistingChildValue(sampleRef, "DefaultSampleRate", std::to_string(static_cast<int64_t>(std::trunc(audio->sampleRate))));
    }

    for (const pugi::xml_node part : X::descendantsNamed(pad, "MultiSamplePart")) {
        selvy::detail::setExistingChildValue(part, "SampleStart", "0");
        selvy::detail::setExistingChildValue(part, "Name", baseName);
        if (!audio) continue;
        // The end is the index of the last frame: 48000 frames give 47999.
        const std::string last = std::to_string(audio->frames - 1);
        selvy::detail::setExistingChildValue(part, "SampleEnd", last);
        for (const char* loopName : {"SustainLoop", "ReleaseLoop"}) {
            const pugi::xml_node loop = X::firstChildNamed(part, loopName);
            if (!loop) continue;
            selvy::detail::setExistingChildValue(loop, "Start", "0");
            selvy::detail::setExistingChildValue(loop, "End", last);
        }
    }
}

std::optional<int64_t> assignCueToFreePad(std::string_view cueName, const fs::path& file, pugi::xml_node holder,
                                          std::set<int64_t>& usedNotes)
{
    const auto racks = X::descendantsNamed(holder, "Branches");
    if (racks.empty()) return std::nullopt;
    const auto pads = X::childrenNamed(racks.front(), "DrumBranch");
    // Pads are tried from the last to the first: with notes 36, 37 and 38 and 38 already used, 37
    // is taken.
    for (auto pad = pads.rbegin(); pad != pads.rend(); ++pad) {
        const auto note = padNote(*pad);
        if (!note || *note < 0 || *note > 127 || usedNotes.count(*note)) continue;
        const auto sampleRefs = X::descendantsNamed(*pad, "SampleRef");
        if (sampleRefs.empty()) continue;
        const pugi::xml_node fileRef = X::firstChildNamed(sampleRefs.front(), "FileRef");
        if (!fileRef) continue;

        // All checks are passed by now, so a skipped pad is never altered and its note never
        // marked as used.
        setPadName(*pad, cueName);
        packs::pointFileRef(fileRef, file, fileSize(file));
        usedNotes.insert(*note);
        return note;
    }
    return std::nullopt;
}

std::optional<uint64_t> fileSize(const fs::path& file)
{
    // The `error_code` overload reports a missing file through `error` rather than by throwing.
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error) return std::nullopt;
    return static_cast<uint64_t>(size);
}

}  // namespace selvy::racks
