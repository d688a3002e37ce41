#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace diag {

class DataRecorder;

// A variable's value as a session reports it; each engine converts its own values to it.
struct DebuggerValue {
    enum Kind : uint16_t {
        kNumber = 0,
        kBoolean = 1,
        kString = 2,
        kObject = 3,
        kMovieClip = 4,
        kNull = 5,
        kUndefined = 6,
        // A kind without a binary form: sent as its text, with the type code of undefined.
        kOther = 7,
    };

    Kind kind = kUndefined;
    bool boolean = false;
    double number = 0;
    // Objects and movie clips (the clip's script object).
    uint64_t id = 0;
    // The player's text of the value, for strings and other kinds.
    std::string text;
};

// The debugger settings of the settings store.
struct DebuggerSettings {
    bool localhost = false;
    std::string machine;
    bool dontShow = false;
    bool listenForConnection = false;
    int32_t listenPort = 7935;
    // The client's port when the player dials out.
    int32_t connectPort = 7935;
};

// What the menu state (message 0) is made of.
struct DebuggerViewState {
    // The root movie runs: without it both masks are 0.
    bool running = false;
    bool zoomed = false;
    bool showAll = false;
    // 0 low, 1 medium, 2 high.
    int32_t quality = 0;
    // The root timeline's flags: bit 0 loop, bit 1 playing, bit 4 reached its end.
    uint32_t rootFlags = 0;
    int32_t frameCount = 0;
    int32_t currentFrame = 0;
};

// What a debugger session needs of its player and the shell around it.
class DebuggerHost
{
public:
    virtual DebuggerSettings debuggerSettings() = 0;
    // Asks the user for the debugger's address and stores a non-empty answer as the machine;
    // empty when cancelled.
    virtual std::string promptDebuggerAddress() = 0;
    // Waits for a debugger on host:port behind a waiting panel: the accepted descriptor, or -1.
    virtual int32_t waitForDebugger(const std::string& host, int32_t port) = 0;
    virtual void sleepMs(uint32_t milliseconds) = 0;

    virtual uint32_t contentVersion() = 0;
    virtual std::string rootMovieUrl() = 0;

    // The player halts at its next opportunity / goes on.
    virtual void requestHalt() = 0;
    virtual void resume() = 0;
    virtual bool isHalted() = 0;
    // Exit asked by the client with its terminate flag.
    virtual void terminate() = 0;
    // Whether that exit can end the application: a script-VM player whose application object exists.
    virtual bool canTerminate() = 0;

    // The view and timeline requests (messages 0 to 9; text is message 4's quality name), and the
    // state the menu shows.
    virtual void viewCommand(uint32_t message, const std::string& text) = 0;
    // High quality when it is not, else low, and the stage laid out again.
    virtual void toggleHighQuality() = 0;
    virtual DebuggerViewState viewState() = 0;

    // The player's script time limit in milliseconds and its script-stuck switches.
    virtual int32_t scriptTimeLimit() = 0;
    virtual void setScriptTimeLimit(int32_t milliseconds) = 0;
    virtual bool scriptStuckDisabled() = 0;
    virtual bool scriptStuckDialogDisabled() = 0;
    virtual void setScriptStuckDialogDisabled(bool disabled) = 0;

protected:
    ~DebuggerHost() = default;
};

// A value the client gives by its type name and text.
struct DebuggerArgument {
    std::string type;
    std::string text;
};

// One entry of the session's movie list, as message 42 describes it.
struct DebuggerMovieRecord {
    // The movie's identity; 0 once the movie has left its slot.
    uint64_t id = 0;
    bool scriptVm = true;
    uint32_t movieSize = 0;
    uint32_t debugSize = 0;
    uint32_t scripts = 0;
    uint32_t lineLocations = 0;
    uint32_t breakpoints = 0;
    // The movie's URL: its port, path, whole text and host.
    uint32_t port = 0;
    std::string path;
    std::string url;
    std::string host;
    // Module ids of the debug information with their file indices.
    std::vector<std::pair<uint64_t, uint32_t>> modules;
};

// A placed first-generation clip as the initial state tells it: its id, its slash path and its
// members with their attribute flags.
struct DebuggerPlacedObject {
    uint64_t id = 0;
    std::string path;
    struct Member {
        std::string name;
        uint32_t flags = 0;
        DebuggerValue value;
    };
    std::vector<Member> members;
};

// The script side of a session: scripts, breakpoints, stepping and inspection, answered for the
// player's movies. Writers append whole messages.
class DebuggerTarget
{
public:
    enum StepMode : int32_t { kStepInto = 0, kStepOut = 1, kStepOver = 2, kContinue = 3, kStepContinue = 4 };

