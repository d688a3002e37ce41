// A debugger session against the tests' client (debugger_client.py) on loopback: connecting out
// with retries and the address prompt, listening, the initial state, breakpoints, a halt served
// until the client steps or leaves, the password proof, session markers and the payload cap.

#include "diagnostics/debugger/DebuggerHost.h"
#include "diagnostics/debugger/DebuggerWire.h"
#include "diagnostics/debugger/PasswordProof.h"
#include "diagnostics/debugger/PlayerDebugger.h"
#include "platform/ios/base/CTDoActionsManager.h"
#include "tests/diagnostics/DebuggerClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using diag::DataRecorder;
using diag::DebuggerFrameRecord;
using diag::DebuggerSettings;
using diag::PlayerDebugger;
using diag::PlayerDebuggerAgent;

using diag::testing::DebuggerClient;

std::string hex(const DataRecorder& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int32_t i = 0; i < bytes.length(); ++i) {
        text += digits[bytes.data()[i] >> 4];
        text += digits[bytes.data()[i] & 15];
    }
    return text;
}

std::string hexText(const std::string& text)
{
    DataRecorder bytes;
    bytes.writeString(text.c_str());
    return hex(bytes);
}

std::string u32(uint32_t value)
{
    DataRecorder bytes;
    bytes.writeU32(value);
    return hex(bytes);
}

// The type of a "recv TYPE HEX" report, -1 for other reports.
int32_t typeOf(const std::string& report)
{
    return report.rfind("recv ", 0) == 0 ? std::atoi(report.c_str() + 5) : -1;
}

std::vector<int32_t> typesOf(const std::vector<std::string>& reports)
{
    std::vector<int32_t> types;
    for (const std::string& report : reports)
        if (typeOf(report) >= 0)
            types.push_back(typeOf(report));
    return types;
}

// A port on 127.0.0.1 that refuses: bound once, then let go.
int32_t refusingPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// The player around the session, as far as it goes: its settings, the prompt's scripted
// answers, the halted state and what it was asked to do.
class TestHost final : public diag::DebuggerHost
{
public:
    DebuggerSettings settings;
    std::deque<std::string> answers;
    std::vector<std::string> log;
    bool halted = false;
    std::function<int32_t(const std::string&, int32_t)> accept;

