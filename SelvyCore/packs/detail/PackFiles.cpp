/*
 * Moves, copies and compares files so that a target changes only by a rename. The copy reports
 * failure by throwing; the other functions answer false.
 */
#include "packs/detail/PackFiles.h"

#include "foundation/FileError.h"
#include "foundation/Uuid.h"

#include <array>
#include <fstream>
#include <system_error>

namespace selvy::detail {

namespace fs = std::filesystem;

bool somethingExists(const fs::path& path)
{
    std::error_code ec;
    // The status is that of a link itself, which is why a dangling one counts.
    return fs::exists(fs::symlink_status(path, ec));
}

void replaceWithCopy(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    // A target that does not exist yet gives false here, and the copy goes ahead.
    if (fs::equivalent(source, target, ec)) return;
    // Staging in the target's own folder lets the final rename replace it in one step.
    const fs::path staging = target.parent_path() / ("." + target.filename().string() + ".copy-" + Uuid::random().text());
    auto fail = [&](const std::error_code& error) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        throw FileError(target, "Could not copy \"" + source.string() + "\" to \"" + target.string() + "\": " + error.message() + ".");
    };
    if (!fs::copy_file(source, staging, fs::copy_options::overwrite_existing, ec) || ec)
        fail(ec ? ec : std::make_error_code(std::errc::io_error));
    fs::rename(staging, target, ec);
    if (ec) fail(ec);
}

bool moveIfFree(const fs::path& source, const fs::path& destination)
{
    // A rename would replace an existing file, so the destination is checked first.
    if (!somethingExists(source) || somethingExists(destination)) return false;
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    fs::rename(source, destination, ec);
    return !ec;
}

bool sameContent(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const auto sizeA = fs::file_size(a, ec);
    if (ec) return false;
    const auto sizeB = fs::file_size(b, ec);
    if (ec || sizeA != sizeB) return false;
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    if (!inA || !inB) return false;
    std::array<char, 64 * 1024> bufA{};
    std::array<char, 64 * 1024> bufB{};
    while (inA && inB) {
        inA.read(bufA.data(), bufA.size());
        inB.read(bufB.data(), bufB.size());
        if (inA.gcount() != inB.gcount()) return false;
        if (!std::equal(bufA.begin(), bufA.begin() + inA.gcount(), bufB.begin())) return false;
    }
    // A file of exactly 65536 bytes fills the first read without reaching its end; a second read
    // of 0 bytes sets eof on both.
    return inA.eof() && inB.eof();
}

}  // namespace selvy::detail
