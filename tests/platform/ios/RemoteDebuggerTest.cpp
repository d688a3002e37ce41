// `ravelmoor run --debugger listen:PORT` on the debugger fixture movie, against the tests' own
// debugger client (debugger_client.py) on loopback: the player waits for the client, sends its
// state and scripts, halts at the first method entry, stops at breakpoints, steps over a line,
// reports the frame and the members of `this`, cuts a getter that never returns, watches a slot,
// hears of an uncaught throw, runs on when told to and when the client exits.
#include "tests/platform/ios/ProgramLaunch.h"
#include "tests/diagnostics/DebuggerClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using diag::testing::DebuggerClient;

std::vector<int32_t> typesOf(const std::vector<std::string>& reports)
{
    std::vector<int32_t> types;
    for (const std::string& report : reports)
        if (report.rfind("recv ", 0) == 0)
            types.push_back(std::atoi(report.c_str() + 5));
    return types;
}

// The reports without the menu state, which goes out whenever a frame step finds it changed.
std::vector<std::string> withoutMenuState(std::vector<std::string> reports)
{
    reports.erase(std::remove_if(reports.begin(), reports.end(), [](const std::string& report) { return report.rfind("recv 0 ", 0) == 0; }),
                  reports.end());
    return reports;
}

// A free port on 127.0.0.1: bound once, then let go.
int32_t freePort()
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

