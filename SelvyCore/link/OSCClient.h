#pragma once

#include "foundation/Limits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace selvy::link {

struct LiveScene;
struct LiveSectionInfo;

/// The client side of the companion script inside Live: OSC 1.0 messages, one UDP datagram
/// over IPv4 each way, carrying compact JSON. A small value that holds no socket between
/// calls; every call opens its own socket, so calls on different threads do not interfere.
/// Every call blocks its thread for at most its time-out, a chunked reply with all its parts
/// included, and reports failure as an absent result (or an outcome saying why), never by throwing.
class OSCClient {
public:
    /// One OSC argument: `int32_t` (tag "i"), `float` (tag "f") or text (tag "s").
    using Arg = std::variant<int32_t, float, std::string>;

    /// One OSC message: an address pattern and its arguments.
    struct Message {
        std::string address;
        std::vector<Arg> args;

        /// The OSC 1.0 bytes: padded address, padded type-tag string, big-endian data.
        std::vector<uint8_t> encode() const;
        /// The message the bytes hold; absent when there is no NUL at all, or when an
        /// argument runs past the end of the data. An unknown tag ends the argument list.
        static std::optional<Message> decode(std::span<const uint8_t> bytes);

        bool operator==(const Message&) const = default;
    };

    /// A modal dialog in Live as the companion reports it.
    struct Dialog {
        int64_t open = 0;
        std::string message;  ///< empty when the reply has none
        int64_t buttons = 0;  ///< 0 when the reply has none

        /// True when the message, lower-cased, starts with "save changes".
        bool isSaveChangesPrompt() const;
        bool operator==(const Dialog&) const = default;
    };

    /// The most parts a chunked reply may announce, and the most bytes all parts together may
    /// carry: the count and the sizes come from the peer, so they are capped before anything is
    /// asked for or kept.
    static constexpr int64_t maxChunks = Limits::maxLinkReplyParts;
    static constexpr size_t maxReplyBytes = Limits::maxLinkReplyBytes;

    /// Why a call has no reply.
    enum class Silence {
        timedOut,    ///< nothing (or not all of a chunked reply) came within the time-out
        refused,     ///< the companion's host refused the datagram: nothing listens on the port
        unusable,    ///< the host or time-out is unusable, or the request could not be sent
        unreadable,  ///< a reply came that does not decode, or a chunked reply broke off or grew too large
    };
    /// The reply text of a call, or why there is none (`silence` means nothing while there is a reply).
    struct Outcome {
        std::optional<std::string> reply;
        Silence silence = Silence::unreadable;
    };

    /// A client for the companion at `host` (dotted-decimal IPv4, never resolved as a name),
    /// `port`, waiting `timeout` seconds for each whole reply. A host that is no IPv4 address, or a
    /// time-out that is not a finite positive number, makes every call answer nothing without
    /// sending anything.
    OSCClient(std::string host, uint16_t port, double timeout);

    const std::string& host() const { return m_host; }
    uint16_t port() const { return m_port; }
    double timeout() const { return m_timeout; }

    /// True when `text` is a dotted-decimal IPv4 address ("127.0.0.1"); false for names,
    /// empty text and anything `inet_pton` does not read whole.
    static bool isIPv4Address(std::string_view text);

    /// Sends `path` with no argument, or with `text` as its one string argument, and answers
    /// the reply's first string argument ("ok" when the reply has none); absent without a reply.
    std::optional<std::string> exchange(std::string_view path, const std::optional<std::string>& text) const;
    /// `exchange`, saying why there is no reply.
    Outcome exchangeOutcome(std::string_view path, const std::optional<std::string>& text) const;

    /// Like `exchange` with a JSON payload, and follows a chunked reply ({"chunked": N, "kind":
    /// K}) by fetching its N parts through "/selvy/part". Absent when the payload cannot be
    /// written, a reply or part is missing, a part starts with "ERR", N is negative or above
    /// `maxChunks`, the parts exceed `maxReplyBytes`, or the whole reply takes longer than the
    /// time-out (the parts share it: a peer answering each just in time cannot stretch it).
    std::optional<std::string> request(std::string_view path, const std::optional<nlohmann::json>& payload) const;
    /// `request`, saying why there is no reply.
    Outcome requestOutcome(std::string_view path, const std::optional<nlohmann::json>& payload) const;

    // ---- The companion's operations ----------------------------------------------------

    std::optional<std::string> ping() const;
    /// The running set; absent without a reply or when the reply is no valid snapshot.
    std::optional<LiveScene> scene() const;
    std::optional<std::string> setKey(const std::string& group, int64_t audioPitch, int64_t midiShift,
                                      const std::string& method, const std::optional<std::string>& keyAbsolute,
                                      std::optional<double> bpm, const std::optional<std::string>& title,
                                      std::optional<std::pair<double, double>> span) const;
    /// The reply's non-empty "src" text; absent otherwise.
    std::optional<std::string> songSource(const std::string& group, std::optional<std::pair<double, double>> span) const;
    std::optional<std::string> setMethod(const std::string& group, const std::string& method, int64_t semitone,
                                         std::optional<double> bpm) const;
    /// The section records of the song from `start` to `end`; absent when any record is invalid.
    std::optional<std::vector<LiveSectionInfo>> sections(double start, double end) const;
    std::optional<std::string> setSection(double start, const std::string& name) const;
    std::optional<std::string> setSongName(double start, double end, const std::string& name, const std::string& old,
                                           int64_t groupIndex, const std::optional<std::string>& suffix) const;
    /// `items` are (end, to) pairs, sent in list order.
    std::optional<std::string> guideCallouts(double bar, const std::vector<std::string>& labels,
                                             const std::vector<std::pair<double, std::string>>& items) const;
    std::optional<std::string> undo() const;
    std::optional<std::string> setTrack(int64_t index, const std::optional<std::string>& name, std::optional<bool> mute,
                                        std::optional<double> volume, std::optional<double> db) const;
    std::optional<std::string> setReturn(int64_t index, const std::string& name) const;
    std::optional<std::string> addReturn(const std::optional<std::string>& name) const;
    std::optional<std::string> deleteReturn(int64_t index) const;
    std::optional<std::string> setSend(int64_t trackIndex, int64_t returnIndex, double value) const;
    /// The open dialog; absent without a reply or when the reply holds no integer "open".
    std::optional<Dialog> dialog() const;
    std::optional<Dialog> pressDialogButton(int64_t button) const;

    /// The Live major version that follows the first "Live " in `text` ("Live 12.1.10" gives
    /// 12); absent when no ASCII digits follow it or they do not fit.
    static std::optional<int64_t> liveMajorVersion(std::string_view text);

private:
    using Deadline = std::chrono::steady_clock::time_point;
    /// Sends the message to the companion and answers the first reply datagram that comes
    /// back from the companion's host by `deadline` (from any of its ports), decoded;
    /// datagrams from any other host are ignored. Absent, with `silence` saying why, when the host is unusable, sending fails,
    /// no reply comes in time, or the reply does not decode.
    std::optional<Message> transportUntil(const Message& message, Deadline deadline, Silence& silence) const;
    Outcome exchangeUntil(std::string_view path, const std::optional<std::string>& text, Deadline deadline) const;
    /// When a call made now must be answered; absent for a time-out that is no finite positive number.
    std::optional<Deadline> deadlineFromNow() const;

    std::string m_host;
    uint16_t m_port;
    double m_timeout;
};

}  // namespace selvy::link
