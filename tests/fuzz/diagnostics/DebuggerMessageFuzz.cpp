// Client bytes, split into frames as the connection splits them, to a connected session whose
// player is halted: every request type with any payload, the short and the malformed alike.
#include "diagnostics/debugger/DebuggerHost.h"
#include "diagnostics/debugger/DebuggerWire.h"
#include "diagnostics/debugger/PlayerDebugger.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

struct Host final : diag::DebuggerHost {
    bool halted = true;
    diag::DebuggerSettings debuggerSettings() override { return {}; }
    std::string promptDebuggerAddress() override { return {}; }
    int32_t waitForDebugger(const std::string&, int32_t) override { return -1; }
    void sleepMs(uint32_t) override {}
    uint32_t contentVersion() override { return 25; }
    std::string rootMovieUrl() override { return "file:///fuzz.mov"; }
    void requestHalt() override { halted = true; }
    void resume() override { halted = false; }
    bool isHalted() override { return halted; }
    void terminate() override {}
    bool canTerminate() override { return false; }
    void viewCommand(uint32_t, const std::string&) override {}
    void toggleHighQuality() override {}
    diag::DebuggerViewState viewState() override { return {}; }
    int32_t scriptTimeLimit() override { return timeLimit; }
    void setScriptTimeLimit(int32_t milliseconds) override { timeLimit = milliseconds; }
    bool scriptStuckDisabled() override { return false; }
    bool scriptStuckDialogDisabled() override { return stuckDialogDisabled; }
    void setScriptStuckDialogDisabled(bool disabled) override { stuckDialogDisabled = disabled; }
    int32_t timeLimit = 15000;
    bool stuckDialogDisabled = false;
};

struct Target final : diag::DebuggerTarget {
    void writeScripts(diag::DataRecorder& out, bool wideLines) override { diag::writeBreakpointsSet(out, nullptr, 0, wideLines); }
    bool setBreakpoint(uint32_t fileIndex, uint32_t line) override { return fileIndex == 1 && line > 0; }
    void clearBreakpoint(uint32_t, uint32_t) override {}
    void clearAllBreakpoints() override {}
    bool step(StepMode) override { return true; }
    void writeFrame(diag::DataRecorder& out, int32_t depth) override { out.writeU32(uint32_t(depth)); }
    void writeVariable(diag::DataRecorder& out, uint64_t id, const char* name, uint32_t flags) override
    {
        out.writeU64(id);
        out.writeString(name);
        out.writeU32(flags);
    }
    bool setWatch(uint64_t, const char*, uint16_t, uint16_t, uint16_t&, uint16_t&) override { return false; }
    bool setVariable(uint64_t, const char*, const char* typeName, const char* valueText, diag::DebuggerValue& stored) override
    {
        stored = diag::PlayerDebugger::parseValue(valueText, typeName);
        return true;
    }
    void writeFunctionNames(diag::DataRecorder& out, uint32_t fileIndex, int32_t) override { out.writeU32(fileIndex); }
    void callFunction(diag::DataRecorder& out, bool, int32_t, const diag::DebuggerArgument&, const char*,
                      const std::vector<diag::DebuggerArgument>& arguments) override
    {
        out.writeU32(uint32_t(arguments.size()));
    }
    void evaluateOperator(diag::DataRecorder& out, uint8_t op, const char*, const char*, const char*, const char*) override
    {
        out.writeU8(op);
    }
    bool debugInformationInStep() override { return true; }
    bool placedObjects(std::vector<diag::DebuggerPlacedObject>&) override { return false; }
    bool setFocus(uint64_t id) override { return id == 1; }
    bool focusProperties(std::array<std::optional<std::string>, 22>& texts) override
    {
        texts[0] = "0";
        return true;
    }
    void setProperty(int32_t, const char*, const char*) override {}
    uint32_t movieCount() override { return 1; }
    bool movieRecord(uint32_t index, diag::DebuggerMovieRecord& record) override
    {
        record.url = "file:///fuzz.mov";
        return index == 0;
    }
    void movieFile(uint32_t, bool, std::vector<uint8_t>&) override {}
    int32_t breakMovieIndex() override { return 0; }
    bool consoleTraceLevel(int32_t* level) override
    {
        *level = traceLevel;
        return true;
    }
    void setConsoleTraceLevel(int32_t level) override { traceLevel = level; }
    void haltForFault() override {}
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
    int32_t traceLevel = 0;
    bool verboseOn = false;
    int32_t limits[2] = {1500, 5000};
};

// Reads and drops what the session sent, so that its writes never block.
void drain(int descriptor)
{
    uint8_t buffer[65536];
    while (recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    Host host;
    Target target;
    {
        diag::PlayerDebuggerAgent agent;
        diag::PlayerDebugger session(agent, host, target, true);
        agent.remote().adopt(ends[0]);
        session.connect(true);
        session.sendBreak({1, 12, 1, "f()"}, 1, "f()\n", {{1, 12, 1, "f()"}});
        diag::FrameAssembler frames([&](uint32_t type, const uint8_t* payload, uint32_t length) {
            diag::DebuggerEvent event;
            event.type = type;
            event.payload.assign(payload, payload + length);
            session.events().push(std::move(event));
            session.drainEvents();
            drain(ends[1]);
        });
        // Chunks of the sizes the first byte picks, as reads of the socket would cut them.
        const size_t chunk = size ? size_t(data[0] % 64) + 1 : 1;
        for (size_t at = size ? 1 : 0; at < size; at += chunk)
            if (!frames.append(data + at, uint32_t(std::min(chunk, size - at))))
                break;
        drain(ends[1]);
    }
    close(ends[1]);
    return 0;
}