std::string bytesHex(const std::string& bytes)
{
    std::string hex;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

// A string field: its bytes and the NUL.
std::string hexText(const std::string& text)
{
    return bytesHex(text) + "00";
}

std::string u32Bytes(uint32_t value)
{
    return std::string {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

std::string u32Hex(uint32_t value)
{
    return bytesHex(u32Bytes(value));
}

// A break report at Main (file 1): the narrow location, this id 1 and an empty stack text.
std::string breakAt(int32_t line)
{
    const uint32_t narrow = (uint32_t(line) << 16) | 1;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", narrow & 0xFF, (narrow >> 8) & 0xFF, (narrow >> 16) & 0xFF,
                  narrow >> 24);
    return "recv 16 " + std::string(hex) + "010000000000000000";
}

// A run that the debugger would hold longer than this is ended: the program runs under timeout.
const char* const kHeadlessWithinAMinute = "RAVELMOOR_MODE=headless timeout 60";

// The movie run with the options given, waiting for its debugger on the port.
std::future<programtest::Outcome> launchDebugged(const char* movie, const std::string& options, int32_t port)
{
    const std::string arguments = "run --movie '" + std::string(movie) + "' " + options + " --debugger listen:" + std::to_string(port);
    return std::async(std::launch::async, [arguments] { return programtest::launch(kHeadlessWithinAMinute, arguments); });
}

// Dials the player until it listens; false after 10 s.
bool connectTo(DebuggerClient& client, int32_t port)
{
    for (int i = 0; i < 200; ++i) {
        client.command("connect 127.0.0.1 " + std::to_string(port));
        if (client.next() == "connected")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(RemoteDebugger, AClientStopsTheMoviesScriptAtABreakpointStepsAndLetsItRunOn)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    std::ifstream fixture(DEBUGGER_FIXTURE_MOVIE, std::ios::binary);
    const std::string movieFile((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    const int32_t port = freePort();
    std::future<programtest::Outcome> run = launchDebugged(DEBUGGER_FIXTURE_MOVIE, "--frames 6 --trace", port);
    DebuggerClient client;
    ASSERT_TRUE(connectTo(client, port));

    // The state at the enable-debugger tag, before the movie's block; then the block's script
    // and the halt at the first method entry, 16 and 27 together.
    const std::vector<std::string> initial = client.until(15);
    EXPECT_EQ(typesOf(initial), (std::vector<int32_t> {62, 26, 12, 12, 20, 19, 15}));
    const std::vector<std::string> loaded = client.until(27);
    ASSERT_EQ(typesOf(loaded), (std::vector<int32_t> {20, 14, 16, 27}));
    EXPECT_EQ(loaded[1].rfind("recv 14 01000000" "00000000" "4d61696e00", 0), 0u) << loaded[1];

    // A breakpoint at Main:12 is taken and reported; the player stops there once it runs on.
    client.command("send 17 00000000" "01000c00");
    EXPECT_EQ(client.until(19).back(), "recv 19 01000000" "01000c00");
    client.command("send 15 ");
    const std::vector<std::string> resumed = client.until(27);
    ASSERT_EQ(typesOf(resumed), (std::vector<int32_t> {17, 16, 27}));
    EXPECT_EQ(resumed[1], breakAt(12));
    // The functions of Main with their first offset, first and last line; the one starting at 20.
    client.command("send 40 01000000" "00000000");
    const std::string functions = client.until(45).back();
    EXPECT_EQ(functions.rfind("recv 45 01000000" "02000000", 0), 0u) << functions;
    EXPECT_NE(functions.find("0c000000" "0e000000" + hexText("DebugMain/run")), std::string::npos) << functions;
    client.command("send 40 01000000" "14000000");
    const std::string failing = client.until(45).back();
    EXPECT_EQ(failing.rfind("recv 45 01000000" "01000000", 0), 0u) << failing;
    EXPECT_NE(failing.find("14000000" "14000000" + hexText("DebugMain/fail")), std::string::npos) << failing;
    // Halted at a breakpoint (reason 1) in the first movie; a script-VM movie has no offsets.
    client.command("send 35 ");
    EXPECT_EQ(client.until(40).back(), "recv 40 0100" "0000" "ffffffff" "ffffffff" "ffffffff");
    // The movie list: the fixture (index 0) with its file's size and no debug-information file;
    // an index outside the list answers empty bytes and an empty record.
    client.command("send 38 ffff0000");
    const std::string records = client.until(42).back();
    ASSERT_EQ(records.rfind("recv 42 0100" "00000000", 0), 0u) << records;
    EXPECT_NE(records.substr(20, 16), "0000000000000000") << records;
    EXPECT_EQ(records.substr(36, 48), "01" "01" "0000" + u32Hex(uint32_t(movieFile.size())) + "00000000" "01000000" "00000000" "00000000")
        << records;
    // The record's URL is the one the session announced for the movie.
    const std::string announced = "recv 12 " + hexText("movie");
    ASSERT_EQ(initial[2].rfind(announced, 0), 0u) << initial[2];
    EXPECT_NE(records.find(initial[2].substr(announced.size())), std::string::npos) << records;
    // The movie's bytes as loaded, but the enable-debugger tag's password blanked.
    std::string blanked = movieFile;
    const size_t password = blanked.find("opensesame");
    ASSERT_NE(password, std::string::npos);
    blanked.replace(password, 10, std::string(10, '\0'));
    client.command("send 32 0000");
    EXPECT_EQ(client.until(34).back(), "recv 34 " + bytesHex(blanked));
    client.command("send 33 0000");
    EXPECT_EQ(client.until(35).back(), "recv 35 ");
    client.command("send 32 0100");
    EXPECT_EQ(client.until(34).back(), "recv 34 ");
    client.command("send 38 01000000");
    EXPECT_EQ(client.until(42).back(), "recv 42 0100" "01000000" "0000000000000000");
    // Step over: the next line of the same method.
    client.command("send 20 ");
    const std::vector<std::string> stepped = client.until(27);
    ASSERT_EQ(typesOf(stepped), (std::vector<int32_t> {17, 16, 27}));
    EXPECT_EQ(stepped[1], breakAt(13));
    // Frame 0: `this` (an object), the named local with its value, the method's arguments.
    client.command("send 26 00000000");
    const std::string frame = client.until(31).back();
    ASSERT_EQ(frame.rfind("recv 31 00000000" "00000000", 0), 0u) << frame;
    EXPECT_NE(frame.find(hexText("this") + "0300" "00000000"), std::string::npos) << frame;
    EXPECT_NE(frame.find(hexText("count") + "0000" "00000000" + hexText("7")), std::string::npos) << frame;
    EXPECT_NE(frame.find(hexText("$arguments") + "0000" "00000000" + hexText("0")), std::string::npos) << frame;
    // Then the scopes the method sees: the global object first, the class object flagged.
    const size_t scopes = frame.find(hexText("$scopechain") + "0000" "00000000" + hexText("0"));
    ASSERT_NE(scopes, std::string::npos) << frame;
    EXPECT_NE(frame.find(hexText("0") + "0300" "00000000", scopes), std::string::npos) << frame;
    EXPECT_NE(frame.find(hexText("1") + "0300" "00000004", scopes), std::string::npos) << frame;
    // `this` with its members (flag 2): the dynamic property with its type code and flag, the
    // display object's accessors as objects with their getter and setter flags.
    client.command("send 25 0000000000000000" + hexText("this") + "02000000");
    const std::string members = client.until(30).back();
    EXPECT_NE(members.find(hexText("seen") + "0000" "00000200" + hexText("5")), std::string::npos) << members;
    EXPECT_NE(members.find(hexText("x") + "0300" "00001800"), std::string::npos) << members;
    // Continued, the script runs on to the next breakpoint (its trace reaches the client first);
    // the client leaving there lets it run to its end.
    client.command("send 17 00000000" "01000e00");
    EXPECT_EQ(client.until(19).back(), "recv 19 01000000" "01000e00");
    client.command("send 15 ");
    const std::vector<std::string> advanced = client.until(27);
    ASSERT_EQ(typesOf(advanced), (std::vector<int32_t> {17, 5, 16, 27}));
    EXPECT_EQ(advanced[1], "recv 5 " + hexText("line 13"));
    EXPECT_EQ(advanced[2], breakAt(14));

    // The id of `this` as this halt's frame gives it, which the client names back.
    client.command("send 26 00000000");
    const std::string here = client.until(31).back();
    const std::string self = hexText("this") + "0300" "00000000";
    ASSERT_NE(here.find(self), std::string::npos) << here;
    const std::string id = here.substr(here.find(self) + self.size(), 16);
    // A getter that never returns is cut at its time limit; the answer is the error's text,
    // flagged as thrown. Getters run only for a client that proved the password, named in the
    // halted frame as well as on an object.
    client.command("send 25 0000000000000000" + hexText("spin") + "01000000");
    EXPECT_EQ(client.until(30).back(), "recv 30 0000000000000000" + hexText("spin") + "0600" "00000000");
    client.command("prove opensesame");
    EXPECT_EQ(client.until(12).back(), "recv 12 " + hexText("authenticated") + hexText("true"));
    client.command("send 34 " + id + hexText("spin") + "00000000");
    const std::string spun = client.until(30).back();
    const std::string timedOut = "recv 30 " + id + hexText("spin") + "0200" "00000400";
    ASSERT_EQ(spun.rfind(timedOut, 0), 0u) << spun;
    EXPECT_NE(spun.find(hexText("1502").substr(0, 8)), std::string::npos) << spun;
    // A name no scope of the frame holds is the domain's definition: XML, constructed by the
    // client, is named by its XML text and lists its children by name, not writable through it.
    client.command("send 48 01000000" "00000000" "00" "00" + hexText("XML") + "01000000" + hexText("string") +
                   hexText("<a><b>1</b><c>two</c></a>"));
    const std::string made = client.until(54).back();
    const std::string xmlRecord = hexText("XML") + "0300" "00000000";
    ASSERT_NE(made.find(xmlRecord), std::string::npos) << made;
    const std::string xmlId = made.substr(made.find(xmlRecord) + xmlRecord.size(), 16);
    EXPECT_NE(made.find("00000000" "0000" "0000" + hexText("<a>\n  <b>1</b>\n  <c>two</c>\n</a>")), std::string::npos) << made;
    client.command("send 25 " + xmlId + "00" "06000000");
    const std::string children = client.until(30).back();
    EXPECT_NE(children.find(xmlId + hexText("b") + "0300" "04000000"), std::string::npos) << children;
    EXPECT_NE(children.find(xmlId + hexText("c") + "0300" "04000000"), std::string::npos) << children;
    // A client may qualify a name with its namespace's URI: the definition in that package only.
    client.command("send 25 0000000000000000" + hexText("skellan.display::MovieClip") + "00000000");
    const std::string qualified = client.until(30).back();
    EXPECT_EQ(qualified.rfind("recv 30 0000000000000000" + hexText("skellan.display::MovieClip") + "0300", 0), 0u) << qualified;
    client.command("send 25 0000000000000000" + hexText("skellan.events::MovieClip") + "00000000");
    EXPECT_EQ(client.until(30).back(), "recv 30 0000000000000000" + hexText("skellan.events::MovieClip") + "0600" "00000000");
    // A name in the halted frame (id 0) means the member of its `this` first.
    client.command("send 25 0000000000000000" + hexText("seen") + "00000000");
    EXPECT_EQ(client.until(30).back(), "recv 30 0000000000000000" + hexText("seen") + "0000" "00000000" + hexText("5"));
    // Assignments: a dynamic property of `this` and the frame's named local; an operator on the
    // client's values (the object by its id in decimal).
    client.command("send 11 " + id + hexText("seen") + hexText("string") + hexText("hi"));
    client.command("send 11 0000000000000000" + hexText("count") + hexText("Number") + hexText("11"));
    client.command("send 26 00000000");
    EXPECT_NE(client.until(31).back().find(hexText("count") + "0000" "00000000" + hexText("11")), std::string::npos);
    // Only an undefined value is refused, not a string that reads like one: the value is never
    // converted (which would run script) to decide.
    client.command("send 11 0000000000000000" + hexText("count") + hexText("string") + hexText("undefined"));
    client.command("send 26 00000000");
    EXPECT_NE(client.until(31).back().find(hexText("count") + "0200" "00000000" + hexText("undefined")), std::string::npos);
    // With class headers (flag 8): each level of the type begins with its class's name.
    client.command("send 25 0000000000000000" + hexText("this") + "0e000000");
    const std::string assigned = client.until(30).back();
    EXPECT_NE(assigned.find(hexText("seen") + "0200" "00000200" + hexText("hi")), std::string::npos) << assigned;
    EXPECT_NE(assigned.find(hexText("DebugMain") + "1300" "00000000"), std::string::npos) << assigned;
    EXPECT_LT(assigned.find(hexText("DebugMain") + "1300"), assigned.find(hexText("level")));
    // The prototype's property, after the object's own, as not writable through the object; the
    // class's static, flagged as one.
    EXPECT_NE(assigned.find(hexText("kind") + "0200" "04000000" + hexText("fixture")), std::string::npos) << assigned;
    EXPECT_NE(assigned.find(hexText("visits") + "0000" "00002000" + hexText("0")), std::string::npos) << assigned;
    uint64_t idValue = 0;
    for (int i = 7; i >= 0; --i)
        idValue = idValue << 8 | std::stoul(id.substr(size_t(i) * 2, 2), nullptr, 16);
    client.command("send 52 07000000" "02" + hexText("string") + hexText("seen") + hexText("object") +
                   hexText(std::to_string(idValue)));
    EXPECT_EQ(client.until(57).back(), "recv 57 07000000" "0000000000000000" "00" "0100" "00000000" "01");
    // Unsquelched, a write is answered with what the variable now holds (the int slot's coerced
    // number, the object by its id); one that was refused is not answered.
    client.command("send 24 00000000");
    EXPECT_EQ(client.until(29).back(), "recv 29 00000000");
    client.command("send 11 " + id + hexText("level") + hexText("string") + hexText("12"));
    EXPECT_EQ(client.until(28).back(), "recv 28 " + id + hexText("level") + "0000" "00000000" "0000000000002840");
    client.command("send 11 " + id + hexText("seen") + hexText("object") + hexText(std::to_string(idValue)));
    EXPECT_EQ(client.until(28).back(), "recv 28 " + id + hexText("seen") + "0300" "00000000" + id);
    client.command("send 11 0000000000000000" + hexText("nothing") + hexText("Number") + hexText("1"));
    client.command("send 26 00000000");
    EXPECT_EQ(typesOf(client.until(31)), (std::vector<int32_t> {31}));
    // A call of the method that throws answers the thrown text, flagged; no script sees the throw.
    client.command("send 48 00000000" "00000000" + hexText("object") + hexText(std::to_string(idValue)) + hexText("fail") +
                   "00000000");
    EXPECT_EQ(client.until(54).back(), "recv 54 " + id + hexText("fail") + "0200" "00000400" + hexText("boom"));
    // A write watch on the declared slot is applied, one on an accessor is not; the slot's write
    // on line 14 halts the script at the next line it reaches.
    client.command("send 49 " + id + hexText("level") + "0200" "0100");
    EXPECT_EQ(client.until(55).back(), "recv 55 0100" "0000" "0000" "0200" "0100" + id + hexText("level"));
    client.command("send 49 " + id + hexText("x") + "0200" "0200");
    EXPECT_EQ(client.until(55).back(), "recv 55 0000" "0000" "0000" "0200" "0200" + id + hexText("x"));
    client.command("send 15 ");
    const std::vector<std::string> watched = client.until(27);
    ASSERT_EQ(typesOf(watched), (std::vector<int32_t> {17, 5, 16, 27}));
    EXPECT_EQ(watched[1], "recv 5 " + hexText("line 14"));
    EXPECT_EQ(watched[2], breakAt(20));

    // The method called at line 14 throws a string no script catches: the client hears of it as
    // it is thrown, with its text, the stack, and the value's record (not to be caught).
    client.command("send 15 ");
    const std::vector<std::string> thrown = client.until(36);
    ASSERT_EQ(typesOf(thrown), (std::vector<int32_t> {17, 36}));
    std::string text = hexText("boom\n\tat DebugMain/fail[Main:20]\n\tat DebugMain/run[Main:14]");
    text.resize(text.size() - 2);
    EXPECT_EQ(thrown[1].rfind("recv 36 00000000" + text, 0), 0u) << thrown[1];
    const std::string record = "01" "00" "0000000000000000" "00" "0200" "00000000" + hexText("boom");
    EXPECT_EQ(thrown[1].substr(thrown[1].size() - record.size()), record) << thrown[1];
    // The application object exists: the proven client's exit may ask it to end, which the
    // device never lets happen; the player lets the client go and runs to its end.
    client.command("send 27 " + hexText("can_terminate"));
    EXPECT_EQ(client.until(32).back(), "recv 32 " + hexText("can_terminate") + hexText("true"));
    client.command("send 13 01");
    EXPECT_EQ(client.until("eof").back(), "eof");

    const programtest::Outcome outcome = run.get();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("  trace line 14\n"), std::string::npos) << outcome.out;
}

// A movie the root movie loads brings its source file; unloaded and stopped, it takes the file
// and the breakpoints in it away and leaves its slot in the movie list empty.
TEST(RemoteDebugger, AnUnloadedMovieTakesItsScriptsAndBreakpointsAwayAndEmptiesItsSlot)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    const int32_t port = freePort();
    std::future<programtest::Outcome> run = launchDebugged(DEBUGGER_LOADER_FIXTURE_MOVIE, "--frames 120 --trace", port);
    DebuggerClient client;
    ASSERT_TRUE(connectTo(client, port));

    // The root movie's block has no source file; the loaded movie's (movie 1) brings "Child" as
    // file 1, and the player halts at its next method entry for the client to place breakpoints.
    const std::vector<std::string> initial = client.until(15);
    EXPECT_EQ(typesOf(initial), (std::vector<int32_t> {62, 26, 12, 12, 20, 19, 15}));
    const std::vector<std::string> loaded = withoutMenuState(client.until(27));
    ASSERT_EQ(typesOf(loaded), (std::vector<int32_t> {20, 14, 16, 27}));
    EXPECT_EQ(loaded[0], "recv 20 01000000" "01000000");
    EXPECT_EQ(loaded[1], "recv 14 01000000" "00000000" + hexText("Child") + "00" "01000000");
    client.command("send 28 " + hexText("swf_load_messages") + hexText("on"));
    client.until(32);
    client.command("send 28 " + hexText("notify_on_failure") + hexText("on"));
    client.until(32);
    client.command("send 17 00000000" "01000800");
    EXPECT_EQ(client.until(19).back(), "recv 19 01000000" "01000800");

    // Unloaded, the file goes, then its breakpoint, then the movie's record without an id.
    client.command("send 15 ");
    const std::vector<std::string> unloaded = withoutMenuState(client.until(42));
    ASSERT_EQ(typesOf(unloaded), (std::vector<int32_t> {17, 5, 21, 22, 42}));
    EXPECT_EQ(unloaded[1], "recv 5 " + hexText("child"));
    EXPECT_EQ(unloaded[2], "recv 21 01000000");
    EXPECT_EQ(unloaded[3], "recv 22 01000000" "01000800");
    EXPECT_EQ(unloaded[4], "recv 42 0100" "01000000" "0000000000000000");
    EXPECT_EQ(client.until(5).back(), "recv 5 " + hexText("unloaded"));
    // The slot stays taken and empty; the gone movie's file takes no breakpoint.
    client.command("send 38 ffff0000");
    const std::string records = client.until(42).back();
    ASSERT_EQ(records.rfind("recv 42 0200" "00000000", 0), 0u) << records;
    EXPECT_EQ(records.substr(records.size() - 24), "01000000" "0000000000000000") << records;
    client.command("send 17 00000000" "01000800");
    EXPECT_EQ(client.until(19).back(), "recv 19 00000000");
    client.command("close");

    const programtest::Outcome outcome = run.get();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("  trace unloaded\n"), std::string::npos) << outcome.out;
}

// The id a variable record of an object or clip carries, found after the record's name in a
// message 30; empty when the name is not there.
std::string idAfter(const std::string& report, const std::string& name)
{
    const size_t at = report.find(hexText(name) + "0400" "00000000");
    return at == std::string::npos ? std::string() : report.substr(at + hexText(name).size() + 12, 16);
}

// A debug-information file: "FWD", version 6, the script Main.as (module 7, bitmap 1), two
// byte-code offsets of its line 3, and a debug id that is not the movie's.
std::string debugInformationFile()
{
    std::string file = std::string("FWD") + char(6);
    for (uint32_t word : {0u, 7u, 1u})
        file += u32Bytes(word);
    file += std::string("Main.as") + '\0' + std::string("trace(1);") + '\0';
    for (uint32_t offset : {10u, 14u})
        for (uint32_t word : {1u, 7u, 3u, offset})
            file += u32Bytes(word);
    file += u32Bytes(3) + std::string(16, char(0x55));
    return file;
}

// First-generation content runs no byte code here, but its debug-information file and its
// objects and clips are seen: the file's script, with breakpoints only on its lines, and the
// file's bytes; the clips placed when the client came; the root clip with its members, children
// and properties; the clip in focus
// reports its properties and takes the proven client's changes, and the client's assignments
// land on the root's object.
TEST(RemoteDebugger, AFirstGenerationMoviesScriptsAndClipsAreSeenFocusedAndChanged)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    programtest::ScratchFolder folder;
    const std::string movie = folder.path + "/legacy.mov";
    std::ofstream(movie, std::ios::binary) << programtest::readFile(DEBUGGER_LEGACY_FIXTURE_MOVIE);
    const std::string debugFile = debugInformationFile();
    std::ofstream(movie + ".swd", std::ios::binary) << debugFile;
    const int32_t port = freePort();
    std::future<programtest::Outcome> run = launchDebugged(movie.c_str(), "--frames 300", port);
    DebuggerClient client;
    ASSERT_TRUE(connectTo(client, port));
    // The file comes while the player starts: the script is told with the initial state or
    // after it, as file 1 of movie 0.
    auto isScript = [](const std::string& report) { return report.rfind("recv 14 ", 0) == 0; };
    const std::vector<std::string> initial = client.until(15);
    std::vector<std::string> scripts = initial;
    if (std::none_of(scripts.begin(), scripts.end(), isScript))
        scripts = client.until(14);
    const auto script = std::find_if(scripts.begin(), scripts.end(), isScript);
    ASSERT_NE(script, scripts.end());
    ASSERT_NE(script, scripts.begin());
    EXPECT_EQ(*(script - 1), "recv 20 01000000" "00000000");
    EXPECT_EQ(*script, "recv 14 01000000" "01000000" + hexText("Main.as") + hexText("trace(1);") + "00000000");
    // The file was made for another build of the movie: the client hears so once.
    EXPECT_EQ(client.until(23).back(), "recv 23 ");
    client.command("send 28 " + hexText("notify_on_failure") + hexText("on"));
    client.command("send 17 00000000" "01000300");
    EXPECT_EQ(client.until(19).back(), "recv 19 01000000" "01000300");
    client.command("send 17 00000000" "01000400");
    EXPECT_EQ(client.until(19).back(), "recv 19 00000000");
    client.command("send 33 0000");
    EXPECT_EQ(client.until(35).back(), "recv 35 " + bytesHex(debugFile));
    // The movie's record: a first-generation movie with its file, one script, one line, the
    // breakpoint's two offsets, and module 7 as file 1.
    client.command("send 38 00000000");
    const std::string record = client.until(42).back();
    EXPECT_EQ(record.substr(36, 8), "00" "00" "0000") << record;
    EXPECT_EQ(record.substr(52, 32), u32Hex(uint32_t(debugFile.size())) + "01000000" "01000000" "02000000") << record;
    EXPECT_EQ(record.substr(record.size() - 32), "01000000" "0700000000000000" "01000000") << record;

    client.command("send 25 0000000000000000" + hexText("_root") + "02000000");
    const std::string root = client.until(30).back();
    ASSERT_EQ(root.rfind("recv 30 0000000000000000" + hexText("_root") + "0400" "00000000", 0), 0u) << root;
    const std::string rootId = root.substr(8 + 16 + hexText("_root").size() + 12, 16);
    // The initial state placed the root clip under its slash path, then the global object; of
    // the members, squelched, only the version went out.
    EXPECT_NE(std::find(initial.begin(), initial.end(), "recv 13 " + rootId + hexText("/")), initial.end());
    EXPECT_NE(std::find(initial.begin(), initial.end(), "recv 13 feffffff" + hexText("_global")), initial.end());
    EXPECT_EQ(std::count_if(initial.begin(), initial.end(), [](const std::string& report) { return report.rfind("recv 10 ", 0) == 0; }), 1);
    EXPECT_NE(root.find(rootId + "04000000" "00000000" + hexText("MovieClip")), std::string::npos) << root;
    EXPECT_NE(root.find(rootId + hexText("$version") + "0200" "00000000"), std::string::npos) << root;
    EXPECT_NE(root.find(rootId + hexText("__totalframes") + "0000" "00000000" + hexText("2")), std::string::npos) << root;
    const std::string ball = idAfter(root, "ball");
    ASSERT_EQ(ball.size(), 16u) << root;
    // The clip's own record names its parent, the root.
    client.command("send 25 " + ball + hexText("") + "00000000");
    client.command("send 25 0000000000000000" + hexText("ball") + "02000000");
    EXPECT_EQ(client.until(30).back(), "recv 30 " + ball + "00" "0400" "00000000" + ball + "04000000" "00000000" + hexText("MovieClip"));
    const std::string members = client.until(30).back();
    EXPECT_EQ(idAfter(members, "_parent"), rootId) << members;
    EXPECT_NE(members.find(ball + hexText("__x") + "0000" "00000000" + hexText("20")), std::string::npos) << members;
    // An id the player never gave names nothing.
    client.command("send 25 3412000000000000" + hexText("x") + "00000000");
    EXPECT_EQ(client.until(30).back(), "recv 30 ");

    // In focus, the clip tells its properties; the proven client moves it and it tells that.
    client.command("send 14 " + ball);
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + ball + "0000" + hexText("20"));
    EXPECT_EQ(client.until("recv 1 ").back(), "recv 1 " + ball + "0100" + hexText("10"));
    client.command("prove opensesame");
    client.command("send 12 0000000000000000" "0000" + hexText("number") + hexText("55"));
    EXPECT_EQ(client.until("recv 1 " + ball + "0000").back(), "recv 1 " + ball + "0000" + hexText("55"));
    // An assignment to the root's object is answered with what it then holds, and reads back.
    client.command("send 24 00000000");
    client.command("send 11 " + rootId + hexText("score") + hexText("number") + hexText("7"));
    EXPECT_EQ(client.until(28).back(), "recv 28 " + rootId + hexText("score") + "0000" "00000000" "0000000000001c40");
    client.command("send 25 " + rootId + hexText("score") + "00000000");
    EXPECT_EQ(client.until(30).back(), "recv 30 " + rootId + hexText("score") + "0000" "00000000" + hexText("7"));
    client.command("close");

    const programtest::Outcome outcome = run.get();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// A first-generation clip the timeline places is reported with its slash path; one the client
// was told of is reported gone when its timeline removes it.
TEST(RemoteDebugger, AFirstGenerationClipIsReportedPlacedAndGone)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    const int32_t port = freePort();
    std::future<programtest::Outcome> run = launchDebugged(DEBUGGER_REMOVE_FIXTURE_MOVIE, "--frames 120", port);
    DebuggerClient client;
    ASSERT_TRUE(connectTo(client, port));
    client.until(15);
    client.command("send 24 00000000");
    client.command("send 25 0000000000000000" + hexText("_root") + "02000000");
    const std::string ball = idAfter(client.until(30).back(), "ball");
    ASSERT_EQ(ball.size(), 16u);
    const std::string placed = client.until(13).back();
    ASSERT_EQ(placed.size(), std::string("recv 13 ").size() + 16 + hexText("/later").size()) << placed;
    EXPECT_EQ(placed.substr(8 + 16), hexText("/later"));
    EXPECT_NE(placed.substr(8, 16), ball);
    EXPECT_EQ(client.until(4).back(), "recv 4 " + ball);
    client.command("close");
    EXPECT_EQ(run.get().exitCode, 0);
}

