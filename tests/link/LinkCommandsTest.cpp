// `kestrova link` against a fake companion, and `kestrova setlist rows` on a small built set.
#include "link/FakeCompanion.h"
#include "liveset/SetFixtures.h"
#include "support/CliRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using selvy::test::FakeCompanion;
using selvy::test::FakeReply;
using selvy::test::ReceivedRequest;
using Json = nlohmann::json;

// One string reply, sent from the port the request was addressed to.
std::vector<FakeReply> answer(std::string text) { return {FakeReply::text(std::move(text))}; }

std::string endpoint(const FakeCompanion& fake) { return "127.0.0.1:" + std::to_string(fake.port()); }

TEST(LinkCommand, PingPrintsTheReplyText)
{
    FakeCompanion fake([](const ReceivedRequest&) { return answer("pong 1.4"); });
    const auto result = selvy::test::kestrova("link " + endpoint(fake) + " ping");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "pong 1.4\n");
}

// The scene arrives in pieces: the first reply announces two parts, and each is then requested by
// its index "i". Neither part is valid JSON alone; joined in order they read
// {"tempo":98.5,"tracks":[],"returns":[]}. The sections request takes the last branch and is
// answered in one datagram.
TEST(LinkCommand, SceneAndSectionsPrintJSON)
{
    FakeCompanion fake([](const ReceivedRequest& request) {
        if (request.address == "/selvy/scene") return answer(R"({"chunked":2,"kind":"s"})");
        if (request.address == "/selvy/part")
            return answer(Json::parse(*request.payload)["i"] == 0 ? R"({"tempo":98.5,"tracks":[],)" : R"("returns":[]})");
        return answer(R"([{"n":"Verse","s":0,"e":16,"loc":"","sig":"3/4"}])");
    });
    const auto scene = selvy::test::kestrova("link " + endpoint(fake) + " scene");
    ASSERT_EQ(scene.exitCode, 0) << scene.err;
    EXPECT_EQ(Json::parse(scene.out)["tempo"], 98.5);
    const auto sections = selvy::test::kestrova("link " + endpoint(fake) + " sections 0 16");
    ASSERT_EQ(sections.exitCode, 0) << sections.err;
    EXPECT_EQ(Json::parse(sections.out)[0]["sig"], "3/4");
    // The two command-line beats travel as "t" and "e". Comparing parsed JSON keeps the check
    // independent of member order and spacing.
    EXPECT_EQ(Json::parse(*fake.received().back().payload), (Json{{"t", 0.0}, {"e", 16.0}}));
}

// A companion may answer from another port of its host than the one it was asked on: its
// reply is heard all the same.
TEST(LinkCommand, AReplyFromAnotherPortOfTheCompanionsHostIsHeard)
{
    // Both requests are answered from the second socket, which has the same address but a
    // different port, so a client that accepted datagrams from the exact endpoint alone would time
    // out here.
    FakeCompanion fake([](const ReceivedRequest& request) {
        if (request.address == "/selvy/ping") return std::vector<FakeReply>{FakeReply::text("pong 1.4", selvy::test::ReplySender::otherPort)};
        return std::vector<FakeReply>{FakeReply::text(R"([{"n":"Verse","s":0,"e":16,"loc":"","sig":"3/4"}])",
                                                      selvy::test::ReplySender::otherPort)};
    });
    const auto ping = selvy::test::kestrova("link " + endpoint(fake) + " ping --timeout 10");
    ASSERT_EQ(ping.exitCode, 0) << ping.err;
    EXPECT_EQ(ping.out, "pong 1.4\n");
    const auto sections = selvy::test::kestrova("link " + endpoint(fake) + " sections 0 16 --timeout 10");
    ASSERT_EQ(sections.exitCode, 0) << sections.err;
    EXPECT_EQ(Json::parse(sections.out)[0]["n"], "Verse");
}

TEST(LinkCommand, SilenceFailsWithAClearMessage)
{
    // An empty reply list means no datagram is sent at all. The short time-out below keeps the
    // test from waiting out the client's usual patience.
    FakeCompanion fake([](const ReceivedRequest&) { return std::vector<FakeReply>{}; });
    const auto result = selvy::test::kestrova("link " + endpoint(fake) + " ping --timeout 0.3");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("No reply to ping came from the companion at " + endpoint(fake)), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
}

