/*
 * Turns a text chart file into a parsed chart or a one-sentence error, checking its kind, size and
 * encoding before anything is parsed.
 */
#include "charts/ChartImporter.h"

#include "charts/ChartText.h"
#include "foundation/Limits.h"
#include "foundation/Text.h"

#include <fstream>
#include <iterator>

namespace selvy::ChartImporter {

// `extension()` keeps the dot: "Song.PDF" matches, but a file named just ".pdf" has no extension
// and does not.
bool isPDF(const std::filesystem::path& file) { return Text::lower(file.extension().string()) == ".pdf"; }

std::optional<std::string> text(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > Limits::maxChartTextBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is checked again because the file may have grown since `file_size` measured it.
    if (in.bad() || bytes.size() > Limits::maxChartTextBytes || !Text::isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

ReadResult readText(const std::filesystem::path& file)
{
    ReadResult result;
    // Tests presence, not length: an empty file still yields a string, so it is parsed and not
    // reported as an error.
    if (const auto contents = text(file))
        result.chart = charts::parse(*contents);
    else
        result.error = "Couldn\u2019t read \u201c" + file.filename().string() + "\u201d.";
    return result;
}

std::string_view formatLabel(charts::ChartFormat format)
{
    switch (format) {
    case charts::ChartFormat::songSelect: return "Detected: SongSelect chart";
    case charts::ChartFormat::chartPro: return "Detected: MultiTracks Chart Pro";
    case charts::ChartFormat::songMap: return "Detected: song map";
    case charts::ChartFormat::standard: return "Detected: standard chart";
    // Without a `default`, compilers can warn when a new format has no label here.
    case charts::ChartFormat::unknown: break;
    }
    return "Detected: unknown, best effort";
}

}  // namespace selvy::ChartImporter