    // The clips of a first-generation player's display tree, each before its children; false,
    // with none, for a player of the script VM.
    virtual bool placedObjects(std::vector<DebuggerPlacedObject>& objects) = 0;
    // The objects a first-generation player's last connection was told of, with their members;
    // each is forgotten (a new connection hears of them first).
    virtual void takeReportedObjects(std::vector<DebuggerPlacedObject>& objects) { (void)objects; }
    // A first-generation player's global objects, with their members.
    virtual void globalObjects(std::vector<DebuggerPlacedObject>& objects) { (void)objects; }
    // Messages 20 and 14 of every movie, then 19 with its breakpoints.
    virtual void writeScripts(DataRecorder& out, bool wideLines) = 0;
    virtual bool setBreakpoint(uint32_t fileIndex, uint32_t line) = 0;
    virtual void clearBreakpoint(uint32_t fileIndex, uint32_t line) = 0;
    virtual void clearAllBreakpoints() = 0;
    // False when the player is not halted in script.
    virtual bool step(StepMode mode) = 0;
    // The payloads of messages 31 and 30.
    virtual void writeFrame(DataRecorder& out, int32_t depth) = 0;
    virtual void writeVariable(DataRecorder& out, uint64_t id, const char* name, uint32_t flags) = 0;
    // A write watch (flags without bit 0), or its removal (flags 0): whether it was applied, and
    // the flags and tag it replaced.
    virtual bool setWatch(uint64_t id, const char* name, uint16_t flags, uint16_t tag, uint16_t& previousFlags,
                          uint16_t& previousTag) = 0;
    // The client's assignment (message 11); a type name "object" makes the text an id. Whether it
    // was applied, and then the value the variable holds.
    virtual bool setVariable(uint64_t id, const char* name, const char* typeName, const char* valueText,
                             DebuggerValue& stored) = 0;
    // The record of message 54: a call of the named function on a value (or in the frame), or a
    // construction through it.
    virtual void callFunction(DataRecorder& out, bool construct, int32_t frame, const DebuggerArgument& self,
                              const char* name, const std::vector<DebuggerArgument>& arguments) = 0;
    // The payload of message 45: the functions of a source file, or (line above 0) the one whose
    // first line it is.
    virtual void writeFunctionNames(DataRecorder& out, uint32_t fileIndex, int32_t line) = 0;
    // The movie clip whose properties messages 1 report (request 14): false for an id the target
    // does not know as one.
    virtual bool setFocus(uint64_t id) = 0;
    // The text of each of the focus clip's 22 properties, none for one the player cannot read;
    // false while there is no focus clip.
    virtual bool focusProperties(std::array<std::optional<std::string>, 22>& texts) = 0;
    // Sets a property of the focus clip (request 12) to a value the client gives by its type name.
    virtual void setProperty(int32_t index, const char* typeName, const char* valueText) = 0;
    // The record of message 57: operator 0 is, 1 instanceof, 2 in, 3 as.
    virtual void evaluateOperator(DataRecorder& out, uint8_t op, const char* leftType, const char* leftText,
                                  const char* rightType, const char* rightText) = 0;
    // The movies in the order they joined the session, each keeping its index; false for an index
    // outside the list.
    virtual uint32_t movieCount() = 0;
    virtual bool movieRecord(uint32_t index, DebuggerMovieRecord& record) = 0;
    // The bytes of a movie's file, or of its debug-information file; empty when unknown. The
    // debugger password a movie carries is blanked: it never goes on the wire.
    virtual void movieFile(uint32_t index, bool debugInfo, std::vector<uint8_t>& bytes) = 0;
    // False when a movie's debug-information file was made for another build of the movie: both
    // carry a debug id and the two differ.
    virtual bool debugInformationInStep() = 0;
    // The index of the movie whose code is halted, -1 when none is.
    virtual int32_t breakMovieIndex() = 0;
    // The script VM debugger's console trace level; false without a VM debugger.
    virtual bool consoleTraceLevel(int32_t* level) = 0;
    virtual void setConsoleTraceLevel(int32_t level) = 0;
    // A fault was reported with break_on_fault on: the script in control halts where it can.
    virtual void haltForFault() = 0;
    // The script VM core's verbose switch; false without a script VM.
    virtual bool verbose(bool* on) = 0;
    virtual void setVerbose(bool on) = 0;
    // Whether caught exceptions are also offered to the debugger: false without a script VM.
    virtual bool setPassAllExceptions(bool on) = 0;
    // The time limits of getters and setters run for the client; 0 without a VM debugger.
    virtual int32_t evaluationTimeLimit(bool setter) = 0;
    virtual void setEvaluationTimeLimit(bool setter, int32_t milliseconds) = 0;

protected:
    ~DebuggerTarget() = default;
};

} // namespace diag
