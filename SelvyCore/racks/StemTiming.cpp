/*
 * Measures the audio files of a stem folder, converts between seconds, beats and bar lines, and
 * rewrites a set's meter events. The folder functions share stemFiles, whose sorted result decides
 * which click stem counts as the first. beatsForSeconds goes from time to beat and realTime from
 * beat to time, both over the caller's tempo changes. The meter writer reaches its envelope
 * through the target Id of the parameter that timeSignatureParameter finds. Nothing is kept
 * between calls except constant name sets.
 */
#include "racks/StemTiming.h"

#include "audio/StemProbe.h"
#include "foundation/Text.h"
#include "importer/SetTime.h"
#include "importer/TrackMatching.h"
#include "library/TimeSignature.h"
#include "liveset/SetNumbers.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::TemplateSongBuilder {

namespace {

// Slack for comparing a change's beat with a summed bar line, so rounding in the additions cannot
// delay a meter by a whole bar.
constexpr double kTolerance = 0.000001;
constexpr double kBeginningOfTime = -63072000;
// Matters for beats below -64 and for NaN: they fail the first loop test in nearestBarLine, which
// then gives 0 without walking.
constexpr double kWalkPastBeat = 64;

/// The folder's stems with one of the extensions, "._" files left out, in Finder order.
std::vector<fs::path> stemFiles(const fs::path& folder, const std::set<std::string>& extensions)
{
    std::vector<fs::path> files;
    // The error_code overloads report a failed open or step here instead of throwing; either one
    // ends the loop.
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (file.filename().string().starts_with("._")) continue;
        // The extension comes with its dot, so "Drums.WAV" gives ".wav" and then "wav", the form
        // the sets hold.
        std::string extension = Text::lower(file.extension().string());
        if (!extension.empty()) extension.erase(0, 1);
        if (extensions.count(extension)) files.push_back(file);
    }
    // A listing that fails midway is dropped whole, so callers do not measure only part of a
    // folder.
    if (error) return {};
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return Text::finderLess(a.filename().string(), b.filename().string()); });
    return files;
}

double roundedToThousandth(double beats) { return std::round(beats * 1000) / 1000; }

}  // namespace

const std::set<std::string>& stemAudioExtensions()
{
    static const std::set<std::string> extensions = {"wav", "aif", "aiff", "m4a", "mp3"};
    return extensions;
}

double maxStemSeconds(const std::vector<fs::path>& stems)
{
    double longest = 0;
    for (const fs::path& stem : stems)
        if (const std::optional<StemProbe::Info> info = StemProbe::info(stem)) longest = std::max(longest, info->duration);
    return longest;
}

double maxStemSeconds(const fs::path& stemsDir, const std::set<std::string>& extensions)
{
    return maxStemSeconds(stemFiles(stemsDir, extensions));
}

std::optional<double> lastClickSeconds(const fs::path& stemsDir)
{
    // The first name match returns whatever its probe gives, so a silent click stem yields nothing
    // even when a second click stem follows.
    for (const fs::path& file : stemFiles(stemsDir, stemAudioExtensions()))
        if (Text::lower(file.stem().string()).find("click") != std::string::npos) return StemProbe::peaks(file, 0.12f, 0.05);
    return std::nullopt;
}

std::set<std::string> defaultNoShift(const fs::path& stemsDir)
{
    static const std::set<std::string> noShift = {"drums", "aux drums", "percussion", "perc", "loop", "claps", "fx"};
    std::set<std::string> names;
    for (const fs::path& file : stemFiles(stemsDir, stemAudioExtensions())) {
        const std::string base = file.stem().string();
        // The normalised name is only compared; the set keeps the base name as the file has it.
        if (noShift.count(MultiTracksImporter::normalizedTrackName(base))) names.insert(base);
    }
    return names;
}

