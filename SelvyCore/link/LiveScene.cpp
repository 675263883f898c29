/*
 * Turns the companion's JSON replies into scene, track, song and section values, derives further
 * facts from those values and writes them back as JSON. Decoding first limits the nesting and
 * parses the text, then wraps each JSON object in a StrictObject, whose readers check the type and
 * throw with the path of the fault. A caller therefore gets a complete record or an exception, not
 * a half-filled one. The derived values read just the stored fields, so they work the same on
 * records built by hand. The JSON writers leave out absent optionals, which decoding reads back as
 * absent.
 */
#include "link/LiveScene.h"

#include "arrange/AbleSetNames.h"
#include "foundation/Limits.h"
#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SetTitles.h"
#include "link/detail/ReplyJSON.h"
#include "link/detail/SectionNames.h"

#include <charconv>
#include <cmath>

namespace selvy::link {

namespace {

using Json = nlohmann::json;

/// Reads the keys of one JSON object by the snapshot's rules, naming the path of a fault.
class StrictObject {
public:
    // Keeps a reference to the JSON, not a copy, so the parsed document must outlive this reader.
    // The decoders hold that document in a local variable until they return.
    StrictObject(const Json& value, std::string path) : m_value(value), m_path(std::move(path))
    {
        // The path is already stored when this check runs, so the message can name the faulty
        // object.
        if (!m_value.is_object()) fail("is not an object");
    }

    // Treats a null value like a missing key. The required readers go through here too, so a
    // required key that holds null is reported as lacking. The pointer points into the parsed
    // document.
    const Json* optional(const char* key) const
    {
        const auto found = m_value.find(key);
        if (found == m_value.end() || found->is_null()) return nullptr;
        return &*found;
    }
    const Json& required(const char* key) const
    {
        const Json* found = optional(key);
        if (!found) fail(std::string("lacks \"") + key + "\"");
        return *found;
    }

    std::string text(const char* key) const { return textOf(required(key), key); }
    // Gives nothing just for a missing or null key; a present value of the wrong type still
    // throws. The other optional readers follow the same rule.
    std::optional<std::string> optionalText(const char* key) const
    {
        const Json* found = optional(key);
        return found ? std::optional(textOf(*found, key)) : std::nullopt;
    }
    double number(const char* key) const { return numberOf(required(key), key); }
    std::optional<double> optionalNumber(const char* key) const
    {
        const Json* found = optional(key);
        return found ? std::optional(numberOf(*found, key)) : std::nullopt;
    }
    int64_t integer(const char* key) const { return integerOf(required(key), key); }
    std::optional<int64_t> optionalInteger(const char* key) const
    {
        const Json* found = optional(key);
        return found ? std::optional(integerOf(*found, key)) : std::nullopt;
    }
    bool boolean(const char* key) const { return booleanOf(required(key), key); }
    std::optional<bool> optionalBoolean(const char* key) const
    {
        const Json* found = optional(key);
        return found ? std::optional(booleanOf(*found, key)) : std::nullopt;
    }
    const std::string& path() const { return m_path; }

    // Builds the whole message from the path and the fault, for example: The scene.tracks[2] lacks
    // "n".
    [[noreturn]] void fail(const std::string& what) const { throw LiveSceneDecodingError(m_path + " " + what + "."); }

