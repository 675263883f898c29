// The companion link over loopback: a fake of the script inside Live answers the requests,
// splits large replies into parts, stays silent, or is impersonated from another socket.
#include "link/FakeCompanion.h"
#include "link/LiveScene.h"
#include "link/OSCClient.h"
#include "link/detail/ReplyJSON.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <thread>

namespace {

using selvy::link::OSCClient;
using selvy::test::FakeCompanion;
using selvy::test::FakeReply;
using selvy::test::ReceivedRequest;
using selvy::test::ReplySender;
using Json = nlohmann::json;

// Runs OSCClient against a fake companion whose script answers each request and which records what
// it received. A test makes a call through a client, then checks both the answer and the recorded
// requests, because bad input has to be stopped before anything is sent. A large reply takes two
// stages: the first answer announces a count and a kind, then the client asks /selvy/part for one
// index after another and joins the texts. The outcome calls also tell why there is no reply:
// timed out, refused or unusable.
const char* kScene = R"({"version":"7","tempo":120,"tracks":[{"i":0,"n":"Song A - G","c":3,"k":"group","g":"","m":false,"v":0.85,"s":[]}],"returns":[{"i":0,"n":"Verb"}]})";

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// What `call` answers, run on a thread of its own. A guard against a wait that never ends, not a
/// measure of how fast it returns: a call still waiting after a minute (far beyond every time-out
/// given here, on any machine) fails the test and ends the program, as the thread cannot be joined.
template <class Call>
auto returnsAtAll(Call call)
{
    // The async policy forces a real thread. A deferred call would start only at get(), and
    // wait_for would never report it as ready.
    auto answer = std::async(std::launch::async, std::move(call));
    if (answer.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the call was still waiting a minute later";
        // Returning would run the future's destructor, which blocks until the call ends; _Exit
        // leaves without running destructors.
        std::_Exit(1);
    }
    return answer.get();
}

std::vector<FakeReply> one(std::string text) { return {FakeReply::text(std::move(text))}; }

/// Answers a chunked announcement, then the parts of `whole` in `count` pieces.
FakeCompanion::Script chunkedScript(std::string whole, int count, std::optional<int> errorPart = std::nullopt)
{
    // The script is used after this function has returned, so it holds copies, not references.
    return [whole, count, errorPart](const ReceivedRequest& request) -> std::vector<FakeReply> {
        if (request.address != "/selvy/part") return one(Json{{"chunked", count}, {"kind", "scene-7"}}.dump());
        const int i = Json::parse(*request.payload).at("i").get<int>();
        if (errorPart && i == *errorPart) return one("ERR part lost");
        // Rounds up, so that the parts cover the whole text: 10 bytes in 3 parts gives a size of 4
        // and parts of 4, 4 and 2 bytes.
        const size_t size = (whole.size() + count - 1) / count;
        // substr throws when it starts past the end, so the start is capped and a late part is
        // empty. With 5 bytes in 4 parts the size is 2, and the last part would start at 6.
        return one(whole.substr(std::min(whole.size(), i * size), size));
    };
}

// A reply without any text still proves that the companion is there, so ping answers "ok" in its
// place.
TEST(OSCCompanion, PingWithoutStringArgumentsAnswersOk)
{
    FakeCompanion fake([](const ReceivedRequest&) {
        return std::vector{FakeReply::message(OSCClient::Message{"/selvy/pong", {int32_t{1}}})};
    });
    EXPECT_EQ(fake.client().ping(), "ok");
    ASSERT_EQ(fake.received().size(), 1u);
    EXPECT_EQ(fake.received()[0].address, "/selvy/ping");
    EXPECT_EQ(fake.received()[0].argumentCount, 0u);
}

TEST(OSCCompanion, ExchangeSkipsNumbersForTheFirstString)
{
    FakeCompanion fake([](const ReceivedRequest&) {
        return std::vector{FakeReply::message(OSCClient::Message{"/r", {int32_t{1}, 2.5f, std::string("pong"), std::string("x")}})};
    });
    EXPECT_EQ(fake.client().exchange("/selvy/ping", std::nullopt), "pong");
}

TEST(OSCCompanion, ChunkedSceneIsFetchedPartByPartAndDecoded)
{
    FakeCompanion fake(chunkedScript(kScene, 3));
    const std::optional<selvy::link::LiveScene> scene = fake.client().scene();
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->versionNumber(), 7);
    ASSERT_EQ(scene->songList().size(), 1u);
    EXPECT_EQ(scene->songList()[0].n, "Song A");

