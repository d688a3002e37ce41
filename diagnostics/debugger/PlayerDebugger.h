#pragma once

#include "diagnostics/debugger/DataRecorder.h"
#include "diagnostics/debugger/DebuggerEvents.h"
#include "diagnostics/debugger/DebuggerHost.h"
#include "diagnostics/debugger/PasswordProof.h"
#include "diagnostics/debugger/RemoteDebugger.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace diag {

class DebuggerHost;
struct DebuggerViewState;
class DebuggerTarget;
class MessageReader;
class PlayerDebugger;
enum class OutMessage : uint32_t;

// The process's side of the debugger: numbers the sessions (one per player), knows which one the
// client talks to, keeps the options the client set, and owns the connection.
class PlayerDebuggerAgent final : public RemoteDebugger::Router
{
public:
    PlayerDebuggerAgent() = default;
    ~PlayerDebuggerAgent();
    PlayerDebuggerAgent(const PlayerDebuggerAgent&) = delete;
    PlayerDebuggerAgent& operator=(const PlayerDebuggerAgent&) = delete;

    // Ids start at 1; the main player's session is also the first active one.
    uint32_t addSession(PlayerDebugger* session, bool main);
    void removeSession(uint32_t id);
    // False, with the active session unchanged, for an unknown id.
    bool selectSession(uint32_t id);
    std::vector<uint32_t> sessionIds();
    PlayerDebugger* activeSession();
    uint32_t mainSessionId() const { return mainSessionId_; }

    // Sends a session's buffer, preceded by a session marker when another session spoke last.
    bool send(uint32_t sessionId, const DataRecorder& out);
    RemoteDebugger& remote() { return remote_; }

    bool concurrent() const { return concurrent_; }
    void setConcurrent(bool on) { concurrent_ = on; }
    // The options the client set, in the order it set them, for the sessions of workers that join.
    void storeOption(const std::string& name, const std::string& value);
    void replayOptions(PlayerDebugger& session);
    // Whether the connected client proved it knows the movie's password.
    bool authenticated() const { return authenticated_; }
    void setAuthenticated(bool proven) { authenticated_ = proven; }
    void connectionStarted();

    void route(DebuggerEvent event) override;

private:
    // Sessions and the active one; taken by the reading thread to route.
    std::mutex lock_;
    // The marker and the message it precedes go out together.
    std::mutex sendLock_;
    std::map<uint32_t, PlayerDebugger*> sessions_;
    std::mutex optionsLock_;
    std::vector<std::pair<std::string, std::string>> options_;
    PlayerDebugger* active_ = nullptr;
    uint32_t lastSessionId_ = 0;
    uint32_t mainSessionId_ = 0;
    uint32_t lastSentSessionId_ = 0;
    bool concurrent_ = false;
    std::atomic<bool> authenticated_ {false};
    // Last: it goes first, joining the thread that routes into the sessions above.
    RemoteDebugger remote_ {*this};
};

// One frame of a break report: where it stands, its `this` and its function's name.
struct DebuggerFrameRecord {
    uint32_t fileIndex = 0;
    uint32_t line = 0;
    uint64_t thisId = 0;
    std::string name;
};

// The debugger session of one player: connects, sends the player's state, and serves the
// client's requests on the player's thread.
class PlayerDebugger
{
public:
    PlayerDebugger(PlayerDebuggerAgent& agent, DebuggerHost& host, DebuggerTarget& target, bool mainSession);
    ~PlayerDebugger();
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    uint32_t sessionId() const { return sessionId_; }
    bool isMainSession() const { return main_; }
    DebuggerEventQueue& events() { return events_; }

    // The movie's enable-debugger password text: a new one starts a connection.
    void setMoviePassword(const std::string& text);
    bool hasPassword() const { return hasPassword_; }
    bool connect(bool force);
    bool isConnected() const;
    // The frame step's service: drains the client's requests; true while the player must wait
    // for the client's answer to a processed tag.
    bool poll();
    // Handles every queued event; true when there was one.
    bool drainEvents();
    void noteTagProcessed();
    // The halt: serves the client until it resumes the player or goes away.
    void serviceWhileHalted();
    // Message 0 when the menu's masks changed since the last one sent.
    void sendMenuState();
    // Message 1 for each property of the focus clip whose text changed since it was last sent.
    void sendProperties();
    static void menuMasks(const DebuggerViewState& view, uint32_t& enabled, uint32_t& checked);
    // With swf_load_messages on, message 42 for a movie that joined the movie list or left its
    // slot (then the record carries movie id 0).
    void sendMovieRecord(uint32_t index);
    // A movie's scripts went: message 21 for each of its files, then 22 with the breakpoints
    // that went with them, when there were any.
    void sendScriptsRemoved(const std::vector<uint32_t>& fileIndices, const std::vector<uint32_t>& breakpoints);
    // Message 23, once until debug information next arrives, when a movie's file is out of step
    // with it; fresh: debug information just arrived.
    void checkDebugInformationStep(bool fresh);
    // Message 17: the player runs again.
    void sendContinued();
    void sendBreak(const DebuggerFrameRecord& where, uint64_t thisId, const std::string& stackText,
                   const std::vector<DebuggerFrameRecord>& frames);
    // The player ends: tells the client and lets go of the connection.
    void endSession();
    void disconnect(bool terminate);