// View and timeline requests that come while script is halted are applied at the next frame
// step, whose menu state then shows them.
TEST(RemoteDebugger, ViewRequestsMadeDuringAHaltTakeEffectWhenThePlayerRunsOn)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    const int32_t port = freePort();
    std::future<programtest::Outcome> run = launchDebugged(DEBUGGER_FIXTURE_MOVIE, "--frames 4", port);
    DebuggerClient client;
    ASSERT_TRUE(connectTo(client, port));
    ASSERT_EQ(typesOf(client.until(27)), (std::vector<int32_t> {62, 26, 12, 12, 20, 19, 15, 20, 14, 16, 27}));
    // A script-VM movie has no constant pool.
    client.command("send 39 0000");
    EXPECT_EQ(client.until(43).back(), "recv 43 0000" "00000000");
    // Zoomed in (0x2 enabled, the 100% check 0x8 gone) and the root's loop off (check 0x100 gone):
    // untouched, the first state reads fd150000 c4010000. Show all (4), high quality (0x40) and
    // playing (0x80) stay checked.
    client.command("send 0 ");
    client.command("send 6 ");
    client.command("send 15 ");
    EXPECT_EQ(client.until(0).back(), "recv 0 ff150000" "c4000000");
    client.command("close");
    EXPECT_EQ(run.get().exitCode, 0);
}

