/*
 * Finds the cues in a guide recording and derives a tempo map from a click recording; results go
 * to stdout as a JSON array, notes on what was used or heard to stderr. Cue detection checks its
 * option values first, then resolves the User Library through Host, indexes its guide samples and
 * settles on one family. That family's recordings serve both engines: the audio scan gets them as
 * references, the speech scan takes their names into its vocabulary. Without an index or an
 * installed family the name stays empty and the scan runs without recordings, unless --family
 * asked for one.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"

#include "audio/AudioFile.h"
#include "cues/ClickTempoMapper.h"
#include "cues/GuideCueScan.h"
#include "cues/GuideTranscriber.h"
#include "foundation/Text.h"
#include "music/SteadyTempo.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "packs/StockPacks.h"
#include "cuenames/CueVocabulary.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace kestrova::cli {

namespace {

using json = nlohmann::ordered_json;

// Times to the millisecond and scores to four places: what the matcher can tell apart.
double rounded(double value, double scale) { return std::round(value * scale) / scale; }

// The whole text has to be a number: "120" gives 120, while "120bpm" stops at the b and gives
// none, as do an empty text and a leading space or plus sign. The locale plays no part, so the
// decimal point is a dot.
std::optional<double> number(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Names a family the way the index lists it (any letter case).
std::optional<std::string> installedFamily(const selvy::GuidePackIndex& pack, const std::string& wanted)
{
    for (const auto& family : pack.familyNames()) {
        // Lowercase serves the comparison only; the index's own spelling is returned, and that is
        // what later goes to cueList and language.
        if (selvy::Text::lower(family) == selvy::Text::lower(wanted)) return family;
    }
    return std::nullopt;
}

// Without --family: the family the User Library's settings name, else the stock family, else
// whichever family is installed; stderr says which one listens and why.
std::string settingsOrStockFamily(const selvy::GuidePackIndex* pack, const std::filesystem::path& userLibrary)
{
    const std::string named = selvy::SoundLibrary::read(userLibrary).guideVoice;
    if (!named.empty()) {
        // Each lookup in this function is guarded by the pack pointer, so a null pack ends at the
        // empty string, which the caller takes as no family.
        if (const auto found = pack ? installedFamily(*pack, named) : std::nullopt) {
            std::cerr << "Listening with the guide family \"" << *found << "\" that the User Library's settings name." << std::endl;
            return *found;
        }
        std::cerr << "The guide family \"" << named << "\" that the User Library's settings name is not installed." << std::endl;
    }
    if (const auto stock = pack ? installedFamily(*pack, std::string(selvy::GuidePack::stockFamily)) : std::nullopt) {
        std::cerr << "Listening with the stock guide family \"" << *stock << "\"." << std::endl;
        return *stock;
    }
    // This answer goes through the index too, so the result is either a listed spelling or empty.
    const std::string other = selvy::GuidePack::defaultFamily(userLibrary);
    const auto found = pack && !other.empty() ? installedFamily(*pack, other) : std::nullopt;
    if (found) std::cerr << "Listening with the guide family \"" << *found << "\", the stock family is not installed." << std::endl;
    return found.value_or("");
}

}  // namespace

int cuesDetectCommand(const Arguments& args)
{
    const std::filesystem::path guide = args.required("GUIDE");
    std::optional<std::filesystem::path> userLibrary = args.userLibrary();
    const std::optional<std::string> familyArgument = args.value("--family");
    std::optional<double> bpm;
    if (const std::optional<std::string> text = args.value("--bpm")) {
        bpm = number(*text);
        // Written as a negation so that nan, which from_chars accepts, is refused along with 0 and
        // negative tempos: a comparison with nan is false.
        if (!bpm || !(*bpm > 0)) throw UsageError("--bpm needs a tempo above 0.");
    }
    std::optional<double> threshold;
    if (const std::optional<std::string> text = args.value("--threshold")) {
        threshold = number(*text);
        if (!threshold || !(*threshold > 0 && *threshold <= 1)) throw UsageError("--threshold needs a score above 0, at most 1.");
    }
    const std::string engine = args.value("--engine").value_or("audio");
    if (engine != "audio" && engine != "speech") throw UsageError("--engine is audio or speech.");
    const Host host(userLibrary);
    const selvy::Environment& environment = host.environment();
    // From here on the optional holds the folder the environment settled on, even when the command
    // line named none, so it can be dereferenced below.
    userLibrary = environment.userLibrary;
    selvy::AudioFile::open(guide);  // an unreadable guide stops here with the reason

    const auto pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(*userLibrary));
    std::string family;
    if (familyArgument) {
        const auto found = pack ? installedFamily(*pack, *familyArgument) : std::nullopt;
        if (!found) {
            std::cerr << "The guide family \"" << *familyArgument << "\" is not installed in \"" << userLibrary->string()
                      << "\"." << std::endl;
            return 1;
        }
        family = *found;
    } else {
        family = settingsOrStockFamily(pack ? &*pack : nullptr, *userLibrary);
    }
    const auto references = pack && !family.empty() ? pack->cueList(family) : std::vector<selvy::GuidePack::NamedFile>{};
    if (references.empty())
        std::cerr << "No guide family with recordings; matching the built-in fingerprints only." << std::endl;

    std::vector<selvy::GuideCueDetection> found;
    if (engine == "audio") {
        selvy::GuideCueScan::AudioOptions options;
        // Heard as a build hears the guide, unless the musician asks for another threshold.
        if (threshold) options.threshold = static_cast<float>(*threshold);
        if (pack && !family.empty()) {
            // The options keep a bare pointer into pack, so pack has to outlive the scan.
            options.pack = &*pack;
            options.language = pack->language(family);
        }
        options.userLibrary = *userLibrary;
        options.executor = &environment.background();
        found = selvy::GuideCueScan::audioCues(guide, references, family, options);
    } else {
        // The set drops repeated names and sorts the rest. Recording names are uppercased first,
        // so "Verse" and "VERSE" count as one. The palette names join only when there are no
        // recordings to supply names.
        std::set<std::string> names(selvy::cuenames::perfCueNames().begin(),
                                    selvy::cuenames::perfCueNames().end());
        for (const auto& reference : references) names.insert(selvy::Text::upper(reference.name));
        if (references.empty()) names.insert(selvy::cuenames::guidePaletteNames().begin(),
                                             selvy::cuenames::guidePaletteNames().end());
        const std::vector<std::string> vocabulary(names.begin(), names.end());
        auto transcriber = selvy::GuideTranscriberFactory::make("en_US", environment.makeTranscriber, &environment.background());
        const std::string language = pack && !family.empty() ? pack->language(family) : "en";
        const auto heard = selvy::GuideCueScan::speechCues(guide, vocabulary, *transcriber, language);
        // No value means the transcription failed and exits with 1; an empty list goes on, prints
        // an empty array and exits with 0.
        if (!heard) {
            std::cerr << "Speech recognition could not transcribe \"" << guide.string() << "\"." << std::endl;
            return 1;
        }
        found = *heard;
    }

    json out = json::array();
    for (const auto& detection : found) {
        // The scale sets the places kept: 12.34567 seconds becomes 12.346, and a score of 0.87654
        // becomes 0.8765.
        json entry = {{"name", detection.name},
                      {"seconds", rounded(detection.seconds, 1000)},
                      {"score", rounded(detection.score, 10000)},
                      {"duration", rounded(detection.duration, 1000)}};
        // Worked out from the unrounded seconds, so the beat does not carry the rounding of the
        // field above.
        if (bpm) entry["beat"] = rounded(selvy::music::beatsAtTempo(detection.seconds, *bpm), 1000);
        out.push_back(std::move(entry));
    }
    printJson(out);
    return 0;
}

int clickTempoMapCommand(const Arguments& args)
{
    const std::filesystem::path click = args.required("CLICK");
    auto subdivision = selvy::ClickTempoMapper::Subdivision::quarter;
    if (const std::optional<std::string> text = args.value("--subdivision")) {
        const auto named = selvy::ClickTempoMapper::subdivisionNamed(*text);
        if (!named) throw UsageError("--subdivision is quarter or eighth.");
        subdivision = *named;
    }
    selvy::AudioFile::open(click);  // an unreadable stem stops here with the reason

    const auto analysis = selvy::ClickTempoMapper::analyze(click, subdivision);
    json points = json::array();
    for (const auto& point : analysis.tempoPoints) points.push_back({{"beat", point.beat}, {"bpm", point.bpm}});
    printJson(points);
    // The last of n clicks lies n - 1 hits after the first: 9 clicks at half a beat per hit end at
    // beat 4. No onsets is a case of its own because size() - 1 would wrap round to a huge
    // unsigned number.
    const double endBeat = analysis.onsets.empty()
                               ? 0
                               : static_cast<double>(analysis.onsets.size() - 1) * selvy::ClickTempoMapper::beatsPerHit(subdivision);
    const auto main = selvy::ClickTempoMapper::mainBPM(analysis.tempoPoints, endBeat);
    std::cerr << analysis.onsets.size() << " clicks, average " << analysis.averageBPM << " BPM";
    if (main) std::cerr << ", mostly " << *main << " BPM";
    std::cerr << "." << std::endl;
    return 0;
}

}  // namespace kestrova::cli
