/*
 * Turns a JSON plan file into a `MergePlan`, refusing with a `PlanFileError` whatever it does not
 * understand. `readMergePlanFile` parses the text, hands the top-level keys to `readPlanOptions`
 * and then reads the songs one by one; small typed readers check each value and name the place and
 * key in their message. Unknown keys are refused rather than skipped, so a misspelt option cannot
 * pass unnoticed. Songs are counted from 0 inside a return plan but from 1 in "promote",
 * "hostBySong" and the messages. Relative paths start from the plan's own folder.
 */
#include "merger/MergePlanFile.h"

#include "foundation/JsonNumbers.h"
#include "foundation/Limits.h"

#include <fstream>
#include <sstream>

namespace selvy::ALSMerger {

namespace fs = std::filesystem;
using PlanJson = nlohmann::json;

namespace {

using PlanKeySet = std::set<std::string, std::less<>>;

// Every refusal made here reads "PLACE: PROBLEM", such as "plan.json, song 2: …". Being
// `[[noreturn]]`, it lets callers use the checked value right after the test, with no else branch.
[[noreturn]] void planRefuse(const std::string& where, const std::string& problem) { throw PlanFileError(where + ": " + problem); }

std::string planQuoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The set is sorted, so a refusal lists the keys in the same order each time.
std::string planKeyList(const PlanKeySet& keys)
{
    std::string list;
    for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + planQuoted(key);
    return list;
}

// `value` must already be known to be an object: `items()` on a list would hand out its indexes as
// keys. Callers pass it through `planObject` or test it first.
void planUnknownKeys(const PlanJson& object, const PlanKeySet& allowed, const std::string& where, const std::string& what)
{
    for (const auto& [key, value] : object.items())
        if (!allowed.contains(key)) planRefuse(where, what + " takes " + planKeyList(allowed) + ", not " + planQuoted(key) + ".");
}

bool planFlag(const PlanJson& value, const std::string& where, std::string_view key)
{
    if (!value.is_boolean()) planRefuse(where, planQuoted(key) + " must be true or false.");
    return value.get<bool>();
}

std::string planText(const PlanJson& value, const std::string& where, std::string_view key)
{
    if (!value.is_string()) planRefuse(where, planQuoted(key) + " must be a text.");
    return value.get<std::string>();
}

int64_t planWhole(const PlanJson& value, const std::string& where, std::string_view key)
{
    // The JSON type decides, not the value: 2.0 is stored as a floating-point number and is
    // refused although it is whole. The second check catches integers that do not fit the result.
    if (!value.is_number_integer()) planRefuse(where, planQuoted(key) + " must be a whole number.");
    const std::optional<int64_t> whole = JsonNumbers::wholeNumber(value);
    if (!whole) planRefuse(where, planQuoted(key) + " is " + value.dump() + ", a whole number far out of range.");
    return *whole;
}

/// A song's place in the set, counted from 0 as the return plan counts it.
int64_t planSongIndex(std::string_view text, const std::string& where, std::string_view key)
{
    int64_t value = 0;
    // The limit of four characters keeps `stoll` from overflowing, and the digit test keeps out
    // signs and blanks. "12" and "0012" both give 12; "", "-1" and "1.0" are refused. Because "1"
    // and "01" mean the same place, two JSON keys can land on one entry of the plan.
    const bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) value = std::stoll(std::string(text));
    if (!digits || value >= static_cast<int64_t>(Limits::maxSetlistItems))
        planRefuse(where, planQuoted(key) + " is keyed by song positions counted from 0 (\"0\", \"1\" …), not " + planQuoted(text) + ".");
    return value;
}

// Hands back the very value it was given, not a copy, so a caller can check and iterate in one
// expression. The result lives only as long as the parsed plan.
const PlanJson& planObject(const PlanJson& value, const std::string& where, std::string_view key)
{
    if (!value.is_object()) planRefuse(where, planQuoted(key) + " must be an object.");
    return value;
}

const PlanJson& planList(const PlanJson& value, const std::string& where, std::string_view key)
{
    if (!value.is_array()) planRefuse(where, planQuoted(key) + " must be a list.");
    return value;
}

std::vector<std::string> planTextList(const PlanJson& value, const std::string& where, std::string_view key)
{
    std::vector<std::string> texts;
    // One entry that is no text refuses the whole list, and the message names the list's key.
    for (const PlanJson& entry : planList(value, where, key)) texts.push_back(planText(entry, where, key));
    return texts;
}

std::map<std::string, std::string> planTextMap(const PlanJson& value, const std::string& where, std::string_view key)
{
    std::map<std::string, std::string> texts;
    for (const auto& [name, entry] : planObject(value, where, key).items()) texts[name] = planText(entry, where, key);
    return texts;
}

AudioOutput planOutput(const PlanJson& value, const std::string& where, std::string_view key)
{
    // A value that is no string takes the same path as a string naming no output, so both get the
    // message that shows the accepted forms.
    const std::optional<AudioOutput> parsed = value.is_string() ? AudioOutput::fromRawValue(value.get<std::string>()) : std::nullopt;
    if (!parsed) planRefuse(where, planQuoted(key) + " must name an output: \"main\", \"s\" and a stereo pair from 0, or \"m\" and a channel from 0.");
    return *parsed;
}

ReturnPlan planReturnPlan(const PlanJson& value, const std::string& where)
{
    static const PlanKeySet keys = {"finals", "map", "trackOverrides", "noShiftTracks", "trackDirect"};
    const std::string at = where + ", \"returnPlan\"";
    planUnknownKeys(planObject(value, where, "returnPlan"), keys, at, "a return plan");
    ReturnPlan plan;
    // The finals are read before everything else, whatever their order in the file, because
    // `finalIndex` checks against their number. In a plan without "finals" every index is
    // therefore refused.
    if (value.contains("finals")) {
        static const PlanKeySet finalKeys = {"name", "output", "color"};
        const PlanJson& finals = planList(value["finals"], at, "finals");
        // Checked before the loop, so an overlong list is refused before its entries are read.
        if (finals.size() > Limits::maxReturnTracks)
            planRefuse(at, "\"finals\" lists " + std::to_string(finals.size()) + " returns; a Live set has at most " +
                               std::to_string(Limits::maxReturnTracks) + " (A to L).");
        for (const PlanJson& entry : finals) {
            planUnknownKeys(planObject(entry, at, "finals"), finalKeys, at, "a final return");
            ReturnPlan::Final final;
            // Each field is optional; one that is missing keeps the default of
            // `ReturnPlan::Final`.
            if (entry.contains("name")) final.name = planText(entry["name"], at, "name");
            if (entry.contains("output")) final.output = planText(entry["output"], at, "output");
            if (entry.contains("color")) final.color = planWhole(entry["color"], at, "color");
            plan.finals.push_back(std::move(final));
        }
    }
    // Indexes count from 0: with two finals, 0 and 1 pass and 2 is refused. The lambda sees `plan`
    // by reference, so it uses the finals filled in above.
    const auto finalIndex = [&](const PlanJson& entry, std::string_view key) {
        const int64_t index = planWhole(entry, at, key);
        if (index < 0 || index >= static_cast<int64_t>(plan.finals.size()))
            planRefuse(at, planQuoted(key) + " names final return " + std::to_string(index) + ", but the plan has " + std::to_string(plan.finals.size()) + ".");
        return index;
    };
    // {"1": {"0": 2}} stores 2 under the second song's first return, which needs at least three
    // finals. Return positions go through `planSongIndex` as well and so share the limit for
    // songs.
    if (value.contains("map"))
        for (const auto& [song, returns] : planObject(value["map"], at, "map").items())
            for (const auto& [ret, final] : planObject(returns, at, "map").items())
                plan.map[planSongIndex(song, at, "map")][planSongIndex(ret, at, "map")] = finalIndex(final, "map");
    // The inner key is kept as text, since tracks are addressed by name here and not by position.
    if (value.contains("trackOverrides"))
        for (const auto& [song, tracks] : planObject(value["trackOverrides"], at, "trackOverrides").items())
            for (const auto& [track, final] : planObject(tracks, at, "trackOverrides").items())
                plan.trackOverrides[planSongIndex(song, at, "trackOverrides")][track] = finalIndex(final, "trackOverrides");
    // Assigns a whole list per song, so of two spellings of one position, such as "1" and "01",
    // the one read later replaces the other.
    if (value.contains("noShiftTracks"))
        for (const auto& [song, tracks] : planObject(value["noShiftTracks"], at, "noShiftTracks").items())
            plan.noShiftTracks[planSongIndex(song, at, "noShiftTracks")] = planTextList(tracks, at, "noShiftTracks");
    if (value.contains("trackDirect"))
        for (const auto& [song, tracks] : planObject(value["trackDirect"], at, "trackDirect").items())
            for (const auto& [track, direct] : planObject(tracks, at, "trackDirect").items()) {
                try {
                    plan.trackDirect[planSongIndex(song, at, "trackDirect")][track] = directFromJSON(direct);
                } catch (const std::exception&) {
                    planRefuse(at, "\"trackDirect\" takes \"nothing\" or \"songGroup\" for " + planQuoted(track) + ".");
                }
            }
    return plan;
}

/// A promote entry: {"song": N (from 1), "name": TRACK, "kind": "AudioTrack" or "MidiTrack"}.
std::string planPromoteEntry(const PlanJson& value, const std::string& where)
{
    static const PlanKeySet keys = {"song", "name", "kind"};
    planUnknownKeys(planObject(value, where, "promote"), keys, where, "a promoted track");
    if (!value.contains("song") || !value.contains("name"))
        planRefuse(where, "a promoted track needs \"song\" (its place from 1) and \"name\", as {\"song\": 2, \"name\": \"Pads\", \"kind\": \"MidiTrack\"}.");
    const int64_t song = planWhole(value["song"], where, "song");
    // The upper limit is included because places count from 1, whereas `planSongIndex` counts from
    // 0 and stops one lower.
    if (song < 1 || song > static_cast<int64_t>(Limits::maxSetlistItems)) planRefuse(where, "a promoted track's \"song\" counts from 1.");
    // Without "kind" the track is taken for audio: {"song": 2, "name": "Pads"} gives the key of
    // "2", "Pads" and "AudioTrack", which does not match a MIDI track called "Pads".
    const std::string kind = value.contains("kind") ? planText(value["kind"], where, "kind") : std::string("AudioTrack");
    if (kind != "AudioTrack" && kind != "MidiTrack") planRefuse(where, "a promoted track's \"kind\" is \"AudioTrack\" or \"MidiTrack\".");
    return promoteKey(song, planText(value["name"], where, "name"), kind);
}

}  // namespace