    DebuggerSettings debuggerSettings() override { return settings; }
    std::string promptDebuggerAddress() override
    {
        log.push_back("prompt");
        if (answers.empty())
            return {};
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int32_t waitForDebugger(const std::string& host, int32_t port) override
    {
        log.push_back("wait " + host);
        return accept ? accept(host, port) : -1;
    }
    void sleepMs(uint32_t milliseconds) override
    {
        log.push_back("sleep " + std::to_string(milliseconds));
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    uint32_t contentVersion() override { return 25; }
    std::string rootMovieUrl() override { return "file:///game.mov"; }
    void requestHalt() override
    {
        log.push_back("halt");
        halted = true;
    }
    void resume() override
    {
        log.push_back("resume");
        halted = false;
    }
    bool isHalted() override { return halted; }
    void terminate() override { log.push_back("terminate"); }
    bool canTerminate() override { return false; }
    void viewCommand(uint32_t message, const std::string& text) override
    {
        log.push_back("view " + std::to_string(message) + (text.empty() ? "" : " " + text));
    }
    void toggleHighQuality() override { log.push_back("high quality"); }
    diag::DebuggerViewState viewState() override { return {}; }
    int32_t scriptTimeLimit() override { return timeLimit; }
    void setScriptTimeLimit(int32_t milliseconds) override { timeLimit = milliseconds; }
    bool scriptStuckDisabled() override { return false; }
    bool scriptStuckDialogDisabled() override { return stuckDialogDisabled; }
    void setScriptStuckDialogDisabled(bool disabled) override { stuckDialogDisabled = disabled; }
    int32_t timeLimit = 15000;
    bool stuckDialogDisabled = false;
};

// One script, Main (file 1), whose lines 12 and 13 carry line records.
class TestTarget final : public diag::DebuggerTarget
{
public:
    std::vector<std::string> log;

    void writeScripts(DataRecorder& out, bool wideLines) override
    {
        int32_t start = diag::beginMessage(out, diag::OutMessage::ScriptCount);
        out.writeU32(1);
        out.writeU32(0);
        diag::finishMessage(out, start);
        start = diag::beginMessage(out, diag::OutMessage::Script);
        out.writeU32(1);
        out.writeU32(0);
        out.writeString("Main");
        out.writeString("");
        out.writeU32(0);
        diag::finishMessage(out, start);
        diag::writeBreakpointsSet(out, nullptr, 0, wideLines);
    }
    bool setBreakpoint(uint32_t fileIndex, uint32_t line) override
    {
        log.push_back("break " + std::to_string(fileIndex) + ":" + std::to_string(line));
        return fileIndex == 1 && (line == 12 || line == 13);
    }
    void clearBreakpoint(uint32_t, uint32_t) override {}
    void clearAllBreakpoints() override {}
    bool step(StepMode mode) override
    {
        log.push_back("step " + std::to_string(mode));
        return true;
    }
    void writeFrame(DataRecorder& out, int32_t depth) override
    {
        out.writeU32(uint32_t(depth));
        out.writeU32(0);
    }
    void writeVariable(DataRecorder&, uint64_t, const char* name, uint32_t flags) override
    {
        log.push_back(std::string("get ") + (name ? name : "(null)") + " " + std::to_string(flags));
        if (duringGet)
            duringGet();
    }
    std::function<void()> duringGet;
    bool setWatch(uint64_t id, const char* name, uint16_t flags, uint16_t tag, uint16_t& previousFlags,
                  uint16_t& previousTag) override
    {
        log.push_back("watch " + std::to_string(id) + " " + (name ? name : "(null)") + " " + std::to_string(flags) + " " +
                      std::to_string(tag));
        previousFlags = 2;
        previousTag = 7;
        return flags != 1;
    }
    bool setVariable(uint64_t id, const char* name, const char* typeName, const char* valueText,
                     diag::DebuggerValue& stored) override
    {
        log.push_back("set " + std::to_string(id) + " " + name + " " + typeName + " " + valueText);
        stored = diag::PlayerDebugger::parseValue(valueText, typeName);
        return true;
    }
    void callFunction(DataRecorder& out, bool construct, int32_t frame, const diag::DebuggerArgument& self,
                      const char* name, const std::vector<diag::DebuggerArgument>& arguments) override
    {
        std::string line = std::string(construct ? "construct " : "call ") + std::to_string(frame) + " " + self.type + " " +
                           self.text + " " + name;
        for (const diag::DebuggerArgument& argument : arguments)
            line += " " + argument.type + ":" + argument.text;
        log.push_back(line);
        out.writeU8(uint8_t(arguments.size()));
    }
    void writeFunctionNames(DataRecorder& out, uint32_t fileIndex, int32_t line) override
    {
        out.writeU32(fileIndex);
        out.writeU32(uint32_t(line));
    }
    void evaluateOperator(DataRecorder& out, uint8_t op, const char*, const char* leftText, const char*,
                          const char* rightText) override
    {
        log.push_back("operator " + std::to_string(op) + " " + leftText + " " + rightText);
        out.writeU8(op);
    }
    bool debugInformationInStep() override { return true; }
    bool placedObjects(std::vector<diag::DebuggerPlacedObject>&) override { return false; }
    bool setFocus(uint64_t id) override
    {
        log.push_back("focus " + std::to_string(id));
        return id == kClipId;
    }
    bool focusProperties(std::array<std::optional<std::string>, 22>& texts) override
    {
        texts = properties;
        return true;
    }
    void setProperty(int32_t index, const char* typeName, const char* valueText) override
    {
        log.push_back("property " + std::to_string(index) + " " + typeName + " " + valueText);
        properties[size_t(index)] = valueText;
    }
    uint32_t movieCount() override { return 0; }
    bool movieRecord(uint32_t, diag::DebuggerMovieRecord&) override { return false; }
    void movieFile(uint32_t, bool, std::vector<uint8_t>&) override {}
    int32_t breakMovieIndex() override { return -1; }
    void haltForFault() override { log.push_back("fault halt"); }
    bool consoleTraceLevel(int32_t* level) override
    {
        *level = traceLevel;
        return true;
    }
    void setConsoleTraceLevel(int32_t level) override { traceLevel = level; }
    bool verbose(bool* on) override
    {
        *on = verboseOn;
        return true;
    }
    void setVerbose(bool on) override { verboseOn = on; }
    bool setPassAllExceptions(bool on) override
    {
        passAllExceptions = on;
        return true;
    }
    bool passAllExceptions = false;
    int32_t evaluationTimeLimit(bool setter) override { return limits[setter]; }
    void setEvaluationTimeLimit(bool setter, int32_t milliseconds) override { limits[setter] = milliseconds; }
    // The one movie clip the client may focus, with what the player reads of its properties.
    static constexpr uint64_t kClipId = 77;
    std::array<std::optional<std::string>, 22> properties;
    int32_t traceLevel = 0;
    bool verboseOn = false;
    int32_t limits[2] = {1500, 5000};
};

// The player's halting as a single-thread player does it: the halted thread serves the session.
class SessionHalt final : public platform::DoActionsManager::Host
{
public:
    SessionHalt(TestHost& host, PlayerDebugger& session) : host_(host), session_(session) {}

    void haltWork(int32_t) override {}
    void setHalted(bool halted) override { host_.halted = halted; }
    void serviceWhileHalted() override { session_.serviceWhileHalted(); }
    void sendContinued() override { session_.sendContinued(); }
    void waitSafely(const std::function<void()>& wait) override { wait(); }

private:
    TestHost& host_;
    PlayerDebugger& session_;
};

class DebuggerSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.settings.machine = "127.0.0.1";
        host.settings.connectPort = refusingPort();
        manager.setThreaded(false);
    }
    // The main session with a password, connected to a client that listens.
    void connectThroughClient()
    {
        host.settings.connectPort = client.listen();
        session.setMoviePassword("opensesame");
        ASSERT_TRUE(session.isConnected());
        ASSERT_EQ(client.next(), "connected");
        initial = client.until("recv 15 ");
    }
    // Serves the client's requests as the frame step does until done holds; false after 10 s.
    bool serveUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) {
            session.events().waitFor(10);
            session.poll();
        }
        return done();
    }

    TestHost host;
    TestTarget target;
    PlayerDebuggerAgent agent;
    PlayerDebugger session {agent, host, target, true};
    SessionHalt halting {host, session};
    platform::CTDoActionsManager manager {halting};
    DebuggerClient client;
    std::vector<std::string> initial;
};

