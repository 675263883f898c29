// The set loader on any bytes: reading, inflating and parsing a ".als" file, then what
// `kestrova set info` reads from it and the text a write would store. A refusal must be one of
// the loader's own errors; anything else (a crash, a sanitizer report, another exception, a
// hang) is a finding.
#include "FuzzInput.h"

#include "foundation/FileError.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetFileError.h"
#include "liveset/SetInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace selvy;
    const auto file = fuzz::scratch() / "Fuzz.als";
    fuzz::writeInput(file, fuzz::setFileBytes(data, size));
    try {
        const ALSDocument document = ALSDocument::load(file);
        const auto info = SetInfo::describe(document);
        (void)info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        (void)document.xmlText();
    } catch (const FileError&) {
    } catch (const GzipError&) {
    } catch (const XMLParseError&) {
    }
    return 0;
}