// `readPlanOptions` tests a key against this set before it picks a branch, so a new option needs
// both an entry here and a branch there. With the entry alone the option would be accepted and do
// nothing.
const std::set<std::string, std::less<>>& planOptionKeys()
{
    static const PlanKeySet keys = {"collapseToOneGroup", "consolidation", "controlOrder", "keepLocatorNames", "laneMatchesTitle",
                                "matchTrackOrder", "noShiftTag", "preserveColors", "promote", "returnNames", "returnPlan", "routing",
                                "setTemplate", "tagsInTitles", "templateMap", "templateSharesTracks", "trackColors", "trackOrder",
                                "trackRenames", "useAUPitch"};
    return keys;
}

// Gives the complaint as a sentence part without a full stop, or nothing when the transition can
// be used. The negative overlap is tested ahead of `problem()` so that its message can point to a
// negative gap instead.
std::optional<std::string> askedTransitionProblem(const SongTransition& transition)
{
    if (transition.isOverlap() && transition.bars() < 0)
        return "an overlap of " + std::to_string(transition.bars()) + " bars is fewer than none (an overlap is 0 bars or more; a negative "
               "gap starts a song early)";
    return transition.problem();
}

// Tries the three short forms first and offers anything else to `SongTransition::fromJSON`. A gap
// or overlap that reads well but cannot be used is refused with its own reason, a form nobody
// recognises with the usage line.
SongTransition planTransition(const PlanJson& value, const std::string& where)
{
    const std::string usage = "\"transition\" is {\"gap\": BARS}, {\"overlap\": BARS, \"crossfade\": true} or {\"autoLink\": true}.";
    if (!value.is_object()) planRefuse(where, usage);
    const auto checked = [&](const SongTransition& transition) {
        if (const std::optional<std::string> problem = askedTransitionProblem(transition))
            planRefuse(where, "\"transition\": " + *problem + ".");
        return transition;
    };
    // The size test keeps this form strict: a gap with a second key, or one such as 4.5, is not
    // taken here and goes on to the decoder below.
    if (value.contains("gap") && value["gap"].is_number_integer() && value.size() == 1)
        return checked(SongTransition::gap(planWhole(value["gap"], where, "gap")));
    if (value.contains("overlap") && value["overlap"].is_number_integer()) {
        // Once "overlap" holds an integer the form is settled, so a stray key is refused at once
        // and never reaches the decoder.
        for (const auto& [key, member] : value.items())
            if (key != "overlap" && key != "crossfade") planRefuse(where, usage);
        // "crossfade" may be left out and then counts as false, but when present it must be a
        // boolean.
        const bool crossfade = value.contains("crossfade") && planFlag(value["crossfade"], where, "crossfade");
        return checked(SongTransition::overlap(planWhole(value["overlap"], where, "overlap"), crossfade));
    }
    // Compares with the JSON value true, so neither 1 nor false matches here.
    if (value.contains("autoLink") && value.size() == 1 && value["autoLink"] == true) return SongTransition::autoLink();
    std::optional<SongTransition> decoded;
    try {
        decoded = SongTransition::fromJSON(value);
    } catch (const std::exception&) {
        // Refused below, with the forms a plan writes.
    }
    // The check stands outside the `try`, because the handler above would swallow its refusal and
    // the precise reason would be lost.
    if (decoded) return checked(*decoded);
    planRefuse(where, usage);
}