TEST_F(DebuggerSessionTest, NoMachineNoLocalhostAndDontShowMakeNoAttemptAndThePlayerRunsOn)
{
    host.settings.machine.clear();
    host.settings.dontShow = true;
    session.setMoviePassword("x");
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(host.log, std::vector<std::string> {"resume"});
}

TEST_F(DebuggerSessionTest, ARefusingHostIsTriedFourTimesThenThePromptAsks)
{
    session.setMoviePassword("x");
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(host.log, (std::vector<std::string> {"sleep 10", "sleep 10", "sleep 10", "prompt", "resume"}))
        << "a cancelled prompt lets the player run on";
}

TEST_F(DebuggerSessionTest, TheAnsweredPromptConnectsAndTheInitialStateArrivesInOrder)
{
    host.answers = {"127.0.0.1"};
    host.settings.machine = "";
    host.settings.connectPort = client.listen();
    session.setMoviePassword("opensesame");
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(client.next(), "connected");
    EXPECT_EQ(host.log, (std::vector<std::string> {"prompt", "halt"}));
    const std::vector<std::string> reports = client.until("recv 15 ");
    ASSERT_EQ(typesOf(reports), (std::vector<int32_t> {62, 26, 12, 12, 20, 14, 19, 15}));
    EXPECT_EQ(reports[0], "recv 62 " + u32(1));
    EXPECT_EQ(reports[1], "recv 26 " + u32(25) + "08");
    EXPECT_EQ(reports[2], "recv 12 " + hexText("movie") + hexText("file:///game.mov"));
    EXPECT_EQ(reports[3].find(hexText("opensesame").substr(0, 20)), std::string::npos) << "the password stays home";
    EXPECT_EQ(reports[3].rfind("recv 12 " + hexText("nonce").substr(0, 10), 0), 0u);
}

