// The preview commands: a song's stem mix through the app's mix cache, the cache's report and
// upkeep, and a click rendered offline. They link the preview library (Qt and FFmpeg's encoder),
// so they run in the full program.
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"

#include "importer/StemLocator.h"
#include "liveset/MidiClipContent.h"
#include "common/AppFolders.h"
#include "settings/SongPreviewStems.h"
#include "music/ClickLoopValues.h"
#include "packs/ClickLibrary.h"
#include "preview/ClickLane.h"
#include "preview/MixCache.h"
#include "preview/Mixdown.h"
#include "preview/PreviewCache.h"
#include "preview/SampleCache.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace kestrova::cli {

namespace fs = std::filesystem;

namespace {

/// The folder above the app's own: where "Kestrova12/Previews" and the other caches lie.
fs::path supportRoot() { return AppFolders::applicationSupport().parent_path(); }

/// Writes `out` through `write` under a hidden name beside it and moves it into place in one step,
/// so a failed or cut-short write never leaves a half file under the name asked for.
void replaceFile(const fs::path& out, const std::function<bool(const fs::path&)>& write)
{
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    const fs::path temporary = folder / ("." + out.filename().string() + ".partial-" + std::to_string(::getpid()));
    std::error_code ignored;
    if (!write(temporary)) {
        fs::remove(temporary, ignored);
        throw std::runtime_error("\"" + out.string() + "\" could not be written. Check that its folder exists and has free space.");
    }
    std::error_code moved;
    fs::rename(temporary, out, moved);
    if (moved) {
        fs::remove(temporary, ignored);
        throw std::runtime_error("\"" + out.string() + "\" could not be replaced (" + moved.message() + "). Check the folder.");
    }
}

}  // namespace

int previewRenderCommand(const Arguments& args)
{
    const fs::path folder = args.required("SONG_FOLDER");
    const std::optional<fs::path> out = args.value("--out");
    if (!fs::is_directory(folder)) {
        std::cerr << "\"" << folder.string() << "\" is not a folder. Name the song's folder." << std::endl;
        return 1;
    }
    const Host host(std::nullopt);
    // Found as the Settings window's cache card and the editors find a library song's stems, so
    // all of them name the same mix.
    const std::vector<fs::path> stems = songFolderPreviewStems(folder, selvy::StemLocator::previewSkipWords(host.settings()));
    if (stems.empty()) {
        std::cerr << "No stems were found in \"" << folder.string() << "\". Name a song folder that holds its set or its stems."
                  << std::endl;
        return 1;
    }
    // Said before the mix is made: a cached mix leaves the same stems out as a fresh one.
    for (const preview::LeftOutStem& left : preview::leftOutStems(stems))
        std::cerr << "\"" << left.stem.string() << "\" is left out of the mix: " << left.reason << "." << std::endl;
    preview::MixCache cache(supportRoot());
    const std::optional<fs::path> mix = cache.renderedMix(stems);
    if (!mix) {
        const std::optional<fs::path> file = cache.mixCacheURL(stems);
        std::cerr << "The stems of \"" << folder.string() << "\" could not be mixed: none of them could be read, or the mix file \""
                  << (file ? *file : supportRoot()).string() << "\" cannot be written. Check the stems and the free space." << std::endl;
        return 1;
    }
    if (!out) {
        std::cout << mix->string() << std::endl;
        return 0;
    }
    // Copied under a temporary name beside the target and moved into place in one step.
    replaceFile(*out, [&](const fs::path& temporary) {
        std::error_code error;
        return fs::copy_file(*mix, temporary, fs::copy_options::overwrite_existing, error) && !error;
    });
    std::cout << out->string() << std::endl;
    return 0;
}

namespace {

nlohmann::json reportJSON(const preview::PreviewCache::CacheReport& report)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& entry : report.entries) {
        nlohmann::json modified;
        if (entry.modified) {
            const auto system = std::chrono::file_clock::to_sys(*entry.modified);
            modified = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
        }
        entries.push_back({{"path", entry.url.string()}, {"bytes", entry.size}, {"modified", modified}});
    }
    return {{"files", report.files}, {"bytes", report.bytes}, {"entries", entries}};
}

}  // namespace

