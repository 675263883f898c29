/*
 * Questions a running companion script over OSC and prints its answers, and apart from that prints
 * the rows of a setlist read from a set file. A link request has its address and timeout checked
 * before the client is made, then one exchange takes place. Silence is turned into a message and
 * exit code 1, while a reply is decoded where it has a structure and cleaned of control characters
 * before it reaches the terminal. The setlist command does not use the client: it loads the set,
 * pairs its songs with their cards and prints what the mirror reads from them.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"

#include "link/LiveMirror.h"
#include "link/LiveScene.h"
#include "link/MirrorInputs.h"
#include "link/OSCClient.h"
#include "liveset/ALSDocument.h"
#include "songcard/ArrangementRecords.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

namespace kestrova::cli {

namespace {

using Json = nlohmann::ordered_json;
namespace link = selvy::link;

/// The companion's address from "HOST:PORT"; the host must be a dotted-decimal IPv4 address.
std::pair<std::string, uint16_t> companionAddress(const std::string& text)
{
    // Splits at the last colon, so earlier ones stay in the host and fail the address check:
    // "::1:9000" gives the host "::1", which is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) throw UsageError("link needs the companion's address as HOST:PORT, such as 127.0.0.1:9000.");
    const std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    if (!link::OSCClient::isIPv4Address(host))
        throw UsageError("\"" + host + "\" is not an IPv4 address. Give the companion's address as four numbers, such as 127.0.0.1:9000.");
    // Parsed into a type wider than the result, so that 70000 is caught by the range check instead
    // of wrapping to 4464. Comparing `end` with the end of the text refuses trailing characters,
    // as in "9000x".
    unsigned port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
        throw UsageError("\"" + portText + "\" is not a UDP port. Give a number from 1 to 65535.");
    return {host, static_cast<uint16_t>(port)};
}

// Reads the whole text as one finite number or throws; `what` names the argument in the message.
double linkNumber(const std::string& what, const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parser stops at the first character it cannot use, so "2.5s" is caught by the `end`
    // test. It also accepts "inf" and "nan", which the last test refuses.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(what + " needs a number; \"" + text + "\" is none.");
    return value;
}

/// The peer's text as it may reach a terminal: control characters (C0, DEL and C1) become
/// "\u001b" escapes, so a reply cannot move the cursor, retitle the window or clear the screen.
/// With `keepLineBreaks` a line feed stays (pretty-printed JSON, whose strings hold C0 escaped).
std::string terminalSafe(std::string_view text, bool keepLineBreaks)
{
    std::string safe;
    safe.reserve(text.size());
    const auto escape = [&safe](unsigned code) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
        safe += buffer;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' && keepLineBreaks) {
            safe += '\n';
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls (U+009B opens an escape sequence on its own).
            escape(static_cast<unsigned char>(text[++i]));
        } else {
            // Bytes of other characters pass unchanged, so C3 A9 still shows as é.
            safe += text[i];
        }
    }
    return safe;
}

// Explains why no usable reply came and returns 1, so that callers can return the call itself.
// `what` stands in the middle of a sentence after "The" or "No", so it must be a bare noun phrase
// such as "scene".
int noReply(const link::OSCClient& client, const std::string& what, link::OSCClient::Silence silence)
{
    const std::string at = client.host() + ":" + std::to_string(client.port());
    const std::string check = " Check that Live is running with the companion script and that the address is right.";
    switch (silence) {
    case link::OSCClient::Silence::refused:
        std::cerr << "The companion at " << at << " did not answer: port " << client.port()
                  << " refused the request, nothing listens on it." << check << std::endl;
        break;
    case link::OSCClient::Silence::unreadable:
        std::cerr << "The " << what << " from the companion at " << at
                  << " could not be read: it does not decode, broke off or is larger than any reply." << std::endl;
        break;
    case link::OSCClient::Silence::unusable:
        std::cerr << "No " << what << " could be asked of the companion at " << at << ": the request could not be sent."
                  << check << std::endl;
        break;
    case link::OSCClient::Silence::timedOut:
        std::cerr << "No " << what << " came from the companion at " << at << " within " << client.timeout() << " seconds."
                  << check << std::endl;
        break;
    }
    return 1;
}

Json physicalJSON(const std::vector<link::PhysicalSection>& layout)
{
    Json list = Json::array();
    for (const link::PhysicalSection& entry : layout)
        list.push_back({{"instance", selvy::songcard::toJSON(entry.instance)}, {"skipped", entry.skipped}});
    return list;
}

// `inputs` must be the list the mirror was read from, because a song row carries an index into it
// and takes its title from there.
Json rowJSON(const link::LiveMirror::Row& row, const std::vector<link::MirrorInput>& inputs)
{
    if (const auto* song = std::get_if<link::LiveMirror::SongRow>(&row)) {
        Json sections = Json::array();
        for (const auto& section : song->sections) sections.push_back(selvy::songcard::toJSON(section));
        Json object = {{"kind", "song"},
                       {"input", song->input},
                       {"title", inputs[static_cast<size_t>(song->input)].title},
                       {"sections", sections},
                       {"viaAbleSet", song->viaAbleSet},
                       {"arrangement", song->arrangement},
                       {"transition", song->transition.toJSON()},
                       {"hiddenTail", song->hiddenTail}};
        // Null says that there is no baseline, which differs from a baseline without sections,
        // printed as [].
        object["baseline"] = song->baseline ? physicalJSON(*song->baseline) : Json(nullptr);
        return object;
    }
    // A row that is no song must be a click loop; with another kind in the variant, std::get would
    // throw.
    const auto& loop = std::get<link::LiveMirror::ClickLoopRow>(row);
    Json object = {{"kind", "clickLoop"}, {"loop", selvy::songcard::toJSON(loop.loop)}, {"transition", loop.transition.toJSON()}};
    // Tests whether an index is present and not its value, so input 0 is printed as 0 and only a
    // missing one as null.
    object["input"] = loop.input ? Json(*loop.input) : Json(nullptr);
    return object;
}

}  // namespace

// Mistakes in the address or the timeout are thrown as usage errors before a request is sent. The
// request's name is checked last, so with a bad address as well, the address is what gets
// reported.
int linkCommand(const Arguments& args)
{
    const auto [host, port] = companionAddress(args.required("HOST:PORT"));
    const std::string request = args.subcommand();
    double timeout = 2.0;
    if (const std::optional<std::string> seconds = args.value("--timeout")) {
        timeout = linkNumber("--timeout", *seconds);
        if (!(timeout > 0)) throw UsageError("--timeout needs a number of seconds above 0.");
    }
    const link::OSCClient client(host, port, timeout);

    if (request == "ping") {
        const link::OSCClient::Outcome outcome = client.exchangeOutcome("/selvy/ping", std::nullopt);
        if (!outcome.reply) return noReply(client, "reply to ping", outcome.silence);
        // The reply to ping is printed as text without decoding. Line breaks are escaped too,
        // which keeps it on one line.
        std::cout << terminalSafe(*outcome.reply, false) << std::endl;
        return 0;
    }
    if (request == "scene") {
        const link::OSCClient::Outcome outcome = client.requestOutcome("/selvy/scene", std::nullopt);
        if (!outcome.reply) return noReply(client, "scene", outcome.silence);
        try {
            std::cout << terminalSafe(jsonText(link::toJSON(link::LiveScene::decode(*outcome.reply))), true) << std::endl;
        } catch (const link::LiveSceneDecodingError& e) {
            std::cerr << "The companion's scene is not one this version reads: " << e.what() << std::endl;
            return 1;
        }
        return 0;
    }
    if (request == "sections") {
        // Both numbers are read before the request goes out, so a bad START or END is a usage
        // error and not a silence.
        const nlohmann::json payload = {{"t", linkNumber("START", args.required("START"))}, {"e", linkNumber("END", args.required("END"))}};
        const link::OSCClient::Outcome outcome = client.requestOutcome("/selvy/sections", payload);
        if (!outcome.reply) return noReply(client, "section list", outcome.silence);
        try {
            // The list is completed before it is printed, so a section that fails to decode leaves
            // no partial output.
            nlohmann::json list = nlohmann::json::array();
            for (const link::LiveSectionInfo& section : link::decodeSections(*outcome.reply)) list.push_back(link::toJSON(section));
            std::cout << terminalSafe(jsonText(list), true) << std::endl;
        } catch (const link::LiveSceneDecodingError& e) {
            std::cerr << "The companion's section list is not one this version reads: " << e.what() << std::endl;
            return 1;
        }
        return 0;
    }
    throw UsageError("link knows the requests ping, scene and sections START END; \"" + request + "\" is none of them.");
}

int setlistRowsCommand(const Arguments& args)
{
    const std::string set = args.required("SET.als");
    const Host host(args.userLibrary());
    // The lookup below captures the host by reference, so the host has to stay alive while the
    // inputs are gathered.
    const auto document = selvy::ALSDocument::load(set);
    // Each song is read against the card of the song it was built from, found by its stems.
    const link::StemCardLookup cards = [&](const std::filesystem::path& stem) { return link::builtSongCardOfStem(stem, host.environment()); };
    const std::vector<link::MirrorInput> inputs = link::mirrorInputs(document.root(), cards);
    // Filled in the order of `inputs`, since rowJSON uses the index in a row to look up the title
    // there. Skipping or sorting entries here would put titles on the wrong songs.
    std::vector<link::LiveMirror::Input> mirror;
    for (const link::MirrorInput& entry : inputs) mirror.push_back(entry.input);
    Json rows = Json::array();
    for (const link::LiveMirror::Row& row : link::LiveMirror::read(mirror, false)) rows.push_back(rowJSON(row, inputs));
    printJson(rows);
    return 0;
}

}  // namespace kestrova::cli
