// Interoperation with liblo, an independent OSC implementation (Debian's liblo-tools):
// what `oscsend` writes our decoder reads, and what our encoder writes `oscdump` reads.
#include "link/FakeCompanion.h"
#include "link/OSCClient.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using selvy::link::OSCClient;
using Message = OSCClient::Message;

bool haveTool(const char* name) { return selvy::test::run(std::string("command -v ") + name + " >/dev/null 2>&1").exitCode == 0; }

struct LibloCase {
    const char* label;
    std::vector<std::string> oscArguments;  ///< address, type tags, values as the tools take them
    Message message;
    std::string dumpLine;  ///< how oscdump prints the message (after its time stamp)
};

void PrintTo(const LibloCase& c, std::ostream* out) { *out << c.label; }

const std::vector<LibloCase>& libloCases()
{
    static const std::vector<LibloCase> cases = {
        {"no arguments", {"/selvy/ping"}, Message{"/selvy/ping", {}}, "/selvy/ping "},
        {"one JSON string", {"/selvy/dialog", "s", "{}"}, Message{"/selvy/dialog", {std::string("{}")}}, "/selvy/dialog s \"{}\""},
        {"string int float", {"/selvy/x", "sif", "a b", "3", "1.5"}, Message{"/selvy/x", {std::string("a b"), int32_t{3}, 1.5f}},
         "/selvy/x sif \"a b\" 3 1.500000"},
        {"negative int", {"/n", "i", "-7"}, Message{"/n", {int32_t{-7}}}, "/n i -7"},
        {"four byte string", {"/abc", "s", "abcd"}, Message{"/abc", {std::string("abcd")}}, "/abc s \"abcd\""},
        {"empty string", {"/e", "ss", "", "x"}, Message{"/e", {std::string(), std::string("x")}}, "/e ss \"\" \"x\""},
    };
    return cases;
}

class OSCLiblo : public testing::TestWithParam<LibloCase> {
protected:
    void SetUp() override
    {
        if (!haveTool("oscsend") || !haveTool("oscdump"))
            GTEST_SKIP() << "liblo-tools (oscsend, oscdump) is not installed; scripts/deps installs it";
    }

    std::string quotedArguments() const
    {
        std::string line;
        for (const std::string& argument : GetParam().oscArguments) line += " " + selvy::test::shellQuote(argument);
        return line;
    }
};

TEST_P(OSCLiblo, OurDecoderReadsWhatOscsendWritesToAFile)
{
    const auto result = selvy::test::run("oscsend -" + quotedArguments());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<uint8_t> bytes(result.out.begin(), result.out.end());
    EXPECT_EQ(Message::decode(bytes), GetParam().message);
    EXPECT_EQ(GetParam().message.encode(), bytes) << "our encoder writes the same bytes as liblo";
}

TEST_P(OSCLiblo, OurDecoderReadsWhatOscsendSendsOverUDP)
{
    selvy::test::FakeCompanion fake([](const selvy::test::ReceivedRequest&) { return std::vector<selvy::test::FakeReply>{}; });
    const auto result = selvy::test::run("oscsend 127.0.0.1 " + std::to_string(fake.port()) + quotedArguments());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Up to half a minute for the fake's thread to take the datagram in: a hang guard, far beyond
    // what any machine takes.
    for (int i = 0; i < 3000 && fake.received().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(fake.received().size(), 1u);
    EXPECT_EQ(fake.received()[0].message, GetParam().message);
}

TEST_P(OSCLiblo, OscdumpReadsWhatOurEncoderSends)
{
    // A free port: bind one, learn it, let it go for oscdump.
    uint16_t port = 0;
    {
        selvy::test::FakeCompanion probe([](const selvy::test::ReceivedRequest&) { return std::vector<selvy::test::FakeReply>{}; });
        port = probe.port();
    }
    selvy::test::TempDir dir;
    const std::string dumpFile = (dir / "dump.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, dumpFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string portText = std::to_string(port);
    std::vector<char*> argv = {const_cast<char*>("oscdump"), const_cast<char*>("-L"), const_cast<char*>(portText.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "oscdump", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // oscdump needs a moment to bind: send until a line shows up (each try is one line), for up
    // to half a minute on a busy machine.
    const std::vector<uint8_t> bytes = GetParam().message.encode();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::string dump;
    for (int i = 0; i < 600 && dump.find('\n') == std::string::npos; ++i) {
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dump = selvy::test::readBytes(dumpFile);
    }
    ::close(fd);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);

    const size_t lineEnd = dump.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << "oscdump printed nothing";
    const std::string line = dump.substr(0, lineEnd);
    // Each line starts with a time stamp and a blank.
    ASSERT_NE(line.find(' '), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.find(' ') + 1), GetParam().dumpLine);
}

INSTANTIATE_TEST_SUITE_P(Messages, OSCLiblo, testing::ValuesIn(libloCases()), selvy::test::LabelName{});

}  // namespace