TEST_F(DebuggerSessionTest, ListenModeAcceptsTheClientAndATakenPortFails)
{
    host.settings.listenForConnection = true;
    host.settings.listenPort = refusingPort();
    host.accept = [](const std::string& address, int32_t port) { return diag::acceptDebuggerConnection(address, port, 10000); };
    std::thread dial([&] {
        for (int i = 0; i < 200 && !session.isConnected(); ++i) {
            client.command("connect 127.0.0.1 " + std::to_string(host.settings.listenPort));
            if (client.next() == "connected")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    session.setMoviePassword("x");
    dial.join();
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(host.log.front(), "wait 127.0.0.1");
    EXPECT_EQ(typesOf(client.until("recv 15 ")).back(), 15);

    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size);
    EXPECT_EQ(diag::acceptDebuggerConnection("127.0.0.1", ntohs(address.sin_port), 100), diag::kListenFailed);
    close(taken);
}

TEST_F(DebuggerSessionTest, ASingleThreadHaltIsServedUntilTheClientStepsOrLeaves)
{
    connectThroughClient();
    client.command("send 17 " + u32(0) + u32(diag::narrowLocation(1, 12)));
    client.command("send 17 " + u32(0) + u32(diag::narrowLocation(1, 40)));
    client.command("send 28 " + hexText("notify_on_failure") + hexText("ON"));
    client.command("send 17 " + u32(0) + u32(diag::narrowLocation(1, 41)));
    ASSERT_TRUE(serveUntil([&] { return target.log.size() >= 3; }));
    EXPECT_EQ(client.until("recv 19 ")[0], "recv 19 " + u32(1) + u32(diag::narrowLocation(1, 12)));
    EXPECT_EQ(client.until("recv 32 ").back(), "recv 32 " + hexText("notify_on_failure") + hexText("true"));
    EXPECT_EQ(client.until("recv 19 ").back(), "recv 19 " + u32(0)) << "a refused request, now that failures are told";

    // The player halts at Main:12; the client asks for the frame, then steps over.
    DebuggerFrameRecord where {1, 12, 7, "Main()"};
    session.sendBreak(where, 7, "Main()\n", {where});
    client.command("send 26 " + u32(0));
    client.command("send 20");
    EXPECT_TRUE(manager.waitForResume(platform::DoActionsManager::kDebuggerToken));
    EXPECT_EQ(typesOf(client.until("recv 17 ")), (std::vector<int32_t> {16, 27, 31, 17}));
    EXPECT_EQ(target.log.back(), "step 2");
    EXPECT_FALSE(host.halted);

    // The next break; the client goes away without a continue and the player runs on.
    session.sendBreak({1, 13, 7, "Main()"}, 7, "Main()\n", {});
    EXPECT_EQ(typesOf(client.until("recv 27 ")), (std::vector<int32_t> {16, 27}));
    client.command("close");
    EXPECT_TRUE(manager.waitForResume(platform::DoActionsManager::kDebuggerToken));
    EXPECT_FALSE(session.isConnected());
    EXPECT_FALSE(host.halted);
}

TEST_F(DebuggerSessionTest, GettersWritesCallsExitAndTerminationWaitForThePasswordProof)
{
    connectThroughClient();
    const std::string assignment = "send 11 " + std::string(16, '0') + hexText("score") + hexText("number") + hexText("4");
    const std::string operation = "send 52 " + u32(7) + "02" + hexText("string") + hexText("a") + hexText("object") + hexText("5");
    const std::string call = "send 48 " + u32(0) + u32(1) + hexText("object") + hexText("5") + hexText("fail") + u32(1) +
                             hexText("string") + hexText("x");
    client.command("send 34 " + std::string(16, '0') + hexText("score"));
    client.command(assignment);
    client.command(operation);
    client.command(call);
    client.command("prove wrong");
    client.command("send 34 " + std::string(16, '0') + hexText("score"));
    client.command("prove opensesame");
    client.command("send 25 " + std::string(16, '0') + hexText("score") + u32(3));
    client.command(assignment);
    client.command(operation);
    client.command(call);
    ASSERT_TRUE(serveUntil([&] { return target.log.size() >= 6; }));
    EXPECT_EQ(target.log, (std::vector<std::string> {"get score 2", "get score 2", "get score 3", "set 0 score number 4",
                                                     "operator 2 a 5", "call 1 object 5 fail string:x"}))
        << "getters, writes, operators and calls run only for the proven client";
    std::vector<std::string> answers;
    for (int i = 0; i < 3; ++i)
        for (const std::string& report : client.until("recv 30 "))
            if (typeOf(report) == 12)
                answers.push_back(report);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "recv 12 " + hexText("authenticated") + hexText("false"));
    EXPECT_EQ(answers[1], "recv 12 " + hexText("authenticated") + hexText("true"));
    EXPECT_EQ(client.until("recv 57 ").back(), "recv 57 " + u32(7) + "02");
    EXPECT_EQ(client.until("recv 54 ").back(), "recv 54 01");
    client.command("send 13 01");
    ASSERT_TRUE(serveUntil([&] { return !session.isConnected(); }));
    EXPECT_EQ(host.log.back(), "terminate");
}

TEST_F(DebuggerSessionTest, AnUnprovenExitOnlyDisconnects)
{
    connectThroughClient();
    client.command("send 13 01");
    ASSERT_TRUE(serveUntil([&] { return !session.isConnected(); }));
    EXPECT_EQ(host.log.back(), "resume");
}

TEST_F(DebuggerSessionTest, OptionsFollowTheTruthRuleAndTheTraceLevelReadsBackUnderItsOwnName)
{
    connectThroughClient();
    struct Case {
        const char* request;
        const char* name;
        const char* value;
    } cases[] = {
        {"28 break_on_fault ON", "break_on_fault", "true"},
        {"28 break_on_fault yes", "break_on_fault", "false"},
        {"28 Wide_Line_Debugger 1", "wide_line_debugger", "true"},
        {"28 astrace 3", "astrace", "undefined"},
        {"27 trace", "trace", "3"},
        {"27 can_call_functions", "can_call_functions", "true"},
        {"27 no_such_option", "no_such_option", "undefined"},
        {"28 script_timeout 30", "script_timeout", "30"},
        {"28 disable_script_stuck true", "disable_script_stuck", "false"},
        {"28 disable_script_stuck_dialog On", "disable_script_stuck_dialog", "true"},
        {"28 Invoke_Setters 1", "invoke_setters", "true"},
        {"28 getter_timeout 900", "getter_timeout", "900"},
        {"27 setter_timeout", "setter_timeout", "5000"},
        {"28 verbose TRUE", "verbose", "true"},
        {"27 can_terminate", "can_terminate", "false"},
    };
    for (const Case& c : cases) {
        std::string request = c.request;
        const size_t first = request.find(' ');
        const size_t second = request.find(' ', first + 1);
        std::string payload = hexText(request.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
        if (second != std::string::npos)
            payload += hexText(request.substr(second + 1));
        client.command("send " + request.substr(0, first) + " " + payload);
        ASSERT_TRUE(session.events().waitFor(10000)) << c.request;
        session.poll();
        EXPECT_EQ(client.until("recv 32 ").back(), "recv 32 " + hexText(c.name) + hexText(c.value)) << c.request;
    }
    EXPECT_EQ(target.traceLevel, 3);
    EXPECT_EQ(host.timeLimit, 30) << "the written disable_script_stuck is ignored";
    EXPECT_TRUE(host.stuckDialogDisabled);
    EXPECT_EQ(target.limits[0], 900);
    EXPECT_TRUE(target.verboseOn);

    client.command("send 51 01");
    ASSERT_TRUE(serveUntil([&] { return target.passAllExceptions; }));
    EXPECT_EQ(client.until("recv 56 ").back(), "recv 56 01");
}

// The bytes of a member report, as the session should write them.
std::string member(uint32_t type, const std::string& name, uint16_t code, uint32_t flags,
                   const std::function<void(DataRecorder&)>& value)
{
    DataRecorder bytes;
    bytes.writeU64(5);
    bytes.writeString(name.c_str());
    bytes.writeU16(code);
    bytes.writeU32(flags);
    value(bytes);
    return "recv " + std::to_string(type) + " " + hex(bytes);
}

TEST_F(DebuggerSessionTest, MembersTravelByTheirKindAndSquelchLetsOnlyTheVersionThrough)
{
    connectThroughClient();
    using Value = diag::DebuggerValue;
    session.sendVariable(5, "score", {Value::kNumber, false, 12, 0, ""}, 0);
    session.sendVariable(5, "$version", {Value::kString, false, 0, 0, "LNX 1,0,0,0"}, 0);
    session.variableDeleted(5, "score");
    client.command("send 24 " + u32(0));
    ASSERT_TRUE(serveUntil([&] { return !session.squelched(); }));
    EXPECT_EQ(client.until("recv 29 "), (std::vector<std::string> {
        member(10, "$version", 2, 0, [](DataRecorder& out) { out.writeString("LNX 1,0,0,0"); }),
        "recv 29 " + u32(0)})) << "squelched, only the version went out";

    struct Case {
        Value value;
        uint32_t flags;
        std::string expected;
    } cases[] = {
        {{Value::kBoolean, true, 0, 0, ""}, 0, member(28, "m", 1, 0, [](DataRecorder& out) { out.writeU8(1); })},
        {{Value::kString, false, 0, 0, "12"}, 0, member(10, "m", 2, 0, [](DataRecorder& out) { out.writeString("12"); })},
        {{Value::kNumber, false, 12, 0, ""}, 2, member(28, "m", 0, 2, [](DataRecorder& out) { out.writeF64(12.0); })},
        {{Value::kNull, false, 0, 0, ""}, 0, member(28, "m", 5, 0, [](DataRecorder&) {})},
        {{Value::kMovieClip, false, 0, 0x1234, ""}, 0, member(28, "m", 4, 0, [](DataRecorder& out) { out.writeU64(0x1234); })},
        {{Value::kOther, false, 0, 0, "[type Function]"}, 0,
         member(10, "m", 6, 0, [](DataRecorder& out) { out.writeString("[type Function]"); })},
    };
    for (const Case& c : cases) {
        session.sendVariable(5, "m", c.value, 1);
        session.sendVariable(5, "m", c.value, c.flags);
        EXPECT_EQ(client.next(), c.expected) << "flag 1 goes out only with enumerate_override";
    }
    session.variableDeleted(5, "m");
    EXPECT_EQ(client.next(), "recv 11 05" + std::string(14, '0') + hexText("m"));
}

TEST_F(DebuggerSessionTest, EachChangeOfSessionIsMarkedOnce)
{
    connectThroughClient();
    client.command("send 28 " + hexText("invoke_setters") + hexText("on"));
    client.command("send 28 " + hexText("concurrent_debugger") + hexText("true"));
    ASSERT_TRUE(serveUntil([&] { return agent.concurrent(); }));
    client.until("recv 32 ");
    client.until("recv 32 ");
    PlayerDebugger worker(agent, host, target, false);
    ASSERT_TRUE(worker.connect(true));
    EXPECT_TRUE(worker.invokeSetters()) << "a joining worker takes on the options already set";
    for (PlayerDebugger* speaker : {&session, &session, &worker, &session}) {
        diag::writeEmptyMessage(speaker->out(), diag::OutMessage::BreakpointsWanted);
        speaker->flush();
    }
    std::vector<std::string> markers;
    for (int i = 0; i < 5; ++i)
        for (const std::string& report : client.until("recv 15 "))
            if (typeOf(report) == 62)
                markers.push_back(report);
    EXPECT_EQ(markers, (std::vector<std::string> {"recv 62 " + u32(2), "recv 62 " + u32(1), "recv 62 " + u32(2),
                                                  "recv 62 " + u32(1)}))
        << "the worker's initial state, then one marker per change of speaker";
}

// Message 25 goes out once per answer, and only after something was sent since the last one;
// the frame step waits until the client answers.
TEST_F(DebuggerSessionTest, AProcessedTagHoldsTheFramesUntilTheClientAnswers)
{
    connectThroughClient();
    client.command("tags hold");
    ASSERT_EQ(client.next(), "tags held");
    EXPECT_FALSE(session.poll());
    session.noteTagProcessed();
    session.noteTagProcessed();
    EXPECT_TRUE(session.poll()) << "the frame waits";
    client.command("send 23");
    EXPECT_TRUE(serveUntil([&] { return !session.poll(); }));
    session.noteTagProcessed();
    session.sendTrace("after");
    session.noteTagProcessed();
    EXPECT_EQ(typesOf(client.until("recv 5 ")), (std::vector<int32_t> {25, 5})) << "one 25 while unanswered, none without news";
    EXPECT_EQ(client.next(), "recv 25 ");
}

// Without concurrent mode a worker's session joins silently: what it builds is dropped, and it
// does not halt its player, which no client could then resume.
TEST_F(DebuggerSessionTest, AWorkersSessionWithoutConcurrentModeSaysNothingAndDoesNotHalt)
{
    connectThroughClient();
    host.log.clear();
    PlayerDebugger worker(agent, host, target, false);
    EXPECT_TRUE(worker.connect(true));
    EXPECT_EQ(host.log, std::vector<std::string> {}) << "no halt asked for";
    worker.sendTrace("unheard");
    session.sendTrace("heard");
    EXPECT_EQ(client.until("recv 5 ").back(), "recv 5 " + hexText("heard")) << "the worker's trace is dropped";
}

TEST_F(DebuggerSessionTest, AFrameOverTheCapClosesTheConnection)
{
    connectThroughClient();
    client.command("raw " + u32((16u << 20) + 1) + u32(15));
    EXPECT_TRUE(serveUntil([&] { return !session.isConnected(); }));
    EXPECT_EQ(client.until("eof").back(), "eof");
}

TEST_F(DebuggerSessionTest, FaultsAreToldAndHaltOnlyWithBreakOnFaultOutsideTheClientsRequests)
{
    connectThroughClient();
    session.reportError(PlayerDebugger::kConsoleError, "unheard\r\n");
    session.reportError(PlayerDebugger::kTargetNotFound, "_root.door");
    EXPECT_EQ(client.next(), "recv 6 " + hexText("Target not found: Target=\"_root.door\" Base=\"?\""))
        << "console errors are off at first";
    EXPECT_TRUE(target.log.empty()) << "without break_on_fault nothing halts";

    client.command("send 28 " + hexText("break_on_fault") + hexText("on"));
    client.command("send 28 " + hexText("console_errors") + hexText("on"));
    ASSERT_TRUE(serveUntil([&] { return session.consoleErrors(); }));
    client.until("recv 32 ");
    client.until("recv 32 ");
    session.reportError(PlayerDebugger::kConsoleError, "bad\r\n");
    EXPECT_EQ(client.next(), "recv 44 " + hexText("bad"));
    session.reportError(PlayerDebugger::kUrlNotOpened, "http://127.0.0.1/x");
    EXPECT_EQ(client.next(), "recv 24 " + hexText("http://127.0.0.1/x"));
    EXPECT_EQ(target.log, std::vector<std::string> {"fault halt"}) << "a console error halts, an unopened URL does not";
    EXPECT_EQ(session.breakReason(), 3);

    // A getter of the client's that throws is told, and does not halt.
    target.duringGet = [&] { session.reportError(PlayerDebugger::kException, "boom", "", {1, 2}); };
    client.command("send 25 " + std::string(16, '0') + hexText("x"));
    ASSERT_TRUE(serveUntil([&] { return target.log.size() >= 2; }));
    EXPECT_EQ(target.log, (std::vector<std::string> {"fault halt", "get x 2"}));
    EXPECT_EQ(client.next(), "recv 36 " + u32(0) + hexText("boom") + "010102");
    EXPECT_EQ(typeOf(client.next()), 30);
}

TEST_F(DebuggerSessionTest, ActionsAreNeitherToldNorChangedAndARunningPlayerHasNoBreakMovie)
{
    connectThroughClient();
    client.command("send 37 0300" "0000" + u32(0) + u32(0));
    client.command("send 35 ");
    // A request the target logs marks the two as served.
    client.command("send 25 " + std::string(16, '0') + hexText("x"));
    ASSERT_TRUE(serveUntil([&] { return !target.log.empty(); }));
    EXPECT_EQ(client.until("recv 41 ").back(), "recv 41 0300" "0000" + u32(0) + u32(0));
    EXPECT_EQ(client.until("recv 40 ").back(), "recv 40 0000" "ffff" "ffffffff" "ffffffff" "ffffffff");
}

// Each readable property of the focus clip is told once, then again only when it changed; the
// client's property writes wait for its proof, and a focus on what is no clip tells nothing.
TEST_F(DebuggerSessionTest, TheFocusClipsPropertiesAreToldWhenTheyChange)
{
    connectThroughClient();
    target.properties[0] = "20";
    target.properties[7] = "true";
    const std::string focus = "send 14 " + u32(uint32_t(TestTarget::kClipId)) + u32(0);
    const std::string moveTo55 = "send 12 " + std::string(16, '0') + "0000" + hexText("number") + hexText("55");
    client.command("send 14 " + u32(5) + u32(0));
    client.command(moveTo55);
    client.command(focus);
    client.command(moveTo55);
    client.command("prove opensesame");
    client.command(moveTo55);
    ASSERT_TRUE(serveUntil([&] { return target.log.size() >= 3; }));
    EXPECT_EQ(target.log, (std::vector<std::string> {"focus 5", "focus 77", "property 0 number 55"}));
    const std::string clip = u32(uint32_t(TestTarget::kClipId)) + u32(0);
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0000" + hexText("20"));
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0700" + hexText("true"));
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0000" + hexText("55"));
    // The frame step tells what changed by itself, and only that.
    target.properties[7] = "false";
    session.poll();
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0700" + hexText("false"));
    // Focused again, everything readable is told afresh.
    client.command(focus);
    ASSERT_TRUE(serveUntil([&] { return target.log.size() >= 4; }));
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0000" + hexText("55"));
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0700" + hexText("false"));
}

// The host's commands are its own: they need no proof. Tag names go in any case, attribute names
// as the host writes them (a lower-case OBJECT is absent, so 0); a write without all its
// attributes, a property write without a focus clip and a text that is no element do nothing.
TEST_F(DebuggerSessionTest, HostCommandsDriveTheViewTheFocusAndWrites)
{
    connectThroughClient();
    target.properties[0] = "20";
    struct Case {
        const char* command;
        std::vector<std::string> hostLog;
        std::vector<std::string> targetLog;
    } cases[] = {
        {"<ZOOMIN/>", {"view 0"}, {}},
        {"<zoomout/>", {"view 1"}, {}},
        {"<Zoom100/>", {"view 2"}, {}},
        {"<HOME/>", {"view 3"}, {}},
        {"<SETQUALITY VALUE=\"LOW\"/>", {"view 4 LOW"}, {}},
        {"<TOGGLE ID=\"PLAY\"/>", {"view 5"}, {}},
        {"<TOGGLE ID=\"loop\"/>", {"view 6"}, {}},
        {"<TOGGLE ID=\"HIGHQUALITY\"/>", {"high quality"}, {}},
        {"<TOGGLE ID=\"OTHER\"/>", {}, {}},
        {"<REWIND/>", {"view 7"}, {}},
        {"<FORWARD/>", {"view 8"}, {}},
        {"<BACK/>", {"view 9"}, {}},
        {"<PRINT/>", {}, {}},
        {"not a command", {}, {}},
        {"<SETVARIABLE OBJECT=\"5\" NAME=\"score\" VALUE=\"4\"/>", {}, {}},
        {"<SETVARIABLE OBJECT=\"5\" NAME=\"score\" VALUE=\"4\" TYPE=\"number\"/>", {}, {"set 5 score number 4"}},
        {"<SETVARIABLE object=\"5\" NAME=\"x\" VALUE=\"a\" TYPE=\"string\"/>", {}, {"set 0 x string a"}},
        {"<SETPROPERTY OBJECT=\"9\" ID=\"0\" VALUE=\"55\" TYPE=\"number\"/>", {}, {}},
        {"<SETFOCUS OBJECT=\"77\"/>", {}, {"focus 77"}},
        {"<SETPROPERTY OBJECT=\"9\" ID=\"0\" VALUE=\"55\"/>", {}, {}},
        {"<SETPROPERTY OBJECT=\"9\" ID=\"0\" VALUE=\"55\" TYPE=\"number\"/>", {}, {"property 0 number 55"}},
    };
    for (const Case& c : cases) {
        host.log.clear();
        target.log.clear();
        session.handleHostCommand(c.command);
        EXPECT_EQ(host.log, c.hostLog) << c.command;
        EXPECT_EQ(target.log, c.targetLog) << c.command;
    }
    // The focus tells its properties, then the one the command changed.
    const std::string clip = u32(uint32_t(TestTarget::kClipId)) + u32(0);
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0000" + hexText("20"));
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + clip + "0000" + hexText("55"));

    session.handleHostCommand("<EXIT/>");
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(host.log, std::vector<std::string> {"resume"}) << "leaving does not end the application";
    EXPECT_EQ(client.until("eof").back(), "eof");
}

TEST(PlayerDebuggerValueTest, TheClientsValuesTakeTheirTypeNamesInAnyCase)
{
    using Value = diag::DebuggerValue;
    struct Case {
        const char* type;
        const char* text;
        Value::Kind kind;
        double number;
        bool boolean;
    } cases[] = {
        {"String", "x", Value::kString, 0, false},       {"NUMBER", "2.5", Value::kNumber, 2.5, false},
        {"number", "-Infinity", Value::kNumber, -HUGE_VAL, false},
        {"boolean", "true", Value::kBoolean, 0, true},   {"Boolean", "TRUE", Value::kBoolean, 0, false},
        {"null", "", Value::kNull, 0, false},            {"object", "5", Value::kUndefined, 0, false},
    };
    for (const Case& c : cases) {
        const Value value = PlayerDebugger::parseValue(c.text, c.type);
        EXPECT_EQ(value.kind, c.kind) << c.type << " " << c.text;
        EXPECT_EQ(value.number, c.number) << c.type << " " << c.text;
        EXPECT_EQ(value.boolean, c.boolean) << c.type << " " << c.text;
    }
    EXPECT_EQ(PlayerDebugger::parseValue("x", "string").text, "x");
    EXPECT_TRUE(std::isnan(PlayerDebugger::parseValue("12abc", "number").number)) << "a text that is no number";
}

TEST(PasswordProofTest, OnlyTheHmacOfThisNonceUnderThePasswordPasses)
{
    diag::PasswordProof proof;
    EXPECT_FALSE(proof.verify("pw", nullptr, 0)) << "no nonce drawn yet";
    ASSERT_TRUE(proof.renew());
    EXPECT_EQ(proof.nonceText().size(), 64u);
    auto right = diag::PasswordProof::prove("pw", proof.nonceText());
    EXPECT_TRUE(proof.verify("pw", right.data(), right.size()));
    EXPECT_FALSE(proof.verify("pw", right.data(), right.size() - 1));
    EXPECT_FALSE(proof.verify("pv", right.data(), right.size()));
    const std::string first = proof.nonceText();
    ASSERT_TRUE(proof.renew());
    EXPECT_NE(proof.nonceText(), first);
    EXPECT_FALSE(proof.verify("pw", right.data(), right.size())) << "a proof holds for its nonce only";
}

} // namespace