// Serves both the plan-wide map and the one of a single song; `where` tells them apart in a
// message. The first bad target ends the read, and its refusal names the row and keeps the reason
// given by `templateTargetFromJSON`.
std::map<std::string, TemplateTarget> planTemplateMap(const PlanJson& value, const std::string& where, std::string_view key)
{
    std::map<std::string, TemplateTarget> map;
    for (const auto& [row, target] : planObject(value, where, key).items()) {
        try {
            map.emplace(row, templateTargetFromJSON(target));
        } catch (const std::exception& error) {
            planRefuse(where, planQuoted(key) + " entry " + planQuoted(row) + ": " + error.what());
        }
    }
    return map;
}

// Writes straight into `out` and leaves options the plan does not mention at their defaults. A
// refusal half-way leaves `out` partly filled, so it must not be used after an exception.
// `otherKeys` are the keys the caller reads itself; `folder` is the base for a relative template
// path.
void readPlanOptions(const PlanJson& plan, MergePlan& out, const std::string& where, const PlanKeySet& otherKeys, const fs::path& folder)
{
    for (const auto& [key, value] : plan.items()) {
        // Must come before the test for unknown keys, which would refuse the caller's own keys.
        if (otherKeys.contains(key)) continue;
        if (!planOptionKeys().contains(key)) {
            // The caller's keys are added only for the message, so that the list shows everything
            // a plan may hold.
            PlanKeySet allowed = planOptionKeys();
            allowed.insert(otherKeys.begin(), otherKeys.end());
            planRefuse(where, "a plan takes " + planKeyList(allowed) + ", not " + planQuoted(key) + ".");
        }
        MergeOptions& options = out.options;
        if (key == "useAUPitch") options.useAUPitch = planFlag(value, where, key);
        else if (key == "preserveColors") options.preserveColors = planFlag(value, where, key);
        else if (key == "matchTrackOrder") options.matchTrackOrder = planFlag(value, where, key);
        else if (key == "collapseToOneGroup") options.collapseToOneGroup = planFlag(value, where, key);
        else if (key == "keepLocatorNames") options.keepLocatorNames = planFlag(value, where, key);
        else if (key == "templateSharesTracks") options.templateSharesTracks = planFlag(value, where, key);
        else if (key == "tagsInTitles") options.tagsInTitles = planFlag(value, where, key);
        else if (key == "laneMatchesTitle") options.laneMatchesTitle = planFlag(value, where, key);
        else if (key == "trackOrder") options.trackOrder = planTextList(value, where, key);
        else if (key == "controlOrder") options.controlOrder = planTextList(value, where, key);
        else if (key == "trackRenames") options.trackRenames = planTextMap(value, where, key);
        else if (key == "returnNames") out.returnNames = planTextMap(value, where, key);
        else if (key == "templateMap") options.templateMap = planTemplateMap(value, where, key);
        else if (key == "returnPlan") out.returnPlan = planReturnPlan(value, where);
        else if (key == "setTemplate") {
            const fs::path given = planText(value, where, key);
            // With the plan in "/sets", the text "band.als" becomes "/sets/band.als". Whether the
            // file exists is not looked at here.
            options.setTemplate = given.is_absolute() ? given : folder / given;
        } else if (key == "trackColors") {
            for (const auto& [name, color] : planObject(value, where, key).items()) options.trackColors[name] = planWhole(color, where, key);
        } else if (key == "noShiftTag") {
            for (const auto& [name, tagged] : planObject(value, where, key).items()) options.noShiftTag[name] = planFlag(tagged, where, key);
        } else if (key == "consolidation") {
            static const PlanKeySet keys = {"hostBySong"};
            planUnknownKeys(planObject(value, where, key), keys, where, "\"consolidation\"");
            // The plan is stored even when "hostBySong" is missing or empty, so writing
            // "consolidation": {} differs from leaving it out: the option is then present but
            // names no host.
            ConsolidationPlan consolidation;
            if (value.contains("hostBySong"))
                for (const auto& [name, song] : planObject(value["hostBySong"], where, "hostBySong").items()) {
                    const int64_t host = planWhole(song, where, "hostBySong");
                    if (host < 1 || host > static_cast<int64_t>(Limits::maxSetlistItems))
                        planRefuse(where, "\"hostBySong\" names the hosting song by its place from 1; " + planQuoted(name) + " has " + std::to_string(host) + ".");
                    // The merge keys a shared track by its name and kind; a plan names the
                    // track, which then stands for the audio and the MIDI track of that name.
                    if (name.find('\x01') != std::string::npos) {
                        // A name that already holds the separator is a full key and sets one kind
                        // only. JSON members come in ascending order, so plain "Pads" is read
                        // before "Pads" joined with "MidiTrack": hosts 2 and 3 for them leave the
                        // audio track with 2 and give the MIDI track 3.
                        consolidation.hostBySong[name] = host;
                    } else {
                        consolidation.hostBySong[joinKey(name, "AudioTrack")] = host;
                        consolidation.hostBySong[joinKey(name, "MidiTrack")] = host;
                    }
                }
            options.consolidation = std::move(consolidation);
        } else if (key == "promote") {
            // The keys go into a set, so promoting the same track twice has no further effect.
            for (const PlanJson& entry : planList(value, where, key)) options.promote.insert(planPromoteEntry(entry, where));
        } else if (key == "routing") {
            static const PlanKeySet keys = {"stems", "click", "guide"};
            planUnknownKeys(planObject(value, where, key), keys, where, "\"routing\"");
            // Each output stands alone: a plan that names only "click" keeps the default stems and
            // guide.
            if (value.contains("stems")) options.routing.stems = planOutput(value["stems"], where, "stems");
            if (value.contains("click")) options.routing.click = planOutput(value["click"], where, "click");
            if (value.contains("guide")) options.routing.guide = planOutput(value["guide"], where, "guide");
        }
    }
}