int previewCacheCommand(const Arguments& args)
{
    const bool prune = args.has("--prune");
    const std::vector<fs::path> folders = preview::PreviewCache::cacheFolders(supportRoot());
    if (prune) {
        const Host host(std::nullopt);
        const int64_t budget = preview::CacheMaintenance::budgetMegabytes(host.settings().object("ks12.previewCacheBudgetMB"));
        for (const std::string& line : preview::CacheMaintenance::run(folders, budget)) std::cout << line << "\n";
    }
    printJson(reportJSON(preview::PreviewCache::cacheReport(folders)));
    return 0;
}

namespace {

std::optional<double> parseNumber(const std::string& text)
{
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int clickRenderCommand(const Arguments& args)
{
    namespace ClickLoopValues = selvy::music::ClickLoopValues;
    const std::optional<double> bpm = parseNumber(args.required("--bpm"));
    if (!bpm || ClickLoopValues::tempoProblem(*bpm)) throw UsageError("click render's --bpm " + ClickLoopValues::tempoRule());
    const std::optional<selvy::TimeSignature> given = ClickLoopValues::meter(args.required("--time"));
    if (!given) throw UsageError("click render's --time " + ClickLoopValues::meterRule());
    const std::pair<int, int> meter{static_cast<int>(given->numerator), static_cast<int>(given->denominator)};
    const std::optional<double> bars = parseNumber(args.required("--bars"));
    // Bounded before the cast: a double past the 64-bit range has no whole number to become.
    const bool whole = bars && *bars == std::trunc(*bars) && std::abs(*bars) <= 1e15;
    if (!whole || ClickLoopValues::barsProblem(static_cast<int64_t>(*bars)))
        throw UsageError("click render's --bars " + ClickLoopValues::barsRule());
    const fs::path out = args.required("--out");
    std::optional<std::string> family = args.value("--family");
    const std::optional<fs::path> userLibrary = args.userLibrary();

    const Host host(userLibrary);
    const fs::path library = host.environment().userLibrary;
    const fs::path clickFolder = selvy::GuidePack::clickSamplesFolderURL(library);
    if (!family) {
        const std::vector<std::string> families = selvy::GuidePack::clickFamilies(clickFolder);
        if (families.empty()) {
            std::cerr << "No click sounds are installed in \"" << clickFolder.string()
                      << "\". Run \"kestrova packs install\" or add click samples there." << std::endl;
            return 1;
        }
        family = families.front();
    }
    const std::vector<std::string> pads = selvy::liveset::clickPadNames();
    std::map<std::string, std::string> families;
    for (const std::string& pad : pads) families[pad] = *family;
    const preview::ClickLane::PadSetup setup =
        preview::ClickLane::padSetup(pads, {}, {}, [&](std::string_view pad) { return preview::ClickLane::padSample(pad, families, library); });
    if (setup.samples.empty()) {
        std::cerr << "The click family \"" << *family << "\" has no samples in \"" << clickFolder.string()
                  << "\". Name an installed family with --family." << std::endl;
        return 1;
    }

    const auto [num, den] = meter;
    const double beats = *bars * 4.0 * num / den;
    const std::vector<preview::ClickBar> grid = preview::ClickLane::barGrid(num, den, {{0, num, den}}, {{0, *bpm}}, 0, beats);
    const double seconds = beats * 60.0 / *bpm;
    preview::SampleCache samples;
    const std::optional<preview::MonoBuffer> buffer = preview::renderPadNotes(
        grid, setup.samples, setup.pitches, setup.muted, seconds, seconds,
        [&](const fs::path& file) { return samples.samples(file, preview::previewRate); });
    if (!buffer) {
        std::cerr << "The click could not be rendered: no sample of the family \"" << *family
                  << "\" could be decoded, or the click would be longer than 27 hours." << std::endl;
        return 1;
    }
    replaceFile(out, [&](const fs::path& temporary) { return preview::writeMonoWav(*buffer, temporary); });
    std::cout << out.string() << std::endl;
    return 0;
}

}  // namespace kestrova::cli
