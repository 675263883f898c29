// A guide pack zip on any bytes: unpacking through libarchive with every entry checked, the
// vendor and family detection, and the import into a User Library of this process, which is
// removed after each run. A refusal must be one of the import's documented errors.
#include "FuzzInput.h"

#include "foundation/FileError.h"
#include "packs/PackImport.h"
#include "packs/PackNameError.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace selvy;
    const auto zip = fuzz::scratch() / "Fuzz Pack.zip";
    const auto library = fuzz::scratch() / "User Library";
    fuzz::writeInput(zip, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        (void)GuidePack::importPack(zip, library);
    } catch (const GuidePack::ImportError&) {
    } catch (const PackNameError&) {
    } catch (const FileError&) {
    }
    std::error_code ec;
    std::filesystem::remove_all(library, ec);
    if (ec) {
        std::fprintf(stderr, "cannot empty %s: %s\n", library.c_str(), ec.message().c_str());
        std::abort();
    }
    return 0;
}
