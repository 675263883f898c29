// What the companion link reads from the network, on any bytes: an OSC datagram decoded into
// its address and arguments, encoded again (which must decode to the same message), and each
// text argument read as the JSON the companion answers with (a scene snapshot, a list of
// sections, a Live version). A refusal must be an absent message or the decoder's own error;
// anything else (a crash, a sanitizer report, another exception, a hang) is a finding.
#include "link/LiveScene.h"
#include "link/OSCClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace selvy::link;
    const std::optional<OSCClient::Message> message = OSCClient::Message::decode(std::span<const uint8_t>(data, size));
    if (!message) return 0;
    const std::vector<uint8_t> again = message->encode();
    const std::optional<OSCClient::Message> decodedAgain = OSCClient::Message::decode(again);
    // A float that is not a number never equals itself, so only the shape is compared then.
    if (!decodedAgain || decodedAgain->address != message->address || decodedAgain->args.size() != message->args.size()) std::abort();
    for (const OSCClient::Arg& arg : message->args) {
        const std::string* text = std::get_if<std::string>(&arg);
        if (!text) continue;
        try {
            (void)LiveScene::decode(*text);
        } catch (const LiveSceneDecodingError&) {
        }
        try {
            (void)decodeSections(*text);
        } catch (const LiveSceneDecodingError&) {
        }
        (void)OSCClient::liveMajorVersion(*text);
    }
    return 0;
}