    DataRecorder& out() { return out_; }
    // Sends what was built, when connected; the buffer is emptied in every case.
    void flush();

    // A member's value (messages 28 and 10); under squelch only "$version" goes out. Flags bit 0
    // marks a member that goes out only when the client asked for enumeration overrides.
    void sendVariable(uint64_t parentId, const std::string& name, const DebuggerValue& value, uint32_t flags);
    // A value the client gives by its type name (any case) and text: strings, numbers (a text
    // that is none gives NaN), booleans (true only for "true"), null; anything else is undefined.
    static DebuggerValue parseValue(const char* text, const char* typeName);
    void variableDeleted(uint64_t parentId, const std::string& name);
    // Message 3, unless squelched: a new object the client may name by its id.
    void objectCreated(uint64_t id);
    // Message 4, unless squelched: an object the client was told of is gone.
    void objectRemoved(uint64_t id);
    // Message 13 for a first-generation clip that joined the display tree, then its members.
    void objectPlaced(const DebuggerPlacedObject& object);
    // Message 5.
    void sendTrace(const std::string& text);

    // Faults the players report, in the order of their kind numbers.
    enum ErrorKind : int32_t {
        kTargetNotFound = 0,
        kExecutionLimit = 1,
        kWithNestingLimit = 2,
        kPrototypeLimit = 3,
        kUrlNotOpened = 4,
        kException = 5,
        kStackUnderflow = 6,
        kDivisionByZero = 7,
        kScriptStuck = 8,
        kConsoleError = 9,
    };
    // Tells the client of a fault, and with break_on_fault halts for most kinds, except while a
    // request of the client's runs. text: the target, the URL, the exception's or the console's
    // text; base: the target's base path ("?" when empty); value: an exception's value record.
    void reportError(ErrorKind kind, const std::string& text, const std::string& base = {},
                     const std::vector<uint8_t>& value = {});
    // Applies an option the client wrote (names in lower case); the reply is sendOption's.
    void setOption(const std::string& name, const std::string& value);
    // A command of the player's host, one XML element: the view and the root timeline, the focus
    // clip, writes of a property or a variable, and leaving. Text that does not parse does nothing.
    void handleHostCommand(const char* text);

    bool wideLines() const { return wideLines_; }
    bool squelched() const { return squelch_; }
    bool invokeSetters() const { return invokeSetters_; }
    bool consoleErrors() const { return consoleErrors_; }
    bool swfLoadMessages() const { return swfLoadMessages_; }
    int32_t breakReason() const { return breakReason_; }
    // A watched member was written: the next chance to halt is taken, for a watch.
    void watchTriggered()
    {
        breakReason_ = 2;
        haltRequested_ = true;
    }

private:
    // Sends whole messages, when connected and this session may speak.
    void send(const DataRecorder& bytes);
    // A reply whose payload the target writes, built apart from the buffer: what the target's
    // work tells the client meanwhile (new objects, accessors) goes out whole, before it.
    void reply(OutMessage type, const std::function<void(DataRecorder&)>& write);
    void handle(DebuggerEvent& event);
    void dispatch(uint32_t type, MessageReader& reader);
    void sendInitialState();
    // What a first-generation player shows a new connection: the objects the last one was told
    // of, the placed clips, the global objects' members, then the global object.
    void sendObjectTree();
    bool connectToHost(const std::string& host, int32_t port);
    std::string option(const std::string& name) const;
    void sendOption(const std::string& name);
    void step(int32_t mode);
    uint32_t readLocation(MessageReader& reader, uint32_t& fileIndex, uint32_t& line);
    // Shared by the client's requests and the host's commands.
    void focus(uint64_t id);
    void assignProperty(uint16_t index, const char* typeName, const char* text);
    void assignVariable(uint64_t id, const char* name, const char* typeName, const char* text);

    PlayerDebuggerAgent& agent_;
    DebuggerHost& host_;
    DebuggerTarget& target_;
    bool main_;
    uint32_t sessionId_;
    DataRecorder out_;
    DebuggerEventQueue events_;
    std::string password_;
    bool hasPassword_ = false;
    PasswordProof proof_;
    bool connected_ = false;
    bool connectAttempted_ = false;
    bool connectRequested_ = false;
    bool awaitingTagAck_ = false;
    bool sentSinceTagAck_ = false;
    bool squelch_ = true;
    bool haltRequested_ = false;
    bool breakOnFault_ = false;
    bool notifyOnFailure_ = false;
    bool enumerateOverride_ = false;
    bool swfLoadMessages_ = false;
    bool invokeSetters_ = false;
    bool consoleErrors_ = false;
    // A request of the client's runs script: its faults do not break.
    bool evaluating_ = false;
    bool wideLines_ = false;
    int32_t breakReason_ = 0;
    bool inBreak_ = false;
    uint32_t menuEnabled_ = 0;
    uint32_t menuChecked_ = 0;
    bool outOfStepSent_ = false;
    uint64_t focusId_ = 0;
    // What message 1 last told of each property of the focus clip; none when nothing was.
    std::array<std::optional<std::string>, 22> propertyTexts_;
};

} // namespace diag