    const std::vector<ReceivedRequest> received = fake.received();
    // One request for the scene and one for each part. The parts are asked for in order, each with
    // the kind copied from the announcement.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].address, "/selvy/scene");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i + 1].address, "/selvy/part");
        EXPECT_EQ(Json::parse(*received[i + 1].payload), (Json{{"kind", "scene-7"}, {"i", i}}));
    }
}

TEST(OSCCompanion, AnErrPartEndsTheRequestWithoutAskingForMore)
{
    // Part 1 answers with text that begins with ERR. Joining it would put the error text in the
    // middle of the JSON, so the whole request gives nothing.
    FakeCompanion fake(chunkedScript(kScene, 3, 1));
    EXPECT_FALSE(fake.client().scene().has_value());
    EXPECT_EQ(fake.received().size(), 3u);  // the request and parts 0 and 1, never part 2
}

struct ChunkCountCase {
    const char* label;
    std::string announcement;
    std::optional<std::string> expected;
    size_t partRequests;
};

void PrintTo(const ChunkCountCase& c, std::ostream* out) { *out << c.label; }

class OSCChunkCounts : public testing::TestWithParam<ChunkCountCase> {};

// Three results are kept apart. A usable announcement is followed; an integer count out of range
// gives nothing; and text that is no announcement, because the count is no integer or the kind is
// missing, is handed back as the reply itself.
TEST_P(OSCChunkCounts, AnswerAndPartRequests)
{
    const ChunkCountCase& c = GetParam();
    FakeCompanion fake([&c](const ReceivedRequest& request) {
        return request.address == "/selvy/part" ? one("p") : one(c.announcement);
    });
    EXPECT_EQ(fake.client().request("/selvy/scene", std::nullopt), c.expected);
    // The 1 is the announcing request; a count that is turned down must not cause any part to be
    // asked for.
    EXPECT_EQ(fake.received().size(), 1 + c.partRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Announcements, OSCChunkCounts,
    testing::Values(ChunkCountCase{"zero parts give the empty text", R"({"chunked":0,"kind":"k"})", std::string(), 0},
                    ChunkCountCase{"two parts are joined", R"({"chunked":2,"kind":"k"})", std::string("pp"), 2},
                    ChunkCountCase{"a negative count is nothing", R"({"chunked":-1,"kind":"k"})", std::nullopt, 0},
                    ChunkCountCase{"a count above the cap is nothing", R"({"chunked":4097,"kind":"k"})", std::nullopt, 0},
                    ChunkCountCase{"a huge count is nothing", R"({"chunked":18446744073709551615,"kind":"k"})", std::nullopt, 0},
                    ChunkCountCase{"a count as text is passed on", R"({"chunked":"3","kind":"k"})",
                                   std::string(R"({"chunked":"3","kind":"k"})"), 0},
                    ChunkCountCase{"a fractional count is passed on", R"({"chunked":2.5,"kind":"k"})",
                                   std::string(R"({"chunked":2.5,"kind":"k"})"), 0},
                    ChunkCountCase{"a missing kind is passed on", R"({"chunked":2})", std::string(R"({"chunked":2})"), 0},
                    ChunkCountCase{"text that is no JSON is passed on", "ok, done", std::string("ok, done"), 0}),
    selvy::test::LabelName{});

TEST(OSCCompanion, PartsBeyondTheTotalSizeCapGiveNothing)
{
    // Stays under the 65,507 bytes that one UDP datagram can carry over IPv4, so it is the sum
    // that breaks the cap, not a single part.
    const std::string big(60000, 'x');
    // If n whole parts fit under the cap, part n + 1 goes past it. The second extra part is there
    // to show that the client stops early.
    const int parts = static_cast<int>(OSCClient::maxReplyBytes / big.size()) + 2;
    FakeCompanion fake([&](const ReceivedRequest& request) {
        return request.address == "/selvy/part" ? one(big) : one(Json{{"chunked", parts}, {"kind", "k"}}.dump());
    });
    EXPECT_FALSE(fake.client().request("/selvy/scene", std::nullopt).has_value());
    // Fetching everything would take parts + 1 requests, so fewer proves that the size is checked
    // while parts arrive, not after the last one.
    EXPECT_LT(fake.received().size(), static_cast<size_t>(parts) + 1);
}

TEST(OSCCompanion, TheTimeOutCoversEveryPartOfAChunkedReply)
{
    // Each part comes well within the time-out, but forty of them take far longer than it.
    static constexpr int parts = 40;
    FakeCompanion fake([](const ReceivedRequest& request) {
        if (request.address != "/selvy/part") return one(Json{{"chunked", parts}, {"kind", "k"}}.dump());
        // Forty waits of 50 ms make 2 seconds against a limit of 0.3. A limit started afresh for
        // each part would never run out here.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return one("p");
    });
    const OSCClient::Outcome outcome = fake.client(0.3).requestOutcome("/selvy/scene", std::nullopt);
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_EQ(outcome.silence, OSCClient::Silence::timedOut);
    // About six parts fit into 0.3 s, so a bound of twenty is loose but still fails if the client
    // goes on to the end.
    EXPECT_LT(fake.received().size(), static_cast<size_t>(parts) / 2);
}

TEST(OSCCompanion, RepliesNestingPastTheBoundAreNoJSON)
{
    struct Case {
        const char* label;
        std::string text;
        size_t depth;
        bool deeper;
    };
    // Lists and objects count together: {"a":[1,2]} is 2 deep and passes a bound of 2, while
    // {"a":[[1]]} is 3 deep. Brackets inside strings must count in neither direction, since a "]]"
    // that lowered the depth would hide the real nesting after it.
    const std::vector<Case> cases = {
        {"flat", R"({"a":[1,2]})", 2, false},
        {"one past", R"({"a":[[1]]})", 2, true},
        {"brackets in strings do not count", R"(["[[[[", "{{{"])", 1, false},
        {"an escaped quote does not end the string", R"(["\"[[[["])", 1, false},
        {"closing brackets in strings do not close", R"([["]]"],[[1]]])", 2, true},
        {"nothing", "", 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(selvy::link::detail::nestsDeeperThan(c.text, c.depth), c.deeper) << c.label;

    // Code that walks a value by recursion can run out of stack at such a depth, so the text has
    // to be turned down before it is used. parseReplyJSON reports that as a discarded value, the
    // decoders as their own exception.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    EXPECT_TRUE(selvy::link::detail::parseReplyJSON(deep).is_discarded());
    EXPECT_FALSE(selvy::link::detail::parseReplyJSON(kScene).is_discarded());
    // EXPECT_THROW cannot look at the message, and here it matters: it must name the depth as the
    // reason, not a general parse error.
    try {
        selvy::link::LiveScene::decode(deep);
        ADD_FAILURE() << "a reply nested 200,000 deep was decoded";
    } catch (const selvy::link::LiveSceneDecodingError& e) {
        EXPECT_NE(std::string(e.what()).find("nests its lists and objects more than 64 deep"), std::string::npos) << e.what();
    }
    EXPECT_THROW(selvy::link::decodeSections(deep), selvy::link::LiveSceneDecodingError);
}

TEST(OSCCompanion, SilenceGivesNothingAfterTheTimeOut)
{
    FakeCompanion fake([](const ReceivedRequest&) { return std::vector<FakeReply>{}; });
    const auto start = std::chrono::steady_clock::now();
    const OSCClient::Outcome outcome = returnsAtAll([&] { return fake.client(1.0).exchangeOutcome("/selvy/ping", std::nullopt); });
    // The margin of 0.1 s allows for timer rounding; returning any earlier means the wait was cut
    // short.
    EXPECT_GE(secondsSince(start), 0.9) << "the whole time-out is waited";
    EXPECT_FALSE(outcome.reply.has_value());
    EXPECT_EQ(outcome.silence, OSCClient::Silence::timedOut);
}

TEST(OSCCompanion, ATimeOutUnderOneSecondStillEnds)
{
    // The socket layer's whole-second time-out would read 0.3 s as "wait forever".
    FakeCompanion fake([](const ReceivedRequest&) { return std::vector<FakeReply>{}; });
    const auto start = std::chrono::steady_clock::now();
    const OSCClient::Outcome outcome = returnsAtAll([&] { return fake.client(0.3).exchangeOutcome("/selvy/ping", std::nullopt); });
    EXPECT_GE(secondsSince(start), 0.25) << "the time-out is waited, not skipped";
    EXPECT_EQ(outcome.silence, OSCClient::Silence::timedOut);
    EXPECT_EQ(fake.received().size(), 1u);
}

TEST(OSCCompanion, TimeOutsThatAreNoPositiveNumberSendNothing)
{
    // Such a time-out ends the call before anything is sent, so nothing is waited for.
    FakeCompanion fake([](const ReceivedRequest&) { return one("pong"); });
    // A check for "timeout <= 0" alone would let NaN and infinity through, so both have rows of
    // their own.
    for (double timeout : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const OSCClient::Outcome outcome = returnsAtAll([&] { return fake.client(timeout).exchangeOutcome("/selvy/ping", std::nullopt); });
        EXPECT_FALSE(outcome.reply.has_value()) << timeout;
        // Tells the caller that its own setting stopped the call, as opposed to a companion that
        // is silent or not there.
        EXPECT_EQ(outcome.silence, OSCClient::Silence::unusable) << timeout;
        EXPECT_FALSE(returnsAtAll([&] { return fake.client(timeout).ping(); }).has_value()) << timeout;
    }
    // The fake would have answered, so an empty record shows that nothing was sent, not merely
    // that no reply came.
    EXPECT_TRUE(fake.received().empty());
}

struct StrangerCase {
    const char* label;
    std::vector<ReplySender> senders;  ///< in sending order; each sends its own name
    std::optional<std::string> expected;
};

void PrintTo(const StrangerCase& c, std::ostream* out) { *out << c.label; }

// The reply's text is its sender's name, so the answer shows whose datagram was taken.
std::string nameOf(ReplySender sender)
{
    return sender == ReplySender::companion ? "companion" : sender == ReplySender::otherPort ? "other port" : "other address";
}

class OSCReplyPeer : public testing::TestWithParam<StrangerCase> {};

// Replies are matched by the host's address, and the port may differ. A datagram from another
// address is dropped without ending the wait, so a later one from the host still counts.
TEST_P(OSCReplyPeer, TheFirstDatagramFromTheHostAskedIsTheReply)
{
    FakeCompanion fake([c = GetParam()](const ReceivedRequest&) {
        std::vector<FakeReply> replies;
        for (ReplySender sender : c.senders) replies.push_back(FakeReply::text(nameOf(sender), sender));
        return replies;
    });
    EXPECT_EQ(fake.client(0.5).ping(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, OSCReplyPeer,
    testing::Values(StrangerCase{"a reply from another port of the host is taken", {ReplySender::otherPort}, std::string("other port")},
                    StrangerCase{"a reply from another address alone is ignored", {ReplySender::otherAddress}, std::nullopt},
                    StrangerCase{"the companion's reply after another host's wins",
                                 {ReplySender::otherAddress, ReplySender::companion},
                                 std::string("companion")},
                    StrangerCase{"the first of the host's replies wins, whichever its port",
                                 {ReplySender::otherAddress, ReplySender::otherPort, ReplySender::companion},
                                 std::string("other port")},
                    StrangerCase{"the companion's own reply is taken", {ReplySender::companion}, std::string("companion")}),
    selvy::test::LabelName{});

TEST(OSCCompanion, AHostThatIsNoAddressSendsNothing)
{
    FakeCompanion fake([](const ReceivedRequest&) { return one("pong"); });
    // "127.1" is a short form that inet_aton accepts, so these rows hold the check to four numbers
    // with nothing around them. A host name is not looked up either.
    for (const char* host : {"localhost", "", "127.0.0.1.5", "127.1", " 127.0.0.1"}) {
        EXPECT_FALSE(OSCClient::isIPv4Address(host)) << host;
        EXPECT_FALSE(OSCClient(host, fake.port(), 0.3).ping().has_value()) << host;
    }
    EXPECT_TRUE(fake.received().empty());
    EXPECT_TRUE(OSCClient::isIPv4Address("127.0.0.1"));
}

TEST(OSCCompanion, AHostWithANulInsideIsNoAddress)
{
    // The length of 14 keeps the NUL and the four letters after it; built from the literal alone,
    // the string would end at the NUL and be a valid address. A check through c_str() would be
    // misled in the same way.
    EXPECT_FALSE(OSCClient::isIPv4Address(std::string("127.0.0.1\0evil", 14)));
}

TEST(OSCCompanion, NothingListeningGivesNothing)
{
    // A port nobody listens on: bind one, learn it, close it.
    uint16_t port = 0;
    {
        FakeCompanion closed([](const ReceivedRequest&) { return std::vector<FakeReply>{}; });
        port = closed.port();
    }
    // On loopback the system can answer a datagram to a closed port with "port unreachable", which
    // is what makes a refusal different from a time-out.
    EXPECT_FALSE(OSCClient("127.0.0.1", port, 0.5).ping().has_value());
    // The refusal is told apart from silence, for a plain exchange and a request alike.
    EXPECT_EQ(OSCClient("127.0.0.1", port, 0.5).exchangeOutcome("/selvy/ping", std::nullopt).silence,
              OSCClient::Silence::refused);
    EXPECT_EQ(OSCClient("127.0.0.1", port, 0.5).requestOutcome("/selvy/scene", std::nullopt).silence,
              OSCClient::Silence::refused);
}

// ---- Payloads and typed replies ----------------------------------------------------------

struct PayloadCase {
    const char* label;
    std::function<void(const OSCClient&)> call;
    std::string address;
    std::optional<Json> payload;  ///< absent: no argument sent
};

void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.label; }

class OSCPayloads : public testing::TestWithParam<PayloadCase> {};

// Whole objects are compared, so an extra key, or an unset option sent as null, fails just like a
// missing key.
TEST_P(OSCPayloads, SendsExactlyTheseKeys)
{
    FakeCompanion fake([](const ReceivedRequest&) { return one("ok"); });
    GetParam().call(fake.client());
    const auto received = fake.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].address, GetParam().address);
    // No argument and an empty object are different messages: ping sends nothing, while dialog
    // sends {}.
    if (!GetParam().payload) {
        EXPECT_EQ(received[0].argumentCount, 0u);
        return;
    }
    ASSERT_TRUE(received[0].payload.has_value());
    // Parsing and dumping again gives nlohmann's form without spaces and with sorted keys, so the
    // sent text must match it byte for byte.
    EXPECT_EQ(*received[0].payload, Json::parse(*received[0].payload).dump()) << "compact JSON";
    EXPECT_EQ(Json::parse(*received[0].payload), *GetParam().payload);
}

// An option that is not set leaves its key out, while false and 0 are real values and are sent.
// The callout items go out as given, 8.0 before 4.0, without being sorted by time.
INSTANTIATE_TEST_SUITE_P(
    Operations, OSCPayloads,
    testing::Values(
        PayloadCase{"ping has no argument", [](const OSCClient& c) { c.ping(); }, "/selvy/ping", std::nullopt},
        PayloadCase{"undo has no argument", [](const OSCClient& c) { c.undo(); }, "/selvy/undo", std::nullopt},
        PayloadCase{"set key sends the four keys only",
                    [](const OSCClient& c) { c.setKey("Song - A", 2, -1, "pitch", std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
                    "/selvy/setkey", Json{{"group", "Song - A"}, {"audioPitch", 2}, {"midiShift", -1}, {"method", "pitch"}}},
        PayloadCase{"set key with every option",
                    [](const OSCClient& c) { c.setKey("G", 0, 0, "m", std::string("Bb"), 96.5, std::string("T"), std::pair(4.0, 8.0)); },
                    "/selvy/setkey",
                    Json{{"group", "G"}, {"audioPitch", 0}, {"midiShift", 0}, {"method", "m"}, {"keyAbsolute", "Bb"}, {"bpm", 96.5},
                         {"title", "T"}, {"t", 4.0}, {"e", 8.0}}},
        PayloadCase{"song source with its span", [](const OSCClient& c) { c.songSource("G", std::pair(1.0, 2.0)); },
                    "/selvy/songsrc", Json{{"group", "G"}, {"t", 1.0}, {"e", 2.0}}},
        PayloadCase{"set method without tempo", [](const OSCClient& c) { c.setMethod("G", "warp", -3, std::nullopt); },
                    "/selvy/setmethod", Json{{"group", "G"}, {"method", "warp"}, {"semitone", -3}}},
        PayloadCase{"sections", [](const OSCClient& c) { c.sections(16, 64); }, "/selvy/sections", Json{{"t", 16.0}, {"e", 64.0}}},
        PayloadCase{"set section", [](const OSCClient& c) { c.setSection(8, "Verse +LOOP"); }, "/selvy/setsection",
                    Json{{"s", 8.0}, {"name", "Verse +LOOP"}}},
        PayloadCase{"set song name without suffix", [](const OSCClient& c) { c.setSongName(0, 32, "New", "Old", 4, std::nullopt); },
                    "/selvy/setsongname", Json{{"t", 0.0}, {"e", 32.0}, {"name", "New"}, {"old", "Old"}, {"gi", 4}}},
        PayloadCase{"guide callouts keep their order",
                    [](const OSCClient& c) { c.guideCallouts(2, {"Verse", "Chorus"}, {{8.0, "Chorus"}, {4.0, "Verse"}}); },
                    "/selvy/guidecallouts",
                    Json{{"bar", 2.0}, {"labels", {"Verse", "Chorus"}}, {"items", {{{"end", 8.0}, {"to", "Chorus"}}, {{"end", 4.0}, {"to", "Verse"}}}}}},
        PayloadCase{"set track with only an index",
                    [](const OSCClient& c) { c.setTrack(3, std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
                    "/selvy/settrack", Json{{"index", 3}}},
        PayloadCase{"set track keeps a false mute", [](const OSCClient& c) { c.setTrack(3, std::nullopt, false, std::nullopt, -6.0); },
                    "/selvy/settrack", Json{{"index", 3}, {"mute", false}, {"db", -6.0}}},
        PayloadCase{"set return", [](const OSCClient& c) { c.setReturn(1, "Verb"); }, "/selvy/setreturn", Json{{"index", 1}, {"name", "Verb"}}},
        PayloadCase{"add return without a name is the empty object", [](const OSCClient& c) { c.addReturn(std::nullopt); },
                    "/selvy/addreturn", Json::object()},
        PayloadCase{"add return with a name", [](const OSCClient& c) { c.addReturn(std::string("Delay")); }, "/selvy/addreturn",
                    Json{{"name", "Delay"}}},
        PayloadCase{"delete return", [](const OSCClient& c) { c.deleteReturn(2); }, "/selvy/delreturn", Json{{"index", 2}}},
        PayloadCase{"set send", [](const OSCClient& c) { c.setSend(5, 1, 0.5); }, "/selvy/setsend",
                    Json{{"trackIndex", 5}, {"returnIndex", 1}, {"value", 0.5}}},
        PayloadCase{"dialog sends the empty object", [](const OSCClient& c) { c.dialog(); }, "/selvy/dialog", Json::object()},
        PayloadCase{"press dialog button", [](const OSCClient& c) { c.pressDialogButton(1); }, "/selvy/dialog", Json{{"press", 1}}}),
    selvy::test::LabelName{});

// JSON has no NaN or infinity, and nlohmann writes both as null. The numbers must be checked
// before the send, or the companion would get null in their place.
TEST(OSCCompanion, ANumberThatIsNoNumberSendsNothing)
{
    FakeCompanion fake([](const ReceivedRequest&) { return one("ok"); });
    const OSCClient client = fake.client();
    EXPECT_FALSE(client.setSend(1, 1, std::nan("")).has_value());
    EXPECT_FALSE(client.sections(0, std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(client.setTrack(1, std::nullopt, std::nullopt, std::nan(""), std::nullopt).has_value());
    EXPECT_TRUE(fake.received().empty());
}

TEST(OSCCompanion, TextThatIsNoUTF8SendsNothing)
{
    FakeCompanion fake([](const ReceivedRequest&) { return one("ok"); });
    // The byte 0xFF never occurs in UTF-8, and nlohmann's dump throws on it by default. The call
    // has to end without an answer, not let that exception out.
    EXPECT_FALSE(fake.client().setReturn(1, "Verb\xFF").has_value());
    EXPECT_TRUE(fake.received().empty());
}

struct TypedReplyCase {
    const char* label;
    std::string reply;
    std::optional<OSCClient::Dialog> dialog;
    std::optional<std::string> source;
};

void PrintTo(const TypedReplyCase& c, std::ostream* out) { *out << c.label; }

class OSCTypedReplies : public testing::TestWithParam<TypedReplyCase> {};

// Each reply goes through both readers, so a row also shows that a dialog is not taken for a
// source, nor a source for a dialog.
TEST_P(OSCTypedReplies, ReadsDialogAndSource)
{
    FakeCompanion fake([reply = GetParam().reply](const ReceivedRequest&) { return one(reply); });
    EXPECT_EQ(fake.client().dialog(), GetParam().dialog);
    EXPECT_EQ(fake.client().songSource("G", std::nullopt), GetParam().source);
}

// A dialog cannot do without a numeric open. A message or button count that is missing or of the
// wrong type falls back to empty text or 0 instead of losing the dialog. An empty src counts as no
// source.
INSTANTIATE_TEST_SUITE_P(
    Replies, OSCTypedReplies,
    testing::Values(TypedReplyCase{"only open", R"({"open":1})", OSCClient::Dialog{1, "", 0}, std::nullopt},
                    TypedReplyCase{"full dialog", R"({"open":1,"message":"Save changes?","buttons":3})",
                                   OSCClient::Dialog{1, "Save changes?", 3}, std::nullopt},
                    TypedReplyCase{"wrong types fall back", R"({"open":0,"message":5,"buttons":"2"})", OSCClient::Dialog{0, "", 0},
                                   std::nullopt},
                    TypedReplyCase{"no open is nothing", R"({"message":"x"})", std::nullopt, std::nullopt},
                    TypedReplyCase{"open as text is nothing", R"({"open":"1"})", std::nullopt, std::nullopt},
                    TypedReplyCase{"source", R"({"src":"/songs/a.als"})", std::nullopt, std::string("/songs/a.als")},
                    TypedReplyCase{"empty source is nothing", R"({"src":""})", std::nullopt, std::nullopt},
                    TypedReplyCase{"source as number is nothing", R"({"src":3})", std::nullopt, std::nullopt},
                    TypedReplyCase{"no JSON is nothing", "ok", std::nullopt, std::nullopt}),
    selvy::test::LabelName{});

TEST(OSCCompanion, SectionsDecodeAnArrayOfRecords)
{
    FakeCompanion fake([](const ReceivedRequest&) {
        // The first record has bpm as null and the second leaves out sig and bpm; both forms must
        // decode.
        return one(R"([{"n":"Verse +LOOP:2","s":0,"e":16,"loc":"","sig":"4/4","bpm":null},{"n":"Chorus","s":16,"e":32,"loc":""}])");
    });
    const auto sections = fake.client().sections(0, 32);
    ASSERT_TRUE(sections.has_value());
    ASSERT_EQ(sections->size(), 2u);
    EXPECT_EQ((*sections)[0].loopCount(), 2);
    EXPECT_FALSE((*sections)[0].bpm.has_value());
    EXPECT_EQ((*sections)[1].plainName(), "Chorus");
}

TEST(OSCCompanion, ASectionListWithOneBadRecordIsNothing)
{
    // The second record's start is the text "16". One bad record drops the whole list, so the
    // caller never gets a list with a gap in it.
    FakeCompanion fake([](const ReceivedRequest&) { return one(R"([{"n":"Verse","s":0,"e":16,"loc":""},{"n":"Chorus","s":"16","e":32,"loc":""}])"); });
    EXPECT_FALSE(fake.client().sections(0, 32).has_value());
}

// Case is ignored, but the words must open the message; the same words further on do not make it
// this prompt.
TEST(OSCDialog, SaveChangesPromptIsReadFromTheStart)
{
    EXPECT_TRUE((OSCClient::Dialog{1, "SAVE CHANGES to Set?", 3}).isSaveChangesPrompt());
    EXPECT_FALSE((OSCClient::Dialog{1, "Do you want to save changes?", 3}).isSaveChangesPrompt());
}

struct VersionCase {
    const char* label;
    std::string text;
    std::optional<int64_t> major;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.label; }

class OSCLiveMajorVersion : public testing::TestWithParam<VersionCase> {};

// Only the first "Live" counts: in "Live x Live 11" the letter after it settles the result,
// although a number follows later. Reading stops at the dot, so 12.1.10 gives 12. A number beyond
// int64_t gives nothing instead of a wrapped or capped value.
TEST_P(OSCLiveMajorVersion, ReadsTheNumberAfterLive) { EXPECT_EQ(OSCClient::liveMajorVersion(GetParam().text), GetParam().major); }

INSTANTIATE_TEST_SUITE_P(Texts, OSCLiveMajorVersion,
                         testing::Values(VersionCase{"dotted version", "Ableton Live 12.1.10 Suite", 12},
                                         VersionCase{"letter after Live", "Live Suite", std::nullopt},
                                         VersionCase{"lower case only", "live 12", std::nullopt},
                                         VersionCase{"too large", "Live 99999999999999999999", std::nullopt},
                                         VersionCase{"first occurrence decides", "Live x Live 11", std::nullopt}),
                         selvy::test::LabelName{});

}  // namespace