    std::string textOf(const Json& value, const char* key) const
    {
        if (!value.is_string()) fail(std::string("has a \"") + key + "\" that is no text");
        return value.get<std::string>();
    }
    // Accepts integers as well as fractions, so a tempo written as 120 reads as 120.0.
    double numberOf(const Json& value, const char* key) const
    {
        if (!value.is_number()) fail(std::string("has a \"") + key + "\" that is no number");
        return value.get<double>();
    }
    int64_t integerOf(const Json& value, const char* key) const
    {
        // The JSON library stores non-negative integers as unsigned, so the upper range must be
        // checked before the cast. 9223372036854775808 is one more than INT64_MAX and fails here
        // instead of turning negative.
        if (value.is_number_unsigned()) {
            const uint64_t big = value.get<uint64_t>();
            if (big > static_cast<uint64_t>(INT64_MAX)) fail(std::string("has a \"") + key + "\" out of range");
            return static_cast<int64_t>(big);
        }
        // Negative integers get this far. A literal such as 3.0 is stored as a floating-point
        // number and is refused, although its value is whole.
        if (!value.is_number_integer()) fail(std::string("has a \"") + key + "\" that is no integer");
        return value.get<int64_t>();
    }
    bool booleanOf(const Json& value, const char* key) const
    {
        if (!value.is_boolean()) fail(std::string("has a \"") + key + "\" that is no boolean");
        return value.get<bool>();
    }

private:
    const Json& m_value;
    std::string m_path;
};

// The returned list is a reference into the parsed document and stays valid just as long as that
// document.
const Json& requiredArray(const StrictObject& object, const char* key)
{
    const Json& list = object.required(key);
    if (!list.is_array()) object.fail(std::string("has a \"") + key + "\" that is no list");
    return list;
}

std::string itemPath(const std::string& parent, const char* key, size_t index)
{
    return parent + "." + key + "[" + std::to_string(index) + "]";
}

LiveTrackInfo decodeTrack(const Json& value, std::string path)
{
    const StrictObject object(value, std::move(path));
    LiveTrackInfo track;
    track.i = object.integer("i");
    track.n = object.text("n");
    track.c = object.integer("c");
    track.k = object.text("k");
    track.g = object.text("g");
    track.m = object.boolean("m");
    track.v = object.number("v");
    track.db = object.optionalNumber("db");
    const Json& sends = requiredArray(object, "s");
    // The length of a send is not checked here. A send with fewer than two numbers is kept, so
    // writing the track back gives the same list, and sends() passes over it later.
    for (const Json& send : sends) {
        if (!send.is_array()) object.fail("has a send that is no list");
        std::vector<double> numbers;
        // A send holds bare numbers without keys, so a wrong one is reported under the track's
        // "s".
        for (const Json& number : send) numbers.push_back(object.numberOf(number, "s"));
        track.s.push_back(std::move(numbers));
    }
    track.p = object.optionalInteger("p");
    track.loc = object.optionalText("loc");
    track.aup = object.optionalBoolean("aup");
    return track;
}

LiveReturnInfo decodeReturn(const Json& value, std::string path)
{
    const StrictObject object(value, std::move(path));
    return LiveReturnInfo{.i = object.integer("i"), .n = object.text("n")};
}

LiveSongInfo decodeSong(const Json& value, std::string path)
{
    const StrictObject object(value, std::move(path));
    // Values in braces are evaluated from left to right, so with several faults the message names
    // the first one in this order.
    return LiveSongInfo{.n = object.text("n"),
                        .loc = object.text("loc"),
                        .t = object.number("t"),
                        .e = object.number("e"),
                        .g = object.text("g"),
                        .gi = object.integer("gi"),
                        .p = object.integer("p"),
                        .aup = object.boolean("aup"),
                        .se = object.optionalNumber("se")};
}

LiveSectionInfo decodeSection(const Json& value, std::string path)
{
    const StrictObject object(value, std::move(path));
    return LiveSectionInfo{.n = object.text("n"),
                           .s = object.number("s"),
                           .e = object.number("e"),
                           .loc = object.text("loc"),
                           .num = object.optionalInteger("num"),
                           .den = object.optionalInteger("den"),
                           .bpm = object.optionalNumber("bpm"),
                           .sig = object.optionalText("sig")};
}

Json parseReply(std::string_view text)
{
    // Runs on the raw text before the parser builds anything, so a reply nested too deeply is
    // turned away without creating its value tree.
    if (detail::nestsDeeperThan(text, Limits::maxLinkReplyNesting))
        throw LiveSceneDecodingError("The reply nests its lists and objects more than " +
                                     std::to_string(Limits::maxLinkReplyNesting) + " deep, far deeper than any scene.");
    // The last argument turns the parser's own exceptions off. Malformed text then gives a
    // discarded value, which becomes the same error type as the other decoding faults.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) throw LiveSceneDecodingError("The reply is not valid JSON.");
    return value;
}

/// Whole decimal integer with an optional sign, within 64 bits.
std::optional<int64_t> wholeInteger(std::string_view text)
{
    // std::from_chars reads a minus sign but no plus sign, so a leading plus is removed first.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // Refuses a lone sign and doubled signs. Without the last test "+-5" would pass as -5 once its
    // plus is gone.
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" stops at the "a" and gives nothing, as does a number
    // beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

template <typename T>
void putOptional(Json& object, const char* key, const std::optional<T>& value)
{
    if (value) object[key] = *value;
}

}  // namespace

// ---- Derived values ------------------------------------------------------------------------

std::vector<std::pair<int64_t, double>> LiveTrackInfo::sends() const
{
    std::vector<std::pair<int64_t, double>> result;
    for (const std::vector<double>& send : s) {
        if (send.size() < 2) continue;
        // Truncation goes toward zero, so a first number of 1.9 names return 1 and -0.5 names
        // return 0. NaN stays NaN and is caught by the next check.
        const double index = std::trunc(send[0]);
        // An index that is not a number or does not fit cannot name a return track.
        if (!std::isfinite(index) || index < -9.2e18 || index > 9.2e18) continue;
        // The bounds above lie just inside the 64-bit limit of about 9.223e18, which keeps this
        // cast defined.
        result.emplace_back(static_cast<int64_t>(index), send[1]);
    }
    return result;
}

std::string LiveSongInfo::id() const { return n + "@" + NumberFormat::shortest(t); }

bool LiveSongInfo::hasGroup() const { return gi >= 0 && !g.empty(); }

// The search text has no closing brace, so further text may follow the words inside the braces.
// Both sides are lowered to make the match ignore case.
bool LiveSongInfo::isClickLoop() const { return Text::lower(loc).find(Text::lower("{Click loop")) != std::string::npos; }

std::optional<std::string> LiveSongInfo::keyText() const
{
    // The first "Key:" followed by at least one character other than "}" and "/"; the key is
    // that run of characters, trimmed.
    for (size_t label = loc.find("Key:"); label != std::string::npos; label = loc.find("Key:", label + 1)) {
        // Skips the four characters of "Key:". The label itself is matched with exact case.
        const size_t start = label + 4;
        // Without a closing "}" or "/" the search gives npos, and the minimum makes the key run to
        // the end of the text.
        const size_t end = std::min(loc.find_first_of("}/", start), loc.size());
        // An empty run moves on to the next label: "Key:/Key: Am}" finds nothing between the first
        // colon and the slash, then gives "Am".
        if (end == start) continue;
        const std::string_view key = detail::trimBlanks(std::string_view(loc).substr(start, end - start));
        // A run of nothing but blanks ends the search, so a later label is not tried.
        if (key.empty()) return std::nullopt;
        return std::string(key);
    }
    return std::nullopt;
}

std::optional<std::pair<double, double>> LiveSongInfo::span() const
{
    if (t < e) return std::pair(t, e);
    return std::nullopt;
}

std::string LiveSectionInfo::plainName() const { return arrange::AbleSetName::baseName(n); }

int64_t LiveSectionInfo::loopCount() const { return arrange::AbleSetName::loopCount(n); }

std::optional<TimeSignature> LiveSectionInfo::timeSignature() const
{
    if (!sig) return std::nullopt;
    return TimeSignature::parse(*sig);
}

std::string LiveSectionInfo::braceText() const
{
    // Searching from both ends keeps inner braces: "Verse {a} {b}" gives "a} {b".
    const size_t open = n.find('{');
    const size_t close = n.rfind('}');
    if (open == std::string::npos || close == std::string::npos || open >= close) return {};
    return std::string(detail::trimBlanks(std::string_view(n).substr(open + 1, close - open - 1)));
}

int64_t LiveScene::versionNumber(const std::optional<std::string>& version)
{
    const std::string raw = version.value_or("");
    const std::string_view text = detail::trimBlanks(raw);
    // A plain integer is settled here, signs included, so just dotted or unreadable texts reach
    // the splitting below.
    if (const std::optional<int64_t> whole = wholeInteger(text)) return *whole;
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (from <= text.size()) {
        // The minimum turns a missing dot into the end of the text, so the last piece is taken
        // too; the next start then lies past the end and stops the loop.
        const size_t dot = std::min(text.find('.', from), text.size());
        // Empty pieces are dropped, so "1..2" and "1.2." both count as two pieces, while "12."
        // leaves one and gives 0.
        if (dot > from) pieces.push_back(text.substr(from, dot - from));
        from = dot + 1;
    }
    if (pieces.size() < 2) return 0;
    for (std::string_view piece : pieces)
        if (!wholeInteger(piece)) return 0;
    // The pieces are checked but their values are not used: "1.2.3" and "4.0" both give 10.
    return 10;
}

std::string LiveScene::displayTitle() const
{
    // A path without a slash is used whole.
    if (path && !path->empty()) return path->substr(path->rfind('/') == std::string::npos ? 0 : path->rfind('/') + 1);
    if (name && !name->empty()) return *name;
    return "Untitled";
}

std::vector<LiveTrackInfo> LiveScene::groupTracks() const
{
    std::vector<LiveTrackInfo> result;
    for (const LiveTrackInfo& track : tracks)
        if (track.k == "group") result.push_back(track);
    return result;
}

// Groups are matched by name, not by index, so tracks of two groups with the same name come back
// together. An empty name gives the tracks that lie in no group.
std::vector<LiveTrackInfo> LiveScene::tracksInGroup(std::string_view group) const
{
    std::vector<LiveTrackInfo> result;
    for (const LiveTrackInfo& track : tracks)
        if (track.g == group) result.push_back(track);
    return result;
}

std::string LiveScene::songName(const std::optional<std::string>& locator, std::string_view trackName)
{
    // A locator without "{" does not count as a song title, and the track name is used instead.
    if (locator && locator->find('{') != std::string::npos) {
        const std::string head(detail::trimBlanks(std::string_view(*locator).substr(0, locator->find('{'))));
        // Tags come off first, and attributes are then split from what remains. A head made up of
        // nothing else leaves an empty name and falls through to the track name.
        const std::string untagged = LibraryScanner::splitTags(head).rest;
        const std::string bare = LibraryScanner::splitAttributes(untagged).rest;
        if (!bare.empty()) return bare;
    }
    return SetTitles::groupBaseName(trackName);
}

std::vector<LiveSongInfo> LiveScene::songList() const
{
    // An empty list is treated like an absent one here, although decoding keeps the two apart.
    if (songs && !songs->empty()) return *songs;
    std::vector<LiveSongInfo> result;
    // The set's group tracks stand in for songs. Their start and end are both 0, so span() gives
    // nothing for them, and the group name and index come from the track itself.
    for (const LiveTrackInfo& track : groupTracks())
        result.push_back(LiveSongInfo{.n = songName(track.loc, track.n),
                                      .loc = track.loc.value_or(""),
                                      .t = 0,
                                      .e = 0,
                                      .g = track.n,
                                      .gi = track.i,
                                      .p = track.pValue(),
                                      .aup = track.aup.value_or(false),
                                      .se = std::nullopt});
    return result;
}

bool LiveScene::hasUngroupedSongs() const
{
    // Goes through songList, so without listed songs it judges the ones made from group tracks.
    for (const LiveSongInfo& song : songList())
        if (!song.hasGroup()) return true;
    return false;
}

// ---- Decoding -------------------------------------------------------------------------------

LiveScene LiveScene::decode(std::string_view text)
{
    // Must stay alive until the end, since the readers below refer into it.
    const Json value = parseReply(text);
    const StrictObject object(value, "The scene");
    LiveScene scene;
    scene.version = object.optionalText("version");
    scene.live = object.optionalText("live");
    // Required, so the default tempo of 120 in the struct does not stand in for a missing one.
    scene.tempo = object.number("tempo");
    scene.name = object.optionalText("name");
    scene.path = object.optionalText("path");
    const Json& tracks = requiredArray(object, "tracks");
    for (size_t i = 0; i < tracks.size(); ++i) scene.tracks.push_back(decodeTrack(tracks[i], itemPath("The scene", "tracks", i)));
    const Json& returns = requiredArray(object, "returns");
    for (size_t i = 0; i < returns.size(); ++i)
        scene.returns.push_back(decodeReturn(returns[i], itemPath("The scene", "returns", i)));
    if (const Json* songs = object.optional("songs")) {
        if (!songs->is_array()) object.fail("has a \"songs\" that is no list");
        // Created before the loop, so an empty list in the reply stays a present, empty list
        // instead of becoming absent.
        scene.songs.emplace();
        for (size_t i = 0; i < songs->size(); ++i)
            scene.songs->push_back(decodeSong((*songs)[i], itemPath("The scene", "songs", i)));
    }
    return scene;
}

std::vector<LiveSectionInfo> decodeSections(std::string_view text)
{
    const Json value = parseReply(text);
    // The top level is a list here, not an object, so it is checked by hand before its items go to
    // StrictObject.
    if (!value.is_array()) throw LiveSceneDecodingError("The section list is not a list.");
    std::vector<LiveSectionInfo> sections;
    for (size_t i = 0; i < value.size(); ++i)
        sections.push_back(decodeSection(value[i], "The section list[" + std::to_string(i) + "]"));
    return sections;
}

// ---- JSON forms -----------------------------------------------------------------------------

nlohmann::json toJSON(const LiveTrackInfo& track)
{
    // A braced list of key and value pairs becomes a JSON object. The nested vectors of "s" become
    // lists of lists, the shape decodeTrack expects.
    Json object = {{"i", track.i}, {"n", track.n}, {"c", track.c}, {"k", track.k},
                   {"g", track.g}, {"m", track.m}, {"v", track.v}, {"s", track.s}};
    putOptional(object, "db", track.db);
    putOptional(object, "p", track.p);
    putOptional(object, "loc", track.loc);
    putOptional(object, "aup", track.aup);
    return object;
}

nlohmann::json toJSON(const LiveReturnInfo& ret) { return {{"i", ret.i}, {"n", ret.n}}; }

nlohmann::json toJSON(const LiveSongInfo& song)
{
    Json object = {{"n", song.n}, {"loc", song.loc}, {"t", song.t},  {"e", song.e},
                   {"g", song.g}, {"gi", song.gi},   {"p", song.p}, {"aup", song.aup}};
    putOptional(object, "se", song.se);
    return object;
}

nlohmann::json toJSON(const LiveSectionInfo& section)
{
    Json object = {{"n", section.n}, {"s", section.s}, {"e", section.e}, {"loc", section.loc}};
    putOptional(object, "num", section.num);
    putOptional(object, "den", section.den);
    putOptional(object, "bpm", section.bpm);
    putOptional(object, "sig", section.sig);
    return object;
}

nlohmann::json toJSON(const LiveScene& scene)
{
    // Both lists start as empty arrays because decoding requires them: a set without returns must
    // write [], as null would read back as a missing key.
    Json object = {{"tempo", scene.tempo}, {"tracks", Json::array()}, {"returns", Json::array()}};
    putOptional(object, "version", scene.version);
    putOptional(object, "live", scene.live);
    putOptional(object, "name", scene.name);
    putOptional(object, "path", scene.path);
    for (const LiveTrackInfo& track : scene.tracks) object["tracks"].push_back(toJSON(track));
    for (const LiveReturnInfo& ret : scene.returns) object["returns"].push_back(toJSON(ret));
    // Tests for presence, not for content, so a present but empty song list survives writing and
    // reading.
    if (scene.songs) {
        object["songs"] = Json::array();
        for (const LiveSongInfo& song : *scene.songs) object["songs"].push_back(toJSON(song));
    }
    return object;
}

}  // namespace selvy::link