MergePlan readMergePlanFile(const fs::path& file)
{
    const std::string where = file.filename().string();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PlanFileError("The plan \"" + file.string() + "\" cannot be read. Check the path.");
    std::ostringstream content;
    content << in.rdbuf();
    // The last argument turns parse exceptions off, so broken or empty text comes back as a
    // discarded value and gets the same refusal as JSON that is no object.
    const PlanJson plan = PlanJson::parse(content.str(), nullptr, false);
    if (plan.is_discarded() || !plan.is_object()) planRefuse(where, "a plan is one JSON object, such as {\"useAUPitch\": true}.");
    MergePlan out;
    // Empty for a bare file name such as "plan.json"; relative paths then stay relative to the
    // working directory.
    const fs::path folder = file.parent_path();
    // "songs" is announced as a key read below. Song positions inside the options are held against
    // the general limit, not against the length of this plan's list.
    readPlanOptions(plan, out, where, {"songs"}, folder);
    // A plan may hold options alone; it then comes back with no song added.
    if (!plan.contains("songs")) return out;
    const PlanJson& songs = planList(plan["songs"], where, "songs");
    if (songs.size() > Limits::maxSetlistItems) throw PlanFileError(where + ": a set takes at most " + std::to_string(Limits::maxSetlistItems) + " songs.");
    static const PlanKeySet songKeys = {"isClickLoop", "key", "name", "semitones", "templateMap", "transition", "url"};
    for (size_t i = 0; i < songs.size(); ++i) {
        const std::string at = where + ", song " + std::to_string(i + 1);
        const PlanJson& song = songs[i];
        // A missing "url" is tested before unknown keys, so an entry of the wrong shape is
        // answered with the form a song takes.
        if (!song.is_object() || !song.contains("url")) planRefuse(at, "each song is {\"url\": SET.als, …}.");
        planUnknownKeys(song, songKeys, at, "a song");
        const fs::path given = planText(song["url"], at, "url");
        // Starts with no shift, name or key and with the default gap; the lines below replace only
        // what the song states.
        SongSpec spec(given.is_absolute() ? given : folder / given, 0, std::nullopt, std::nullopt, SongTransition::defaultGap());
        if (song.contains("semitones")) {
            spec.semitones = planWhole(song["semitones"], at, "semitones");
            // Both ends are allowed.
            if (spec.semitones < -maxSemitoneShift || spec.semitones > maxSemitoneShift)
                planRefuse(at, "\"semitones\" is a shift from -" + std::to_string(maxSemitoneShift) + " to " +
                                   std::to_string(maxSemitoneShift) + ".");
        }
        if (song.contains("name")) spec.name = planText(song["name"], at, "name");
        if (song.contains("key")) spec.key = planText(song["key"], at, "key");
        if (song.contains("transition")) spec.transition = planTransition(song["transition"], at);
        if (song.contains("templateMap")) spec.templateMap = planTemplateMap(song["templateMap"], at, "templateMap");
        if (song.contains("isClickLoop")) spec.isClickLoop = planFlag(song["isClickLoop"], at, "isClickLoop");
        // Songs keep the order of the list, which is the order their positions count by.
        out.songs.push_back(std::move(spec));
    }
    return out;
}

}  // namespace selvy::ALSMerger