// The player dials the machine given on the default port: the one test that takes 7935, run on
// its own (the serial test below); elsewhere it skips.
TEST(RemoteDebugger, ThePlayerDialsTheDebuggersMachineOnTheDefaultPort)
{
    if (!std::getenv("RAVELMOOR_DEBUGGER_DEFAULT_PORT"))
        GTEST_SKIP() << "only in the serial run that may take port 7935";
    DebuggerClient client;
    client.command("listen 7935");
    const std::string listening = client.next();
    if (listening != "PORT 7935")
        GTEST_SKIP() << "port 7935 is taken: " << listening;
    std::future<programtest::Outcome> run = std::async(std::launch::async, [] {
        return programtest::launch(kHeadlessWithinAMinute,
                                   "run --movie '" DEBUGGER_FIXTURE_MOVIE "' --frames 4 --trace --debugger 127.0.0.1");
    });
    EXPECT_EQ(client.next(), "connected");
    EXPECT_EQ(typesOf(client.until(15)), (std::vector<int32_t> {62, 26, 12, 12, 20, 19, 15}));
    EXPECT_EQ(typesOf(client.until(27)), (std::vector<int32_t> {20, 14, 16, 27}));
    client.command("send 15 ");
    EXPECT_EQ(typesOf(client.until(5)), (std::vector<int32_t> {17, 5}));
    client.command("close");
    const programtest::Outcome outcome = run.get();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("  trace line 14\n"), std::string::npos) << outcome.out;
}

TEST(RemoteDebugger, AListenPortThatIsNoNumberIsRefusedBeforeTheRun)
{
    const programtest::Outcome outcome =
        programtest::launch("RAVELMOOR_MODE=headless", "run --movie '" DEBUGGER_FIXTURE_MOVIE "' --debugger listen:seven");
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_NE(outcome.err.find("option --debugger listen: needs a whole number from 1 to 65535, not 'seven'"), std::string::npos)
        << outcome.err;
}

} // namespace
