#pragma once

#include "diagnostics/debugger/DataRecorder.h"

#include <cstdint>
#include <functional>

namespace diag {

// Messages the player sends to the debugger.
enum class OutMessage : uint32_t {
    MenuState = 0,
    PropertyValue = 1,
    Exit = 2,
    ObjectCreated = 3,
    ObjectRemoved = 4,
    Trace = 5,
    TargetNotFound = 6,
    ExecutionLimit = 7,
    WithNestingLimit = 8,
    PrototypeLimit = 9,
    VariableText = 10,
    VariableDeleted = 11,
    Parameter = 12,
    ObjectPlaced = 13,
    Script = 14,
    BreakpointsWanted = 15,
    Break = 16,
    Continued = 17,
    BreakpointsSet = 19,
    ScriptCount = 20,
    ScriptRemoved = 21,
    BreakpointsRemoved = 22,
    OutOfStep = 23,
    UrlNotOpened = 24,
    TagProcessed = 25,
    Version = 26,
    Stack = 27,
    VariableBinary = 28,
    Squelch = 29,
    VariableList = 30,
    Frame = 31,
    OptionValue = 32,
    WatchResult = 33,
    MovieBytes = 34,
    DebugInfoBytes = 35,
    Exception = 36,
    StackUnderflow = 37,
    DivisionByZero = 38,
    ScriptStuck = 39,
    BreakReason = 40,
    Actions = 41,
    MovieRecords = 42,
    ConstantPool = 43,
    ConsoleError = 44,
    FunctionNames = 45,
    CallResult = 54,
    OperationResult = 57,
    WatchResultWide = 55,
    ExceptionPassing = 56,
    SessionCreated = 58,
    SessionEnded = 59,
    SessionList = 60,
    ActiveSession = 61,
    SessionMarker = 62,
};

// Requests the debugger sends to the player.
enum class InMessage : uint32_t {
    // The view and the root timeline.
    ZoomIn = 0,
    ZoomOut = 1,
    Zoom100 = 2,
    ShowAll = 3,
    SetQuality = 4,
    PlayOrStop = 5,
    ToggleLoop = 6,
    Rewind = 7,
    NextFrame = 8,
    PreviousFrame = 9,
    SetVariable = 11,
    SetProperty = 12,
    Exit = 13,
    SetFocus = 14,
    Continue = 15,
    Stop = 16,
    SetBreakpoint = 17,
    ClearBreakpoint = 18,
    ClearAllBreakpoints = 19,
    StepOver = 20,
    StepInto = 21,
    StepOut = 22,
    TagProcessed = 23,
    SetSquelch = 24,
    GetVariable = 25,
    GetFrame = 26,
    AddWatch = 29,
    RemoveWatch = 30,
    GetOption = 27,
    SetOption = 28,
    StepContinue = 31,
    GetMovieBytes = 32,
    GetDebugInfoBytes = 33,
    GetVariableWithGetters = 34,
    GetBreakReason = 35,
    GetActions = 36,
    SetActions = 37,
    GetMovieRecords = 38,
    GetConstantPool = 39,
    GetFunctionNames = 40,
    // The client's proof that it knows the movie's password: HMAC-SHA-256 of the nonce the player
    // sent, keyed with the password (32 bytes). A type the older protocol reads and ignores.
    ProvePassword = 41,
    CallFunction = 48,
    AddWatchWide = 49,
    RemoveWatchWide = 50,
    PassAllExceptions = 51,
    BinaryOperation = 52,
    ListSessions = 53,
    SelectSession = 54,
};

// Type codes of variable records; the script VM's agent adds its own from 18 on.
enum VariableType : uint16_t {
    kTypeNumber = 0,
    kTypeBoolean = 1,
    kTypeString = 2,
    kTypeObject = 3,
    kTypeMovieClip = 4,
    kTypeNull = 5,
    kTypeUndefined = 6,
};
// Flag bits of variable records above a property's attribute bits.
constexpr uint32_t kVariableHasGetter = 0x80000;
constexpr uint32_t kVariableHasSetter = 0x100000;

constexpr int32_t kHeaderBytes = 8;
// A frame announcing more than this closes the connection: no request comes near it, and the
// buffer would otherwise grow to whatever a peer claims.
constexpr uint32_t kMaxPayloadBytes = 16u << 20;
constexpr int32_t kObjectIdBytes = 8;

// A line's location: narrow, the line in the high 16 bits and the file index in the low 16; wide,
// the file index and the line in a word each.
constexpr uint32_t narrowLocation(uint32_t fileIndex, uint32_t line) { return (line << 16) | (fileIndex & 0xFFFF); }

// Starts a message in out: its header, with the length filled in by finishMessage.
int32_t beginMessage(DataRecorder& out, OutMessage type);
void finishMessage(DataRecorder& out, int32_t start);
// An empty-payload message.
void writeEmptyMessage(DataRecorder& out, OutMessage type);
void writeLocation(DataRecorder& out, uint32_t fileIndex, uint32_t line, bool wide);
// Message 19 from narrow locations; with wide locations on each entry is widened to its two words.
void writeBreakpointsSet(DataRecorder& out, const uint32_t* narrow, uint32_t count, bool wide);
// Message 22: always narrow, whatever the location form.
void writeBreakpointsRemoved(DataRecorder& out, const uint32_t* narrow, uint32_t count);

struct DebuggerMovieRecord;
// One movie record of message 42: a record without an id (an empty slot) ends after it.
void writeMovieRecord(DataRecorder& out, uint32_t index, const DebuggerMovieRecord& movie);

// Reads a received payload. Past its end numbers read as 0 and strings as null, and the error
// flag is raised; handlers run with what they got.
class MessageReader
{
public:
    MessageReader(const uint8_t* bytes, uint32_t length) : bytes_(bytes), length_(length) {}

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    uint64_t readU64();
    double readF64();
    // Valid while the payload lives; null past the end or when the NUL is missing.
    const char* readString();
    // Points at count bytes and skips them; null when fewer remain.
    const uint8_t* readBytes(uint32_t count);

    uint32_t remaining() const { return length_ - position_; }
    bool error() const { return error_; }

private:
    bool has(uint32_t count);

    const uint8_t* bytes_;
    uint32_t length_;
    uint32_t position_ = 0;
    bool error_ = false;
};

// The flags of a get-variable request (25 or 34), read after its name: 2 (list members) when
// the request ends there; request 34 always invokes getters.
uint32_t readGetVariableFlags(MessageReader& reader, InMessage type);

// Splits the received byte stream into frames. A frame is handed on once all of its bytes are
// buffered, and only once.
class FrameAssembler
{
public:
    using Deliver = std::function<void(uint32_t type, const uint8_t* payload, uint32_t length)>;

    explicit FrameAssembler(Deliver deliver) : deliver_(std::move(deliver)) {}

    // False when a frame announces more than kMaxPayloadBytes: the stream is unusable from there on.
    bool append(const uint8_t* bytes, uint32_t count);
    int32_t buffered() const { return inbox_.length(); }

private:
    DataRecorder inbox_;
    Deliver deliver_;
};

} // namespace diag
