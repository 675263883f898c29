/*
 * Reads Live sets for the command line and answers in JSON: song titles, control lanes and song
 * regions, the plan of a section splice, and the report of a newly made click-only set. Each
 * command takes its own arguments, leaves the work to the selvy library and shapes the result for
 * print; the commands share no state. The titles command writes to its set on --write, and the
 * splice command stops at the plan. Results that cannot be given end in exit code 1, and click
 * values out of range are thrown as UsageError before a set is made.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/LiveVersionArgument.h"
#include "cli/JsonOutput.h"

#include "library/SetTitles.h"
#include "library/SetlistRegions.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/XMLElement.h"
#include "music/ClickLoopValues.h"
#include "music/SetNumbers.h"
#include "setlist/ControlReview.h"
#include "settools/ClickOnlyLender.h"
#include "settools/GuideLaneReport.h"
#include "settools/SectionSplice.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::cli {

namespace {

using Json = nlohmann::ordered_json;

void print(const Json& json)
{
    // Names in a set are not always valid UTF-8: bytes that are not become U+FFFD.
    printJson(json);
}

// The two host flags are optional: when one is unset its key is left out, so a reader of the JSON
// can tell "not known" from false.
Json laneJSON(const selvy::SetlistLanes::ControlLane& lane)
{
    Json json{{"name", lane.name}, {"kind", lane.kind}, {"isTopLevel", lane.isTopLevel}};
    if (lane.hostsRack) json["hostsRack"] = *lane.hostsRack;
    if (lane.hostsPlugin) json["hostsPlugin"] = *lane.hostsPlugin;
    return json;
}

// A lane as the review merges it over several songs. Unlike laneJSON it writes both host keys
// every time.
Json reviewLaneJSON(const selvy::setlist::ControlReview::Lane& lane)
{
    return {{"name", lane.name},          {"kind", lane.kind},
            {"songCount", lane.songCount}, {"songIndices", lane.songIndices},
            {"isTopLevel", lane.isTopLevel}, {"hostsRack", lane.hostsRack},
            {"hostsPlugin", lane.hostsPlugin}};
}

}  // namespace

// With --write the titles go into the file first and the set is loaded afterwards, so the list
// shows the names as they stand after the write. "changed" appears only in that case.
int setTitlesCommand(const Arguments& args)
{
    const std::filesystem::path set = args.required("SET");
    const Host host(args.userLibrary());
    Json out;
    if (args.has("--write")) {
        selvy::SetTitles::WriteTitlesOptions options;
        options.fields = selvy::SongTitleFields::current(host.settings());
        options.tagsInTitles = selvy::SetTitles::tagsInTitles(host.settings());
        options.laneMatchesTitle = selvy::SetTitles::laneMatchesTitle(host.settings());
        // The set may be a finished song's: its backup comes first, and without one nothing is written.
        out["changed"] = selvy::SetTitles::writeTitlesInSetFile(set, options, true);
    }
    const selvy::ALSDocument document = selvy::ALSDocument::load(set);
    Json list = Json::array();
    // Each title locator gets an entry, even one with no Name, which is listed with an empty name.
    for (const pugi::xml_node locator : selvy::SetTitles::titleLocators(document.root())) {
        const std::string name = selvy::XMLElement::valueAtPath(locator, "Name").value_or("");
        Json entry{{"position", selvy::SetTitles::locatorPosition(locator)}, {"name", name}};
        // A name that does not parse keeps just its position and name, so readers must look for
        // "title" before using the rest. In a parsed one a missing artist or key is written as
        // null.
        if (const auto parts = selvy::SetTitles::parseTitle(name)) {
            entry["title"] = parts->title;
            entry["clickLoop"] = parts->clickLoop;
            entry["artist"] = parts->artist ? Json(*parts->artist) : Json();
            entry["key"] = parts->key ? Json(*parts->key) : Json();
            entry["extra"] = parts->extra;
            entry["trailing"] = parts->trailing;
        }
        list.push_back(std::move(entry));
    }
    out["titles"] = std::move(list);
    print(out);
    return 0;
}

// A set that cannot be read gets an "error" entry and turns the exit code to 1, but the loop goes
// on, so the other sets and the review are still printed.
int setLanesCommand(const Arguments& args)
{
    const Host host(args.userLibrary());
    // One cache serves both the loop and the review after it, so lanes kept by the loop are at
    // hand when the review asks for the same files.
    selvy::setlist::LaneCache cache;
    const std::vector<std::string> given = args.values("SET");
    const std::vector<std::filesystem::path> files(given.begin(), given.end());
    Json sets = Json::array();
    int exitCode = 0;
    for (const std::filesystem::path& file : files) {
        selvy::setlist::LaneSource source = selvy::setlist::LaneSource::none;
        // source is filled in by the call and read only when lanes were found. Anything other than
        // card is reported as "set".
        const auto found = selvy::setlist::cachedControlLanes(file, cache, host.environment(), &source);
        Json entry{{"set", file.string()}};
        if (!found) {
            entry["error"] = "The set could not be read; check that it is a Live set.";
            exitCode = 1;
        } else {
            entry["source"] = source == selvy::setlist::LaneSource::card ? "card" : "set";
            Json list = Json::array();
            for (const auto& lane : *found) list.push_back(laneJSON(lane));
            entry["lanes"] = std::move(list);
        }
        sets.push_back(std::move(entry));
    }
    // The review gets the full list of files, including those the loop could not read.
    const selvy::setlist::ControlReview review = selvy::setlist::review(files, cache, host.environment());
    Json unioned = Json::array(), perSong = Json::array();
    for (const auto& lane : review.unioned) unioned.push_back(reviewLaneJSON(lane));
    for (const auto& lane : review.perSong) perSong.push_back(reviewLaneJSON(lane));
    print({{"sets", sets},
           {"review",
            {{"songCount", review.songCount}, {"unioned", unioned}, {"perSong", perSong}, {"nearDuplicates", review.nearDuplicates}}}});
    return exitCode;
}

// Section and meter beats are printed as the region gives them, and a meter point stays in its
// encoded form rather than as numerator and denominator.
int setRegionsCommand(const Arguments& args)
{
    const selvy::ALSDocument document = selvy::ALSDocument::load(args.required("SET"));
    Json list = Json::array();
    for (const selvy::SetlistRegions::Region& region : selvy::SetlistRegions::regions(document.root())) {
        Json sections = Json::array(), meter = Json::array();
        for (const auto& section : region.sections) sections.push_back({{"beat", section.beat}, {"name", section.name}});
        for (const auto& point : region.meter) meter.push_back({{"beat", point.beat}, {"encoded", point.encoded}});
        list.push_back({{"title", region.title}, {"startBeat", region.startBeat}, {"endBeat", region.endBeat},
                        {"sections", sections}, {"meter", meter}});
    }
    print(list);
    return 0;
}

// Shows what removing or duplicating a section would do. The set is loaded as const and no write
// follows, so the file stays as it was. Without --duplicate the plan is for a removal.
int setSpliceCommand(const Arguments& args)
{
    const std::filesystem::path set = args.required("SET");
    const std::string wanted = args.required("--section");
    const auto operation = args.has("--duplicate") ? selvy::SectionSplice::Operation::duplicate : selvy::SectionSplice::Operation::remove;
    const selvy::ALSDocument document = selvy::ALSDocument::load(set);
    std::optional<selvy::music::BeatPosition> beat;
    // The name must match exactly, including case, and the search stops at the first match. When
    // several songs have a "Chorus", the first one on the lane is the one planned.
    for (const selvy::liveset::TimedName& section : selvy::liveset::clipsOnTrack(document.root(), "SECTIONS +CC")) {
        if (section.name == wanted) {
            beat = section.beat;
            break;
        }
    }
    if (!beat) {
        std::cerr << "No section named \"" << wanted << "\" on the SECTIONS lane of " << set.string()
                  << "; name one of its section clips." << std::endl;
        return 1;
    }
    const auto plan = selvy::SectionSplice::plan(document.root(), operation, *beat);
    if (!plan) {
        std::cerr << "The section \"" << wanted << "\" of " << set.string()
                  << " has no length inside a song, so there is nothing to splice." << std::endl;
        return 1;
    }
    Json cuts = Json::array();
    for (const auto& cut : plan->cuts)
        cuts.push_back({{"laneName", cut.laneName}, {"clipName", cut.clipName}, {"clipStart", cut.clipStart},
                        {"clipEnd", cut.clipEnd}, {"cutAt", cut.cutAt.beats()}, {"isWarped", cut.isWarped}});
    // The span's length as the two printed beats give it, so the printed shift adds up with them.
    const double span = plan->endBeat.beats() - plan->startBeat.beats();
    // A section from beat 64 to beat 96 has a span of 32: "shiftBeats" is -32 for a removal, as
    // later material moves earlier, and 32 for a duplicate.
    print({{"operation", selvy::SectionSplice::rawValue(plan->operation)},
           {"sectionName", plan->sectionName},
           {"songTitle", plan->songTitle},
           {"startBeat", plan->startBeat.beats()},
           {"endBeat", plan->endBeat.beats()},
           {"startBar", plan->startBar},
           {"barCount", plan->barCount},
           {"shiftBeats", plan->operation == selvy::SectionSplice::Operation::remove ? -span : span},
           {"cuts", cuts},
           {"clipsShifted", plan->clipsShifted},
           {"clipsInRange", plan->clipsInRange},
           {"locatorsShifted", plan->locatorsShifted},
           {"tempoPointsShifted", plan->tempoPointsShifted},
           {"meterPointsShifted", plan->meterPointsShifted},
           {"warnings", plan->warnings}});
    return 0;
}

namespace {

// Accepts the text only when all of it is a number: "8" gives 8, while "", "8x", " 8", "+8" and
// "8.5" give nothing, as does a value too large for int64_t. "-4" is read as -4, so the caller
// must still check the range.
std::optional<int64_t> wholeNumber(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character it cannot use, so the end position
    // has to be compared too; otherwise "8x" would pass as 8.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// All three values are parsed and range-checked before lend is called, so a usage error leaves no
// set behind.
int setClickLenderCommand(const Arguments& args)
{
    namespace Values = selvy::music::ClickLoopValues;
    const auto bars = wholeNumber(args.required("--bars"));
    // barsProblem yields a problem when the number is out of range, so a filled result means
    // refusal. The order of the test matters: bars is read only once it is known to hold a value.
    // The tempo check below works the same way.
    if (!bars || Values::barsProblem(*bars)) throw UsageError("--bars " + Values::barsRule());
    const std::string time = args.required("--time");
    // A meter over 0 (or any other that has no bar length) must never reach the meter code.
    const std::optional<selvy::TimeSignature> meter = Values::meter(time);
    if (!meter) throw UsageError("--time " + Values::meterRule());
    const auto bpm = selvy::music::parseNumber(args.required("--bpm"));
    if (!bpm || Values::tempoProblem(*bpm)) throw UsageError("--bpm " + Values::tempoRule());
    const int64_t numerator = meter->numerator;
    const int64_t denominator = meter->denominator;
    const selvy::LiveVersion version = liveVersionOf(args);
    const std::filesystem::path out = args.required("--out");
    selvy::ClickOnlyLender::lend({numerator, denominator, *bars, version, *bpm}, out);
    // Reached only when lend has returned, so a failure there prints no report. The meter is
    // echoed as it was typed.
    print({{"set", out.string()}, {"bars", *bars}, {"time", time}, {"bpm", *bpm}});
    return 0;
}

}  // namespace kestrova::cli
