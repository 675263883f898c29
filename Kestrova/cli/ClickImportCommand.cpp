/*
 * Imports a click recording into the draft of a song made from stems. The options are parsed and
 * checked first, then the draft is loaded, the recording analysed and the result applied to the
 * job in memory. Only after the last refusal is the draft file replaced, so an early return leaves
 * it as it was. The values go to disk through a second, raw copy of the draft, and a summary is
 * printed from the job.
 */
#include "cli/Commands.h"
#include "cli/JsonOutput.h"

#include "foundation/AtomicFile.h"
#include "job/ConvertJob.h"
#include "sections/SectionsClickImport.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace kestrova::cli {

namespace fs = std::filesystem;
namespace sections = kestrova::sections;

namespace {

struct ClickImportOptions {
    fs::path click;
    fs::path draftFile;
    sections::ClickSubdivision subdivision = sections::ClickSubdivision::quarter;
    std::optional<long long> barOneHit;  ///< counted from 1
    std::optional<double> nudge;
    bool normalize = false;
    std::optional<double> normalizeBPM;
};

// Reads the whole text as one finite number, or gives nothing. Checking that parsing ended at the
// last character refuses "12x", and from_chars itself refuses an empty text or a leading space. It
// does accept "inf" and "nan", which is why isfinite is needed.
std::optional<double> numberOf(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Throws UsageError for a bad value before any file is opened. Options that were not given stay
// empty, so the command can tell "not given" from a value and keep what the analysis step set.
ClickImportOptions parseClickImport(const Arguments& args)
{
    ClickImportOptions options;
    options.click = args.required("CLICK");
    options.draftFile = args.required("--job");
    if (const std::optional<std::string> subdivision = args.value("--subdivision")) {
        const auto named = selvy::ClickTempoMapper::subdivisionNamed(*subdivision);
        if (!named) throw UsageError("--subdivision is quarter or eighth.");
        options.subdivision = *named;
    }
    if (const std::optional<std::string> text = args.value("--bar1-hit")) {
        const std::optional<double> hit = numberOf(*text);
        // A whole number written as "3.0" passes and "2.5" does not. The upper bound keeps the
        // cast to long long within range; whether the recording has that many hits is checked once
        // they are known.
        if (!hit || *hit < 1 || *hit != std::floor(*hit) || *hit > 1e9) throw UsageError("--bar1-hit is the number of a hit, counted from 1.");
        options.barOneHit = static_cast<long long>(*hit);
    }
    if (const std::optional<std::string> text = args.value("--nudge")) {
        const std::optional<double> nudge = numberOf(*text);
        // A larger slide would not be found again when the click is opened once more.
        if (!nudge || std::fabs(*nudge) >= sections::maxRestoredNudge)
            throw UsageError("--nudge is seconds from the hit to bar 1, more than -0.5 and less than 0.5.");
        options.nudge = *nudge;
    }
    // "--normalize" alone keeps the click's own tempo: its value is then empty.
    if (const std::optional<std::string> text = args.value("--normalize")) {
        options.normalize = true;
        if (!text->empty()) {
            const std::optional<double> bpm = numberOf(*text);
            if (!bpm || *bpm < sections::minNormalizeBPM || *bpm > sections::maxNormalizeBPM)
                throw UsageError("--normalize takes a tempo from 20 to 400 BPM.");
            options.normalizeBPM = *bpm;
        }
    }
    return options;
}

nlohmann::json pointsJSON(const ConvertJob& job)
{
    nlohmann::json points = nlohmann::json::array();
    for (const TempoPoint& point : job.tempoPoints) points.push_back({{"beat", point.beat.beats()}, {"bpm", point.bpm}});
    return points;
}

nlohmann::json markersJSON(const ConvertJob& job)
{
    nlohmann::json markers = nlohmann::json::array();
    for (const WarpPoint& marker : job.warpMarkers) markers.push_back({{"sec", marker.sec.value()}, {"beat", marker.beat.beats()}});
    return markers;
}

}  // namespace

int clickImportCommand(const Arguments& args)
{
    const ClickImportOptions options = parseClickImport(args);
    const fs::path& draftFile = options.draftFile;
    std::optional<ConvertJob> job = readJobDraft(draftFile);
    if (!job) return 1;
    if (!job->isManual) {
        std::cerr << "\u201c" << draftFile.string()
                  << "\u201d is the draft of a downloaded song, whose tempo comes from its own set: a click recording is imported "
                     "into a song made from a folder of stems."
                  << std::endl;
        return 1;
    }
    // The draft is read once more as it is, so the rewrite changes the click's fields and no other.
    nlohmann::json draft;
    {
        std::ifstream in(draftFile, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        draft = nlohmann::json::parse(bytes.str());
    }

    // Stored as the app stores a chosen file, so opening the click again finds bar 1.
    const fs::path click = fs::absolute(options.click).lexically_normal();
    const sections::ClickAnalysisResult analysed = sections::analyzeClickRecording(click, options.subdivision);
    if (analysed.problem) {
        std::cerr << *analysed.problem << std::endl;
        return 1;
    }

    sections::ClickImport import;
    import.source = click;
    import.subdivision = options.subdivision;
    // Has to run before the options are applied: it fills the hits that --bar1-hit is checked
    // against, and the lines below then override its starting values.
    sections::takeClickAnalysis(import, click, analysed.analysis, *job);
    if (options.barOneHit) {
        const auto hits = static_cast<long long>(import.onsets.size());
        if (*options.barOneHit > hits) {
            std::cerr << "--bar1-hit " << *options.barOneHit << " is past the last hit: \u201c" << click.string() << "\u201d has "
                      << hits << (hits == 1 ? " hit." : " hits.") << std::endl;
            return 2;
        }
        import.startIndex = static_cast<std::size_t>(*options.barOneHit - 1);
        import.nudge = 0;
    }
    // Comes after the --bar1-hit block, which resets the nudge to 0 for the newly chosen hit. With
    // --bar1-hit 5 --nudge 0.02 the start index is 4 and the nudge 0.02; in the other order the
    // nudge would be lost.
    if (options.nudge) import.nudge = *options.nudge;
    if (options.normalize) {
        import.mode = sections::ClickTempoMode::normalize;
        if (options.normalizeBPM) import.normalizeBPM = *options.normalizeBPM;
    }

    if (const std::optional<sections::ClickApplyRefusal> refusal = sections::applyClickImport(import, *job)) {
        std::cerr << sections::clickApplyRefusalText(*refusal, import) << std::endl;
        return *refusal == sections::ClickApplyRefusal::tempoOutOfRange ? 2 : 1;
    }

    const nlohmann::json written = job->draftJSON();
    // These two keys may be missing from the job's JSON. Erasing them from the draft then keeps a
    // value of an earlier import from staying behind.
    for (const char* key : {"clickImportURL", "audioStartSec"}) {
        if (written.contains(key)) draft[key] = written[key];
        else draft.erase(key);
    }
    draft["tempoPoints"] = written["tempoPoints"];
    draft["warpMarkers"] = written["warpMarkers"];
    draft["meta"]["bpm"] = written["meta"]["bpm"];
    selvy::writeFileAtomically(draftFile, draft.dump());

    const nlohmann::json out{{"hits", import.onsets.size()},
                             {"bpm", job->meta.bpm},
                             {"audioStartSec", job->audioStartSec ? nlohmann::json(*job->audioStartSec) : nlohmann::json()},
                             {"tempoPoints", pointsJSON(*job)},
                             {"warpMarkers", markersJSON(*job)}};
    printJson(out, -1);
    return 0;
}

}  // namespace kestrova::cli
