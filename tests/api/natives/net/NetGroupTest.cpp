#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Command = net::fakes::RecordingConnectionEngine::Command;

// Groups need the peer-to-peer session, which the real core does not have yet: the recording engine.
class NetGroupTest : public NetClassesTest {
protected:
    void SetUp() override
    {
        NetClassesTest::SetUp();
        net.recording = true;
    }
    vm::VMObject* peerConnection()
    {
        vm::VMObject* connection = make(Block::ClassId::NetConnection);
        invoke(connection, "connect", {str("rtmfp:")});
        connections.peer()->connected = true;
        connections.peer()->peerToPeer = true;
        connections.commands.clear();
        return connection;
    }
    vm::VMObject* group() { return make(Block::ClassId::NetGroup, {peerConnection()->toAtom(), str("G:027f02020e6100")}); }
    std::vector<std::string> groupCommands()
    {
        std::vector<std::string> lines;
        for (const Command& command : connections.commands) {
            std::string line = std::to_string(command.method) + ":";
            for (vm::Atom value : command.arguments)
                line += " " + textOf(value);
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(NetGroupTest, JoiningNeedsAPeerToPeerConnection)
{
    vm::VMObject* server = make(Block::ClassId::NetConnection);
    invoke(server, "connect", {vm::kNullStringAtom});
    EXPECT_NE(errorOf([&] { make(Block::ClassId::NetGroup, {server->toAtom(), str("G:00")}); }).find("2126"), std::string::npos);
    connections.peer()->connected = true;
    EXPECT_NE(errorOf([&] { make(Block::ClassId::NetGroup, {server->toAtom(), str("G:027f02020e6100")}); }).find("2129"),
              std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    // The message leaves out the specifier's clear-text posting password ("abc").
    EXPECT_EQ(messageOf([&] { make(Block::ClassId::NetGroup, {server->toAtom(), str("G:027f02020e61000417616263")}); }),
              "Error #2129: Connection to G:027f02020e6100 failed.");
    group();
    EXPECT_EQ(connections.groupSpecifiers, (std::vector<std::string> {"G:027f02020e6100"}));
}

TEST_F(NetGroupTest, OperationsAreNumberedCommands)
{
    vm::VMObject* target = group();
    connections.groupAnswer = str("sent");
    EXPECT_EQ(invokeText(target, "sendToAllNeighbors", {str("m")}), "sent");
    invoke(target, "sendToNeighbor", {str("m"), str("nextIncreasing")});
    invoke(target, "sendToNearest", {str("m"), str("ab12")});
    invoke(target, "post", {str("hello")});
    connections.groupAnswer = vm::kUndefinedAtom;
    EXPECT_EQ(get(target, "receiveMode"), vm::kNullStringAtom);
    invoke(target, "close");
    EXPECT_EQ(groupCommands(), (std::vector<std::string> {"346: m allNeighbors", "346: m nextIncreasing", "345: m ab12 null null",
                                                          "344: hello", "347:", "0:"}));
}

TEST_F(NetGroupTest, ObjectRangesStayWithinTwoToThe53)
{
    vm::VMObject* target = group();
    const double kLimit = 9007199254740992.0;
    const struct {
        double start;
        double end;
        bool passes;
    } kCases[] = {{-1, 5, false}, {0, kLimit, true}, {0, kLimit + 2, false}, {kLimit + 2, 0, false}, {std::nan(""), 1, true}};
    for (const auto& c : kCases) {
        connections.commands.clear();
        const std::string error = errorOf([&] { invoke(target, "addHaveObjects", {core->doubleToAtom(c.start), core->doubleToAtom(c.end)}); });
        EXPECT_EQ(error.empty(), c.passes) << c.start << " " << c.end;
        EXPECT_EQ(connections.commands.size(), c.passes ? 1u : 0u);
        if (!c.passes) {
            EXPECT_NE(error.find("2006"), std::string::npos);
            EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));
        }
    }
    connections.commands.clear();
    invoke(target, "removeWantObjects", {integer(1), integer(2)});
    EXPECT_EQ(groupCommands(), (std::vector<std::string> {"358: false 1 2"}));
}

TEST_F(NetGroupTest, StatusesOfTheGroup)
{
    vm::VMObject* target = group();
    listen(target, {"netStatus", "status"}, [&](vm::VMObject* event) {
        return textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code"));
    });
    connections.group()->listener().status("NetGroup.Connect.Success", "status", "");
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetGroup.Connect.Success"}));
}

TEST_F(NetGroupTest, InfoCoverageAndAddressesComeFromTheJoinedGroup)
{
    vm::VMObject* target = group();
    auto* engine = connections.group();
    // Not joined yet: no figures.
    EXPECT_EQ(get(target, "info"), vm::kNullObjectAtom);
    engine->rates = std::array<double, 8> {1, 2, 3, 4, 5, 6, 7, 8};
    auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(target, "info")));
    EXPECT_EQ(getText(info, "routingSendBytesPerSecond"), "5");
    EXPECT_EQ(invokeText(info, "toString").substr(0, 66), "postingSendDataBytesPerSecond=1 postingSendControlBytesPerSecond=2");
    engine->coverageFrom = "00ff";
    EXPECT_EQ(getText(target, "localCoverageFrom"), "00ff");
    EXPECT_EQ(getText(target, "localCoverageTo"), "");
    EXPECT_EQ(invokeText(target, "convertPeerIDToGroupAddress", {str("abcd")}), "a:abcd");

    // The error number of what a read raises.
    auto errorOfReading = [&](const char* name) {
        const std::string error = errorOf([&] { get(target, name); });
        const size_t mark = error.find('#');
        return mark == std::string::npos ? error : error.substr(mark + 1, 4);
    };
    connections.peer()->connected = false;
    EXPECT_EQ(errorOfReading("localCoverageTo"), "2126");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    // The engine closing the connection closes the group: from then on the group is missing.
    connections.peer()->connected = true;
    connections.peer()->command(1, nullptr, 0);
    for (const char* name : {"info", "localCoverageFrom"})
        EXPECT_EQ(errorOfReading(name), "2154") << name;
}

} // namespace
} // namespace api::testing
