/*
 * Scores how well a guide recording says the cues expected at given beats, and finds that
 * recording among a song's folders. scoreExistingCues gathers reference templates per distinct
 * cue, turns the beats into search windows in seconds, matches, and turns detections back into
 * beats to compare them with the cues. Recorded samples and alternate references go first;
 * built-in fingerprints are tried just for names left below cueConfirmBar. The trimmed,
 * upper-cased name from cueKey links these steps: templates, windows, detections and weak names
 * must share one key, or a cue finds no match.
 */
#include "cues/GuideStemCues.h"

#include "audio/AudioKinds.h"
#include "cues/PerfCueFingerprints.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "library/SongLayout.h"
#include "liveset/TempoAutomation.h"
#include "cues/FamilyCueSpelling.h"
#include "cues/AltReferences.h"
#include "packs/GuidePackIndex.h"
#include "cuenames/CueVocabulary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

namespace selvy::cues {

namespace fs = std::filesystem;

namespace {

using Template = GuideCueMatcher::CueTemplate;
using Groups = std::map<std::string, std::vector<std::pair<double, float>>>;

// A label or name trimmed and upper-cased; empty names no cue.
std::string cueKey(std::string_view label) { return Text::upper(Text::trimWhitespace(label)); }

// Signatures of the resource's fingerprints, made on first use and kept, so isBundledFingerprint
// costs one set lookup. Templates passed in CueScoringOptions::builtins do not enter this set.
const std::unordered_set<std::string>& builtinSignatures()
{
    static const std::unordered_set<std::string> signatures = [] {
        std::unordered_set<std::string> made;
        for (const auto& builtin : PerfCueFingerprints::builtin()) made.insert(fingerprintSignature(builtin));
        return made;
    }();
    return signatures;
}

// The family's own sample of a label.
std::optional<fs::path> cueSampleURL(const std::string& label, const std::map<std::string, fs::path>& libraryByName,
                                     const GuidePackIndex* pack, std::string_view family)
{
    const std::string key = cueKey(label);
    if (key.empty()) return std::nullopt;
    if (const auto found = libraryByName.find(key); found != libraryByName.end()) return found->second;
    if (!pack || family.empty()) return std::nullopt;
    if (auto url = pack->sampleURL(label, family)) return url;
    // The label as written goes first; its canonical spelling is tried when the pack has no sample
    // for it. An unchanged spelling would only repeat the same lookup.
    const std::string spelled = GuidePack::canonicalName(*pack, label, family);
    if (spelled == label) return std::nullopt;
    return pack->sampleURL(spelled, family);
}

// Detections grouped by name, as (beat, score).
Groups detectionsByBeat(const std::vector<GuideCueDetection>& detections, const std::vector<TempoMap::Point>& sortedPoints)
{
    Groups groups;
    for (const auto& detection : detections)
        groups[detection.name].emplace_back(liveset::beatAtSeconds(sortedPoints, detection.seconds), detection.score);
    return groups;
}

// Takes the best score among detections of this name at most `tolerance` beats away, both ends
// included. With a tolerance of 4 and a cue at beat 16, detections at 12 and 20 count and one at
// 20.5 does not.
float cueScoreNear(const Groups& groups, const std::string& label, double beat, double tolerance)
{
    const auto group = groups.find(cueKey(label));
    if (group == groups.end()) return 0;
    float best = 0;
    bool any = false;
    for (const auto& [at, score] : group->second) {
        if (std::fabs(at - beat) <= tolerance && (!any || score > best)) {
            best = score;
            any = true;
        }
    }
    return any ? best : 0.0f;
}

std::optional<fs::path> firstGuideAudioIn(const std::vector<fs::path>& folders)
{
    // Folder order outranks file order: a guide in the first folder wins over one in the next.
    for (const auto& folder : folders) {
        for (const fs::path& entry : FolderListing::paths(folder)) {
            if (isGuideAudio(entry)) return entry;
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& guideAudioExtensions()
{
    static const auto extensions = audio::extensionsFor<std::vector<std::string>>(&audio::AudioKind::guideStem);
    return extensions;
}

bool isGuideAudio(const fs::path& file)
{
    const std::string name = file.filename().string();
    if (name.empty() || name.starts_with(".")) return false;
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension = Text::lower(extension.substr(1));
    const auto& allowed = guideAudioExtensions();
    if (std::find(allowed.begin(), allowed.end(), extension) == allowed.end()) return false;
    return Text::lower(file.stem().string()).find("guide") != std::string::npos;
}

std::optional<fs::path> originalGuideStem(const fs::path& set)
{
    const fs::path folder = set.parent_path();
    const bool nested = SongLayout::isNested(set);
    const fs::path song = nested ? folder.parent_path() : folder;
    std::vector<fs::path> folders = {folder / "_MultiTracks"};
    if (nested) folders.push_back(song / "_MultiTracks");
    folders.push_back(song / "MultiTracks");
    return firstGuideAudioIn(folders);
}

std::optional<fs::path> guideStem(const fs::path& songFolder)
{
    auto folders = SongLayout::stemsDirs(songFolder);
    folders.push_back(songFolder / "MultiTracks");
    return firstGuideAudioIn(folders);
}

// A template "chorus" with the mel values 0.5, 1 and -2 gives "CHORUS|3|0.5,1,-2". Values past the
// eighth count just through the total, so templates that differ only there share a signature.
std::string fingerprintSignature(const Template& cueTemplate)
{
    std::string signature = Text::upper(cueTemplate.name) + "|" + std::to_string(cueTemplate.mel.size()) + "|";
    const size_t count = std::min<size_t>(8, cueTemplate.mel.size());
    for (size_t i = 0; i < count; ++i) {
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, cueTemplate.mel[i]);
        if (i > 0) signature += ",";
        signature.append(buffer, error == std::errc() ? end : buffer);
    }
    return signature;
}

bool isBundledFingerprint(const Template& cueTemplate) { return builtinSignatures().count(fingerprintSignature(cueTemplate)) > 0; }

std::vector<float> scoreExistingCues(const fs::path& guideStemFile, const std::vector<TempoMap::Point>& tempoPoints,
                                     const std::vector<liveset::TimedName>& cues, const std::vector<GuidePack::NamedFile>& library,
                                     const GuidePackIndex* pack, std::string_view family, const fs::path& userLibrary,
                                     const CueScoringOptions& options)
{
    if (cues.empty()) return {};
    std::vector<float> scores(cues.size(), 0.0f);

    std::map<std::string, fs::path> libraryByName;
    // emplace keeps the first file of a key; later library entries with the same key are ignored.
    for (const auto& entry : library) libraryByName.emplace(cueKey(entry.name), entry.url);

    std::map<std::string, std::vector<fs::path>> altByName;
    if (!family.empty()) {
        for (const auto& reference : GuidePack::altReferences(family, userLibrary))
            altByName[cueKey(reference.name)].push_back(reference.url);
    }

    const auto& builtins = options.builtins ? *options.builtins : PerfCueFingerprints::builtin();
    std::map<std::string, std::vector<const Template*>> builtinsByName;
    for (const auto& builtin : builtins) builtinsByName[cueKey(builtin.name)].push_back(&builtin);

    std::vector<Template> primary;
    std::vector<Template> fallback;
    std::set<std::string> done;
    for (const auto& cue : cues) {
        const std::string key = cueKey(cue.name);
        // One set of templates per name: "Chorus" and " CHORUS " are a single key, and the
        // spelling met first is the one looked up in the pack. Blank labels get no template and
        // keep their 0.
        if (key.empty() || !done.insert(key).second) continue;

        if (const auto sample = cueSampleURL(cue.name, libraryByName, pack, family)) {
            if (auto made = GuideCueMatcher::makeTemplate(key, *sample)) primary.push_back(std::move(*made));
        }
        // Alternate references and built-ins may be filed under the pack's canonical name rather
        // than the set's label, so both keys are looked up.
        const std::string packKey = pack ? cueKey(GuidePack::canonicalName(*pack, cue.name, family)) : key;

        if (!altByName.empty()) {
            std::vector<fs::path> urls;
            for (const auto* name : {&key, &packKey}) {
                if (const auto found = altByName.find(*name); found != altByName.end()) {
                    for (const auto& url : found->second) {
                        if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
                    }
                }
            }
            for (const auto& url : urls) {
                // Made under packKey because the name is part of the signature compared with the
                // built-ins; stored under key below so that its detections are found again for
                // this cue.
                auto made = GuideCueMatcher::makeTemplate(packKey, url);
                // A stored copy of a built-in fingerprint would only be matched twice.
                if (!made || isBundledFingerprint(*made)) continue;
                primary.push_back({key, std::move(made->mel)});
            }
        }

        auto listed = builtinsByName.find(packKey);
        if (listed == builtinsByName.end()) listed = builtinsByName.find(key);
        if (listed != builtinsByName.end()) {
            for (const auto* builtin : listed->second) fallback.push_back({key, builtin->mel});
        }
    }

    // With nothing to match, the answer is ready before the stem is analysed.
    if (primary.empty() && fallback.empty()) return scores;
    const auto fingerprint = options.fingerprints ? options.fingerprints->of(guideStemFile) : GuideFingerprints().of(guideStemFile);
    if (!fingerprint) return scores;

    // Both lists count here because the two passes share the same windows.
    size_t longest = 0;
    for (const auto* list : {&primary, &fallback}) {
        for (const auto& entry : *list) longest = std::max(longest, entry.frames());
    }
    const double maxDuration = static_cast<double>(longest) / GuideCueMatcher::frameRate;

    GuideCueMatcher::SearchWindows windows;
    for (const auto& cue : cues) {
        const std::string key = cueKey(cue.name);
        if (key.empty()) continue;
        // The window opens one longest template before the earliest beat allowed and closes half a
        // second after the latest. At a steady 120 BPM, a cue at beat 16 with a tolerance of 4 and
        // a longest template of 1 s is searched from 6 - 1 = 5 s to 10 + 0.5 = 10.5 s.
        const double lo = std::max(0.0, liveset::secondsAtBeat(tempoPoints, cue.beat.beats() - options.toleranceBeats) - maxDuration);
        const double hi = liveset::secondsAtBeat(tempoPoints, cue.beat.beats() + options.toleranceBeats) + 0.5;
        windows[key].emplace_back(lo, hi);
    }

    // detectionsByBeat takes points in beat order; the stable sort leaves points on the same beat
    // in their given order.
    std::vector<TempoMap::Point> sorted = tempoPoints;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });

    Groups first;
    if (!primary.empty())
        first = detectionsByBeat(GuideCueMatcher::detect(*fingerprint, primary, options.floor, 0.5, &windows, options.progress),
                                 sorted);
    for (size_t i = 0; i < cues.size(); ++i) scores[i] = cueScoreNear(first, cues[i].name, cues[i].beat.beats(), options.toleranceBeats);

    // A name is weak as soon as one of its cues is below the bar, so the second pass may also
    // detect it near cues already confirmed. The check in the last loop leaves those scores alone,
    // and max lets a weak score rise but not fall.
    std::set<std::string> weak;
    for (size_t i = 0; i < cues.size(); ++i) {
        if (scores[i] < cuenames::cueConfirmBar) weak.insert(cueKey(cues[i].name));
    }
    std::vector<Template> secondPass;
    for (const auto& entry : fallback) {
        if (weak.count(entry.name)) secondPass.push_back(entry);
    }
    if (!secondPass.empty()) {
        const float threshold = std::max(cuenames::builtinAudioThreshold, options.floor);
        const Groups second =
            detectionsByBeat(GuideCueMatcher::detect(*fingerprint, secondPass, threshold, 0.5, &windows), sorted);
        for (size_t i = 0; i < cues.size(); ++i) {
            if (scores[i] < cuenames::cueConfirmBar)
                scores[i] = std::max(scores[i], cueScoreNear(second, cues[i].name, cues[i].beat.beats(), options.toleranceBeats));
        }
    }
    return scores;
}

}  // namespace selvy::cues
