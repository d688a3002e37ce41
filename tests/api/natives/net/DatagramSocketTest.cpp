#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "display/ScriptPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/MethodFrame.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Real UDP sockets on the loopback interface; datagrams reach script through the player's queue.
class DatagramSocketTest : public NetClassesTest {
protected:
    vm::VMObject* makeSocket() { return make(Block::ClassId::DatagramSocket); }
    vm::VMObject* bytesOf(const char* text)
    {
        vm::Atom receiver = toplevel->getClass(vm::kClassByteArray)->toAtom();
        auto* bytes = static_cast<vm::VMObject*>(vm::atomPointer(toplevel->getClass(vm::kClassByteArray)->construct(0, &receiver)));
        invoke(bytes, "writeUTFBytes", {str(text)});
        return bytes;
    }
    int32_t port(vm::VMObject* socket) { return std::stoi(getText(socket, "localPort")); }
    // Runs the player's messages until the count of seen events reaches the wanted one, or a second passes.
    void waitForEvents(size_t wanted)
    {
        for (int i = 0; i < 100 && seen.size() < wanted; ++i) {
            core->player().processAsyncMessages(100);
            if (seen.size() < wanted)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    vm::VMObject* receiver()
    {
        vm::VMObject* socket = makeSocket();
        invoke(socket, "bind", {integer(0), str("127.0.0.1")});
        invoke(socket, "receive");
        listen(socket, {"data", "close", "ioError"}, [this](vm::VMObject* event) {
            if (getText(event, "type") != "data")
                return std::string();
            vm::VMObject* data = static_cast<vm::VMObject*>(vm::atomPointer(get(event, "data")));
            const std::string position = getText(data, "position");
            const std::string bytes = invokeText(data, "readUTFBytes", {integer(std::stoi(getText(data, "length")))});
            return getText(event, "srcAddress") + " " + getText(event, "srcPort") + " " + getText(event, "dstAddress") + " " +
                   getText(event, "dstPort") + " " + position + " " + bytes;
        });
        return socket;
    }
};

TEST_F(DatagramSocketTest, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::function<void(vm::VMObject*)> call;
        const char* error;
    };
    const Case cases[] = {
        {"bind to a port above 65535", [&](vm::VMObject* s) { invoke(s, "bind", {integer(65536), str("127.0.0.1")}); }, "#2003"},
        {"bind to a host name", [&](vm::VMObject* s) { invoke(s, "bind", {integer(0), str("localhost")}); }, "#2004"},
        {"connect to 0.0.0.0", [&](vm::VMObject* s) { invoke(s, "connect", {str("0.0.0.0"), integer(5000)}); }, "#2004"},
        {"connect to ::", [&](vm::VMObject* s) { invoke(s, "connect", {str("::"), integer(5000)}); }, "#2004"},
        {"connect to port 0", [&](vm::VMObject* s) { invoke(s, "connect", {str("127.0.0.1"), integer(0)}); }, "#2003"},
        {"connect to a host name", [&](vm::VMObject* s) { invoke(s, "connect", {str("localhost"), integer(5000)}); }, "#2004"},
        {"send null", [&](vm::VMObject* s) { invoke(s, "send", {vm::kNullObjectAtom}); }, "#2007"},
        {"send past the data",
         [&](vm::VMObject* s) { invoke(s, "send", {bytesOf("abc")->toAtom(), integer(1), integer(3), str("127.0.0.1"), integer(9)}); },
         "#2006"},
        {"send without an address", [&](vm::VMObject* s) { invoke(s, "send", {bytesOf("abc")->toAtom()}); }, "#2004"},
        {"send to a host name",
         [&](vm::VMObject* s) { invoke(s, "send", {bytesOf("abc")->toAtom(), integer(0), integer(0), str("localhost"), integer(9)}); },
         "#2004"},
        {"close what never bound", [&](vm::VMObject* s) { invoke(s, "close"); }, "#2002"},
    };
    for (const Case& c : cases) {
        vm::VMObject* socket = makeSocket();
        EXPECT_NE(errorOf([&] { c.call(socket); }).find(c.error), std::string::npos) << c.name;
        EXPECT_EQ(getText(socket, "bound"), "false") << c.name;
    }
    // An offset past the data leaves nothing to send, which is no error.
    vm::VMObject* socket = makeSocket();
    EXPECT_EQ(errorOf([&] { invoke(socket, "send", {bytesOf("abc")->toAtom(), integer(9), integer(0), str("127.0.0.1"), integer(9)}); }), "");
}

TEST_F(DatagramSocketTest, ADatagramArrivesWithItsAddressesAndBytes)
{
    vm::VMObject* target = receiver();
    vm::VMObject* sender = makeSocket();
    invoke(sender, "send", {bytesOf("hello")->toAtom(), integer(0), integer(0), str("127.0.0.1"), integer(port(target))});
    EXPECT_EQ(getText(sender, "bound"), "true") << "sending binds first";
    EXPECT_EQ(getText(sender, "connected"), "false");
    waitForEvents(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "data:127.0.0.1 " + std::to_string(port(sender)) + " 127.0.0.1 " + std::to_string(port(target)) + " 0 hello");
}

TEST_F(DatagramSocketTest, AnotherProgramsPeerAnswersFromItsOwnPort)
{
    // python3's own UDP socket on a kernel-chosen port: it prints the port, then sends the first
    // datagram it gets back reversed to where it came from.
    FILE* peer = popen("python3 -c 'import socket\n"
                       "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                       "s.bind((\"127.0.0.1\", 0))\n"
                       "s.settimeout(20)\n"
                       "print(s.getsockname()[1], flush=True)\n"
                       "data, source = s.recvfrom(2048)\n"
                       "s.sendto(data[::-1], source)'",
                       "r");
    ASSERT_NE(peer, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
    const int32_t peerPort = std::atoi(line);
    vm::VMObject* socket = receiver();
    invoke(socket, "send", {bytesOf("hello")->toAtom(), integer(0), integer(0), str("127.0.0.1"), integer(peerPort)});
    waitForEvents(1);
    pclose(peer);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "data:127.0.0.1 " + std::to_string(peerPort) + " 127.0.0.1 " + std::to_string(port(socket)) + " 0 olleh");
}

TEST_F(DatagramSocketTest, AConnectedSocketSendsOnlyToItsPeer)
{
    vm::VMObject* target = receiver();
    vm::VMObject* sender = makeSocket();
    invoke(sender, "connect", {str("127.0.0.1"), integer(port(target))});
    EXPECT_EQ(getText(sender, "connected"), "true");
    EXPECT_EQ(getText(sender, "remoteAddress"), "127.0.0.1");
    EXPECT_EQ(getText(sender, "remotePort"), std::to_string(port(target)));
    EXPECT_NE(errorOf([&] { invoke(sender, "send", {bytesOf("x")->toAtom(), integer(0), integer(0), str("127.0.0.1"), integer(0)}); })
                  .find("#3225"),
              std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    invoke(sender, "send", {bytesOf("abcdef")->toAtom(), integer(2), integer(3)});
    waitForEvents(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(seen[0].rfind(' ') + 1), "cde");
    // Used to the end: only the stack keeps the receiver from the collector, which closes it.
    EXPECT_EQ(getText(target, "bound"), "true");
}

TEST_F(DatagramSocketTest, AClosedSocketNeverBindsAgainAndSendsNoCloseEvent)
{
    vm::VMObject* socket = receiver();
    invoke(socket, "close");
    EXPECT_EQ(getText(socket, "bound"), "false");
    EXPECT_EQ(getText(socket, "localAddress"), "null");
    EXPECT_EQ(getText(socket, "localPort"), "0");
    EXPECT_NE(errorOf([&] { invoke(socket, "bind", {integer(0), str("127.0.0.1")}); }).find("#2002"), std::string::npos);
    EXPECT_NE(errorOf([&] { invoke(socket, "receive"); }).find("#2002"), std::string::npos);
    core->player().processAsyncMessages(100);
    EXPECT_TRUE(seen.empty());
}

TEST_F(DatagramSocketTest, StoppingTheMovieThatBoundASocketWithdrawsItSilentlyAndLeavesOthersAlone)
{
    display::ScriptPlayer stopped(nullptr);
    vm::VMObject* withdrawn = nullptr;
    {
        vm::MethodFrame frame;
        frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(25),
                                                            vm::VMCore::kApiVersionCount - 1, &stopped));
        withdrawn = receiver();
        frame.exit(core);
    }
    vm::VMObject* kept = receiver();
    const int32_t withdrawnPort = port(withdrawn);
    core->forgetMovie(&stopped);
    // The manager deletes the withdrawn socket now; its script object must not reach it again.
    core->player().asyncManager().sweep(&core->player());
    EXPECT_EQ(getText(withdrawn, "bound"), "false");
    EXPECT_EQ(getText(withdrawn, "localPort"), "0");
    EXPECT_NE(errorOf([&] { invoke(withdrawn, "close"); }).find("#2002"), std::string::npos);
    EXPECT_NE(errorOf([&] { invoke(withdrawn, "receive"); }).find("#2002"), std::string::npos);

    invoke(kept, "send", {bytesOf("to kept")->toAtom(), integer(0), integer(0), str("127.0.0.1"), integer(port(kept))});
    invoke(kept, "send", {bytesOf("to withdrawn")->toAtom(), integer(0), integer(0), str("127.0.0.1"), integer(withdrawnPort)});
    waitForEvents(2);
    ASSERT_EQ(seen.size(), 1u) << "no close event for the withdrawn socket, and nothing reaches it";
    EXPECT_EQ(seen[0].substr(seen[0].rfind("to ")), "to kept");
}

TEST_F(DatagramSocketTest, OnlyApplicationContentMakesOneAndItIsSupportedAboveApiLevel30)
{
    const vm::Atom type = classObject(Block::ClassId::DatagramSocket)->toAtom();
    EXPECT_EQ(textOf(toplevel->getPublicProperty(type, text("isSupported"))), "true");
    core->player().rootPlayer->apiVersion = 30;
    EXPECT_EQ(textOf(toplevel->getPublicProperty(type, text("isSupported"))), "false");

    net.sandbox = RecordingSystemServices::kRemote;
    EXPECT_NE(errorOf([&] { makeSocket(); }).find("#3205"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    net.sandbox = RecordingSystemServices::kRuntime;
    EXPECT_EQ(errorOf([&] { makeSocket(); }), "");
}

} // namespace
} // namespace api::testing
