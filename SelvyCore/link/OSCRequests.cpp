/*
 * Turns the companion's operations into messages with JSON payloads, sends them and interprets the
 * reply text. Floating-point arguments are checked as they enter a payload, and a payload that
 * cannot be built or written ends the call before anything is sent. `scene` and `sections` go
 * through `request`, which gathers a chunked reply under one deadline, while the other operations
 * use `exchange` and take a single reply. Where a reply must have a certain shape, one without it
 * counts as absent.
 */
#include "link/OSCClient.h"

#include "foundation/Text.h"
#include "link/LiveScene.h"
#include "link/detail/ReplyJSON.h"

#include <charconv>
#include <cmath>

namespace selvy::link {

namespace {

using Json = nlohmann::json;

/// The payload as compact JSON; absent when it cannot be written (text that is not UTF-8).
std::optional<std::string> compactJSON(const Json& payload)
{
    // `dump` throws on invalid UTF-8; catching it here lets callers treat a bad string like any
    // other failed call.
    try {
        return payload.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

Json parsedReply(const std::string& text) { return detail::parseReplyJSON(text); }

/// A JSON number that must be finite to be written at all.
bool putNumber(Json& object, const char* key, double value)
{
    // The JSON library writes NaN and infinity as `null`, so without this test the companion would
    // receive a null in place of a number.
    if (!std::isfinite(value)) return false;
    object[key] = value;
    return true;
}

// `ok` can only go from true to false here, so a failure noted earlier by the caller survives. An
// absent span leaves both the object and `ok` untouched. After a failure the object may hold just
// one of the two bounds, so the caller must check `ok` before sending it.
void putSpan(Json& object, std::optional<std::pair<double, double>> span, bool& ok)
{
    if (!span) return;
    ok = putNumber(object, "t", span->first) && ok;
    ok = putNumber(object, "e", span->second) && ok;
}

// Only an integer "open" is required. A missing or mistyped "message" or "buttons" leaves that
// field at its default instead of discarding the dialog.
std::optional<OSCClient::Dialog> dialogOf(const std::optional<std::string>& reply)
{
    if (!reply) return std::nullopt;
    const Json value = parsedReply(*reply);
    if (!value.is_object()) return std::nullopt;
    const auto open = value.find("open");
    if (open == value.end() || !open->is_number_integer()) return std::nullopt;
    OSCClient::Dialog dialog;
    // The JSON library keeps non-negative integers as unsigned, so a value above INT64_MAX is
    // possible and would turn negative if read as signed. It is clamped, which keeps it non-zero.
    dialog.open = open->is_number_unsigned() && open->get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : open->get<int64_t>();
    if (const auto message = value.find("message"); message != value.end() && message->is_string())
        dialog.message = message->get<std::string>();
    // Unlike "open", a count too large for `int64_t` is ignored, and `buttons` stays 0.
    if (const auto buttons = value.find("buttons"); buttons != value.end() && buttons->is_number_integer() &&
                                                    !(buttons->is_number_unsigned() && buttons->get<uint64_t>() > uint64_t(INT64_MAX)))
        dialog.buttons = buttons->get<int64_t>();
    return dialog;
}

}  // namespace

std::optional<std::string> OSCClient::request(std::string_view path, const std::optional<nlohmann::json>& payload) const
{
    return requestOutcome(path, payload).reply;
}

// Sends the request once and looks at the reply: an object with an integer "chunked" and a text
// "kind" is an announcement, and anything else is handed back unchanged. For {"chunked": 3,
// "kind": "x"} it then asks for parts 0, 1 and 2 of kind "x", one after the other, and joins their
// texts in that order.
OSCClient::Outcome OSCClient::requestOutcome(std::string_view path, const std::optional<nlohmann::json>& payload) const
{
    std::optional<std::string> text;
    if (payload) {
        text = compactJSON(*payload);
        if (!text) return {std::nullopt, Silence::unusable};
    }
    // One deadline for the whole reply: the parts share the time-out, so a peer that announces
    // thousands of parts and answers each just in time cannot hold the caller for longer.
    const std::optional<Deadline> deadline = deadlineFromNow();
    if (!deadline) return {std::nullopt, Silence::unusable};
    Outcome outcome = exchangeUntil(path, text, *deadline);
    if (!outcome.reply) return outcome;

    const Json announced = parsedReply(*outcome.reply);
    if (!announced.is_object()) return outcome;
    const auto chunked = announced.find("chunked");
    const auto kind = announced.find("kind");
    if (chunked == announced.end() || !chunked->is_number_integer() || kind == announced.end() || !kind->is_string())
        return outcome;
    // The count comes from the peer: a negative count is malformed and a huge one would ask for
    // that many parts, so both give nothing.
    const Outcome malformed{std::nullopt, Silence::unreadable};
    // A parsed integer that is not held as unsigned is a negative one, so the read as `uint64_t`
    // below cannot wrap.
    if (!chunked->is_number_unsigned()) return malformed;
    const uint64_t count = chunked->get<uint64_t>();
    if (count > static_cast<uint64_t>(maxChunks)) return malformed;

    std::string joined;
    // A count of 0 skips the loop and gives an empty text, which is still a reply and not an
    // absent one.
    for (uint64_t i = 0; i < count; ++i) {
        const std::optional<std::string> partRequest = compactJSON(Json{{"kind", *kind}, {"i", i}});
        if (!partRequest) return {std::nullopt, Silence::unusable};
        const Outcome part = exchangeUntil("/selvy/part", partRequest, *deadline);
        // The part's own outcome is passed on, so the caller learns whether it timed out, was
        // refused or was unreadable. Parts already joined are dropped.
        if (!part.reply) return part;
        if (part.reply->starts_with("ERR")) return malformed;
        // Comparing with the room left avoids a sum that could overflow, and the subtraction
        // cannot wrap because `joined` never grows past the limit. With a limit of 100 and 70
        // bytes joined, a part of 30 fits and one of 31 fails the call.
        if (part.reply->size() > maxReplyBytes - joined.size()) return malformed;
        joined += *part.reply;
    }
    return {std::move(joined), Silence::unreadable};
}

std::optional<std::string> OSCClient::ping() const { return exchange("/selvy/ping", std::nullopt); }

std::optional<LiveScene> OSCClient::scene() const
{
    const std::optional<std::string> reply = request("/selvy/scene", std::nullopt);
    if (!reply) return std::nullopt;
    try {
        // The decoder reports an invalid snapshot by throwing; the catch turns that into the same
        // absent result as a missing reply.
        return LiveScene::decode(*reply);
    } catch (const LiveSceneDecodingError&) {
        return std::nullopt;
    }
}

std::optional<std::string> OSCClient::setKey(const std::string& group, int64_t audioPitch, int64_t midiShift,
                                             const std::string& method, const std::optional<std::string>& keyAbsolute,
                                             std::optional<double> bpm, const std::optional<std::string>& title,
                                             std::optional<std::pair<double, double>> span) const
{
    // Optional arguments that are absent leave their key out altogether, so the companion can tell
    // "not given" from a value.
    Json payload = {{"group", group}, {"audioPitch", audioPitch}, {"midiShift", midiShift}, {"method", method}};
    bool ok = true;
    if (keyAbsolute) payload["keyAbsolute"] = *keyAbsolute;
    if (bpm) ok = putNumber(payload, "bpm", *bpm) && ok;
    if (title) payload["title"] = *title;
    putSpan(payload, span, ok);
    // `ok` gathers the failures of the tempo and both span bounds, so one test here stops the call
    // before it is sent.
    if (!ok) return std::nullopt;
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/setkey", text) : std::nullopt;
}

// Absent covers each way to end up without a source: a bound that is not finite, a payload that
// cannot be written, no reply, a reply that is no object, and a "src" that is missing, not text or
// empty.
std::optional<std::string> OSCClient::songSource(const std::string& group, std::optional<std::pair<double, double>> span) const
{
    Json payload = {{"group", group}};
    bool ok = true;
    putSpan(payload, span, ok);
    const std::optional<std::string> text = ok ? compactJSON(payload) : std::nullopt;
    if (!text) return std::nullopt;
    const std::optional<std::string> reply = exchange("/selvy/songsrc", text);
    if (!reply) return std::nullopt;
    const Json value = parsedReply(*reply);
    if (!value.is_object()) return std::nullopt;
    const auto src = value.find("src");
    if (src == value.end() || !src->is_string() || src->get_ref<const std::string&>().empty()) return std::nullopt;
    return src->get<std::string>();
}

std::optional<std::string> OSCClient::setMethod(const std::string& group, const std::string& method, int64_t semitone,
                                                std::optional<double> bpm) const
{
    Json payload = {{"group", group}, {"method", method}, {"semitone", semitone}};
    // An absent tempo is simply left out, but one that is given and not finite cancels the call.
    if (bpm && !putNumber(payload, "bpm", *bpm)) return std::nullopt;
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/setmethod", text) : std::nullopt;
}

std::optional<std::vector<LiveSectionInfo>> OSCClient::sections(double start, double end) const
{
    Json payload = Json::object();
    // Both bounds are required here, under the same "t" and "e" keys that `putSpan` uses for an
    // optional span.
    if (!putNumber(payload, "t", start) || !putNumber(payload, "e", end)) return std::nullopt;
    const std::optional<std::string> reply = request("/selvy/sections", payload);
    if (!reply) return std::nullopt;
    try {
        return decodeSections(*reply);
    } catch (const LiveSceneDecodingError&) {
        return std::nullopt;
    }
}

std::optional<std::string> OSCClient::setSection(double start, const std::string& name) const
{
    Json payload = {{"name", name}};
    // The start goes under "s" here, not under the "t" used for the start of a span.
    if (!putNumber(payload, "s", start)) return std::nullopt;
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/setsection", text) : std::nullopt;
}

std::optional<std::string> OSCClient::setSongName(double start, double end, const std::string& name, const std::string& old,
                                                  int64_t groupIndex, const std::optional<std::string>& suffix) const
{
    Json payload = {{"name", name}, {"old", old}, {"gi", groupIndex}};
    if (!putNumber(payload, "t", start) || !putNumber(payload, "e", end)) return std::nullopt;
    if (suffix) payload["suffix"] = *suffix;
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/setsongname", text) : std::nullopt;
}

std::optional<std::string> OSCClient::guideCallouts(double bar, const std::vector<std::string>& labels,
                                                    const std::vector<std::pair<double, std::string>>& items) const
{
    // "items" starts as an array so that an empty list is sent as [] and the key is still present.
    Json payload = {{"labels", labels}, {"items", Json::array()}};
    if (!putNumber(payload, "bar", bar)) return std::nullopt;
    for (const auto& [end, to] : items) {
        Json item = {{"to", to}};
        // One end that is not finite cancels the whole call, so a partial list is never sent.
        if (!putNumber(item, "end", end)) return std::nullopt;
        payload["items"].push_back(std::move(item));
    }
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/guidecallouts", text) : std::nullopt;
}

std::optional<std::string> OSCClient::undo() const { return exchange("/selvy/undo", std::nullopt); }

// Only the properties that are given enter the payload, next to the index. "volume" and "db" are
// independent keys; when both are given both are sent, with no conversion between them here.
std::optional<std::string> OSCClient::setTrack(int64_t index, const std::optional<std::string>& name, std::optional<bool> mute,
                                               std::optional<double> volume, std::optional<double> db) const
{
    Json payload = {{"index", index}};
    if (name) payload["name"] = *name;
    if (mute) payload["mute"] = *mute;
    if (volume && !putNumber(payload, "volume", *volume)) return std::nullopt;
    if (db && !putNumber(payload, "db", *db)) return std::nullopt;
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/settrack", text) : std::nullopt;
}

std::optional<std::string> OSCClient::setReturn(int64_t index, const std::string& name) const
{
    const std::optional<std::string> text = compactJSON(Json{{"index", index}, {"name", name}});
    return text ? exchange("/selvy/setreturn", text) : std::nullopt;
}

std::optional<std::string> OSCClient::addReturn(const std::optional<std::string>& name) const
{
    // A default-constructed value would be null and be written as "null"; starting from an object
    // sends {} when there is no name.
    Json payload = Json::object();
    if (name) payload["name"] = *name;
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/addreturn", text) : std::nullopt;
}

std::optional<std::string> OSCClient::deleteReturn(int64_t index) const
{
    const std::optional<std::string> text = compactJSON(Json{{"index", index}});
    return text ? exchange("/selvy/delreturn", text) : std::nullopt;
}

std::optional<std::string> OSCClient::setSend(int64_t trackIndex, int64_t returnIndex, double value) const
{
    Json payload = {{"trackIndex", trackIndex}, {"returnIndex", returnIndex}};
    if (!putNumber(payload, "value", value)) return std::nullopt;
    const std::optional<std::string> text = compactJSON(payload);
    return text ? exchange("/selvy/setsend", text) : std::nullopt;
}

// Asking and pressing share one address. An empty object carries no "press" key, so this call
// names no button.
std::optional<OSCClient::Dialog> OSCClient::dialog() const { return dialogOf(exchange("/selvy/dialog", std::string("{}"))); }

// The reply is read just as for `dialog`, so the result is the dialog state the companion reports
// in answer to the press.
std::optional<OSCClient::Dialog> OSCClient::pressDialogButton(int64_t button) const
{
    const std::optional<std::string> text = compactJSON(Json{{"press", button}});
    return text ? dialogOf(exchange("/selvy/dialog", text)) : std::nullopt;
}

// Only the start is compared, so "Save changes to the set?" matches whatever follows the first two
// words.
bool OSCClient::Dialog::isSaveChangesPrompt() const { return Text::lower(message).starts_with("save changes"); }

// For "Live 12.1.10" the text after "Live " is "12.1.10", its leading run of digits is 2 long, and
// the result is 12. Only the first "Live " is tried: if no digit follows it, a later one is not
// looked at.
std::optional<int64_t> OSCClient::liveMajorVersion(std::string_view text)
{
    const size_t word = text.find("Live ");
    if (word == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(word + 5);
    // When the rest is all digits, as in "Live 12", the search finds no other character and
    // returns `npos`; the minimum turns that into the length of the rest.
    const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits == 0) return std::nullopt;
    int64_t major = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, major);
    // A run of digits too large for `int64_t` makes `from_chars` report an error, which gives an
    // absent version instead of a wrong number.
    if (error != std::errc() || end != rest.data() + digits) return std::nullopt;
    return major;
}

}  // namespace selvy::link
