/*
 * Runs the arrange subcommands on one song and prints each result as JSON. The command line is
 * parsed into a struct and the output path checked first; then list, save, delete and section each
 * finish in a branch of their own, while plan and render share the end of the function. Section
 * names become indexes into the song map of the card, so the card is read before a list of
 * sections is resolved. Wording mistakes leave as UsageError, and a card that save or delete
 * cannot use or update leaves as a runtime error.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"

#include "arrange/NamedArrangements.h"
#include "arrange/Planner.h"
#include "arrange/Renderer.h"
#include "arrange/SongReaders.h"
#include "foundation/FileNames.h"
#include "foundation/Text.h"
#include "music/ClickLoopValues.h"
#include "music/SetNumbers.h"
#include "songcard/SongCardFile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;
namespace arrange = selvy::arrange;
using nlohmann::ordered_json;

// Which optional fields are filled depends on the action; the song is set for each of them. The
// code below dereferences a field only in the branches of actions that take it.
struct ArrangeArguments {
    std::string action;
    std::optional<fs::path> song;
    std::optional<std::string> sectionName;  // `section` only
    std::optional<std::string> sections;
    std::optional<std::string> named;
    std::optional<fs::path> out;
    bool viaAbleSet = false;
    std::optional<fs::path> userLibrary;
};

ArrangeArguments parseArrangeArguments(const Arguments& args)
{
    // Reading a name the command does not declare throws, so each name is read only for the
    // actions that take it. "save" takes a name and sections, "section" and "delete" a name alone,
    // "plan" and "render" sections alone.
    ArrangeArguments parsed;
    parsed.action = args.subcommand();
    parsed.song = args.required("SONG.als");
    const bool takesName = parsed.action == "section" || parsed.action == "save" || parsed.action == "delete";
    const bool takesSections = parsed.action == "plan" || parsed.action == "render" || parsed.action == "save";
    if (takesName) parsed.sectionName = args.required("NAME");
    if (takesSections) {
        parsed.sections = args.value("--sections");
        parsed.viaAbleSet = args.has("--via-ableset");
    }
    if (parsed.action == "plan" || parsed.action == "render") parsed.named = args.value("--named");
    if (parsed.action == "render" || parsed.action == "section") parsed.out = args.required("--out");
    parsed.userLibrary = args.userLibrary();
    // The name is tested trimmed because it is also saved trimmed; blanks alone would leave an
    // arrangement without a name.
    if (parsed.action == "save" && selvy::Text::trimWhitespace(*parsed.sectionName).empty())
        throw UsageError("arrange save needs a name that is not blank.");
    return parsed;
}

// Both sides of a loose comparison must pass through here, as the result is lower case and matches
// no raw name reliably.
std::string baseOf(std::string_view name) { return selvy::Text::lower(arrange::AbleSetName::baseName(name)); }

/// The map index a section name stands for: the section of exactly that name, else the one whose
/// name without flags and braces matches in any letter case.
int64_t mapIndexNamed(const std::vector<selvy::songcard::MapSection>& map, const std::string& name, const fs::path& song)
{
    // The exact pass covers the whole map before any loose match is tried. With sections "CHORUS"
    // and "Chorus", the name "Chorus" gives index 1, though index 0 would match loosely. Among
    // equal names the first one wins.
    for (size_t i = 0; i < map.size(); ++i)
        if (map[i].name == name) return static_cast<int64_t>(i);
    const std::string wanted = baseOf(name);
    // A name that reduces to nothing must not match, or it would pick the first section whose own
    // name reduces to nothing.
    for (size_t i = 0; i < map.size(); ++i)
        if (!wanted.empty() && baseOf(map[i].name) == wanted) return static_cast<int64_t>(i);
    std::string known;
    for (const selvy::songcard::MapSection& section : map) known += (known.empty() ? "" : ", ") + section.name;
    throw UsageError("\"" + name + "\" is no section of " + song.filename().string() + ". Use one of its sections (" + known +
                     ") or a click loop such as loop:2x6/8:count-in.");
}

/// "loop:BARS[xN/D][@BPM][:count-in]": a click loop of BARS bars, in the meter N/D and at BPM
/// when given, with a count-in when asked.
selvy::liveset::ArrangedSection clickLoopNamed(const std::string& item)
{
    // It always throws; the return type only lets each check below end with "return fail()".
    const auto fail = [&]() -> selvy::liveset::ArrangedSection {
        throw UsageError("\"" + item + "\" is no click loop; write loop:BARS, optionally with xN/D for its meter (1 to 99 beats over 1, 2, 4, 8 or 16), @BPM for its tempo "
                         "and :count-in, as in loop:2x6/8@90:count-in.");
    };
    // Drops the five characters of "loop:", which callers have tested for. The optional parts are
    // then cut off from the back, so their order in the text is fixed: "2x6/8@90:count-in" loses
    // the count-in, then 90, then 6/8, and leaves "2" as the bars.
    std::string rest = item.substr(5);
    bool countIn = false;
    if (const size_t colon = rest.find(':'); colon != std::string::npos) {
        // The text after the first colon must be exactly this word, so a second colon or another
        // word is refused.
        if (rest.substr(colon + 1) != "count-in") return fail();
        countIn = true;
        rest = rest.substr(0, colon);
    }
    std::optional<double> bpm;
    if (const size_t at = rest.find('@'); at != std::string::npos) {
        bpm = selvy::music::parseNumber(rest.substr(at + 1));
        if (!bpm || selvy::music::ClickLoopValues::tempoProblem(*bpm)) return fail();
        rest = rest.substr(0, at);
    }
    // Both are set together or not at all, so testing the numerator alone is enough further down.
    std::optional<int64_t> numerator, denominator;
    if (const size_t x = rest.find('x'); x != std::string::npos) {
        const std::string meter = rest.substr(x + 1);
        const size_t slash = meter.find('/');
        if (slash == std::string::npos) return fail();
        numerator = selvy::music::parseInteger(meter.substr(0, slash));
        denominator = selvy::music::parseInteger(meter.substr(slash + 1));
        if (!numerator || !denominator || !selvy::music::ClickLoopValues::isPlayableMeter(*numerator, *denominator)) return fail();
        rest = rest.substr(0, x);
    }
    // Whatever is left must be the bar count, so stray text that belongs to no optional part is
    // refused here.
    const std::optional<int64_t> bars = selvy::music::parseInteger(rest);
    if (!bars || selvy::music::ClickLoopValues::barsProblem(*bars)) return fail();
    selvy::liveset::ArrangedSection loop = selvy::liveset::ArrangedSection::clickLoop(*bars);
    // A meter or tempo that was not written keeps what clickLoop() set.
    if (numerator) {
        loop.clickLoopNumerator = *numerator;
        loop.clickLoopDenominator = *denominator;
    }
    if (bpm) loop.clickLoopBPM = *bpm;
    loop.clickLoopCountIn = countIn;
    return loop;
}

// Resolves the entries in the order written, and a name listed twice gives two sections. The first
// bad entry throws, so no partial list is returned.
std::vector<selvy::liveset::ArrangedSection> sectionsFromList(const std::string& list, const std::vector<selvy::songcard::MapSection>& map,
                                                              const fs::path& song)
{
    std::vector<selvy::liveset::ArrangedSection> sections;
    size_t from = 0;
    // The test includes the end of the text so that a trailing comma is noticed: for "A," the
    // second round starts at 2, the length, finds an empty entry and throws. For "A" the start
    // moves to 2, past the length of 1, and the loop ends. An empty list also gets one round and
    // is refused.
    while (from <= list.size()) {
        // Without a further comma, find gives npos, which min turns into the end of the list.
        const size_t comma = std::min(list.find(',', from), list.size());
        const std::string item = selvy::Text::trimHorizontal(list.substr(from, comma - from));
        from = comma + 1;
        if (item.empty()) throw UsageError("--sections has an empty entry; separate section names with single commas.");
        // The prefix is tested first, so a map section whose own name starts with "loop:" cannot
        // be reached by name.
        if (item.starts_with("loop:")) sections.push_back(clickLoopNamed(item));
        else sections.push_back(selvy::liveset::ArrangedSection::make(mapIndexNamed(map, item, song), 0, 0, false, "", 0));
    }
    return sections;
}

// JSON has no number for infinity or NaN, so such a value is written as null.
ordered_json numberOrNull(double value) { return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr); }

// Optional values are left out when absent instead of being written as null, so a reader must test
// for keys such as "tempo", "crossfade" or "titleKey". The source end of a segment differs: its
// key is always there and may be null.
ordered_json planJSON(const arrange::Plan& plan)
{
    ordered_json segments = ordered_json::array();
    for (const arrange::Segment& s : plan.segments) {
        ordered_json item{{"srcStart", s.srcStart}, {"srcEnd", numberOrNull(s.srcEnd)}, {"dstStart", s.dstStart},
                          {"controlOnly", s.controlOnly}, {"hardEdge", s.hardEdge}};
        if (s.tempoOverride) item["tempo"] = *s.tempoOverride;
        if (s.meterOverride) item["meter"] = s.meterOverride->description();
        segments.push_back(item);
    }
    ordered_json placed = ordered_json::array();
    for (const arrange::PlacedSection& p : plan.placed) {
        ordered_json item{{"name", p.name}, {"ableSetName", p.ableSetName()}, {"mapIndex", p.mapIndex}, {"beat", p.beat},
                          {"endBeat", p.endBeat}, {"srcBeat", p.srcBeat}, {"loopCount", p.loopCount}, {"countIn", p.countIn},
                          {"skip", p.flags.skip}, {"restOfLyrics", p.restOfLyrics}};
        if (p.crossfade) item["crossfade"] = {{"before", p.crossfade->before}, {"after", p.crossfade->after}};
        if (p.announce) item["announce"] = *p.announce;
        if (p.countBar) item["countBar"] = p.countBar->description();
        placed.push_back(item);
    }
    ordered_json skipFades = ordered_json::array();
    for (const arrange::SkipFade& f : plan.skipFades)
        skipFades.push_back({{"start", f.start}, {"end", f.end}, {"before", f.crossfade.before}, {"after", f.crossfade.after}});
    ordered_json json{{"segments", segments}, {"placed", placed},        {"sourceEnd", plan.sourceEnd},
                      {"outputEnd", plan.outputEnd}, {"isIdentity", plan.isIdentity}, {"viaAbleSet", plan.viaAbleSet},
                      {"skipFades", skipFades},  {"warnings", plan.warnings}};
    if (plan.titleOverride) json["titleOverride"] = *plan.titleOverride;
    if (plan.titleKey) json["titleKey"] = *plan.titleKey;
    return json;
}

// Matches the exact name, letter case included, unlike the lookup of sections. The result refers
// into the card, which must outlive it.
const selvy::songcard::NamedArrangement& arrangementNamed(const selvy::songcard::SongCard& card, const std::string& name,
                                                          const fs::path& song)
{
    for (const selvy::songcard::NamedArrangement& arrangement : card.arrangements)
        if (arrangement.name == name) return arrangement;
    std::string known;
    for (const selvy::songcard::NamedArrangement& arrangement : card.arrangements)
        known += (known.empty() ? "" : ", ") + arrangement.name;
    throw UsageError("The card of " + song.filename().string() + " holds no arrangement named \"" + name + "\". " +
                     (known.empty() ? std::string("Save one in the song's arrangement sheet first, or use --sections.")
                                    : "Use one of: " + known + "."));
}

void checkOutput(const fs::path& song, const fs::path& out)
{
    // Refuses the song itself as the target before anything is rendered, since the render would
    // replace its own source.
    if (selvy::FileNames::sameFile(song, out)) throw arrange::RenderTargetError(song);
    // The extension is compared in lower case, so "Song.ALS" passes too.
    if (selvy::FileNames::lowerExtension(out) != "als") throw UsageError("--out names a Live set; give it the extension .als.");
}

}  // namespace

// Returns 0 whenever it returns; failures leave as exceptions.
int arrangeCommand(const Arguments& args)
{
    const ArrangeArguments arguments = parseArrangeArguments(args);
    const fs::path& song = *arguments.song;
    const Host host(arguments.userLibrary);
    const selvy::Environment& environment = host.environment();
    // Only render and section fill the output path; the check comes before the card is read.
    if (arguments.out) checkOutput(song, *arguments.out);

    if (arguments.action == "list") {
        const selvy::songcard::SongCard card = arrange::readArrangeableCard(song, environment);
        ordered_json map = ordered_json::array();
        for (const selvy::songcard::MapSection& section : card.songMap)
            map.push_back({{"name", section.name}, {"beat", section.beat}, {"endBeat", section.endBeat}, {"bar", section.bar},
                           {"barCount", section.barCount}});
        ordered_json arrangements = ordered_json::array();
        // Gives the number of sections of each arrangement, not the sections themselves.
        for (const selvy::songcard::NamedArrangement& arrangement : card.arrangements)
            arrangements.push_back({{"name", arrangement.name}, {"sections", arrangement.sections.size()},
                                    {"viaAbleSet", arrangement.viaAbleSet}, {"updated", arrangement.updated}});
        printJson(ordered_json{{"map", map}, {"arrangements", arrangements}});
        return 0;
    }

    if (arguments.action == "save" || arguments.action == "delete") {
        // Save and delete trim alike, so a name typed with outer blanks still finds the
        // arrangement saved under it.
        const std::string name = selvy::Text::trimWhitespace(*arguments.sectionName);
        const bool saving = arguments.action == "save";
        const std::string failed = "Could not " + std::string(saving ? "save" : "delete") + " the arrangement \"" + name + "\" of " +
                                   song.filename().string() + ": ";
        const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(song, environment);
        // The check takes the optional itself; the dereferences of the card below depend on an
        // absent card being reported here.
        if (const std::optional<std::string> problem = arrange::arrangeableCardProblem(card))
            throw std::runtime_error(failed + *problem);
        if (saving) {
            selvy::songcard::NamedArrangement arrangement;
            arrangement.name = name;
            // Names are resolved before the write, so an unknown section throws while the card is
            // still unchanged.
            arrangement.sections = sectionsFromList(*arguments.sections, card->songMap, song);
            arrangement.viaAbleSet = arguments.viaAbleSet;
            if (!selvy::songcard::saveArrangementToCard(song, arrangement, environment))
                throw std::runtime_error(failed + "Could not write the song card.");
        } else {
            // Tested ahead of the removal so that an unknown name gets its own message, apart from
            // a failed update.
            const bool known = std::any_of(card->arrangements.begin(), card->arrangements.end(),
                                           [&](const selvy::songcard::NamedArrangement& a) { return a.name == name; });
            if (!known) throw std::runtime_error(failed + "its card holds no arrangement of that name.");
            if (!selvy::songcard::removeArrangementFromCard(song, name, environment))
                throw std::runtime_error(failed + "Could not update the song card.");
        }
        ordered_json arrangements = ordered_json::array();
        // Reads the arrangements again, because the card loaded above still shows the state before
        // the change.
        for (const selvy::songcard::NamedArrangement& arrangement : selvy::songcard::savedArrangements(song, environment))
            arrangements.push_back({{"name", arrangement.name}, {"sections", arrangement.sections.size()},
                                    {"viaAbleSet", arrangement.viaAbleSet}, {"updated", arrangement.updated}});
        printJson(ordered_json{{(saving ? "saved" : "deleted"), name}, {"arrangements", arrangements}});
        return 0;
    }

    if (arguments.action == "section") {
        const selvy::songcard::SongCard card = arrange::readArrangeableCard(song, environment);
        const std::string& name = *arguments.sectionName;
        const selvy::liveset::ArrangedSection section =
            name.starts_with("loop:") ? clickLoopNamed(name)
                                      : selvy::liveset::ArrangedSection::make(mapIndexNamed(card.songMap, name, song), 0, 0, false, "", 0);
        // A click loop has no entry in the map and names itself; only a real section, whose index
        // was just looked up, may index the map.
        const std::string title = section.isClickLoop() ? section.safeClickLoopName() : card.songMap[section.mapIndex].name;
        const arrange::Plan plan = arrange::renderSingleSection(song, *arguments.out, section, title);
        printJson(planJSON(plan));
        return 0;
    }

    selvy::songcard::NamedArrangement arrangement;
    // A named arrangement brings its own sections and AbleSet switch, so those from the command
    // line are not looked at in this branch.
    if (arguments.named) {
        const selvy::songcard::SongCard card = arrange::readArrangeableCard(song, environment);
        // Copied by the assignment, since the card it refers into ends with this block.
        arrangement = arrangementNamed(card, *arguments.named, song);
    } else {
        const selvy::songcard::SongCard card = arrange::readArrangeableCard(song, environment);
        // An arrangement given on the command line takes the file's name without extension:
        // "Song.als" gives "Song".
        arrangement.name = song.stem().string();
        arrangement.sections = sectionsFromList(*arguments.sections, card.songMap, song);
        arrangement.viaAbleSet = arguments.viaAbleSet;
    }
    // Both calls return a plan, so plan and render print JSON of the same form; only render is
    // handed an output path.
    const arrange::Plan plan = arguments.action == "plan" ? arrange::planNamed(arrangement, song, environment)
                                                          : arrange::renderNamed(arrangement, song, *arguments.out, environment);
    printJson(planJSON(plan));
    return 0;
}

}  // namespace kestrova::cli
