// The Drum Rack preset reader of the guide import on any bytes: the pads, their cue names and
// samples, and, for a preset with pads, the family's copy of the rack. Samples are looked for
// only in this process's scratch folder. A refusal must be one of the documented errors.
#include "FuzzInput.h"
#include "fixtures/AudioFixtures.h"

#include "foundation/FileError.h"
#include "liveset/SetFileError.h"
#include "packs/GuideRackImport.h"

#include <cstddef>
#include <cstdint>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace selvy;
    const auto preset = fuzz::scratch() / "Fuzz Cues.adg";
    const auto library = fuzz::scratch() / "User Library";
    const auto samples = fuzz::scratch() / "Samples";
    // One real sample the pads can find by name ("chorus.wav"), as a rack moved between
    // machines finds its samples through the search folders.
    static const bool sampleWritten = [&] {
        fixtures::writeAudio(samples / "chorus.wav", fixtures::tone(0.02, 440, 8000));
        return true;
    }();
    (void)sampleWritten;
    fuzz::writeInput(preset, fuzz::setFileBytes(data, size));
    try {
        const GuideRackImport::ReadOptions options{.family = "Fuzz", .searchFolders = {samples},
                                                   .userLibrary = library};
        const GuideRackImport::Report report = GuideRackImport::readPreset(preset, options);
        (void)report.missing();
        (void)report.nameChanges();
        (void)report.duplicates();
        std::map<std::string, std::filesystem::path> written;
        for (const auto& pad : report.pads) {
            if (pad.hasSource()) written.emplace(pad.padName, *pad.source);
        }
        GuideRackImport::writePads(preset, fuzz::scratch() / "Written.adg", written, report, library);
    } catch (const GuideRackImport::ImportError&) {
    } catch (const FileError&) {
    } catch (const GzipError&) {
    } catch (const XMLParseError&) {
    }
    return 0;
}