double beatsForSeconds(const std::vector<TempoMap::Point>& changes, const LibraryConverter::Meta& meta, double seconds)
{
    // When the tempo points give no beat, control falls through to the single-tempo formula below.
    if (seconds > 0)
        if (const std::optional<double> beat = MultiTracksImporter::beatFromTempoPoints(changes, seconds)) return *beat;
    const double bpm = changes.empty() ? meta.bpm : changes.front().bpm;
    // At 120 BPM, 10 seconds give 10 * 120 / 60 = 20 beats; a negative offset gives a negative
    // beat.
    return roundedToThousandth(seconds * bpm / 60);
}

double realTime(const std::vector<TempoMap::Point>& changes, double beat)
{
    double seconds = 0;
    for (size_t i = 0; i < changes.size() && changes[i].beat < beat; ++i) {
        const double segmentEnd = i + 1 < changes.size() ? changes[i + 1].beat : beat;
        // Each segment counts only up to the asked beat. With 120 BPM from beat 0 and 60 BPM from
        // beat 8, beat 12 takes 4 + 4 = 8 seconds. A tempo of 0 or less adds no time, which avoids
        // dividing by zero.
        if (changes[i].bpm > 0) seconds += (std::min(beat, segmentEnd) - changes[i].beat) / changes[i].bpm * 60;
    }
    return seconds;
}

double nearestBarLine(const std::vector<TimeSignatureEvent>& givenChanges, double beat)
{
    const std::vector<TimeSignatureEvent> changes = givenChanges.empty() ? std::vector<TimeSignatureEvent>{{0, 201}} : givenChanges;
    double line = 0;
    size_t current = 0;
    while (line <= beat + kWalkPastBeat) {
        while (current + 1 < changes.size() && changes[current + 1].beat <= line + kTolerance) ++current;
        const TimeSignature meter = TimeSignature::fromAbletonEncoded(changes[current].code);
        const double length = TimeSignature::barBeats(meter.numerator, meter.denominator);
        // Written as a negated test so that NaN is caught too; a bar that does not advance the
        // line would keep the loop running.
        if (!(length > 0) || !std::isfinite(length)) return line;
        const double next = line + length;
        if (beat <= next) return beat - line <= next - beat ? line : next;
        line = next;
    }
    return line;
}

pugi::xml_node timeSignatureParameter(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    if (!liveSet) return {};
    return liveSet.find_node([](pugi::xml_node node) {
        return XMLElement::isNamed(node, "TimeSignature") && XMLElement::firstChildNamed(node, "Manual") &&
               XMLElement::firstChildNamed(node, "AutomationTarget");
    });
}

void writeTimeSignatureAutomation(pugi::xml_node root, const std::vector<TimeSignatureEvent>& changes)
{
    const pugi::xml_node parameter = timeSignatureParameter(root);
    const std::optional<std::string> id =
        XMLElement::attributeValue(XMLElement::firstChildNamed(parameter, "AutomationTarget"), "Id");
    // This check comes before any removal, so an empty change list leaves the existing events as
    // they are.
    if (!id || changes.empty()) return;
    const pugi::xml_node envelope = root.find_node([&](pugi::xml_node node) {
        return XMLElement::isNamed(node, "AutomationEnvelope") && XMLElement::valueAtPath(node, "EnvelopeTarget/PointeeId") == *id;
    });
    pugi::xml_node events = XMLElement::elementAtPath(envelope, "Automation/Events");
    if (!events) return;
    while (pugi::xml_node child = events.first_child()) events.remove_child(child);
    // The old events are gone by now, so Ids can restart from 0 without clashing with them.
    for (size_t k = 0; k < changes.size(); ++k) {
        pugi::xml_node event = XMLElement::addChildNamed(events, "EnumEvent");
        XMLElement::setAttributeValue(event, "Id", std::to_string(k));
        // Changes at beats 0 and 32 are written at -63072000 and 32, so the first meter is already
        // in force before beat 0.
        XMLElement::setAttributeValue(event, "Time", xmlNumber(k == 0 ? kBeginningOfTime : changes[k].beat));
        XMLElement::setAttributeValue(event, "Value", std::to_string(changes[k].code));
    }
}

}  // namespace selvy::TemplateSongBuilder