TEST(LinkCommand, APortThatRefusesIsSaidToRefuse)
{
    // A port nobody listens on: bind one, learn it, close it.
    uint16_t port = 0;
    {
        // The fake's destructor closes its sockets at the end of this block, leaving a port number
        // that was valid a moment ago and now has no listener. On loopback the system then reports
        // the refusal to the sender.
        FakeCompanion closed([](const ReceivedRequest&) { return std::vector<FakeReply>{}; });
        port = closed.port();
    }
    const std::string address = "127.0.0.1:" + std::to_string(port);
    for (const char* request : {" ping", " scene", " sections 0 16"}) {
        const auto result = selvy::test::kestrova("link " + address + request + " --timeout 5");
        EXPECT_EQ(result.exitCode, 1) << request;
        EXPECT_NE(result.err.find("The companion at " + address + " did not answer: port " + std::to_string(port) +
                                  " refused the request"),
                  std::string::npos)
            << result.err;
        // "within" would belong to a message about waiting too long, and a refusal must not be
        // reported as a time-out.
        EXPECT_EQ(result.err.find("within"), std::string::npos) << result.err;
    }
}

TEST(LinkCommand, ThePeersControlCharactersNeverReachTheTerminal)
{
    // An escape sequence that would retitle the window and clear the screen, a bell, DEL and
    // the one-character C1 escape U+009B.
    const std::string hostile = "pong\x1b]0;owned\x07\x1b[2J\x7f\xc2\x9b" "31m\r\nend";
    // The script captures the string by reference, so the string has to be declared before the
    // fake and outlive its thread.
    FakeCompanion fake([&](const ReceivedRequest& request) {
        if (request.address == "/selvy/ping") return answer(hostile);
        if (request.address == "/selvy/sections")
            return answer(Json::array({{{"n", hostile}, {"s", 0}, {"e", 16}, {"loc", ""}}}).dump());
        return answer(Json{{"tempo", 120}, {"tracks", Json::array()}, {"returns", Json::array({{{"i", 0}, {"n", hostile}}})}}.dump());
    });
    for (const char* request : {" ping", " scene", " sections 0 16"}) {
        const auto result = selvy::test::kestrova("link " + endpoint(fake) + request);
        ASSERT_EQ(result.exitCode, 0) << request << result.err;
        // A plain newline is not in this list because the command ends its own output with one.
        // The carriage return can come from the peer's text alone.
        for (const char* control : {"\x1b", "\x07", "\x7f", "\xc2\x9b", "\r"})
            EXPECT_EQ(result.out.find(control), std::string::npos) << request << ": " << result.out;
        EXPECT_NE(result.out.find("\\u001b"), std::string::npos) << request << ": " << result.out;
        EXPECT_NE(result.out.find("\\u009b"), std::string::npos) << request << ": " << result.out;
    }
    EXPECT_EQ(selvy::test::kestrova("link " + endpoint(fake) + " ping").out,
              "pong\\u001b]0;owned\\u0007\\u001b[2J\\u007f\\u009b31m\\u000d\\u000aend\n");
}

TEST(LinkCommand, AReplyNestedPastTheBoundIsRefusedWithASentence)
{
    // Two parts of 40,000 brackets join into well-formed JSON nested 40,000 deep, so the refusal
    // is about depth and not syntax. The 80,000 bytes would not fit into a single UDP datagram,
    // which is why the reply is chunked.
    const std::string half(40'000, '[');
    FakeCompanion fake([&](const ReceivedRequest& request) {
        if (request.address == "/selvy/part") return answer(Json::parse(*request.payload)["i"] == 0 ? half : std::string(40'000, ']'));
        return answer(R"({"chunked":2,"kind":"s"})");
    });
    const auto result = selvy::test::kestrova("link " + endpoint(fake) + " scene");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("nests its lists and objects more than 64 deep"), std::string::npos) << result.err;
}

// Bad endpoints end with exit code 2, whereas a companion that fails to answer gives 1. The rows
// are a host name, an address with three numbers, port 0, a port above 65535 and a missing port.
TEST(LinkCommand, AHostThatIsNoAddressIsAUsageError)
{
    for (const char* address : {"localhost:9000", "0.0.0:9000", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1"}) {
        const auto result = selvy::test::kestrova(std::string("link ") + address + " ping");
        EXPECT_EQ(result.exitCode, 2) << address;
        EXPECT_FALSE(result.err.empty()) << address;
    }
    EXPECT_NE(selvy::test::kestrova("link localhost:9000 ping").err.find("\"localhost\" is not an IPv4 address"), std::string::npos);
}

// The name goes into the attribute unescaped, so callers must pass text without quotes, ampersands
// or angle brackets.
std::string locatorElement(int id, double beat, const std::string& name)
{
    return "<Locator Id=\"" + std::to_string(id) + "\"><LomId Value=\"0\" /><Time Value=\"" + std::to_string(beat) + "\" /><Name Value=\"" +
           name + "\" /><Annotation Value=\"\" /><IsSongStart Value=\"false\" /></Locator>";
}

TEST(SetlistRowsCommand, ReadsSongsAndClickLoopsBackFromASet)
{
    // Beats and names of the locators, in time order. A title and the first section of its song
    // share a beat, so their order in this list matters. At four beats to the bar, the first song
    // ends at 48 and the loop's block starts at 56, a gap of two bars; the loop's block ends at 68
    // and Song B starts at 72, a gap of one.
    const std::vector<std::pair<double, std::string>> marks = {
        {0, "Song A {Key: G}"}, {0, "Intro"},   {16, "Verse +SKIP"}, {32, "Chorus"},       {48, "SONG END"},
        {56, "LOOP {Click loop}"}, {56, "COUNT-IN"}, {60, "LOOP +LOOP:2"}, {68, "SONG END"},
        {72, "Song B {Key: A}"}, {72, "Verse"},   {104, "SONG END"}};
    std::string locators;
    for (size_t i = 0; i < marks.size(); ++i) locators += locatorElement(static_cast<int>(i), marks[i].first, marks[i].second);
    selvy::test::TempDir dir;
    selvy::test::parseSet("", "<Locators><Locators>" + locators + "</Locators></Locators>").write(dir / "Gig.als");

    const auto result = selvy::test::kestrova("setlist rows " + selvy::test::q(dir / "Gig.als"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json rows = Json::parse(result.out);
    ASSERT_EQ(rows.size(), 3u) << rows.dump(2);

    EXPECT_EQ(rows[0]["kind"], "song");
    EXPECT_EQ(rows[0]["title"], "Song A");
    EXPECT_EQ(rows[0]["viaAbleSet"], true);
    // The skipped Verse is left out of the sections, so the second entry is Chorus with its
    // original index 2. The baseline still holds Verse at index 1 and marks it as skipped.
    ASSERT_EQ(rows[0]["sections"].size(), 2u);
    EXPECT_EQ(rows[0]["sections"][1]["mapIndex"], 2);
    EXPECT_EQ(rows[0]["baseline"][1]["skipped"], true);

    EXPECT_EQ(rows[1]["kind"], "clickLoop");
    EXPECT_EQ(rows[1]["input"], 1);
    EXPECT_EQ(rows[1]["transition"], Json::parse(R"({"gap":{"bars":2}})"));
    // The loop runs from beat 60 to 68, which is eight beats or two bars. The repeat count comes
    // from "+LOOP:2", and the count-in from the COUNT-IN locator at 56.
    EXPECT_EQ(rows[1]["loop"]["clickLoopBars"], 2);
    EXPECT_EQ(rows[1]["loop"]["loopCount"], 2);
    EXPECT_EQ(rows[1]["loop"]["clickLoopCountIn"], true);

    EXPECT_EQ(rows[2]["title"], "Song B");
    // Song B has a single section and skips nothing, and its sections come back as an empty array
    // instead of a list naming Verse.
    EXPECT_EQ(rows[2]["sections"], Json::array());
    EXPECT_EQ(rows[2]["transition"], Json::parse(R"({"gap":{"bars":1}})"));
}

TEST(SetlistRowsCommand, AnUnreadableSetFails)
{
    selvy::test::TempDir dir;
    // The file exists but its content is no set, so this is a failure while reading (exit code 1)
    // and not a usage error.
    selvy::test::writeBytes(dir / "Broken.als", "not a set");
    const auto result = selvy::test::kestrova("setlist rows " + selvy::test::q(dir / "Broken.als"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.err.empty());
}

}  // namespace
